/*
 * Runs a main window against each installed toplevel, OCaml and Caml Light, and checks what the
 * toplevel's answers feed back: the type shown on hovering a name, in the status bar and in the
 * completion list, and the library names read from the installation. Each case types a phrase in
 * the input pane and sends it with the caret inside it. It then ticks the document until
 * answerTypes holds the expected type. Caml Light cases are skipped when no Caml Light is found;
 * otherwise its folder is first remembered in the temporary settings. Two optional environment
 * variables save screenshots of the window.
 */
#include "CamlLightFolder.h"
#include "../gui/FakeDialogs.h"
#include "app/CFrame.h"
#include "document/CChildFrame.h"
#include "document/TypeAssist.h"
#include "panes/CInput.h"
#include "panes/CompletionPopup.h"
#include "resources/CommandIds.h"
#include "toplevel/COutput.h"
#include "toplevel/DocumentToplevel.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

using namespace ombrexa;

// Types from the answers of the real toplevels, shown as hovering shows them,
// and the completion list with what each installation lets be read.

namespace {

// One toplevel and what it must give: answer is the full reply to the definition of fact, and
// libraryValue is a name that completion must offer.
struct Peer {
    const char* name;
    ToplevelKind kind;
    const char16_t* answer; // what the toplevel answers the definition of fact
    const char16_t* libraryValue; // a value of its standard library
};

// Gives gtest the parameter's name to print in its output instead of the struct's bytes.
void PrintTo(const Peer& peer, std::ostream* out) {
    *out << peer.name;
}

class TypesWithToplevels : public ::testing::TestWithParam<Peer> {
  protected:
    void SetUp() override {
        // The skip comes before the frame is made, so TearDown then finds no frame.
        if (GetParam().kind == ToplevelKind::CamlLight && !camlLightPresent())
            GTEST_SKIP() << camlLightMissing();
        if (GetParam().kind == ToplevelKind::CamlLight) {
            ASSERT_TRUE(rememberCamlLight(dir.path()));
        }
        // The settings folder is the temporary directory, and the toplevel kind goes both to the
        // frame and to its settings before the first document is opened.
        frame = std::make_unique<CFrame>(dialogs, dir.path() + u'/', GetParam().kind);
        frame->settings.toplevelKind = GetParam().kind;
        frame->resize(900, 520);
        frame->show();
        frame->dispatchCommand(IdNew);
        document = frame->activeDocument();
        ASSERT_NE(document, nullptr);
    }
    void TearDown() override {
        // Nothing to close when SetUp skipped or failed before the frame was made.
        if (!frame) return;
        frame->quitting = true;
        frame.reset();
    }
    CInput& input() { return document->inputPane(); }
    void sendLine(const QString& text) {
        QWidget* editor = input().widget();
        editor->setFocus();
        newLine();
        QTest::keyClicks(editor, text);
        document->tick();
        // The caret inside the phrase: "Envoyer" sends the phrase under it.
        input().setSelection(input().textLength() - 3, input().textLength() - 3);
        frame->dispatchCommand(IdSend);
        document->tick();
    }
    // The caret to the end of the text, on a line of its own.
    void newLine() {
        input().setSelection(input().textLength(), input().textLength());
        // Return is pressed only after existing text, so the first phrase starts at position 0.
        if (input().textLength() > 0) QTest::keyClick(input().widget(), Qt::Key_Return);
    }
    bool waitForType(const std::u16string& name, const std::u16string& type) {
        return QTest::qWaitFor(
            [&] {
                // Each poll ticks the document so its toplevel's answers are read in.
                document->tick();
                return document->toplevel().answerTypes.typeOf(name) == type;
            },
            20000);
    }
    QString hover(Pos position) {
        // Hides any earlier tooltip so that a stale text is not returned when this event shows
        // none.
        QToolTip::hideText();
        const std::optional<QPoint> global = input().editorControl().pointOfPosition(position);
        // A position out of view has no point and gives an empty string, which fails the
        // comparison.
        if (!global) return {};
        QWidget* editor = input().widget();
        auto* area = qobject_cast<QAbstractScrollArea*>(editor);
        QWidget* viewport = area ? area->viewport() : editor;
        const QPoint point = viewport->mapFromGlobal(*global) + QPoint(3, -4);
        // The help event goes to the viewport, where a scroll area's editor gets its mouse events,
        // carrying both the local and the global point.
        QHelpEvent help(QEvent::ToolTip, point, viewport->mapToGlobal(point));
        QApplication::sendEvent(viewport, &help);
        return QToolTip::text();
    }

    QTemporaryDir dir;
    FakeDialogs dialogs;
    std::unique_ptr<CFrame> frame;
    CChildFrame* document = nullptr;
};

} // namespace

TEST_P(TypesWithToplevels, HoveringADefinedNameShowsTheTypeTheToplevelGaveIt) {
    // The answer alone speaks: the check of OCaml texts is tested apart.
    document->typeAssist().setCheckEnabled(false);
    sendLine(QStringLiteral("let rec fact n = if n = 0 then 1 else n * fact (n - 1);;"));
    ASSERT_TRUE(waitForType(u"fact", u"int -> int")) << GetParam().name;
    // find gives the "fact" of "let rec fact", since the input starts with that phrase; name + 1
    // lies inside the word.
    const Pos name = Pos(input().getText().find(u"fact"));
    EXPECT_EQ(hover(name + 1), QStringLiteral("fact : int -> int"));
    EXPECT_EQ(frame->statusText(0), QStringLiteral("fact : int -> int"));
    // The raw answer differs by toplevel: OCaml's begins with "val" and Caml Light's does not.
    EXPECT_NE(document->outputPane().getText().find(GetParam().answer), std::u16string::npos);

    // A later definition's answer replaces the earlier one's type.
    sendLine(QStringLiteral("let fact = \"plus une fonction\";;"));
    ASSERT_TRUE(waitForType(u"fact", u"string"));
    EXPECT_EQ(hover(name + 1), QStringLiteral("fact : string"));

    // With OMBREXA_TYPE_SCREENSHOT set to a file name, the window with the
    // tooltip is saved there (the README's picture).
    const QByteArray picture = qgetenv("OMBREXA_TYPE_SCREENSHOT");
    if (!picture.isEmpty() && GetParam().kind == ToplevelKind::OCaml) {
        hover(name + 1);
        QTest::qWait(300);
        // Grabs the whole primary screen and keeps only the frame's rectangle.
        const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
        EXPECT_TRUE(
            screen.copy(frame->frameGeometry()).save(QString::fromLocal8Bit(picture), "PNG"));
    }
}

TEST_P(TypesWithToplevels, CompletionOffersTheAnswersNamesAndTheInstalledLibrary) {
    document->typeAssist().setCheckEnabled(false);
    sendLine(QStringLiteral("let carre x = x * x;;"));
    ASSERT_TRUE(waitForType(u"carre", u"int -> int"));
    newLine();
    QTest::keyClicks(input().widget(), QStringLiteral("ca"));
    document->tick();
    frame->dispatchCommand(IdComplete);
    CompletionPopup* popup = input().completionPopup();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->isVisible());
    const std::vector<std::u16string> names = popup->shownNames();
    // Other names may also begin with "ca"; the item for carre must also show its type.
    const auto carre = std::find(names.begin(), names.end(), u"carre");
    ASSERT_NE(carre, names.end());
    EXPECT_EQ(popup->item(int(carre - names.begin()))->text(),
              QStringLiteral("carre : int -> int"));
    QTest::keyClick(input().widget(), Qt::Key_Escape);

    // The library's values, read from the installation.
    const QString value = QString::fromStdU16String(GetParam().libraryValue);
    // All but the last two letters are typed after a space, for example "list_len" for
    // list_length, leaving a prefix that the library value must complete.
    QTest::keyClicks(input().widget(), QStringLiteral(" ") + value.left(value.size() - 2));
    document->tick();
    frame->dispatchCommand(IdComplete);
    ASSERT_TRUE(popup->isVisible());
    const std::vector<std::u16string> library = popup->shownNames();
    EXPECT_NE(std::find(library.begin(), library.end(), GetParam().libraryValue), library.end());

    // With OMBREXA_COMPLETION_SCREENSHOT set to a file name, the window with
    // the list after "List.ma" is saved there (the README's picture).
    const QByteArray picture = qgetenv("OMBREXA_COMPLETION_SCREENSHOT");
    if (!picture.isEmpty() && GetParam().kind == ToplevelKind::OCaml) {
        QTest::keyClick(input().widget(), Qt::Key_Escape);
        newLine();
        QTest::keyClicks(input().widget(), QStringLiteral("let l = List.ma"));
        document->tick();
        frame->dispatchCommand(IdComplete);
        QTest::qWait(300);
        const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
        EXPECT_TRUE(
            screen.copy(frame->frameGeometry()).save(QString::fromLocal8Bit(picture), "PNG"));
    }
}

// The name generator uses each Peer's name, so the cases end in /OCaml and /CamlLight.
INSTANTIATE_TEST_SUITE_P(Toplevels, TypesWithToplevels,
                         ::testing::Values(Peer{"OCaml", ToplevelKind::OCaml,
                                                u"val fact : int -> int = <fun>",
                                                u"print_endline"},
                                           Peer{"CamlLight", ToplevelKind::CamlLight,
                                                u"fact : int -> int = <fun>",
                                                u"list_length"}),
                         [](const auto& info) { return std::string(info.param.name); });
