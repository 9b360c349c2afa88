/*
 * Tests the find and replace dialogs on the input and output panes, once for each control kind.
 * The fixture builds fresh panes around a host that records the last focused pane, the info boxes,
 * the status messages and which find commands are enabled. FindReplace takes its target pane from
 * that host. Each test fills the dialog as a user would, presses its buttons or keys, and checks
 * the pane text, the selection, the messages and the input pane's undo history. The edge cases
 * come from a table and run in one loop, each on new panes.
 */
#include "FakeDialogs.h"
#include "tests/gui/ControlKinds.h"

#include "base/TextCodec.h"
#include "panes/CInput.h"
#include "panes/EditorControl.h"
#include "panes/FindReplace.h"
#include "panes/PaneHost.h"
#include "panes/TextSearch.h"
#include "panes/core/UndoHistory.h"
#include "toplevel/COutput.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace ombrexa;

namespace {

// Goes through QString so that an accented literal such as "é" becomes a single UTF-16 unit, which
// keeps character indices in the tests equal to positions in human text.
std::u16string u(const char* utf8) {
    return QString::fromUtf8(utf8).toStdU16String();
}

// Two panes of one document and the main window's side of the dialogs: the
// target is whichever pane took the focus last.
class PanesHost : public PaneHost, public FindReplaceHost {
  public:
    // Fixed display settings, so every pane is built the same way in every test.
    int tabSize() const override { return 4; }
    bool syntaxColouring() const override { return true; }
    QFont inputFont() const override { return QFont("Monospace", 10); }
    QFont outputFont() const override { return QFont("Monospace", 10); }
    std::vector<Colour> inputColourSlots() const override {
        return {0,        0x008000, 0x800000, 0x808000, 0xFF0000,
                0x800080, 0x008080, 0xC0FFC0, 0xFFE0C0, 0x00FFFF};
    }
    std::vector<Colour> outputColourSlots() const override { return {0, 0x80, 0xFF}; }
    Colour selectionBackground() const override { return 0xB47D64; }
    bool darkMode() const override { return false; }
    // Whatever pane last reported focus becomes the target returned by findTarget below. This is
    // how a click into the other pane moves the search there. Tests also set focused directly.
    void paneFocused(CRichEdit* pane) override { focused = pane; }
    void undoLabelsChanged() override {}
    void sendFromKeypad() override {}

    CRichEdit* findTarget() override { return focused; }
    // Records what FindReplace enables. While the find dialog is open, find is off and replace is
    // on; the replace dialog reverses that.
    void enableFindCommands(bool find, bool replace) override {
        findEnabled = find;
        replaceEnabled = replace;
    }
    // Info boxes go to dialogs.infos, where the tests count the end-of-search messages.
    Dialogs& findDialogs() override { return dialogs; }
    QWidget* findDialogOwner() override { return nullptr; }
    // Keeps every status bar message in order, so a test can check that exactly one was shown.
    void showFindStatus(const std::u16string& text) override { statuses.push_back(text); }

    CRichEdit* focused = nullptr;
    bool findEnabled = true;
    bool replaceEnabled = true;
    FakeDialogs dialogs;
    std::vector<std::u16string> statuses;
};

// Parameterised by control kind, so every test runs against each kind of edit control.
class FindReplacePanes : public ::testing::TestWithParam<ControlKind> {
  protected:
    void SetUp() override {
        // A kind that make cannot build in this build skips the test instead of failing it.
        if (!GetParam().make(nullptr)) GTEST_SKIP() << "no Scintilla plugin in this build";
        makePanes();
        // Built after the panes and handed the host, which it asks for the target and the dialogs.
        finder = std::make_unique<FindReplace>(host);
    }
    // Fresh panes, the input pane recording its edits from here on.
    void makePanes() {
        // Replacing the unique_ptrs destroys the previous panes. Resetting focused afterwards is
        // needed because the old pointer would dangle, and it makes the input pane the default
        // target.
        input = std::make_unique<CInput>(&host, GetParam().make(nullptr));
        output = std::make_unique<COutput>(&host, GetParam().make(nullptr));
        host.focused = input.get();
    }
    void TearDown() override {
        // The finder and its dialog go first, then posted deferred deletions are run so widgets
        // queued for deletion are gone before the panes and host are destroyed.
        finder.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Human text (with "\n" line ends) in the panes' convention.
    std::u16string P(const std::u16string& text) const {
        // A byte-based control holds UTF-8 bytes, one unit per byte, so "é\n" is 3 units there.
        // Otherwise line ends become "\r" and "é\n" is the 2 units "é\r". The at helper measures
        // prefixes of this form, which makes it work for both conventions.
        if (input->usesBytes()) return widenBytes(encodeText(text, TextEncoding::Utf8));
        std::u16string converted = text;
        for (auto& unit : converted)
            if (unit == u'\n') unit = u'\r';
        return converted;
    }
    // Pane position of character i of a human text.
    Pos at(const char* text, int i) const { return P(u(text).substr(0, std::size_t(i))).size(); }

    // The text as the pane holds it after a file was loaded: seen by the input
    // pane's change detection but not recorded.
    void load(CRichEdit& pane, const char* text) {
        // Replaces the whole current text, so load also works on a pane that already holds text.
        pane.replaceRange(0, pane.textLength(), P(u(text)), 0);
        if (&pane == input.get()) {
            // The input pane first notices the new text, then its history is wiped and recording
            // resumed. The load therefore cannot be undone, while every edit after it is recorded.
            input->detectChange();
            input->undoHistory.clearHistory();
            input->undoHistory.resumeRecording();
        }
    }

    // For a scroll area the click goes to the viewport, which takes the mouse. Otherwise the
    // widget itself gets it. The resulting focus change is what moves the target.
    static void click(CRichEdit& pane) {
        auto* area = qobject_cast<QAbstractScrollArea*>(pane.widget());
        QTest::mouseClick(area ? area->viewport() : pane.widget(), Qt::LeftButton);
    }

    // Fills the open dialog as the user would.
    void fill(const char* find, const char* replacement, unsigned flags) {
        // The ASSERT only returns from fill; the caller carries on, and its own checks then fail.
        FindDialog* dialog = finder->dialog();
        ASSERT_NE(dialog, nullptr);
        dialog->findField()->setText(QString::fromUtf8(find));
        // The find-only dialog has no replace field, so the replacement is dropped there.
        if (dialog->replaceField()) dialog->replaceField()->setText(QString::fromUtf8(replacement));
        dialog->wholeWordBox()->setChecked(flags & FindWholeWord);
        dialog->matchCaseBox()->setChecked(flags & FindMatchCase);
        (flags & FindDown ? dialog->downButton() : dialog->upButton())->setChecked(true);
    }

    // Declared first so it is destroyed last: the panes and the finder hold a pointer to it.
    PanesHost host;
    std::unique_ptr<CInput> input;
    std::unique_ptr<COutput> output;
    std::unique_ptr<FindReplace> finder;
};

// The three dialog buttons a table case can press, in order.
enum Button { Next, Replace, ReplaceAll };

struct FindCase {
    const char* name;
    // When set, the output pane is the target and the input pane is left empty.
    bool inOutput; // the text stands in the output pane, which is the target
    const char* text;
    // Character indices into text, turned into pane positions with at.
    int selectionStart, selectionEnd; // characters of text
    const char* find;
    const char* replacement;
    unsigned flags;
    std::vector<Button> presses;
    const char* textAfter;
    int selectedStart, selectedEnd; // after the presses
    // The number of info boxes expected, each checked to read "Recherche achevée".
    int endsReported;               // "Recherche achevée" boxes
};

// As one worked row, ReplaceTwiceReplacesTheFoundOneThenFinds starts at a bare caret in "let let".
// The first Replace only selects 0..3. The second replaces it with "val" and selects 4..7. The
// third replaces that one too and finds nothing more, so one end box is shown and the selection
// stays on 4..7.
const FindCase findCases[] = {
    {"WholeWordSkipsLongerWords",
     false,
     "let lettre let",
     0,
     0,
     "let",
     "",
     FindDown | FindWholeWord,
     {Next, Next},
     "let lettre let",
     11,
     14,
     0},
    {"WithoutWholeWordAPartCounts",
     false,
     "lettre let",
     0,
     0,
     "let",
     "",
     FindDown,
     {Next},
     "lettre let",
     0,
     3,
     0},
    {"UnderscoreBelongsToTheWord",
     false,
     "x_y x",
     0,
     0,
     "x",
     "",
     FindDown | FindWholeWord,
     {Next},
     "x_y x",
     4,
     5,
     0},
    {"MatchCaseSkipsOtherCase",
     false,
     "Let let",
     0,
     0,
     "let",
     "",
     FindDown | FindMatchCase,
     {Next},
     "Let let",
     4,
     7,
     0},
    {"WithoutMatchCaseAnyCase",
     false,
     "Let let",
     0,
     0,
     "let",
     "",
     FindDown,
     {Next},
     "Let let",
     0,
     3,
     0},
    {"AccentedLettersFoldTheirCase",
     false,
     "x ÉTÉ été",
     0,
     0,
     "été",
     "",
     FindDown,
     {Next},
     "x ÉTÉ été",
     2,
     5,
     0},
    {"UpGoesBackFromTheSelectionStart",
     false,
     "ab ab ab",
     8,
     8,
     "ab",
     "",
     0,
     {Next, Next},
     "ab ab ab",
     3,
     5,
     0},
    {"DownFromTheLastOccurrenceWrapsToTheFirst",
     false,
     "x y x",
     4,
     5,
     "x",
     "",
     FindDown,
     {Next},
     "x y x",
     0,
     1,
     0},
    {"UpFromTheStartWrapsToTheLast", false, "x y x", 0, 0, "x", "", 0, {Next}, "x y x", 4, 5, 0},
    {"DownWrapsOnceAfterTheLastOne",
     false,
     "a a",
     0,
     0,
     "a",
     "",
     FindDown,
     {Next, Next, Next},
     "a a",
     0,
     1,
     0},
    {"TheOnlyOccurrenceSelectedIsFoundAgain",
     false,
     "x y",
     0,
     1,
     "x",
     "",
     FindDown,
     {Next},
     "x y",
     0,
     1,
     0},
    {"NoOccurrenceAnywhereReportsTheEnd",
     false,
     "x y x",
     2,
     2,
     "z",
     "",
     FindDown,
     {Next},
     "x y x",
     2,
     2,
     1},
    {"NoOccurrenceUpReportsTheEnd", false, "x y x", 2, 2, "z", "", 0, {Next}, "x y x", 2, 2, 1},
    {"SearchRunsOverLineEnds",
     false,
     "let x\nlet y",
     1,
     1,
     "let",
     "",
     FindDown,
     {Next},
     "let x\nlet y",
     6,
     9,
     0},
    {"ReplaceAllOfAByAAEnds",
     false,
     "a ba a",
     0,
     0,
     "a",
     "aa",
     FindDown,
     {ReplaceAll},
     "aa baa aa",
     9,
     9,
     0},
    {"ReplaceAllLetByVal",
     false,
     "let let",
     3,
     3,
     "let",
     "val",
     0,
     {ReplaceAll},
     "val val",
     7,
     7,
     0},
    {"ReplaceAllHonoursWholeWord",
     false,
     "x xx x",
     0,
     0,
     "x",
     "y",
     FindWholeWord,
     {ReplaceAll},
     "y xx y",
     6,
     6,
     0},
    {"ReplaceAllWithNothingFoundChangesNothing",
     false,
     "abc",
     1,
     1,
     "z",
     "y",
     FindDown,
     {ReplaceAll},
     "abc",
     1,
     1,
     0},
    {"ReplaceAtABareCaretOnlyFinds",
     false,
     "x let",
     0,
     0,
     "let",
     "val",
     FindDown,
     {Replace},
     "x let",
     2,
     5,
     0},
    {"ReplaceTwiceReplacesTheFoundOneThenFinds",
     false,
     "let let",
     0,
     0,
     "let",
     "val",
     FindDown,
     {Replace, Replace, Replace},
     "val val",
     4,
     7,
     1},
    {"ReplaceOfAnotherCaseUnderMatchCaseOnlyFinds",
     false,
     "Let let",
     0,
     3,
     "let",
     "val",
     FindDown | FindMatchCase,
     {Replace},
     "Let let",
     4,
     7,
     0},
    {"ReplaceAByAASelectsPastItsOwnInsertion",
     false,
     "a a",
     0,
     1,
     "a",
     "aa",
     FindDown,
     {Replace},
     "aa a",
     3,
     4,
     0},
    {"ReplaceOfTheLastOneWrapsToTheFirst",
     false,
     "a a",
     2,
     3,
     "a",
     "b",
     FindDown,
     {Replace},
     "a b",
     0,
     1,
     0},
    {"ReplaceUpFindsTheOneBefore",
     false,
     "let let",
     4,
     7,
     "let",
     "val",
     0,
     {Replace},
     "let val",
     0,
     3,
     0},
    {"OutputPaneFinds",
     true,
     "# 1\n- : int = 1\n#",
     0,
     0,
     "int",
     "",
     FindDown,
     {Next},
     "# 1\n- : int = 1\n#",
     8,
     11,
     0},
    {"OutputPaneIgnoresReplaceAll",
     true,
     "let x = 1\nlet",
     0,
     0,
     "let",
     "val",
     FindDown,
     {ReplaceAll},
     "let x = 1\nlet",
     0,
     0,
     0},
    {"OutputPaneIgnoresReplace",
     true,
     "let x",
     0,
     3,
     "let",
     "val",
     FindDown,
     {Replace},
     "let x",
     0,
     3,
     0},
};

} // namespace

// Every case gets new panes and a new replace dialog, so no selection, text or history leaks from
// one case into the next.
TEST_P(FindReplacePanes, EdgeCases) {
    for (const FindCase& c : findCases) {
        SCOPED_TRACE(c.name);
        makePanes();
        // The cast gives the conditional a common type of CRichEdit&.
        CRichEdit& pane = c.inOutput ? static_cast<CRichEdit&>(*output) : *input;
        // Only the target pane gets the case text; the other is loaded empty.
        load(*input, c.inOutput ? "" : c.text);
        load(*output, c.inOutput ? c.text : "");
        pane.setSelection(at(c.text, c.selectionStart), at(c.text, c.selectionEnd));
        host.focused = &pane;
        // Cleared so that only this case's end boxes are counted.
        host.dialogs.infos.clear();
        // The replace dialog is used even for find-only cases, so all three buttons exist.
        finder->openReplaceDialog();
        fill(c.find, c.replacement, c.flags);
        for (Button b : c.presses) {
            FindDialog* dialog = finder->dialog();
            QPushButton* button = b == Next      ? dialog->nextButton()
                                  : b == Replace ? dialog->replaceButton()
                                                 : dialog->replaceAllButton();
            // A disabled button would abort the whole test. The output-pane cases therefore show
            // that presses there are ignored, not blocked.
            ASSERT_TRUE(button->isEnabled());
            QTest::mouseClick(button, Qt::LeftButton);
        }
        EXPECT_EQ(pane.getText(), P(u(c.textAfter)));
        EXPECT_EQ(pane.getSelection(),
                  std::make_pair(at(c.textAfter, c.selectedStart), at(c.textAfter, c.selectedEnd)));
        EXPECT_EQ(host.dialogs.infos.size(), std::size_t(c.endsReported));
        for (const auto& info : host.dialogs.infos)
            EXPECT_EQ(info, u"Recherche achevée");

        // Every press that replaced is one action of kind Replace, undone at once.
        const bool replaced = std::string(c.text) != c.textAfter;
        // Only the input pane records edits. Output-pane cases and cases whose text is unchanged
        // must leave no entry. Each Replace press that changed text adds one Replace entry, so
        // ReplaceTwice needs two undos.
        EXPECT_EQ(input->undoHistory.undoKind(), replaced ? UndoKind::Replace : UndoKind::None);
        while (input->undoHistory.undoKind() == UndoKind::Replace)
            input->undo();
        EXPECT_EQ(input->undoHistory.undoKind(), UndoKind::None);
        // After undoing every replacement, the target holds exactly the loaded text again.
        EXPECT_EQ(pane.getText(), P(u(c.text)));
        // Closes the dialog, so the next case opens a new one.
        finder->handle(FindAction::Closing);
    }
}

// Three occurrences are replaced, yet the history holds a single entry. One undo restores them all
// and one redo reapplies them all.
TEST_P(FindReplacePanes, OneUndoRestoresEveryReplacementOfReplaceAll) {
    load(*input, "let x = let in\nlet");
    finder->openReplaceDialog();
    fill("let", "val", FindDown);
    QTest::mouseClick(finder->dialog()->replaceAllButton(), Qt::LeftButton);
    EXPECT_EQ(input->getText(), P(u"val x = val in\nval"));
    EXPECT_EQ(input->undoHistory.entryCount(), 1u);
    input->undo();
    EXPECT_EQ(input->getText(), P(u"let x = let in\nlet"));
    input->redo();
    EXPECT_EQ(input->getText(), P(u"val x = val in\nval"));
}

// The count appears both in the dialog's outcome label and as one status message. It uses the
// singular for 1 and "Aucun remplacement" for 0. The last case has flags 0 (up) and an empty
// replacement, yet all three "é" are removed.
TEST_P(FindReplacePanes, ReplaceAllTellsHowManyItReplacedAndIsOneUndoStep) {
    struct Case {
        const char* text;
        const char* find;
        const char* replacement;
        unsigned flags;
        const char* after;
        const char* said;
    };
    const std::vector<Case> cases{
        {"a b a ab", "a", "x", FindDown | FindWholeWord, "x b x ab", "2 remplacements"},
        {"let a = 1;;", "let", "val", FindDown, "val a = 1;;", "1 remplacement"},
        {"let a = 1;;", "in", "of", FindDown, "let a = 1;;", "Aucun remplacement"},
        {"é\né\né", "é", "", 0, "\n\n", "3 remplacements"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        // Loading clears the history, so each case starts with no undo entry.
        load(*input, c.text);
        host.statuses.clear();
        finder->openReplaceDialog();
        fill(c.find, c.replacement, c.flags);
        QTest::mouseClick(finder->dialog()->replaceAllButton(), Qt::LeftButton);
        EXPECT_EQ(input->getText(), P(u(c.after)));
        EXPECT_EQ(finder->dialog()->outcomeLabel()->text(), QString::fromUtf8(c.said));
        EXPECT_EQ(host.statuses, std::vector<std::u16string>{u(c.said)});
        // In the case with nothing to replace, the undo leaves the text as it was, and None then
        // shows that the replace-all left no entry.
        input->undo();
        EXPECT_EQ(input->getText(), P(u(c.text)));
        EXPECT_EQ(input->undoHistory.undoKind(), UndoKind::None);
    }
}

// Tab goes from field to field as they stand on screen, so that what is typed
// after "Rechercher" and a Tab is the replacement.
TEST_P(FindReplacePanes, TabFollowsTheFieldsAsTheyStand) {
    load(*input, "let a = a;;");
    // Checks the Tab order in both dialogs. The replace field follows the find field, and the
    // replace buttons come after "next".
    for (bool replace : {true, false}) {
        SCOPED_TRACE(replace ? "Rechercher/remplacer" : "Rechercher");
        replace ? finder->openReplaceDialog() : finder->openFindDialog();
        FindDialog* dialog = finder->dialog();
        ASSERT_NE(dialog, nullptr);
        // Keyboard focus only moves as expected once the dialog window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        dialog->findField()->setFocus();
        dialog->findField()->setText(QStringLiteral("a"));
        std::vector<QWidget*> expected{dialog->wholeWordBox(), dialog->matchCaseBox(),
                                       dialog->upButton(), dialog->nextButton()};
        if (replace) {
            expected.insert(expected.begin(), dialog->replaceField());
            expected.insert(expected.end(), {dialog->replaceButton(), dialog->replaceAllButton()});
        }
        std::vector<QWidget*> reached;
        // One Tab per expected widget, recording where the focus lands after each press.
        for (std::size_t i = 0; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached.push_back(QApplication::focusWidget());
        }
        EXPECT_EQ(reached, expected);
        // Escape closes the dialog before the next round opens the other one.
        QTest::keyClick(dialog->findField(), Qt::Key_Escape);
    }

    // What the user types after Tab is the replacement.
    finder->openReplaceDialog();
    FindDialog* dialog = finder->dialog();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    dialog->findField()->setFocus();
    // Cleared so that the typed "a" is the whole search text, whatever the dialog opened with.
    dialog->findField()->clear();
    dialog->downButton()->setChecked(true);
    dialog->wholeWordBox()->setChecked(true);
    QTest::keyClicks(dialog->findField(), "a");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The "b" lands in the replacement field reached by Tab. With whole word on, both standalone
    // "a" become "b" and "let" is not touched, giving 2 replacements.
    QTest::keyClicks(QApplication::focusWidget(), "b");
    QTest::mouseClick(dialog->replaceAllButton(), Qt::LeftButton);
    EXPECT_EQ(input->getText(), P(u"let b = b;;"));
    EXPECT_EQ(dialog->outcomeLabel()->text(), QStringLiteral("2 remplacements"));
}

TEST_P(FindReplacePanes, TheTargetFollowsAClickIntoTheOtherPane) {
    load(*input, "let a = 1;;");
    load(*output, "# let a = 1;;\nval a : int = 1\n#");
    // The click makes the input pane the target before the dialog opens.
    click(*input);
    input->setSelection(0, 0);
    finder->openFindDialog();
    fill("a", "", FindDown | FindWholeWord);
    QTest::mouseClick(finder->dialog()->nextButton(), Qt::LeftButton);
    // With whole word on, the first standalone "a" in "let a = 1;;" is at 4..5.
    EXPECT_EQ(input->getSelection(), std::make_pair(Pos(4), Pos(5)));

    // Clicking the output pane moves the target while the dialog stays open.
    click(*output);
    output->setSelection(0, 0);
    QTest::mouseClick(finder->dialog()->nextButton(), Qt::LeftButton);
    // In "# let a = 1;;" the standalone "a" is at 6..7. The input selection is unchanged, so only
    // the output pane was searched.
    EXPECT_EQ(output->getSelection(), std::make_pair(Pos(6), Pos(7)));
    EXPECT_EQ(input->getSelection(), std::make_pair(Pos(4), Pos(5)));
}

TEST_P(FindReplacePanes, OpeningTakesTheSelectionAndSwitchingKeepsTheRecord) {
    load(*input, "let ab = 1");
    // Selecting "ab" (4..6) before opening makes it the search text. The options start at down,
    // with both boxes unchecked.
    input->setSelection(4, 6);
    finder->openFindDialog();
    FindDialog* find = finder->dialog();
    ASSERT_NE(find, nullptr);
    EXPECT_FALSE(find->isReplaceDialog());
    EXPECT_EQ(find->windowTitle(), QStringLiteral("Rechercher"));
    EXPECT_EQ(find->findField()->text(), QStringLiteral("ab"));
    EXPECT_TRUE(find->downButton()->isChecked());
    EXPECT_FALSE(find->wholeWordBox()->isChecked());
    EXPECT_FALSE(find->matchCaseBox()->isChecked());
    EXPECT_FALSE(host.findEnabled);
    EXPECT_TRUE(host.replaceEnabled);

    find->matchCaseBox()->setChecked(true);
    find->upButton()->setChecked(true);
    // Switching to the replace dialog keeps the search text and the options just changed, and
    // swaps which command is enabled.
    finder->openReplaceDialog();
    FindDialog* replace = finder->dialog();
    ASSERT_NE(replace, nullptr);
    EXPECT_TRUE(replace->isReplaceDialog());
    EXPECT_EQ(replace->windowTitle(), QStringLiteral("Rechercher/remplacer"));
    EXPECT_EQ(replace->findField()->text(), QStringLiteral("ab"));
    EXPECT_TRUE(replace->matchCaseBox()->isChecked());
    EXPECT_TRUE(replace->upButton()->isChecked());
    EXPECT_TRUE(host.findEnabled);
    EXPECT_FALSE(host.replaceEnabled);

    // Escape closes; opening again starts afresh from the selection.
    QTest::keyClick(replace->findField(), Qt::Key_Escape);
    // Escape destroys the dialog, and both commands are enabled again.
    EXPECT_EQ(finder->dialog(), nullptr);
    EXPECT_TRUE(host.findEnabled);
    EXPECT_TRUE(host.replaceEnabled);
    // Reopening takes the new selection "let" and resets the options to their defaults.
    input->setSelection(0, 3);
    finder->openFindDialog();
    EXPECT_EQ(finder->dialog()->findField()->text(), QStringLiteral("let"));
    EXPECT_FALSE(finder->dialog()->matchCaseBox()->isChecked());
    EXPECT_TRUE(finder->dialog()->downButton()->isChecked());
}

// Ctrl+Home, Ctrl+F, a word, Enter: the first occurrence, then each in turn;
// past the last one the search starts again from the other end and says so,
// in the dialog and in the status bar.
TEST_P(FindReplacePanes, EnterFromTheTopFindsEveryOccurrenceAndWrapsOnce) {
    // "carre" starts at 4, 22, 32 and 43. The fifth Return wraps back to 4, which is reported in
    // the status bar and the outcome label, not in an info box.
    load(*input, "let carre x = x * x;;\ncarre 2;;\ncarre 3;;\n(carre 4);;");
    input->setSelection(0, 0);
    finder->openFindDialog();
    FindDialog* dialog = finder->dialog();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->findField(), "carre");
    const char* text = "let carre x = x * x;;\ncarre 2;;\ncarre 3;;\n(carre 4);;";
    // 22 is the start of line two, after the 21 characters and the line end of line one. Each
    // later line adds 10, and the parenthesis moves the last match to 43.
    for (int start : {4, 22, 32, 43, 4}) {
        QTest::keyClick(dialog->findField(), Qt::Key_Return);
        EXPECT_EQ(input->getSelection(), std::make_pair(at(text, start), at(text, start + 5)));
    }
    EXPECT_TRUE(host.dialogs.infos.empty());
    EXPECT_EQ(host.statuses, std::vector<std::u16string>{u"Recherche reprise au début"});
    EXPECT_EQ(dialog->outcomeLabel()->text(), QStringLiteral("Recherche reprise au début"));

    // The next one found on the way clears the word in the dialog.
    QTest::keyClick(dialog->findField(), Qt::Key_Return);
    EXPECT_EQ(dialog->outcomeLabel()->text(), QString());

    // Up from the first one: the last one, from the end.
    host.statuses.clear();
    // Searching up from the first occurrence wraps to the last one, at 43..48.
    input->setSelection(at(text, 4), at(text, 9));
    dialog->upButton()->setChecked(true);
    QTest::keyClick(dialog->findField(), Qt::Key_Return);
    EXPECT_EQ(input->getSelection(), std::make_pair(at(text, 43), at(text, 48)));
    EXPECT_EQ(host.statuses, std::vector<std::u16string>{u"Recherche reprise à la fin"});

    // A word the text does not hold: the end of the search, nothing selected anew.
    dialog->findField()->setText(QStringLiteral("cube"));
    QTest::keyClick(dialog->findField(), Qt::Key_Return);
    EXPECT_EQ(host.dialogs.infos, std::vector<std::u16string>{u"Recherche achevée"});
    EXPECT_EQ(input->getSelection(), std::make_pair(at(text, 43), at(text, 48)));
}

TEST_P(FindReplacePanes, EnterInTheFindFieldSearchesAndAnEmptyFieldCannot) {
    load(*input, "a b a");
    input->setSelection(0, 0);
    finder->openFindDialog();
    // An empty search text disables the next button. Return then neither moves the selection nor
    // shows an end box.
    fill("", "", FindDown);
    EXPECT_FALSE(finder->dialog()->nextButton()->isEnabled());
    QTest::keyClick(finder->dialog()->findField(), Qt::Key_Return);
    EXPECT_EQ(input->getSelection(), std::make_pair(Pos(0), Pos(0)));
    EXPECT_TRUE(host.dialogs.infos.empty());
    // Once a character is typed, Return searches down from the caret and selects the "b" at 2..3.
    QTest::keyClicks(finder->dialog()->findField(), "b");
    QTest::keyClick(finder->dialog()->findField(), Qt::Key_Return);
    EXPECT_EQ(input->getSelection(), std::make_pair(Pos(2), Pos(3)));
}

// One instance of the suite for each control kind, named after its name field.
INSTANTIATE_TEST_SUITE_P(Controls, FindReplacePanes, ::testing::ValuesIn(controlKinds),
                         [](const ::testing::TestParamInfo<ControlKind>& info) {
                             return std::string(info.param.name);
                         });
