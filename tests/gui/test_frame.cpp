/*
 * Tests the main frame with GoogleTest and Qt's test helpers, giving each fixture test a fresh
 * temporary settings folder and a FakeDialogs object that supplies scripted answers and records
 * questions and about texts. Commands are sent by id through dispatchCommand, and the checks read
 * back three places that must agree: the settings fields, the state of the QAction for each id,
 * and the CRLF preferences file. RecordingFrame replaces openPath with a list, so drops, hand-offs
 * from a second process and reset paths can be observed without opening documents. Other tests run
 * the built program as a child process to check the single-instance hand-off through numbered
 * files in the settings folder, and the refusal of such files while a quit is pending.
 */
#include "FakeDialogs.h"

#include "app/CFrame.h"
#include "app/SingleInstance.h"
#include "app/Startup.h"
#include "app/TabSizeDialog.h"
#include "document/CChildFrame.h"
#include "panes/CInput.h"
#include "platform/QtText.h"
#include "platform/SettingsFolder.h"
#include "document/CChildFrame.h"
#include "document/DocumentFile.h"
#include "panes/FindDialog.h"
#include "resources/CommandIds.h"
#include "resources/CommandTable.h"
#include "tests/support/Typography.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QSpinBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <memory>

using namespace ombrexa;

namespace {

// A frame whose openPath only records, so that the routes to it can be observed.
class RecordingFrame : public CFrame {
  public:
    using CFrame::CFrame;
    // Paths in the order openPath received them.
    QStringList opened;
    void openPath(const QString& path) override { opened << path; }
};

// Splits on CRLF and drops the empty piece left by the final separator, so "0\r\n1\r\n" gives
// {"0", "1"}. An unreadable file gives an empty list, which makes the size and index checks fail
// instead of reading a stale file.
QStringList fileLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
    return lines;
}

// Members are built in declaration order, so dir must stay above folder, which reads its path;
// folder ends with a slash because file paths are made by appending names.
struct FrameFixture : ::testing::Test {
    QTemporaryDir dir;
    QString folder = dir.path() + u'/';
    FakeDialogs dialogs;
};

} // namespace

TEST_F(FrameFixture, FirstStartWritesThePreferencesFileWithTheDefaults) {
    CFrame frame(dialogs, folder, ToplevelKind::OCaml);
    // Simply constructing the frame writes the file.
    const QStringList lines = fileLines(folder + QStringLiteral("Ombrexa7_2.txt"));
    // Index 68 holds the number of recent files, zero on a first start; as the recent-files test
    // shows, the paths follow it and then the key=value lines, so a count of 2 would add two lines
    // before them.
    ASSERT_EQ(lines.size(), 74);
    EXPECT_EQ(lines.mid(0, 5), (QStringList{"0", "1", "0", "1", "3"}));
    EXPECT_EQ(lines[68], QStringLiteral("0"));
    EXPECT_EQ(lines[69], QStringLiteral("indentWhileTyping=1"));
    EXPECT_EQ(lines[70], QStringLiteral("ocpIndent=0"));
    EXPECT_EQ(lines[71], QStringLiteral("lineNumbers=1"));
    EXPECT_EQ(lines[72], QStringLiteral("printHeader=1"));
    EXPECT_EQ(lines[73], QStringLiteral("backgroundCheck=1"));
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Ombrexa"));
}

TEST_F(FrameFixture, MenuHoldsEveryCommandWithItsTextAndInitialState) {
    CFrame frame(dialogs, folder, ToplevelKind::CamlLight);
    for (const auto& popup : menuPopups())
        for (const auto& item : popup.items) {
            // Entries with id 0 have no action, and the bar orientation text depends on the
            // current setting, so it is checked on its own below.
            if (item.id == 0 || item.id == IdBarOrientation || item.id == IdUndo ||
                item.id == IdRedo)
                continue;
            QAction* act = frame.action(item.id);
            ASSERT_NE(act, nullptr) << item.id;
            // The table text is UTF-8 bytes with an explicit size, so accented characters and
            // embedded tabs survive the conversion.
            QString expected = QString::fromUtf8(item.text.data(), qsizetype(item.text.size()));
            // The keys other editors use are shown after the item's own.
            if (item.id == IdSaveAs) expected += QStringLiteral("\tCtrl+Maj+S");
            if (item.id == IdQuit) expected += QStringLiteral("\tCtrl+Q");
            EXPECT_EQ(act->text(), expected);
        }
    EXPECT_EQ(frame.action(IdBarOrientation)->text(),
              QStringLiteral("Cloison verticale → horizontale"));
    // With no document open, Save starts disabled while About does not depend on one.
    EXPECT_FALSE(frame.action(IdSave)->isEnabled());
    EXPECT_TRUE(frame.action(IdAbout)->isEnabled());
    // The current output mode is both checked and disabled, so choosing it again does nothing; the
    // output mode checks further down show the other item being enabled once the mode changes.
    EXPECT_TRUE(frame.action(IdOutputAbridged)->isChecked());
    EXPECT_FALSE(frame.action(IdOutputAbridged)->isEnabled());
    EXPECT_TRUE(frame.action(IdEncodingUnix)->isChecked());
    // Follows the toplevel kind passed to the constructor.
    EXPECT_TRUE(frame.action(IdCamlLight)->isChecked());
}

TEST_F(FrameFixture, SettingsCommandsChangeThePreferencesChecksAndFile) {
    CFrame frame(dialogs, folder, ToplevelKind::CamlLight);
    frame.dispatchCommand(IdTabIndent);
    EXPECT_TRUE(frame.settings.tabIndent);
    EXPECT_TRUE(frame.action(IdTabIndent)->isChecked());
    EXPECT_EQ(fileLines(folder + QStringLiteral("Ombrexa7_2.txt")).at(0), QStringLiteral("1"));

    frame.dispatchCommand(IdEncodingAuto);
    // Assumes the encoding ids run contiguously from Unix to UTF-8; with automatic detection
    // switched on, every manual choice is enabled.
    for (int id = IdEncodingUnix; id <= IdEncodingUtf8; ++id)
        EXPECT_TRUE(frame.action(id)->isEnabled());
    frame.dispatchCommand(IdEncodingUtf8);
    EXPECT_EQ(frame.settings.encoding, TextEncoding::Utf8);
    EXPECT_TRUE(frame.action(IdEncodingUtf8)->isChecked());
    EXPECT_FALSE(frame.action(IdEncodingUnix)->isChecked());
    // A second toggle switches automatic detection off again, and the manual choices become
    // disabled.
    frame.dispatchCommand(IdEncodingAuto);
    for (int id = IdEncodingUnix; id <= IdEncodingUtf8; ++id)
        EXPECT_FALSE(frame.action(id)->isEnabled());

    frame.dispatchCommand(IdOutputComplete);
    EXPECT_EQ(frame.settings.outputMode, OutputMode::Complete);
    EXPECT_FALSE(frame.action(IdOutputComplete)->isEnabled());
    EXPECT_TRUE(frame.action(IdOutputAbridged)->isEnabled());

    frame.dispatchCommand(IdBarOrientation);
    EXPECT_FALSE(frame.settings.verticalBar);
    EXPECT_EQ(frame.action(IdBarOrientation)->text(),
              QStringLiteral("Cloison horizontale → verticale"));

    frame.dispatchCommand(IdDeferredStart);
    EXPECT_FALSE(frame.settings.startAtOnce);
    EXPECT_TRUE(frame.action(IdDeferredStart)->isChecked());

    frame.dispatchCommand(IdOCaml);
    EXPECT_EQ(frame.settings.toplevelKind, ToplevelKind::OCaml);
    EXPECT_FALSE(frame.action(IdCamlLight)->isChecked());

    frame.dispatchCommand(IdTile);
    EXPECT_FALSE(frame.settings.cascaded);
    EXPECT_FALSE(frame.settings.maximizeNewWindows);
    const QStringList lines = fileLines(folder + QStringLiteral("Ombrexa7_2.txt"));
    EXPECT_EQ(lines.at(9), QStringLiteral("0"));  // cascaded
    EXPECT_EQ(lines.at(55), QStringLiteral("0")); // maximizeNewWindows
    EXPECT_EQ(lines.at(51), QStringLiteral("1")); // toplevelKind
}

TEST_F(FrameFixture, ResetAsksAboutDistributionFilesFirst) {
    struct Case {
        bool camlbase, ocamlbase;
        std::vector<std::u16string> questions;
    };
    const std::vector<Case> cases = {
        {false, false, {u"Rétablir les réglages d'origine\u00A0?"}},
        {true,
         false,
         {u"Abandonner la distribution Caml Light actuelle\u00A0?",
          u"Rétablir les autres réglages d'origine\u00A0?"}},
        {true,
         true,
         {u"Abandonner la distribution Caml Light actuelle\u00A0?",
          u"Abandonner la distribution OCaml actuelle\u00A0?",
          u"Rétablir les autres réglages d'origine\u00A0?"}},
    };
    // Each distribution file present adds one question before the last one, whose wording switches
    // to "autres" once an earlier question was asked.
    for (const auto& c : cases) {
        // Each case gets its own folder, so distribution files from one case do not change the
        // questions of the next.
        QTemporaryDir caseDir;
        const QString f = caseDir.path() + u'/';
        for (auto [present, name] :
             {std::pair{c.camlbase, "camlbase.txt"}, std::pair{c.ocamlbase, "ocamlbase.txt"}})
            if (present) {
                QFile file(f + QString::fromLatin1(name));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write("/opt/caml\r\n");
            }
        FakeDialogs answers;
        CFrame frame(answers, f, ToplevelKind::CamlLight);
        frame.settings.recentFiles = {"/a.ml"};
        frame.settings.tabSize = 8;
        // Three yes answers cover the longest case; shorter cases leave answers unused.
        answers.yesNoAnswers = {true, true, true};
        frame.dispatchCommand(IdDefaults);
        EXPECT_EQ(answers.questions, c.questions);
        // Settings return to their defaults, tab size 3, but the recent-files list is kept.
        EXPECT_EQ(frame.settings.tabSize, 3);
        EXPECT_EQ(frame.settings.recentFiles, std::vector<std::string>{"/a.ml"});
        EXPECT_TRUE(frame.resetPending);
        // The Caml Light distribution file is gone after the reset, whether or not the case
        // created it.
        EXPECT_FALSE(QFile::exists(f + QStringLiteral("camlbase.txt")));
    }
}

TEST_F(FrameFixture, ResetAnsweredNoChangesNothing) {
    CFrame frame(dialogs, folder, ToplevelKind::CamlLight);
    frame.settings.tabSize = 8;
    // The fixture's dialogs script no yes answer, so the reset question is declined and both the
    // tab size and the pending flag stay as they were.
    frame.dispatchCommand(IdDefaults);
    EXPECT_EQ(frame.settings.tabSize, 8);
    EXPECT_FALSE(frame.resetPending);
}

TEST_F(FrameFixture, RecentFilesStandBeforeQuitWithTheirOwnSeparator) {
    CFrame frame(dialogs, folder, ToplevelKind::CamlLight);
    QMenu* file = frame.popup(0);
    const int emptyCount = int(file->actions().size());
    frame.noteRecent(QStringLiteral("/home/u/tp/premier.ml"), false);
    frame.noteRecent(QStringLiteral("/home/u/tp/second.ml"), false);
    const auto actions = file->actions();
    // Two entries and one separator, which appears only once the list is not empty.
    ASSERT_EQ(int(actions.size()), emptyCount + 3);
    const int quit = int(actions.indexOf(frame.action(IdQuit)));
    EXPECT_TRUE(actions[quit - 1]->isSeparator());
    // Newer entries stand higher: second.ml, noted last, is farthest from Quit, and premier.ml
    // sits just above the separator.
    EXPECT_EQ(actions[quit - 2]->text(), QStringLiteral("premier.ml"));
    EXPECT_EQ(actions[quit - 3]->text(), QStringLiteral("second.ml"));
    const QStringList lines = fileLines(folder + QStringLiteral("Ombrexa7_2.txt"));
    // From index 68 on: the count, then the paths newest first, then the key=value lines.
    EXPECT_EQ(lines.mid(68), (QStringList{"2", "/home/u/tp/second.ml", "/home/u/tp/premier.ml",
                                          "indentWhileTyping=1", "ocpIndent=0",
                                          "lineNumbers=1", "printHeader=1",
                                          "backgroundCheck=1"}));
    // Passing true removes the entry; once both are gone the separator goes too, and the menu is
    // back to its starting length.
    frame.noteRecent(QStringLiteral("/home/u/tp/premier.ml"), true);
    frame.noteRecent(QStringLiteral("/home/u/tp/second.ml"), true);
    EXPECT_EQ(int(file->actions().size()), emptyCount);
}

TEST_F(FrameFixture, DroppedFilesOpenInReverseOrder) {
    RecordingFrame frame(dialogs, folder, ToplevelKind::CamlLight);
    for (const char* p : {"/a.ml", "/b.ml", "/c.ml"})
        frame.dropQueue.push_front(QString::fromLatin1(p));
    frame.openQueued();
    EXPECT_EQ(frame.opened, (QStringList{"/c.ml", "/b.ml", "/a.ml"}));
    EXPECT_TRUE(frame.dropQueue.empty());
}

TEST_F(FrameFixture, AboutBoxNamesTheTeam) {
    CFrame frame(dialogs, folder, ToplevelKind::CamlLight);
    frame.dispatchCommand(IdAbout);
    ASSERT_EQ(dialogs.abouts.size(), 1u);
    // "OCaml" never wraps alone onto a line of its own.
    const std::u16string firstLine =
        u"Ombrexa 7.2, interface graphique interactive pour Caml\u00A0Light et\u00A0OCaml\n";
    EXPECT_EQ(dialogs.abouts[0].substr(0, firstLine.size()), firstLine);
    EXPECT_NE(dialogs.abouts[0].find(u"l'équipe Ombrexa"), std::u16string::npos);
}

// The modal dialog the command opens, as it shows: its title and the texts of
// its labels and buttons. It is closed at once.
static QStringList modalTexts(CFrame& frame, int command) {
    QStringList texts;
    // Scheduled before the command because dispatchCommand blocks in the dialog's own event loop;
    // the zero-delay timer fires inside that loop, while the dialog is the active modal widget.
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        // If the command opened no modal dialog, nothing is recorded and the list stays empty.
        if (!dialog) return;
        texts << dialog->windowTitle();
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (!label->text().isEmpty()) texts << label->text();
        // Rejecting ends the modal loop, so dispatchCommand returns and the collected texts can be
        // returned.
        if (auto* box = qobject_cast<QDialog*>(dialog)) box->reject();
    });
    frame.dispatchCommand(command);
    return texts;
}

// The texts of the menus, the toolbar, the status bar and the dialogs, in
// French typography; the colour dialog names what it colours.
TEST_F(FrameFixture, MenusToolbarStatusBarAndDialogsFollowFrenchTypography) {
    CFrame frame(dialogs, folder, ToplevelKind::CamlLight);
    frame.settings.startAtOnce = false;
    frame.show();
    QStringList texts;
    for (QAction* act : frame.findChildren<QAction*>()) {
        texts << act->text();
        // Actions with empty text carry no tooltip worth checking, so only their text is kept.
        if (!act->text().isEmpty()) texts << act->toolTip();
    }
    EXPECT_EQ(frame.action(IdSend)->toolTip(), QStringLiteral("Envoyer (Ctrl+Entrée)"));
    EXPECT_EQ(frame.action(IdBarOrientation)->toolTip(),
              QStringLiteral("Cloison verticale → horizontale"));
    // The tooltip is checked again after the toggle, since it follows the text that changes.
    frame.dispatchCommand(IdBarOrientation);
    EXPECT_EQ(frame.action(IdBarOrientation)->toolTip(),
              QStringLiteral("Cloison horizontale → verticale")) << "it follows the text";

    frame.dispatchCommand(IdAbout);
    for (const std::u16string& about : dialogs.abouts)
        texts << QString::fromStdU16String(about);
    for (const FileFilter& filter : openSourceDialog().filters)
        texts << QString::fromStdU16String(filter.description);
    texts << modalTexts(frame, IdTabSize);
    const QStringList keywordColour = modalTexts(frame, IdColourKeywords);
    ASSERT_FALSE(keywordColour.isEmpty());
    EXPECT_EQ(keywordColour.front(), QStringLiteral("Couleur des mots-clés"));
    // Assumes the colour command ids are contiguous; each title must name what it colours instead
    // of the bare "Couleur".
    for (int id = IdColourInputBuffer; id <= IdColourComments; ++id) {
        EXPECT_NE(colourDialogTitle(id), QStringLiteral("Couleur")) << id;
        texts << colourDialogTitle(id);
    }
    for (const bool replace : {false, true}) {
        FindRecord record;
        // Both the find and the replace form are built directly, with a callback that ignores
        // every action, so only their texts are read.
        FindDialog find(record, replace, &frame, [](FindAction) {});
        texts << find.windowTitle();
        for (QLabel* label : find.findChildren<QLabel*>())
            texts << label->text();
        for (QAbstractButton* button : find.findChildren<QAbstractButton*>())
            texts << button->text();
    }
    frame.dispatchCommand(IdNew);
    ASSERT_NE(frame.activeDocument(), nullptr);
    // tick() brings the status bar up to date before it is read.
    frame.activeDocument()->tick();
    texts << frame.statusText(0) << frame.statusText(1);
    // The label and its colon are separated by a no-break space, as French typography needs.
    EXPECT_TRUE(frame.statusText(0).startsWith(QStringLiteral("Entrée\u00A0: Ligne 1")));

    // typographyFaults lists the rules a text breaks; each failure prints the text it came from.
    for (const QString& text : texts)
        EXPECT_EQ(typographyFaults(text.toStdU16String()), std::vector<std::string>{})
            << text.toStdString();
    frame.quitting = true;
}

// A second start hands its arguments to the running instance, whose frame
// receives them in order, and the hand-off file is gone afterwards.
TEST_F(FrameFixture, SecondStartHandsItsPathsToTheRunningInstance) {
    QTemporaryDir home;
    // Both variables point into a temporary home, so the child process finds the same settings
    // folder and lock as this instance.
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    const QString settings = home.path() + QStringLiteral("/Ombrexa/");
    QDir().mkpath(settings);

    SingleInstance running(settings);
    // This process takes the lock and listens first, so the child is the second start and must
    // hand its paths over.
    ASSERT_EQ(running.acquire(), SingleInstance::Lock::Taken);
    ASSERT_TRUE(running.listen());
    RecordingFrame frame(dialogs, settings, ToplevelKind::CamlLight);
    // Hand-offs reach openHandedPaths, which ends in the recording openPath.
    QObject::connect(&running, &SingleInstance::pathsReceived, &frame, &CFrame::openHandedPaths);

    QProcess second;
    second.setProgram(QStringLiteral(OMBREXA_BIN_DIR "/ombrexa"));
    second.setArguments({QStringLiteral("/tmp/élève/un.ml"), QStringLiteral("/tmp/deux.ML")});
    second.start();
    ASSERT_TRUE(second.waitForStarted(10000));
    // Up to 200 × 50 ms, about 10 s; qWait runs the event loop meanwhile, so this instance can
    // answer the child while it waits.
    for (int i = 0; i < 200 && second.state() != QProcess::NotRunning; ++i)
        QTest::qWait(50);
    ASSERT_EQ(second.state(), QProcess::NotRunning);
    EXPECT_EQ(second.exitCode(), 0);
    // Delivery can trail the child's exit, so the test waits up to 100 × 20 ms more for both
    // paths.
    for (int i = 0; i < 100 && frame.opened.size() < 2; ++i)
        QTest::qWait(20);
    EXPECT_EQ(frame.opened, (QStringList{"/tmp/élève/un.ml", "/tmp/deux.ML"}));
    // The hand-off file named "1" has been consumed.
    EXPECT_FALSE(QFile::exists(settings + QStringLiteral("1")));

    // With no argument the second start ends at once and leaves nothing.
    QProcess bare;
    bare.start(QStringLiteral(OMBREXA_BIN_DIR "/ombrexa"), {});
    ASSERT_TRUE(bare.waitForFinished(10000));
    EXPECT_EQ(bare.exitCode(), 0);
    // No all-digit file, which would be a hand-off, is left behind.
    EXPECT_EQ(QDir(settings)
                  .entryList(QDir::Files)
                  .filter(QRegularExpression(QStringLiteral("^[0-9]+$"))),
              QStringList());
}

// Only a plain file of this user is taken as a hand-off: a link could lead
// anywhere, a pipe would stall. What is refused stays where it is.
TEST_F(FrameFixture, HandOffTakesOnlyPlainFilesOfThisUser) {
    QTemporaryDir outside;
    const QString secret = outside.path() + QStringLiteral("/secret.txt");
    {
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("/tmp/x.ml\n");
    }
    // The link points outside the folder, at a file holding a valid-looking path.
    ASSERT_TRUE(QFile::link(secret, folder + QStringLiteral("7")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("8")).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkdir(folder + QStringLiteral("9")));
    std::vector<unsigned long> refused{7, 8, 9};
    if (::geteuid() == 0) { // a file another user left, with the right name
        QFile f(folder + QStringLiteral("10"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("/tmp/y.ml\n");
        f.close();
        // The file is given another user's ids, which only root can do.
        ASSERT_EQ(::chown(QFile::encodeName(f.fileName()).constData(), 65534, 65534), 0);
        refused.push_back(10);
    }
    SingleInstance instance(folder);
    QSignalSpy received(&instance, &SingleInstance::pathsReceived);
    for (unsigned long n : refused) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(instance.receive(n));
        // isSymLink is also checked, because exists follows a link and would fail on a dangling
        // one.
        EXPECT_TRUE(QFileInfo::exists(folder + QString::number(n)) ||
                    QFileInfo(folder + QString::number(n)).isSymLink());
    }
    // Lets any queued signal arrive before the count is checked.
    QTest::qWait(20);
    EXPECT_EQ(received.count(), 0);
    EXPECT_TRUE(QFile::exists(secret));
}

// A window size of 2^31-1 in the file once froze every start (and was written
// back); positions far off the screen hid the window.
TEST_F(FrameFixture, SavedGeometryIsClampedToTheScreenAndWrittenBackSo) {
    AppSettings saved;
    saved.frameX = 100000;
    saved.frameY = -5000;
    saved.frameWidth = 2147483647;
    saved.frameHeight = 2147483647;
    // Extreme values are written through the same writer the program uses, so only the reading
    // side is tested.
    ASSERT_TRUE(writePreferencesFile(utf8(folder + QStringLiteral("Ombrexa7_2.txt")), saved));
    CFrame frame(dialogs, folder, ToplevelKind::CamlLight);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The frame, placed from the saved values, must lie wholly inside the available screen area;
    // the width is printed on failure.
    EXPECT_TRUE(area.contains(QRect(frame.pos(), frame.size()))) << frame.width();
    // Writing back must store the clamped values, not the ones that were read.
    frame.writePreferences();
    AppSettings back;
    ASSERT_TRUE(readPreferencesFile(utf8(folder + QStringLiteral("Ombrexa7_2.txt")), back));
    EXPECT_TRUE(area.contains(QRect(back.frameX, back.frameY, back.frameWidth, back.frameHeight)));
    frame.quitting = true;
}

// The settings folder holds the recent paths and the hand-off files.
TEST(SettingsFolderRights, CreatedOwnerOnlyAndClosedWhenOpen) {
    QTemporaryDir data;
    const QByteArray old = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    // Under umask 022, a folder created with default rights would be 0755, so a 0700 result proves
    // the rights are set explicitly; the old mask is restored at once.
    const mode_t mask = ::umask(022);
    const std::optional<QString> made = settingsFolder();
    ::umask(mask);
    ASSERT_TRUE(made);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(*made).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ::chmod(QFile::encodeName(*made).constData(), 0755); // as older versions left it
    // A second call on an existing folder with wider rights narrows it back to 0700.
    ASSERT_TRUE(settingsFolder());
    ASSERT_EQ(::stat(QFile::encodeName(*made).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Restores the caller's data home so later tests use their own.
    qputenv("XDG_DATA_HOME", old);
}

TEST_F(FrameFixture, InitAloneOffersToForgetThePreferences) {
    const QString prefs = folder + QStringLiteral("Ombrexa7_2.txt");
    struct Case {
        QStringList arguments;
        bool answer;
        bool asked;
        bool deleted;
    };
    // Only the exact lowercase "init" as the sole argument asks; a yes deletes the preferences
    // file and a no keeps it.
    const std::vector<Case> cases = {
        {{"ombrexa", "init"}, false, true, false},
        {{"ombrexa", "init"}, true, true, true},
        {{"ombrexa", "INIT"}, true, false, false},
        {{"ombrexa", "init", "a.ml"}, true, false, false},
        {{"ombrexa"}, true, false, false},
    };
    for (const auto& c : cases) {
        { CFrame frame(dialogs, folder, ToplevelKind::CamlLight); } // writes the file
        ASSERT_TRUE(QFile::exists(prefs));
        bool asked = false;
        // The callback stands in for the question and records that it was asked.
        const bool deleted = offerResetOnInit(c.arguments, folder, [&] {
            asked = true;
            return c.answer;
        });
        EXPECT_EQ(asked, c.asked) << c.arguments.join(u' ').toStdString();
        EXPECT_EQ(deleted, c.deleted);
        EXPECT_EQ(QFile::exists(prefs), !c.deleted);
    }
    // After a reset the next start reads the defaults; "init" opens no document.
    RecordingFrame frame(dialogs, folder, ToplevelKind::CamlLight);
    EXPECT_EQ(frame.settings.tabSize, 3);
    CFrame real(dialogs, folder, ToplevelKind::CamlLight);
    // "init" given as a path opens no document.
    real.openPath(QStringLiteral("init"));
    EXPECT_EQ(real.activeDocument(), nullptr);
}

TEST(FontObjects, ADialogChoiceKeepsWholePointsAndItsStyle) {
    QFont chosen(QStringLiteral("Liberation Mono"));
    chosen.setPointSizeF(10.5);
    chosen.setBold(true);
    chosen.setItalic(true);
    const FontRef object = makeFontObject(chosen);
    // A size of 10.5 points keeps only the whole 10, while bold and italic carry over.
    EXPECT_EQ(object->spec.size, 10);
    EXPECT_TRUE(object->spec.bold);
    EXPECT_TRUE(object->spec.italic);
    EXPECT_EQ(object->spec.face, "Liberation Mono");
    EXPECT_FALSE(object->isDefault);
    EXPECT_TRUE(defaultFontObject(0)->isDefault);
    // Slot 0's default object equals a default-constructed FontSpec.
    EXPECT_EQ(defaultFontObject(0)->spec, FontSpec{});
}

TEST_F(FrameFixture, WithoutTheScintillaControlTheSelectionColourLeavesTheMenu) {
    CFrame frame(dialogs, folder, ToplevelKind::CamlLight);
    // Removal takes both the action and its menu entry, in popup 3.
    frame.removeSelectionColourItem();
    EXPECT_EQ(frame.action(IdColourSelectionBackground), nullptr);
    for (const QAction* act : frame.popup(3)->actions())
        EXPECT_NE(act->text(), QStringLiteral("Fond de la sélection..."));
    // The other colour commands keep their ids.
    ASSERT_NE(frame.action(IdColourMatchedBackground), nullptr);
    EXPECT_EQ(frame.action(IdColourMatchedBackground)->text(),
              QStringLiteral("Fond des symboles appariés..."));
    EXPECT_EQ(frame.action(IdColourComments)->text(), QStringLiteral("Commentaires..."));
}

// The tab size is typed or stepped with the arrows, which stop at 1 and 8.
TEST(TabSizeDialog, TakesATypedNumberAndTheArrowsStopAtTheEnds) {
    struct Case {
        int current;
        const char* typed;
        Qt::Key arrow;
        int arrowPresses;
        int chosen;
    };
    const std::vector<Case> cases{
        {3, "6", Qt::Key_Up, 0, 6},   {3, "9", Qt::Key_Up, 0, 3}, // 9 is past the end
        {8, "", Qt::Key_Up, 1, 8},    {1, "", Qt::Key_Down, 1, 1},
        {2, "", Qt::Key_Up, 10, 8},   {5, "", Qt::Key_Down, 2, 3},
        {12, "", Qt::Key_Up, 0, 8},   {4, "7", Qt::Key_Down, 1, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.current) + " " + c.typed);
        TabSizeDialog dialog(c.current, nullptr);
        dialog.show();
        QSpinBox* spin = dialog.spinBox();
        QTest::keyClicks(spin, c.typed);
        for (int i = 0; i < c.arrowPresses; ++i)
            QTest::keyClick(spin, c.arrow);
        // Return accepts the dialog with the spin box value.
        QTest::keyClick(spin, Qt::Key_Return);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.value(), c.chosen);
    }
}

// A second start that comes while the quit asks whether to save a document is
// refused, so that it opens its file itself and says why, instead of handing it
// to a program about to close it. A cancelled quit takes second starts again.
TEST_F(FrameFixture, ASecondStartDuringTheQuitQuestionOpensItsFileItself) {
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    const QString settings = home.path() + QStringLiteral("/Ombrexa/");
    const QString journal = home.path() + QStringLiteral("/journal.txt");
    QDir().mkpath(settings);
    SingleInstance running(settings);
    ASSERT_EQ(running.acquire(), SingleInstance::Lock::Taken);
    ASSERT_TRUE(running.listen());

    // The child gets the temporary home, an offscreen platform and, when given, a journal path
    // where it records its windows and warnings; the config and state variables are removed, so
    // nothing outside the temporary home is used.
    auto start = [&home](const QString& file, const QString& journalPath) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        env.remove(QStringLiteral("XDG_STATE_HOME"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (!journalPath.isEmpty()) env.insert(QStringLiteral("OMBREXA_TEST_JOURNAL"), journalPath);
        process->setProcessEnvironment(env);
        process->start(QStringLiteral(OMBREXA_BIN_DIR "/ombrexa"), {file});
        return process;
    };
    // Reads the whole journal on each call, since the child keeps appending to it.
    auto journalHas = [&journal](const QString& piece) {
        QFile file(journal);
        return file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(piece);
    };

    struct AskingDialogs : FakeDialogs {
        std::function<void()> whileAsked;
        Answer askYesNoCancel(const std::u16string& text) override {
            questions.push_back(text);
            if (whileAsked) whileAsked(); // the question's own event loop runs meanwhile
            // Cancel leaves the document unsaved and stops the quit, so close() returns false.
            return Answer::Cancel;
        }
    } asking;
    RecordingFrame frame(asking, settings, ToplevelKind::OCaml);
    QObject::connect(&running, &SingleInstance::pathsReceived, &frame, &CFrame::openHandedPaths);
    // While the quit question is open, hand-offs are refused; once the quit is cancelled, they are
    // taken again.
    refuseHandOffsWhileQuitting(frame, running);
    frame.settings.startAtOnce = false;
    frame.show();
    CChildFrame* document = frame.newDocument();
    // Typing makes the document modified, so the quit must ask whether to save.
    QTest::keyClicks(document->inputPane().widget(), QStringLiteral("let x = 1"));
    document->tick();
    ASSERT_TRUE(document->isModified());

    const QString c = home.path() + QStringLiteral("/c.ml");
    const QString d = home.path() + QStringLiteral("/d.ml");
    for (const QString& source : {c, d}) {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("let x = 1;;\n");
    }
    std::unique_ptr<QProcess> second;
    asking.whileAsked = [&] {
        second = start(c, journal);
        // Up to 400 × 50 ms, until the child exits or logs its own window for c.ml; events run
        // meanwhile so the refusal can be answered.
        for (int i = 0; i < 400 && second->state() != QProcess::NotRunning &&
                        !journalHas(QStringLiteral("fenêtre: c.ml"));
             ++i)
            QTest::qWait(50);
    };
    EXPECT_FALSE(frame.close());
    ASSERT_EQ(asking.questions.size(), 1u);
    ASSERT_NE(second, nullptr);
    // The second start is still running with its own window, not exited after handing off; its
    // exit code is printed on failure.
    EXPECT_EQ(second->state(), QProcess::Running) << "exit code " << second->exitCode();
    EXPECT_TRUE(journalHas(QStringLiteral("fenêtre: c.ml")));
    EXPECT_TRUE(journalHas(QStringLiteral("avertissement: Les fichiers n'ont pas pu être remis")));
    // The refused path never reached this frame.
    EXPECT_TRUE(frame.opened.isEmpty());
    second->kill();
    second->waitForFinished(5000);

    // The quit was cancelled: the next second start hands its file over.
    std::unique_ptr<QProcess> third = start(d, QString());
    ASSERT_TRUE(third->waitForStarted(10000));
    // The events run meanwhile: this process is the instance that answers.
    for (int i = 0; i < 300 && third->state() != QProcess::NotRunning; ++i)
        QTest::qWait(50);
    ASSERT_EQ(third->state(), QProcess::NotRunning);
    EXPECT_EQ(third->exitCode(), 0);
    for (int i = 0; i < 100 && frame.opened.isEmpty(); ++i)
        QTest::qWait(20);
    // After the cancel, the third start's path arrives here alone.
    EXPECT_EQ(frame.opened, QStringList{d});
    frame.quitting = true;
}
