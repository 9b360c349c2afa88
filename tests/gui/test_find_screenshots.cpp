/*
 * Drives a frame through Qt's test helpers: it opens a new document, fills it with a short OCaml
 * program, selects one word, then opens the find dialog, the replace dialog and the print preview
 * in turn. Each one is grabbed as a PNG when the screenshot folder variable is set. PreviewFrame
 * replaces the frame's blocking preview with one that is shown, briefly waited on, saved and
 * closed, so the test never stops for a user.
 */
#include "FakeDialogs.h"

#include "app/CFrame.h"
#include "document/CChildFrame.h"
#include "panes/CInput.h"
#include "panes/FindReplace.h"
#include "resources/CommandIds.h"

#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace ombrexa;

namespace {

// With OMBREXA_SCREENSHOT_DIR set, the pictures of docs/ are saved there.
void save(QWidget* widget, const char* name) {
    const QByteArray folder = qgetenv("OMBREXA_SCREENSHOT_DIR");
    // Without the variable nothing is written, and the test still checks the dialogs' contents.
    if (folder.isEmpty()) return;
    EXPECT_TRUE(
        widget->grab().save(QString::fromLocal8Bit(folder) + u'/' + QLatin1String(name), "PNG"));
}

// A frame whose preview is shown without waiting for the user.
class PreviewFrame : public CFrame {
  public:
    using CFrame::CFrame;
    void runPrintPreview(QPrinter& printer, const std::function<void(QPrinter&)>& paint) override {
        QPrintPreviewDialog dialog(&printer, this);
        dialog.setWindowTitle(QStringLiteral("Aperçu avant impression"));
        // The dialog asks for its pages through paintRequested; the lambda forwards each target
        // printer to the frame's paint callback. Capturing paint by reference holds because the
        // dialog is destroyed before this method returns.
        connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                [&paint](QPrinter* target) { paint(*target); });
        dialog.resize(760, 820);
        dialog.show();
        // Gives the event loop time to lay out and paint the pages before the grab.
        QTest::qWait(100);
        save(&dialog, "print-preview.png");
        dialog.close();
    }
};

} // namespace

TEST(FindScreenshots, TheTwoDialogsAndThePreview) {
    QTemporaryDir dir;
    FakeDialogs dialogs;
    PreviewFrame frame(dialogs, dir.path() + u'/', ToplevelKind::OCaml);
    frame.settings.startAtOnce = false;
    frame.resize(900, 600);
    frame.show();
    frame.dispatchCommand(IdNew);
    CChildFrame* document = frame.activeDocument();
    document->inputPane().replaceText(
        0, 0,
        u"(* Tri par insertion *)\nlet rec inserer x = function\n  | [] -> [x]\n"
        u"  | y :: reste as l ->\n      if x <= y then x :: l else y :: inserer x reste;;\n\n"
        u"let rec trier = function\n  | [] -> []\n  | x :: reste -> inserer x (trier reste);;\n");
    document->tick();
    // Offsets 76 to 81 cover "reste": the first three lines take 24, 29 and 14 characters, and "
    // | y :: " adds 9 more, so the word starts at 67 + 9 = 76.
    document->inputPane().setSelection(76, 81);

    // The find field is filled from the current selection, which is what the next check relies on.
    frame.dispatchCommand(IdFind);
    FindDialog* find = frame.findReplace().dialog();
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(find->findField()->text(), QStringLiteral("reste"));
    QTest::qWait(50);
    save(find, "find-dialog.png");

    // The replace command is read back through the same findReplace() accessor, now with a replace
    // field to fill.
    frame.dispatchCommand(IdReplace);
    FindDialog* replace = frame.findReplace().dialog();
    ASSERT_NE(replace, nullptr);
    replace->replaceField()->setText(QStringLiteral("suite"));
    QTest::qWait(50);
    save(replace, "replace-dialog.png");

    // Reaches PreviewFrame::runPrintPreview, which saves the preview picture and closes the dialog
    // before the command returns.
    frame.dispatchCommand(IdPrintPreview);
    document->inputPane().history().clearHistory();
    frame.quitting = true;
}
