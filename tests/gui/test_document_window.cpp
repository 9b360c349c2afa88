#include "ControlKinds.h"
#include "ControlRuns.h"
#include "FakeDialogs.h"
#include "FrameSteps.h"
#include "resources/CommandIds.h"
#include "tests/support/ProcessGone.h"

#include "app/CFrame.h"
#include "app/SingleInstance.h"
#include "base/SafeWrite.h"
#include "document/CChildFrame.h"
#include "document/RecoveryStore.h"
#include "document/Splitter.h"
#include "document/core/RecoveryCopy.h"
#include "panes/CInput.h"
#include "platform/QtText.h"
#include "toplevel/COutput.h"
#include "toplevel/DirectCommand.h"
#include "toplevel/DocumentToplevel.h"
#include "toplevel/core/ToplevelProcess.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace ombrexa;

namespace {

struct DocumentFixture : ::testing::Test {
    QTemporaryDir dir;
    QString folder = dir.path() + u'/';
    FakeDialogs dialogs;
    std::unique_ptr<CFrame> frame;

    void SetUp() override {
        frame = std::make_unique<CFrame>(dialogs, folder, ToplevelKind::OCaml);
        frame->settings.startAtOnce = false; // no toplevel unless a test asks for one
        frame->resize(900, 700);
        frame->show();
    }
    void TearDown() override {
        frame->quitting = true;
        frame.reset();
        WriteCalls::current() = WriteCalls::system();
    }

    CChildFrame* newDocument() { return newDocumentIn(*frame); }
    // Lets the MDI area delete the windows that were closed.
    static void settle() { settleEvents(); }
    void type(CChildFrame* document, const QString& text) {
        QTest::keyClicks(document->inputPane().widget(), text);
        document->tick();
    }
    QString writeFile(const QString& name, const QByteArray& bytes) {
        QFile file(folder + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return folder + name;
    }
    QByteArray readFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    int openWindows() const { return int(frame->mdiClient()->subWindowList().size()); }
};

} // namespace

TEST_F(DocumentFixture, NewDocumentsAreNumberedForTheWholeRun) {
    CChildFrame* first = newDocument();
    EXPECT_EQ(first->file().path(), QStringLiteral("Sans titre 1"));
    EXPECT_EQ(first->subWindow()->windowTitle(), QStringLiteral("Sans titre 1"));
    EXPECT_EQ(frame->statusText(1), QStringLiteral("Sans titre 1 (nouveau fichier)"));
    first->subWindow()->close();
    settle();
    CChildFrame* second = newDocument();
    EXPECT_EQ(second->file().path(), QStringLiteral("Sans titre 2"));
    EXPECT_TRUE(frame->action(IdSave)->isEnabled());
    EXPECT_TRUE(frame->action(IdSend)->isEnabled());
}

TEST_F(DocumentFixture, TypingUndoAndRedoUpdateTheLabelsAndState) {
    CChildFrame* document = newDocument();
    type(document, QStringLiteral("let x = 1"));
    EXPECT_EQ(frame->action(IdUndo)->text(), QStringLiteral("Annuler la frappe\tCtrl+Z"));
    EXPECT_TRUE(frame->action(IdUndo)->isEnabled());
    EXPECT_TRUE(document->isModified());
    frame->dispatchCommand(IdUndo);
    EXPECT_EQ(document->inputPane().getText(), u"");
    EXPECT_EQ(frame->action(IdUndo)->text(), QStringLiteral("Annuler\tCtrl+Z"));
    EXPECT_FALSE(frame->action(IdUndo)->isEnabled());
    EXPECT_EQ(frame->action(IdRedo)->text(),
              QStringLiteral("Rétablir la frappe\tCtrl+Y, Ctrl+Maj+Z"));
    frame->dispatchCommand(IdRedo);
    EXPECT_EQ(document->inputPane().getText(), u"let x = 1");
}

TEST_F(DocumentFixture, CloseQuestionAnswers) {
    // An unmodified document closes without a question.
    newDocument()->subWindow()->close();
    settle();
    EXPECT_TRUE(dialogs.questions.empty());
    EXPECT_EQ(openWindows(), 0);
    EXPECT_FALSE(frame->action(IdSave)->isEnabled()); // no document left

    // Cancel keeps the window and its text.
    CChildFrame* document = newDocument();
    type(document, QStringLiteral("abc"));
    dialogs.yesNoCancelAnswers = {Answer::Cancel};
    document->subWindow()->close();
    settle();
    ASSERT_EQ(openWindows(), 1);
    EXPECT_EQ(dialogs.questions.back(),
              u"Le fichier Sans titre 2 a changé\nEnregistrer les changements\u00A0?");
    EXPECT_EQ(document->inputPane().getText(), u"abc");

    // Yes on a new document opens the save-as dialog; cancelling it keeps the
    // window with its text, so that nothing is lost.
    dialogs.yesNoCancelAnswers = {Answer::Yes};
    document->subWindow()->close();
    settle();
    ASSERT_EQ(openWindows(), 1);
    EXPECT_EQ(dialogs.saveDialogs.size(), 1u);
    EXPECT_EQ(dialogs.saveDialogs.back().initialName, "Sans titre 2");
    // The same French filters as the Open dialog.
    std::vector<std::u16string> filters;
    for (const FileFilter& filter : dialogs.saveDialogs.back().filters)
        filters.push_back(filter.description);
    EXPECT_EQ(filters, (std::vector<std::u16string>{u"Fichiers sources Caml (*.ml;*.oml;*.mli)",
                                                    u"Tous les fichiers (*.*)"}));

    // Yes whose save fails keeps it too, and says so.
    const QString target = folder + QStringLiteral("tp.ml");
    WriteCalls::current().rename = [](const char*, const char*) {
        errno = EXDEV;
        return -1;
    };
    dialogs.yesNoCancelAnswers = {Answer::Yes};
    dialogs.saveAnswers = {utf8(target)};
    document->subWindow()->close();
    settle();
    ASSERT_EQ(openWindows(), 1);
    EXPECT_EQ(dialogs.warnings.back(), u"Impossible d'enregistrer le fichier\u00A0!\n" +
                                           u16(target) + u"\nLien entre périphériques différents");
    WriteCalls::current() = WriteCalls::system();

    // No discards the changes without saving.
    dialogs.yesNoCancelAnswers = {Answer::No};
    document->subWindow()->close();
    settle();
    EXPECT_EQ(openWindows(), 0);
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(DocumentFixture, QuitAsksTheMostRecentlyActiveDocumentFirstAndCancelKeepsAll) {
    CChildFrame* a = newDocument();
    type(a, QStringLiteral("a"));
    CChildFrame* b = newDocument();
    type(b, QStringLiteral("b"));
    frame->mdiClient()->setActiveSubWindow(a->subWindow());
    QCoreApplication::processEvents();
    ASSERT_EQ(frame->activeDocument(), a);

    dialogs.yesNoCancelAnswers = {Answer::No, Answer::Cancel};
    EXPECT_FALSE(frame->close());
    ASSERT_EQ(dialogs.questions.size(), 2u);
    EXPECT_NE(dialogs.questions[0].find(u"Sans titre 1"), std::u16string::npos);
    EXPECT_NE(dialogs.questions[1].find(u"Sans titre 2"), std::u16string::npos);
    EXPECT_EQ(openWindows(), 2);
    EXPECT_FALSE(frame->quitting);
    EXPECT_FALSE(a->isModified()); // answered No
    EXPECT_TRUE(b->isModified());
}

// Each window shows its own copy of the settings, but activating a window never
// puts its copy back over a setting changed elsewhere since: the preferences
// and their file keep the last change, whichever window it was made in.
TEST_F(DocumentFixture, ActivationShowsTheWindowsOwnSettingsAndKeepsThePreferences) {
    CChildFrame* a = newDocument();
    CChildFrame* b = newDocument();
    ASSERT_EQ(frame->activeDocument(), b);
    frame->dispatchCommand(IdTabIndent);
    EXPECT_TRUE(frame->settings.tabIndent);
    EXPECT_TRUE(b->documentSettings().tabIndent);
    EXPECT_FALSE(a->documentSettings().tabIndent);
    frame->mdiClient()->setActiveSubWindow(a->subWindow());
    QCoreApplication::processEvents();
    ASSERT_EQ(frame->activeDocument(), a);
    EXPECT_FALSE(frame->action(IdTabIndent)->isChecked()); // a's own value
    EXPECT_TRUE(frame->settings.tabIndent);
    AppSettings written;
    ASSERT_TRUE(readPreferencesFile(utf8(frame->preferencesPath()), written));
    EXPECT_TRUE(written.tabIndent);

    // The toggle in a starts from what a shows: a now indents with tabs.
    frame->dispatchCommand(IdTabIndent);
    EXPECT_TRUE(a->documentSettings().tabIndent);
    EXPECT_TRUE(frame->settings.tabIndent);
    EXPECT_TRUE(frame->action(IdTabIndent)->isChecked());
}

// Settings changed in one window, then windows switched back and forth: the
// file holds every change, as a restart reads it.
TEST_F(DocumentFixture, SettingsChangedInOneWindowSurviveSwitchingWindows) {
    struct Chooser : CFrame {
        using CFrame::CFrame;
        std::optional<IndentationChoice> chooseTabSize(IndentationChoice current) override {
            return IndentationChoice{5, current.indentWhileTyping};
        }
        std::optional<Colour> chooseColour(Colour, const QString&) override { return rgb(1, 2, 3); }
        std::optional<QFont> chooseFont(const QFont&) override {
            return QFont(QStringLiteral("DejaVu Sans Mono"), 14);
        }
    };
    frame->quitting = true;
    frame.reset();
    frame = std::make_unique<Chooser>(dialogs, folder, ToplevelKind::OCaml);
    frame->settings.startAtOnce = false;
    frame->show();
    CChildFrame* older = newDocument();
    CChildFrame* newer = newDocument();
    ASSERT_EQ(frame->activeDocument(), newer);
    for (int id : {IdTabSize, IdInputFont, IdUseOCamlIndenter, IdColourKeywords})
        frame->dispatchCommand(id);
    for (CChildFrame* window : {older, newer, older}) {
        frame->mdiClient()->setActiveSubWindow(window->subWindow());
        QCoreApplication::processEvents();
        window->tick();
    }
    ASSERT_EQ(frame->activeDocument(), older);
    AppSettings written;
    ASSERT_TRUE(readPreferencesFile(utf8(frame->preferencesPath()), written));
    EXPECT_EQ(written.tabSize, 5);
    EXPECT_EQ(written.inputFont.size, 14);
    EXPECT_EQ(written.inputFont.face, "DejaVu Sans Mono");
    // Toggled once from the default.
    EXPECT_NE(written.useOCamlIndenter, AppSettings{}.useOCamlIndenter);
    EXPECT_EQ(written.light[Keywords], rgb(1, 2, 3));

    // The font is every window's, the older one's too.
    EXPECT_EQ(older->documentSettings().inputFont.size, 14);
    EXPECT_EQ(older->inputFont().pointSize(), 14);
    // The other settings stay the older window's own until changed there.
    EXPECT_EQ(older->documentSettings().tabSize, 3);

    // Closing the last windows keeps them too.
    newer->subWindow()->close();
    settle();
    older->subWindow()->close();
    settle();
    ASSERT_TRUE(readPreferencesFile(utf8(frame->preferencesPath()), written));
    EXPECT_EQ(written.tabSize, 5);
    EXPECT_EQ(written.light[Keywords], rgb(1, 2, 3));
}

// A setting is changed in the preferences, written to their file, and made
// the active window's own; the other window keeps its value until activated.
TEST_F(DocumentFixture, ASettingReachesThePreferencesTheirFileAndTheActiveWindowOnly) {
    using Field = std::function<int(const DocumentSettings&)>;
    const struct {
        int id;
        Field field;
    } cases[] = {
        {IdTabIndent, [](const DocumentSettings& s) { return int(s.tabIndent); }},
        {IdIndentAfterIn, [](const DocumentSettings& s) { return int(s.indentAfterIn); }},
        {IdIndentFilters, [](const DocumentSettings& s) { return int(s.indentFilters); }},
        {IdUseOCamlIndenter, [](const DocumentSettings& s) { return int(s.useOCamlIndenter); }},
        {IdBarOrientation, [](const DocumentSettings& s) { return int(s.verticalBar); }},
        {IdOutputOnly, [](const DocumentSettings& s) { return int(s.paneLayout); }},
        {IdWrapOutput, [](const DocumentSettings& s) { return int(s.wrapOutput); }},
        {IdSyntaxColouring, [](const DocumentSettings& s) { return int(s.syntaxColouring); }},
        {IdEncodingWin, [](const DocumentSettings& s) { return int(s.encoding); }},
        {IdEncodingAuto, [](const DocumentSettings& s) { return int(s.autoEncoding); }},
        {IdOutputComplete, [](const DocumentSettings& s) { return int(s.outputMode); }},
    };
    CChildFrame* other = newDocument();
    CChildFrame* active = newDocument();
    ASSERT_EQ(frame->activeDocument(), active);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const int before = c.field(active->documentSettings());
        const int otherBefore = c.field(other->documentSettings());
        frame->dispatchCommand(c.id);
        const int after = c.field(active->documentSettings());
        EXPECT_NE(after, before);
        EXPECT_EQ(c.field(DocumentSettings::copiedFrom(frame->settings)), after);
        EXPECT_EQ(c.field(other->documentSettings()), otherBefore);
        AppSettings written;
        ASSERT_TRUE(readPreferencesFile(utf8(frame->preferencesPath()), written));
        EXPECT_EQ(c.field(DocumentSettings::copiedFrom(written)), after);
    }
}

TEST_F(DocumentFixture, ABackgroundChosenInOneWindowReachesTheOthersOnTheirTick) {
    CChildFrame* a = newDocument();
    CChildFrame* b = newDocument();
    frame->settings.colourOfMode(InputBackground) = rgb(10, 20, 30);
    b->applySetting(IdColourInputBackground);
    EXPECT_EQ(b->inputPane().background(), rgb(10, 20, 30));
    EXPECT_NE(a->inputPane().background(), rgb(10, 20, 30));
    a->tick();
    EXPECT_EQ(a->inputPane().background(), rgb(10, 20, 30));

    // A keyword colour stays the window's own, and the preferences keep it
    // when another window is activated.
    const Colour old = frame->settings.colour(Keywords);
    frame->settings.colourOfMode(Keywords) = rgb(1, 2, 3);
    b->applySetting(IdColourKeywords);
    frame->mdiClient()->setActiveSubWindow(a->subWindow());
    QCoreApplication::processEvents();
    a->tick();
    EXPECT_EQ(a->documentSettings().colour(Keywords, false), old);
    EXPECT_EQ(frame->settings.colour(Keywords), rgb(1, 2, 3));
}

TEST_F(DocumentFixture, ClosingTheLastWindowKeepsThePreferences) {
    CChildFrame* a = newDocument();
    CChildFrame* b = newDocument();
    frame->dispatchCommand(IdWrapInput); // b wraps
    EXPECT_TRUE(frame->settings.wrapInput);
    b->subWindow()->close();
    settle();
    EXPECT_TRUE(frame->settings.wrapInput);
    frame->mdiClient()->setActiveSubWindow(a->subWindow());
    QCoreApplication::processEvents();
    frame->settings.tabSize = 5;
    a->subWindow()->close();
    settle();
    // a never wrapped and kept 3 spaces: its copy does not go back.
    EXPECT_TRUE(frame->settings.wrapInput);
    EXPECT_EQ(frame->settings.tabSize, 5);
    AppSettings written;
    ASSERT_TRUE(readPreferencesFile(utf8(frame->preferencesPath()), written));
    EXPECT_TRUE(written.wrapInput);
    EXPECT_EQ(written.tabSize, 5);
}

TEST_F(DocumentFixture, FontObjectsLiveWhileAWindowOrThePreferencesUseThem) {
    CChildFrame* a = newDocument();
    const FontRef chosen = makeFontObject(FontSpec{"Liberation Mono", 12, true, true});
    frame->inputFontObject = chosen;
    frame->settings.inputFont = chosen->spec;
    a->applySetting(IdInputFont);
    CChildFrame* b = newDocument(); // takes the same object from the preferences
    EXPECT_TRUE(b->usesFont(chosen));

    // Closing a while b still uses the object keeps it in the preferences.
    frame->mdiClient()->setActiveSubWindow(a->subWindow());
    settle();
    a->subWindow()->close();
    settle();
    EXPECT_EQ(frame->inputFontObject, chosen);

    // The default objects are never let go, even with no window using them.
    const FontRef defaultObject = defaultFontObject(1);
    frame->releaseFont(defaultObject, nullptr);
    EXPECT_EQ(frame->outputFontObject, defaultObject);

    // The last user of a non-default object leaves: with another window open
    // (not using it) the preferences' reference is cleared. (The windows take
    // the preferences' font on their next tick: none runs in between here.)
    CChildFrame* c = newDocument();
    const FontRef other = makeFontObject(FontSpec{"DejaVu Sans Mono", 9, false, false});
    frame->inputFontObject = other;
    EXPECT_FALSE(b->usesFont(other));
    EXPECT_FALSE(c->usesFont(other));
    frame->releaseFont(other, nullptr);
    EXPECT_EQ(frame->inputFontObject, nullptr);
}

TEST_F(DocumentFixture, PaneLayoutsAndOrientationMoveThePanes) {
    CChildFrame* document = newDocument();
    document->subWindow()->showNormal();
    document->subWindow()->resize(640, 480);
    QCoreApplication::processEvents();
    QWidget* in = document->inputPane().widget();
    QWidget* out = document->outputPane().widget();
    const int w = document->width();
    const int h = document->height();
    const int bar = document->splitterOf().barX();
    // The output pane's place holds the command line at its bottom.
    QWidget* line = &document->commandLine();
    EXPECT_EQ(in->geometry(), QRect(0, 0, bar - 2, h));
    EXPECT_EQ(out->geometry().united(line->geometry()), QRect(bar + 2, 0, w - bar - 2, h));
    EXPECT_EQ(line->geometry().top(), out->geometry().bottom() + 1);

    frame->dispatchCommand(IdInputOnly);
    EXPECT_EQ(in->width(), w - 4);
    EXPECT_FALSE(out->isVisible());
    EXPECT_FALSE(line->isVisible()) << "the command line goes with the output pane";
    frame->dispatchCommand(IdBothPanes);
    frame->dispatchCommand(IdBarOrientation);
    const int barY = document->splitterOf().barY();
    EXPECT_EQ(in->geometry(), QRect(0, 0, w, barY - 2));
    EXPECT_EQ(out->geometry().united(line->geometry()), QRect(0, barY + 2, w, h - barY - 2));

    // Dragging the bar past the edge stops 2 pixels from it.
    QTest::mousePress(document, Qt::LeftButton, {}, QPoint(w / 2, barY));
    QMouseEvent move(QEvent::MouseMove, QPointF(w / 2, h + 50), QPointF(), Qt::NoButton,
                     Qt::LeftButton, {});
    QCoreApplication::sendEvent(document, &move);
    QTest::mouseRelease(document, Qt::LeftButton, {}, QPoint(w / 2, h + 50));
    EXPECT_EQ(document->splitterOf().barY(), h - 2);
    EXPECT_EQ(frame->settings.barY, h - 2);
}

TEST_F(DocumentFixture, OpenSaveAndSaveAs) {
    const QString path =
        writeFile(QStringLiteral("prog.ml"), "let x = 1;;\nlet s = \"caf\xC3\xA9\";;\n");
    frame->openPath(path);
    CChildFrame* document = frame->activeDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->file().path(), path);
    EXPECT_EQ(document->subWindow()->windowTitle(), QStringLiteral("prog.ml"));
    EXPECT_EQ(frame->statusText(1), path + QStringLiteral(" (enregistré)"));
    EXPECT_FALSE(document->isModified());
    EXPECT_EQ(frame->settings.encoding, TextEncoding::Utf8);
    EXPECT_EQ(frame->settings.recentFiles.front(), utf8(path));

    // The same path activates the same window; another letter case opens another.
    newDocument();
    frame->openPath(path);
    EXPECT_EQ(frame->activeDocument(), document);
    EXPECT_EQ(openWindows(), 2);
    const QString upper = writeFile(QStringLiteral("PROG.ml"), "let y = 2;;\n");
    frame->openPath(upper);
    EXPECT_NE(frame->activeDocument(), document);
    EXPECT_EQ(openWindows(), 3);
    frame->mdiClient()->setActiveSubWindow(document->subWindow());
    settle();

    document->inputPane().setSelection(0, 0);
    type(document, QStringLiteral("(* fin *)"));
    frame->dispatchCommand(IdSave);
    EXPECT_FALSE(document->isModified());
    EXPECT_EQ(readFile(path), QByteArray("(* fin *)let x = 1;;\nlet s = \"caf\xC3\xA9\";;\n"));

    // Save as .oml without a running OCaml toplevel is refused, and the dialog comes back.
    dialogs.saveAnswers = {utf8(folder + QStringLiteral("b.oml")),
                           utf8(folder + QStringLiteral("c.ml"))};
    frame->dispatchCommand(IdSaveAs);
    EXPECT_EQ(dialogs.warnings.back(),
              u"L'extension oml ne peut être choisie en l'absence de processus OCaml actif\u00A0!");
    EXPECT_EQ(dialogs.saveDialogs.size(), 2u);
    EXPECT_EQ(document->file().path(), folder + QStringLiteral("c.ml"));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("b.oml")));
    EXPECT_EQ(frame->settings.recentFiles.front(), utf8(folder + QStringLiteral("c.ml")));
}

TEST_F(DocumentFixture, AFailedOpenLeavesANewDocumentAndForgetsTheRecentPath) {
    const std::string missing = utf8(folder + QStringLiteral("absent.ml"));
    frame->settings.recentFiles = {missing};
    frame->rebuildRecentMenu();
    frame->dispatchCommand(IdRecentFirst);
    EXPECT_EQ(dialogs.warnings.back(), u"Impossible d'ouvrir le fichier\u00A0!\n" +
                                           u16(qpath(missing)) +
                                           u"\nAucun fichier ou dossier de ce type");
    EXPECT_TRUE(frame->settings.recentFiles.empty());
    ASSERT_NE(frame->activeDocument(), nullptr);
    EXPECT_TRUE(frame->activeDocument()->file().path().startsWith(QStringLiteral("Sans titre ")));

    frame->openPath(folder + QStringLiteral("notes.txt")); // not a source file: nothing happens
    EXPECT_EQ(openWindows(), 1);
}

TEST_F(DocumentFixture, AFailedSaveKeepsTheOldFileAndSaysSo) {
    const QString path = writeFile(QStringLiteral("keep.ml"), "let original = true;;\n");
    frame->openPath(path);
    CChildFrame* document = frame->activeDocument();
    type(document, QStringLiteral("x"));
    WriteCalls::current().write = [](int, const void*, std::size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    frame->dispatchCommand(IdSave);
    EXPECT_EQ(dialogs.warnings.back(), u"Impossible d'enregistrer le fichier\u00A0!\n" + u16(path) +
                                           u"\nPlus de place sur le disque");
    EXPECT_EQ(readFile(path), QByteArray("let original = true;;\n"));
    EXPECT_TRUE(document->isModified());
}

// Pipes, devices and huge files are refused at once, whichever road they come
// by, and the message says which file and why.
TEST_F(DocumentFixture, OnlyRegularFilesOfAUsableSizeAreRead) {
    const QString fifo = folder + QStringLiteral("x.ml");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = folder + QStringLiteral("zero.ml");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const QString huge = folder + QStringLiteral("huge.ml");
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(MaxDocumentBytes) + 1)); // sparse: costs no disk
    }
    const QString folderNamedMl = folder + QStringLiteral("dossier.ml");
    ASSERT_TRUE(QDir().mkdir(folderNamedMl));
    struct Case {
        QString path;
        std::u16string reason;
    };
    const std::vector<Case> cases{{fifo, u"Ce n'est pas un fichier ordinaire"},
                                  {zero, u"Ce n'est pas un fichier ordinaire"},
                                  {folderNamedMl, u"Ce n'est pas un fichier ordinaire"},
                                  {huge, u"Fichier trop volumineux"}};
    const auto expected = [](const Case& c) {
        return u"Impossible d'ouvrir le fichier\u00A0!\n" + u16(c.path) + u"\n" + c.reason;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        frame->openPath(c.path);
        EXPECT_EQ(dialogs.warnings.back(), expected(c));
        ASSERT_NE(frame->activeDocument(), nullptr);
        EXPECT_EQ(frame->activeDocument()->inputPane().textLength(), 0u);
        EXPECT_TRUE(
            frame->activeDocument()->file().path().startsWith(QStringLiteral("Sans titre ")));

        CChildFrame* document = frame->activeDocument();
        type(document, QStringLiteral("let x = 1;;"));
        dialogs.openAnswers = {utf8(c.path)};
        frame->dispatchCommand(IdInclude);
        EXPECT_EQ(dialogs.warnings.back(), expected(c));
        EXPECT_EQ(document->inputPane().getText(), u"let x = 1;;");
    }

    // Handed over by a second start.
    const QString handOff = folder + QStringLiteral("3");
    writeFile(QStringLiteral("3"), QFile::encodeName(fifo) + "\n");
    const auto before = dialogs.warnings.size();
    SingleInstance instance(folder);
    QObject::connect(&instance, &SingleInstance::pathsReceived, frame.get(),
                     &CFrame::openHandedPaths);
    EXPECT_TRUE(instance.receive(3));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialogs.warnings.size() > before; }, 2000));
    ASSERT_EQ(dialogs.warnings.size(), before + 1);
    EXPECT_EQ(dialogs.warnings.back(), expected(cases[0]));
    EXPECT_FALSE(QFile::exists(handOff));
}

TEST_F(DocumentFixture, ABinaryLookingFileOpensWithAWarningAndSavesWhole) {
    const QByteArray bytes("\x7F"
                           "ELF\x02\x01\0\0\0\xE9let x = 1;;\n\0",
                           22);
    const QString path = writeFile(QStringLiteral("ls.ml"), bytes);
    frame->openPath(path);
    CChildFrame* document = frame->activeDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->file().path(), path);
    ASSERT_EQ(dialogs.warnings.size(), 1u);
    EXPECT_NE(dialogs.warnings.back().find(u"octets nuls"), std::u16string::npos);
    EXPECT_NE(dialogs.warnings.back().find(u16(path)), std::u16string::npos);
    document->inputPane().setSelection(0, 0);
    type(document, QStringLiteral(" "));
    frame->dispatchCommand(IdSave);
    EXPECT_FALSE(document->isModified());
    EXPECT_EQ(readFile(path), " " + bytes);
    EXPECT_EQ(dialogs.warnings.size(), 1u);
}

TEST(Preferences, APipeInPlaceOfThePreferencesFileIsPassedOver) {
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(folder + QStringLiteral("Ombrexa7_2.txt")).constData(), 0600),
        0);
    FakeDialogs dialogs;
    CFrame frame(dialogs, folder, ToplevelKind::OCaml);
    EXPECT_EQ(frame.settings.frameWidth, 800);
    frame.quitting = true;
}

// A file the user may not write: the message shows the way out. (The kernel's
// refusal itself is checked as an unprivileged user in SavingRules; here the
// write call answers as it would.)
TEST_F(DocumentFixture, AFileThatMayNotBeWrittenPointsToSaveAs) {
    const QString path = writeFile(QStringLiteral("ro.ml"), "let original = true;;\n");
    frame->openPath(path);
    CChildFrame* document = frame->activeDocument();
    type(document, QStringLiteral("x"));
    WriteCalls::current().write = [](int, const void*, std::size_t) -> ssize_t {
        errno = EACCES;
        return -1;
    };
    frame->dispatchCommand(IdSave);
    EXPECT_EQ(dialogs.warnings.back(),
              u"Impossible d'enregistrer le fichier\u00A0!\n" + u16(path) +
                  u"\nPermission non accordée\nUtilisez « Enregistrer sous... » pour "
                  u"l'enregistrer ailleurs.");
    EXPECT_TRUE(document->isModified());
    WriteCalls::current() = WriteCalls::system();
    const QString elsewhere = folder + QStringLiteral("copie.ml");
    dialogs.saveAnswers = {utf8(elsewhere)};
    frame->dispatchCommand(IdSaveAs);
    EXPECT_EQ(readFile(elsewhere), QByteArray("let original = true;;\nx"));
    EXPECT_EQ(readFile(path), QByteArray("let original = true;;\n"));
}

TEST_F(DocumentFixture, IncludeIsOneUndoableAction) {
    const QString included = writeFile(QStringLiteral("inc.ml"), "let y = 2;;\n");
    CChildFrame* document = newDocument();
    type(document, QStringLiteral("let x = 1;;"));
    dialogs.openAnswers = {utf8(included)};
    frame->dispatchCommand(IdInclude);
    document->tick();
    EXPECT_EQ(document->inputPane().getText(),
              u"let x = 1;;let y = 2;;" + document->inputPane().newline());
    EXPECT_EQ(frame->action(IdUndo)->text(), QStringLiteral("Annuler Inclure\tCtrl+Z"));
    frame->dispatchCommand(IdUndo);
    EXPECT_EQ(document->inputPane().getText(), u"let x = 1;;");
}

// The main window names the active document, maximised or not, with "*" while
// it is modified; the document window's own title gets the "*" too.
TEST_F(DocumentFixture, TitlesNameTheActiveDocumentAndTellItIsModified) {
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Ombrexa"));
    const QString path = writeFile(QStringLiteral("essai.ml"), "let x = 1;;\n");
    frame->openPath(path);
    CChildFrame* document = frame->activeDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("essai.ml - Ombrexa"));

    struct Step {
        const char* name;
        bool maximised;
        bool modified;
    };
    const Step steps[] = {{"normal, saved", false, false},
                          {"normal, modified", false, true},
                          {"maximised, modified", true, true},
                          {"maximised, saved", true, false},
                          {"normal again, saved", false, false}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.maximised)
            document->subWindow()->showMaximized();
        else
            document->subWindow()->showNormal();
        if (step.modified && !document->isModified()) type(document, QStringLiteral("a"));
        if (!step.modified && document->isModified()) {
            ASSERT_TRUE(document->file().save());
        }
        QCoreApplication::processEvents();
        const QString name = QStringLiteral("essai.ml") + (step.modified ? "*" : "");
        EXPECT_EQ(document->subWindow()->windowTitle(), name);
        EXPECT_EQ(frame->windowTitle(), name + QStringLiteral(" - Ombrexa"));
    }

    // Another document in front is named; closing the last leaves the program's name.
    CChildFrame* other = newDocument();
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Sans titre 1 - Ombrexa"));
    other->subWindow()->close();
    settle();
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("essai.ml - Ombrexa"));
    document->subWindow()->close();
    settle();
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Ombrexa"));
}

// The toplevel of a window and everything it started, processes that left its
// group with setsid included, end with "&Stopper", with the window and when the
// program quits.
TEST_F(DocumentFixture, TheToplevelAndAllItStartedEndWithTheStopTheWindowOrTheProgram) {
    const std::string pidFile = (folder + QStringLiteral("pids")).toStdString();
    frame->startContext().launcher = [pidFile](ToplevelProcess& process, const LaunchCommand&) {
        return launch(
            process,
            LaunchCommand{{OMBREXA_BIN_DIR "/stand_in_toplevel", "escapes", pidFile}, {}, {}});
    };
    struct Case {
        const char* name;
        std::function<void()> end;
    };
    const Case cases[] = {
        {"&Stopper", [this] { frame->dispatchCommand(IdStop); }},
        {"Fermer", [this] { frame->dispatchCommand(IdClose); }},
        {"Quitter",
         [this] {
             frame->dispatchCommand(IdQuit);
             frame.reset();
         }},
    };
    for (const auto& c : cases) {
        QFile::remove(QString::fromStdString(pidFile));
        CChildFrame* document = newDocument();
        ASSERT_NE(document, nullptr) << c.name;
        document->toplevel().startDocumentToplevel(u"");
        QList<QByteArray> pids;
        for (int step = 0; step < 500 && pids.size() < 3; ++step) {
            QTest::qWait(10);
            pids = readFile(QString::fromStdString(pidFile)).trimmed().split(' ');
        }
        ASSERT_EQ(pids.size(), 3) << c.name;
        c.end();
        for (const QByteArray& pid : pids)
            EXPECT_TRUE(goneSoon(pid.toInt())) << c.name << " " << pid.toStdString();
    }
    // The fixture ends with a frame.
    frame = std::make_unique<CFrame>(dialogs, folder, ToplevelKind::OCaml);
}

namespace {

// The copies in the frame's recovery folder, decoded, by file name.
std::map<QString, RecoveryCopy> recoveryCopies(const QString& settingsFolder) {
    std::map<QString, RecoveryCopy> copies;
    const QString folder = settingsFolder + QStringLiteral("recovery/");
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.recup")}, QDir::Files)) {
        QFile file(folder + name);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = file.readAll();
        if (auto copy = decodeRecoveryCopy(std::string_view(bytes.constData(), bytes.size())))
            copies.emplace(name, *copy);
    }
    return copies;
}

} // namespace

// A modified document keeps a copy of its text in the settings folder, owner
// only, once the typing stops; saving, closing without saving or undoing back
// to the saved text removes it.
TEST_F(DocumentFixture, AModifiedDocumentKeepsACopyUntilSavedClosedOrUndone) {
    frame->recovery().setDelay(20);
    struct Case {
        const char* name;
        std::function<void(CChildFrame*)> end;
    };
    const Case cases[] = {
        {"saved", [this](CChildFrame*) { frame->dispatchCommand(IdSave); }},
        {"closed without saving",
         [this](CChildFrame*) {
             dialogs.yesNoCancelAnswers = {Answer::No};
             frame->dispatchCommand(IdClose);
             settle();
         }},
        {"undone",
         [this](CChildFrame* document) {
             frame->dispatchCommand(IdUndo);
             document->tick();
         }},
    };
    for (const auto& c : cases) {
        const QString path = writeFile(QStringLiteral("a.ml"), "let a = 1;;\n");
        DocumentFile::open(frame.get(), path);
        CChildFrame* document = frame->activeDocument();
        ASSERT_NE(document, nullptr);
        type(document, QStringLiteral("let b = 2;;"));
        std::map<QString, RecoveryCopy> copies;
        for (int step = 0; step < 250 && copies.empty(); ++step) {
            QTest::qWait(20);
            copies = recoveryCopies(folder);
        }
        ASSERT_EQ(copies.size(), 1u) << c.name;
        const RecoveryCopy& copy = copies.begin()->second;
        EXPECT_EQ(copy.path, path.toStdString()) << c.name;
        EXPECT_EQ(copy.title, u"a.ml");
        EXPECT_EQ(copy.text, document->inputPane().getText());
        EXPECT_NE(copy.text.find(u"let b = 2;;"), std::u16string::npos) << c.name;
        struct stat info {};
        ASSERT_EQ(
            ::stat(QFile::encodeName(folder + "recovery/" + copies.begin()->first).constData(),
                   &info),
            0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        ASSERT_EQ(::stat(QFile::encodeName(folder + "recovery").constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);

        c.end(document);
        EXPECT_TRUE(recoveryCopies(folder).empty()) << c.name;
        EXPECT_TRUE(QDir(folder + "recovery").entryList(QDir::Files).isEmpty()) << c.name;
        if (openWindows() > 0) {
            frame->dispatchCommand(IdClose);
            settle();
        }
    }
}

namespace {

std::vector<std::u16string> copyTexts(const QString& settingsFolder) {
    std::vector<std::u16string> texts;
    for (const auto& [name, copy] : recoveryCopies(settingsFolder))
        texts.push_back(copy.text);
    std::sort(texts.begin(), texts.end());
    return texts;
}

} // namespace

// At the next start the copies are offered in one list (name, date, first
// lines): a copy recovered opens as a modified document under its file's path
// (the file's own text one undo away), so that saving puts it back in place; a
// copy not chosen is kept for the next start. Copies of a running instance are
// not offered.
TEST_F(DocumentFixture, CopiesLeftByAnEndedRunAreOfferedInOneListAndSaveToTheirFile) {
    const QString kept = writeFile(QStringLiteral("kept.ml"), "old text\n");
    const QString gone = folder + QStringLiteral("gone.ml");
    const std::string recovery = recoveryFolder(folder.toStdString());
    const long ended = 999999999; // no process has this pid
    const struct {
        std::string name;
        RecoveryCopy copy;
    } left[] = {
        {recoveryFileName(ended, 0),
         {gone.toStdString(), u"gone.ml", TextEncoding::Unix, u"let g = 1;;\n\nlet h = 2;;\n"}},
        {recoveryFileName(ended, 1),
         {kept.toStdString(), u"kept.ml", TextEncoding::Unix, u"new text\n"}},
        {recoveryFileName(ended, 2), {"", u"Sans titre 7", TextEncoding::Unix, u"not chosen"}},
        {recoveryFileName(long(::getpid()), 9999),
         {"", u"Sans titre 8", TextEncoding::Unix, u"running"}},
    };
    for (const auto& l : left)
        ASSERT_TRUE(writeRecoveryFile(recovery, l.name, encodeRecoveryCopy(l.copy)));
    dialogs.recoveryAnswers = {{RecoveryChoice::Action::Recover, {true, true, false}}};

    frame->recovery().offer();
    EXPECT_TRUE(dialogs.questions.empty());
    ASSERT_EQ(dialogs.recoveryLists.size(), 1u);
    const std::vector<RecoveryOffer>& offers = dialogs.recoveryLists[0];
    ASSERT_EQ(offers.size(), 3u);
    EXPECT_EQ(offers[0].name, u16(gone));
    EXPECT_EQ(offers[0].firstLines, u"let g = 1;;\nlet h = 2;;");
    EXPECT_EQ(offers[1].name, u16(kept));
    EXPECT_EQ(offers[2].name, u"Sans titre 7");
    EXPECT_EQ(offers[2].firstLines, u"not chosen");
    const QString today = QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy"));
    for (const RecoveryOffer& offer : offers)
        EXPECT_TRUE(qs(offer.date).startsWith(today)) << qs(offer.date).toStdString();
    ASSERT_EQ(openWindows(), 2);

    CChildFrame* keptDocument = frame->activeDocument();
    ASSERT_EQ(keptDocument->file().path(), kept);
    EXPECT_TRUE(keptDocument->isModified());
    EXPECT_EQ(keptDocument->inputPane().getText(), u"new text\n");
    EXPECT_EQ(keptDocument->titleText(), QStringLiteral("kept.ml*"));
    frame->dispatchCommand(IdUndo);
    keptDocument->tick();
    EXPECT_EQ(keptDocument->inputPane().getText(), u"old text\n");
    EXPECT_FALSE(keptDocument->isModified());

    CChildFrame* goneDocument = frame->documents.back();
    ASSERT_EQ(goneDocument->file().path(), gone);
    EXPECT_TRUE(goneDocument->isModified());
    EXPECT_FALSE(goneDocument->file().isNew());
    EXPECT_EQ(goneDocument->inputPane().getText(), u"let g = 1;;\n\nlet h = 2;;\n");
    frame->mdiClient()->setActiveSubWindow(goneDocument->subWindow());
    frame->dispatchCommand(IdSave);
    EXPECT_EQ(readFile(gone), QByteArray("let g = 1;;\n\nlet h = 2;;\n"));
    EXPECT_FALSE(goneDocument->isModified());

    // Saved or undone back to its file, a recovered text's copy has served;
    // the copy not chosen and the running instance's stay.
    EXPECT_EQ(copyTexts(folder), (std::vector<std::u16string>{u"not chosen", u"running"}));
}

// A start that finds the folder locked by another start offers nothing;
// "Ignorer" keeps every copy for the next start; "Supprimer" deletes only the
// copies ticked.
TEST_F(DocumentFixture, IgnoredCopiesStayDiscardedOnesGo) {
    const std::string recovery = recoveryFolder(folder.toStdString());
    const long ended = 999999999;
    for (int n = 0; n < 3; ++n)
        ASSERT_TRUE(writeRecoveryFile(
            recovery, recoveryFileName(ended, n),
            encodeRecoveryCopy({"", u"Sans titre " + u16(QString::number(n + 1)),
                                TextEncoding::Unix, u"text " + u16(QString::number(n))})));
    const std::vector<std::u16string> all{u"text 0", u"text 1", u"text 2"};

    {
        const RecoveryFolderLock other(recovery); // another start looking at them
        ASSERT_EQ(other.state(), RecoveryFolderLock::State::Held);
        frame->recovery().offer();
    }
    EXPECT_TRUE(dialogs.recoveryLists.empty());

    dialogs.recoveryAnswers = {{RecoveryChoice::Action::Ignore, {true, true, true}}};
    frame->recovery().offer();
    EXPECT_EQ(dialogs.recoveryLists.size(), 1u);
    EXPECT_EQ(openWindows(), 0);
    EXPECT_EQ(copyTexts(folder), all);

    // Claimed by this run, they are offered again once it has ended.
    frame->quitting = true;
    frame.reset();
    const std::string folderName = recovery + "/";
    for (const QString& name : QDir(qpath(recovery)).entryList({QStringLiteral("*.recup")}))
        QFile::rename(qpath(folderName) + name,
                      qpath(folderName) + QStringLiteral("999999999-") + name.section(u'-', 1));
    frame = std::make_unique<CFrame>(dialogs, folder, ToplevelKind::OCaml);
    dialogs.recoveryAnswers = {{RecoveryChoice::Action::Discard, {false, true, false}}};
    frame->recovery().offer();
    ASSERT_EQ(dialogs.recoveryLists.size(), 2u);
    EXPECT_EQ(dialogs.recoveryLists[1].size(), 3u);
    EXPECT_EQ(openWindows(), 0);
    EXPECT_EQ(copyTexts(folder), (std::vector<std::u16string>{u"text 0", u"text 2"}));
}

// A copy is read only when it is a plain file of this user, opened without
// following a link: a link planted in the folder is never offered, even when
// what it leads to looks like a copy.
TEST_F(DocumentFixture, OnlyTheUsersOwnPlainFilesAreOffered) {
    const std::string recovery = recoveryFolder(folder.toStdString());
    const long ended = 999999999;
    ASSERT_TRUE(
        writeRecoveryFile(recovery, recoveryFileName(ended, 0),
                          encodeRecoveryCopy({"", u"Sans titre 1", TextEncoding::Unix, u"mine"})));
    const QString planted =
        writeFile(QStringLiteral("planted"),
                  QByteArray::fromStdString(encodeRecoveryCopy(
                      {"", u"Sans titre 2", TextEncoding::Unix, u"planted text"})));
    ASSERT_TRUE(QFile::link(planted, qpath(recovery + "/" + recoveryFileName(ended, 1))));
    dialogs.recoveryAnswers = {{RecoveryChoice::Action::Recover, {true, true}}};
    frame->recovery().offer();
    ASSERT_EQ(dialogs.recoveryLists.size(), 1u);
    ASSERT_EQ(dialogs.recoveryLists[0].size(), 1u);
    EXPECT_EQ(dialogs.recoveryLists[0][0].firstLines, u"mine");
    ASSERT_EQ(openWindows(), 1);
    EXPECT_EQ(frame->activeDocument()->inputPane().getText(), u"mine");
}

// Two copies of one file (two runs that ended, each with the file open): each
// text opens in a window of its own, the second named "a.ml (2)", both
// modified, and both copies stay on disk, now the windows' own.
TEST_F(DocumentFixture, TwoCopiesOfOneFileOpenInTwoWindowsAndBothStay) {
    const QString file = writeFile(QStringLiteral("a.ml"), "let a = 0;;\n");
    const std::string recovery = recoveryFolder(folder.toStdString());
    ASSERT_TRUE(writeRecoveryFile(
        recovery, recoveryFileName(999999998, 0),
        encodeRecoveryCopy({file.toStdString(), u"a.ml", TextEncoding::Unix, u"first"})));
    ASSERT_TRUE(writeRecoveryFile(
        recovery, recoveryFileName(999999999, 0),
        encodeRecoveryCopy({file.toStdString(), u"a.ml", TextEncoding::Unix, u"second"})));
    dialogs.recoveryAnswers = {{RecoveryChoice::Action::Recover, {true, true}}};
    frame->recovery().offer();
    ASSERT_EQ(openWindows(), 2);
    QStringList titles;
    std::vector<std::u16string> texts;
    for (CChildFrame* document : frame->documents) {
        titles << document->subWindow()->windowTitle();
        texts.push_back(document->inputPane().getText());
        EXPECT_TRUE(document->isModified());
        EXPECT_EQ(document->file().path(), file);
    }
    titles.sort();
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("a.ml (2)*"), QStringLiteral("a.ml*")}));
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"first", u"second"}));
    EXPECT_EQ(copyTexts(folder), (std::vector<std::u16string>{u"first", u"second"}));

    // Closing one without saving, after saying so, lets its copy go; the other stays.
    dialogs.yesNoCancelAnswers = {Answer::No};
    CChildFrame* closing = frame->activeDocument();
    const std::u16string closed = closing->inputPane().getText();
    closing->subWindow()->close();
    settle();
    EXPECT_EQ(copyTexts(folder),
              (std::vector<std::u16string>{closed == u"first" ? u"second" : u"first"}));
}

// Opening a file takes away what saves killed half-way left in its folder,
// without waiting for a save of that very file; a fresh temporary (a save
// under way) stays.
TEST_F(DocumentFixture, OpeningAFileSweepsItsFoldersLeftoverTemporaries) {
    const QString path = writeFile(QStringLiteral("open.ml"), "let o = 1;;\n");
    const QString old = writeFile(QStringLiteral(".other.ml.ombrexa-314"), "leftover");
    const QString fresh = writeFile(QStringLiteral(".other.ml.ombrexa-271"), "under way");
    const timeval longAgo[2] = {{::time(nullptr) - 600, 0}, {::time(nullptr) - 600, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(old).constData(), longAgo), 0);
    DocumentFile::open(frame.get(), path);
    ASSERT_EQ(openWindows(), 1);
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_TRUE(QFile::exists(fresh));
}

// A recovered text keeps its window's name and number, and counts as modified
// even undone back to before the recovery: its file on disk (when it has one)
// does not hold it. Run on both edit controls.
struct RecoveredText : DocumentFixture, ::testing::WithParamInterface<ControlKind> {
    bool runsHere() { return runsOnControlHere(GetParam()); }
};

TEST_P(RecoveredText, KeepsItsNumberAndStaysModifiedWhenUndone) {
    if (!runsHere()) return;
    const std::string recovery = recoveryFolder(folder.toStdString());
    const QString gone = folder + QStringLiteral("gone.ml");
    ASSERT_TRUE(writeRecoveryFile(
        recovery, recoveryFileName(999999999, 1),
        encodeRecoveryCopy({"", u"Sans titre 2", TextEncoding::Unix, u"let two = 2;;"})));
    ASSERT_TRUE(writeRecoveryFile(
        recovery, recoveryFileName(999999999, 2),
        encodeRecoveryCopy({gone.toStdString(), u"gone.ml", TextEncoding::Unix, u"let g = 1;;"})));
    dialogs.recoveryAnswers = {{RecoveryChoice::Action::Recover, {true, true}}};
    frame->recovery().offer();
    ASSERT_EQ(openWindows(), 2);

    struct Case {
        QString path;
        QString title;
    };
    for (const Case& c : {Case{QStringLiteral("Sans titre 2"), QStringLiteral("Sans titre 2*")},
                          Case{gone, QStringLiteral("gone.ml*")}}) {
        SCOPED_TRACE(c.path.toStdString());
        CChildFrame* document = nullptr;
        for (CChildFrame* d : frame->documents)
            if (d->file().path() == c.path) document = d;
        ASSERT_NE(document, nullptr);
        frame->mdiClient()->setActiveSubWindow(document->subWindow());
        EXPECT_EQ(document->subWindow()->windowTitle(), c.title);
        EXPECT_EQ(frame->action(IdUndo)->text(), QStringLiteral("Annuler Remplacer\tCtrl+Z"));
        frame->dispatchCommand(IdUndo);
        document->tick();
        EXPECT_TRUE(document->inputPane().getText().empty());
        EXPECT_TRUE(document->isModified());
        EXPECT_EQ(document->subWindow()->windowTitle(), c.title);
        // Closing asks; "Annuler" keeps the window and its copy.
        const std::size_t asked = dialogs.questions.size();
        document->subWindow()->close();
        settle();
        EXPECT_EQ(dialogs.questions.size(), asked + 1);
        EXPECT_EQ(openWindows(), 2);
        frame->dispatchCommand(IdRedo);
        document->tick();
    }
    EXPECT_EQ(recoveryCopies(folder).size(), 2u);
    // The next new document comes after the number taken back.
    CChildFrame* fresh = newDocument();
    EXPECT_EQ(fresh->file().path(), QStringLiteral("Sans titre 3"));
}

INSTANTIATE_TEST_SUITE_P(Controls, RecoveredText, ::testing::ValuesIn(controlKinds),
                         [](const auto& info) { return std::string(info.param.name); });
