#pragma once

#include "caml/core/ColouringLexer.h"
#include "panes/core/PaneTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text a colourer reads: the pane's, one byte per pane position (ISO 8859-1,
// each line end one line feed; see lexerText).
class ColourerText {
  public:
    virtual ~ColourerText() = default;
    virtual Pos textLength() = 0;
    // The lexer bytes of [start, end), end at most textLength().
    virtual std::string lexerBytes(Pos start, Pos end) = 0;
};

// A colourer text over lexer bytes held in memory.
class ByteColourerText : public ColourerText {
  public:
    explicit ByteColourerText(std::string bytes) : bytes(std::move(bytes)) {}
    Pos textLength() override { return bytes.size(); }
    std::string lexerBytes(Pos start, Pos end) override { return bytes.substr(start, end - start); }
    std::string bytes;
};

// The colour slots of the input pane: 0 plain text, 1 comments, 2 strings,
// 3 numbers, 4 keywords, 5 delimiters, 6 operators; 7, 8 and 9 are backgrounds
// (current phrase, unfinished last phrase, matched symbol).
using ColourSlot = int;

// One token of the text with its colouring state.
struct ColourRange {
    Pos start = 0;
    Pos end = 0;
    // 1 inside a string (both quotes included), 0 outside, -1 not yet known.
    std::int32_t inString = -1;
    // Comment nesting depth after this token; -1 not yet known.
    std::int32_t commentDepth = -1;
    ColourSlot slot = 0;
    ColourToken kind = EndOfText;
    // Its text colour must be painted again.
    bool dirty = true;
};

// A stretch of text in one slot: what an exporter or a printer needs.
struct ColouredRun {
    Pos start;
    Pos end;
    ColourSlot slot;
};

// Keeps one pane's text cut into coloured token ranges and up to date after
// every edit, re-lexing only from shortly before the change to where the new
// tokens meet the old ones again, and carrying the string and comment state
// forward only until it settles. The ranges tile the text in order.
//
// Ranges are held in a gap buffer: those before the gap with positions from the
// start of the text, those after it with positions from its end. An edit moves
// the gap to itself, and the positions after it then hold without being
// touched: one keystroke costs what it changes, not the length of the text.
class SyntaxColourer {
  public:
    explicit SyntaxColourer(ColourerText& text);

    // One replacement: [changeStart, oldChangeEnd) of the old text gave way to
    // new text, the text grew (shrunk false) or shrank by delta. typing tells
    // whether the change is ordinary typing, the only change that may flash.
    void update(Pos changeStart, Pos oldChangeEnd, Pos delta, bool shrunk, bool typing = true);
    // The selection start after a change.
    void noteCaret(Pos position) { recordedCaret = position; }
    // Marks dirty every range that overlaps [from, to).
    void invalidateSpan(Pos from, Pos to);
    void invalidateAll();
    // Recomputes every slot from kind and state (after a token colour changed).
    void reclassifyAll();
    void requestRecolour() { recolourRequested = true; }
    bool recolourPending() const { return recolourRequested; }
    void clearRecolourRequest() { recolourRequested = false; }

    // Hands the dirty ranges lying between first and last (inclusive, pane
    // positions) to paint(start, length, slot) and clears their dirty mark.
    // Returns the number painted.
    std::size_t paintVisible(Pos first, Pos last,
                             const std::function<void(Pos, Pos, ColourSlot)>& paint);

    // A closing symbol was just typed: the range of its opener (as start and
    // end), once; nothing when no flash is due or the closer has no opener.
    bool flashPending() const { return matchPending; }
    std::optional<ColourRange> takeFlash();

    // Reading.
    std::size_t rangeCount() const { return count(); }
    ColourRange range(std::size_t index) const;
    std::vector<ColourRange> ranges() const;
    // The index of the range holding position (the last one at or past the end).
    std::optional<std::size_t> rangeIndexAt(Pos position) const;
    // The index of the opener of the closing range at index, if any.
    std::optional<std::size_t> findOpener(std::size_t closer) const;
    // The coloured runs of [from, to): consecutive ranges of one slot merged,
    // the first and last cut to the span. Every position of the span lies in
    // exactly one run.
    std::vector<ColouredRun> colouredRuns(Pos from, Pos to) const;
    // The ranges [first, end) reclassified by the last update.
    std::size_t spanFirst() const { return reclassifiedFirst; }
    std::size_t spanEnd() const { return reclassifiedEnd; }

    // The slot a token of kind gets in code (neither string nor comment).
    static ColourSlot slotOfKind(ColourToken kind);

  private:
    // A range as stored: after the gap, start and end count back from the end
    // of the text. A large file holds about one cell per two characters, so a
    // cell is kept to 16 bytes: positions in 32 bits (no pane holds 4 GiB; files
    // over 256 MiB are not opened), the string state in one byte.
    struct Cell {
        std::uint32_t a;
        std::uint32_t b;
        std::int32_t commentDepth;
        std::int8_t inString;
        std::uint8_t slot;
        ColourToken kind;
        bool dirty;
    };
    static_assert(sizeof(Cell) == 16);

    std::size_t count() const { return capacity - (gapEnd - gapBegin); }
    Cell& cell(std::size_t i) { return cells[i < gapBegin ? i : i + (gapEnd - gapBegin)]; }
    const Cell& cell(std::size_t i) const {
        return cells[i < gapBegin ? i : i + (gapEnd - gapBegin)];
    }
    Pos startOf(std::size_t i) const { return i < gapBegin ? cell(i).a : textLen - cell(i).a; }
    Pos endOf(std::size_t i) const { return i < gapBegin ? cell(i).b : textLen - cell(i).b; }
    void moveGapTo(std::size_t index);
    // Room for at least `room` more cells in the gap.
    void growGap(std::size_t room);
    void insertAtGap(const Cell& c) {
        if (gapBegin == gapEnd) growGap(1);
        cells[gapBegin++] = c;
    }
    void clear();
    // First range whose end is at least position; count() when none.
    std::size_t firstEndingAtOrAfter(Pos position) const;
    // First range whose start is at least position; count() when none.
    std::size_t firstStartingAtOrAfter(Pos position) const;
    // Lexes from restart and puts the new ranges into the gap (at l) with their
    // state and slot, until a token starts where an old range after the change
    // does; drops the old ranges it replaced.
    void relex(Pos restart, Pos oldChangeEnd, std::size_t shiftedOffset);
    // Recomputes the state of range i from the one before; true when it changed.
    bool carryState(std::size_t i);
    static ColourSlot slotOf(const Cell& c);
    void noteFlash(std::size_t from, std::size_t to, Pos lastInserted, bool typed);

    ColourerText& text;
    // Cells are trivial: a grown buffer is not cleared first.
    std::unique_ptr<Cell[]> cells;
    std::size_t capacity = 0;
    std::size_t gapBegin = 0;
    std::size_t gapEnd = 0;
    Pos textLen = 0;

    std::size_t reclassifiedFirst = 0;
    std::size_t reclassifiedEnd = 0;
    bool matchPending = false;
    std::size_t flashCloser = 0;
    bool recolourRequested = false;
    Pos recordedCaret = 0;
    ColouringLexer lexer;
};
