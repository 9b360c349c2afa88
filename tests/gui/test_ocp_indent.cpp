// The indent commands of an OCaml document through ocp-indent, on both edit
// controls: the columns come from the tool (run in the file's folder, so that
// its .ocp-indent configuration counts), only the leading blanks change, the
// change is one undo step, and a missing tool is said in the status bar.

#include "ControlRuns.h"
#include "FakeDialogs.h"

#include "app/CFrame.h"
#include "base/TextCodec.h"
#include "base/Unicode.h"
#include "document/CChildFrame.h"
#include "panes/CInput.h"
#include "resources/CommandIds.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace ombrexa;

namespace {

// A tab and doubled blanks inside the lines, a non-ASCII letter in a comment:
// all of it must come back as it was.
const char source[] = "let f x =\n"
                      "let y =  x  +\t1 in (* caf\xC3\xA9 *)\n"
                      "        y\n"
                      ";;\n"
                      "let g x =\n"
                      "match x with\n"
                      "| 0 -> \"a  b\"\n"
                      "  | _ -> \"c\"\n";

struct OcpIndent : ::testing::TestWithParam<ControlKind> {
    QTemporaryDir dir;
    FakeDialogs dialogs;
    std::unique_ptr<CFrame> frame;
    bool here = false; // false when a child run of the other control ran the case

    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("ocp-indent")).isEmpty())
            GTEST_SKIP() << "ocp-indent is not installed (scripts/setup-deps.sh installs it)";
        here = runsOnControlHere(GetParam());
        if (!here) return;
        frame = std::make_unique<CFrame>(dialogs, dir.path() + u'/', ToplevelKind::OCaml);
        frame->settings.startAtOnce = false;
        frame->settings.toplevelKind = ToplevelKind::OCaml;
        frame->settings.useOcpIndent = true;
        frame->settings.tabIndent = false;
        frame->settings.tabSize = 2;
        frame->resize(900, 700);
        frame->show();
    }
    void TearDown() override {
        if (!frame) return;
        frame->quitting = true;
        frame.reset();
    }

    // The source opened from a folder whose .ocp-indent asks for 5 columns a level.
    CChildFrame* openSource() {
        writeFile(QStringLiteral(".ocp-indent"), "base=5\n");
        const QString path = writeFile(QStringLiteral("t.ml"), source);
        frame->openPath(path);
        CChildFrame* document = frame->activeDocument();
        // Ctrl+J is the window's shortcut: it needs the window active.
        frame->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(frame.get()));
        document->inputPane().widget()->setFocus();
        document->tick();
        return document;
    }
    QString writeFile(const QString& name, const char* content) {
        const QString path = dir.path() + u'/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    // The pane's text as UTF-8 with "\n" line ends, whichever control shows it.
    static std::string textOf(CChildFrame* document) {
        CInput& input = document->inputPane();
        std::u16string text = input.getText();
        for (char16_t& c : text)
            if (c == u'\r') c = u'\n';
        return input.usesBytes() ? narrowUnits(text) : utf16ToUtf8(text);
    }
    static Pos positionOf(CChildFrame* document, const std::u16string& what) {
        return Pos(document->inputPane().getText().find(what));
    }
};

} // namespace

TEST_P(OcpIndent, CtrlJTakesTheToolsColumnsAndKeepsTheRestOfEachLine) {
    if (!here) return;
    CChildFrame* document = openSource();
    // The caret on the "0" of the unfinished item after the last ";;".
    const Pos zero = positionOf(document, u"0 ->");
    document->inputPane().setSelection(zero, zero);
    document->tick();
    QTest::keyClick(document->inputPane().widget(), Qt::Key_J, Qt::ControlModifier);
    document->tick();

    EXPECT_EQ(textOf(document), "let f x =\n"
                                "let y =  x  +\t1 in (* caf\xC3\xA9 *)\n"
                                "        y\n"
                                ";;\n"
                                "let g x =\n"
                                "     match x with\n"
                                "     | 0 -> \"a  b\"\n"
                                "     | _ -> \"c\"\n");
    EXPECT_EQ(frame->statusText(0).contains(QStringLiteral("ocp-indent")), false);
    const auto [start, end] = document->inputPane().getSelection();
    EXPECT_EQ(start, end);
    EXPECT_EQ(start, positionOf(document, u"0 ->")) << "the caret stays on its token";

    // One undo gives the text back as it was.
    EXPECT_TRUE(frame->action(IdUndo)->text().startsWith(QStringLiteral("Annuler Indenter")));
    frame->dispatchCommand(IdUndo);
    document->tick();
    EXPECT_EQ(textOf(document), source);
}

TEST_P(OcpIndent, IndentAllWritesTheColumnsWithTabsWhenTheDocumentUsesThem) {
    if (!here) return;
    frame->settings.tabIndent = true;
    CChildFrame* document = openSource();
    frame->dispatchCommand(IdIndentAll);
    document->tick();
    EXPECT_EQ(textOf(document), "let f x =\n"
                                "\t\t let y =  x  +\t1 in (* caf\xC3\xA9 *)\n"
                                "\t\t y\n"
                                ";;\n"
                                "let g x =\n"
                                "\t\t match x with\n"
                                "\t\t | 0 -> \"a  b\"\n"
                                "\t\t | _ -> \"c\"\n");
    frame->dispatchCommand(IdUndo);
    document->tick();
    EXPECT_EQ(textOf(document), source);
}

TEST_P(OcpIndent, AMissingToolIsSaidAndNothingChanges) {
    if (!here) return;
    CChildFrame* document = openSource();
    QTemporaryDir empty;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", empty.path().toLocal8Bit());
    QTest::keyClick(document->inputPane().widget(), Qt::Key_J, Qt::ControlModifier);
    document->tick();
    qputenv("PATH", path);
    EXPECT_EQ(frame->statusText(0), QStringLiteral("ocp-indent introuvable"));
    EXPECT_EQ(textOf(document), source);
    EXPECT_FALSE(document->isModified());
    EXPECT_TRUE(dialogs.warnings.empty());
}

TEST_P(OcpIndent, CamlLightDocumentsKeepTheBuiltInIndenter) {
    if (!here) return;
    frame->settings.toplevelKind = ToplevelKind::CamlLight;
    CChildFrame* document = openSource();
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir empty;
    qputenv("PATH", empty.path().toLocal8Bit());
    frame->dispatchCommand(IdIndentAll);
    document->tick();
    qputenv("PATH", path);
    EXPECT_FALSE(frame->statusText(0).contains(QStringLiteral("ocp-indent")));
    EXPECT_EQ(textOf(document).find("\n     "), std::string::npos)
        << "no ocp-indent columns in a Caml Light document";
}

INSTANTIATE_TEST_SUITE_P(Controls, OcpIndent, ::testing::ValuesIn(controlKinds),
                         [](const auto& info) { return std::string(info.param.name); });
