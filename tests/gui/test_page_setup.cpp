/*
 * Tests, through a frame driven by fake dialogs, the page setup and find commands. In the first
 * test an overriding frame answers page setup with typed margins or Cancel and records the margins
 * the dialog opened on. The second test drives the real dialog by finding it once its modal loop
 * starts. The third follows the find and replace dialogs and their actions from no document, to
 * one, to its closing.
 */
#include "FakeDialogs.h"

#include "app/CFrame.h"
#include "document/CChildFrame.h"
#include "panes/CInput.h"
#include "panes/FindReplace.h"
#include "resources/CommandIds.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QTimer>
#include <QFile>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPageLayout>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

using namespace ombrexa;

namespace {

// A frame whose page-setup dialog is answered by the test: the margins the
// user would type, in millimetres, or Cancel.
class PageSetupFrame : public CFrame {
  public:
    using CFrame::CFrame;
    // Empty means the dialog is cancelled; otherwise it holds left, top, right and bottom in
    // millimetres.
    std::optional<QMarginsF> typed;
    // The margins the printer held in millimetres when the dialog opened.
    QMarginsF shown;

    bool runPageSetupDialog(QPrinter& printer) override {
        shown = printer.pageLayout().margins(QPageLayout::Millimeter);
        if (!typed) return false;
        QPageLayout layout = printer.pageLayout();
        // Units are set first because setMargins reads the values in the layout's current units.
        layout.setUnits(QPageLayout::Millimeter);
        layout.setMargins(*typed);
        printer.setPageLayout(layout);
        return true;
    }
};

struct PageSetupFixture : ::testing::Test {
    // Declared before folder, so the directory exists when folder is built from its path.
    QTemporaryDir dir;
    QString folder = dir.path() + u'/';
    FakeDialogs dialogs;
};

QStringList fileLines(const QString& path) {
    QFile file(path);
    // An unreadable file gives an empty list, so the size check below fails instead of indexing
    // past the end.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
}

} // namespace

TEST_F(PageSetupFixture, MarginsAreShownAndKeptInWholeMillimetres) {
    PageSetupFrame frame(dialogs, folder, ToplevelKind::OCaml);
    frame.settings.marginLeft = 12;
    frame.settings.marginTop = 15;

    // Cancel changes nothing.
    frame.dispatchCommand(IdPageSetup);
    EXPECT_NEAR(frame.shown.left(), 12, 0.01);
    EXPECT_NEAR(frame.shown.top(), 15, 0.01);
    // marginRight is never set here, so 10 is the frame's own starting value.
    EXPECT_NEAR(frame.shown.right(), 10, 0.01);
    EXPECT_EQ(frame.settings.marginLeft, 12);

    // 25.4 mm is kept as 25, 9.99 as 9, 30 as 30.
    frame.typed = QMarginsF(25.4, 9.99, 30, 0);
    // QMarginsF takes left, top, right, bottom: 25.4 truncates to 25 and 9.99 to 9, not rounded up
    // to 10.
    frame.dispatchCommand(IdPageSetup);
    EXPECT_EQ(frame.settings.marginLeft, 25);
    EXPECT_EQ(frame.settings.marginTop, 9);
    EXPECT_EQ(frame.settings.marginRight, 30);
    EXPECT_EQ(frame.settings.marginBottom, 0);

    // The next write of the preferences holds them (lines 57 to 60).
    frame.writePreferences();
    const QStringList lines = fileLines(folder + QStringLiteral("Ombrexa7_2.txt"));
    ASSERT_GE(lines.size(), 60);
    // Index 56 is the 57th line, and the file keeps the order left, right, top, bottom: 25, 30, 9,
    // 0.
    EXPECT_EQ(lines.mid(56, 4), (QStringList{"25", "30", "9", "0"}));

    // The dialog opens again on what was kept.
    frame.typed.reset();
    frame.dispatchCommand(IdPageSetup);
    EXPECT_NEAR(frame.shown.left(), 25, 0.01);
    EXPECT_NEAR(frame.shown.top(), 9, 0.01);
}

// The real dialog holds the box of the pages' header and foot: it shows the
// setting, and OK keeps what the user left in it, Cancel what there was.
TEST_F(PageSetupFixture, TheDialogsHeaderBoxTurnsThePagesHeaderOffAndOn) {
    CFrame frame(dialogs, folder, ToplevelKind::OCaml);
    ASSERT_TRUE(frame.settings.printHeader) << "on by default";
    const struct {
        bool click;
        bool accept;
        bool kept;
    } steps[] = {{true, true, false}, {true, false, false}, {true, true, true}};
    for (const auto& step : steps) {
        bool shownChecked = false;
        bool found = false;
        // The zero timer fires inside the dialog's modal loop, while dispatchCommand is still
        // blocked, so the references to step and the locals stay valid.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            for (QCheckBox* box : dialog->findChildren<QCheckBox*>()) {
                if (!box->text().startsWith(QStringLiteral("En-tête et pied de page"))) continue;
                found = true;
                shownChecked = box->isChecked();
                if (step.click) box->click();
            }
            step.accept ? dialog->accept() : dialog->reject();
        });
        const bool before = frame.settings.printHeader;
        frame.dispatchCommand(IdPageSetup);
        EXPECT_TRUE(found) << "the dialog has the box";
        EXPECT_EQ(shownChecked, before) << "the box shows the setting";
        EXPECT_EQ(frame.settings.printHeader, step.kept);
    }
    frame.writePreferences();
    // After the third step the header is on again, so it is written as 1.
    EXPECT_TRUE(fileLines(folder + QStringLiteral("Ombrexa7_2.txt")).contains(QStringLiteral("printHeader=1")));
}

TEST_F(PageSetupFixture, FindCommandsOpenTheDialogsOnTheFocusedPaneUntilTheLastWindowCloses) {
    CFrame frame(dialogs, folder, ToplevelKind::OCaml);
    frame.settings.startAtOnce = false;
    frame.show();
    // No document: nothing to search.
    frame.dispatchCommand(IdFind);
    EXPECT_EQ(frame.findReplace().dialog(), nullptr);

    frame.dispatchCommand(IdNew);
    CChildFrame* document = frame.activeDocument();
    ASSERT_NE(document, nullptr);
    // Listed once, so that closing it is closing the last window.
    EXPECT_EQ(frame.documents.size(), 1u);
    QTest::keyClicks(document->inputPane().widget(), QStringLiteral("let x = x"));
    document->tick();
    // Index 4 to 5 covers the first "x" of "let x = x", which seeds the find field.
    document->inputPane().setSelection(4, 5);
    frame.dispatchCommand(IdFind);
    ASSERT_NE(frame.findReplace().dialog(), nullptr);
    EXPECT_EQ(frame.findReplace().dialog()->findField()->text(), QStringLiteral("x"));
    // While a dialog is open, its own command is disabled and the other stays available.
    EXPECT_FALSE(frame.action(IdFind)->isEnabled());
    EXPECT_TRUE(frame.action(IdReplace)->isEnabled());

    frame.dispatchCommand(IdReplace);
    ASSERT_NE(frame.findReplace().dialog(), nullptr);
    EXPECT_TRUE(frame.findReplace().dialog()->isReplaceDialog());
    EXPECT_TRUE(frame.action(IdFind)->isEnabled());
    EXPECT_FALSE(frame.action(IdReplace)->isEnabled());

    // Replace All through the frame: one undoable action, labelled as such.
    frame.findReplace().dialog()->replaceField()->setText(QStringLiteral("y"));
    QTest::mouseClick(frame.findReplace().dialog()->replaceAllButton(), Qt::LeftButton);
    // Both occurrences are replaced.
    EXPECT_EQ(document->inputPane().getText(), u"let y = y");
    EXPECT_EQ(frame.action(IdUndo)->text(), QStringLiteral("Annuler Remplacer\tCtrl+Z"));

    document->inputPane().history().clearHistory();
    document->subWindow()->close();
    QCoreApplication::processEvents();
    // Deferred deletions are delivered explicitly so the closed document is destroyed before the
    // checks below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frame.activeDocument(), nullptr);
    EXPECT_EQ(frame.findReplace().dialog(), nullptr);
    EXPECT_FALSE(frame.action(IdFind)->isEnabled());
    EXPECT_FALSE(frame.action(IdReplace)->isEnabled());
    frame.quitting = true;
}
