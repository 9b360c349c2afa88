// Indentation in the input pane on both edit controls: Ctrl+J in the
// unfinished text after the last ";;", "Indenter tout" as one undo step, the
// column Entrée gives the new line, and the lines that a closing word or
// bracket typed at their start moves to their place. The window's keys for
// the two commands are tried in test_indent_command.cpp.

#include "ControlKinds.h"

#include "panes/CInput.h"
#include "panes/PaneHost.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace ombrexa;

namespace {

// The document window's part: the indenter and its options, and whether the
// pane indents as the user types.
class TypingHost : public PaneHost {
  public:
    int tabSize() const override { return 2; }
    bool syntaxColouring() const override { return true; }
    QFont inputFont() const override { return QFont("Monospace", 10); }
    QFont outputFont() const override { return QFont("Monospace", 10); }
    std::vector<Colour> inputColourSlots() const override {
        return std::vector<Colour>(10, 0x808080);
    }
    std::vector<Colour> outputColourSlots() const override { return {0, 0x80, 0xFF}; }
    Colour selectionBackground() const override { return 0xB47D64; }
    bool darkMode() const override { return false; }
    void paneFocused(CRichEdit*) override {}
    void undoLabelsChanged() override {}
    void sendFromKeypad() override {}
    std::optional<TypingIndentation> typingIndentation() override {
        if (!indentWhileTyping) return std::nullopt;
        return TypingIndentation{kind, indentOptionsFrom(false, 2, true, false)};
    }

    bool indentWhileTyping = true;
    IndenterKind kind = IndenterKind::CamlLight;
};

class IndentWhileTyping : public ::testing::TestWithParam<ControlKind> {
  protected:
    void SetUp() override {
        std::unique_ptr<EditorControl> control = GetParam().make(nullptr);
        if (!control) GTEST_SKIP() << "no Scintilla plugin in this build";
        pane = std::make_unique<CInput>(&host, std::move(control));
        nl = pane->newline();
        pane->undoHistory.resumeRecording();
    }

    CInput& input() { return *pane; }
    // "\n" in a test text stands for the pane's own line end.
    std::u16string lines(std::u16string_view text) const {
        std::u16string result;
        for (char16_t c : text)
            result += c == u'\n' ? nl : std::u16string(1, c);
        return result;
    }
    // The text as after loading a file: not recorded, recording on from here.
    void setText(std::u16string_view text, Pos caret) {
        pane->undoHistory.clearHistory();
        pane->replaceRange(0, pane->textLength(), lines(text), 0);
        pane->detectChange();
        pane->undoHistory.resumeRecording();
        pane->setSelection(caret, caret);
    }
    void setText(std::u16string_view text) { setText(text, lines(text).size()); }
    // Keys typed by the user, then the tick's change detection.
    void keys(const QString& typed) {
        QTest::keyClicks(pane->widget(), typed);
        pane->detectChange();
    }
    CInput::IndentOutcome ctrlJ() { return pane->indentPhrase(host.kind, options); }
    CInput::IndentOutcome indentAll() { return pane->indentAll(host.kind, options); }
    void undo() {
        pane->undo();
        pane->detectChange();
    }
    Pos caret() { return pane->getSelection().first; }
    // The caret's column (from 0) on its line.
    Pos caretColumn() { return caret() - pane->lineStart(pane->lineFromPos(caret())); }

    TypingHost host;
    IndentOptions options = indentOptionsFrom(false, 2, true, false);
    std::unique_ptr<CInput> pane;
    std::u16string nl;
};

constexpr std::u16string_view tailText = u"let a = 1;;\n"
                                         u"let f x =\n"
                                         u"match x with\n"
                                         u"| 0 -> 1\n"
                                         u"| _ -> 2\n"
                                         u"let g y =\n"
                                         u"y + 1\n";

} // namespace

TEST_P(IndentWhileTyping, CtrlJIndentsTheItemUnderTheCaretAfterTheLastTerminator) {
    setText(tailText, lines(u"let a = 1;;\nlet f x =\nmatch").size());
    EXPECT_EQ(ctrlJ(), CInput::IndentOutcome::Replaced);
    // Only f: the phrase before and the item after stay as they were.
    EXPECT_EQ(input().getText(), lines(u"let a = 1;;\n"
                                       u"let f x =\n"
                                       u"  match x with\n"
                                       u"  | 0 -> 1\n"
                                       u"  | _ -> 2\n"
                                       u"let g y =\n"
                                       u"y + 1\n"));
    EXPECT_EQ(pane->undoHistory.undoKind(), UndoKind::Indent);
    // The caret goes to the next item, so that Ctrl+J again takes it.
    EXPECT_EQ(caret(), lines(u"let a = 1;;\nlet f x =\n  match x with\n  | 0 -> 1\n"
                             u"  | _ -> 2\n")
                           .size());
    EXPECT_EQ(ctrlJ(), CInput::IndentOutcome::Replaced);
    EXPECT_TRUE(input().getText().ends_with(lines(u"let g y =\n  y + 1\n")));

    undo();
    undo();
    EXPECT_EQ(input().getText(), lines(tailText));
}

TEST_P(IndentWhileTyping, CtrlJOnASelectionIndentsOnlyItsLines) {
    setText(tailText);
    // From inside "match x with" to inside "| 0 -> 1": two lines of f.
    const Pos from = lines(u"let a = 1;;\nlet f x =\nmat").size();
    const Pos to = lines(u"let a = 1;;\nlet f x =\nmatch x with\n| 0").size();
    input().setSelection(from, to);
    EXPECT_EQ(ctrlJ(), CInput::IndentOutcome::Replaced);
    EXPECT_EQ(input().getText(), lines(u"let a = 1;;\n"
                                       u"let f x =\n"
                                       u"  match x with\n"
                                       u"  | 0 -> 1\n"
                                       u"| _ -> 2\n"
                                       u"let g y =\n"
                                       u"y + 1\n"));
    undo();
    EXPECT_EQ(input().getText(), lines(tailText));
}

TEST_P(IndentWhileTyping, IndentAllIsOneUndoStepAndKeepsTheCaretOnItsToken) {
    const std::u16string_view text = u"let a =\n1;;\nlet f x =\nmatch x with\n| 0 -> 1\n"
                                     u"| _ -> 2\nlet g y =\ny + 1\n";
    // The caret just before the "2" of "| _ -> 2".
    setText(text, lines(u"let a =\n1;;\nlet f x =\nmatch x with\n| 0 -> 1\n| _ -> ").size());
    const std::size_t entries = input().history().doneCount();
    EXPECT_EQ(indentAll(), CInput::IndentOutcome::Replaced);
    const std::u16string_view indented = u"let a =\n  1;;\nlet f x =\n  match x with\n"
                                         u"  | 0 -> 1\n  | _ -> 2\nlet g y =\n  y + 1\n";
    EXPECT_EQ(input().getText(), lines(indented));
    EXPECT_EQ(input().getText().substr(caret(), 1), u"2");
    EXPECT_EQ(input().history().doneCount(), entries + 1);
    EXPECT_EQ(pane->undoHistory.undoKind(), UndoKind::Indent);

    undo();
    EXPECT_EQ(input().getText(), lines(text));
}

TEST_P(IndentWhileTyping, EntreeAndClosingKeysPutTheLineAtTheIndentersColumn) {
    struct Case {
        const char* name;
        std::u16string_view before; // the text, the caret at its end
        const char* typed;          // typed after the text; "\n" is Entrée
        Pos column;                 // the caret's column afterwards
        std::u16string_view after;  // the text afterwards
    };
    const Case cases[] = {
        {"Entrée after let f x =", u"let f x =", "\n", 2, u"let f x =\n  "},
        {"Entrée after match x with", u"let f x =\n  match x with", "\n", 2,
         u"let f x =\n  match x with\n  "},
        {"Entrée after a case", u"let f x =\n  match x with\n  | 0 -> 1", "\n", 4,
         u"let f x =\n  match x with\n  | 0 -> 1\n    "},
        {"| at the start of a line", u"let f x =\n  match x with\n  | 0 -> 1\n    ", "|", 3,
         u"let f x =\n  match x with\n  | 0 -> 1\n  |"},
        {"Entrée right after ;;", u"let a = 1;;", "\n", 0, u"let a = 1;;\n"},
        {"else once complete", u"let f x =\n  if x then 1\n      else", " ", 7,
         u"let f x =\n  if x then 1\n  else "},
        {"a longer word is left alone", u"let f x =\n  if x then 1\n      elsewhere", " ", 16,
         u"let f x =\n  if x then 1\n      elsewhere "},
        {") at the start of a line", u"let l = (1 +\n  2\n      ", ")", 3,
         u"let l = (1 +\n  2\n  )"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setText(c.before);
        keys(QString::fromUtf8(c.typed).replace(u'\n', u'\r'));
        EXPECT_EQ(input().getText(), lines(c.after));
        EXPECT_EQ(caretColumn(), c.column);
    }
}

TEST_P(IndentWhileTyping, UndoTakesTheTypingBackLineByLineWithItsIndentation) {
    setText(u"");
    keys(QStringLiteral("let f x =\rmatch x with\r|"));
    const std::u16string typed = lines(u"let f x =\n  match x with\n  |");
    EXPECT_EQ(input().getText(), typed);
    // The "|" line, then "match x with" with its line end, then the first line.
    const std::u16string_view steps[] = {u"let f x =\n  match x with\n  ", u"let f x =\n  ",
                                         u""};
    for (std::u16string_view step : steps) {
        undo();
        EXPECT_EQ(input().getText(), lines(step));
    }
}

TEST_P(IndentWhileTyping, WithoutIndentingWhileTypingEntreeCopiesTheBlanks) {
    host.indentWhileTyping = false;
    setText(u"let f x =\n  match x with\n  | 0 -> 1\n    ");
    keys(QStringLiteral("|\r"));
    EXPECT_EQ(input().getText(), lines(u"let f x =\n  match x with\n  | 0 -> 1\n    |\n    "));
}

TEST_P(IndentWhileTyping, ABrokenTextCopiesTheBlanksOfTheLineBefore) {
    // Refused by the OCaml indenter whatever ends it: "=" then "]".
    host.kind = IndenterKind::OCaml;
    setText(u"let x =\n   ] 1 =");
    keys(QStringLiteral("\r"));
    EXPECT_EQ(input().getText(), lines(u"let x =\n   ] 1 =\n   "));
}

INSTANTIATE_TEST_SUITE_P(Controls, IndentWhileTyping, ::testing::ValuesIn(controlKinds),
                         [](const auto& info) { return std::string(info.param.name); });
