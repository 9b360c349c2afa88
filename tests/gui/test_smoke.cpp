/*
 * Checks that a plain widget can be shown and keeps its requested width.
 */
#include <QWidget>
#include <gtest/gtest.h>

TEST(GuiSmoke, WidgetsWorkOffscreen) {
    QWidget w;
    w.resize(100, 50);
    w.show();
    EXPECT_EQ(w.width(), 100);
}
