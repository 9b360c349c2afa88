/*
 * Computes the splitter bar between the input and output panes: where it sits, the two panes'
 * rectangles, whether a point hits it, and a drag by mouse. The state s holds the bar positions
 * together with the client sizes they were measured against, so a resize rescales them
 * proportionally. A drag runs buttonDown, then mouseMoved for each move, then buttonUp, and these
 * share the dragging flags and the drag start. In a layout showing one pane the bar lies against
 * an edge, and grabbing it there switches to both panes.
 */
#include "document/core/SplitterGeometry.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace ombrexa {

namespace {

// Any value other than the two single-pane layouts becomes Both, so an unexpected stored value
// still shows both panes.
PaneLayout validLayout(PaneLayout layout) {
    return layout == PaneLayout::InputOnly || layout == PaneLayout::OutputOnly ? layout
                                                                               : PaneLayout::Both;
}

PaneRect rect(int x, int y, int width, int height) {
    // A client area narrower than the bar would give negative sizes.
    return {x, y, std::max(width, 0), std::max(height, 0)};
}

} // namespace

// Keeps the bar at the same fraction of the size. With p 400 measured in 800 and a new size of
// 1000, the result is 1000*400/800 + 0.5 = 500.5, truncated to 500. A reference of 0 or less gives
// no fraction, so p is kept.
int SplitterGeometry::rescale(int p, int newSize, int ref) {
    if (ref <= 0) return p;
    const double scaled = static_cast<double>(newSize) * p / ref + 0.5;
    // Positions read from a damaged settings file must not overflow the conversion.
    if (scaled >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (scaled <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(scaled);
}

// Keeps the bar at least 2 pixels from each edge: in a size of 1000, 999 becomes 998 and 0 becomes
// 2.
int SplitterGeometry::clampBar(int p, int s) {
    if (p >= s - 1) return s - 2;
    if (p < 2) return 2;
    return p;
}

SplitterGeometry::SplitterGeometry(const SplitterPlacement& placement, int clientWidth,
                                   int clientHeight) {
    s.vertical = placement.vertical;
    s.layout = validLayout(placement.layout);
    s.clientWidth = std::max(clientWidth, 0);
    s.clientHeight = std::max(clientHeight, 0);
    // A window without a size yet keeps the stored proportion for its first
    // real resize instead of collapsing the bar against a zero edge.
    if (clientWidth > 0) {
        s.barX = clampBar(rescale(placement.barX, clientWidth, placement.barRefWidth), clientWidth);
        s.refWidth = clientWidth;
    } else {
        s.barX = placement.barX;
        s.refWidth = placement.barRefWidth;
    }
    if (clientHeight > 0) {
        s.barY =
            clampBar(rescale(placement.barY, clientHeight, placement.barRefHeight), clientHeight);
        s.refHeight = clientHeight;
    } else {
        s.barY = placement.barY;
        s.refHeight = placement.barRefHeight;
    }
    s.dragStartX = s.barX;
    s.dragStartY = s.barY;
}

void SplitterGeometry::setVertical(bool vertical) {
    s.vertical = vertical;
}

void SplitterGeometry::setLayout(PaneLayout layout) {
    s.layout = validLayout(layout);
}

bool SplitterGeometry::resized(int width, int height) {
    // A size with no positive dimension changes nothing and reports false. Otherwise each positive
    // dimension is rescaled against its previous reference, which it then replaces.
    if (width <= 0 && height <= 0) return false;
    if (width > 0) {
        s.barX = clampBar(rescale(s.barX, width, s.refWidth), width);
        // The drag start is rescaled but not clamped; buttonUp only compares it with the mouse.
        s.dragStartX = rescale(s.dragStartX, width, s.refWidth);
        s.refWidth = width;
    }
    if (height > 0) {
        s.barY = clampBar(rescale(s.barY, height, s.refHeight), height);
        s.dragStartY = rescale(s.dragStartY, height, s.refHeight);
        s.refHeight = height;
    }
    // A zero or negative dimension still becomes a zero client size, while its bar position and
    // reference are kept.
    s.clientWidth = std::max(width, 0);
    s.clientHeight = std::max(height, 0);
    return true;
}

// With both panes the layout leaves a 4-pixel gap at the bar: w 800 and barX 400 give the input
// width 398 and the output a start at 402 with width 396. A single-pane layout gives the other
// pane zero size at the far edge and leaves a strip barWidth wide for the bar. The sizes come from
// w and h, not from the stored client size.
PaneRects SplitterGeometry::layoutRects(int w, int h) const {
    if (s.vertical) {
        switch (s.layout) {
        case PaneLayout::InputOnly:
            return {rect(0, 0, w - barWidth, h), rect(w, 0, 0, h)};
        case PaneLayout::OutputOnly:
            return {rect(0, 0, 0, h), rect(barWidth, 0, w - barWidth, h)};
        default:
            return {rect(0, 0, s.barX - 2, h), rect(s.barX + 2, 0, w - s.barX - 2, h)};
        }
    }
    switch (s.layout) {
    case PaneLayout::InputOnly:
        return {rect(0, 0, w, h - barWidth), rect(0, h, w, 0)};
    case PaneLayout::OutputOnly:
        return {rect(0, 0, w, 0), rect(0, barWidth, w, h - barWidth)};
    default:
        return {rect(0, 0, w, s.barY - 2), rect(0, s.barY + 2, w, h - s.barY - 2)};
    }
}

bool SplitterGeometry::hitsVerticalBar(int x) const {
    switch (s.layout) {
    case PaneLayout::InputOnly:
        // In a single-pane layout the hit zone is the edge strip that layoutRects leaves; with
        // both panes it is the 5-pixel band from barX-2 to barX+2.
        return x >= s.clientWidth - barWidth;
    case PaneLayout::OutputOnly:
        return x < barWidth;
    default:
        return std::abs(x - s.barX) <= 2;
    }
}

bool SplitterGeometry::hitsHorizontalBar(int y) const {
    switch (s.layout) {
    case PaneLayout::InputOnly:
        return y >= s.clientHeight - barWidth;
    case PaneLayout::OutputOnly:
        return y < barWidth;
    default:
        return std::abs(y - s.barY) <= 2;
    }
}

// Only the coordinate across the bar matters: y is ignored for a vertical bar, and x for a
// horizontal one.
bool SplitterGeometry::hitTest(int x, int y) const {
    return s.vertical ? hitsVerticalBar(x) : hitsHorizontalBar(y);
}

// A barWidth-wide rectangle starting 2 pixels left of x and covering the whole client height.
PaneRect SplitterGeometry::verticalFocusRect(int x) const {
    return rect(x - 2, 0, barWidth, s.clientHeight);
}

PaneRect SplitterGeometry::horizontalFocusRect(int y) const {
    return rect(0, y - 2, s.clientWidth, barWidth);
}

// Records the press. On a hit the bar jumps to the start position, the layout becomes Both, and
// the result carries the size cursor and the focus rectangle to show. A miss clears both dragging
// flags and returns the default result.
ButtonDownResult SplitterGeometry::buttonDown(int x, int y) {
    s.mouseX = x;
    s.mouseY = y;
    ButtonDownResult result;
    if (s.vertical) {
        s.draggingHorizontal = false;
        s.draggingVertical = hitsVerticalBar(x);
        if (!s.draggingVertical) return result;
        // A bar grabbed at an edge starts from 2 pixels inside it.
        const int start = s.layout == PaneLayout::InputOnly    ? s.clientWidth - 2
                          : s.layout == PaneLayout::OutputOnly ? 2
                                                               : x;
        // The bar and the drag start take the same position, so a click released without moving
        // reports no move in buttonUp.
        s.dragStartX = s.barX = start;
        s.layout = PaneLayout::Both;
        return {true, SplitterCursor::SizeWE, verticalFocusRect(start)};
    }
    s.draggingVertical = false;
    s.draggingHorizontal = hitsHorizontalBar(y);
    if (!s.draggingHorizontal) return result;
    const int start = s.layout == PaneLayout::InputOnly    ? s.clientHeight - 2
                      : s.layout == PaneLayout::OutputOnly ? 2
                                                           : y;
    s.dragStartY = s.barY = start;
    s.layout = PaneLayout::Both;
    return {true, SplitterCursor::SizeNS, horizontalFocusRect(start)};
}

MouseMoveResult SplitterGeometry::mouseMoved(int x, int y, bool leftButtonOnly) {
    // The mouse is clamped like the bar before anything else, so a drag past the window edge stops
    // 2 pixels inside: x 900 in a width of 800 gives 798.
    s.mouseX = clampBar(x, s.clientWidth);
    s.mouseY = clampBar(y, s.clientHeight);
    MouseMoveResult result;
    // Needs the left button alone. The result carries the focus rectangles at the old and at the
    // new bar position, then the bar follows the mouse.
    if (leftButtonOnly && s.draggingVertical) {
        result = {SplitterCursor::Arrow, true, verticalFocusRect(s.barX),
                  verticalFocusRect(s.mouseX)};
        s.barX = s.mouseX;
    } else if (leftButtonOnly && s.draggingHorizontal) {
        result = {SplitterCursor::Arrow, true, horizontalFocusRect(s.barY),
                  horizontalFocusRect(s.mouseY)};
        s.barY = s.mouseY;
    }
    // The cursor is worked out after the bar has moved, so during a drag it shows the size cursor,
    // since the bar then sits under the mouse.
    if (s.vertical)
        result.cursor = hitsVerticalBar(s.mouseX) ? SplitterCursor::SizeWE : SplitterCursor::Arrow;
    else
        result.cursor =
            hitsHorizontalBar(s.mouseY) ? SplitterCursor::SizeNS : SplitterCursor::Arrow;
    return result;
}

ButtonUpResult SplitterGeometry::buttonUp() {
    ButtonUpResult result;
    // moved is true only when the last clamped mouse position differs from the press: pressed at
    // 400 and released at 400 gives false, even if the bar moved in between.
    if (s.draggingVertical)
        result = {true, verticalFocusRect(s.barX), s.mouseX != s.dragStartX};
    else if (s.draggingHorizontal)
        result = {true, horizontalFocusRect(s.barY), s.mouseY != s.dragStartY};
    // Both flags are cleared on every release, whether a drag took place or not.
    s.draggingVertical = false;
    s.draggingHorizontal = false;
    return result;
}

} // namespace ombrexa
