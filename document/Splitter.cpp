/*
 * Connects the SplitterGeometry model to Qt widgets. The model does the arithmetic: it turns the
 * owner's size into pane rectangles and mouse events into drag results. This code applies those
 * results to the pane widgets, the cursor and a rubber band that marks the bar while it is
 * dragged. A drag runs buttonDown, then mouseMoved calls, then buttonUp, and the panes are only
 * laid out again at the end.
 */
#include "document/Splitter.h"

#include <QRubberBand>
#include <QWidget>

#include <algorithm>

namespace ombrexa {

namespace {

QRect toRect(const PaneRect& r) {
    return QRect(r.x, r.y, r.width, r.height);
}

} // namespace

Splitter::Splitter(QWidget* owner, QWidget* first, QWidget* second, PaneLayout layout, int barX,
                   int barRefWidth, int barY, int barRefHeight, bool vertical)
    : owner(owner), first(first), second(second),
      geometry(SplitterPlacement{layout, barX, barRefWidth, barY, barRefHeight, vertical},
               owner->width(), owner->height()),
      focusRect(new QRubberBand(QRubberBand::Line, owner)) {
    owner->setMouseTracking(true);
    layOut();
}

Splitter::~Splitter() {
    delete focusRect;
}

void Splitter::layOut() {
    const PaneRects rects = geometry.layoutRects(owner->width(), owner->height());
    first->setGeometry(toRect(rects.input));
    QRect output = toRect(rects.output);
    const bool outputShown = rects.output.width > 0 && rects.output.height > 0;
    if (belowSecond) {
        // The extra widget is capped at half the output place: with a 60-pixel hint and a
        // 100-pixel place it gets 50, sits at the bottom, and the second pane keeps the top 50.
        const int height = std::min(belowSecond->sizeHint().height(), output.height() / 2);
        belowSecond->setGeometry(output.left(), output.bottom() + 1 - height, output.width(), height);
        belowSecond->setVisible(outputShown);
        output.setHeight(output.height() - height);
    }
    second->setGeometry(output);
    first->setVisible(rects.input.width > 0 && rects.input.height > 0);
    second->setVisible(outputShown);
}

void Splitter::setBelowSecond(QWidget* widget) {
    belowSecond = widget;
    layOut();
}

void Splitter::setOrientation(bool vertical) {
    geometry.setVertical(vertical);
    layOut();
}

void Splitter::setLayout(PaneLayout layout) {
    geometry.setLayout(layout);
    layOut();
}

void Splitter::resized() {
    // Layout is redone only when the model reports that the new size changes the panes.
    if (geometry.resized(owner->width(), owner->height())) layOut();
}

void Splitter::setCursor(SplitterCursor cursor) {
    switch (cursor) {
    case SplitterCursor::SizeWE:
        owner->setCursor(Qt::SizeHorCursor);
        break;
    case SplitterCursor::SizeNS:
        owner->setCursor(Qt::SizeVerCursor);
        break;
    case SplitterCursor::Arrow:
        owner->setCursor(Qt::ArrowCursor);
        break;
    }
}

void Splitter::showFocusRect(const PaneRect& rect) {
    focusRect->setGeometry(toRect(rect));
    focusRect->show();
    focusRect->raise();
}

void Splitter::buttonDown(QPoint point) {
    const ButtonDownResult result = geometry.buttonDown(point.x(), point.y());
    if (!result.dragStarted) return;
    // The owner grabs the mouse only when a drag starts, so later moves and the release reach it
    // even outside its area.
    owner->grabMouse();
    setCursor(result.cursor);
    showFocusRect(result.focusRect);
}

void Splitter::mouseMoved(QPoint point, bool leftButtonOnly) {
    const MouseMoveResult result = geometry.mouseMoved(point.x(), point.y(), leftButtonOnly);
    if (result.dragMoved) showFocusRect(result.drawnRect);
    setCursor(result.cursor);
}

void Splitter::buttonUp() {
    const ButtonUpResult result = geometry.buttonUp();
    if (result.dragEnded) focusRect->hide();
    if (result.layoutNeeded) layOut();
    // The mouse is released and both panes repainted on every release, whether or not a drag took
    // place.
    owner->releaseMouse();
    first->update();
    second->update();
}

} // namespace ombrexa
