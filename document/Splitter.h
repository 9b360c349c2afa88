#pragma once

#include "document/core/SplitterGeometry.h"

#include <QPoint>

class QRubberBand;
class QWidget;

namespace ombrexa {

// The bar between a document window's input and output panes: lays the two
// pane widgets out in the owner's client area, follows the mouse over the bar
// and lets the user drag it.
class Splitter {
  public:
    Splitter(QWidget* owner, QWidget* first, QWidget* second, PaneLayout layout, int barX,
             int barRefWidth, int barY, int barRefHeight, bool vertical);
    ~Splitter();
    Splitter(const Splitter&) = delete;
    Splitter& operator=(const Splitter&) = delete;

    // A widget that takes the bottom of the second pane's place, as tall as
    // its size hint, while that place is shown.
    void setBelowSecond(QWidget* widget);

    void setOrientation(bool vertical);
    void setLayout(PaneLayout layout);
    void resized();
    void buttonDown(QPoint point);
    void mouseMoved(QPoint point, bool leftButtonOnly);
    void buttonUp();

    int barX() const { return geometry.state().barX; }
    int refWidth() const { return geometry.state().refWidth; }
    int barY() const { return geometry.state().barY; }
    int refHeight() const { return geometry.state().refHeight; }
    const SplitterGeometry& model() const { return geometry; }

  private:
    void layOut();
    void setCursor(SplitterCursor cursor);
    void showFocusRect(const PaneRect& rect);

    QWidget* owner;
    QWidget* first;
    QWidget* second;
    QWidget* belowSecond = nullptr;
    SplitterGeometry geometry;
    QRubberBand* focusRect;
};

} // namespace ombrexa
