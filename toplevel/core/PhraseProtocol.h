#pragma once

#include "base/CompactPositions.h"
#include "base/PaneUnits.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ombrexa {

// Preparing the text of phrases for the toplevel: checking and stripping comments, cutting
// at each ";;", and the bytes written to the toplevel's input.

// The text without every leading and trailing space, tab, CR and LF.
std::u16string trimBlanks(std::u16string_view text);

// Every CR LF and every lone CR becomes one LF.
std::u16string toLf(std::u16string_view text);

// Number of LF in the text.
int countLf(std::u16string_view text);

// The spaces of the continuation prompts an OCaml toplevel writes before its
// answer to the text: two before each line it reads after the first while the
// phrase is unfinished, so none for the line end that closes the text. (Two a
// line end, that one included, would hide two spaces of the answer itself:
// `print_string "  x"` would show "x".)
int continuationPromptSpaces(std::u16string_view text);

struct CheckResult {
    int message;         // -1 when the text is sound, else a number for checkMessage
    std::u16string text; // the text without its comments (meaningful when message is -1)
};

// Checks comments and strings of a text whose line ends are LF, and removes the comments.
// A comment that starts the text or a line and is followed by a LF takes that LF with it,
// so a comment alone on its lines leaves no empty line. Double quotes open strings inside
// comments too; a character between two apostrophes or two backquotes is skipped unread;
// "(*)" opens and closes a comment. Messages: 0 unfinished comment, 1 "*)" with no comment
// open, 2 unfinished string inside an unfinished comment, 3 unfinished string, 4 a zero
// character outside comments (the toplevel would read the phrase only up to it).
// With `kept`, kept->at(i) is the index in lfText of unit i of the result.
class OffsetMap;
CheckResult checkPhrases(std::u16string_view lfText, OffsetMap* kept = nullptr);

// The French text of a checkPhrases message (0 to 4); nullptr for any other number.
const char16_t* checkMessage(int message);
// The message of a zero character.
constexpr int nulMessage = 4;

// Cuts a checked text (no comments left) after each ";;" standing outside strings and
// character literals. Each piece runs from the end of the previous one up to and including
// its ";;" and gets one LF appended. Text after the last ";;" is dropped.
std::vector<std::u16string> splitPhrases(std::u16string_view checkedText);

// An increasing map from the positions 0, 1, 2... of a text to offsets in
// another, held as runs of consecutive offsets: a text copied with a few cuts
// (comments, line ends) costs a few runs, not a number per unit.
class OffsetMap {
  public:
    // The next position maps to `offset`, more than the previous one's.
    void push(std::size_t offset);
    // The offset of a position below size().
    std::size_t at(std::size_t position) const;
    std::size_t size() const { return count; }
    // Positions from `size` on are forgotten.
    void truncate(std::size_t size);

  private:
    struct Run {
        std::size_t position;
        std::size_t offset;
    };
    std::vector<Run> runs;
    std::size_t count = 0;
};

// Where the phrases of a checked text stand (see splitPhrases), without a
// number per phrase: the start of every stride-th phrase is kept and the others
// are found again by cutting the text from there, as a cut leaves no string or
// literal open and a scan that starts at one finds the cuts the scan of the
// whole text found. A file of a few hundred thousand phrases costs a few
// kilobytes; finding a phrase costs reading at most stride phrases.
class PhraseCuts {
  public:
    static constexpr std::size_t stride = 32;

    // Cuts `checked` and notes where its phrases stand; what follows its last
    // ";;" is no phrase.
    void note(std::string_view checked);
    void note(std::u16string_view checked);
    std::size_t count() const { return phrases; }
    // [start, end) of phrase k, its ";;" included, in the text noted.
    std::pair<std::size_t, std::size_t> span(std::string_view checked, std::size_t k) const;
    std::pair<std::size_t, std::size_t> span(std::u16string_view checked, std::size_t k) const;
    // Keeps the first n phrases.
    void truncate(std::size_t n);

  private:
    template <typename Char> void noteUnits(std::basic_string_view<Char> checked);
    template <typename Char>
    std::pair<std::size_t, std::size_t> spanIn(std::basic_string_view<Char> checked,
                                               std::size_t k) const;

    std::size_t phrases = 0;
    CompactPositions starts; // of phrases 0, stride, 2 stride...
};

// The phrases a text of the input pane queues (toLf, checkPhrases, splitPhrases),
// held in one text rather than one copy each, in the form of the text queued
// (a byte per unit for the Scintilla control's): phrase k is text[start(k),
// end(k)) (up to and including its ";;") followed by one line feed.
// origins.at(i) is the offset in the queued text of unit i of `text`; the line
// feed appended to a phrase counts as standing just after its ";;". message is
// checkPhrases' number, -1 when the text is sound.
struct QueuedPhrases {
    int message = -1;
    PaneUnits text;
    PhraseCuts cuts;
    OffsetMap origins;

    std::size_t count() const { return cuts.count(); }
    // [start, end) of phrase k in text.
    std::pair<std::size_t, std::size_t> span(std::size_t k) const {
        return text.read([&](auto units) { return cuts.span(units, k); });
    }
    // Phrase k with its line feed, in 16-bit units.
    std::u16string phrase(std::size_t k) const;
    // Where each unit of phrase k came from, its line feed included.
    std::vector<std::size_t> phraseOrigins(std::size_t k) const;
};
QueuedPhrases queuePhrases(const PaneUnits& text);
// The same, taking the text over: it is stripped of its comments where it stands.
QueuedPhrases queuePhrases(PaneUnits&& text);

// The bytes written to the toplevel for `text`: each character as one byte (its low 8 bits,
// ISO 8859-1 up to U+00FF), except characters of 128 or more inside string literals, which
// are written in UTF-8. With `scintillaBytes` the text is the Scintilla control's units, one
// UTF-8 byte per unit, and is decoded first. The result ends at its first zero byte.
// Character literals are not recognised: a double quote between apostrophes opens a string.
// With `unitOfByte`, unitOfByte[b] is the index in `text` of the unit that gave byte b.
std::string encodeForToplevel(std::u16string_view text, bool scintillaBytes,
                              std::vector<std::size_t>* unitOfByte = nullptr);

// Every tab among the blanks that begin a line after the first becomes a space; tabs inside
// strings (tracked by double quotes alone) and on the first line stay.
std::string tabsToSpaces(std::string_view bytes);

} // namespace ombrexa
