// Errors marked where they are, through the real program's windows, with each
// real toplevel: OCaml from the system, and the Caml Light 0.82 kept beside
// the project. The Caml Light tests are skipped where its folder is missing.

#include "CamlLightFolder.h"
#include "../gui/FakeDialogs.h"

#include "app/CFrame.h"
#include "base/TextCodec.h"
#include "base/Unicode.h"
#include "document/CChildFrame.h"
#include "panes/CInput.h"
#include "resources/CommandIds.h"
#include "toplevel/COutput.h"
#include "toplevel/DocumentToplevel.h"
#include "toplevel/core/Distributions.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace ombrexa;

namespace {

struct Peer {
    const char* name;
    ToplevelKind kind;
    const char16_t* typeError; // the first words of the message of a type error
};

void PrintTo(const Peer& peer, std::ostream* out) {
    *out << peer.name;
}

class WindowDialogue {
  public:
    explicit WindowDialogue(ToplevelKind kind) {
        if (kind == ToplevelKind::CamlLight) rememberCamlLight(dir.path());
        frame = std::make_unique<CFrame>(dialogs, dir.path() + u'/', kind);
        frame->settings.toplevelKind = kind;
        frame->resize(900, 520);
        frame->show();
    }
    ~WindowDialogue() {
        frame->quitting = true;
        frame.reset();
    }

    CChildFrame* open() {
        frame->dispatchCommand(IdNew);
        document = frame->activeDocument();
        return document;
    }
    CInput& input() { return document->inputPane(); }
    QWidget* inputWidget() { return input().widget(); }

    // The output pane's text as a person reads it.
    std::u16string shown() {
        COutput& out = document->outputPane();
        std::u16string text = out.getText();
        if (out.usesBytes()) text = decodeBytes(narrowUnits(text), TextEncoding::Utf8);
        for (auto& c : text)
            if (c == u'\r') c = u'\n';
        return text;
    }
    std::size_t count(const std::u16string& piece) {
        const std::u16string all = shown();
        std::size_t found = 0;
        for (auto at = all.find(piece); at != std::u16string::npos; at = all.find(piece, at + 1))
            ++found;
        return found;
    }
    bool waitFor(const std::u16string& piece, std::size_t times = 1) {
        return QTest::qWaitFor([&] { return count(piece) >= times; }, 20000);
    }
    // A new line, the text, then Ctrl+Entrée as the user does it.
    void sendLine(const QString& text, bool newLine = true) {
        inputWidget()->setFocus();
        if (newLine) QTest::keyClick(inputWidget(), Qt::Key_Return);
        type(text);
        document->tick();
        QTest::keyClick(inputWidget(), Qt::Key_Return, Qt::ControlModifier);
    }
    // Each character as a key press that types it: the test library's key
    // clicks know no letter beyond ASCII.
    void type(const QString& text) {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(inputWidget(), &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(inputWidget(), &release);
        }
    }
    // The input pane's text in [start, end), as a person reads it.
    std::u16string inputText(Pos start, Pos end) {
        const std::u16string units = input().getTextRange(start, end - start);
        return input().usesBytes() ? decodeBytes(narrowUnits(units), TextEncoding::Utf8) : units;
    }

    QTemporaryDir dir;
    FakeDialogs dialogs;
    std::unique_ptr<CFrame> frame;
    CChildFrame* document = nullptr;
};

// With OMBREXA_MARK_SCREENSHOT set to a file name, the screen with the mark's
// tooltip, shown as hovering shows it, is saved there (the README's picture).
void saveScreenshotWithTooltip(WindowDialogue& w, const ErrorMark& mark) {
    const QByteArray picture = qgetenv("OMBREXA_MARK_SCREENSHOT");
    if (picture.isEmpty() || w.document->toplevel().documentKind != ToplevelKind::CamlLight) return;
    w.document->tick();
    w.input().setSelection(mark.start + 1, mark.start + 1);
    QWidget* editor = w.inputWidget();
    const QRect caret = editor->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    auto* area = qobject_cast<QAbstractScrollArea*>(editor);
    QWidget* viewport = area ? area->viewport() : editor;
    const QPoint point = viewport->mapFrom(editor, caret.center());
    w.input().setSelection(w.input().textLength(), w.input().textLength());
    w.document->tick();
    QHelpEvent help(QEvent::ToolTip, point, viewport->mapToGlobal(point));
    QApplication::sendEvent(viewport, &help);
    QTest::qWait(600);
    EXPECT_FALSE(QToolTip::text().isEmpty());
    const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
    EXPECT_TRUE(screen.copy(w.frame->frameGeometry()).save(QString::fromLocal8Bit(picture), "PNG"));
}

class MarkedErrors : public ::testing::TestWithParam<Peer> {
  protected:
    void SetUp() override {
        if (GetParam().kind == ToplevelKind::CamlLight && !camlLightPresent())
            GTEST_SKIP() << camlLightMissing();
        window = std::make_unique<WindowDialogue>(GetParam().kind);
    }
    void TearDown() override { window.reset(); }

    std::unique_ptr<WindowDialogue> window;
};

} // namespace

TEST_P(MarkedErrors, TypeErrorIsMarkedFoundWithF4AndFollowsEdits) {
    WindowDialogue& w = *window;
    ASSERT_NE(w.open(), nullptr);
    ASSERT_TRUE(w.document->toplevel().isRunning());
    ASSERT_TRUE(w.waitFor(u"#"));
    w.sendLine(QStringLiteral("let a = 1;;"), false);
    ASSERT_TRUE(w.waitFor(u"a : int = 1"));
    w.sendLine(QStringLiteral("let b = a + \"x\";;"));
    ASSERT_TRUE(w.waitFor(GetParam().typeError));

    CInput& input = w.input();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !input.marks().empty(); }, 5000)) << "no mark";
    ASSERT_EQ(input.marks().all().size(), 1u);
    ErrorMark mark = input.marks().all()[0];
    EXPECT_FALSE(mark.warning);
    EXPECT_EQ(w.inputText(mark.start, mark.end), u"\"x\"");
    EXPECT_NE(mark.message.find(GetParam().typeError), std::u16string::npos);
    const auto shownMarks = input.editorControl().shownErrorMarks();
    ASSERT_EQ(shownMarks.size(), 1u);
    EXPECT_EQ(shownMarks[0].start, mark.start);
    EXPECT_EQ(shownMarks[0].end, mark.end);
    EXPECT_EQ(input.toolTipAt(mark.start + 1),
              u"Erreur à la ligne 2 du fichier\u00A0:\n" + mark.message);
    saveScreenshotWithTooltip(w, mark);

    // F4 from the text's start takes the caret to the mark and tells the message.
    input.setSelection(0, 0);
    QTest::keyClick(w.inputWidget(), Qt::Key_F4);
    EXPECT_EQ(input.getSelection(), std::make_pair(mark.start, mark.start));
    w.document->tick();
    EXPECT_TRUE(w.frame->statusText(0).contains(QString::fromStdU16String(GetParam().typeError)))
        << w.frame->statusText(0).toStdString();

    // Text typed before the phrase keeps the mark on the same characters.
    input.setSelection(0, 0);
    QTest::keyClicks(w.inputWidget(), QStringLiteral("(* essai *) "));
    w.document->tick();
    ASSERT_EQ(input.marks().all().size(), 1u);
    mark = input.marks().all()[0];
    EXPECT_EQ(w.inputText(mark.start, mark.end), u"\"x\"");
    ASSERT_EQ(input.editorControl().shownErrorMarks().size(), 1u);
    EXPECT_EQ(input.editorControl().shownErrorMarks()[0].start, mark.start);

    // Double-clicking the message in the output pane goes there too.
    input.setSelection(0, 0);
    COutput& output = w.document->outputPane();
    // The message is ASCII: the same units in either control's convention.
    const auto outputPosition = output.getText().rfind(GetParam().typeError);
    ASSERT_NE(outputPosition, std::u16string::npos);
    output.setSelection(outputPosition, outputPosition);
    output.onDoubleClick();
    EXPECT_EQ(input.getSelection(), std::make_pair(mark.start, mark.start));

    // An edit inside the marked characters removes the mark.
    input.setSelection(mark.start + 1, mark.start + 1);
    QTest::keyClicks(w.inputWidget(), QStringLiteral("y"));
    w.document->tick();
    EXPECT_TRUE(input.marks().empty());
    EXPECT_TRUE(input.editorControl().shownErrorMarks().empty());
}

TEST_P(MarkedErrors, WarningIsMarkedAndSendingAgainRenewsIt) {
    WindowDialogue& w = *window;
    ASSERT_NE(w.open(), nullptr);
    ASSERT_TRUE(w.waitFor(u"#"));
    w.sendLine(QStringLiteral("let f x = match x with 0 -> 1;;"), false);
    ASSERT_TRUE(w.waitFor(u"f : int -> int = <fun>"));
    CInput& input = w.input();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !input.marks().empty(); }, 5000)) << "no mark";
    ASSERT_EQ(input.marks().all().size(), 1u);
    const ErrorMark mark = input.marks().all()[0];
    EXPECT_TRUE(mark.warning);
    EXPECT_EQ(w.inputText(mark.start, mark.end), u"match x with 0 -> 1");

    // The same phrase sent again: its old mark goes, the new answer's comes.
    input.setSelection(3, 3);
    QTest::keyClick(w.inputWidget(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(w.waitFor(u"f : int -> int = <fun>", 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return input.marks().all().size() == 1; }, 5000));
    const ErrorMark renewed = input.marks().all()[0];
    EXPECT_EQ(renewed.start, mark.start);
    EXPECT_EQ(renewed.end, mark.end);
    EXPECT_TRUE(renewed.warning);
    EXPECT_EQ(renewed.message, mark.message);
}

// Phrases queued together, as opening a file queues them: their answers
// gather out of sight while the next ones go, and each error still gets its
// mark once shown.
TEST_P(MarkedErrors, EachPhraseOfAWholeTextGetsItsMarks) {
    WindowDialogue& w = *window;
    ASSERT_NE(w.open(), nullptr);
    ASSERT_TRUE(w.waitFor(u"#"));
    CInput& input = w.input();
    input.replaceText(0, 0,
                      u"let a = 1 + \"x\";;\nlet b = 2;;\nlet c = 3 + \"yy\";;\nlet d = 4;;\n");
    w.document->tick();
    w.document->toplevel().enqueuePhrases(input.getText(), Pos(0));
    ASSERT_TRUE(w.waitFor(u"d : int = 4"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return input.marks().all().size() == 2; }, 5000))
        << input.marks().all().size() << " marks";
    EXPECT_EQ(w.inputText(input.marks().all()[0].start, input.marks().all()[0].end), u"\"x\"");
    EXPECT_EQ(w.inputText(input.marks().all()[1].start, input.marks().all()[1].end), u"\"yy\"");
}

// A long queue: the answers that gather while the next phrases go are marked
// each time the output is shown, not all at once after the last phrase.
TEST_P(MarkedErrors, ErrorIsMarkedWhilePhrasesStillGo) {
    WindowDialogue& w = *window;
    ASSERT_NE(w.open(), nullptr);
    ASSERT_TRUE(w.waitFor(u"#"));
    CInput& input = w.input();
    std::u16string text = u"let a = 1 + \"x\";;\n";
    for (int k = 0; k < 4000; ++k)
        text += u"let b = " + QString::number(k).toStdU16String() + u";;\n";
    input.replaceText(0, 0, text);
    w.document->tick();
    DocumentToplevel& session = w.document->toplevel();
    session.enqueuePhrases(input.getText(), Pos(0));
    std::size_t sentWhenMarked = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            sentWhenMarked = session.sentCount;
            return !input.marks().empty();
        },
        20000));
    EXPECT_LT(sentWhenMarked, session.phraseQueue.size()) << "the mark waited for the whole queue";
    EXPECT_EQ(w.inputText(input.marks().all()[0].start, input.marks().all()[0].end), u"\"x\"");
}

// A flood of numbered lines, then an error and an answer: the pane ends with
// the flood's last lines, every one of them, in order, then the echoes, the
// answers and the mark of the error, as if the flood had been short.
TEST_P(MarkedErrors, AfterAFloodTheLastLinesEchoesAndMarksAreAllThere) {
    WindowDialogue& w = *window;
    ASSERT_NE(w.open(), nullptr);
    ASSERT_TRUE(w.waitFor(u"#"));
    CInput& input = w.input();
    const std::u16string filler(90, u'o');
    input.replaceText(0, 0,
                      u"for i = 1 to 100000 do print_int i; print_string \" " + filler +
                          u"\\n\" done;;\nlet a = 1 + \"x\";;\nlet b = 2;;\n");
    w.document->tick();
    DocumentToplevel& session = w.document->toplevel();
    session.enqueuePhrases(input.getText(), Pos(0));
    COutput& output = w.document->outputPane();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return output.allShown() && w.count(u"b : int = 2") == 1; }, 120000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return input.marks().all().size() == 1; }, 5000))
        << input.marks().all().size() << " marks";
    EXPECT_EQ(w.inputText(input.marks().all()[0].start, input.marks().all()[0].end), u"\"x\"");
    EXPECT_LE(output.textLength(), COutput::maxPaneLength);

    const std::u16string all = w.shown();
    const std::u16string line = u" " + filler + u"\n";
    const auto floodEnd = all.find(u"100000" + line);
    ASSERT_NE(floodEnd, std::u16string::npos);
    // Every numbered line the pane still holds follows the one before it.
    const auto firstWhole = all.find(u'\n') + 1;
    std::u16string_view rest = std::u16string_view(all).substr(firstWhole);
    int expected = -1, lines = 0;
    while (!rest.empty() && rest.find(line) != std::u16string_view::npos &&
           rest.substr(0, rest.find(u'\n') + 1).ends_with(line)) {
        const int number = std::stoi(std::string(rest.begin(), rest.begin() + rest.find(u' ')));
        if (expected >= 0) {
            ASSERT_EQ(number, expected) << "a line of the flood is lost or doubled";
        }
        expected = number + 1;
        ++lines;
        rest.remove_prefix(rest.find(u'\n') + 1);
    }
    EXPECT_EQ(expected, 100001);
    EXPECT_GT(lines, 10000) << "the pane keeps its last megabytes";

    // After it: the flood's answer, then the two echoes with their answers.
    const std::u16string after = all.substr(floodEnd + 6 + line.size());
    EXPECT_TRUE(after.starts_with(u"- : unit = ()\n")) << QString::fromStdU16String(after).toStdString();
    const auto echoA = after.find(u"let a = 1 + \"x\";;\n");
    const auto echoB = after.find(u"let b = 2;;\n");
    ASSERT_NE(echoA, std::u16string::npos);
    ASSERT_NE(echoB, std::u16string::npos);
    EXPECT_LT(echoA, after.find(GetParam().typeError));
    EXPECT_LT(after.find(GetParam().typeError), echoB);
    const EchoRecords& records = output.echoRecords();
    ASSERT_EQ(records.size(), 3u);
    for (std::size_t k : {1u, 2u}) {
        ASSERT_TRUE(records.holds(k));
        const std::u16string echo = k == 1 ? u"let a = 1 + \"x\";;" : u"let b = 2;;";
        const std::u16string units = output.getTextRange(Pos(records[k].position), echo.size());
        EXPECT_EQ(units, output.usesBytes() ? widenBytes(utf16ToUtf8(echo)) : echo) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Toplevels, MarkedErrors,
                         ::testing::Values(Peer{"OCaml", ToplevelKind::OCaml,
                                                u"Error: This expression has type string"},
                                           Peer{"CamlLight", ToplevelKind::CamlLight,
                                                u"Cette expression est de type string,"}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the Caml Light toplevel shows a front end: its banner, answers without
// "val", French errors in ISO 8859-1, the "#" prompt and no continuation
// prompt, and a loop interrupted twice in a row.
TEST(CamlLightWindow, BannerAnswersFrenchErrorsAndTwoInterrupts) {
    if (!camlLightPresent())
        GTEST_SKIP() << camlLightMissing();
    WindowDialogue w(ToplevelKind::CamlLight);
    ASSERT_NE(w.open(), nullptr);
    ASSERT_EQ(w.document->toplevel().documentKind, ToplevelKind::CamlLight);
    ASSERT_TRUE(w.waitFor(u">       Caml Light version 0.82\n"));
    ASSERT_TRUE(w.waitFor(u"\n#"));

    w.sendLine(QStringLiteral("let x = 42;;"), false);
    ASSERT_TRUE(w.waitFor(u"let x = 42;;\nx : int = 42\n#"));
    w.sendLine(QStringLiteral("let s = \"été\";;"));
    ASSERT_TRUE(w.waitFor(u"s : string = \"été\"\n#"));

    // A phrase of two lines: the answer follows the echo with no prompt spaces.
    QTest::keyClick(w.inputWidget(), Qt::Key_Return);
    w.type(QStringLiteral("let f y ="));
    w.sendLine(QStringLiteral("y + 1;;"));
    ASSERT_TRUE(w.waitFor(u"let f y =\nf : int -> int = <fun>\n#"))
        << QString::fromStdU16String(w.shown()).toStdString();

    w.sendLine(QStringLiteral("let z = 1 +;;"));
    ASSERT_TRUE(
        w.waitFor(u"Entrée interactive:\n>let z = 1 +;;\n>           ^^\nErreur de syntaxe.\n#"));

    // Ctrl+K twice in a row: each stops its loop and brings the prompt back.
    w.sendLine(QStringLiteral("let rec boucle n = boucle (n + 1);;"));
    ASSERT_TRUE(w.waitFor(u"boucle : int -> 'a = <fun>"));
    for (std::size_t round = 1; round <= 2; ++round) {
        w.sendLine(QStringLiteral("boucle 0;;"));
        ASSERT_TRUE(w.waitFor(u"boucle 0;;\n", round));
        QTest::qWait(200);
        QTest::keyClick(w.inputWidget(), Qt::Key_K, Qt::ControlModifier);
        ASSERT_TRUE(w.waitFor(u"Interruption.", round)) << "round " << round;
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return w.document->outputPane().endsWithPrompt(); }, 5000));
    }
    w.sendLine(QStringLiteral("x + 1;;"));
    EXPECT_TRUE(w.waitFor(u"- : int = 43"));
}
