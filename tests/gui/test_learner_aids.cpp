// The main window's aids for a learner: the line numbers and "Aller à la
// ligne", the command line under the output pane and its history, the busy
// sign, the find dialog's highlights and count. Registered twice in CTest,
// once per edit control. The toplevel is the stand-in, which answers at once
// or after a wait on demand.

#include "FakeDialogs.h"
#include "FrameSteps.h"

#include "app/CFrame.h"
#include "document/CChildFrame.h"
#include "panes/CInput.h"
#include "panes/EditorControl.h"
#include "panes/FindDialog.h"
#include "resources/CommandIds.h"
#include "toplevel/COutput.h"
#include "toplevel/DirectCommand.h"
#include "toplevel/DocumentToplevel.h"
#include "toplevel/core/Distributions.h"
#include "toplevel/core/ToplevelProcess.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

using namespace ombrexa;

namespace {

// Each test gets a fresh temporary directory that serves as the frame's settings folder, a
// FakeDialogs that records the questions asked and hands back queued answers, and a frame built in
// SetUp and destroyed in TearDown.
struct LearnerFixture : ::testing::Test {
    QTemporaryDir dir;
    FakeDialogs dialogs;
    std::unique_ptr<CFrame> frame;

    void SetUp() override {
        // The control this run uses, as CTest chose it.
        ASSERT_EQ(usesScintilla(), qgetenv("OMBREXA_EDITOR") != "textedit");
        openFrame();
    }
    void TearDown() override { closeFrame(); }

    void openFrame() {
        // The directory is passed with a trailing '/', and the preferences and commandes.txt are
        // later read from it, so a frame reopened on the same directory starts from what the last
        // one saved.
        frame = std::make_unique<CFrame>(dialogs, dir.path() + u'/', ToplevelKind::OCaml);
        // ASSERT in a void helper only returns from the helper; a caller such as the line-number
        // test goes on after a failed show.
        ASSERT_TRUE(showQuietly(*frame));
    }
    void closeFrame() {
        // Returns at once when no frame is held, so calling it again, as TearDown does after a
        // test closed the frame itself, does nothing.
        if (!frame) return;
        frame->quitting = true;
        frame.reset();
    }
    // Every toplevel start launches the stand-in toplevel in that mode.
    void useStandIn(const std::string& mode, const std::string& argument = {}) {
        // The lambda captures mode and argument by value because it outlives this call; it ignores
        // the LaunchCommand it is given. For example, useStandIn("slow", "2200") yields argv
        // {OMBREXA_BIN_DIR "/stand_in_toplevel", "slow", "2200"}. Only later starts use it, which
        // is why the busy test stops the running toplevel before switching modes.
        frame->startContext().launcher = [mode, argument](ToplevelProcess& process,
                                                          const LaunchCommand&) {
            LaunchCommand command;
            command.argv = {std::string(OMBREXA_BIN_DIR) + "/stand_in_toplevel", mode};
            // An empty argument adds no third entry, so "echo" runs with the mode alone.
            if (!argument.empty()) command.argv.push_back(argument);
            return launch(process, command);
        };
    }
    static void settle() { settleEvents(); }
    CChildFrame* newDocument() { return newDocumentIn(*frame); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The key goes to whatever has focus, or to the frame when nothing does; events are then
        // settled and the active document ticked so that the key's effects are visible to the next
        // assertion.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : frame.get();
        QTest::keyClick(target, key, modifiers);
        settle();
        if (CChildFrame* document = frame->activeDocument()) document->tick();
    }
    void typeInPane(CChildFrame* document, const QString& text) {
        // Focus is set first so the clicks reach the pane's widget, and the tick afterwards lets
        // the document take in the typing.
        document->inputPane().focus();
        QTest::keyClicks(document->inputPane().widget(), text);
        document->tick();
    }
    // A line typed in the command line, then Entrée.
    void command(CChildFrame* document, const QString& line) {
        QLineEdit* field = document->commandLine().field();
        field->setFocus();
        // The clicks append to whatever the field already holds. The helper does not wait for the
        // toplevel's answer; tests use waitForOutput for that.
        QTest::keyClicks(field, line);
        QTest::keyClick(field, Qt::Key_Return);
        settle();
    }
    static std::u16string shown(COutput& pane) {
        // Gathered output is flushed into the pane before reading. A byte-based pane holds one
        // byte per UTF-16 unit, so the units are narrowed and decoded as UTF-8. Each '\r' becomes
        // '\n', so a "\r\n" would read as "\n\n".
        pane.showGathered();
        std::u16string text = pane.getText();
        if (pane.usesBytes()) text = decodeBytes(narrowUnits(text), TextEncoding::Utf8);
        for (char16_t& unit : text)
            if (unit == u'\r') unit = u'\n';
        return text;
    }
    bool waitForOutput(CChildFrame* document, const std::u16string& ending, int ms = 10000) {
        // Polls the shown text until it ends with the given tail, for 10 s by default, and returns
        // false on timeout so callers can assert on it.
        return QTest::qWaitFor([&] { return shown(document->outputPane()).ends_with(ending); }, ms);
    }
    QByteArray historyFile() const {
        QFile file(dir.filePath(QStringLiteral("commandes.txt")));
        // A missing or unreadable history file reads as an empty array.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Line numbers and "Aller à la ligne"

TEST_F(LearnerFixture, LineNumbersAreOnByDefaultFollowTheMenuAndAreKept) {
    CChildFrame* first = newDocument();
    CChildFrame* second = newDocument();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(frame->action(IdLineNumbers)->isChecked());
    for (CChildFrame* document : {first, second})
        EXPECT_GT(document->inputPane().editorControl().lineNumberWidth(), 0);

    // Dispatching the command toggles the checked state; every open document's margin must drop to
    // zero width.
    frame->dispatchCommand(IdLineNumbers);
    EXPECT_FALSE(frame->action(IdLineNumbers)->isChecked());
    for (CChildFrame* document : {first, second})
        EXPECT_EQ(document->inputPane().editorControl().lineNumberWidth(), 0)
            << "every window follows the menu";
    QFile preferences(dir.filePath(QStringLiteral("Ombrexa7_2.txt")));
    ASSERT_TRUE(preferences.open(QIODevice::ReadOnly));
    // The CRLFs on both sides require the key to sit on a line of its own in the middle of the
    // file, with CRLF line ends.
    EXPECT_TRUE(preferences.readAll().contains("\r\nlineNumbers=0\r\n"));

    // The next run starts as this one ended.
    closeFrame();
    openFrame();
    EXPECT_FALSE(frame->action(IdLineNumbers)->isChecked());
    CChildFrame* later = newDocument();
    EXPECT_EQ(later->inputPane().editorControl().lineNumberWidth(), 0);
}

TEST_F(LearnerFixture, CtrlGAsksForALineAndTakesTheCaretThere) {
    CChildFrame* document = newDocument();
    ASSERT_NE(document, nullptr);
    typeInPane(document, QStringLiteral("let a = 1;;"));
    for (int i = 0; i < 4; ++i) {
        key(Qt::Key_Return);
        QTest::keyClicks(document->inputPane().widget(), QStringLiteral("let b = 2;;"));
    }
    document->tick();
    CInput& input = document->inputPane();
    const Pos end = input.textLength();
    ASSERT_EQ(input.lineFromPos(end), 4);

    // Answers are 1-based and lines are 0-based: an answer of 4 puts the caret at the start of
    // line index 3. The order matters, because the Annuler case expects the caret to stay where
    // the first case left it.
    const struct {
        std::optional<int> answer;
        Pos line; // where the caret goes, counted from 0
    } cases[] = {
        {4, 3},            // the line asked for
        {std::nullopt, 3}, // Annuler leaves the caret
        {1, 0},            // the first line
    };
    std::size_t asked = 0;
    for (const auto& c : cases) {
        dialogs.lineAnswers.push_back(c.answer);
        key(Qt::Key_G, Qt::ControlModifier);
        ASSERT_EQ(dialogs.lineQuestions.size(), ++asked) << "Ctrl+G asks";
        // The second element of each recorded question is the highest line offered, 5 for five
        // lines. The first element is the line offered at the start; on the second question the
        // caret is on index 3, so 4 is offered.
        EXPECT_EQ(dialogs.lineQuestions.back().second, 5) << "the last line is offered";
        EXPECT_EQ(input.getSelection(),
                  std::make_pair(input.lineStart(c.line), input.lineStart(c.line)));
    }
    EXPECT_EQ(dialogs.lineQuestions[1].first, 4) << "the caret's line is offered first";
    // After the last case the caret is on the first line, and status field 0 reports it.
    EXPECT_TRUE(frame->statusText(0).contains(QStringLiteral("Ligne 1")))
        << frame->statusText(0).toStdString();
}

// ---------------------------------------------------------------------------
// The command line

TEST_F(LearnerFixture, CtrlLGoesFromTheInputPaneToTheCommandLineAndBack) {
    CChildFrame* document = newDocument();
    ASSERT_NE(document, nullptr);
    document->inputPane().focus();
    settle();
    key(Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), document->commandLine().field());
    key(Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), document->inputPane().widget());
    // The line lies under the output pane, across its width.
    const QRect out = document->outputPane().widget()->geometry();
    const QRect line = document->commandLine().geometry();
    // QRect::bottom() is top + height - 1, so the command line's top at bottom() + 1 means it
    // touches the output pane with no gap.
    EXPECT_EQ(line.top(), out.bottom() + 1);
    EXPECT_EQ(line.left(), out.left());
    EXPECT_EQ(line.width(), out.width());
}

TEST_F(LearnerFixture, TheCommandLineSendsWithoutTouchingTheDocumentAndKeepsAHistory) {
    // In echo mode the expected output shows the prompt "# ", then the phrase with ";;" added when
    // absent ("1 + 1" becomes "1 + 1;;") and trimmed of blanks, then "- : ok".
    useStandIn("echo");
    CChildFrame* document = newDocument();
    ASSERT_NE(document, nullptr);
    typeInPane(document, QStringLiteral("let kept = 0;;"));
    const std::u16string text = document->inputPane().getText();
    const bool modified = document->isModified();

    command(document, QStringLiteral("1 + 1"));
    ASSERT_TRUE(waitForOutput(document, u"# 1 + 1;;\n- : ok\n# "))
        << QString::fromStdU16String(shown(document->outputPane())).toStdString();
    command(document, QStringLiteral("  let y = 2;;  "));
    ASSERT_TRUE(waitForOutput(document, u"# let y = 2;;\n- : ok\n# "));
    EXPECT_EQ(document->commandLine().field()->text(), QString()) << "a line sent is cleared";
    // A blank line is neither sent nor cleared; it is then cleared by hand so the walk below
    // starts from an empty field.
    command(document, QStringLiteral("   "));
    EXPECT_EQ(document->commandLine().field()->text(), QStringLiteral("   "))
        << "blanks are not sent";
    document->commandLine().field()->clear();
    EXPECT_EQ(document->inputPane().getText(), text) << "the document is left alone";
    EXPECT_EQ(document->isModified(), modified);
    EXPECT_EQ(document->inputPane().history().undoKind(), UndoKind::Typing)
        << "nothing to undo but the typing";

    // The history is kept, newest last, in a file of the owner's alone.
    EXPECT_EQ(historyFile(), QByteArray("1 + 1\n  let y = 2;;  \n"));
    // The history holds each line as typed, blanks included, one per line with the newest last.
    // Masking st_mode with 0777 keeps only the permission bits; 0600 is read and write for the
    // owner alone.
    struct stat info {};
    ASSERT_EQ(
        ::stat(QFile::encodeName(dir.filePath(QStringLiteral("commandes.txt"))).constData(), &info),
        0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The arrows walk through it and back to what was being typed.
    QLineEdit* field = document->commandLine().field();
    QTest::keyClicks(field, QStringLiteral("draft"));
    // "draft" is what was being typed. Up goes to the newest entry, then older; at the oldest a
    // further Up stays put. Down walks back to "draft" and stays there.
    const struct {
        Qt::Key key;
        const char* shows;
    } walk[] = {{Qt::Key_Up, "  let y = 2;;  "}, {Qt::Key_Up, "1 + 1"},
                {Qt::Key_Up, "1 + 1"},           {Qt::Key_Down, "  let y = 2;;  "},
                {Qt::Key_Down, "draft"},         {Qt::Key_Down, "draft"}};
    for (const auto& step : walk) {
        QTest::keyClick(field, step.key);
        EXPECT_EQ(field->text(), QString::fromUtf8(step.shows));
    }

    // Ctrl+K in the line is Interrompre, not the line's delete to its end.
    field->setText(QStringLiteral("abc"));
    // With the caret at 0, a delete to the end of the line would empty the field, so unchanged
    // text shows Ctrl+K made no edit.
    field->setCursorPosition(0);
    QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("abc"));

    // Another window shares the history.
    CChildFrame* other = newDocument();
    // A window opened later sees the same history: Up shows the newest line sent from the first
    // window.
    QTest::keyClick(other->commandLine().field(), Qt::Key_Up);
    EXPECT_EQ(other->commandLine().field()->text(), QStringLiteral("  let y = 2;;  "));
}

// ---------------------------------------------------------------------------
// The busy sign and clearing while the toplevel runs

TEST_F(LearnerFixture, TheBusySignCountsWhileAPhraseWaitsAndGoesWithThePrompt) {
    // The expectations show "calcul\n" appearing at once and the answer only after the busy sign
    // has counted to 2 s.
    useStandIn("slow", "2200");
    CChildFrame* document = newDocument();
    ASSERT_NE(document, nullptr);
    command(document, QStringLiteral("let lent = 1"));
    ASSERT_TRUE(waitForOutput(document, u"calcul\n"));
    EXPECT_TRUE(frame->action(IdClearOutput)->isEnabled()) << "clearing is offered while it runs";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return frame->busyText() == QStringLiteral("Calcul en cours... 1 s"); }, 5000))
        << frame->busyText().toStdString();
    EXPECT_TRUE(frame->interruptHighlighted());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return frame->busyText() == QStringLiteral("Calcul en cours... 2 s"); }, 5000))
        << "the seconds count on";

    // "Effacer la sortie" keeps the toplevel; the answer goes on in the empty pane.
    const ToplevelProcess* child = document->toplevel().toplevel.get();
    frame->dispatchCommand(IdClearOutput);
    EXPECT_EQ(shown(document->outputPane()), u"");
    ASSERT_TRUE(waitForOutput(document, u"- : ok\n# "));
    EXPECT_EQ(document->toplevel().toplevel.get(), child);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->busyText().isEmpty(); }, 5000));
    EXPECT_FALSE(frame->interruptHighlighted());

    // A phrase answered at once shows no sign.
    useStandIn("echo");
    // Stopping ends the slow toplevel so that the next phrase starts a new one through the echo
    // launcher; the wait lasts until the document holds no toplevel.
    frame->dispatchCommand(IdStop);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !document->toplevel().toplevel; }, 5000));
    command(document, QStringLiteral("2"));
    ASSERT_TRUE(waitForOutput(document, u"# 2;;\n- : ok\n# "));
    // Waiting past busyDelayMs plus two refresh periods gives any sign that would appear time to
    // show before checking that none did.
    QTest::qWait(DocumentToplevel::busyDelayMs + 2 * DocumentToplevel::busyRefreshMs);
    EXPECT_TRUE(frame->busyText().isEmpty());
    EXPECT_FALSE(frame->interruptHighlighted());
}

// ---------------------------------------------------------------------------
// Find: every occurrence highlighted, and counted

TEST_F(LearnerFixture, TheFindDialogHighlightsEveryOccurrenceAndCountsThem) {
    CChildFrame* document = newDocument();
    ASSERT_NE(document, nullptr);
    typeInPane(document, QStringLiteral("ab ab ab"));
    CInput& input = document->inputPane();
    // The caret at 0 makes the first FindNext land on the first match, so the count reads "1 sur
    // 3" and then "2 sur 3".
    input.setSelection(0, 0);
    frame->findReplace().openFindDialog();
    settle();
    FindDialog* dialog = frame->findReplace().dialog();
    ASSERT_NE(dialog, nullptr);
    dialog->findField()->setText(QStringLiteral("ab"));
    // Matches are start and end pairs: "ab ab ab" gives [0,2), [3,5) and [6,8). Setting the field
    // alone updates the highlights and the count, with no find action.
    const std::vector<std::pair<Pos, Pos>> three = {{0, 2}, {3, 5}, {6, 8}};
    EXPECT_EQ(input.editorControl().shownFindMatches(), three);
    EXPECT_EQ(dialog->countLabel()->text(), QStringLiteral("3 occurrences"));

    for (const char* said : {"1 sur 3", "2 sur 3"}) {
        frame->findReplace().handle(FindAction::FindNext);
        EXPECT_EQ(dialog->countLabel()->text(), QString::fromUtf8(said));
        EXPECT_EQ(frame->statusText(0), QString::fromUtf8(said));
    }

    // Typing another one adds it; Respecter la casse and a word not there count anew.
    input.setSelection(input.textLength(), input.textLength());
    QTest::keyClicks(input.widget(), QStringLiteral(" AB"));
    document->tick();
    EXPECT_EQ(input.editorControl().shownFindMatches().size(), 4u);
    dialog->matchCaseBox()->setChecked(true);
    EXPECT_EQ(input.editorControl().shownFindMatches(), three);
    dialog->findField()->setText(QStringLiteral("cd"));
    EXPECT_TRUE(input.editorControl().shownFindMatches().empty());
    EXPECT_EQ(dialog->countLabel()->text(), QStringLiteral("Aucune occurrence"));

    // Closing the dialog takes the highlights away.
    dialog->findField()->setText(QStringLiteral("ab"));
    EXPECT_EQ(input.editorControl().shownFindMatches().size(), 3u);
    frame->findReplace().handle(FindAction::Closing);
    settle();
    EXPECT_TRUE(input.editorControl().shownFindMatches().empty());
}
