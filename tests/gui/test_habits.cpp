// What users of other editors expect of the main window: their keys beside the
// program's own, a right-click menu on each pane that is the menu bar's
// commands in their state, a French interface down to Qt's own dialogs, names
// for screen readers. Registered twice in CTest, once per edit control.

#include "FakeDialogs.h"
#include "FrameSteps.h"

#include "app/CFrame.h"
#include "document/CChildFrame.h"
#include "panes/CInput.h"
#include "panes/EditorControl.h"
#include "panes/FindDialog.h"
#include "platform/FrenchInterface.h"
#include "resources/CommandIds.h"
#include "toplevel/COutput.h"

#include <QAbstractFileIconProvider>
#include <QAbstractProxyModel>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDate>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTranslator>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace ombrexa;

namespace {

class BrowsingFrame : public CFrame {
  public:
    using CFrame::CFrame;
    QStringList opened;

  protected:
    bool openUrl(const QUrl& url) override {
        opened << url.toString();
        return true;
    }
};

// One entry of a menu as it showed.
struct Shown {
    QString text;
    bool enabled;
    bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& shown) {
    return out << '"' << shown.text.toStdString() << '"' << (shown.enabled ? "" : " (grayed)");
}

const Shown separator{QString(), true};

struct HabitFixture : ::testing::Test {
    QTemporaryDir dir;
    FakeDialogs dialogs;
    std::unique_ptr<BrowsingFrame> frame;

    void SetUp() override {
        // The control this run uses, as CTest chose it.
        ASSERT_EQ(usesScintilla(), qgetenv("OMBREXA_EDITOR") != "textedit");
        frame =
            std::make_unique<BrowsingFrame>(dialogs, dir.path() + u'/', ToplevelKind::CamlLight);
        ASSERT_TRUE(showQuietly(*frame));
    }
    void TearDown() override {
        frame->quitting = true;
        frame.reset();
    }
    static void settle() { settleEvents(); }
    CChildFrame* newDocument() { return newDocumentIn(*frame); }
    void type(CChildFrame* document, const QString& text) {
        QTest::keyClicks(document->inputPane().widget(), text);
        document->tick();
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : frame.get();
        QTest::keyClick(target, key, modifiers);
        settle();
        if (CChildFrame* document = frame->activeDocument()) document->tick();
    }

    // Asks for the pane's menu as the right button does and returns its
    // entries as they showed; the entry whose text starts with `choose` is
    // then chosen, else the menu is closed.
    std::vector<Shown> rightClick(QWidget* control, const QString& choose = QString()) {
        std::vector<Shown> shown;
        // The menu runs its own loop: it is looked at from inside it, as soon
        // as it shows.
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible()) return;
            watch.stop();
            QAction* chosen = nullptr;
            for (QAction* act : menu->actions()) {
                shown.push_back(act->isSeparator() ? separator
                                                   : Shown{act->text(), act->isEnabled()});
                // Compared without its mnemonic mark: "Cop&ier" is chosen as "Copier".
                if (!choose.isEmpty() && !act->isSeparator() &&
                    QString(act->text()).remove(u'&').startsWith(choose))
                    chosen = act;
            }
            menu->close();
            if (chosen) chosen->trigger();
        });
        watch.start();
        auto* area = qobject_cast<QAbstractScrollArea*>(control);
        QWidget* viewport = area ? area->viewport() : control;
        const QPoint point(12, 12);
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, viewport->mapToGlobal(point));
        QApplication::sendEvent(viewport, &event);
        watch.stop();
        settle();
        if (CChildFrame* document = frame->activeDocument()) document->tick();
        return shown;
    }
    // What the menu bar shows of a command, for comparison.
    Shown menuBar(int id) const {
        const QAction* act = frame->action(id);
        return {act->text(), act->isEnabled()};
    }
    std::vector<Shown> menuBar(std::initializer_list<int> ids) const {
        std::vector<Shown> shown;
        for (int id : ids)
            shown.push_back(id == 0 ? separator : menuBar(id));
        return shown;
    }
};

} // namespace

TEST_F(HabitFixture, TheInputPaneMenuIsTheMenuBarsEditingCommandsInTheirState) {
    CChildFrame* document = newDocument();
    ASSERT_NE(document, nullptr);
    QWidget* input = document->inputPane().widget();
    const std::initializer_list<int> inputMenu = {IdUndo,  IdRedo,      0, IdCut,  IdCopy,
                                                  IdPaste, IdSelectAll, 0, IdSend, IdIndent};

    // Empty document: nothing to undo, nothing selected.
    std::vector<Shown> shown = rightClick(input);
    EXPECT_EQ(shown, menuBar(inputMenu));
    ASSERT_EQ(shown.size(), 10u);
    EXPECT_FALSE(shown[0].enabled) << "Annuler";
    EXPECT_FALSE(shown[3].enabled) << "Couper";
    EXPECT_FALSE(shown[4].enabled) << "Copier";
    EXPECT_TRUE(shown[5].enabled) << "Coller";

    // After typing and selecting: the undo label names the typing, cut and
    // copy are offered, and the menu says so as the menu bar does.
    type(document, QStringLiteral("let x = 1;;"));
    document->inputPane().setSelection(4, 5);
    shown = rightClick(input);
    EXPECT_EQ(shown, menuBar(inputMenu));
    EXPECT_TRUE(shown[0].enabled);
    EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("Annuler la frappe")))
        << shown[0].text.toStdString();
    EXPECT_TRUE(shown[3].enabled);
    EXPECT_TRUE(shown[4].enabled);

    // Its entries run the commands: "Copier" copies the selection, "Annuler"
    // takes the typing back, "Rétablir" brings it again.
    QApplication::clipboard()->clear();
    rightClick(input, QStringLiteral("Copier"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("x"));
    rightClick(input, QStringLiteral("Annuler"));
    EXPECT_EQ(document->inputPane().getText(), u"");
    shown = rightClick(input, QStringLiteral("Rétablir"));
    EXPECT_TRUE(shown[1].enabled);
    EXPECT_EQ(document->inputPane().getText(), u"let x = 1;;");
}

TEST_F(HabitFixture, TheOutputPaneMenuCopiesSelectsAllAndClears) {
    CChildFrame* document = newDocument();
    ASSERT_NE(document, nullptr);
    QWidget* output = document->outputPane().widget();
    const std::initializer_list<int> outputMenu = {IdCopy, IdSelectAll, 0, IdClearOutput};

    // Empty output: nothing to copy or clear. The menu reaching the pane at
    // all is the point: the control must not swallow the request.
    std::vector<Shown> shown = rightClick(output);
    ASSERT_EQ(shown.size(), 4u) << "the output pane's menu showed";
    EXPECT_EQ(shown, menuBar(outputMenu));
    EXPECT_FALSE(shown[0].enabled) << "Copier";
    EXPECT_FALSE(shown[3].enabled) << "Effacer la sortie";

    document->outputPane().replaceRange(0, 0, u"# - : int = 2\n# ", 0);
    document->tick();
    shown = rightClick(output);
    EXPECT_EQ(shown, menuBar(outputMenu));
    EXPECT_FALSE(shown[0].enabled) << "Copier, with nothing selected in the output";
    rightClick(output, QStringLiteral("Tout sélectionner"));
    EXPECT_TRUE(shown[3].enabled) << "Effacer la sortie, with output and no toplevel running";
    EXPECT_EQ(document->outputPane().getSelection(), (std::pair<Pos, Pos>{0, 16}))
        << "Tout sélectionner acts on the pane clicked, not the input";

    QApplication::clipboard()->clear();
    shown = rightClick(output, QStringLiteral("Copier"));
    EXPECT_TRUE(shown[0].enabled) << "Copier, with the whole output selected";
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("# - : int = 2\n# "));

    rightClick(output, QStringLiteral("Effacer la sortie"));
    EXPECT_EQ(document->outputPane().getText(), u"");
}

TEST_F(HabitFixture, OtherEditorsKeysRunTheSameCommandsAndTheMenuShowsThem) {
    EXPECT_EQ(frame->action(IdQuit)->text(), QStringLiteral("&Quitter\tCtrl+Q"));
    EXPECT_EQ(frame->action(IdSaveAs)->text(), QStringLiteral("En&registrer sous...\tCtrl+Maj+S"));
    EXPECT_EQ(frame->action(IdRedo)->text(), QStringLiteral("&Rétablir\tCtrl+Y, Ctrl+Maj+Z"));

    CChildFrame* document = newDocument();
    ASSERT_NE(document, nullptr);
    type(document, QStringLiteral("abc"));
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(document->inputPane().getText(), u"");
    // The relabelled item keeps both keys.
    EXPECT_EQ(frame->action(IdRedo)->text(),
              QStringLiteral("Rétablir la frappe\tCtrl+Y, Ctrl+Maj+Z"));
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(document->inputPane().getText(), u"abc");

    key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(dialogs.saveDialogs.size(), 1u) << "Ctrl+Maj+S asks where to save";

    bool quitting = false;
    QObject::connect(frame.get(), &CFrame::quitStarted, [&] { quitting = true; });
    dialogs.yesNoCancelAnswers = {Answer::No};
    key(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(quitting) << "Ctrl+Q quits";
}

TEST_F(HabitFixture, F3AndShiftF3FindTheLastSearchAgain) {
    CChildFrame* document = newDocument();
    ASSERT_NE(document, nullptr);
    // With no search yet, F3 opens the find dialog.
    key(Qt::Key_F3, Qt::NoModifier);
    ASSERT_NE(frame->findReplace().dialog(), nullptr);
    frame->findReplace().handle(FindAction::Closing);
    settle();

    type(document, QStringLiteral("ab ab ab"));
    document->inputPane().setSelection(0, 0);
    document->inputPane().focus();
    frame->findReplace().openFindDialog();
    settle();
    frame->findReplace().dialog()->findField()->setText(QStringLiteral("ab"));
    frame->findReplace().dialog()->downButton()->click();
    frame->findReplace().handle(FindAction::FindNext);
    EXPECT_EQ(document->inputPane().getSelection(), (std::pair<Pos, Pos>{0, 2}));
    frame->findReplace().handle(FindAction::Closing);
    settle();
    // The window manager gives the main window back its activation when the
    // dialog goes; the offscreen platform has none.
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    document->inputPane().focus();
    settle();

    // The dialog is gone; the keys keep its text and options, each its way.
    const struct {
        Qt::KeyboardModifiers modifiers;
        Pos start;
    } steps[] = {
        {Qt::NoModifier, 3}, {Qt::NoModifier, 6}, {Qt::ShiftModifier, 3}, {Qt::ShiftModifier, 0}};
    for (const auto& step : steps) {
        key(Qt::Key_F3, step.modifiers);
        EXPECT_EQ(document->inputPane().getSelection(),
                  (std::pair<Pos, Pos>{step.start, step.start + 2}))
            << "after F3 with modifiers " << step.modifiers;
    }
    EXPECT_TRUE(dialogs.infos.empty());
    EXPECT_EQ(frame->findReplace().dialog(), nullptr) << "F3 searches without the dialog";
}

TEST_F(HabitFixture, CtrlTabGoesRoundTheWindowsBothWays) {
    CChildFrame* a = newDocument();
    CChildFrame* b = newDocument();
    CChildFrame* c = newDocument();
    ASSERT_EQ(frame->activeDocument(), c);
    std::vector<CChildFrame*> forward, backward;
    for (int i = 0; i < 3; ++i) {
        key(Qt::Key_Tab, Qt::ControlModifier);
        forward.push_back(frame->activeDocument());
        EXPECT_EQ(QApplication::focusWidget(), frame->activeDocument()->inputPane().widget());
    }
    for (int i = 0; i < 3; ++i) {
        key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        backward.push_back(frame->activeDocument());
    }
    EXPECT_EQ(forward.back(), c);
    EXPECT_NE(forward[0], c);
    EXPECT_NE(forward[1], forward[0]);
    EXPECT_EQ(backward.back(), c);
    EXPECT_EQ(backward[0], forward[1]) << "the way back retraces the way there";
    EXPECT_EQ(backward[1], forward[0]);
    EXPECT_TRUE(std::find(forward.begin(), forward.end(), a) != forward.end());
    EXPECT_TRUE(std::find(forward.begin(), forward.end(), b) != forward.end());
}

TEST_F(HabitFixture, F1OpensTheManualOfTheDocumentsLanguage) {
    const auto helpTexts = [&] {
        emit frame->popup(9)->aboutToShow();
        return std::pair{frame->action(IdDocCamlLight)->text(), frame->action(IdDocOCaml)->text()};
    };
    const auto pressF1 = [&] {
        frame->opened.clear();
        key(Qt::Key_F1, Qt::NoModifier);
        return frame->opened.join(u' ');
    };
    // No document: the preferences' kind, Caml Light here.
    EXPECT_TRUE(pressF1().contains(QStringLiteral("caml-light")))
        << frame->opened.join(u' ').toStdString();
    EXPECT_EQ(helpTexts(), std::pair(QStringLiteral("&Documentation de Caml Light\tF1"),
                                     QStringLiteral("D&ocumentation d'OCaml")));

    // A .oml document always runs OCaml.
    const QString oml = dir.path() + QStringLiteral("/essai.oml");
    QFile file(oml);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("let x = 1;;\n");
    file.close();
    frame->openPath(oml);
    settle();
    ASSERT_NE(frame->activeDocument(), nullptr);
    const QString opened = pressF1();
    EXPECT_FALSE(opened.contains(QStringLiteral("caml-light"))) << opened.toStdString();
    EXPECT_TRUE(opened.contains(QStringLiteral("ocaml"), Qt::CaseInsensitive))
        << opened.toStdString();
    EXPECT_EQ(helpTexts(), std::pair(QStringLiteral("&Documentation de Caml Light"),
                                     QStringLiteral("D&ocumentation d'OCaml\tF1")));
}

TEST_F(HabitFixture, PanesToolbarButtonsAndFieldsHaveNames) {
    CChildFrame* document = newDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->inputPane().widget()->accessibleName(), QStringLiteral("Entrée"));
    EXPECT_EQ(document->outputPane().widget()->accessibleName(), QStringLiteral("Sortie"));
    const struct {
        int id;
        const char* name;
    } buttons[] = {{IdNew, "Nouveau"},
                   {IdPrint, "Imprimer"},
                   {IdSend, "Envoyer"},
                   {IdClearOutput, "Effacer la sortie"},
                   {IdAbout, "À propos d'Ombrexa"}};
    for (const auto& button : buttons) {
        QWidget* widget = frame->toolBar()->widgetForAction(frame->action(button.id));
        ASSERT_NE(widget, nullptr) << button.name;
        EXPECT_EQ(widget->accessibleName(), QString::fromUtf8(button.name));
    }
    frame->findReplace().openReplaceDialog();
    settle();
    FindDialog* replace = frame->findReplace().dialog();
    ASSERT_NE(replace, nullptr);
    EXPECT_EQ(replace->findField()->accessibleName(), QStringLiteral("Rechercher"));
    EXPECT_EQ(replace->replaceField()->accessibleName(), QStringLiteral("Remplacer par"));
}

// A dark desktop theme: the toolbar takes the palette's colours, where it
// once kept a fixed light gray.
TEST_F(HabitFixture, TheToolbarFollowsTheDesktopsColours) {
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    for (auto role : {QPalette::Window, QPalette::Button, QPalette::Base})
        dark.setColor(role, QColor(40, 40, 40));
    QApplication::setPalette(dark);
    settle();
    QToolBar* tools = frame->toolBar();
    const QImage picture = tools->grab().toImage();
    QApplication::setPalette(before);
    // The far end of the bar, past the last button.
    const QColor far = picture.pixelColor(picture.width() - 3, picture.height() / 2);
    EXPECT_LT(far.lightness(), 100) << far.name().toStdString();
}

TEST(FrenchInterface, QtsDialogsSpeakFrenchWithFrenchDates) {
    const QLocale systemLocale;
    installFrenchInterface(*QCoreApplication::instance());
    const QDate date(2026, 12, 17);
    const QString shortDate = QLocale().toString(date, QLocale::ShortFormat);
    const QString month = QLocale().monthName(12, QLocale::ShortFormat);
    const QString number = QLocale().toString(10.0, 'f', 2);
    QTemporaryDir dir;
    const QString folderType = QAbstractFileIconProvider().type(QFileInfo(dir.path()));
    const QString cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
    // Back as the other tests expect the process.
    QLocale::setDefault(systemLocale);
    for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    EXPECT_EQ(shortDate, QStringLiteral("17/12/2026"));
    EXPECT_EQ(month, QStringLiteral("déc."));
    EXPECT_EQ(number, QStringLiteral("10,00"));
    EXPECT_EQ(folderType, QStringLiteral("Dossier")) << "a word Qt's translation leaves out";
    EXPECT_EQ(cancel, QStringLiteral("Annuler"));
}

// Qt's file dialog writes sizes and dates with the system's locale, which the
// program's French default does not reach.
TEST(FrenchInterface, TheFileDialogShowsSizesAndDatesInFrench) {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("essai.ml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(98, 'x'));
    file.flush(); // so that closing writes nothing after the time is set
    const QDateTime when(QDate(2026, 3, 5), QTime(14, 30));
    file.setFileTime(when, QFileDevice::FileModificationTime);
    file.close();
    QFileDialog dialog;
    showFrenchFileDetails(dialog);
    dialog.setDirectory(dir.path());
    QAbstractProxyModel* model = dialog.proxyModel();
    ASSERT_NE(model, nullptr);
    auto* files = qobject_cast<QFileSystemModel*>(model->sourceModel());
    ASSERT_NE(files, nullptr);
    // The dialog's model reads the folder's details on a thread of its own.
    QModelIndex row;
    for (int wait = 0; wait < 100; ++wait) {
        row = model->mapFromSource(files->index(file.fileName()));
        if (row.isValid() && row.siblingAtColumn(3).data().toString().contains(u'/')) break;
        QTest::qWait(50);
    }
    const QString size = row.isValid() ? row.siblingAtColumn(1).data().toString() : QString();
    const QString date = row.isValid() ? row.siblingAtColumn(3).data().toString() : QString();
    QLocale::setDefault(before);
    ASSERT_TRUE(row.isValid()) << "the dialog never listed the file";
    EXPECT_EQ(size, QStringLiteral("98 octets"));
    EXPECT_EQ(date, QStringLiteral("05/03/2026 14:30"));
}
