#pragma once

#include "caml/SyntaxColourer.h"
#include "panes/CInput.h"
#include "base/PaneTypes.h"

#include <QTimer>

#include <optional>
#include <string>

namespace ombrexa {

class CInput;

// The input pane's syntax colouring: its SyntaxColourer fed by the pane's change
// detection, the text colours painted where the pane shows text, the current
// phrase's background, and the flash of the opener of a closing symbol just
// typed. The flash lasts 300 ms on a timer: typing goes on meanwhile.
class InputColourer : public ColouringHooks {
  public:
    explicit InputColourer(CInput& pane);
    ~InputColourer() override;
    InputColourer(const InputColourer&) = delete;
    InputColourer& operator=(const InputColourer&) = delete;

    // ColouringHooks.
    void update(Pos start, Pos oldEnd, Pos delta, bool shrank) override;
    void invalidateSpan(Pos start, Pos end) override;
    void noteCaret(Pos position) override;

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
    // change detection brings up to date before telling the colourer, read
    // from the control a stretch at a time.
    class PaneText : public ColourerText {
      public:
        explicit PaneText(CInput& pane) : pane(pane) {}
        Pos textLength() override;
        std::string lexerBytes(Pos start, Pos end) override;

      private:
        CInput& pane;
    };

    void paintVisible(bool force);
    // Lays back the background a span had before a flash: the phrase's inside
    // the current phrase, none outside.
    void restoreBackground(Pos start, Pos end);

    CInput& pane;
    PaneText text;
    SyntaxColourer colourer;
    QTimer flashTimer;
    std::optional<std::pair<Pos, Pos>> flash;
    Pos paintedFirst = ~Pos(0);
    Pos paintedLast = ~Pos(0);
};

} // namespace ombrexa
