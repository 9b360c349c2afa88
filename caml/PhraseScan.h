#pragma once

#include "base/PaneTypes.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ombrexa {

// The current phrase of the input pane: the stretch of text up to a ";;" terminator that
// the caret or the selection lies in. Positions are pane positions (indices into the text).
struct PhraseBounds {
    Pos phraseStart;       // start of the current phrase
    Pos phraseEnd;         // end of the current phrase (just after its ";;" unless a tail)
    Pos lastTerminatorEnd; // just after the last ";;" the scan met; 0 when none
    bool tailPhrase;       // the phrase is the unterminated rest after the last ";;"
};

// Finds the phrase around the selection [selStart, selEnd] (selStart == selEnd for a bare
// caret). Terminators count outside strings and comments only; comments nest, a double quote
// opens a string inside a comment too, and a character standing between two apostrophes or
// two backquotes opens nothing. A caret just after a ";;" belongs to the phrase that ";;"
// closes; a selection takes every phrase it touches. Line ends ("\r" or "\n") are ordinary
// characters here. An empty text gives [0, 0) and keeps `previousTail`.
PhraseBounds findPhrase(std::u16string_view text, Pos selStart, Pos selEnd, bool previousTail);
// The same on a text `length` units long, read through read a stretch at a time.
PhraseBounds findPhrase(const TextRangeReader& read, Pos length, Pos selStart, Pos selEnd,
                        bool previousTail);

// Where a selection [selStart, selEnd) reaches for the phrases it takes (the
// end to give findPhrase). Lines selected whole end at the start of the line
// after the last one: the blanks and line ends just before such an end do not
// reach into the phrase that begins there, and the selection stops where they
// begin, just after the terminator of the last phrase selected when there is
// one. Any other selection reaches its end.
Pos selectionReach(std::u16string_view text, Pos selStart, Pos selEnd);
// The same, reading the text a stretch at a time through read.
Pos selectionReach(const TextRangeReader& read, Pos selStart, Pos selEnd);

// The position just after each ";;" terminator of the text, in order, counted
// as findPhrase counts them: the phrases of a whole text lie between them.
std::vector<Pos> terminatorEnds(std::u16string_view text);

// Where a scan for terminators stands between two of its steps: with the text
// after it, all that decides what the scan finds from there on.
struct TerminatorScanState {
    Pos position = 0;
    std::uint32_t commentDepth = 0;
    bool inString = false;
    bool escape = false;
    bool semicolon = false; // the step before was a ";" that may start a terminator

    bool sameContext(const TerminatorScanState& other) const {
        return commentDepth == other.commentDepth && inString == other.inString &&
               escape == other.escape && semicolon == other.semicolon;
    }
};

// The terminators of a text kept up to date through its edits, so that the
// phrase around the caret is found without reading the text again: a change
// is scanned again from a saved state shortly before it until the scan stands
// where the old scan stood in the same state, and the terminators past that
// point only move. A keystroke thus costs a short stretch of text, except an
// edit that opens or closes a string or a comment, which changes what follows.
// Gives what findPhrase and terminatorEnds give on the same text.
class TerminatorIndex {
  public:
    // A state is saved about every `spacing` units of text.
    // At most maxSpacing, so that a terminator lies within 16 bits of the
    // state saved before it.
    explicit TerminatorIndex(Pos spacing = 1024)
        : spacing(std::clamp<Pos>(spacing, 1, maxSpacing)) {
        reset({});
    }
    // Scans the whole text. The terminators take the room they need and no
    // more: the text is read twice, first to count them.
    void reset(std::u16string_view text);
    // The same, reading the text (textLength units) a stretch at a time through read.
    void reset(const TextRangeReader& read, Pos textLength);
    // [position, position + removed) of the text last seen gave way to
    // `inserted` units; text is the text after the change. A change of the
    // whole text scans it as reset does.
    void edit(std::u16string_view text, Pos position, Pos removed, Pos inserted);
    // The same, reading the text after the change (textLength units) a
    // stretch at a time through read.
    void edit(const TextRangeReader& read, Pos textLength, Pos position, Pos removed, Pos inserted);
    // findPhrase on the text last seen.
    PhraseBounds find(Pos selStart, Pos selEnd, bool previousTail) const;
    // The terminators, as terminatorEnds gives them.
    std::vector<Pos> ends() const;
    // The room the terminators take, in bytes.
    std::size_t footprint() const { return offsets.capacity() * sizeof(std::uint16_t); }
    static constexpr Pos maxSpacing = 60000;
    Pos textLength() const { return length; }

  private:
    // The rescan stops on the first saved state it meets in the same context.
    // The first is saved at the start.
    // Each terminator is held as its distance from the last saved state at or
    // before it, which is never more than spacing and a step away: two bytes
    // a terminator, and an edit moves the states after it, not each terminator.
    std::size_t count() const { return offsets.size(); }
    Pos at(std::size_t i) const;
    // The first terminator at or after (lowerBound), or after (upperBound), a
    // position; count() when none.
    std::size_t lowerBound(Pos position) const;
    std::size_t upperBound(Pos position) const;
    template <typename Before> std::size_t search(Pos position, Before before) const;
    // Where the terminators of checkpoint c end.
    std::size_t endOfOwned(std::size_t c) const {
        return c + 1 < firstEnd.size() ? firstEnd[c + 1] : offsets.size();
    }
    // Notes a terminator at `position`, the last so far, against the last checkpoint.
    void pushEnd(Pos position);

    Pos spacing;
    std::vector<TerminatorScanState> checkpoints;
    // firstEnd[c]: the first terminator at or after checkpoint c.
    std::vector<std::size_t> firstEnd;
    std::vector<std::uint16_t> offsets;
    Pos length = 0;
};

struct LineColumn {
    unsigned line;   // from 1
    unsigned column; // from 1
};

// Line and column of the end of `text`. "\r\n", a lone "\r" and a lone "\n" each end a line;
// a tab counts `tabWidth` columns wherever it stands.
LineColumn lineAndColumn(std::u16string_view text, int tabWidth);

} // namespace ombrexa
