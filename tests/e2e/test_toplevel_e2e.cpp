/*
 * Drives a document's input pane, output pane and toplevel session, held together by
 * ToplevelDocument, through whole dialogues with a real OCaml toplevel and with the scripted
 * stand_in_toplevel program that useStandIn launches. Each case types text into the input pane and
 * sends it through the session. It then polls the output pane's text until an expected answer
 * appears or the bound passes. The fixture starts the 5 ms tick before each case, so the session
 * is serviced while QTest waits spin the event loop; the last case builds its own document whose
 * tick never starts. Assertions also read back the session's queue and sent count, the commands
 * the host enabled and the warnings the fake dialogs kept.
 */
#include "tests/gui/ToplevelTestHost.h"

#include "resources/CommandIds.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ombrexa;

// The dialogue with a real OCaml toplevel and with the stand-in toplevel, through a
// document's panes and toplevel session serviced as the document window does it.
// Every wait is bounded; none is measured.

namespace {

constexpr int deadline = 30000; // milliseconds; the toplevel answers in far less

// Converts a UTF-8 literal to the UTF-16 text the panes hold, so the case tables can use plain
// char strings.
std::u16string u(const char* utf8) {
    return QString::fromUtf8(utf8).toStdU16String();
}

class ToplevelDialogue : public ::testing::Test {
  protected:
    void SetUp() override { document.startTicking(); }

    std::u16string text() { return document.outputText(); }
    bool shows(const std::u16string& piece) { return text().find(piece) != std::u16string::npos; }
    // Polls shows() under the event loop and returns false once the milliseconds pass, which
    // callers turn into a failed assertion.
    bool waitFor(const std::u16string& piece, int milliseconds = deadline) {
        return QTest::qWaitFor([&] { return shows(piece); }, milliseconds);
    }
    // The text from the first prompt on: what follows the toplevel's banner.
    std::u16string dialogue() {
        const std::u16string all = text();
        // Everything before the first "# " is the banner, whose text depends on the installed
        // toplevel; with no prompt yet, the whole text is returned.
        const auto prompt = all.find(u"# ");
        return prompt == std::u16string::npos ? all : all.substr(prompt);
    }
    // Types the text and sends the phrase that ends at its end.
    void send(const std::u16string& input) {
        document.type(input);
        session().sendCommand();
    }
    // Endless lines are continued over several pane lines: search without them.
    bool waitForIgnoringLineEnds(const std::u16string& piece) {
        return QTest::qWaitFor(
            [&] {
                std::u16string all = text();
                // Every line end is dropped, so "Inter\nrupted." split across pane lines still
                // matches "Interrupted.".
                std::erase(all, u'\n');
                return all.find(piece) != std::u16string::npos;
            },
            deadline);
    }
    std::size_t count(const std::u16string& piece) {
        const std::u16string all = text();
        std::size_t found = 0;
        // Restarting at at + 1 also counts overlapping occurrences; an empty output gives 0.
        for (auto at = all.find(piece); at != std::u16string::npos; at = all.find(piece, at + 1))
            ++found;
        return found;
    }

    DocumentToplevel& session() { return document.session; }
    ToplevelTestHost& host() { return document.host; }

    ToplevelDocument document;
};

TEST_F(ToplevelDialogue, PhraseIsAnsweredAfterItsEcho) {
    send(u"let x = 1;;");
    // Without a running toplevel every later wait would only time out, so the case ends here with
    // the reason.
    ASSERT_TRUE(session().toplevel) << "no OCaml toplevel could be started from /usr";
    EXPECT_EQ(session().documentKind, ToplevelKind::OCaml);
    EXPECT_TRUE(host().commands.at(IdInterrupt));
    EXPECT_TRUE(host().commands.at(IdStop));
    EXPECT_TRUE(host().commands.at(IdClearOutput)) << "clearing keeps a running toplevel";
    ASSERT_TRUE(waitFor(u"val x : int = 1\n# "));
    // One prompt precedes the echo: the banner is cut off by dialogue(), and the answer ends with
    // the next prompt.
    EXPECT_EQ(dialogue(), u"# let x = 1;;\nval x : int = 1\n# ");
}

// The spaces an answer begins with are the answer's own: only the toplevel's
// continuation prompts are hidden, one for each line after a phrase's first.
TEST_F(ToplevelDialogue, AnswersKeepTheirLeadingSpaces) {
    send(u"print_string \"  deux\";;");
    ASSERT_TRUE(waitFor(u"- : unit = ()\n# "));
    // The two spaces in "  deux- : unit = ()" are print_string's output, printed with no line end
    // before the toplevel's own answer.
    EXPECT_EQ(dialogue(), u"# print_string \"  deux\";;\n  deux- : unit = ()\n# ");
    session().clearOutput();
    const std::u16string input = u"let t =\n  \"trois\";;\nprint_string \"   trois\";;";
    // Selecting the whole text sends both phrases; the first spans two lines, so the toplevel
    // writes one continuation prompt, which the pane hides.
    document.type(input, 0, input.size());
    session().sendCommand();
    ASSERT_TRUE(waitFor(u"   trois- : unit = ()\n# "));
    EXPECT_TRUE(shows(u"# let t =\nval t : string = \"trois\"\n")) << "the prompt is hidden";
}

TEST_F(ToplevelDialogue, SelectedPhrasesGoOutOnePerPromptWithTheirEchoes) {
    struct Case {
        OutputMode mode;
        const char* dialogue;
    };
    // Abridged echoes only a phrase's first line ("let b =" without "  2;;"), Complete echoes all
    // of it, and Simple shows only the answers after each prompt.
    const std::vector<Case> cases = {
        {OutputMode::Abridged,
         "# let a = 1;;\nval a : int = 1\n# let b =\nval b : int = 2\n# let c = 3;;\nval "
         "c : int = 3\n# "},
        {OutputMode::Complete,
         "# let a = 1;;\nval a : int = 1\n# let b =\n  2;;\nval b : int = 2\n# let c = "
         "3;;\nval c : int = 3\n# "},
        {OutputMode::Simple, "# val a : int = 1\n# val b : int = 2\n# val c : int = 3\n# "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        // The wait until session().toplevel is gone makes the next send launch a fresh toplevel,
        // which takes the mode just set on the host.
        session().stopToplevel();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !session().toplevel; }, deadline));
        session().clearOutput();
        host().mode = c.mode;
        const std::u16string input = u"let a = 1;;\nlet b =\n  2;;\nlet c = 3;;";
        document.type(input, 0, input.size());
        session().sendCommand();
        // All three phrases are queued from the one selection at once, while the expected dialogue
        // shows them going out one per prompt.
        EXPECT_EQ(session().phraseQueue.size(), 3u);
        ASSERT_TRUE(waitFor(u"val c : int = 3\n# "));
        EXPECT_EQ(dialogue(), u(c.dialogue));
        EXPECT_EQ(session().sentCount, 3u);
    }
}

TEST_F(ToplevelDialogue, FaultyTextIsRefusedAndNothingIsSent) {
    send(u"(* let x = 1;;");
    EXPECT_EQ(host().answers.warnings, std::vector<std::u16string>{u"Commentaire inachevé"});
    // The ";;" sits inside a string that is never closed, so it ends no phrase and the text is
    // refused.
    send(u"let s = \"open;;");
    EXPECT_EQ(host().answers.warnings.back(), u"Chaîne inachevée");
    send(u"let ok = 1;;");
    ASSERT_TRUE(waitFor(u"val ok : int = 1\n# "));
    EXPECT_EQ(dialogue(), u"# let ok = 1;;\nval ok : int = 1\n# ")
        << "the refused text never reached the toplevel";
}

TEST_F(ToplevelDialogue, LettersInStringsTravelAsUtf8) {
    // String.length counts bytes, so an answer of 2 for one letter shows how the text was encoded
    // on the way out.
    send(u"let n = String.length \"é\";;");
    ASSERT_TRUE(waitFor(u"val n : int = 2\n# ")) << "é went out as the two bytes C3 A9";
    send(u"let s = \"é\";;");
    ASSERT_TRUE(waitFor(u"val s : string = \"é\"\n# ")) << "the toplevel's escapes show as é";
}

TEST_F(ToplevelDialogue, InterruptStopsTheLoopAndDropsWhatWaits) {
    const std::u16string input = u"while true do () done;;\nlet dropped = 1;;";
    send(u"let before = 0;;");
    ASSERT_TRUE(waitFor(u"val before : int = 0\n# "));
    document.type(input, 0, input.size());
    session().sendCommand();
    // A sentCount of 2 means "before" and the loop have gone out, while "let dropped" still waits
    // for a prompt the loop never gives.
    ASSERT_TRUE(QTest::qWaitFor([&] { return session().sentCount == 2; }, deadline));
    QTest::qWait(300);
    session().interruptToplevel();
    // Sent while the interrupt waits for the toplevel: it goes out after the
    // interrupt, so the phrases dropped by the interrupt do not include it.
    send(u"let after = 2;;");
    ASSERT_TRUE(waitFor(u"val after : int = 2\n# "));
    EXPECT_TRUE(shows(u"Interrupted."));
    // "dropped" was queued behind the loop, so the interrupt discards it and no answer for it
    // appears.
    EXPECT_FALSE(shows(u"dropped : int"));
    EXPECT_EQ(session().phraseQueue.size(), 3u) << "before, the loop, after";
    EXPECT_EQ(session().sentCount, 3u);
}

// A window behind another goes on talking with its toplevel: a computation
// started there neither stalls nor waits for the window to come to the front.
TEST_F(ToplevelDialogue, InactiveWindowServicesItsToplevelAsItsOutputArrives) {
    send(u"let x = 1;;");
    ASSERT_TRUE(session().toplevel);
    ASSERT_TRUE(waitFor(u"val x : int = 1\n# "));
    // One phrase gives one send; the tick started in SetUp services the toplevel, with no window
    // to bring forward.
    EXPECT_EQ(session().sentCount, 1u);
}

TEST_F(ToplevelDialogue, StopEndsTheToplevelAndTheNextSendStartsAnother) {
    send(u"let x = 1;;");
    ASSERT_TRUE(waitFor(u"val x : int = 1\n# "));
    session().stopToplevel();
    // The session writes this line when the toplevel ends; after it, Interrupt is disabled while
    // clearing stays enabled.
    ASSERT_TRUE(waitFor(u"Caml a quitté\u00A0!\n"));
    EXPECT_FALSE(session().toplevel);
    EXPECT_FALSE(host().commands.at(IdInterrupt));
    EXPECT_TRUE(host().commands.at(IdClearOutput));
    const std::u16string all = text();
    EXPECT_EQ(all.substr(all.size() - 16), u"Caml a quitté\u00A0!\n") << "at the very end";

    send(u"let y = 2;;");
    ASSERT_TRUE(waitFor(u"val y : int = 2\n# "));
    // Two banners mean the send after the stop launched a second toplevel.
    EXPECT_EQ(count(u"OCaml version"), 2u);
}

TEST_F(ToplevelDialogue, ClearingAfterTheEndForgetsThePhrases) {
    send(u"let x = 1;;");
    ASSERT_TRUE(waitFor(u"val x : int = 1\n# "));
    session().clearOutput();
    EXPECT_EQ(text(), u"# ") << "while the toplevel runs, its prompt is kept";
    EXPECT_EQ(session().sentCount, 1u) << "and so are its phrases";

    session().stopToplevel();
    ASSERT_TRUE(waitFor(u"Caml a quitté\u00A0!"));
    // With no toplevel running, clearing forgets everything: the pane, the queue and the sent
    // count go back to empty.
    session().clearOutput();
    EXPECT_EQ(text(), u"");
    EXPECT_TRUE(session().phraseQueue.empty());
    EXPECT_EQ(session().sentCount, 0u);

    send(u"let z = 3;;");
    ASSERT_TRUE(waitFor(u"val z : int = 3\n# "));
    EXPECT_EQ(session().phraseQueue.size(), 1u);
    EXPECT_EQ(dialogue(), u"# let z = 3;;\nval z : int = 3\n# ");
}

// Whatever the machine has installed: a stand-in Caml Light beside the program
// comes first among the places probed, and where a start must fail every
// launch is refused, so the outcome is the same on every machine.
TEST_F(ToplevelDialogue, KindFollowsTheDocumentAndFailedStartsAreReported) {
    // programFolder is the host's temporary folder, so the empty camltop file and the folders made
    // here vanish with it.
    const std::string standIn = host().context.programFolder + "/caml-light";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(standIn + "/lib/caml-light")));
    {
        QFile toplevel(QString::fromStdString(standIn + "/lib/caml-light/camltop"));
        ASSERT_TRUE(toplevel.open(QIODevice::WriteOnly));
    }
    const std::string standInRuntime = standIn + "/bin/camlrun";
    std::vector<std::string> attempts; // the first word of every command tried
    bool refuse = false;
    // Every probed command passes through this launcher, which records its program and, while
    // refuse is set, fails without starting anything.
    host().context.launcher = [&attempts, &refuse](ToplevelProcess& process,
                                                   const LaunchCommand& command) {
        attempts.push_back(command.argv.at(0));
        return !refuse && launch(process, command);
    };

    struct Case {
        const char* path;
        ToplevelKind preferred;
        bool starts;
    };
    // Both named paths end in an OCaml session whatever kind is preferred; the untitled document
    // follows the preferred Caml Light, whose runtime is probed first and refused.
    const std::vector<Case> cases = {
        {"/tmp/essai.OmL", ToplevelKind::CamlLight, true},
        {"/tmp/essai.ml", ToplevelKind::OCaml, true},
        {"Sans titre 2", ToplevelKind::CamlLight, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        session().dismissToplevel();
        host().answers.warnings.clear();
        attempts.clear();
        host().path = c.path;
        host().kind = c.preferred;
        refuse = !c.starts;
        send(u"let k = 1;;");
        EXPECT_EQ(bool(session().toplevel), c.starts);
        ASSERT_FALSE(attempts.empty());
        if (c.starts) {
            EXPECT_EQ(session().documentKind, ToplevelKind::OCaml);
            EXPECT_NE(attempts.front(), standInRuntime);
            EXPECT_TRUE(host().answers.warnings.empty());
        } else {
            EXPECT_EQ(attempts.front(), standInRuntime) << "Caml Light was asked for first";
            EXPECT_EQ(host().answers.warnings,
                      std::vector<std::u16string>{u"Impossible de lancer Caml\u00A0!"});
        }
    }
}

TEST_F(ToplevelDialogue, EndlessOutputStaysBoundedAndCanBeInterrupted) {
    send(u"let i = 0;;");
    ASSERT_TRUE(waitFor(u"val i : int = 0\n# "));
    send(u"while true do print_string \"x\" done;;");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return document.output.textLength() > COutput::keptPaneLength; }, 120000));
    for (int sample = 0; sample < 20; ++sample) {
        QTest::qWait(50);
        // Twenty samples 50 ms apart, about a second, check that the pane never grows past
        // maxPaneLength while the loop keeps writing.
        ASSERT_LE(document.output.textLength(), COutput::maxPaneLength);
    }
    session().interruptToplevel();
    ASSERT_TRUE(waitForIgnoringLineEnds(u"Interrupted."));
    send(u"let back = 1;;");
    ASSERT_TRUE(waitFor(u"val back : int = 1\n# "));
}

// ---------------------------------------------------------------------------
// The stand-in toplevel

TEST_F(ToplevelDialogue, PeerDyingMidAnswerIsReported) {
    // From here every start launches the scripted program in its "die-mid-answer" mode, whatever
    // path is probed.
    host().useStandIn("die-mid-answer");
    send(u"x;;");
    ASSERT_TRUE(waitFor(u"Caml a quitté\u00A0!\n"));
    // The partial answer "- : in" is shown before the quit line, with no line end between them.
    EXPECT_EQ(text(), u"# x;;\n- : inCaml a quitté\u00A0!\n") << "its last words are shown first";
    EXPECT_FALSE(session().toplevel);
}

TEST_F(ToplevelDialogue, SilentPeerGetsNothingQueuedAndNeverBlocks) {
    host().useStandIn("silent");
    const std::u16string input = u"let a = 1;;\nlet b = 2;;";
    document.type(input, 0, input.size());
    session().sendCommand();
    ASSERT_TRUE(session().toplevel);
    int ticks = 0;
    QObject::connect(&document.tick, &QTimer::timeout, [&] { ++ticks; });
    QTest::qWait(300);
    // With no prompt ever written, the queued phrases stay unsent.
    EXPECT_EQ(session().sentCount, 0u) << "nothing goes out before the toplevel writes";
    EXPECT_TRUE(document.output.awaitingOutput);

    // A megabyte written at once: the call returns, what the pipe does not take
    // now is kept for later.
    std::u16string large = u"let big = \"";
    // That gives 1048576 letters a after the 11 units of "let big = \"", and the selection
    // starting at 11 covers just the letters.
    large.append(1 << 20, u'a');
    document.type(large, 11, large.size());
    session().sendCommand();
    const int ticksBefore = ticks;
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks > ticksBefore + 5; }, deadline))
        << "the tick keeps running";
    // Nothing is sent, yet the tick kept firing, so the large send did not hold up the event loop.
    EXPECT_EQ(session().sentCount, 0u);
}

TEST_F(ToplevelDialogue, FloodingPeerStaysBoundedAndCanBeInterrupted) {
    host().useStandIn("flood");
    // An empty text starts the toplevel with no phrase to send; all the output that fills the pane
    // comes from the program.
    session().startDocumentToplevel(u"");
    ASSERT_TRUE(session().toplevel);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return document.output.textLength() > COutput::keptPaneLength; }, 120000));
    for (int sample = 0; sample < 20; ++sample) {
        QTest::qWait(50);
        ASSERT_LE(document.output.textLength(), COutput::maxPaneLength);
    }
    // The stand-in does not catch the interrupt: it ends.
    session().interruptToplevel();
    ASSERT_TRUE(waitFor(u"Caml a quitté\u00A0!\n"));
    // Even the quit line is added without the pane going past maxPaneLength.
    EXPECT_LE(document.output.textLength(), COutput::maxPaneLength);
}

TEST(ToplevelService, OutputIsServicedAsItArrivesWithoutTheTick) {
    ToplevelDocument document; // its tick never runs
    document.host.useStandIn("echo");
    document.session.startDocumentToplevel(u"a;;\nb;;\nc;;");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return document.session.sentCount == 3 && document.output.endsWithPrompt(); },
        deadline));
    // Each phrase is echoed after its prompt and answered with "- : ok", all serviced with no
    // tick.
    EXPECT_EQ(document.outputText(), u"# a;;\n- : ok\n# b;;\n- : ok\n# c;;\n- : ok\n# ");
}

} // namespace
