/*
 * Builds a frame holding two OCaml documents and fills their input and output panes with text. It
 * gives the second document the other bar orientation, then tiles both windows. The test checks
 * that the first document lays its panes side by side and the second stacks them one above the
 * other.
 */
#include "FakeDialogs.h"
#include "resources/CommandIds.h"

#include "app/CFrame.h"
#include "document/CChildFrame.h"
#include "document/Splitter.h"
#include "panes/CInput.h"
#include "toplevel/COutput.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace ombrexa;

// Two document windows side by side, one with each bar orientation. With
// OMBREXA_SCREENSHOT set to a file name, the frame is saved there as a PNG
// (the README's picture is made this way).
TEST(Screenshot, TwoWindowsWithEachBarOrientation) {
    QTemporaryDir dir;
    FakeDialogs dialogs;
    CFrame frame(dialogs, dir.path() + u'/', ToplevelKind::OCaml);
    frame.settings.startAtOnce = false;
    // New windows stay unmaximized, so tiling can set them side by side.
    frame.settings.maximizeNewWindows = false;
    frame.resize(1000, 640);
    frame.show();

    frame.dispatchCommand(IdNew);
    CChildFrame* left = frame.activeDocument();
    left->inputPane().replaceText(
        0, 0, u"let rec fact n =\n  if n = 0 then 1 else n * fact (n - 1);;\n\nfact 10;;\n");
    left->outputPane().replaceRange(
        0, 0,
        u"        OCaml version 4.13.1\n\n# val fact : int -> int = <fun>\n# - : int = 3628800\n# ",
        0);
    frame.dispatchCommand(IdNew);
    CChildFrame* right = frame.activeDocument();
    // The orientation command acts on the active document, the second one, so only that document
    // changes.
    frame.dispatchCommand(IdBarOrientation);
    right->inputPane().replaceText(0, 0, u"let carre x = x * x;;\nList.map carre [1; 2; 3];;\n");
    right->outputPane().replaceRange(
        0, 0, u"# val carre : int -> int = <fun>\n# - : int list = [1; 4; 9]\n# ", 0);
    frame.dispatchCommand(IdTile);
    // A short wait lets the tiled layout settle before the geometries are read.
    QTest::qWait(50);

    EXPECT_TRUE(left->splitterOf().model().state().vertical);
    EXPECT_FALSE(right->splitterOf().model().state().vertical);
    EXPECT_LT(left->inputPane().widget()->geometry().right(),
              left->outputPane().widget()->geometry().left());
    EXPECT_LT(right->inputPane().widget()->geometry().bottom(),
              right->outputPane().widget()->geometry().top());

    const QByteArray target = qgetenv("OMBREXA_SCREENSHOT");
    if (!target.isEmpty()) {
        EXPECT_TRUE(frame.grab().save(QString::fromLocal8Bit(target), "PNG"));
    }
    frame.quitting = true;
}
