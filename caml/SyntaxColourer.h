#pragma once

#include "base/PaneTypes.h"
#include "caml/ColouringLexer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrexa {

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

// Colours one pane's text without holding the whole of it cut into tokens.
//
// The lexer needs no context at a token start but the string and comment state,
// so the colourer remembers that state at checkpoints, one every few KB of the
// text it has lexed (the text before `known`), and lexes any stretch again from
// the checkpoint before it. Only a window of tokens around what was last painted
// or edited is held as ranges with their colours; the window follows the view
// and lets go of ranges far from it. A text just read is not lexed at all until
// a part of it is painted or asked for.
//
// An edit re-lexes from shortly before the change until the new tokens meet the
// old ones again, with the same state: the window's ranges, or a checkpoint, or
// the window's start. A change of state that does not settle within a bounded
// stretch (a comment opened far above the end) makes the colourer forget what
// lies after that stretch: it is lexed again when it is painted or asked for.
//
// The window's ranges are held in a gap buffer: those before the gap with
// positions from the start of the text, those after it with positions from its
// end. An edit moves the gap to itself, and the positions after it then hold
// without being touched: one keystroke costs what it changes.
class SyntaxColourer {
  public:
    // How much the colourer holds and lexes: the text held around the view on
    // either side of it, the spacing of the checkpoints, how far past a change
    // an edit re-lexes before forgetting what follows, the largest insertion
    // re-lexed into the window (and lexed for a flash). Tests make them small to
    // reach every path on short texts.
    struct Tuning {
        Pos windowMargin = 1024;
        Pos checkpointSpacing = 4096;
        Pos settleBudget = 16384;
        Pos largestWindowInsertion = 16384;
    };

    explicit SyntaxColourer(ColourerText& text) : SyntaxColourer(text, Tuning{}) {}
    SyntaxColourer(ColourerText& text, Tuning tuning);

    // One replacement: [changeStart, oldChangeEnd) of the old text gave way to
    // new text, the text grew (shrunk false) or shrank by delta. typing tells
    // whether the change is ordinary typing, the only change that may flash
    // (when it inserts no more than largestWindowInsertion: a whole text read
    // in is not lexed for a flash).
    void update(Pos changeStart, Pos oldChangeEnd, Pos delta, bool shrunk, bool typing = true);
    // The selection start after a change.
    void noteCaret(Pos position) { recordedCaret = position; }
    // Marks dirty every held range that overlaps [from, to). Ranges not held are
    // painted in full when the window reaches them again.
    void invalidateSpan(Pos from, Pos to);
    void invalidateAll();
    // Recomputes every slot from kind and state (after a token colour changed).
    void reclassifyAll();
    void requestRecolour() { recolourRequested = true; }
    bool recolourPending() const { return recolourRequested; }
    void clearRecolourRequest() { recolourRequested = false; }

    // Moves the window over [first, last] (pane positions, the view), lexing
    // what it lacks, and hands the dirty ranges lying between first and last
    // (inclusive) to paint(start, length, slot), clearing their dirty mark.
    // Returns the number painted.
    std::size_t paintVisible(Pos first, Pos last,
                             const std::function<void(Pos, Pos, ColourSlot)>& paint);

    // A closing symbol was just typed: the range of its opener (as start and
    // end), once; nothing when no flash is due or the closer has no opener. The
    // opener is looked for before the window too, lexing from checkpoints.
    bool flashPending() const { return matchPending; }
    std::optional<ColourRange> takeFlash();

    // Reading, anywhere in the text: held ranges where the window holds them,
    // the rest lexed from the checkpoint before it and not kept. The ranges of
    // [from, to) go to visit in order (the first and last may reach past it).
    void visitRanges(Pos from, Pos to, const std::function<void(const ColourRange&)>& visit) const;
    // Every range of the text (tests; a large text makes a large vector).
    std::vector<ColourRange> ranges() const;
    // The range holding position (the last one at or past the end).
    std::optional<ColourRange> rangeAt(Pos position) const;
    // The coloured runs of [from, to): consecutive ranges of one slot merged,
    // the first and last cut to the span. Every position of the span lies in
    // exactly one run.
    std::vector<ColouredRun> colouredRuns(Pos from, Pos to) const;

    // What is held: the window's ranges (as indices from its first), the
    // checkpoints, the bytes both take.
    std::size_t heldRangeCount() const { return count(); }
    ColourRange heldRange(std::size_t index) const;
    std::size_t checkpointCount() const { return checkpoints.size(); }
    std::size_t heldBytes() const {
        return capacity * sizeof(Cell) + checkpoints.capacity() * sizeof(Checkpoint);
    }
    // The text lexed so far, whose checkpoints are kept: [0, lexedEnd()).
    Pos lexedEnd() const { return known; }
    // The held ranges [first, end) reclassified by the last update.
    std::size_t spanFirst() const { return reclassifiedFirst; }
    std::size_t spanEnd() const { return reclassifiedEnd; }

    // The slot a token of kind gets in code (neither string nor comment).
    static ColourSlot slotOfKind(ColourToken kind);

    // The string and comment state before or after a token.
    struct LexState {
        std::int32_t inString = 0;
        std::int32_t commentDepth = 0;
        bool operator==(const LexState&) const = default;
        void step(ColourToken kind);
    };

  private:
    // A range as stored: after the gap, start and end count back from the end
    // of the text. Positions in 32 bits (no pane holds 4 GiB; files over 256 MiB
    // are not opened), the string state in one byte.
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

    // The state before the token starting at pos: comment depth and string
    // state packed (depth * 2 + inString).
    struct Checkpoint {
        std::uint32_t pos;
        std::uint32_t state;
        LexState lexState() const { return {std::int32_t(state & 1), std::int32_t(state >> 1)}; }
        static std::uint32_t pack(const LexState& s) {
            return std::uint32_t(s.commentDepth) * 2 + std::uint32_t(s.inString);
        }
    };
    static_assert(sizeof(Checkpoint) == 8);

    std::size_t count() const { return capacity - (gapEnd - gapBegin); }
    Cell& cell(std::size_t i) { return cells[i < gapBegin ? i : i + (gapEnd - gapBegin)]; }
    const Cell& cell(std::size_t i) const {
        return cells[i < gapBegin ? i : i + (gapEnd - gapBegin)];
    }
    Pos startOf(std::size_t i) const { return i < gapBegin ? cell(i).a : textLen - cell(i).a; }
    Pos endOf(std::size_t i) const { return i < gapBegin ? cell(i).b : textLen - cell(i).b; }
    LexState stateAfter(std::size_t i) const { return {cell(i).inString, cell(i).commentDepth}; }
    LexState stateBefore(std::size_t i) const { return i == 0 ? windowBefore : stateAfter(i - 1); }
    void moveGapTo(std::size_t index);
    // Room for at least `room` more cells in the gap.
    void growGap(std::size_t room);
    void insertAtGap(const Cell& c) {
        if (gapBegin == gapEnd) growGap(1);
        cells[gapBegin++] = c;
    }
    void dropWindow();
    void clear();
    // First range whose end is at least position; count() when none.
    std::size_t firstEndingAtOrAfter(Pos position) const;
    // First range whose start is at least position; count() when none.
    std::size_t firstStartingAtOrAfter(Pos position) const;
    // The latest point at or before position where lexing may start, with the
    // state there: a checkpoint, the end of what was lexed, a held range's start.
    void restartBefore(Pos position, Pos& at, LexState& state) const;
    // Lexes on from `known` until it reaches `to`, leaving checkpoints.
    void learnUpTo(Pos to);
    // Moves the window over [first, last] with its margins.
    void placeWindow(Pos first, Pos last);
    // The window path of an edit: lexes from restart and puts the new ranges
    // into the gap (at l), until a token starts where an old range after the
    // change does or the window's end is passed; drops the old ranges it
    // replaced. True when it met the old ranges.
    bool relex(Pos restart, Pos oldChangeEnd, std::size_t shiftedOffset, Pos windowEnd);
    // Lexes from `from` (a token start with state) until the tokens meet the old
    // checkpoints, or the window after the change (windowAfter), again with the
    // same state past changeEnd; renews the checkpoints on the way, forgets what
    // follows when it does not settle within the budget. A closer typed at
    // lastInserted is noted for its flash.
    void settle(Pos from, LexState state, Pos changeEnd, Pos lastInserted, bool typed,
                bool windowAfter = false);
    // Renews the checkpoints lying in the held ranges [from, to) from them.
    void restateCheckpoints(std::size_t from, std::size_t to);
    // Recomputes the state of range i from the one before; true when it changed.
    bool carryState(std::size_t i);
    static ColourSlot slotOf(const Cell& c);
    static bool flashes(const ColourRange& r);
    void noteFlash(std::size_t from, std::size_t to, Pos lastInserted, bool typed);
    // Goes back over the ranges ending at or before `before`, latest first,
    // until look returns true.
    void walkBack(Pos before, const std::function<bool(const ColourRange&)>& look) const;
    std::optional<ColourRange> findOpener(const ColourRange& closer) const;

    ColourerText& text;
    Tuning tuning;
    Pos textLen = 0;

    std::vector<Checkpoint> checkpoints;
    Pos known = 0;
    LexState knownState;

    // Cells are trivial: a grown buffer is not cleared first.
    std::unique_ptr<Cell[]> cells;
    std::size_t capacity = 0;
    std::size_t gapBegin = 0;
    std::size_t gapEnd = 0;
    // The state before the window's first range.
    LexState windowBefore;

    std::size_t reclassifiedFirst = 0;
    std::size_t reclassifiedEnd = 0;
    bool matchPending = false;
    ColourRange flashCloser;
    bool recolourRequested = false;
    Pos recordedCaret = 0;
};

} // namespace ombrexa
