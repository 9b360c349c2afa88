#pragma once

#include "base/PaneTypes.h"
#include "caml/SyntaxColourer.h"
#include "panes/core/TextEdits.h"

#include <QTimer>

#include <optional>
#include <string>
#include <utility>

namespace ombrexa {

class ColouredPane;

// The input pane's syntax colouring: its SyntaxColourer fed by the pane's edit
// announcements, the text colours painted where the pane shows text, the current
// phrase's background, and the flash of the opener of a closing symbol just
// typed. The flash lasts 300 ms on a timer: typing goes on meanwhile. It knows
// the pane only through ColouredPane.
class InputColourer : public EditListener {
  public:
    explicit InputColourer(ColouredPane& pane);
    ~InputColourer() override;
    InputColourer(const InputColourer&) = delete;
    InputColourer& operator=(const InputColourer&) = delete;

    // One edit the pane detected, heard last of the pane's listeners: the
    // colourer follows it (a flash on screen moves with the text before it),
    // then notes the caret the edit left.
    void textEdited(const TextEdit& edit) override;
    // [start, end) is about to be replaced by the program, or was replaced
    // where the edit announced does not say: paint it again.
    void invalidateSpan(Pos start, Pos end);

    // Shows a due flash, moves the phrase background, and paints the text
    // colours of the visible ranges that need it: after each change detection,
    // after a file was read into the pane, after a restyle. Cheap when nothing
    // changed.
    void refresh();
    void invalidateAll() { colourer.invalidateAll(); }
    void reclassifyAll() { colourer.reclassifyAll(); }
    void requestRecolour() { colourer.requestRecolour(); }

    const SyntaxColourer& ranges() const { return colourer; }
    // The flash on screen: the opener's span, until the timer ends it.
    std::optional<std::pair<Pos, Pos>> flashShown() const { return flash; }
    // Ends the flash now (the timer's work).
    void endFlash();
    // How long a flash stays; tests shorten it.
    int flashMilliseconds = 300;

  private:
    // The pane's text as the lexer reads it: the text as last detected, which
    // change detection brings up to date before announcing an edit, read from
    // the pane a stretch at a time.
    class PaneText : public ColourerText {
      public:
        explicit PaneText(ColouredPane& pane) : pane(pane) {}
        Pos textLength() override;
        std::string lexerBytes(Pos start, Pos end) override;

      private:
        ColouredPane& pane;
    };

    void paintVisible(bool force);
    // Lays back the background a span had before a flash: the phrase's inside
    // the current phrase, none outside.
    void restoreBackground(Pos start, Pos end);

    ColouredPane& pane;
    PaneText text;
    SyntaxColourer colourer;
    QTimer flashTimer;
    std::optional<std::pair<Pos, Pos>> flash;
    Pos paintedFirst = ~Pos(0);
    Pos paintedLast = ~Pos(0);
};

} // namespace ombrexa
