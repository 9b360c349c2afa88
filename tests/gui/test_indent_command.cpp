/*
 * Tests the indent command end to end: a real frame with fake dialogs opens one new document, and
 * each test writes text into its input pane, places the caret, presses Ctrl+J (or Ctrl+Shift+J for
 * the whole document) and checks the text, the caret, the undo history and labels, and the status
 * bar. Test texts use "\n", which lines() turns into the pane's own line end, so expected strings
 * and positions computed from them hold whatever newline the pane uses. Each change is followed by
 * document->tick() before any state is read.
 */
#include "FakeDialogs.h"

#include "app/CFrame.h"
#include "document/CChildFrame.h"
#include "panes/CInput.h"
#include "platform/QtText.h"
#include "resources/CommandIds.h"

#include <QAction>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace ombrexa;

namespace {

// The indent command through the real frame, document window and input pane,
// driven by its accelerator.
struct IndentCommand : ::testing::Test {
    QTemporaryDir dir;
    FakeDialogs dialogs;
    std::unique_ptr<CFrame> frame;
    CChildFrame* document = nullptr;
    std::u16string nl;

    void SetUp() override {
        frame = std::make_unique<CFrame>(dialogs, dir.path() + u'/', ToplevelKind::CamlLight);
        // Set before the document is created; the expected texts below indent by two spaces per
        // level, this tabSize.
        frame->settings.startAtOnce = false;
        frame->settings.tabSize = 2;
        frame->resize(900, 700);
        frame->show();
        frame->activateWindow();
        // Waits for activation so that the focus given to the input pane below holds and the
        // Ctrl+J key clicks reach it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
        frame->dispatchCommand(IdNew);
        QCoreApplication::processEvents();
        document = frame->activeDocument();
        ASSERT_NE(document, nullptr);
        // Read once and used by lines(): with "\r\n", "a\nb" becomes four units, so positions
        // taken from lines(...).size() count both units of each line end.
        nl = document->inputPane().newline();
        document->inputPane().widget()->setFocus();
    }
    void TearDown() override {
        frame->quitting = true;
        frame.reset();
    }

    CInput& input() { return document->inputPane(); }
    // "\n" in a test text stands for the pane's own line end.
    std::u16string lines(std::u16string_view text) const {
        std::u16string result;
        for (char16_t c : text)
            if (c == u'\n')
                result += nl;
            else
                result += c;
        return result;
    }
    void setText(std::u16string_view text) {
        input().replaceRange(0, input().textLength(), lines(text), 0);
        document->tick();
    }
    // Collapses the selection to the caret and ticks before the key, so the command sees that
    // caret; ticks again so the undo label and history show the result.
    void ctrlJ(Pos caret) {
        input().setSelection(caret, caret);
        document->tick();
        QTest::keyClick(input().widget(), Qt::Key_J, Qt::ControlModifier);
        document->tick();
    }
    QString undoText() const { return frame->action(IdUndo)->text(); }
};

// Two complete phrases ending in ";;" followed by the unfinished "let z =", so tests can check
// which phrase the caret picks and what happens after the last ";;".
constexpr std::u16string_view twoPhrases =
    u"let f x =\nmatch x with\n| 0 -> 1\n| _ -> 2;;\nlet y = 3;;\nlet z =";

} // namespace

TEST_F(IndentCommand, CtrlJIndentsThePhraseAsOneUndoableAction) {
    setText(twoPhrases);
    const std::size_t entries = input().history().entryCount();
    // Caret 3 is inside "let" of the first phrase; only that phrase is reindented, and the text
    // after its ";;" stays as written.
    ctrlJ(3);
    const std::u16string indented = u"let f x =\n  match x with\n  | 0 -> 1\n  | _ -> 2;;";
    EXPECT_EQ(input().getText(), lines(std::u16string(indented) + u"\nlet y = 3;;\nlet z ="));
    // The caret ends just after the phrase's ";;", measured in pane units.
    EXPECT_EQ(input().getSelection(),
              std::make_pair(Pos(lines(indented).size()), Pos(lines(indented).size())));
    EXPECT_EQ(undoText(), QStringLiteral("Annuler Indenter\tCtrl+Z"));
    // The whole reindent is a single history entry, not one per line.
    EXPECT_EQ(input().history().entryCount(), entries + 1);
    EXPECT_TRUE(dialogs.warnings.empty());

    // Typing right after is a step of its own.
    QTest::keyClicks(input().widget(), QStringLiteral(" "));
    document->tick();
    EXPECT_EQ(undoText(), QStringLiteral("Annuler la frappe\tCtrl+Z"));
    frame->dispatchCommand(IdUndo);
    EXPECT_EQ(undoText(), QStringLiteral("Annuler Indenter\tCtrl+Z"));

    // One undo gives the phrase back as it was typed.
    frame->dispatchCommand(IdUndo);
    EXPECT_EQ(input().getText(), lines(twoPhrases));
    EXPECT_EQ(frame->action(IdRedo)->text(), QStringLiteral("Rétablir Indenter\tCtrl+Y, Ctrl+Maj+Z"));
    frame->dispatchCommand(IdRedo);
    EXPECT_EQ(input().getText(), lines(std::u16string(indented) + u"\nlet y = 3;;\nlet z ="));
}

TEST_F(IndentCommand, AnIndentedPhraseLeavesNoUndoStepAndTheCaretGoesToItsEnd) {
    const std::u16string_view text = u"let x = 1;;\nlet f x =\n  x + 1;;\nlet z";
    setText(text);
    const std::size_t entries = input().history().entryCount();
    const QString label = undoText();
    // With a one- or two-unit line end, 14 falls inside "let f x", the second phrase, which is
    // already indented.
    ctrlJ(14); // inside "let f x"
    EXPECT_EQ(input().getText(), lines(text));
    // Nothing changed, so no entry and the same label, yet the caret still moves to the phrase's
    // end.
    EXPECT_EQ(input().history().entryCount(), entries);
    EXPECT_EQ(undoText(), label);
    const Pos end = lines(u"let x = 1;;\nlet f x =\n  x + 1;;").size();
    EXPECT_EQ(input().getSelection(), std::make_pair(end, end));
}

TEST_F(IndentCommand, NothingHappensInAnEmptyPaneAndTheUnfinishedTextIsIndentedToo) {
    // An empty pane adds no history entry and raises no warning.
    ctrlJ(0);
    EXPECT_EQ(input().getText(), u"");
    EXPECT_EQ(input().history().entryCount(), 0u);
    EXPECT_TRUE(dialogs.warnings.empty());

    // After the last ";;": the item under the caret.
    setText(std::u16string(twoPhrases) + u"\n1");
    // Two units before the end of "let z =", between "z" and " ="; the unfinished item there runs
    // on to the appended "1", which gets indented.
    const Pos caret = lines(twoPhrases).size() - 2; // in "let z ="
    ctrlJ(caret);
    EXPECT_EQ(input().getText(), lines(std::u16string(twoPhrases) + u"\n  1"));
    EXPECT_TRUE(undoText().startsWith(QStringLiteral("Annuler Indenter")));
    EXPECT_TRUE(dialogs.warnings.empty());
}

TEST_F(IndentCommand, IndentAllTakesTheWholeDocumentInOneUndoStep) {
    const std::u16string_view text = u"let x =\n1;;\nlet f x =\nmatch x with\n| 0 -> 1\n"
                                     u"| _ -> 2\nlet g y =\ny";
    setText(text);
    input().setSelection(3, 3); // in "let x"
    document->tick();
    // Ctrl+Shift+J; the caret at 3 stays at 3 because the first line does not change.
    QTest::keyClick(input().widget(), Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier);
    document->tick();
    EXPECT_EQ(input().getText(), lines(u"let x =\n  1;;\nlet f x =\n  match x with\n"
                                       u"  | 0 -> 1\n  | _ -> 2\nlet g y =\n  y"));
    EXPECT_EQ(input().getSelection(), std::make_pair(Pos(3), Pos(3)));
    EXPECT_TRUE(undoText().startsWith(QStringLiteral("Annuler Indenter")));
    EXPECT_EQ(frame->action(IdIndentAll)->statusTip().isEmpty(), false);
    frame->dispatchCommand(IdUndo);
    document->tick();
    EXPECT_EQ(input().getText(), lines(text));
}

TEST_F(IndentCommand, FollowsTheDocumentsIndentationOptions) {
    setText(u"let f x =\nmatch x with\n| 0 ->\n1;;");
    // Both options are switched by dispatching their commands; the expected text puts "| 0 ->" at
    // two tabs and "1" at five.
    frame->dispatchCommand(IdTabIndent); // one tab per level
    frame->dispatchCommand(IdIndentFilters);
    ctrlJ(0);
    EXPECT_EQ(input().getText(), lines(u"let f x =\n\tmatch x with\n\t\t| 0 ->\n\t\t\t\t\t1;;"));
}

TEST_F(IndentCommand, OCamlDocumentsUseTheOCamlIndenterOnlyWhenAsked) {
    // A phrase the Caml Light indenter takes and the OCaml one refuses.
    const std::u16string_view broken = u"let x =\n1 end;;";
    frame->settings.toplevelKind = ToplevelKind::OCaml;
    ASSERT_TRUE(frame->settings.useOCamlIndenter); // on unless turned off
    // Turns the OCaml indenter off, so the Caml Light indenter accepts "end" below.
    frame->dispatchCommand(IdUseOCamlIndenter);
    setText(broken);
    ctrlJ(0);
    EXPECT_EQ(input().getText(), lines(u"let x =\n  1 end;;"));
    EXPECT_FALSE(frame->statusText(1).startsWith(QStringLiteral("erreur")));

    frame->dispatchCommand(IdUndo);
    // Undo restores the broken text, and the second dispatch turns the OCaml indenter back on.
    frame->dispatchCommand(IdUseOCamlIndenter);
    // A refused phrase adds no done step; the failure is reported in status bar field 1, not in a
    // dialog.
    const std::size_t entries = input().history().doneCount();
    ctrlJ(0);
    EXPECT_EQ(input().getText(), lines(broken));
    // Where the OCaml indenter gave up: at "end".
    EXPECT_EQ(frame->statusText(1), QStringLiteral("erreur d'indentation ligne 2, colonne 3"));
    EXPECT_TRUE(dialogs.warnings.empty());
    EXPECT_EQ(input().history().doneCount(), entries);
}

// Past the depth bound the Caml Light indenter indents what comes before, leaves the rest of
// the phrase as written, and the status bar says where it stopped.
TEST_F(IndentCommand, APhraseTooDeepIsIndentedUpToTheBoundAndThePlaceReported) {
    std::u16string deep = u"let d =\n";
    for (int i = 0; i < 300; ++i)
        deep += u"(";
    deep += u"1";
    for (int i = 0; i < 300; ++i)
        deep += u")";
    deep += u";;";
    setText(deep);
    ctrlJ(0);
    // deep.substr(8) drops "let d =\n", eight units before conversion, so the second line is
    // expected with a two-space indent and otherwise as written.
    EXPECT_EQ(input().getText(), lines(u"let d =\n  " + deep.substr(8)));
    EXPECT_EQ(frame->statusText(1), QStringLiteral("erreur d'indentation ligne 2, colonne 257"));
    EXPECT_TRUE(dialogs.warnings.empty());
}
