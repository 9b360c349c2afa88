/*
 * Tests how SplitterGeometry keeps a vertical and a horizontal bar position, scales them with the
 * client size, and splits that size into an input and an output pane. Each bar takes four pixels,
 * centred on its position. A drag runs through buttonDown, then mouseMoved with the button held,
 * then buttonUp. Each step reports the cursor and the focus rectangles to erase and draw, and the
 * end step says whether a new layout is needed. All of it reads and writes one SplitterState:
 * bars, reference sizes, drag start and drag flags.
 */
#include "document/core/SplitterGeometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <vector>

using namespace ombrexa;

// Writes a rectangle as (x, y, width, height) so failed comparisons show its fields.
void PrintTo(const PaneRect& r, std::ostream* os) {
    *os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

// Shows both panes of a layout in one line, input first.
void PrintTo(const PaneRects& r, std::ostream* os) {
    *os << "input ";
    PrintTo(r.input, os);
    *os << " output ";
    PrintTo(r.output, os);
}

namespace {

// Only the layout and the orientation are set, so every test starts from the default stored bars
// and their reference sizes.
SplitterPlacement placement(PaneLayout layout, bool vertical) {
    SplitterPlacement p; // bars at 400 of 800 and 300 of 600
    p.layout = layout;
    p.vertical = vertical;
    return p;
}

// rescale gives p * newSize / ref, rounded half up. For example 400 * 1000 / 800 = 500, 1 / 2 =
// 0.5 becomes 1, 1 / 3 becomes 0 and 2 / 3 becomes 1. A zero reference returns p as it is, and
// INT_MAX times 1000 still comes back as INT_MAX. clampBar keeps the bar within [2, size - 2].
TEST(SplitterGeometry, RescaleRoundsHalfUpAndClampKeepsTwoPixelsFromTheEdges) {
    struct Rescale {
        int p, newSize, ref, expected;
    };
    for (const auto& c : std::vector<Rescale>{{400, 1000, 800, 500},
                                              {400, 1200, 800, 600},
                                              {1, 1, 2, 1}, // 0.5 rounds up
                                              {1, 1, 3, 0},
                                              {2, 1, 3, 1},
                                              {300, 600, 600, 300},
                                              {5, 100, 0, 5}, // no reference: unchanged
                                              {INT_MAX, 1000, 1, INT_MAX}})
        EXPECT_EQ(SplitterGeometry::rescale(c.p, c.newSize, c.ref), c.expected)
            << c.p << " " << c.newSize << " " << c.ref;

    struct Clamp {
        int p, size, expected;
    };
    for (const auto& c : std::vector<Clamp>{{999, 1000, 998},
                                            {5000, 1000, 998},
                                            {998, 1000, 998},
                                            {997, 1000, 997},
                                            {2, 1000, 2},
                                            {1, 1000, 2},
                                            {-40, 1000, 2}})
        EXPECT_EQ(SplitterGeometry::clampBar(c.p, c.size), c.expected) << c.p;
}

TEST(SplitterGeometry, CreationCarriesTheStoredBarsOverToTheWindowSize) {
    // The stored 400 of 800 becomes 500 of 1000 and 300 of 600 stays 300. With the bar at 500, the
    // input pane ends at 498 and the output pane starts at 502.
    const SplitterGeometry g(placement(PaneLayout::Both, true), 1000, 600);
    const SplitterState& s = g.state();
    EXPECT_EQ(s.barX, 500);
    EXPECT_EQ(s.refWidth, 1000);
    EXPECT_EQ(s.dragStartX, 500);
    EXPECT_EQ(s.barY, 300);
    EXPECT_EQ(s.refHeight, 600);
    EXPECT_EQ(s.dragStartY, 300);
    EXPECT_FALSE(s.draggingVertical || s.draggingHorizontal);
    EXPECT_EQ(g.layoutRects(), (PaneRects{{0, 0, 498, 600}, {502, 0, 498, 600}}));

    // Bars stored outside the window come back inside; an unknown layout shows both.
    SplitterPlacement odd = placement(PaneLayout(12345), false);
    odd.barX = 900;
    odd.barRefWidth = 800;
    odd.barY = -10;
    // 900 of 800 scales to 900 for an 800 window and clamps to 798, while -10 clamps to 2.
    const SplitterGeometry clamped(odd, 800, 600);
    EXPECT_EQ(clamped.state().barX, 798);
    EXPECT_EQ(clamped.state().barY, 2);
    EXPECT_EQ(clamped.state().layout, PaneLayout::Both);
}

TEST(SplitterGeometry, AWindowWithoutSizeYetKeepsTheStoredProportion) {
    // With a zero size the stored proportion is kept, so the first real size scales it: 400 of 800
    // becomes 500 of 1000.
    SplitterGeometry g(placement(PaneLayout::Both, true), 0, 0);
    ASSERT_TRUE(g.resized(1000, 600));
    EXPECT_EQ(g.state().barX, 500);
    EXPECT_EQ(g.state().barY, 300);
}

TEST(SplitterGeometry, ResizingKeepsTheBarsInProportion) {
    SplitterGeometry g(placement(PaneLayout::Both, true), 800, 600);
    // 400 * 1200 / 800 = 600 and 300 * 300 / 600 = 150. The reference sizes become the new client
    // size.
    ASSERT_TRUE(g.resized(1200, 300));
    EXPECT_EQ(g.state().barX, 600);
    EXPECT_EQ(g.state().dragStartX, 600);
    EXPECT_EQ(g.state().refWidth, 1200);
    EXPECT_EQ(g.state().barY, 150);
    EXPECT_EQ(g.state().refHeight, 300);
    EXPECT_EQ(g.layoutRects(), (PaneRects{{0, 0, 598, 300}, {602, 0, 598, 300}}));

    // Minimised: nothing changes, nothing to lay out.
    const SplitterState before = g.state();
    // A zero size returns false and leaves the bars, references and client size untouched, so no
    // proportion is lost to rounding against zero.
    EXPECT_FALSE(g.resized(0, 0));
    EXPECT_EQ(g.state().barX, before.barX);
    EXPECT_EQ(g.state().refWidth, before.refWidth);
    EXPECT_EQ(g.state().clientWidth, 1200);

    // Back to the first size: the bar returns to where it was.
    ASSERT_TRUE(g.resized(800, 600));
    EXPECT_EQ(g.state().barX, 400);
    EXPECT_EQ(g.state().barY, 300);
}

// A hidden pane gets zero width or height and lies past a bar clamped to the edge. With InputOnly
// the bar sits at 998, so input ends at 996 and output starts at 1000. With OutputOnly the bar
// sits at 2, so output starts at 4. Passing the size explicitly gives the same rectangles as the
// stored size.
TEST(SplitterGeometry, SixLayouts) {
    struct Case {
        bool vertical;
        PaneLayout layout;
        PaneRects expected;
    };
    const std::vector<Case> cases = {
        {true, PaneLayout::Both, {{0, 0, 498, 600}, {502, 0, 498, 600}}},
        {true, PaneLayout::InputOnly, {{0, 0, 996, 600}, {1000, 0, 0, 600}}},
        {true, PaneLayout::OutputOnly, {{0, 0, 0, 600}, {4, 0, 996, 600}}},
        {false, PaneLayout::Both, {{0, 0, 1000, 298}, {0, 302, 1000, 298}}},
        {false, PaneLayout::InputOnly, {{0, 0, 1000, 596}, {0, 600, 1000, 0}}},
        {false, PaneLayout::OutputOnly, {{0, 0, 1000, 0}, {0, 4, 1000, 596}}},
    };
    for (const auto& c : cases) {
        SplitterGeometry g(placement(PaneLayout::Both, true), 1000, 600);
        g.setVertical(c.vertical);
        g.setLayout(c.layout);
        EXPECT_EQ(g.layoutRects(), c.expected) << c.vertical << " " << int(c.layout);
        EXPECT_EQ(g.layoutRects(1000, 600), c.expected);
    }
}

// The grab zone spans position - 2 to position + 2 inclusive; for the bar at 500 that is 498 to
// 502. At the edge bars it reaches past the window, so 1005 and -8 still show a sizing cursor.
TEST(SplitterGeometry, CursorShowsWhereTheBarCanBeGrabbed) {
    struct Case {
        bool vertical;
        PaneLayout layout;
        int x, y;
        SplitterCursor expected;
    };
    const auto WE = SplitterCursor::SizeWE;
    const auto NS = SplitterCursor::SizeNS;
    const auto Arrow = SplitterCursor::Arrow;
    const std::vector<Case> cases = {
        {true, PaneLayout::Both, 498, 10, WE},
        {true, PaneLayout::Both, 502, 10, WE},
        {true, PaneLayout::Both, 503, 10, Arrow},
        {true, PaneLayout::Both, 497, 300, Arrow},
        {true, PaneLayout::InputOnly, 996, 10, WE},
        {true, PaneLayout::InputOnly, 1005, 10, WE},
        {true, PaneLayout::InputOnly, 995, 10, Arrow},
        {true, PaneLayout::OutputOnly, 3, 10, WE},
        {true, PaneLayout::OutputOnly, -8, 10, WE},
        {true, PaneLayout::OutputOnly, 4, 10, Arrow},
        {false, PaneLayout::Both, 500, 302, NS},
        {false, PaneLayout::Both, 500, 303, Arrow},
        {false, PaneLayout::InputOnly, 10, 596, NS},
        {false, PaneLayout::OutputOnly, 10, 3, NS},
        {false, PaneLayout::OutputOnly, 500, 4, Arrow},
    };
    for (const auto& c : cases) {
        SplitterGeometry g(placement(c.layout, c.vertical), 1000, 600);
        const MouseMoveResult r = g.mouseMoved(c.x, c.y, false);
        EXPECT_EQ(r.cursor, c.expected)
            << c.vertical << " " << int(c.layout) << " " << c.x << "," << c.y;
        EXPECT_FALSE(r.dragMoved);
    }
}

// The focus rectangle is the four pixels centred on the pointer, clamped like the bar. Each move
// erases the rectangle drawn before, and buttonUp erases the last one and stores its position as
// the bar.
TEST(SplitterGeometry, DraggingMovesTheFocusRectangleAndStopsTwoPixelsFromTheEdge) {
    struct Case {
        bool vertical;
        int to;       // mouse coordinate along the bar's axis at release
        int expected; // bar position
    };
    const std::vector<Case> cases = {
        {true, 700, 700}, {true, 1200, 998}, {true, 999, 998},  {true, -50, 2},
        {true, 1, 2},     {false, 100, 100}, {false, 900, 598}, {false, -1, 2},
    };
    for (const auto& c : cases) {
        SplitterGeometry g(placement(PaneLayout::Both, c.vertical), 1000, 600);
        // The bars of the default placement, carried over to 1000 by 600.
        const int start = c.vertical ? 500 : 300;
        auto focusAt = [&](int p) {
            return c.vertical ? PaneRect{p - 2, 0, 4, 600} : PaneRect{0, p - 2, 1000, 4};
        };
        auto point = [&](int p) { return c.vertical ? std::pair{p, 40} : std::pair{40, p}; };

        const auto down = g.buttonDown(point(start + 1).first, point(start + 1).second);
        ASSERT_TRUE(down.dragStarted);
        EXPECT_EQ(down.cursor, c.vertical ? SplitterCursor::SizeWE : SplitterCursor::SizeNS);
        EXPECT_EQ(down.focusRect, focusAt(start + 1));

        const auto middle = point(start + 30);
        const auto moved = g.mouseMoved(middle.first, middle.second, true);
        EXPECT_TRUE(moved.dragMoved);
        EXPECT_EQ(moved.erasedRect, focusAt(start + 1));
        EXPECT_EQ(moved.drawnRect, focusAt(start + 30));

        const auto end = point(c.to);
        const auto last = g.mouseMoved(end.first, end.second, true);
        EXPECT_EQ(last.erasedRect, focusAt(start + 30));
        EXPECT_EQ(last.drawnRect, focusAt(c.expected));
        EXPECT_EQ(last.cursor, down.cursor);

        const auto up = g.buttonUp();
        EXPECT_TRUE(up.dragEnded);
        EXPECT_EQ(up.erasedRect, focusAt(c.expected));
        EXPECT_TRUE(up.layoutNeeded);
        EXPECT_EQ(c.vertical ? g.state().barX : g.state().barY, c.expected) << c.to;
        EXPECT_FALSE(g.state().draggingVertical || g.state().draggingHorizontal);
    }
}

// A move reported without the left button changes nothing, but the rectangle drawn at the press is
// still erased at release.
TEST(SplitterGeometry, MovingWithoutTheLeftButtonAloneDoesNotDrag) {
    SplitterGeometry g(placement(PaneLayout::Both, true), 1000, 600);
    ASSERT_TRUE(g.buttonDown(500, 10).dragStarted);
    EXPECT_FALSE(g.mouseMoved(700, 10, false).dragMoved);
    EXPECT_EQ(g.state().barX, 500);
    EXPECT_EQ(g.buttonUp().erasedRect, (PaneRect{498, 0, 4, 600}));
    EXPECT_EQ(g.layoutRects(), (PaneRects{{0, 0, 498, 600}, {502, 0, 498, 600}}));
}

// A press on an edge bar of a one-pane layout switches to Both. The bar stays at its clamped edge
// position whatever point was pressed, and a new layout is asked for only when the press lay off
// that position.
TEST(SplitterGeometry, GrabbingTheBarAtAnEdgeBringsBothPanesBack) {
    struct Case {
        bool vertical;
        PaneLayout layout;
        int press; // coordinate along the bar's axis
        int barStart;
        PaneRects expected;
    };
    const std::vector<Case> cases = {
        {true, PaneLayout::InputOnly, 996, 998, {{0, 0, 996, 600}, {1000, 0, 0, 600}}},
        {true, PaneLayout::InputOnly, 998, 998, {{0, 0, 996, 600}, {1000, 0, 0, 600}}},
        {true, PaneLayout::InputOnly, 999, 998, {{0, 0, 996, 600}, {1000, 0, 0, 600}}},
        {true, PaneLayout::OutputOnly, 0, 2, {{0, 0, 0, 600}, {4, 0, 996, 600}}},
        {true, PaneLayout::OutputOnly, 3, 2, {{0, 0, 0, 600}, {4, 0, 996, 600}}},
        {false, PaneLayout::InputOnly, 597, 598, {{0, 0, 1000, 596}, {0, 600, 1000, 0}}},
        {false, PaneLayout::OutputOnly, 1, 2, {{0, 0, 1000, 0}, {0, 4, 1000, 596}}},
    };
    for (const auto& c : cases) {
        SplitterGeometry g(placement(c.layout, c.vertical), 1000, 600);
        const PaneRects shown = g.layoutRects();
        const auto down = c.vertical ? g.buttonDown(c.press, 77) : g.buttonDown(77, c.press);
        ASSERT_TRUE(down.dragStarted) << c.press;
        EXPECT_EQ(c.vertical ? g.state().barX : g.state().barY, c.barStart);
        EXPECT_EQ(g.state().layout, PaneLayout::Both);
        const auto up = g.buttonUp();
        EXPECT_TRUE(up.dragEnded);
        EXPECT_EQ(up.layoutNeeded, c.press != c.barStart) << c.press;
        // Laid out again or not, the panes cover the same ground as before.
        EXPECT_EQ(g.layoutRects(), c.expected) << c.press;
        EXPECT_EQ(shown, c.expected) << c.press;
    }
}

// Each orientation keeps its own bar. The width changes from 1000 to 500 while the bar is
// horizontal, and the hidden vertical bar still scales: 640 * 500 / 1000 = 320. The output pane
// then starts at 322 and has 500 - 322 = 178 pixels.
TEST(SplitterGeometry, SwitchingOrientationBackFindsTheOtherBarWhereItWas) {
    SplitterGeometry g(placement(PaneLayout::Both, true), 1000, 600);
    g.buttonDown(500, 10);
    g.mouseMoved(640, 10, true);
    g.buttonUp();
    ASSERT_EQ(g.state().barX, 640);

    g.setVertical(false);
    EXPECT_EQ(g.layoutRects(), (PaneRects{{0, 0, 1000, 298}, {0, 302, 1000, 298}}));
    g.buttonDown(10, 300);
    g.mouseMoved(10, 200, true);
    g.buttonUp();
    ASSERT_TRUE(g.resized(500, 600)); // resized while the vertical bar is hidden

    g.setVertical(true);
    EXPECT_EQ(g.state().barX, 320);
    EXPECT_EQ(g.state().barY, 200);
    EXPECT_EQ(g.layoutRects(), (PaneRects{{0, 0, 318, 600}, {322, 0, 178, 600}}));
}

// (100, 100) is outside both bars at 500 and 300. Held moves and the release that follow therefore
// report no drag, no layout and no bar change.
TEST(SplitterGeometry, AClickOffTheBarStartsNoDrag) {
    for (bool vertical : {true, false}) {
        SplitterGeometry g(placement(PaneLayout::Both, vertical), 1000, 600);
        const auto down = g.buttonDown(100, 100);
        EXPECT_FALSE(down.dragStarted);
        EXPECT_FALSE(g.state().draggingVertical || g.state().draggingHorizontal);
        EXPECT_FALSE(g.mouseMoved(200, 200, true).dragMoved);
        const auto up = g.buttonUp();
        EXPECT_FALSE(up.dragEnded);
        EXPECT_FALSE(up.layoutNeeded);
        EXPECT_EQ(g.state().barX, 500);
        EXPECT_EQ(g.state().barY, 300);
    }
}

} // namespace
