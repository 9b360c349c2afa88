#include "ControlKinds.h"
#include "ControlRuns.h"
#include "FakeDialogs.h"

#include "app/CFrame.h"
#include "document/CChildFrame.h"
#include "document/TypeAssist.h"
#include "panes/CInput.h"
#include "panes/CompletionPopup.h"
#include "resources/CommandIds.h"
#include "toplevel/COutput.h"
#include "toplevel/DocumentToplevel.h"
#include "toplevel/core/Distributions.h"
#include "toplevel/core/ToplevelProcess.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

using namespace ombrexa;

// The types under the mouse and at the caret, the background check's error
// marks and the completion list, in a whole document window, on both edit
// controls. The check runs the real compiler; the answers come from the
// stand-in toplevel, which answers as either toplevel does.

namespace {

bool haveOcamlc() {
    return std::system("command -v ocamlc >/dev/null 2>&1") == 0;
}

struct TypesFixture : ::testing::TestWithParam<ControlKind> {
    QTemporaryDir dir;
    FakeDialogs dialogs;
    std::unique_ptr<CFrame> frame;
    CChildFrame* document = nullptr;

    bool runsHere() { return runsOnControlHere(GetParam()); }

    void open(ToplevelKind kind, const std::string& standIn = "defines",
              const std::string& style = "") {
        if (kind == ToplevelKind::CamlLight) {
            // An installation to find, whose toplevel the stand-in plays.
            QDir(dir.path()).mkpath(QStringLiteral("cl/lib/caml-light"));
            QFile(dir.path() + QStringLiteral("/cl/lib/caml-light/camltop"))
                .open(QIODevice::WriteOnly);
            QFile base(dir.path() + QStringLiteral("/camlbase.txt"));
            if (base.open(QIODevice::WriteOnly))
                base.write(QFile::encodeName(dir.path()) + "/cl\r\n");
        }
        frame = std::make_unique<CFrame>(dialogs, dir.path() + u'/', kind);
        frame->settings.startAtOnce = false;
        frame->settings.toplevelKind = kind;
        frame->resize(900, 700);
        frame->show();
        frame->startContext().launcher = [standIn, style](ToplevelProcess& process,
                                                          const LaunchCommand&) {
            LaunchCommand command;
            command.argv = {std::string(OMBREXA_BIN_DIR) + "/stand_in_toplevel", standIn};
            if (!style.empty()) command.argv.push_back(style);
            return launch(process, command);
        };
        frame->dispatchCommand(IdNew);
        QCoreApplication::processEvents();
        document = frame->activeDocument();
        ASSERT_NE(document, nullptr);
    }
    void TearDown() override {
        if (!frame) return;
        frame->quitting = true;
        frame.reset();
    }
    CInput& input() { return document->inputPane(); }
    QWidget* editor() { return input().widget(); }
    void type(const QString& text) {
        editor()->setFocus();
        QTest::keyClicks(editor(), text);
        document->tick();
    }
    void setText(const std::u16string& text) {
        input().replaceText(0, input().textLength(), text);
        document->tick();
    }
    Pos find(const std::u16string& piece, std::size_t from = 0) {
        return Pos(input().getText().find(piece, from));
    }
    // Sends the text up to its end, as Ctrl+Entrée does, and waits for the answer.
    void sendAll() {
        const std::size_t before = document->toplevel().answerTypes.all().size();
        input().setSelection(0, input().textLength());
        frame->dispatchCommand(IdSend);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                document->tick();
                return document->toplevel().isRunning() && !document->toplevel().phrasesWaiting() &&
                       document->outputPane().endsWithPrompt() &&
                       document->toplevel().answerTypes.all().size() != before;
            },
            10000));
        document->tick();
    }
    // The tooltip of the input pane over a position, as hovering asks for it.
    QString hover(Pos position) {
        QToolTip::hideText();
        const std::optional<QPoint> global = input().editorControl().pointOfPosition(position);
        if (!global) return {};
        auto* area = qobject_cast<QAbstractScrollArea*>(editor());
        QWidget* viewport = area ? area->viewport() : editor();
        const QPoint point = viewport->mapFromGlobal(*global) + QPoint(3, -4);
        QHelpEvent help(QEvent::ToolTip, point, viewport->mapToGlobal(point));
        QApplication::sendEvent(viewport, &help);
        return QToolTip::text();
    }
    bool waitForCheck() {
        return QTest::qWaitFor(
            [&] {
                document->tick();
                return document->typeAssist().checkCurrent();
            },
            20000);
    }
    QString statusText() { return frame->statusText(0); }
    // The pane's text with "\n" line ends, whichever control holds it.
    std::u16string text() {
        std::u16string all = input().getText();
        std::replace(all.begin(), all.end(), u'\r', u'\n');
        return all;
    }
};

// Both toplevels' answers give the names they define their types, under the
// mouse (tooltip and status bar) and at the caret; a later answer wins.
TEST_P(TypesFixture, AnswersGiveTheTypesOfTheNamesTheyDefine) {
    if (!runsHere()) return;
    for (const bool camlLight : {false, true}) {
        SCOPED_TRACE(camlLight ? "Caml Light" : "OCaml");
        open(camlLight ? ToplevelKind::CamlLight : ToplevelKind::OCaml, "defines",
             camlLight ? "camllight" : "");
        // The answers alone speak here.
        document->typeAssist().setCheckEnabled(false);
        setText(u"let fact = fun;;\n");
        sendAll();
        EXPECT_EQ(hover(find(u"fact") + 1), QStringLiteral("fact : int -> int"));
        EXPECT_EQ(statusText(), QStringLiteral("fact : int -> int"));

        setText(u"let fact = fun;;\nlet fact = \"now a string\";;\n");
        input().setSelection(find(u"\nlet fact") + 1, input().textLength());
        frame->dispatchCommand(IdSend);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                document->tick();
                return document->toplevel().answerTypes.typeOf(u"fact") == u"string";
            },
            10000));
        EXPECT_EQ(hover(find(u"fact") + 2), QStringLiteral("fact : string"));
        // Ctrl+T: the caret just after the name names it; a blank has none.
        input().setSelection(find(u"fact") + 4, find(u"fact") + 4);
        frame->dispatchCommand(IdTypeAtCaret);
        EXPECT_EQ(statusText(), QStringLiteral("fact : string"));
        input().setSelection(find(u"\"now") + 3, find(u"\"now") + 3);
        frame->dispatchCommand(IdTypeAtCaret);
        EXPECT_EQ(statusText(), QStringLiteral("Aucun type connu à cette position"));
        TearDown();
    }
}

// The check of an OCaml text types every expression: three places of it,
// by hovering and with Ctrl+T.
TEST_P(TypesFixture, TheBackgroundCheckTypesAnyExpression) {
    if (!runsHere()) return;
    if (!haveOcamlc()) GTEST_SKIP() << "ocamlc is not installed";
    open(ToplevelKind::OCaml);
    document->typeAssist().pauseMilliseconds = 50;
    setText(u"#use \"topfind\";;\nlet fact n = if n = 0 then 1 else n * 2;;\n"
            u"let s = string_of_int (fact 3);;\nlet l = List.map fact [1; 2];;\n");
    ASSERT_TRUE(waitForCheck());
    EXPECT_EQ(hover(find(u"fact n") + 1), QStringLiteral("fact : int -> int"));
    EXPECT_EQ(statusText(), QStringLiteral("fact : int -> int"));
    input().setSelection(find(u"s =") + 1, find(u"s =") + 1);
    frame->dispatchCommand(IdTypeAtCaret);
    EXPECT_EQ(statusText(), QStringLiteral("s : string"));
    input().setSelection(find(u"List.map") + 6, find(u"List.map") + 6);
    frame->dispatchCommand(IdTypeAtCaret);
    EXPECT_EQ(statusText(), QStringLiteral("List.map : (int -> int) -> int list -> int list"));
    // Inside an expression: the innermost one around the position.
    EXPECT_EQ(document->typeAssist().typeAt(find(u"(fact 3)") + 6), u"3 : int");
    EXPECT_FALSE(input().checkMark());
}

// The first error of the text not yet sent gets a dotted underline with its
// message; it goes when the text is fixed, or when it is sent.
TEST_P(TypesFixture, TheCheckMarksTheFirstErrorUntilFixedOrSent) {
    if (!runsHere()) return;
    if (!haveOcamlc()) GTEST_SKIP() << "ocamlc is not installed";
    open(ToplevelKind::OCaml, "echo");
    document->typeAssist().pauseMilliseconds = 50;
    setText(u"let x = 1;;\nlet y = x + \"deux\";;\n");
    ASSERT_TRUE(waitForCheck());
    const Pos quote = find(u"\"deux\"");
    ASSERT_TRUE(input().checkMark());
    EXPECT_EQ(input().editorControl().shownCheckMark(), std::pair(quote, quote + 6));
    // The toplevel's marks are apart: none shows.
    EXPECT_TRUE(input().editorControl().shownErrorMarks().empty());
    const QString tip = hover(quote + 2);
    EXPECT_TRUE(tip.startsWith(QStringLiteral("Erreur avant envoi"))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("has type string"))) << tip.toStdString();
    EXPECT_TRUE(statusText().contains(QStringLiteral("has type string")));

    // Fixed: the mark goes at once, and the next check finds nothing.
    input().setSelection(quote, quote + 6);
    type(QStringLiteral("2"));
    EXPECT_FALSE(input().editorControl().shownCheckMark());
    ASSERT_TRUE(waitForCheck());
    EXPECT_FALSE(input().checkMark());

    // Broken again, then sent: what is sent is the toplevel's to judge.
    input().setSelection(find(u"2;;"), find(u"2;;") + 1);
    type(QStringLiteral("\"trois\""));
    ASSERT_TRUE(waitForCheck());
    ASSERT_TRUE(input().editorControl().shownCheckMark());
    input().setSelection(0, input().textLength());
    frame->dispatchCommand(IdSend);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            document->tick();
            return !input().editorControl().shownCheckMark();
        },
        10000));
    EXPECT_FALSE(input().editorControl().shownCheckMark());
    // Typing after what was sent is checked again, but finds the old error
    // sent already.
    input().replaceText(input().textLength(), 0, u"let z = 3;;");
    document->tick();
    ASSERT_TRUE(waitForCheck());
    EXPECT_FALSE(input().editorControl().shownCheckMark());
    // The typing helper goes on past a phrase in error, as the toplevel does:
    // an error after the sent one is marked.
    if (!QFileInfo::exists(QStringLiteral(OMBREXA_BIN_DIR "/ombrexa-typer"))) return;
    input().replaceText(input().textLength(), 0, u"\nlet w = z + \"quatre\";;");
    document->tick();
    ASSERT_TRUE(waitForCheck());
    const Pos quatre = find(u"\"quatre\"");
    EXPECT_EQ(input().editorControl().shownCheckMark(), std::pair(quatre, quatre + 8));
}

// A learner's document is a series of phrases that the toplevel takes one at
// a time: a type defined again, and a reference to a list not known yet, are
// no errors there, and none must show before sending. The first real error
// after them is marked where it stands, a multi-byte letter before it
// included, and the types around it are where their names are.
TEST_P(TypesFixture, TheCheckTakesPhrasesAsTheToplevelDoes) {
    if (!runsHere()) return;
    if (!haveOcamlc()) GTEST_SKIP() << "ocamlc is not installed";
    open(ToplevelKind::OCaml);
    document->typeAssist().pauseMilliseconds = 50;
    setText(u"type t = A;;\n(* é *) type t = B | C;;\nlet r = ref [];;\n"
            u"open List;;\nlet l = length [B];;\nlet v : int = C;;\nlet w = A;;\n");
    ASSERT_TRUE(waitForCheck());
    ASSERT_TRUE(input().checkMark()) << "the wrong type of v is not marked";
    const Pos c = find(u"= C;;") + 2;
    EXPECT_EQ(input().editorControl().shownCheckMark(), std::pair(c, c + 1));
    EXPECT_TRUE(input().checkMark()->message.find(u"has type t") != std::u16string::npos);
    EXPECT_EQ(document->typeAssist().typeAt(find(u"r =")), u"r : '_weak1 list ref");
    // The open phrase reaches the phrases after it.
    const std::u16string length = document->typeAssist().typeAt(find(u"length") + 2);
    EXPECT_TRUE(length.starts_with(u"length : t ") && length.ends_with(u" -> int"))
        << QString::fromStdU16String(length).toStdString();
    EXPECT_EQ(document->typeAssist().typeAt(find(u"l =")), u"l : int");

    // Fixed: nothing is left to mark.
    input().setSelection(c, c + 1);
    type(QStringLiteral("3"));
    ASSERT_TRUE(waitForCheck());
    EXPECT_FALSE(input().checkMark());
}

// "Vérifier avant envoi" turns the check off in every window, mark
// included, and on again; the next run starts as this one ended.
TEST_P(TypesFixture, TheCheckFollowsItsMenuItemInEveryWindow) {
    if (!runsHere()) return;
    if (!haveOcamlc()) GTEST_SKIP() << "ocamlc is not installed";
    open(ToplevelKind::OCaml);
    document->typeAssist().pauseMilliseconds = 50;
    setText(u"let y = 1 + \"deux\";;\n");
    ASSERT_TRUE(waitForCheck());
    ASSERT_TRUE(input().checkMark());
    ASSERT_TRUE(frame->action(IdBackgroundCheck)->isChecked());

    frame->dispatchCommand(IdBackgroundCheck);
    EXPECT_FALSE(frame->action(IdBackgroundCheck)->isChecked());
    EXPECT_FALSE(document->typeAssist().checkEnabled());
    EXPECT_FALSE(input().editorControl().shownCheckMark());
    frame->dispatchCommand(IdNew);
    EXPECT_FALSE(frame->activeDocument()->typeAssist().checkEnabled()) << "a new window too";
    frame->dispatchCommand(IdClose);
    document->tick();
    QTest::qWait(150);
    document->tick();
    EXPECT_FALSE(document->typeAssist().checkRunning());
    EXPECT_FALSE(input().editorControl().shownCheckMark());

    frame->dispatchCommand(IdBackgroundCheck);
    EXPECT_TRUE(document->typeAssist().checkEnabled());
    ASSERT_TRUE(waitForCheck());
    EXPECT_TRUE(input().editorControl().shownCheckMark()) << "on again, the mark is back";
}

// A text longer than the check takes is left to the answers: no check runs,
// and the mark of a shorter text goes once the text grows past it.
TEST_P(TypesFixture, ALongTextIsNotChecked) {
    if (!runsHere()) return;
    if (!haveOcamlc()) GTEST_SKIP() << "ocamlc is not installed";
    open(ToplevelKind::OCaml);
    TypeAssist& assist = document->typeAssist();
    assist.pauseMilliseconds = 50;
    assist.largestCheckedText = 200;
    setText(u"let y = 1 + \"deux\";;\n");
    ASSERT_TRUE(waitForCheck());
    ASSERT_TRUE(input().editorControl().shownCheckMark());
    input().replaceText(input().textLength(), 0, u"(*" + std::u16string(200, u'x') + u"*)\n");
    document->tick();
    EXPECT_FALSE(input().editorControl().shownCheckMark());
    QTest::qWait(200);
    document->tick();
    EXPECT_FALSE(assist.checkRunning());
    EXPECT_FALSE(assist.checkCurrent());
    EXPECT_EQ(assist.typeAt(find(u"y =")), u"") << "no type but the answers'";
}

// Typing while a check runs cancels it; the check of the text as it stands
// then follows after the pause, and typing never waited for either.
TEST_P(TypesFixture, TypingCancelsTheCheckUnderWay) {
    if (!runsHere()) return;
    if (!haveOcamlc()) GTEST_SKIP() << "ocamlc is not installed";
    open(ToplevelKind::OCaml);
    TypeAssist& assist = document->typeAssist();
    assist.pauseMilliseconds = 0;
    std::u16string text;
    for (int k = 0; k < 4000; ++k)
        text += u"let f" + QString::number(k).toStdU16String() +
                u" x = List.map (fun y -> y + x) [x; 2 * x];;\n";
    setText(text);
    ASSERT_TRUE(QTest::qWaitFor([&] { return assist.checkRunning(); }, 5000));
    type(QStringLiteral("let g = 1;;"));
    EXPECT_EQ(assist.cancelledChecks(), 1u);
    EXPECT_FALSE(assist.checkCurrent());
    ASSERT_TRUE(waitForCheck());
    EXPECT_EQ(assist.typeAt(find(u"g = 1")), u"g : int");
}

// Ctrl+Espace lists keywords, the document's names, the answers' names with
// their types and the library's values; the list filters as the user types,
// and Tab or Entrée put the entry in place.
TEST_P(TypesFixture, CompletionFiltersAsTheUserTypesAndInserts) {
    if (!runsHere()) return;
    open(ToplevelKind::OCaml);
    document->typeAssist().setCheckEnabled(false);
    setText(u"let factor = fun;;\n");
    sendAll();
    input().setSelection(input().textLength(), input().textLength());
    type(QStringLiteral("let fa"));
    frame->dispatchCommand(IdComplete);
    CompletionPopup* popup = input().completionPopup();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->isVisible());
    std::vector<std::u16string> names = popup->shownNames();
    EXPECT_NE(std::find(names.begin(), names.end(), u"factor"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), u"false"), names.end());
    // The answer's type shows beside its name.
    EXPECT_EQ(
        popup->item(int(std::find(names.begin(), names.end(), u"factor") - names.begin()))->text(),
        QStringLiteral("factor : int -> int"));

    type(QStringLiteral("c"));
    QCoreApplication::processEvents();
    EXPECT_EQ(popup->shownNames(), std::vector<std::u16string>{u"factor"});
    QTest::keyClick(editor(), Qt::Key_Tab);
    document->tick();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(text(), u"let factor = fun;;\nlet factor");

    // A module's values after "Module.", with their types; Entrée inserts.
    if (std::system("test -f \"$(ocamlc -where 2>/dev/null)/list.mli\"") == 0) {
        type(QStringLiteral(" = List.ma"));
        frame->dispatchCommand(IdComplete);
        ASSERT_TRUE(popup->isVisible());
        names = popup->shownNames();
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names.front(), u"List.map");
        EXPECT_EQ(popup->item(0)->text(),
                  QStringLiteral("List.map : ('a -> 'b) -> 'a list -> 'b list"));
        QTest::keyClick(editor(), Qt::Key_Return);
        document->tick();
        EXPECT_EQ(text(), u"let factor = fun;;\nlet factor = List.map");
    }
    // Échap closes without a change; a word nothing matches opens nothing.
    type(QStringLiteral(" fa"));
    frame->dispatchCommand(IdComplete);
    ASSERT_TRUE(popup->isVisible());
    QTest::keyClick(editor(), Qt::Key_Escape);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(input().getText().ends_with(u" fa"));
    // A blank typed leaves the word: the list goes, the blank stays typed.
    frame->dispatchCommand(IdComplete);
    ASSERT_TRUE(popup->isVisible());
    type(QStringLiteral(" "));
    QCoreApplication::processEvents();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(input().getText().ends_with(u" fa "));
    type(QStringLiteral(" zzqx"));
    frame->dispatchCommand(IdComplete);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(statusText(), QStringLiteral("Aucune complétion"));
}

INSTANTIATE_TEST_SUITE_P(Controls, TypesFixture, ::testing::ValuesIn(controlKinds),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
