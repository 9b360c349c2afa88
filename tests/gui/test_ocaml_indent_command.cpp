// Ctrl+J through the real window on an OCaml document: the OCaml indenter re-indents the
// phrase under the caret as one undoable step, and a phrase it cannot parse is reported with
// its place in the status bar, with the text, the caret and the undo history as they were.

#include "FakeDialogs.h"

#include "app/CFrame.h"
#include "document/CChildFrame.h"
#include "panes/CInput.h"
#include "resources/CommandIds.h"

#include <QAction>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace ombrexa;

namespace {

struct OCamlIndentCommand : ::testing::Test {
    QTemporaryDir dir;
    FakeDialogs dialogs;
    std::unique_ptr<CFrame> frame;

    void SetUp() override {
        frame = std::make_unique<CFrame>(dialogs, dir.path() + u'/', ToplevelKind::OCaml);
        frame->settings.startAtOnce = false;
        frame->settings.toplevelKind = ToplevelKind::OCaml; // OCaml
        frame->settings.useOCamlIndenter = true;
        frame->settings.tabIndent = false;
        frame->settings.tabSize = 2;
        frame->settings.indentAfterIn = true;
        frame->settings.indentFilters = false;
        frame->resize(900, 700);
        frame->show();
    }
    void TearDown() override {
        frame->quitting = true;
        frame.reset();
    }

    // A new document holding the text, with the caret at `caret`.
    CChildFrame* documentWith(const std::u16string& text, Pos caret) {
        frame->dispatchCommand(IdNew);
        QCoreApplication::processEvents();
        CChildFrame* document = frame->activeDocument();
        CInput& input = document->inputPane();
        input.replaceText(0, 0, text);
        document->tick();
        input.setSelection(caret, caret);
        document->tick();
        input.widget()->setFocus();
        return document;
    }
    // The pane's text with "\n" line ends, whichever control shows it.
    static std::u16string textOf(CChildFrame* document) {
        std::u16string text = document->inputPane().getText();
        for (char16_t& c : text)
            if (c == u'\r') c = u'\n';
        return text;
    }
    void pressCtrlJ(CChildFrame* document) {
        QTest::keyClick(document->inputPane().widget(), Qt::Key_J, Qt::ControlModifier);
        document->tick();
    }
};

} // namespace

TEST_F(OCamlIndentCommand, CtrlJReindentsTheOCamlPhraseAsOneUndoableStep) {
    const std::u16string before = u"module M = struct\nlet f (type a) (x : a) =\nx\nend;;\n"
                                  u"let y =\n1;;";
    CChildFrame* document = documentWith(before, 3);
    const QString undoBefore = frame->action(IdUndo)->text();
    pressCtrlJ(document);

    const std::u16string first = u"module M = struct\n    let f (type a) (x: a) =\n    x\n"
                                 u"  end;;";
    EXPECT_EQ(textOf(document), first + u"\nlet y =\n1;;");
    EXPECT_TRUE(dialogs.warnings.empty());
    const auto [start, end] = document->inputPane().getSelection();
    EXPECT_EQ(start, end);
    EXPECT_EQ(start, static_cast<Pos>(first.size()));
    EXPECT_NE(frame->action(IdUndo)->text(), undoBefore);
    EXPECT_TRUE(frame->action(IdUndo)->text().startsWith(QStringLiteral("Annuler Indenter")));

    // One undo gives the phrase back as it was written.
    frame->dispatchCommand(IdUndo);
    document->tick();
    EXPECT_EQ(textOf(document), before);
    EXPECT_TRUE(frame->action(IdRedo)->text().startsWith(QStringLiteral("Rétablir Indenter")));
}

TEST_F(OCamlIndentCommand, ABrokenPhraseIsReportedAndLeavesEverythingAsItWas) {
    const std::u16string text = u"let ok = 1;;\nlet x = (1\n+ 2;;\nlet z = 3;;";
    CChildFrame* document = documentWith(text, 18);
    const QString undoBefore = frame->action(IdUndo)->text();
    const bool undoEnabled = frame->action(IdUndo)->isEnabled();
    const auto selectionBefore = document->inputPane().getSelection();

    pressCtrlJ(document);
    // Where the indenter gave up, in the status bar: the end of the unclosed bracket's phrase.
    EXPECT_TRUE(frame->statusText(1).startsWith(QStringLiteral("erreur d'indentation ligne ")));
    EXPECT_TRUE(dialogs.warnings.empty());
    EXPECT_EQ(textOf(document), text);
    EXPECT_EQ(document->inputPane().getSelection(), selectionBefore);
    EXPECT_EQ(frame->action(IdUndo)->text(), undoBefore);
    EXPECT_EQ(frame->action(IdUndo)->isEnabled(), undoEnabled);

    // Undo still takes back the typing, not an indentation.
    frame->dispatchCommand(IdUndo);
    document->tick();
    EXPECT_EQ(textOf(document), u"");
}

TEST_F(OCamlIndentCommand, WithoutTheOptionTheCamlLightIndenterTakesThePhrase) {
    frame->settings.useOCamlIndenter = false;
    CChildFrame* document = documentWith(u"let x = (1\n+ 2;;", 3);
    pressCtrlJ(document);
    // The Caml Light indenter never refuses a text.
    EXPECT_TRUE(dialogs.warnings.empty());
}
