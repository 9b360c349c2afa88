#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ombrexa {

// The type the compiler gave the expression at [start, end): bytes of the
// checked text (UTF-8), or document positions once taken back through a
// PreparedText's origin.
struct TypeSpan {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string type;

    bool operator==(const TypeSpan&) const = default;
};

// The first error the compiler reported, at [start, end) counted as for
// TypeSpan, with its message (without "Error: ").
struct CheckError {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string message;

    bool operator==(const CheckError&) const = default;
};

// What one check of a text found. `ran` is false when the compiler could not
// be started or the run was cancelled.
struct CheckOutcome {
    bool ran = false;
    // Ordered by start, then by end descending (an enclosing span before
    // what it encloses).
    std::vector<TypeSpan> types;
    std::optional<CheckError> error;
    // The errors of later phrases, in order, where the check goes on past the
    // first (the typing helper does: a phrase in error is left out, as the
    // toplevel leaves it out).
    std::vector<CheckError> laterErrors;
};

// The types of an .annot file ("type(" blocks), ordered as CheckOutcome says;
// malformed blocks are skipped.
std::vector<TypeSpan> parseAnnotTypes(std::string_view annot);
// The first error of the compiler's output (with "-error-style short" or the
// default style), located in `source`: 'File "...", line L, characters A-B:'
// or 'lines L1-L2, characters A-B:'. Warnings are not errors.
std::optional<CheckError> parseCheckError(std::string_view compilerOutput,
                                          std::string_view source);
// The innermost span holding the byte (its end included, so that a position
// just after a name still names it); nullptr when none does.
const TypeSpan* innermostTypeAt(const std::vector<TypeSpan>& types, std::size_t byte);

// Checks an OCaml text with the compiler ("-annot -stop-after typing") in a
// private temporary folder, owner-only, removed afterwards. Blocks its caller:
// BackgroundCheck runs it on a thread. `cancelled` is looked at while the
// compiler runs; when it turns true the compiler is killed.
CheckOutcome checkText(const std::string& compiler, const std::string& source,
                       const std::atomic<bool>& cancelled);

// A text made ready for the compiler: its bytes, and for each of them (and
// for the end) the position in the document it stands for. An empty origin:
// each byte is its own position.
struct PreparedText {
    std::string bytes;
    std::vector<std::size_t> origin;
};

// The outcome's bytes taken back to the document's positions.
void mapToOrigin(CheckOutcome& outcome, const std::vector<std::size_t>& origin);

class HelperProcess;

// A conversation with the typing helper (the program ombrexa-typer, built with
// the compiler's own libraries): it types a text phrase by phrase as the
// toplevel does, keeps what it learnt, and types a later text again only from
// the first phrase that changed; its answers hold only the types the last
// answer did not, and the session keeps the rest.
class TypingSession {
  public:
    // Null when the helper does not start, or cannot read the standard
    // library of `compiler` (a compiler of another version than the one the
    // helper was built with).
    // `closing`, when set, ends the wait for the helper's first answer.
    static std::unique_ptr<TypingSession> start(const std::string& helper,
                                                const std::string& compiler,
                                                const std::atomic<bool>* closing = nullptr);
    ~TypingSession();
    // The types and the first error of the text (a document's phrases as they
    // stand, in UTF-8, directives blanked), in its bytes. Nothing when
    // cancelled, or when the helper failed: broken() then says so, and the
    // session is of no more use.
    // `closing`, when given and set, gives the helper no time to stop: it is
    // ended at once.
    std::optional<CheckOutcome> check(std::string_view text, const std::atomic<bool>& cancelled,
                                      const std::atomic<bool>* closing = nullptr);
    bool broken() const { return failed; }

  private:
    explicit TypingSession(std::unique_ptr<HelperProcess> helper);
    bool fill(const std::atomic<bool>* cancelled);
    bool readLine(std::string& line, const std::atomic<bool>* cancelled);
    bool readBytes(std::size_t count, std::string& bytes, const std::atomic<bool>* cancelled);

    std::unique_ptr<HelperProcess> helper;
    const std::atomic<bool>* closing = nullptr;
    // When set, waits for the helper end there.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    std::string received;
    std::size_t used = 0;
    std::vector<TypeSpan> held;
    bool stopSent = false;
    bool failed = false;
};

// One check at a time, off the caller's thread: a new start cancels the run
// under way, whose outcome is never given. Never waits for the compiler but in
// its destructor, which cancels the run under way and waits for its thread.
// With a typing helper, the checks go to it, and to the compiler when it does
// not start or fails.
class BackgroundCheck {
  public:
    explicit BackgroundCheck(std::string compiler, std::string helper = {});
    ~BackgroundCheck();
    BackgroundCheck(const BackgroundCheck&) = delete;
    BackgroundCheck& operator=(const BackgroundCheck&) = delete;

    void start(std::string source);
    // How the text is made ready: its phrases as they stand for the typing
    // helper, made one unit for the compiler (ToplevelUnit).
    enum class Reader { Helper, Compiler };
    // The same, with the text made ready on the check's thread (the whole
    // text's conversion costs the interface nothing); the outcome's positions
    // are the document's, through the prepared origin.
    void start(std::function<PreparedText(Reader)> prepare);
    void cancel();
    // A run was started and neither finished nor cancelled.
    bool running() const;
    // The outcome of the run started last, once it is over; given once.
    std::optional<CheckOutcome> take();
    // How many runs were cancelled before they finished, for checks.
    std::size_t cancelledRuns() const { return cancelCount; }

  private:
    struct Run {
        std::atomic<bool> cancelled{false};
        std::atomic<bool> done{false};
        CheckOutcome outcome;
    };
    void reap(bool all);

    // What the runs' threads share, one run at a time.
    struct Typing {
        std::mutex mutex;
        std::unique_ptr<TypingSession> session;
        int failures = 0;
        // Set by the destructor, which must not wait for the helper to stop.
        std::atomic<bool> closing{false};
    };

    std::string compiler;
    std::string helper;
    std::shared_ptr<Typing> typing = std::make_shared<Typing>();
    std::shared_ptr<Run> current;
    std::vector<std::pair<std::shared_ptr<Run>, std::thread>> threads;
    std::size_t cancelCount = 0;
};

} // namespace ombrexa
