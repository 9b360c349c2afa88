// The whole road of a phrase through the real program's windows: a key in the
// input pane, the menu's accelerator, the frame, the document window, the real
// OCaml toplevel and back into the output pane.

#include "../gui/FakeDialogs.h"

#include "app/CFrame.h"
#include "base/TextCodec.h"
#include "document/CChildFrame.h"
#include "panes/CInput.h"
#include "resources/CommandIds.h"
#include "toplevel/COutput.h"
#include "toplevel/DocumentToplevel.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace ombrexa;

namespace {

// Each test gets its own temporary folder, fake dialogs and a shown frame. The frame is given the
// folder path with a trailing slash and the OCaml toplevel kind, and the OCaml kind is also set
// again in its settings.
struct FrameDialogue : ::testing::Test {
    QTemporaryDir dir;
    FakeDialogs dialogs;
    std::unique_ptr<CFrame> frame;

    void SetUp() override {
        frame = std::make_unique<CFrame>(dialogs, dir.path() + u'/', ToplevelKind::OCaml);
        frame->settings.toplevelKind = ToplevelKind::OCaml;
        frame->show();
    }
    void TearDown() override {
        // The flag is set before the frame is destroyed, so its destruction already runs with
        // quitting true.
        frame->quitting = true;
        frame.reset();
    }

    // The output pane's text as a person reads it.
    static std::u16string shown(CChildFrame* document) {
        COutput& out = document->outputPane();
        std::u16string text = out.getText();
        // A byte pane's units are narrowed back to bytes and decoded as UTF-8, so accented text
        // compares as characters. Carriage returns then become line feeds, so expected pieces can
        // use "\n" whatever the pane used; "a\r\nb" reads as "a\n\nb".
        if (out.usesBytes()) text = decodeBytes(narrowUnits(text), TextEncoding::Utf8);
        for (auto& c : text)
            if (c == u'\r') c = u'\n';
        return text;
    }
    // The whole pane is read again every 20 ms, for at most ms (20000 gives 1000 tries). qWait
    // keeps the event loop turning so the toplevel's output can arrive between tries. On time-out
    // it returns false.
    static bool waitFor(CChildFrame* document, const std::u16string& piece, int ms = 20000) {
        for (int waited = 0; waited < ms; waited += 20) {
            if (shown(document).find(piece) != std::u16string::npos) return true;
            QTest::qWait(20);
        }
        return false;
    }
};

} // namespace

TEST_F(FrameDialogue, CtrlEnterSendsThePhraseUnderTheCaret) {
    frame->dispatchCommand(IdNew);
    CChildFrame* document = frame->activeDocument();
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(document->toplevel().isRunning());
    // The prompt "# " must be shown before anything is typed, so the phrase reaches a toplevel
    // that is ready for it.
    ASSERT_TRUE(waitFor(document, u"# "));

    QWidget* input = document->inputPane().widget();
    input->setFocus();
    QTest::keyClicks(input, QStringLiteral("let x = 1;;"));
    document->tick();
    QTest::keyClick(input, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitFor(document, u"val x : int = 1"));
    // Interrupt stays enabled while the toplevel runs; after Stop it must be disabled.
    EXPECT_TRUE(frame->action(IdInterrupt)->isEnabled());

    // The next phrase, after a line end, goes with the next Ctrl+Enter.
    QTest::keyClick(input, Qt::Key_Return);
    // A plain Return only ends the line, and Ctrl+Enter must send this second phrase, not the
    // first again. With x = 1, carre (1 + 2) gives 9.
    QTest::keyClicks(input, QStringLiteral("let carre y = y * y in carre (x + 2);;"));
    document->tick();
    QTest::keyClick(input, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitFor(document, u"- : int = 9"));
    // A screenshot is taken only when the variable names a file to save it to.
    const QByteArray picture = qgetenv("OMBREXA_SESSION_SCREENSHOT");
    if (!picture.isEmpty()) {
        document->tick();
        EXPECT_TRUE(frame->grab().save(QString::fromLocal8Bit(picture), "PNG"));
    }

    frame->dispatchCommand(IdStop);
    // The end message has a non-breaking space before "!" and ends with a line end.
    ASSERT_TRUE(waitFor(document, u"Caml a quitté\u00A0!\n"));
    EXPECT_FALSE(frame->action(IdInterrupt)->isEnabled());
}

TEST_F(FrameDialogue, OpeningASourceFileEvaluatesItPhraseByPhrase) {
    QFile file(dir.path() + QStringLiteral("/tp.ml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Four phrases with a comment between them. The escaped bytes must come back as "été" in the
    // output, which checks that the file is read as UTF-8.
    file.write(
        "let a = 20;;\n(* un commentaire *)\nlet b = a + 1;;\nlet s = \"\xC3\xA9t\xC3\xA9\";;\n");
    file.close();
    frame->openPath(file.fileName());
    CChildFrame* document = frame->activeDocument();
    ASSERT_NE(document, nullptr);
    // 21 = a + 1 with a = 20 shows that the phrases ran in file order, each seeing the earlier
    // ones.
    EXPECT_TRUE(waitFor(document, u"val b : int = 21"));
    EXPECT_TRUE(waitFor(document, u"val s : string = \"été\""));
    // Evaluating the opened file must not mark the document as changed.
    EXPECT_FALSE(document->isModified());

    // An interface file starts no toplevel.
    QFile mli(dir.path() + QStringLiteral("/tp.mli"));
    ASSERT_TRUE(mli.open(QIODevice::WriteOnly));
    mli.write("val a : int\n");
    mli.close();
    frame->openPath(mli.fileName());
    // The .mli window is now the active document.
    EXPECT_FALSE(frame->activeDocument()->toplevel().isRunning());
}

// A toplevel whose window is behind another goes on: what it writes reaches its
// pane, which follows the end of the text, while the other window stays in front.
TEST_F(FrameDialogue, BackgroundWindowShowsItsToplevelsOutputAsItArrives) {
    frame->dispatchCommand(IdNew);
    CChildFrame* back = frame->activeDocument();
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(waitFor(back, u"# "));
    QWidget* input = back->inputPane().widget();
    input->setFocus();
    QTest::keyClicks(input, QStringLiteral("for i = 1 to 300 do print_endline \"ligne\" done;;"));
    back->tick();
    QTest::keyClick(input, Qt::Key_Return, Qt::ControlModifier);

    frame->dispatchCommand(IdNew);
    CChildFrame* front = frame->activeDocument();
    ASSERT_NE(front, back);
    ASSERT_TRUE(waitFor(back, u"- : unit = ()\n# "));
    EXPECT_EQ(frame->activeDocument(), front) << "the other window stayed in front";
    const std::u16string text = shown(back);
    std::size_t lines = 0;
    for (auto at = text.find(u"ligne\n"); at != std::u16string::npos;
         at = text.find(u"ligne\n", at + 1))
        ++lines;
    EXPECT_EQ(lines, 300u);

    COutput& out = back->outputPane();
    EditorControl& control = out.editorControl();
    EXPECT_GT(control.firstVisiblePos(), Pos(0)) << "the pane scrolled as it filled";
    EXPECT_GE(out.lineFromPos(control.lastVisiblePos()) + 1, out.lineFromPos(out.textLength()))
        << "its last line is on screen";
}
