// Document windows as a user handles them on a real desktop: the frame is the
// active window, so the MDI area activates each window as it appears.

#include "FakeDialogs.h"
#include "FrameSteps.h"

#include "app/CFrame.h"
#include "document/CChildFrame.h"
#include "panes/CInput.h"
#include "platform/QtDialogs.h"
#include "platform/QtText.h"
#include "resources/CommandIds.h"
#include "toplevel/COutput.h"
#include "toplevel/DocumentToplevel.h"
#include "toplevel/core/Distributions.h"
#include "toplevel/core/OnlineManuals.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace ombrexa;

namespace {

// Everything the menu, the toolbar and the status bar show.
struct MenuPicture {
    // Keyed by command id; only ids that have an action get an entry, so a command without one is
    // neither compared nor reported.
    std::map<int, std::tuple<bool, bool, QString>> items; // enabled, checked, text
    // Despite the comment's wording, the key is the action's text, and only toolbar actions shown
    // as a QToolButton appear here.
    std::map<QString, bool> toolButtons;                  // enabled, by tool tip
    // The texts of the status bar's parts 0 and 1, as CFrame::statusText returns them.
    QString status0, status1;
    // The defaulted comparison checks all four members, status0 included, while differences()
    // below reports no status0 mismatch, so a failure on status0 alone prints an empty list.
    bool operator==(const MenuPicture&) const = default;
};

// Takes the state of every action whose id lies between IdNew and IdAbout, of each toolbar button,
// and of both status parts, at the moment of the call.
MenuPicture pictureOf(const CFrame& frame) {
    MenuPicture picture;
    // Ids in the range with no action are skipped, so gaps in the numbering are harmless.
    for (int id = IdNew; id <= IdAbout; ++id)
        if (const QAction* act = frame.action(id))
            picture.items[id] = {act->isEnabled(), act->isChecked(), act->text()};
    // qobject_cast yields null for separators and for actions shown by another kind of widget,
    // which keeps them out of toolButtons.
    for (QAction* act : frame.toolBar()->actions())
        if (auto* button = qobject_cast<QToolButton*>(frame.toolBar()->widgetForAction(act)))
            picture.toolButtons[act->text()] = button->isEnabled();
    picture.status0 = frame.statusText(0);
    picture.status1 = frame.statusText(1);
    return picture;
}

// What differs between two pictures, for a readable failure.
std::string differences(const MenuPicture& expected, const MenuPicture& actual) {
    std::string out;
    // An id counts as different when actual lacks it or any of its enabled, checked or text values
    // differs; ids found only in actual are not listed.
    for (const auto& [id, state] : expected.items) {
        const auto it = actual.items.find(id);
        if (it == actual.items.end() || it->second != state) out += std::to_string(id) + " ";
    }
    // at() expects each expected button text to be in actual as well; a missing one makes at()
    // throw std::out_of_range instead of being listed.
    for (const auto& [tip, enabled] : expected.toolButtons)
        if (actual.toolButtons.at(tip) != enabled) out += "button:" + tip.toStdString() + " ";
    // Only status1 is reported here, with the actual text appended after "status:".
    if (expected.status1 != actual.status1) out += "status:" + actual.status1.toStdString();
    return out;
}

// Each test gets its own temporary folder for the frame, and a frame that is shown and active
// before the test body runs.
struct WindowFixture : ::testing::Test {
    QTemporaryDir dir;
    QString folder = dir.path() + u'/';
    FakeDialogs dialogs;
    std::unique_ptr<CFrame> frame;

    void SetUp() override { makeFrame(); }
    void TearDown() override {
        // quitting is set before the frame is destroyed, as the tests in this file do for each
        // frame they make.
        frame->quitting = true;
        frame.reset();
    }
    void makeFrame() {
        // The frame is given the temporary folder, so whatever it writes there disappears with the
        // test.
        frame = std::make_unique<CFrame>(dialogs, folder, ToplevelKind::OCaml);
        // The Documentation test that needs a running toplevel sets this back to true before
        // making its document.
        frame->settings.startAtOnce = false;
        frame->resize(900, 700);
        frame->show();
        frame->activateWindow();
        // The MDI area activates each new window only while the frame is the active window; ASSERT
        // inside this void helper returns from makeFrame alone, and gtest then stops the test
        // after SetUp.
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    }
    CChildFrame* newDocument() { return newDocumentIn(*frame); }
    static void settle() { settleEvents(); }
    // Counts every sub-window of the MDI area, whether minimised, maximised or hidden behind
    // another.
    int openWindows() const { return int(frame->mdiClient()->subWindowList().size()); }
    QStringList windowMenuEntries() {
        // Emitting aboutToShow lets the menu rebuild its entries without being shown on screen.
        QMenu* menu = frame->popup(8);
        emit menu->aboutToShow();
        QStringList entries;
        // Keeps the entries whose data is above 50000, plus the one at 50000 unless it is a
        // separator; the tests below expect entries such as "&1 Sans titre 1*".
        for (QAction* act : menu->actions())
            if (act->data().toInt() > 50000 ||
                (act->data().toInt() == 50000 && !act->isSeparator()))
                entries << act->text();
        return entries;
    }
    void type(CChildFrame* document, const QString& text) {
        // Keys go to the input pane's own widget rather than to whatever holds the focus.
        QTest::keyClicks(document->inputPane().widget(), text);
        // tick runs the document's change detection; the "*" in the window menu and the enabled
        // Save checked below show up only after it.
        document->tick();
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        // Falls back on the frame when no widget has the focus, so a key is never lost; the
        // default modifier makes key(Qt::Key_F6) a Ctrl+F6.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : frame.get();
        QTest::keyClick(target, Qt::Key(key), modifiers);
        settle();
    }
};

// Both panes of a window show at least a few lines and a few words.
void expectUsablePanes(CChildFrame* document, const char* when) {
    // ASSERT returns from this helper only, so the calling test carries on after a null document,
    // with the failure recorded.
    ASSERT_NE(document, nullptr) << when;
    EXPECT_FALSE(document->subWindow()->isMinimized()) << when;
    for (QWidget* pane : {document->inputPane().widget(), document->outputPane().widget()}) {
        const QFontMetrics metrics(pane->font());
        EXPECT_TRUE(pane->isVisible()) << when;
        // The limits are in the pane's own font: at least 3 lines tall and 15 average characters
        // wide, whatever font size the settings hold.
        EXPECT_GE(pane->height(), 3 * metrics.lineSpacing()) << when;
        EXPECT_GE(pane->width(), 15 * metrics.averageCharWidth()) << when;
    }
}

} // namespace

// The position part of the status bar is 200 pixels wide, and as wide as its
// text where that needs more: the column of a line past 100 000 is not cut.
TEST_F(WindowFixture, TheStatusBarShowsTheWholePositionText) {
    // The position part is taken to be the leftmost QLabel in the status bar.
    QLabel* part = nullptr;
    for (QLabel* label : frame->statusBar()->findChildren<QLabel*>())
        if (!part || label->x() < part->x()) part = label;
    ASSERT_NE(part, nullptr);
    for (const QString& text :
         {QStringLiteral("Entrée:   Ligne 2 Colonne 22"),
          QStringLiteral("Entrée:   Ligne 237618 Colonne 43"),
          QStringLiteral("Entrée:   Ligne 3 Colonne 9   Erreur: Unbound value "
                         "fact_de_quelque_chose")}) {
        frame->setStatusText(0, text.toStdU16String());
        settle();
        // Width in pixels the text needs in the label's own font.
        const int needed = part->fontMetrics().horizontalAdvance(text);
        EXPECT_EQ(frame->statusText(0), text);
        // The need is capped at half the frame's width, 450 pixels for the 900-pixel frame of
        // SetUp, so a very long error text may be cut.
        EXPECT_GE(part->contentsRect().width(), std::min(needed, frame->width() / 2))
            << text.toStdString();
        EXPECT_GE(part->width(), 200) << text.toStdString();
        // A text well under 200 pixels leaves the part at exactly 200: it never shrinks below
        // that.
        if (needed < 190) {
            EXPECT_EQ(part->width(), 200) << text.toStdString();
        }
    }
}

TEST_F(WindowFixture, FermerClosesTheWindowAsTheCloseBoxDoes) {
    // Two windows, and only the first is modified.
    CChildFrame* first = newDocument();
    type(first, QStringLiteral("let a = 1;;"));
    newDocument();
    // The modified document's title carries its "*".
    ASSERT_EQ(windowMenuEntries(), (QStringList{"&1 Sans titre 1*", "&2 Sans titre 2"}));

    // Close acts on the active window, the second and unmodified one, which closes without a
    // question.
    frame->dispatchCommand(IdClose);
    settle();
    EXPECT_EQ(openWindows(), 1);
    EXPECT_EQ(windowMenuEntries(), QStringList{"&1 Sans titre 1*"});
    EXPECT_EQ(frame->activeDocument(), first);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Sans titre 1* - Ombrexa"));
    EXPECT_TRUE(dialogs.questions.empty()); // the unmodified window asked nothing

    // The modified one asks about itself; Cancel keeps it, No closes it.
    dialogs.yesNoCancelAnswers = {Answer::Cancel, Answer::No};
    // The answers are used in order: this Close takes Cancel and the window stays.
    frame->dispatchCommand(IdClose);
    settle();
    EXPECT_EQ(openWindows(), 1);
    // This one takes No: the change is dropped and the window closes.
    frame->dispatchCommand(IdClose);
    settle();
    // Both questions are the same, with a non-breaking space before "?".
    EXPECT_EQ(dialogs.questions,
              std::vector<std::u16string>(
                  2, u"Le fichier Sans titre 1 a changé\nEnregistrer les changements\u00A0?"));
    EXPECT_EQ(openWindows(), 0);
    EXPECT_EQ(frame->activeDocument(), nullptr);
    EXPECT_TRUE(windowMenuEntries().isEmpty());
}

TEST_F(WindowFixture, ClosingTheLastWindowBringsBackTheStartUpMenu) {
    // The picture with no document open, to compare against after each close.
    const MenuPicture atStart = pictureOf(*frame);
    const std::vector<std::pair<const char*, std::function<void(CChildFrame*)>>> routes = {
        {"close box", [](CChildFrame* d) { d->subWindow()->close(); }},
        {"Fermer", [this](CChildFrame*) { frame->dispatchCommand(IdClose); }},
    };
    // Each close route is tried with new windows both maximised and not, four closes in all.
    for (const auto& [name, close] : routes) {
        for (bool maximized : {true, false}) {
            frame->settings.maximizeNewWindows = maximized;
            CChildFrame* document = newDocument();
            ASSERT_NE(document, nullptr);
            // The typed "x", then selected, enables Save and the commands that depend on a
            // modified document or a selection, so a menu left as it was would differ from
            // atStart.
            type(document, QStringLiteral("x"));
            document->inputPane().setSelection(0, 1);
            document->tick();
            ASSERT_TRUE(frame->action(IdSave)->isEnabled());
            // No lets the modified window close without saving.
            dialogs.yesNoCancelAnswers = {Answer::No};
            close(document);
            settle();
            ASSERT_EQ(openWindows(), 0) << name;
            MenuPicture now = pictureOf(*frame);
            // The undo labels lose their accelerator's capital, as they always have.
            for (int id : {IdUndo, IdRedo})
                std::get<2>(now.items[id]) = std::get<2>(atStart.items.at(id));
            // Every action, toolbar button and both status texts must be back to what they were
            // before any window was opened.
            EXPECT_TRUE(now == atStart)
                << name << (maximized ? " maximised: " : ": ") << differences(atStart, now);
            EXPECT_EQ(frame->statusText(0), QString());
            EXPECT_EQ(frame->statusText(1), QString());
        }
    }
}

TEST_F(WindowFixture, NewWindowsAlwaysShowBothPanes) {
    // The only window, maximised, closed with its close box: the next one is
    // maximised too, and restoring it gives a usable size.
    frame->settings.maximizeNewWindows = true;
    // With maximizeNewWindows set, the first window opens maximised.
    CChildFrame* only = newDocument();
    EXPECT_TRUE(only->isMaximizedWindow());
    only->subWindow()->close();
    settle();
    // Closing the maximised only window with its close box leaves the setting as it was.
    EXPECT_TRUE(frame->settings.maximizeNewWindows);
    CChildFrame* again = newDocument();
    EXPECT_TRUE(again->isMaximizedWindow());
    expectUsablePanes(again, "after the close box");
    // Restoring must give a size in which both panes are still usable, not a tiny one.
    again->subWindow()->showNormal();
    settle();
    expectUsablePanes(again, "restored");

    frame->dispatchCommand(IdTile);
    settle();
    for (QMdiSubWindow* window : frame->mdiClient()->subWindowList())
        expectUsablePanes(CChildFrame::fromSubWindow(window), "tiled");
    // A window made after tiling must be usable too, not just the ones that were tiled.
    expectUsablePanes(newDocument(), "after Mosaïque");

    frame->dispatchCommand(IdCascade);
    settle();
    for (QMdiSubWindow* window : frame->mdiClient()->subWindowList())
        expectUsablePanes(CChildFrame::fromSubWindow(window), "cascaded");
    expectUsablePanes(newDocument(), "after Cascade");

    // A real file on disk, so that openPath goes through the opening of an existing document.
    QFile source(folder + QStringLiteral("ouvert.ml"));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write("let x = 1;;\n");
    source.close();
    frame->openPath(source.fileName());
    settle();
    expectUsablePanes(frame->activeDocument(), "opened after Cascade");

    // What the windows leave in the preferences opens usable windows in the next run.
    for (QMdiSubWindow* window : frame->mdiClient()->subWindowList())
        window->close();
    settle();
    // The preferences are written after every window has closed, and the new frame made below
    // reads them.
    frame->writePreferences();
    frame->quitting = true;
    frame.reset();
    makeFrame();
    // Set to true at the start of this test, the setting reads back as false in the next run after
    // the windows were tiled, cascaded and closed.
    EXPECT_FALSE(frame->settings.maximizeNewWindows);
    CChildFrame* next = newDocument();
    expectUsablePanes(next, "next run");
    // The panes are checked right after the bar changes orientation, with no settle in between.
    frame->dispatchCommand(IdBarOrientation);
    expectUsablePanes(next, "next run, horizontal bar");
}

TEST_F(WindowFixture, CascadeKeepsWindowsAtAUsableSize) {
    frame->settings.maximizeNewWindows = false;
    // Three windows, none of them maximised, so that cascading has something to lay out.
    for (int i = 0; i < 3; ++i)
        newDocument();
    frame->dispatchCommand(IdCascade);
    settle();
    const QSize area = frame->mdiClient()->viewport()->size();
    for (QMdiSubWindow* window : frame->mdiClient()->subWindowList()) {
        expectUsablePanes(CChildFrame::fromSubWindow(window), "cascaded");
        // Each cascaded window keeps at least half of the MDI viewport's width and height.
        EXPECT_GE(window->width(), area.width() / 2);
        EXPECT_GE(window->height(), area.height() / 2);
    }
}

TEST_F(WindowFixture, FontDialogsOpenOnThePaneFont) {
    CChildFrame* document = newDocument();
    for (int id : {IdInputFont, IdOutputFont}) {
        // The same steps serve both commands; input tells which pane and which setting go with the
        // id.
        const bool input = id == IdInputFont;
        const QFont paneFont = input ? document->inputFont() : document->outputFont();
        const FontSpec before = input ? frame->settings.inputFont : frame->settings.outputFont;
        // Each dialog is tried twice: first cancelled, then accepted without any change.
        for (bool accept : {false, true}) {
            QFont shown;
            bool seen = false;
            // dispatchCommand blocks in the modal dialog, so this zero timer fires inside the
            // dialog's event loop, reads its font and closes it.
            QTimer::singleShot(0, [&] {
                auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
                if (!dialog) return;
                seen = true;
                shown = dialog->currentFont();
                accept ? dialog->accept() : dialog->reject();
            });
            frame->dispatchCommand(id);
            // seen is false when no modal font dialog was found when the timer fired.
            ASSERT_TRUE(seen);
            // QFontInfo compares the family actually resolved, which can differ from the one
            // requested in the QFont.
            EXPECT_EQ(QFontInfo(shown).family(), QFontInfo(paneFont).family()) << id;
            EXPECT_EQ(shown.pointSize(), paneFont.pointSize()) << id;
            EXPECT_EQ(shown.bold(), paneFont.bold()) << id;
            EXPECT_EQ(shown.italic(), paneFont.italic()) << id;
            // OK without a change keeps the font as it was, name included.
            const FontSpec after = input ? frame->settings.inputFont : frame->settings.outputFont;
            // Both Cancel and OK with no change leave the settings' FontSpec equal to what it was
            // before.
            EXPECT_EQ(after, before) << id << (accept ? " OK" : " Cancel");
        }
    }
}

// Whatever brings a window to the front, what is typed next goes to its input
// pane, never to the read-only output pane where it would be lost.
TEST_F(WindowFixture, AWindowBroughtToTheFrontTakesTheTypingInItsInputPane) {
    // Two maximised windows, so that only the front one is visible.
    frame->settings.maximizeNewWindows = true;
    newDocument();
    newDocument();
    const struct {
        const char* name;
        std::function<void()> bringToFront;
    } cases[] = {
        {"Ctrl+F6", [&] { key(Qt::Key_F6); }},
        {"Ctrl+Maj+F6", [&] { key(Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier); }},
        {"Cascade",
         [&] {
             frame->dispatchCommand(IdCascade);
             settle();
         }},
        {"Mosaïque",
         [&] {
             frame->dispatchCommand(IdTile);
             settle();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The output pane of the window in front holds the focus before.
        frame->activeDocument()->outputPane().focus();
        settle();
        c.bringToFront();
        CChildFrame* front = frame->activeDocument();
        ASSERT_NE(front, nullptr);
        // Both the pane the document records and Qt's focus widget must be the input pane.
        EXPECT_EQ(front->focusPane(), &front->inputPane());
        EXPECT_EQ(QApplication::focusWidget(), front->inputPane().widget());
    }
}

TEST_F(WindowFixture, WindowKeysCloseAndCycleTheDocumentWindows) {
    frame->settings.maximizeNewWindows = false;
    CChildFrame* a = newDocument();
    CChildFrame* b = newDocument();
    CChildFrame* c = newDocument();
    // The window made last is the active one.
    ASSERT_EQ(frame->activeDocument(), c);

    // Ctrl+F6 goes to the next window, round and round.
    std::vector<CChildFrame*> visited;
    // Three Ctrl+F6 presses with three windows return to c, having visited the other two, each
    // once.
    for (int i = 0; i < 3; ++i) {
        key(Qt::Key_F6);
        visited.push_back(frame->activeDocument());
    }
    EXPECT_EQ(visited.back(), c);
    EXPECT_NE(visited[0], c);
    EXPECT_NE(visited[1], visited[0]);
    EXPECT_NE(visited[1], c);

    // Ctrl+F4 and Ctrl+W close the active window, as "Fermer" does.
    key(Qt::Key_F4);
    EXPECT_EQ(openWindows(), 2);
    EXPECT_NE(frame->activeDocument(), c);
    const CChildFrame* left = frame->activeDocument();
    // The window left in front is modified, so Ctrl+W must ask before closing it.
    type(frame->activeDocument(), QStringLiteral("y"));
    dialogs.yesNoCancelAnswers = {Answer::Cancel};
    key(Qt::Key_W);
    EXPECT_EQ(openWindows(), 2); // Cancel keeps it
    // The Cancel answer used the one question asked so far.
    EXPECT_EQ(dialogs.questions.size(), 1u);
    dialogs.yesNoCancelAnswers = {Answer::No};
    key(Qt::Key_W);
    EXPECT_EQ(openWindows(), 1);
    // After the No, the window that goes to the front is one of the two made first, not the one
    // just closed.
    EXPECT_NE(frame->activeDocument(), left);
    EXPECT_TRUE(frame->activeDocument() == a || frame->activeDocument() == b);
}

TEST(FileDialogs, ShowEachFilterOnce) {
    QWidget owner;
    QtDialogs boxes(&owner);
    FileDialogSpec spec = openSourceDialog();
    const QStringList expected{"Fichiers sources Caml (*.ml;*.oml;*.mli)",
                               "Tous les fichiers (*.*)"};
    // The same filters are expected in the open dialog and in the save dialog.
    for (bool save : {false, true}) {
        QStringList shown;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            // The filters are read from the dialog's combo named fileTypeCombo, then the dialog is
            // cancelled.
            if (auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
                for (int i = 0; i < combo->count(); ++i)
                    shown << combo->itemText(i);
            dialog->reject();
        });
        save ? boxes.chooseSaveFile(spec) : boxes.chooseOpenFile(spec);
        EXPECT_EQ(shown, expected) << (save ? "save" : "open");
    }
}

namespace {

// A frame that records what it would open in the browser.
class BrowsingFrame : public CFrame {
  public:
    using CFrame::CFrame;
    // Each address the frame would hand to the browser, in order.
    QStringList opened;
    bool browserWorks = true;

  protected:
    bool openUrl(const QUrl& url) override {
        opened << url.toString();
        // The returned value stands for the browser's answer, so a failed opening can be tried
        // without a browser.
        return browserWorks;
    }
};

// The manual installed in one of the usual places, if any: it comes first.
QString installedManual(bool ocaml) {
    // For OCaml every candidate place is tried in order; for Caml Light there is only one.
    const std::string program = programFolder();
    const auto candidates =
        ocaml ? oCamlManualCandidates(program) : std::vector<std::string>{camlLightManual(program)};
    // The first candidate that exists wins, as a file URL; with none the result is empty.
    for (const auto& candidate : candidates)
        if (QFile::exists(qpath(candidate)))
            return QUrl::fromLocalFile(qpath(candidate)).toString();
    return {};
}

// "4.13" for "The OCaml toplevel, version 4.13.1"; empty without an `ocaml`.
QString oCamlReleaseOnPath() {
    QProcess ocaml;
    ocaml.start(QStringLiteral("ocaml"), {QStringLiteral("-version")});
    // Waits up to 10 seconds; a start or exit that fails yields an empty release.
    if (!ocaml.waitForFinished(10000)) return {};
    // Keeps the first two numbers: "version 4.13.1" gives "4.13".
    const auto match = QRegularExpression(QStringLiteral("version (\\d+\\.\\d+)"))
                           .match(QString::fromUtf8(ocaml.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

TEST(Documentation, WithoutAnInstalledManualTheOnlineOneOpensAndTheStatusBarSaysSo) {
    QTemporaryDir dir;
    FakeDialogs dialogs;
    BrowsingFrame frame(dialogs, dir.path() + u'/', ToplevelKind::OCaml);
    const struct {
        int id;
        QString online;
    } cases[] = {
        {IdDocCamlLight,
         QStringLiteral("https://caml.inria.fr/pub/docs/manual-caml-light/index.html")},
        {IdDocOCaml, QString::fromStdString(oCamlManualUrl(utf8(oCamlReleaseOnPath())))},
    };
    for (const auto& c : cases) {
        const QString local = installedManual(c.id == IdDocOCaml);
        for (bool works : {true, false}) {
            frame.opened.clear();
            frame.browserWorks = works;
            frame.dispatchCommand(c.id);
            // With a manual installed, only the first address opened is checked, as the local one;
            // the status is not checked.
            if (!local.isEmpty()) {
                EXPECT_EQ(frame.opened.front(), local);
                continue;
            }
            // Without one, the online address is opened exactly once, whether or not the browser
            // works.
            EXPECT_EQ(frame.opened, QStringList{c.online}) << c.id;
            // The status text tells success or failure and always ends with the address.
            EXPECT_EQ(frame.statusText(1),
                      (works ? QStringLiteral("Manuel en ligne ouvert\u00A0: ")
                             : QStringLiteral("Impossible d'ouvrir le manuel en ligne\u00A0: ")) +
                          c.online);
        }
    }
}

// The browser is asked through xdg-open, whose exit status says whether it
// found one: a failure is told as one, with the address to copy.
TEST(Documentation, AnOpenerThatFailsIsReportedWithTheAddress) {
    // With a local manual installed the online address would not be asked for, so the test cannot
    // run.
    if (!installedManual(false).isEmpty()) GTEST_SKIP() << "a Caml Light manual is installed";
    QTemporaryDir dir;
    const QString online =
        QStringLiteral("https://caml.inria.fr/pub/docs/manual-caml-light/index.html");
    const QByteArray path = qgetenv("PATH");
    // The temporary folder is put first on PATH, so the xdg-open written there is the one found;
    // PATH is restored at the end.
    qputenv("PATH", dir.path().toLocal8Bit() + ':' + path);
    for (const bool works : {false, true}) {
        SCOPED_TRACE(works ? "xdg-open opens" : "xdg-open finds no browser");
        QFile opener(dir.filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Both scripts write their first argument to "xdg-open.url" beside themselves; only the
        // failing one writes to stderr and exits with a non-zero status.
        opener.write(works ? "#!/bin/sh\necho \"$1\" > \"$0.url\"\nexit 0\n"
                           : "#!/bin/sh\necho \"$1\" > \"$0.url\"\n"
                             "echo 'xdg-open: no method available for opening' >&2\nexit 3\n");
        opener.close();
        // The owner's execute bit is needed for the script to run.
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        FakeDialogs dialogs;
        CFrame frame(dialogs, dir.path() + u'/', ToplevelKind::CamlLight);
        frame.dispatchCommand(IdDocCamlLight);
        // The address xdg-open was given is read back from the file its script wrote.
        QFile asked(dir.filePath(QStringLiteral("xdg-open.url")));
        ASSERT_TRUE(asked.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(asked.readAll()).trimmed(), online);
        if (works) {
            EXPECT_EQ(frame.statusText(1),
                      QStringLiteral("Manuel en ligne ouvert\u00A0: ") + online);
            EXPECT_TRUE(dialogs.warnings.empty());
        } else {
            EXPECT_EQ(frame.statusText(1),
                      QStringLiteral("Impossible d'ouvrir le manuel en ligne\u00A0: ") + online);
            ASSERT_EQ(dialogs.warnings.size(), 1u);
            // The warning shown to the user contains the address, so it can be copied.
            EXPECT_NE(dialogs.warnings[0].find(online.toStdU16String()), std::u16string::npos);
        }
        frame.quitting = true;
    }
    qputenv("PATH", path);
}

// The OCaml manual of the toplevel that runs in the active window, from its
// banner; without one, the release of the installation a start would use.
TEST(Documentation, TheOnlineOCamlManualIsTheRunningToplevelsRelease) {
    const QString installed = oCamlReleaseOnPath();
    // The test needs a real ocaml, and no local manual that would be opened first.
    if (installed.isEmpty()) GTEST_SKIP() << "no ocaml on PATH";
    if (!installedManual(true).isEmpty()) GTEST_SKIP() << "an OCaml manual is installed";
    QTemporaryDir dir;
    FakeDialogs dialogs;
    BrowsingFrame frame(dialogs, dir.path() + u'/', ToplevelKind::OCaml);
    frame.settings.toplevelKind = ToplevelKind::OCaml;
    // startAtOnce makes the new document start its toplevel, which is checked to be running below.
    frame.settings.startAtOnce = true;
    frame.show();
    frame.dispatchCommand(IdNew);
    CChildFrame* document = frame.activeDocument();
    ASSERT_NE(document, nullptr);
    COutput& output = document->outputPane();
    // Waits up to 500 × 10 ms, 5 seconds, for the "# " prompt at the end of the output.
    for (int i = 0; i < 500 && !output.getText().ends_with(u"# "); ++i)
        QTest::qWait(10);
    ASSERT_TRUE(document->toplevel().isRunning());
    // The banner shows the release that the PATH lookup gave, for example "OCaml version 4.13" for
    // "4.13".
    EXPECT_NE(output.getText().find(u"OCaml version " + u16(installed)), std::u16string::npos);

    // A later banner, as after a restart with another release, is the one that counts.
    output.replaceRange(output.textLength(), 0, u"\n        OCaml version 9.99.0\n# ", 0);
    // Only the last banner counts: "9.99.0" gives the "9.99" manual.
    frame.dispatchCommand(IdDocOCaml);
    EXPECT_EQ(frame.opened,
              QStringList{QStringLiteral("https://ocaml.org/manual/9.99/index.html")});

    frame.dispatchCommand(IdStop);
    // Waits up to 2 seconds for the toplevel to stop.
    for (int i = 0; i < 200 && document->toplevel().isRunning(); ++i)
        QTest::qWait(10);
    frame.opened.clear();
    // With the toplevel stopped, the release of the ocaml on PATH decides the address.
    frame.dispatchCommand(IdDocOCaml);
    EXPECT_EQ(frame.opened,
              QStringList{QStringLiteral("https://ocaml.org/manual/%1/index.html").arg(installed)});
    frame.quitting = true;
}
