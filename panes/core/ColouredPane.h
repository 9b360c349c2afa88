#pragma once

#include "base/PaneTypes.h"

#include <cstddef>
#include <string>
#include <utility>

namespace ombrexa {

// What the input pane's syntax colourer (InputColourer) needs of the pane it
// colours, and nothing more: the text the pane's edit announcements describe,
// the caret and the current phrase, and painting colours and backgrounds. The
// input pane implements it; the colourer hears the edits themselves as one of
// the pane's edit listeners.
class ColouredPane {
  public:
    virtual ~ColouredPane() = default;

    // The text as the edits announced so far left it (the text as last
    // detected): its length, and its units [from, to), to at most the length.
    virtual Pos colouredLength() = 0;
    virtual std::u16string colouredText(Pos from, Pos to) = 0;
    // Positions count UTF-8 bytes (the Scintilla control) rather than UTF-16 units.
    virtual bool countsBytes() const = 0;
    // The action under way is typing, the only change that may flash an opener.
    virtual bool typingUnderWay() const = 0;
    // The selection start.
    virtual Pos caretPosition() = 0;

    // Moves the phrase background to the phrase around the selection when the
    // text or the selection changed; true when it laid backgrounds.
    virtual bool movePhraseBackground() = 0;
    // The current phrase [start, end) and the background laid under it.
    virtual std::pair<Pos, Pos> phraseSpan() const = 0;
    virtual Colour phraseBackground() const = 0;
    // The colour of a slot of the pane's colour table.
    virtual Colour slotColour(std::size_t slot) const = 0;

    // The first and the last position shown.
    virtual std::pair<Pos, Pos> visibleSpan() = 0;
    // Between the two, text colours are painted as one batch and the pane is
    // not redrawn.
    virtual void beginPainting() = 0;
    virtual void endPainting() = 0;
    virtual void paintText(Pos start, Pos length, Colour colour) = 0;
    virtual void paintBackground(Pos start, Pos length, Colour colour) = 0;
    virtual void clearBackground(Pos start, Pos length) = 0;
    // Shows what was painted.
    virtual void repaintPane() = 0;
};

} // namespace ombrexa
