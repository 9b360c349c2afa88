#pragma once

#include "base/AppSettings.h"

namespace ombrexa {

// The geometry and mouse logic of the bar between a document window's input and
// output panes, without any widget: the window feeds it sizes and mouse events
// and applies what comes back (pane rectangles, a cursor, the focus rectangle
// that follows the mouse during a drag). All coordinates are in pixels of the
// window's client area.

enum class SplitterCursor { Arrow, SizeWE, SizeNS };

struct PaneRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const PaneRect&) const = default;
};

struct PaneRects {
    PaneRect input;
    PaneRect output;

    bool operator==(const PaneRects&) const = default;
};

// What a document keeps of the division between its panes.
struct SplitterPlacement {
    // PaneLayout::InputOnly, PaneLayout::OutputOnly or PaneLayout::Both.
    PaneLayout layout = PaneLayout::Both;
    // Bar centres and the client sizes they belong to.
    int barX = 400;
    int barRefWidth = 800;
    int barY = 300;
    int barRefHeight = 600;
    bool vertical = true;
};

struct SplitterState {
    bool vertical = true;
    int clientHeight = 0;
    int clientWidth = 0;
    bool draggingVertical = false;
    // Last mouse position, clamped to the client area while moving.
    int mouseX = 0;
    // Bar position when the current or last drag began; follows resizes.
    int dragStartX = 0;
    bool draggingHorizontal = false;
    int mouseY = 0;
    int dragStartY = 0;
    PaneLayout layout = PaneLayout::Both;
    // Centre of the vertical bar, and the client width it belongs to.
    int barX = 0;
    int refWidth = 0;
    // Centre of the horizontal bar, and the client height it belongs to.
    int barY = 0;
    int refHeight = 0;
};

struct ButtonDownResult {
    // The press hit the bar: capture the mouse until the button goes up.
    bool dragStarted = false;
    // Meaningful only when a drag started.
    SplitterCursor cursor = SplitterCursor::Arrow;
    PaneRect focusRect;
};

struct MouseMoveResult {
    SplitterCursor cursor = SplitterCursor::Arrow;
    // During a drag: the focus rectangle moves from erased to drawn.
    bool dragMoved = false;
    PaneRect erasedRect;
    PaneRect drawnRect;
};

struct ButtonUpResult {
    // A drag ended: its focus rectangle (erasedRect) must go.
    bool dragEnded = false;
    PaneRect erasedRect;
    // The bar moved: lay the panes out again (layoutRects()).
    bool layoutNeeded = false;
};

// Both bar positions are kept whatever the orientation, so switching back
// finds the other bar where it was. Whoever owns the panes releases the mouse
// capture and repaints both panes after every buttonUp.
class SplitterGeometry {
  public:
    // The bar width is 4: a bar centred at p covers [p - 2, p + 2).
    static constexpr int barWidth = 4;

    // p, a position in a size ref, carried over to the size newSize, rounded
    // half up. A ref of 0 or less (nothing known) keeps p.
    static int rescale(int p, int newSize, int ref);
    // Keeps a bar 2 pixels away from both edges of size s.
    static int clampBar(int p, int s);

    // The window's current client size; the placement comes from the settings.
    SplitterGeometry(const SplitterPlacement& placement, int clientWidth, int clientHeight);

    // The window copies barX, refWidth, barY and refHeight back into the
    // settings after a resize and after each mouse move. Its own layout setting
    // stays as it was even when grabbing the bar at an edge has brought both
    // panes back here.
    const SplitterState& state() const { return s; }

    // Each needs layoutRects() applied afterwards.
    void setVertical(bool vertical);
    // A value other than the three layouts shows both panes.
    void setLayout(PaneLayout layout);

    // The client area has the new size; true when the panes must be laid out
    // again (not when minimised to 0 by 0).
    bool resized(int width, int height);

    // The input and output pane rectangles for a client area of the given size,
    // or of the size last seen.
    PaneRects layoutRects(int width, int height) const;
    PaneRects layoutRects() const { return layoutRects(s.clientWidth, s.clientHeight); }

    // Whether the point is on the bar of the current orientation.
    bool hitTest(int x, int y) const;

    ButtonDownResult buttonDown(int x, int y);
    // leftButtonOnly: the left button and no other is held.
    MouseMoveResult mouseMoved(int x, int y, bool leftButtonOnly);
    ButtonUpResult buttonUp();

  private:
    bool hitsVerticalBar(int x) const;
    bool hitsHorizontalBar(int y) const;
    PaneRect verticalFocusRect(int x) const;
    PaneRect horizontalFocusRect(int y) const;

    SplitterState s;
};

} // namespace ombrexa
