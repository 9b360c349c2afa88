/*
 * Finds the types and errors of an OCaml text in one of two ways. The first runs the compiler once
 * in a scratch folder and parses the .annot file and the error output it leaves. The second talks
 * to a long-lived typing helper over a line protocol: "CHECK n" plus the text goes out, and "TYPES
 * kept size", "ERROR start end length" blocks and "END" or "CANCELLED" come back. BackgroundCheck
 * runs each check on its own thread and serialises runs with the mutex of the shared Typing state.
 * It tries the helper first and falls back to the compiler, then maps the positions back through
 * the prepared origin. The owner polls each run's atomic cancelled and done flags through
 * running() and take().
 */
#include "toplevel/core/TypeCheck.h"

#include "toplevel/core/CompilerRun.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace ombrexa {

namespace {

// Skips blanks, then reads a quoted file name (escapes kept as they are).
bool skipQuoted(std::string_view line, std::size_t& i) {
    while (i < line.size() && line[i] == ' ') ++i;
    // After the blanks the next character must be an opening quote, or the read fails with i left
    // on that character.
    if (i >= line.size() || line[i] != '"') return false;
    for (++i; i < line.size(); ++i) {
        // A backslash also skips the character after it, so an escaped quote does not end the
        // name.
        if (line[i] == '\\') {
            ++i;
            continue;
        }
        if (line[i] == '"') {
            ++i;
            return true;
        }
    }
    // A name with no closing quote fails.
    return false;
}

// Reads an optional minus and then digits, after blanks, and leaves i just past them. It fails
// when there are no digits or only a lone '-', and also when from_chars reports the value out of
// range for long.
bool readNumber(std::string_view line, std::size_t& i, long& value) {
    while (i < line.size() && line[i] == ' ') ++i;
    const std::size_t start = i;
    if (i < line.size() && line[i] == '-') ++i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    if (i == start || (i == start + 1 && line[start] == '-')) return false;
    return std::from_chars(line.data() + start, line.data() + i, value).ec == std::errc();
}

// '"file" line bol cnum "file" line bol cnum': the two character numbers.
bool readLocation(std::string_view line, std::size_t& start, std::size_t& end) {
    // Each half is a file, then line, line-start offset and character number. Only the third and
    // sixth numbers are kept, so '"a.ml" 3 20 25 "a.ml" 3 20 31' gives start 25 and end 31.
    std::size_t i = 0;
    long numbers[6];
    if (!skipQuoted(line, i)) return false;
    for (int k = 0; k < 3; ++k)
        if (!readNumber(line, i, numbers[k])) return false;
    if (!skipQuoted(line, i)) return false;
    for (int k = 3; k < 6; ++k)
        if (!readNumber(line, i, numbers[k])) return false;
    // A negative start, or an end before the start, rejects the location.
    if (numbers[2] < 0 || numbers[5] < numbers[2]) return false;
    start = std::size_t(numbers[2]);
    end = std::size_t(numbers[5]);
    return true;
}

// A trailing newline adds no empty last line, but empty lines in between are kept.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // The back end also drops '\r', so lines ending in CRLF lose it.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The byte where line `line` (1-based) starts in source, or its end.
std::size_t lineOffset(std::string_view source, long line) {
    std::size_t offset = 0;
    for (long k = 1; k < line; ++k) {
        const std::size_t end = source.find('\n', offset);
        if (end == std::string_view::npos) return source.size();
        offset = end + 1;
    }
    return offset;
}

// In one read: an annotation file runs to megabytes.
std::string readWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // A file that cannot be opened, or whose size is zero or unknown, reads as an empty string.
    if (!in) return {};
    const std::streamoff size = in.tellg();
    if (size <= 0) return {};
    std::string content(std::size_t(size), '\0');
    in.seekg(0);
    in.read(content.data(), size);
    // Shrinks to the bytes actually read, in case the read stops short.
    content.resize(std::size_t(in.gcount()));
    return content;
}

// The lines of a text one after the other, without a table of them.
class LineReader {
  public:
    // Holds a view only, so the text must outlive the reader.
    explicit LineReader(std::string_view text) : text(text) {}
    bool next(std::string_view& line) {
        if (at >= text.size()) return false;
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        line = text.substr(at, end - at);
        at = end + 1;
        return true;
    }

  private:
    std::string_view text;
    std::size_t at = 0;
};

} // namespace

// A line starting with a quote sets the current span. A "type(" block after it is read up to ")",
// each line trimmed and joined with single spaces. A location that fails to parse clears
// `located`, so its block is skipped rather than given a stale span.
std::vector<TypeSpan> parseAnnotTypes(std::string_view annot) {
    std::vector<TypeSpan> types;
    LineReader lines(annot);
    std::string_view line;
    std::size_t start = 0, end = 0;
    bool located = false;
    while (lines.next(line)) {
        if (!line.empty() && line[0] == '"') {
            located = readLocation(line, start, end);
            continue;
        }
        if (line != "type(" || !located) continue;
        std::string type;
        bool closed = false;
        while (lines.next(line)) {
            if (line == ")") {
                closed = true;
                break;
            }
            if (!type.empty()) type += ' ';
            type += trimmed(line);
        }
        // A block cut off by the end of the text, or one with no type text, is dropped.
        if (closed && !type.empty()) types.push_back({start, end, std::move(type)});
    }
    // The sort is stable, so spans with the same start and end keep their file order.
    std::stable_sort(types.begin(), types.end(), [](const TypeSpan& a, const TypeSpan& b) {
        return a.start != b.start ? a.start < b.start : a.end > b.end;
    });
    return types;
}

// Scans for 'File "' lines, with i = 5 on the quote. Each must carry ", line L" or ", lines
// L1-L2", optionally followed by ", characters A-B"; any other shape moves on to the next line.
std::optional<CheckError> parseCheckError(std::string_view compilerOutput,
                                          std::string_view source) {
    const std::vector<std::string_view> lines = splitLines(compilerOutput);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::string_view line = lines[k];
        if (!line.starts_with("File \"")) continue;
        std::size_t i = 5;
        if (!skipQuoted(line, i)) continue;
        long firstLine = 0, lastLine = 0, from = 0, to = 0;
        std::string_view rest = line.substr(i);
        if (rest.starts_with(", line ")) {
            std::size_t j = 7;
            if (!readNumber(rest, j, firstLine)) continue;
            lastLine = firstLine;
            rest = rest.substr(j);
        } else if (rest.starts_with(", lines ")) {
            std::size_t j = 8;
            if (!readNumber(rest, j, firstLine) || j >= rest.size() || rest[j] != '-') continue;
            ++j;
            if (!readNumber(rest, j, lastLine)) continue;
            rest = rest.substr(j);
        } else {
            continue;
        }
        if (rest.starts_with(", characters ")) {
            std::size_t j = 13;
            if (!readNumber(rest, j, from) || j >= rest.size() || rest[j] != '-') continue;
            ++j;
            if (!readNumber(rest, j, to)) continue;
        }
        // The message: from "Error: " up to the next location; a warning's
        // location is passed over.
        std::size_t m = k + 1;
        // Looks ahead to the next Error, Warning or File line. Only an Error line gives this
        // location a message; otherwise the scan resumes at the line after this location.
        while (m < lines.size() && !lines[m].starts_with("Error") &&
               !lines[m].starts_with("File \"") && !lines[m].starts_with("Warning"))
            ++m;
        if (m >= lines.size() || !lines[m].starts_with("Error")) continue;
        // The text after the first colon is kept. With no colon, find gives npos and npos + 1
        // wraps to 0, so the whole line is kept.
        std::string message(trimmed(lines[m].substr(lines[m].find(':') + 1)));
        // Continuation lines up to the next location are joined with single spaces.
        for (++m; m < lines.size() && !lines[m].starts_with("File \""); ++m) {
            message += ' ';
            message += trimmed(lines[m]);
        }
        const std::size_t start = std::min(lineOffset(source, firstLine) + std::size_t(from),
                                           source.size());
        std::size_t end =
            std::min(lineOffset(source, lastLine) + std::size_t(std::max(to, 0L)), source.size());
        // A negative `to` counts as 0, and an end before the start is raised to it.
        if (end < start) end = start;
        return CheckError{start, end, std::move(message)};
    }
    return std::nullopt;
}

// Relies on the order parseAnnotTypes gives and stops at the first span starting past the byte.
// With spans [0,10] and [4,7], byte 7 gives [4,7] and byte 8 gives [0,10]. Because of '<=', equal
// lengths go to the later span in that order.
const TypeSpan* innermostTypeAt(const std::vector<TypeSpan>& types, std::size_t byte) {
    const TypeSpan* best = nullptr;
    for (const TypeSpan& span : types) {
        if (span.start > byte) break;
        if (byte > span.end) continue;
        if (!best || span.end - span.start <= best->end - best->start) best = &span;
    }
    return best;
}

CheckOutcome checkText(const std::string& compiler, const std::string& source,
                       const std::atomic<bool>& cancelled) {
    namespace fs = std::filesystem;
    CheckOutcome outcome;
    // Returns ran = false when the folder cannot be made, the write fails, or runCompiler gives no
    // status.
    const std::string made = makePrivateScratchFolder();
    if (made.empty()) return outcome;
    const fs::path folder = fs::u8path(made);
    // The destructor removes the folder on every return below, and errors during removal are
    // ignored.
    struct Removal {
        fs::path folder;
        ~Removal() {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } removal{folder};
    const fs::path file = folder / "ombrexa_check.ml";
    const fs::path messages = folder / "messages.txt";
    {
        // The folder is new and its owner's alone: nobody else can have put
        // anything at this name.
        std::ofstream out(file, std::ios::binary);
        out.write(source.data(), std::streamsize(source.size()));
        if (!out.flush()) return outcome;
    }
    // "-w -a" turns all warnings off and "-stop-after typing" skips code generation. The messages
    // path is handed to runCompiler, and its contents are later parsed as the compiler's output.
    const std::vector<std::string> arguments{
        compiler, "-annot", "-stop-after", "typing", "-w",    "-a", "-color",
        "never",  "-error-style", "short", "-c", file.string()};
    const std::optional<int> status = runCompiler(arguments, messages.string(), cancelled);
    if (!status) return outcome;
    outcome.ran = true;
    // Types are read whatever the status; the .annot name follows the source file's name.
    outcome.types = parseAnnotTypes(readWhole(folder / "ombrexa_check.annot"));
    // The output is searched for an error only when the status is non-zero.
    if (*status != 0) outcome.error = parseCheckError(readWhole(messages), source);
    return outcome;
}

namespace {

// How long a helper asked to stop has to say so before it is ended: it stops
// between two phrases, and one phrase may type for long.
constexpr int stopGraceMilliseconds = 300;
// Waits for the helper's answers are made of waits this long, so that a
// cancellation is seen soon.
constexpr int readSliceMilliseconds = 20;

// The whole word must be decimal digits, so "", "-1" or "12a" give nothing.
std::optional<std::size_t> numberOf(std::string_view word) {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return value;
}

// Splits on single spaces, and repeated spaces make no empty words.
std::vector<std::string_view> wordsOf(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t space = std::min(line.find(' ', at), line.size());
        if (space > at) words.push_back(line.substr(at, space - at));
        at = space + 1;
    }
    return words;
}

// The standard library of `compiler`, as it tells it ("-where"), without the
// OCAMLLIB and CAMLLIB of the last toplevel started.
std::string libraryOf(const std::string& compiler, const std::atomic<bool>* closing) {
    // The second list names OCAMLLIB and CAMLLIB on their own. The output is read until read
    // returns a negative count.
    auto where = HelperProcess::start({compiler, "-where"}, {"OCAMLLIB", "CAMLLIB"});
    if (!where) return {};
    std::string output;
    char buffer[4096];
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        const long n = where->read(buffer, sizeof buffer, readSliceMilliseconds);
        if (n < 0) break;
        output.append(buffer, std::size_t(n));
        // Gives up with an empty string after 10 seconds, or once closing is set.
        if (std::chrono::steady_clock::now() > until || (closing && *closing)) return {};
    }
    // Only the first output line, trimmed, is kept.
    return std::string(trimmed(output.substr(0, output.find('\n'))));
}

} // namespace

std::unique_ptr<TypingSession> TypingSession::start(const std::string& helper,
                                                    const std::string& compiler,
                                                    const std::atomic<bool>* closing) {
    // The helper reads the compiler's library, whatever toplevel ran last.
    const std::string library = compiler.empty() ? std::string() : libraryOf(compiler, closing);
    // An empty compiler name or an unknown library means no session.
    if (library.empty()) return nullptr;
    // The helper gets OCAMLLIB set to the compiler's library, with CAMLLIB named alone.
    auto process = HelperProcess::start({helper}, {"OCAMLLIB=" + library, "CAMLLIB"});
    if (!process) return nullptr;
    std::unique_ptr<TypingSession> session(new TypingSession(std::move(process)));
    session->closing = closing;
    // Its first answer says whether it can read that library; reading the
    // library takes it a few milliseconds.
    session->deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string line;
    // No cancellation flag is passed, so no STOP can be sent during the handshake.
    if (!session->readLine(line, nullptr) || line != "READY") return nullptr;
    session->deadline.reset();
    return session;
}

TypingSession::TypingSession(std::unique_ptr<HelperProcess> helper) : helper(std::move(helper)) {}

TypingSession::~TypingSession() = default;

// Reads what the helper writes next. When `cancelled` turns true, asks it to
// stop, once, and ends it if it does not answer soon.
bool TypingSession::fill(const std::atomic<bool>* cancelled) {
    // The buffer is emptied only once every byte has been consumed, so unread bytes stay in place.
    if (used > 0 && used == received.size()) {
        received.clear();
        used = 0;
    }
    const auto asked = std::chrono::steady_clock::now();
    char buffer[65536];
    for (;;) {
        if ((closing && *closing) || (deadline && std::chrono::steady_clock::now() > *deadline))
            return false;
        // STOP is written at most once per check, since check() clears stopSent.
        if (cancelled && *cancelled && !stopSent) {
            stopSent = true;
            if (!helper->write("STOP\n")) return false;
        }
        const long n = helper->read(buffer, sizeof buffer, readSliceMilliseconds);
        if (n < 0) return false;
        if (n > 0) {
            received.append(buffer, std::size_t(n));
            return true;
        }
        // The grace time counts from the start of this fill call. If no bytes came in that time
        // while a stop was pending, the helper is given up.
        if (stopSent && std::chrono::steady_clock::now() - asked >
                            std::chrono::milliseconds(stopGraceMilliseconds))
            return false;
    }
}

// The returned line excludes the newline. fill is called until a whole line is buffered.
bool TypingSession::readLine(std::string& line, const std::atomic<bool>* cancelled) {
    for (;;) {
        const std::size_t end = received.find('\n', used);
        if (end != std::string::npos) {
            line.assign(received, used, end - used);
            used = end + 1;
            return true;
        }
        if (!fill(cancelled)) return false;
    }
}

// Takes exactly `count` raw bytes, which may themselves contain newlines.
bool TypingSession::readBytes(std::size_t count, std::string& bytes,
                              const std::atomic<bool>* cancelled) {
    while (received.size() - used < count)
        if (!fill(cancelled)) return false;
    bytes.assign(received, used, count);
    used += count;
    return true;
}

std::optional<CheckOutcome> TypingSession::check(std::string_view text,
                                                 const std::atomic<bool>& cancelled,
                                                 const std::atomic<bool>* closingFlag) {
    // `failed` is set before writing, so any early return below leaves the session broken. Only a
    // complete answer or an acknowledged cancellation clears it.
    if (failed) return std::nullopt;
    closing = closingFlag;
    failed = true; // until the answer is read whole
    stopSent = false;
    if (!helper->write("CHECK " + std::to_string(text.size()) + "\n") || !helper->write(text))
        return std::nullopt;
    CheckOutcome outcome;
    outcome.ran = true;
    std::string line, bytes;
    if (!readLine(line, &cancelled)) return std::nullopt;
    std::vector<std::string_view> words = wordsOf(line);
    if (words.size() == 3 && words[0] == "TYPES") {
        const auto kept = numberOf(words[1]);
        const auto size = numberOf(words[2]);
        // `kept` is how many held spans the helper still vouches for, and it cannot exceed what is
        // held. For example, with 12 held, "TYPES 5 300" keeps the first 5 and appends the spans
        // parsed from the next 300 bytes.
        if (!kept || !size || *kept > held.size() || !readBytes(*size, bytes, &cancelled))
            return std::nullopt;
        // What it typed went over even when a stop crossed it: what is held
        // must be what the helper believes.
        held.resize(*kept);
        std::vector<TypeSpan> more = parseAnnotTypes(bytes);
        held.insert(held.end(), std::make_move_iterator(more.begin()),
                    std::make_move_iterator(more.end()));
        for (;;) {
            if (!readLine(line, &cancelled)) return std::nullopt;
            words = wordsOf(line);
            // Any line that is not "ERROR start end length" ends the error list, and it must then
            // be "END".
            if (words.size() != 4 || words[0] != "ERROR") break;
            const auto start = numberOf(words[1]);
            const auto end = numberOf(words[2]);
            const auto length = numberOf(words[3]);
            if (!start || !end || !length || !readBytes(*length, bytes, &cancelled))
                return std::nullopt;
            // Positions are clamped to the text, and an end before the start is raised to it.
            CheckError error{std::min(*start, text.size()),
                             std::min(std::max(*start, *end), text.size()), bytes};
            if (!outcome.error)
                outcome.error = std::move(error);
            else
                outcome.laterErrors.push_back(std::move(error));
        }
        if (line != "END") return std::nullopt;
        // The answer is taken into `held`, but this run's outcome is dropped once the helper
        // confirms the stop.
        if (stopSent) {
            // The stop came after the answer: its own answer follows.
            if (!readLine(line, nullptr) || line != "CANCELLED") return std::nullopt;
            failed = false;
            return std::nullopt;
        }
        failed = false;
        outcome.types = held;
        return outcome;
    }
    // A CANCELLED line in place of TYPES is accepted only after a STOP was sent. Any other line
    // leaves the session broken.
    if (line == "CANCELLED" && stopSent) failed = false;
    return std::nullopt;
}

BackgroundCheck::BackgroundCheck(std::string compiler, std::string helper)
    : compiler(std::move(compiler)), helper(std::move(helper)) {}

BackgroundCheck::~BackgroundCheck() {
    // Setting closing first makes a wait on the helper end at once rather than after the stop
    // grace.
    typing->closing = true;
    cancel();
    // Joins every thread, including one still running.
    reap(true);
}

// Bytes past the origin's end clamp to its last entry, the end's position. With origin {0,1,5,6},
// byte 2 maps to 5 and byte 9 maps to 6.
void mapToOrigin(CheckOutcome& outcome, const std::vector<std::size_t>& origin) {
    if (origin.empty()) return;
    const auto map = [&](std::size_t byte) { return origin[std::min(byte, origin.size() - 1)]; };
    for (TypeSpan& span : outcome.types) {
        span.start = map(span.start);
        span.end = map(span.end);
    }
    if (outcome.error) {
        outcome.error->start = map(outcome.error->start);
        outcome.error->end = map(outcome.error->end);
    }
    for (CheckError& error : outcome.laterErrors) {
        error.start = map(error.start);
        error.end = map(error.end);
    }
}

void BackgroundCheck::start(std::string source) {
    // A plain text has an empty origin, so its positions are kept as they are.
    start([source = std::move(source)](Reader) { return PreparedText{source, {}}; });
}

void BackgroundCheck::start(std::function<PreparedText(Reader)> prepare) {
    // The run under way is cancelled and finished threads are joined before the new run starts.
    cancel();
    reap(false);
    auto run = std::make_shared<Run>();
    current = run;
    // The thread captures copies of the names and the shared Typing state, so it never touches
    // this object's members.
    std::thread thread(
        [run, compiler = compiler, helper = helper, typing = typing, prepare = std::move(prepare)] {
            // One run at a time: a run cancelled by this one ends soon.
            std::lock_guard lock(typing->mutex);
            // A helper that failed three times is given up for the compiler.
            constexpr int failuresAllowed = 3;
            // A start is attempted only when a helper is named, no session exists and fewer than
            // three failures are counted. A failed start sets failures to the limit, so it is
            // never retried.
            if (!helper.empty() && !typing->session && typing->failures < failuresAllowed &&
                !run->cancelled) {
                typing->session = TypingSession::start(helper, compiler, &typing->closing);
                if (!typing->session) typing->failures = failuresAllowed;
            }
            if (typing->session && !run->cancelled) {
                const PreparedText prepared = prepare(Reader::Helper);
                if (!run->cancelled) {
                    std::optional<CheckOutcome> outcome =
                        typing->session->check(prepared.bytes, run->cancelled, &typing->closing);
                    if (outcome) {
                        run->outcome = std::move(*outcome);
                        mapToOrigin(run->outcome, prepared.origin);
                    }
                    // A broken session is dropped so that the next run starts a new one. The break
                    // is not counted when this run was cancelled.
                    if (typing->session->broken()) {
                        typing->session.reset();
                        // Ended for being slow to stop is not a failure of its own.
                        if (!run->cancelled) ++typing->failures;
                    }
                }
                // The compiler is used only when the helper gave no outcome and the run was not
                // cancelled, or when there is no session.
                if (run->outcome.ran || run->cancelled) {
                    run->done = true;
                    return;
                }
            }
            if (!run->cancelled) {
                const PreparedText prepared = prepare(Reader::Compiler);
                if (!run->cancelled) {
                    run->outcome = checkText(compiler, prepared.bytes, run->cancelled);
                    mapToOrigin(run->outcome, prepared.origin);
                }
            }
            // `done` is set only after the outcome is written, so take() never reads a
            // half-written outcome.
            run->done = true;
        });
    threads.emplace_back(run, std::move(thread));
}

void BackgroundCheck::cancel() {
    if (!current) return;
    // Only runs still in progress are counted. The thread stays in `threads` until reap joins it.
    if (!current->done) ++cancelCount;
    current->cancelled = true;
    current.reset();
}

bool BackgroundCheck::running() const {
    return current && !current->done;
}

// Moves the outcome out and forgets the run, so the same outcome is never given twice.
std::optional<CheckOutcome> BackgroundCheck::take() {
    if (!current || !current->done) return std::nullopt;
    std::optional<CheckOutcome> outcome = std::move(current->outcome);
    current.reset();
    reap(false);
    return outcome;
}

// Joins the threads whose runs are over (all of them when `all`).
void BackgroundCheck::reap(bool all) {
    // Only finished runs are joined unless `all` is set, so reap(false) never blocks.
    for (auto it = threads.begin(); it != threads.end();) {
        if (all || it->first->done) {
            if (it->second.joinable()) it->second.join();
            it = threads.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace ombrexa
