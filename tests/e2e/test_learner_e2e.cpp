// The learner's aids with the real toplevels: the command line and its history
// across a restart of the program's window, clearing the output during a long
// computation, the busy sign, and the Graphics window of the textbooks on a
// display of the test's own.

#include "CamlLightFolder.h"
#include "../gui/FakeDialogs.h"
#include "../gui/ToplevelTestHost.h"
#include "app/CFrame.h"
#include "base/TextCodec.h"
#include "document/CChildFrame.h"
#include "panes/CInput.h"
#include "resources/CommandIds.h"
#include "toplevel/COutput.h"
#include "toplevel/DirectCommand.h"
#include "toplevel/DocumentToplevel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace ombrexa;

namespace {

// One toplevel under test, with the texts its answers are matched against; each TEST_P below runs
// once per Peer listed in INSTANTIATE_TEST_SUITE_P.
struct Peer {
    const char* name;
    ToplevelKind kind;
    // What each toplevel answers, and a computation of about three seconds.
    const char16_t* definition; // the answer to "let z = 6 * 7"
    const char16_t* used;       // the answer to "z + 1"
    // Typed into the command line without a closing ;;, like the definition line; the test waits
    // for its answer "- : unit = ()".
    const char* longComputation;
};

// Lets gtest print a Peer by its name in test output rather than as raw bytes.
void PrintTo(const Peer& peer, std::ostream* out) {
    *out << peer.name;
}

class LearnerDialogue : public ::testing::TestWithParam<Peer> {
  protected:
    void SetUp() override {
        // A CamlLight run is skipped when no installation is present; otherwise rememberCamlLight
        // records it in dir, the folder later handed to the frame, before start() builds that
        // frame.
        if (GetParam().kind == ToplevelKind::CamlLight && !camlLightPresent())
            GTEST_SKIP() << camlLightMissing();
        if (GetParam().kind == ToplevelKind::CamlLight) {
            ASSERT_TRUE(rememberCamlLight(dir.path()));
        }
        start();
    }
    // stop() returns at once without a frame, so TearDown may follow a skipped SetUp or a test
    // that already stopped.
    void TearDown() override { stop(); }

    // Each call builds a fresh frame over the same dir, so a stop() then start() pair acts as a
    // restart that keeps whatever the first frame left in that folder.
    void start() {
        frame = std::make_unique<CFrame>(dialogs, dir.path() + u'/', GetParam().kind);
        frame->settings.toplevelKind = GetParam().kind;
        frame->resize(900, 560);
        frame->show();
        // The tests assert that document is not null before using it.
        frame->dispatchCommand(IdNew);
        document = frame->activeDocument();
    }
    void stop() {
        if (!frame) return;
        frame->quitting = true;
        frame.reset();
        // document points into the destroyed frame, so it is cleared to keep it from being used
        // afterwards.
        document = nullptr;
    }

    // Gathered output is shown in the pane first, bytes are decoded as UTF-8 when the pane holds
    // bytes, and each \r becomes \n; for example "42\r\n" reads "42\n\n", so a searched piece
    // matches whatever line ending the toplevel printed.
    std::u16string shown() {
        COutput& out = document->outputPane();
        out.showGathered();
        std::u16string text = out.getText();
        if (out.usesBytes()) text = decodeBytes(narrowUnits(text), TextEncoding::Utf8);
        for (auto& c : text)
            if (c == u'\r') c = u'\n';
        return text;
    }
    // Polls shown() until piece appears, with Qt events processed between polls, for up to ms
    // milliseconds (20 s by default).
    bool waitFor(const std::u16string& piece, int ms = 20000) {
        return QTest::qWaitFor([&] { return shown().find(piece) != std::u16string::npos; }, ms);
    }
    QLineEdit* field() { return document->commandLine().field(); }
    // Focus comes first so the key clicks land in the field; the line is typed key by key and sent
    // with Return, as a user would.
    void command(const QString& line) {
        field()->setFocus();
        QTest::keyClicks(field(), line);
        QTest::keyClick(field(), Qt::Key_Return);
    }

    QTemporaryDir dir;
    FakeDialogs dialogs;
    std::unique_ptr<CFrame> frame;
    CChildFrame* document = nullptr;
};

} // namespace

TEST_P(LearnerDialogue, TheCommandLineAndItsHistoryOutliveARestart) {
    ASSERT_NE(document, nullptr);
    // The line has no ;;, and the check on the next lines expects it echoed with ;; added.
    command(QStringLiteral("let z = 6 * 7"));
    ASSERT_TRUE(waitFor(GetParam().definition)) << QString::fromStdU16String(shown()).toStdString();
    EXPECT_NE(shown().find(u"let z = 6 * 7;;"), std::u16string::npos) << "the line is echoed";
    EXPECT_EQ(document->inputPane().textLength(), 0) << "the document is left alone";
    command(QStringLiteral("z + 1;;"));
    ASSERT_TRUE(waitFor(GetParam().used));

    // After the restart, Up recalls the most recent line first, then the one before it.
    stop();
    start();
    ASSERT_NE(document, nullptr);
    QTest::keyClick(field(), Qt::Key_Up);
    EXPECT_EQ(field()->text(), QStringLiteral("z + 1;;"));
    QTest::keyClick(field(), Qt::Key_Up);
    EXPECT_EQ(field()->text(), QStringLiteral("let z = 6 * 7"));
    QTest::keyClick(field(), Qt::Key_Return);
    ASSERT_TRUE(waitFor(GetParam().definition)) << "the line recalled is sent as typed";
}

TEST_P(LearnerDialogue, ClearingDuringALongComputationKeepsTheToplevelAndTheBusySignCounts) {
    ASSERT_NE(document, nullptr);
    command(QStringLiteral("let z = 6 * 7"));
    ASSERT_TRUE(waitFor(GetParam().definition));
    // Waits until the output ends with the prompt "#", with or without a trailing space, so the
    // toplevel is idle before the busy sign is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::u16string_view(shown()).ends_with(u"#") ||
                                              std::u16string_view(shown()).ends_with(u"# "); },
                                20000));
    EXPECT_TRUE(frame->busyText().isEmpty()) << "a quick answer shows no sign";

    command(QString::fromUtf8(GetParam().longComputation));
    // The sign must read exactly "Calcul en cours... 1 s" within 10 s, so it counts seconds while
    // the computation runs.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return frame->busyText() == QStringLiteral("Calcul en cours... 1 s"); }, 10000))
        << frame->busyText().toStdString();
    EXPECT_TRUE(frame->interruptHighlighted());
    // Clearing has to stay available while the toplevel is still computing.
    ASSERT_TRUE(frame->action(IdClearOutput)->isEnabled());
    frame->dispatchCommand(IdClearOutput);
    EXPECT_EQ(shown(), u"") << "the pane is empty while the computation goes on";
    EXPECT_TRUE(document->toplevel().isRunning());

    // Three seconds of the toplevel's own processor time: on a busy machine (a
    // sanitizer build, other jobs) that is much longer on the clock.
    ASSERT_TRUE(waitFor(u"- : unit = ()", 120000))
        << QString::fromStdU16String(shown()).toStdString();
    // Once the answer is in, both the busy sign and the highlighted interrupt must go away.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->busyText().isEmpty(); }, 10000));
    EXPECT_FALSE(frame->interruptHighlighted());
    // The definitions made before the clearing are still there.
    command(QStringLiteral("z + 1"));
    ASSERT_TRUE(waitFor(GetParam().used)) << QString::fromStdU16String(shown()).toStdString();
}

// Test names end with Peer::name, e.g. LearnerDialogue.X/OCaml. The answers differ by the "val "
// prefix, and Caml Light compares floats with <. where OCaml uses <.
INSTANTIATE_TEST_SUITE_P(
    Toplevels, LearnerDialogue,
    ::testing::Values(
        Peer{"OCaml", ToplevelKind::OCaml, u"val z : int = 42", u"- : int = 43",
             "let t = Sys.time () in while Sys.time () -. t < 3.0 do () done"},
        Peer{"CamlLight", ToplevelKind::CamlLight, u"z : int = 42", u"- : int = 43",
             "let t = sys__time () in while sys__time () -. t <. 3.0 do () done"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The Graphics library as textbooks load it.

namespace {

// An X server of the test's own, on the first free display from 140 on.
class OwnDisplay {
  public:
    // Searches display numbers 140 to 199 for one with neither a socket nor a lock file, starts
    // Xvfb there (800x600x24, no TCP) and keeps it once its socket appears within 10 s; otherwise
    // it kills that server and tries the next number.
    OwnDisplay() {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) return;
        for (int n = 140; n < 200; ++n) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) ||
                QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            server.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(n),
                                                  QStringLiteral("-screen"), QStringLiteral("0"),
                                                  QStringLiteral("800x600x24"), QStringLiteral("-nolisten"),
                                                  QStringLiteral("tcp")});
            // A process that fails to start ends the search and leaves name empty.
            if (!server.waitForStarted(5000)) return;
            if (QTest::qWaitFor(
                    [n] { return QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)); },
                    10000)) {
                name = QStringLiteral(":%1").arg(n);
                return;
            }
            server.kill();
            server.waitForFinished(3000);
        }
    }
    // terminate() gets 3 s before kill(); nothing is done if the server never ran.
    ~OwnDisplay() {
        if (server.state() == QProcess::NotRunning) return;
        server.terminate();
        if (!server.waitForFinished(3000)) server.kill();
        server.waitForFinished(3000);
    }
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;

    QString name; // empty when no server could start
    // Every window of the display, with its title.
    QString windows() const {
        QProcess tree;
        tree.start(QStringLiteral("xwininfo"),
                   {QStringLiteral("-root"), QStringLiteral("-tree"), QStringLiteral("-display"), name});
        tree.waitForFinished(5000);
        return QString::fromLocal8Bit(tree.readAllStandardOutput());
    }

  private:
    QProcess server;
};

// The toplevel runs with the program's environment: the display is the
// program's while the test lasts.
class DisplayForTheTest {
  public:
    // Child processes started later, such as the toplevel, inherit DISPLAY from this process; the
    // destructor restores the old value, or unsets DISPLAY when it was empty or unset.
    explicit DisplayForTheTest(const QString& display) : saved(qgetenv("DISPLAY")) {
        qputenv("DISPLAY", display.toLocal8Bit());
    }
    ~DisplayForTheTest() {
        if (saved.isEmpty())
            qunsetenv("DISPLAY");
        else
            qputenv("DISPLAY", saved);
    }

  private:
    QByteArray saved;
};

} // namespace

TEST(GraphicsLibrary, TheTextbooksLoadOpensAWindowOnTheUsersDisplay) {
    if (!QFileInfo::exists(QStringLiteral("/usr/lib/ocaml/graphics/graphics.cma")))
        GTEST_SKIP() << "libgraphics-ocaml-dev is not installed (scripts/setup-deps.sh installs it)";
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is missing (scripts/setup-deps.sh installs xvfb): skipped";
    if (QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
        GTEST_SKIP() << "xwininfo is missing (scripts/setup-deps.sh installs x11-utils): skipped";
    // Declared in this order, so the document goes first, then DISPLAY is restored, then the
    // server stops.
    OwnDisplay display;
    ASSERT_FALSE(display.name.isEmpty()) << "no display could be started";
    DisplayForTheTest user(display.name);

    ToplevelDocument document;
    document.startTicking();
    const std::u16string phrases =
        u"#load \"graphics.cma\";;\n"
        u"Graphics.open_graph \" 320x240\";;\n"
        u"Graphics.set_window_title \"Fenetre de Caml\";;\n";
    // The three phrases are typed as one text and sent together; the wait below expects sentCount
    // to reach 3 and the output to end with the prompt.
    document.type(phrases, 0, Pos(phrases.size()));
    document.session.sendCommand();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return document.session.sentCount == 3 && document.outputText().ends_with(u"# "); },
        30000))
        << QString::fromStdU16String(document.outputText()).toStdString();
    const std::u16string text = document.outputText();
    // Either message here would mean graphics.cma or a phrase failed, even though the prompt came
    // back.
    EXPECT_EQ(text.find(u"Cannot find file"), std::u16string::npos)
        << QString::fromStdU16String(text).toStdString();
    EXPECT_EQ(text.find(u"Error"), std::u16string::npos) << QString::fromStdU16String(text).toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return display.windows().contains(QStringLiteral("\"Fenetre de Caml\"")); }, 10000))
        << display.windows().toStdString();

    const std::u16string close = u"Graphics.close_graph ();;\n";
    document.type(close, 0, Pos(close.size()));
    document.session.sendCommand();
    // Closing the graph must remove the titled window from the display's tree.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !display.windows().contains(QStringLiteral("\"Fenetre de Caml\"")); }, 10000));
}
