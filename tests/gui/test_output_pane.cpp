/*
 * Tests the output pane and its toplevel session with no child process: PipeToplevel swaps in a
 * ToplevelProcess record whose stdout and stdin are pipes whose other ends the test holds.
 * answer() writes bytes to the toplevel's stdout and runs one read round of the pane, and sent()
 * reads back what the session wrote to the toplevel's stdin. Each case runs once per control kind
 * and is skipped when that control cannot be built. The cases cover decoding and hidden prompt
 * spaces, echoes in the three output modes, clearing, floods bounded by the pane limits, the send
 * command, queued phrases following edits, interrupts, error marks and colours.
 */
#include "tests/gui/ControlKinds.h"
#include "tests/gui/ToplevelTestHost.h"

#include "resources/CommandIds.h"

#include <QAbstractScrollArea>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

using namespace ombrexa;

namespace {

// Turns a UTF-8 literal into the UTF-16 text the panes hold, so that expectations with letters
// such as "é" can be written as plain byte strings.
std::u16string u(const char* utf8) {
    return QString::fromUtf8(utf8).toStdU16String();
}

// A toplevel without a child process: the test writes what the toplevel
// prints and reads what the program sent it.
class PipeToplevel {
  public:
    // Builds two pipes: `output` stands for the toplevel's stdout (the test writes output[1], the
    // pane reads output[0]) and `input` for its stdin (the session writes input[1], the test reads
    // input[0]).
    explicit PipeToplevel(DocumentToplevel& session) {
        // As a launch would: a write to a closed pipe fails instead of ending the tests.
        ignoreBrokenPipes();
        int output[2], input[2];
        // If either pipe cannot be made, no record is installed and session.toplevel keeps
        // whatever it held before.
        if (pipe2(output, O_CLOEXEC) != 0 || pipe2(input, O_CLOEXEC) != 0) return;
        // Asks for a 1 MiB (1 << 20 bytes) buffer on the print side so that a test can write more
        // than one round's worth before the pane reads; the result is not checked.
        fcntl(output[1], F_SETPIPE_SZ, 1 << 20);
        // Both read ends are non-blocking: a read on an empty pipe returns -1 instead of waiting,
        // which ends the pane's read round and the loop in sent().
        fcntl(output[0], F_SETFL, O_NONBLOCK);
        fcntl(input[0], F_SETFL, O_NONBLOCK);
        fcntl(input[1], F_SETFL, O_NONBLOCK);
        // The record gets the pane's ends and the test keeps the opposite ends; each descriptor is
        // handed to exactly one holder.
        auto record = std::make_unique<ToplevelProcess>();
        record->stdoutRead.reset(output[0]);
        record->stdinWrite.reset(input[1]);
        printEnd.reset(output[1]);
        sentEnd.reset(input[0]);
        session.toplevel = std::move(record);
    }

    // Loops because write may take fewer bytes than asked; a return of 0 or -1 fails the test and
    // ASSERT leaves the function.
    void print(const std::string& bytes) {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(printEnd.get(), bytes.data() + done, bytes.size() - done);
            ASSERT_GT(n, 0) << "the output pipe is full";
            done += std::size_t(n);
        }
    }

    // Everything written to the toplevel since the last call.
    std::string sent() {
        // Drains the stdin pipe in 4096-byte pieces until read returns 0 or -1, the latter meaning
        // the non-blocking pipe is empty, so each call returns only what was written after the
        // last one.
        std::string bytes;
        char buffer[4096];
        for (ssize_t n; (n = ::read(sentEnd.get(), buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, std::size_t(n));
        return bytes;
    }

  private:
    // printEnd is the write end of the toplevel's stdout pipe, sentEnd the read end of its stdin
    // pipe.
    PipeEnd printEnd, sentEnd;
};

// Each case gets a fresh ToplevelDocument whose session talks to a PipeToplevel; GetParam()
// selects which edit control backs both panes.
class OutputPane : public ::testing::TestWithParam<ControlKind> {
  protected:
    void SetUp() override {
        // make returns null when this control kind cannot be built, and the whole case is then
        // skipped.
        auto inputControl = GetParam().make(nullptr);
        if (!inputControl) GTEST_SKIP() << "no Scintilla plugin beside the tests";
        document =
            std::make_unique<ToplevelDocument>(std::move(inputControl), GetParam().make(nullptr));
        // Installed after the document exists, because the constructor stores its record in
        // document->session.toplevel.
        toplevel = std::make_unique<PipeToplevel>(document->session);
    }

    COutput& output() { return document->output; }
    DocumentToplevel& session() { return document->session; }
    ToplevelTestHost& host() { return document->host; }
    std::u16string text() { return document->outputText(); }
    // Converts text written with "\n" line ends into the output pane's own convention, which
    // depends on the control kind.
    std::u16string pane(const std::u16string& human) {
        return ToplevelDocument::paneText(output(), human);
    }

    // What the toplevel prints, shown by the next round.
    void answer(const std::string& bytes) {
        // One read round only: a test that prints more than COutput::maxBytesPerRound sees the
        // rest only after another call.
        toplevel->print(bytes);
        output().readToplevelOutput(*session().toplevel);
    }

    // Lets a flood the earlier cases read come to its pause, so that the next
    // rounds are read as ordinary ones.
    void letFloodPause() {
        // Fails after 5000 ms if the pane still reports flooding.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !output().flooding(); }, 5000));
    }

    // Queues phrases (input convention) and lets each go out after a prompt.
    void sendAll(const std::vector<std::string>& answers, const std::u16string& phrases) {
        // Phrases go through the input pane's convention; each answer is preceded by one
        // sendNextPhrase, so k answers let k phrases out, and with no answers the phrases are only
        // queued.
        session().enqueuePhrases(ToplevelDocument::paneText(document->input, phrases));
        for (const std::string& reply : answers) {
            session().sendNextPhrase();
            answer(reply);
        }
    }

    // The usual dialogue: banner and prompt, then three phrases answered.
    void threePhrases() {
        // The banner and prompt come first because nothing goes out before a prompt; each answer
        // ends with "# ", which lets the next phrase out.
        answer("Banner\n# ");
        sendAll({"val a : int = 1\n# ", "val f : 'a -> 'a = <fun>\n# ", "val c : int = 3\n# "},
                u"let a = 1;;\nlet f x =\n  x;;\nlet c = 3;;");
    }

    std::u16string shownAt(Pos start, Pos length) {
        // showGathered is called first so that output gathered out of sight is in the pane before
        // the range is read.
        output().showGathered();
        return ToplevelDocument::humanText(output(), output().getTextRange(start, length));
    }

    Pos positionOf(const std::u16string& human) {
        output().showGathered();
        const auto found = output().getText().find(pane(human));
        // Returns ~Pos(0) when the text is not shown, a value the tests compare against.
        return found == std::u16string::npos ? ~Pos(0) : Pos(found);
    }

    // Declared before toplevel, so the pipe toplevel is destroyed first, as members go in reverse
    // order.
    std::unique_ptr<ToplevelDocument> document;
    std::unique_ptr<PipeToplevel> toplevel;
};

// ---------------------------------------------------------------------------
// Showing what the toplevel writes

TEST_P(OutputPane, ShowsDecodedOutputWithContinuationPromptsHidden) {
    // promptSpaces is what the pane expects to hide before the case is read, spacesLeft what it
    // still expects after; for example 4 expected and "  val x" received leaves 2.
    struct Case {
        const char* name;
        int promptSpaces;
        std::string bytes;
        const char* shown;
        int spacesLeft;
    };
    // The byte forms all land on the same letter: decimal escapes of UTF-8 bytes, a Latin-1 byte,
    // raw UTF-8; a lead byte followed by an ASCII letter falls back to Latin-1 ("Ãa"), and a
    // byte-order mark and a NUL byte are dropped.
    const std::vector<Case> cases = {
        {"all four prompt spaces hidden", 4, "    val x", "val x", 0},
        {"fewer spaces than expected", 4, "  val x", "val x", 2},
        {"spaces beyond the prompt stay", 2, "    x", "  x", 0},
        {"decimal escapes", 0, "\\195\\169", "é", 0},
        {"Latin-1 byte", 0, "\xE9", "é", 0},
        {"UTF-8 bytes", 0, "\xC3\xA9", "é", 0},
        {"broken UTF-8", 0,
         "\xC3"
         "a",
         "Ãa", 0},
        {"byte-order mark", 0, "\xEF\xBB\xBFok", "ok", 0},
        {"zero byte dropped alone", 0, std::string("a\0b", 3), "ab", 0},
    };
    // Each case starts from a cleared pane that is awaiting output, so the checks below also show
    // that visible text ends the waiting.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        output().clearOutput();
        output().awaitingOutput = true;
        output().promptSpacesToSkip = c.promptSpaces;
        answer(c.bytes);
        // A lone lead byte at the very end waits a moment for the rest.
        for (int waited = 0; waited < 1000 && text() != u(c.shown); waited += 10)
            QTest::qWait(10);
        EXPECT_EQ(text(), u(c.shown));
        EXPECT_EQ(output().promptSpacesToSkip, c.spacesLeft);
        EXPECT_FALSE(output().awaitingOutput);
        // After the output is shown the caret sits at the very end, with an empty selection.
        EXPECT_EQ(output().getSelection(),
                  std::make_pair(output().textLength(), output().textLength()));
    }
}

// Four hidden spaces are expected and only two arrive: nothing is shown, the pane still waits, and
// the two left are taken from the next output, so "  ok" shows as "ok".
TEST_P(OutputPane, OutputOfHiddenSpacesOnlyKeepsWaiting) {
    output().promptSpacesToSkip = 4;
    answer("  ");
    EXPECT_EQ(text(), u"");
    EXPECT_TRUE(output().awaitingOutput);
    EXPECT_EQ(output().promptSpacesToSkip, 2);
    answer("  ok");
    EXPECT_EQ(text(), u"ok");
}

// Prints maxBytesPerRound - beforeCut filler bytes before the sequence, so the round limit falls
// beforeCut bytes into it; for "inside an escape" the first round ends after "\23" and the second
// reads "3".
TEST_P(OutputPane, SequenceCutByTheRoundLimitIsShownWhole) {
    struct Case {
        const char* name;
        // Counted from the start of the sequence; 0 would put the whole sequence in the second
        // round.
        std::size_t beforeCut; // bytes of the sequence that fit in the first round
        std::string sequence;
    };
    const std::vector<Case> cases = {
        {"inside UTF-8 bytes", 1, "\xC3\xA9"},
        {"after a backslash", 1, "\\233"},
        {"inside an escape", 3, "\\233"},
        {"between two escapes", 4, "\\195\\169"},
        {"inside the first of two escapes", 2, "\\195\\169"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        letFloodPause();
        output().clearOutput();
        toplevel->print(std::string(COutput::maxBytesPerRound - c.beforeCut, 'a') + c.sequence +
                        "\n");
        // The first round stops at the limit and is expected to return true; the second reads the
        // rest of the sequence and the line end.
        EXPECT_TRUE(output().readToplevelOutput(*session().toplevel));
        output().readToplevelOutput(*session().toplevel);
        const std::u16string shown = text();
        ASSERT_GE(shown.size(), 2u);
        // The last two characters must be the whole letter and the line end, not pieces of the
        // sequence.
        EXPECT_EQ(shown.substr(shown.size() - 2), u"é\n");
    }
}

// The toplevel's writes reach us in pieces that may cut a character: its first
// bytes wait for the rest instead of showing as Latin-1 letters ("Ã©").
TEST_P(OutputPane, CharacterSplitBetweenTwoReadsIsShownWhole) {
    // first ends inside a character of two, three or four UTF-8 bytes and second carries the rest.
    struct Case {
        const char* name;
        std::string first, second;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {"two bytes", "caf\xC3", "\xA9 ok\n", "café ok\n"},
        {"three bytes after one", "\xE2", "\x82\xAC\n", "€\n"},
        {"three bytes after two", "\xE2\x82", "\xAC\n", "€\n"},
        {"four bytes after three", "\xF0\x9F\x98", "\x80\n", "\U0001F600\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        output().clearOutput();
        answer(c.first);
        // After the first read the lead byte must not appear as a Latin-1 "Ã".
        EXPECT_EQ(text().find(u"Ã"), std::u16string::npos);
        answer(c.second);
        EXPECT_EQ(text(), u(c.shown));
    }
}

// Wherever a read ends, at the round's limit or where the pipe ran dry, the
// characters about it are shown whole: raw UTF-8 (what OCaml prints), decimal
// escapes (what Caml Light prints) and escapes of UTF-8 bytes.
TEST_P(OutputPane, NoCharacterIsBrokenWhereverAReadEnds) {
    // Each case is cut at every position from 0 to its full length, both between two reads and at
    // a round's limit.
    struct Case {
        const char* name;
        std::string bytes;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {"UTF-8", "\xC3\xA9\xC3\xA9\xE2\x82\xAC", "éé€"},
        {"Latin-1 escapes", "\\233t\\233", "été"},
        {"escaped UTF-8", "\\195\\169\\226\\130\\172", "é€"},
        {"mixed", "\xC3\\169\\195\xA9", "éé"},
    };
    for (const Case& c : cases) {
        // cut runs to size() inclusive, so both empty halves are tried as well.
        for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            SCOPED_TRACE(std::string(c.name) + ", cut at " + std::to_string(cut));
            // Two reads.
            output().clearOutput();
            answer(c.bytes.substr(0, cut));
            answer(c.bytes.substr(cut) + "\n");
            EXPECT_EQ(text(), u(c.shown) + u"\n");
            // A round stopped by its limit, and the next.
            letFloodPause();
            output().clearOutput();
            // With maxBytesPerRound - cut filler bytes, the round limit lands exactly cut bytes
            // into the case's bytes.
            const std::string before(COutput::maxBytesPerRound - cut, 'a');
            toplevel->print(before + c.bytes + "\n");
            EXPECT_TRUE(output().readToplevelOutput(*session().toplevel));
            output().readToplevelOutput(*session().toplevel);
            std::u16string shown = text();
            std::erase(shown, u'\n'); // the long line is cut into lines
            EXPECT_EQ(shown, u(before.c_str()) + u(c.shown));
        }
    }
}

TEST_P(OutputPane, OverlongLinesGoOnOverTheNextLines) {
    // Traced with L = longestLine: "ab" gives 2; the 2L + 10 x's give L, L and 10 left over; the
    // next answer's L y's join those 10 x's, giving L and then 10 y's; "end" gives 3, hence {2, L,
    // L, L, 10, 3}.
    answer("ab\n" + std::string(COutput::longestLine * 2 + 10, 'x'));
    answer(std::string(COutput::longestLine, 'y') + "\nend");
    const std::u16string shown = text();
    std::vector<std::size_t> lengths;
    std::size_t start = 0;
    // Splits on line feeds; the push after the loop adds the last line, which has no line end.
    for (std::size_t end; (end = shown.find(u'\n', start)) != std::u16string::npos; start = end + 1)
        lengths.push_back(end - start);
    lengths.push_back(shown.size() - start);
    const std::size_t longest = COutput::longestLine;
    EXPECT_EQ(lengths, (std::vector<std::size_t>{2, longest, longest, longest, 10, 3}));
}

// ---------------------------------------------------------------------------
// Writing phrases and their echoes

TEST_P(OutputPane, NothingGoesOutBeforeThePrompt) {
    // The phrase is queued before any output, so the first sendNextPhrase finds no prompt at all.
    session().enqueuePhrases(pane(u"let a = 1;;"));
    session().sendNextPhrase();
    EXPECT_EQ(toplevel->sent(), "") << "awaiting the first output";
    // A banner without "# " is not yet a prompt.
    answer("Banner\n");
    session().sendNextPhrase();
    EXPECT_EQ(toplevel->sent(), "") << "no prompt yet";
    answer("# ");
    session().sendNextPhrase();
    // The phrase goes out with a line end added, and sentCount counts it.
    EXPECT_EQ(toplevel->sent(), "let a = 1;;\n");
    EXPECT_EQ(session().sentCount, 1u);
    session().sendNextPhrase();
    EXPECT_EQ(toplevel->sent(), "") << "the echo hides the prompt";
}

// expanded tells whether an echo shows its whole phrase: Abridged shows only the first line,
// Complete the whole phrase, Simple no echo at all.
TEST_P(OutputPane, EchoesFollowTheOutputMode) {
    struct Case {
        OutputMode mode;
        const char* text;
        std::vector<bool> expanded;
    };
    const std::vector<Case> cases = {
        {OutputMode::Abridged,
         "Banner\n# let a = 1;;\nval a : int = 1\n# let f x =\nval f : 'a -> 'a = <fun>\n"
         "# let c = 3;;\nval c : int = 3\n# ",
         {false, false, false}},
        {OutputMode::Complete,
         "Banner\n# let a = 1;;\nval a : int = 1\n# let f x =\n  x;;\nval f : 'a -> 'a = <fun>\n"
         "# let c = 3;;\nval c : int = 3\n# ",
         {true, true, true}},
        {OutputMode::Simple,
         "Banner\n# val a : int = 1\n# val f : 'a -> 'a = <fun>\n# val c : int = 3\n# ",
         {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        // Calling SetUp again replaces the document and the pipe toplevel, so each mode starts
        // from an empty pane and an empty queue.
        SetUp();
        host().mode = c.mode;
        threePhrases();
        EXPECT_EQ(text(), u(c.text));
        // What goes out is the same in every mode; the second and third phrases start with the
        // line feed that followed the previous ";;", hence the empty lines.
        EXPECT_EQ(toplevel->sent(), "let a = 1;;\n\nlet f x =\n  x;;\n\nlet c = 3;;\n");
        ASSERT_EQ(output().echoRecords().size(), 3u);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(output().echoRecords()[i].expanded, c.expanded[i]);
        // "val a : int = 1\n# " is 15 + 1 + 2 = 18 units, so echo 1 sits right after the prompt
        // that follows the answer for a.
        EXPECT_EQ(Pos(output().echoRecords()[1].position), positionOf(u"val a") + 18);
    }
}

TEST_P(OutputPane, OCamlPhraseSetsTwoPromptSpacesPerContinuationLine) {
    struct Case {
        ToplevelKind kind;
        int spaces;
    };
    // A phrase of three lines has two continuation lines: OCaml expects two hidden spaces for
    // each, 2 × 2 = 4, and Caml Light none.
    for (const Case c : {Case{ToplevelKind::OCaml, 4}, Case{ToplevelKind::CamlLight, 0}}) {
        SCOPED_TRACE(int(c.kind));
        session().documentKind = c.kind;
        // The queue is trimmed with 0 and the pane cleared, so each kind starts again from a fresh
        // prompt.
        session().trimQueue(0);
        output().clearOutput();
        answer("# ");
        session().enqueuePhrases(pane(u"let f x =\n\tx\n;;"));
        session().sendNextPhrase();
        EXPECT_EQ(output().promptSpacesToSkip, c.spaces);
        // A continuation line's leading tab goes out as a space.
        EXPECT_EQ(toplevel->sent(), "let f x =\n x\n;;\n");
    }
}

// In Simple mode no echo hides the prompt, so the session must wait for new output after each
// phrase before it sends the next.
TEST_P(OutputPane, SimpleModeWaitsForOutputAfterEachPhrase) {
    host().mode = OutputMode::Simple;
    answer("# ");
    session().enqueuePhrases(pane(u"let a = 1;; let b = 2;;"));
    session().sendNextPhrase();
    EXPECT_TRUE(output().awaitingOutput);
    session().sendNextPhrase();
    // The second send finds only the prompt seen before the first phrase and writes nothing.
    EXPECT_EQ(toplevel->sent(), "let a = 1;;\n") << "the old prompt does not count";
    answer("val a : int = 1\n# ");
    session().sendNextPhrase();
    // The second phrase goes out with the blank that followed the first ";;".
    EXPECT_EQ(toplevel->sent(), " let b = 2;;\n");
}

// ---------------------------------------------------------------------------
// Opening and closing echoes, switching modes

TEST_P(OutputPane, EnterOpensAndClosesTheEchoAtTheCaret) {
    threePhrases();
    const std::u16string closed = text();
    const Pos second = positionOf(u"let f x =");
    // second + 3 puts the caret inside the echo of the two-line phrase.
    output().setSelection(second + 3, second + 3);
    // 13 is a carriage return, the Enter key.
    output().onChar(13);
    EXPECT_EQ(
        text(),
        u("Banner\n# let a = 1;;\nval a : int = 1\n# let f x =\n  x;;\nval f : 'a -> 'a = <fun>\n"
          "# let c = 3;;\nval c : int = 3\n# "));
    EXPECT_TRUE(output().echoRecords()[1].expanded);
    // Opening the echo inserts "  x;;\n" in front of the third echo, and its recorded position
    // must move with the text.
    EXPECT_EQ(Pos(output().echoRecords()[2].position), positionOf(u"let c = 3;;"));
    EXPECT_TRUE(output().caretMoved);
    output().onChar(13);
    EXPECT_EQ(text(), closed);
    EXPECT_EQ(Pos(output().echoRecords()[2].position), positionOf(u"let c = 3;;"));

    // Before the first echo: the first one opens (it has a single line).
    output().setSelection(0, 0);
    // With the caret before every echo the first echo is toggled; its phrase has one line, so the
    // text stays the same.
    output().onChar(13);
    EXPECT_TRUE(output().echoRecords()[0].expanded);
    EXPECT_EQ(text(), closed);
}

// In Simple mode a toggle at an answer inserts the whole phrase before that answer, and a second
// toggle removes it again.
TEST_P(OutputPane, ToggleInSimpleModeInsertsAndRemovesTheWholePhrase) {
    host().mode = OutputMode::Simple;
    threePhrases();
    const std::u16string bare = text();
    const Pos answerOfF = positionOf(u"val f");
    output().setSelection(answerOfF, answerOfF);
    output().toggleEcho();
    EXPECT_EQ(text(), u("Banner\n# val a : int = 1\n# let f x =\n  x;;\nval f : 'a -> 'a = <fun>\n"
                        "# val c : int = 3\n# "));
    // The third record moves by the inserted phrase.
    EXPECT_EQ(Pos(output().echoRecords()[2].position), positionOf(u"val c"));
    output().setSelection(answerOfF, answerOfF);
    output().toggleEcho();
    EXPECT_EQ(text(), bare);
}

TEST_P(OutputPane, ToggleWithoutEchoesDoesNothing) {
    answer("Banner\n# ");
    output().toggleEcho();
    EXPECT_EQ(text(), u"Banner\n# ");
    // A click with Ctrl held focuses the pane and toggles.
    output().onLeftButtonUp(true);
    EXPECT_EQ(host().focused, &output());
}

TEST_P(OutputPane, SwitchingModesRedrawsEveryEchoInPlace) {
    threePhrases();
    const std::u16string abridged = text();
    // The caret starts on the answer of f, inside echo 1's span in Abridged mode.
    output().setSelection(positionOf(u"val f"), positionOf(u"val f"));

    output().setOutputMode(OutputMode::Simple);
    EXPECT_EQ(text(),
              u"Banner\n# val a : int = 1\n# val f : 'a -> 'a = <fun>\n# val c : int = 3\n# ");
    EXPECT_EQ(host().mode, OutputMode::Simple);
    // The caret follows echo 1 to its new place at the start of where that echo would be.
    EXPECT_EQ(output().getSelection().first, Pos(output().echoRecords()[1].position))
        << "the caret stays with the echo it was in";

    // Output shown meanwhile does not move the echoes' places.
    session().enqueuePhrases(pane(u"let d = 4;;"));
    session().sendNextPhrase();
    answer("val d : int = 4\n# ");
    output().setOutputMode(OutputMode::Abridged);
    EXPECT_EQ(text(),
              abridged.substr(0, abridged.size() - 2) + u"# let d = 4;;\nval d : int = 4\n# ");

    output().setOutputMode(OutputMode::Complete);
    EXPECT_EQ(
        text(),
        u("Banner\n# let a = 1;;\nval a : int = 1\n# let f x =\n  x;;\nval f : 'a -> 'a = <fun>\n"
          "# let c = 3;;\nval c : int = 3\n# let d = 4;;\nval d : int = 4\n# "));
    output().setOutputMode(OutputMode::Abridged);
    EXPECT_EQ(text(),
              abridged.substr(0, abridged.size() - 2) + u"# let d = 4;;\nval d : int = 4\n# ");
}

// threePhrases leaves the pane in Abridged mode, and each Escape (27) moves on: Complete, then
// Simple, then back to Abridged.
TEST_P(OutputPane, EscapeCyclesThroughTheModes) {
    threePhrases();
    for (OutputMode expected : {OutputMode::Complete, OutputMode::Simple, OutputMode::Abridged}) {
        output().onChar(27);
        EXPECT_EQ(host().mode, expected);
    }
    output().onChar(u'x');
    EXPECT_EQ(host().mode, OutputMode::Abridged) << "other characters are ignored";
}

// ---------------------------------------------------------------------------
// Clearing, bounding, status text

TEST_P(OutputPane, ClearingForgetsEveryPhrase) {
    // A phrase is queued but not sent before the clear, so the clear also has to drop waiting
    // phrases.
    threePhrases();
    session().enqueuePhrases(pane(u"let later = 0;;"));
    output().clearOutput();
    EXPECT_EQ(text(), u"");
    EXPECT_TRUE(session().phraseQueue.empty());
    EXPECT_TRUE(output().echoRecords().empty());
    EXPECT_EQ(session().sentCount, 0u);
    // With everything forgotten the Clear command is disabled.
    EXPECT_FALSE(host().commands.at(IdClearOutput));
}

// Clearing while the toplevel runs keeps it, its phrases and the prompt it
// waits at: the next phrase goes out after that prompt, and an answer under
// way goes on in the emptied pane and is followed by the phrases queued.
TEST_P(OutputPane, ClearingWhileTheToplevelRunsKeepsItAndItsPrompt) {
    // A real toplevel is started here, unlike the pipe toplevel of the other cases, and the pane
    // is ticked so its output is read without explicit rounds.
    host().useStandIn("slow", "300");
    session().startDocumentToplevel(u"");
    ASSERT_TRUE(session().isRunning());
    document->startTicking();
    ASSERT_TRUE(QTest::qWaitFor([&] { return text() == u"# "; }, 5000));
    session().enqueuePhrases(pane(u"let a = 1;;"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return text().ends_with(u"- : ok\n# "); }, 5000));
    // Kept to show that clearing does not replace the toplevel.
    const ToplevelProcess* child = session().toplevel.get();

    // At the prompt.
    EXPECT_TRUE(host().commands.at(IdClearOutput));
    // At a prompt the clear keeps that prompt in the pane, so the next phrase still has a prompt
    // to go out after.
    session().clearOutput();
    EXPECT_EQ(text(), u"# ");
    EXPECT_EQ(session().toplevel.get(), child);
    EXPECT_TRUE(session().isRunning());
    EXPECT_EQ(session().sentCount, 1u) << "the phrases sent are kept";
    EXPECT_EQ(output().getSelection().first, output().textLength()) << "the caret at the end";

    // During a computation, with a phrase waiting behind it.
    session().enqueuePhrases(pane(u"let b = 2;;\nlet c = 3;;"));
    // Waits until b's echo and the start of its answer are shown; c is still queued behind it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return text() == u"# let b = 2;;\ncalcul\n"; }, 5000))
        << QString::fromStdU16String(text()).toStdString();
    session().clearOutput();
    EXPECT_EQ(text(), u"");
    EXPECT_TRUE(host().commands.at(IdClearOutput)) << "the toplevel still runs";
    ASSERT_TRUE(QTest::qWaitFor([&] { return text().ends_with(u"let c = 3;;\ncalcul\n- : ok\n# "); },
                                5000))
        << QString::fromStdU16String(text()).toStdString();
    // b's answer carries on in the emptied pane, then c goes out after the prompt that follows and
    // gets its own echo.
    EXPECT_EQ(text(), u"- : ok\n# let c = 3;;\ncalcul\n- : ok\n# ");
    // a, b and c: the sent count survives both clears.
    EXPECT_EQ(session().sentCount, 3u);
    EXPECT_EQ(session().toplevel.get(), child);
}

// A flood longer than the pane is held undecoded and cut as it comes: the pane
// then shows its last lines whole, characters of several bytes included, the
// prompt after it is seen at once and the next phrase's echo follows it.
TEST_P(OutputPane, AFloodLongerThanThePaneEndsWithItsLastLinesWhole) {
    answer("Banner\n# ");
    // With no answers sendAll only queues the phrase; the sendNextPhrase below sends it.
    sendAll({}, u"flood ();;");
    session().sendNextPhrase();
    int number = 0;
    const auto line = [](int n) {
        return "ligne " + std::to_string(n) + " : \xC3\xA9t\xC3\xA9 \xE2\x82\xAC\n";
    };
    // Three panes' worth of bytes, in reads that end anywhere in a line.
    std::string pending;
    // The loop runs until number reaches 3 * keptPaneLength / 20 * 3 lines, computed in int.
    while (number < 3 * int(COutput::keptPaneLength) / 20 * 3) {
        while (pending.size() < 60000)
            pending += line(number++);
        // Answers of 59999 bytes end at places that drift through the lines, including inside the
        // "é" and "€" byte sequences.
        answer(pending.substr(0, 59999));
        pending.erase(0, 59999);
    }
    // The rest of the flood, the answer and the prompt arrive in one answer, so endsWithPrompt is
    // checked right after that round.
    answer(pending + "- : unit = ()\n# ");
    ASSERT_TRUE(output().endsWithPrompt()) << "the prompt after the flood is seen at once";

    session().enqueuePhrases(pane(u"let suite = 1;;"));
    session().sendNextPhrase();
    const std::u16string shown = text();
    ASSERT_LE(output().textLength(), COutput::maxPaneLength);
    EXPECT_EQ(shown.find(u"Ã"), std::u16string::npos) << "no character is cut";
    EXPECT_EQ(shown.find(u'\uFFFD'), std::u16string::npos);
    // The pane must end with the flood's last line, the answer, the prompt and the echo of the
    // phrase sent after it.
    const std::u16string end = u(line(number - 1).c_str()) + u"- : unit = ()\n# let suite = 1;;\n";
    ASSERT_GE(shown.size(), end.size());
    EXPECT_EQ(shown.substr(shown.size() - end.size()), end);
    // The pane starts with a whole line, and the lines follow each other to
    // the last.
    ASSERT_EQ(shown.rfind(u"ligne ", 0), 0u);
    // The first line's number sits between offset 6, just past "ligne ", and the next blank.
    const int first =
        std::stoi(std::string(shown.begin() + 6, shown.begin() + shown.find(u' ', 6)));
    EXPECT_GT(first, 0) << "the flood's start was let go";
    std::u16string expected;
    for (int n = first; n < number; ++n)
        expected += u(line(n).c_str());
    // The lines run on from the first one kept, with none skipped.
    EXPECT_EQ(shown.substr(0, expected.size()), expected);
    EXPECT_GT(Pos(expected.size()), COutput::keptPaneLength / 3) << "the pane holds a pane's worth";
}

TEST_P(OutputPane, FloodKeepsThePaneBoundedAndTheEchoesInPlace) {
    threePhrases();
    // A block of 64-byte lines (63 'z' and a line end), as many as fit within one round's byte
    // limit.
    const std::string lines = [] {
        std::string block;
        while (block.size() + 64 <= COutput::maxBytesPerRound)
            block += std::string(63, 'z') + "\n";
        return block;
    }();
    // Three echoes come from threePhrases; rounds 0, 40, …, 280 add eight more, so eleven in all.
    std::size_t echoesSent = 3;
    // Enough rounds to pass the limit twice.
    for (int round = 0; round < 300; ++round) {
        answer(lines);
        if (round % 40 == 0) {
            answer("# ");
            session().enqueuePhrases(pane(u"let more =\n  0;;"));
            session().sendNextPhrase();
            ++echoesSent;
        }
        // What gathered out of sight and what is shown are bounded alike.
        ASSERT_LE(output().outputLength(), COutput::maxPaneLength);
        ASSERT_LE(output().textLength(), COutput::maxPaneLength);
    }
    // The flood's last bytes may wait undecoded; the records follow the text
    // once they are shown.
    output().showGathered();
    // The record list keeps one entry per phrase sent, even for echoes that were cut off.
    ASSERT_EQ(output().echoRecords().size(), echoesSent) << "records stay aligned with the queue";
    EXPECT_GT(output().echoRecords().firstHeld(), 0u) << "the records of cut echoes are let go";
    std::size_t shown = 0;
    for (const EchoRecord& record : output().echoRecords()) {
        if (record.gone()) continue;
        ++shown;
        // Every record still shown is one of the "let more" phrases, in its Abridged form.
        EXPECT_EQ(shownAt(Pos(record.position), 10), u"let more =") << record.position;
    }
    EXPECT_GT(shown, 0u);

    // Toggling and mode switches still find the echoes that remain.
    const EchoRecord last = output().echoRecords().back();
    output().setSelection(Pos(last.position), Pos(last.position));
    output().toggleEcho();
    // "let more =\n  0;;" is 16 units: the toggle opened the whole phrase at the last record.
    EXPECT_EQ(shownAt(Pos(last.position), 16), u"let more =\n  0;;");
    output().setOutputMode(OutputMode::Simple);
    output().setOutputMode(OutputMode::Abridged);
    for (const EchoRecord& record : output().echoRecords()) {
        if (!record.gone()) {
            // After a round trip through Simple mode each held echo shows its first line again,
            // with its line end.
            EXPECT_EQ(shownAt(Pos(record.position), 11), u"let more =\n");
        }
    }
}

// Each phrase differs, so that a record lent to the wrong phrase, or a position
// off by the records let go, shows.
TEST_P(OutputPane, RecordsOfCutEchoesAreLetGoAndTheOthersKeepTheirPhrases) {
    answer("Banner\n# ");
    const std::string lines = [] {
        std::string block;
        while (block.size() + 64 <= COutput::maxBytesPerRound)
            block += std::string(63, 'z') + "\n";
        return block;
    }();
    std::size_t sent = 0;
    // Phrase k is "let pK =\n  K;;", so the first line and the value both name the phrase's own
    // number.
    const auto phrase = [](std::size_t k) {
        const std::string n = std::to_string(k);
        return u(("let p" + n + " =\n  " + n + ";;").c_str());
    };
    const auto firstLine = [](std::size_t k) {
        return u(("let p" + std::to_string(k) + " =").c_str());
    };
    std::vector<std::size_t> heldAfterCut;
    for (int round = 0; round < 300; ++round) {
        answer(lines);
        // A phrase goes out at rounds 0, 10, …, 290: thirty in all.
        if (round % 10 == 0) {
            answer("# ");
            session().enqueuePhrases(pane(phrase(sent)));
            session().sendNextPhrase();
            ++sent;
        }
        // firstHeld is recorded after each round to check below that it never goes back.
        heldAfterCut.push_back(output().echoRecords().firstHeld());
    }
    output().showGathered();
    const EchoRecords& records = output().echoRecords();
    ASSERT_EQ(records.size(), sent);
    ASSERT_GT(records.firstHeld(), 10u) << "several cuts let records go";
    ASSERT_LT(records.firstHeld() + 2, sent) << "the latest echoes are still shown";
    EXPECT_TRUE(std::is_sorted(heldAfterCut.begin(), heldAfterCut.end()));
    // The record just before the first held one has no answer start any more.
    EXPECT_FALSE(output().answerStart(records.firstHeld() - 1));
    for (std::size_t k = records.firstHeld(); k < sent; ++k) {
        ASSERT_FALSE(records[k].gone());
        EXPECT_EQ(shownAt(Pos(records[k].position), firstLine(k).size()), firstLine(k)) << k;
    }

    // Ctrl+click on an echo in the middle opens that one.
    const std::size_t middle = records.firstHeld() + 1;
    const Pos at = Pos(records[middle].position);
    // at + 3 lands inside "let" of that echo.
    output().setSelection(at + 3, at + 3);
    output().onLeftButtonUp(true);
    EXPECT_TRUE(records[middle].expanded);
    EXPECT_EQ(shownAt(at, phrase(middle).size()), phrase(middle));
    EXPECT_FALSE(records[middle + 1].expanded);

    // Every mode redraws each held echo with its own phrase.
    for (const OutputMode mode : {OutputMode::Simple, OutputMode::Complete, OutputMode::Abridged}) {
        output().setOutputMode(mode);
        for (std::size_t k = records.firstHeld(); k < sent; ++k) {
            const Pos start = Pos(records[k].position);
            if (mode == OutputMode::Complete)
                EXPECT_EQ(shownAt(start, phrase(k).size()), phrase(k)) << int(mode) << ' ' << k;
            else if (mode == OutputMode::Abridged)
                EXPECT_EQ(shownAt(start, firstLine(k).size() + 1), firstLine(k) + u"\n")
                    << int(mode) << ' ' << k;
            else
                EXPECT_EQ(shownAt(start, 1), u"z") << int(mode) << ' ' << k;
        }
    }
    // The caret's echo is still the one found.
    const Pos last = Pos(records[sent - 1].position);
    output().setSelection(last, last);
    // 13 is Enter: the last echo opens and the one before stays closed.
    output().onChar(13);
    EXPECT_TRUE(records[sent - 1].expanded);
    EXPECT_FALSE(records[sent - 2].expanded);

    // Cleared, the numbering starts again from the first phrase.
    session().toplevel.reset();
    output().clearOutput();
    // After the clear the record numbering starts again at zero.
    EXPECT_EQ(records.firstHeld(), 0u);
    EXPECT_TRUE(records.empty());
}

TEST_P(OutputPane, StatusTextGivesLineAndColumn) {
    host().tabs = 4;
    // With 4-column tabs the tab takes the caret from column 1 to 5, "ab" to 7, and the caret is
    // at the end of the output.
    answer("first\n\tab");
    EXPECT_EQ(output().statusText(), u"Sortie\u00A0: Ligne 2 Colonne 7");
    output().setSelection(0, 0);
    EXPECT_EQ(output().statusText(), u"Sortie\u00A0: Ligne 1 Colonne 1");
}

TEST_P(OutputPane, EndMessageAndPromptTest) {
    EXPECT_FALSE(output().endsWithPrompt());
    // A line "#  " followed by a line end still counts as a prompt at the end of the output.
    answer("Banner\n#  \n");
    EXPECT_TRUE(output().endsWithPrompt());
    // The end message comes after the prompt, so the output no longer ends with one.
    output().appendEndMessage();
    EXPECT_FALSE(output().endsWithPrompt());
    EXPECT_EQ(text(), u"Banner\n#  \nCaml a quitté\u00A0!\n");
    answer("# ");
    EXPECT_TRUE(output().endsWithPrompt());
    // An empty pane has no prompt.
    output().clearOutput();
    EXPECT_FALSE(output().endsWithPrompt());
}

// ---------------------------------------------------------------------------
// The send command, with the caret or a selection in the input pane

TEST_P(OutputPane, SendQueuesThePhraseAtTheCaretAndMovesOn) {
    // The caret at 11 is just after the first ";;".
    document->type(u"let x = 1;;\nlet y = 2;;", 11, 11);
    session().sendCommand();
    ASSERT_EQ(session().phraseQueue.size(), 1u);
    // The queued phrase ends with the line feed that follows it in the input.
    EXPECT_EQ(ToplevelDocument::humanText(document->input, session().phraseQueue[0]),
              u"let x = 1;;\n");
    // The caret moves on to 12, the start of the next line, so the next send takes the next
    // phrase.
    EXPECT_EQ(document->input.getSelection().first, 12u);
    session().sendCommand();
    ASSERT_EQ(session().phraseQueue.size(), 2u);
    EXPECT_EQ(ToplevelDocument::humanText(document->input, session().phraseQueue[1]),
              u"\nlet y = 2;;\n");
    EXPECT_EQ(toplevel->sent(), "") << "queued phrases wait for the prompt";
}

// Whole lines selected with Shift+Down end at the start of the next line: the
// phrase that begins there is not sent with them.
TEST_P(OutputPane, ASelectionTakesThePhrasesItHoldsAndNoMore) {
    CInput& input = document->input;
    document->type(u"let a = 1;;\nlet b = 2;;\nlet c = 3;;\n", 0, 0);
    input.widget()->setFocus();
    QTest::keyClick(input.widget(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(input.widget(), Qt::Key_Down, Qt::ShiftModifier);
    // Each line "let a = 1;;\n" is 12 units, so two Shift+Down from 0 select 0 to 24.
    ASSERT_EQ(input.getSelection(), std::make_pair(Pos(0), Pos(24)));
    session().sendCommand();
    ASSERT_EQ(session().phraseQueue.size(), 2u);
    EXPECT_EQ(ToplevelDocument::humanText(input, session().phraseQueue[1]), u"\nlet b = 2;;\n");

    struct Case {
        const char* name;
        const char16_t* text;
        Pos start, end;
        std::vector<std::u16string> queued;
    };
    // Traced: 0 to 15 ends after the blank line, so only a is taken; 0 to 13 reaches into "let b",
    // so b is taken whole; 0 to 20 ends where b's continuation line begins, and b is still taken
    // with that line.
    const std::vector<Case> cases = {
        {"blank line after the terminator", u"let a = 1;;\n \t\nlet b = 2;;", 0, 15,
         {u"let a = 1;;\n"}},
        {"into the next line", u"let a = 1;;\nlet b = 2;;", 0, 13,
         {u"let a = 1;;\n", u"\nlet b = 2;;\n"}},
        {"a phrase going on below", u"let a = 1;;\nlet b =\n 2;;\nlet c = 3;;", 0, 20,
         {u"let a = 1;;\n", u"\nlet b =\n 2;;\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // trimQueue(0) is called before each case so that only that case's phrases are compared.
        session().trimQueue(0);
        document->type(c.text, c.start, c.end);
        session().sendCommand();
        std::vector<std::u16string> queued;
        for (std::size_t k = 0; k < session().phraseQueue.size(); ++k)
            queued.push_back(ToplevelDocument::humanText(input, session().phraseQueue[k]));
        EXPECT_EQ(queued, c.queued);
    }
}

TEST_P(OutputPane, WhatIsTypedAfterASendIsAnUndoStepOfItsOwn) {
    CInput& input = document->input;
    // Recording is turned on and the typing pause made a minute long, so without the send both
    // typings would join into one undo step.
    input.undoHistory.resumeRecording();
    input.typingPauseMilliseconds = 60'000;
    QTest::keyClicks(input.widget(), QStringLiteral("let x = 1;;"));
    input.detectChange();
    session().sendCommand();
    ASSERT_EQ(session().phraseQueue.size(), 1u);
    QTest::keyClicks(input.widget(), QStringLiteral(" let y"));
    input.detectChange();
    // The first undo takes back only " let y"; the second takes back the phrase that was sent.
    input.undo();
    EXPECT_EQ(ToplevelDocument::humanText(input, input.getText()), u"let x = 1;;");
    input.undo();
    EXPECT_EQ(input.getText(), u"");
}

TEST_P(OutputPane, SendWritesTheUnfinishedTailAtOnce) {
    struct Case {
        const char* name;
        std::u16string input;
        Pos selectionStart, selectionEnd;
        std::string written;
        const char* warning;
    };
    // Nothing is queued in these cases; a tail without ";;" is written at once: leading blanks, a
    // closing comment and trailing blanks are dropped, blank tails write nothing, and an
    // unfinished comment or string or a NUL in a selection writes nothing and gives one warning.
    const std::vector<Case> cases = {
        {"tail", u"let x = 1;;\n  let s = \"é\" ^ \"é\" (* c *) ", 30, 30,
         "let s = \"\xC3\xA9\" ^ \"\xC3\xA9\"\n", nullptr},
        {"lone line end", u"let x = 1;;\n", 12, 12, "", nullptr},
        {"blank lines at the end", u"let x = 1;;\n  \n\t\n\n", 17, 17, "", nullptr},
        {"selected blank lines", u"let x = 1;;\n  \n\n", 12, 16, "", nullptr},
        {"letter outside strings", u"let é = 1", 3, 3, "let \xE9 = 1\n", nullptr},
        {"unfinished comment", u"(* let x = 1;;", 3, 3, "", "Commentaire inachevé"},
        {"unfinished string", u"let s = \"a;;", 3, 3, "", "Chaîne inachevée"},
        {"NUL in a selection", std::u16string(u"let x = 1;;\nlet y =\0 2", 23), 12, 23, "",
         "Caractère nul dans le texte"},
        {"selection", u"let x = 1;;\nlet y =\n 2 (* ", 12, 26, "let y =\n 2 (*\n", nullptr},
    };
    // OCaml is set so that the prompt spaces checked after the loop follow OCaml's count.
    session().documentKind = ToplevelKind::OCaml;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host().answers.warnings.clear();
        document->type(c.input, c.selectionStart, c.selectionEnd);
        session().sendCommand();
        EXPECT_EQ(toplevel->sent(), c.written);
        EXPECT_TRUE(session().phraseQueue.empty());
        if (c.warning)
            EXPECT_EQ(host().answers.warnings, std::vector<std::u16string>{u(c.warning)});
        else
            EXPECT_TRUE(host().answers.warnings.empty());
    }
    // The last case sends two lines, one continuation line, so 2 spaces are left to hide.
    EXPECT_EQ(output().promptSpacesToSkip, 2) << "OCaml: two per line of the selection after the first";
}

// Notes where the session's queue holds phrase 1 when it hears an edit of the
// input pane, at its stage.
struct QueueWatch : EditListener {
    // Subscribes at the given stage of the input pane's edit notifier and, at each edit, records
    // where phrase 1 starts, or ~Pos(0) when the queue has no source for it.
    QueueWatch(CInput& input, DocumentToplevel& session, EditNotifier::Stage stage)
        : session(session), subscription(input.edits(), *this, stage) {}
    void textEdited(const TextEdit&) override {
        const auto source = session.phraseQueue.source(1);
        starts.push_back(source ? source->start : ~Pos(0));
    }
    DocumentToplevel& session;
    EditSubscription subscription;
    std::vector<Pos> starts;
};

// The queued phrases follow the edits of the input pane, which the session
// hears once each at the pane's follower stage: after the error marks, before
// the colourer. Its subscription ends with it.
TEST_P(OutputPane, QueuedPhrasesFollowTheInputPanesEdits) {
    CInput& input = document->input;
    // Five listeners belong to the input pane and one to the session.
    EXPECT_EQ(input.edits().listenerCount(), 6u) << "the pane's own five and the session";
    document->type(u"let a = 1;;\nlet b = 2;;");
    input.detectChange();
    session().enqueuePhrases(input.getText(), Pos(0));
    ASSERT_EQ(session().phraseQueue.size(), 2u);
    ASSERT_TRUE(session().phraseQueue.source(1));
    // Phrase 1 starts after the first ";;", its line feed included.
    EXPECT_EQ(session().phraseQueue.source(1)->start, 11u);

    QueueWatch beforeSession(input, session(), CInput::ErrorMarkStage);
    QueueWatch afterSession(input, session(), CInput::FollowerStage);
    // Inserting "(* *)", 5 units, at 0 must move phrase 1 from 11 to 16.
    input.replaceRange(0, 0, ToplevelDocument::paneText(input, u"(* *)"), 0);
    ASSERT_TRUE(input.detectChange());
    ASSERT_TRUE(session().phraseQueue.source(1));
    EXPECT_EQ(session().phraseQueue.source(1)->start, 16u) << "moved once, by the five units";
    // The watch at the error-mark stage hears the edit before the session has moved the phrase,
    // and the watch at the follower stage, subscribed after the session, hears it afterwards.
    EXPECT_EQ(beforeSession.starts, std::vector<Pos>{11});
    EXPECT_EQ(afterSession.starts, std::vector<Pos>{16});

    // A session on other panes subscribes to its own input pane, and ends its
    // subscription when it ends.
    CInput otherInput(&host(), GetParam().make(nullptr));
    COutput otherOutput(&host(), GetParam().make(nullptr));
    const std::size_t alone = otherInput.edits().listenerCount();
    {
        DocumentToplevel other(host(), otherInput, otherOutput);
        EXPECT_EQ(otherInput.edits().listenerCount(), alone + 1);
        // Six listeners plus the two watches; the new session subscribed only to its own input
        // pane.
        EXPECT_EQ(input.edits().listenerCount(), 8u) << "the session and the two watches";
    }
    EXPECT_EQ(otherInput.edits().listenerCount(), alone);
    otherInput.replaceRange(0, 0, u"x", 0);
    // The edit is still detected after the session that listened to this pane is gone.
    EXPECT_TRUE(otherInput.detectChange()) << "an edit with no session to hear it";
}

TEST_P(OutputPane, FaultyPhrasesAreRefusedWhole) {
    struct Case {
        const char* input;
        const char* warning;
    };
    // A fault after a complete phrase still refuses the whole text: even the well-formed "let x =
    // 1;;" is not queued.
    const std::vector<Case> cases = {
        {"let x = 1;; *) let y = 2;;", "Marque de fin de commentaire inattendue"},
        {"let x = 1;; (* \"open ;;", "Chaîne inachevée dans un commentaire"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        host().answers.warnings.clear();
        document->type(u(c.input), 0, document->input.textLength());
        session().enqueuePhrases(document->input.getText());
        EXPECT_TRUE(session().phraseQueue.empty());
        EXPECT_EQ(host().answers.warnings, std::vector<std::u16string>{u(c.warning)});
    }
}

// Ctrl+K drops the phrases that wait behind the one running, and says so.
TEST_P(OutputPane, AnInterruptSaysHowManyWaitingPhrasesItDrops) {
    struct Case {
        std::size_t waiting;
        const char16_t* notice;
    };
    const std::vector<Case> cases = {
        {0, nullptr},
        {1, u"1 phrase en attente abandonnée\n"},
        {3, u"3 phrases en attente abandonnées\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.waiting);
        // A fresh prompt, so that the first phrase goes out at once.
        answer("\n# ");
        std::u16string phrases = u"let boucle = 1;;";
        for (std::size_t k = 0; k < c.waiting; ++k)
            phrases += u"\nlet apres = 1;;";
        // The queue also holds phrases already sent, so after sending, sentCount equals the
        // earlier size plus the one just written.
        const std::size_t written = session().phraseQueue.size() + 1;
        session().enqueuePhrases(phrases);
        session().sendNextPhrase();
        ASSERT_EQ(session().sentCount, written);
        // Output without a new prompt leaves the toplevel busy with the phrase just sent.
        answer("\n"); // the toplevel busy, its prompt not back
        // Counts the notices shown, since earlier cases leave theirs in the pane.
        const auto notices = [&] {
            std::size_t count = 0;
            const std::u16string shown = text();
            for (auto at = shown.find(u"en attente abandonn"); at != std::u16string::npos;
                 at = shown.find(u"en attente abandonn", at + 1))
                ++count;
            return count;
        };
        const std::size_t before = notices();
        session().interruptToplevel();
        // The queue keeps the sent phrases and loses the waiting ones, so its size falls back to
        // the sent count.
        EXPECT_EQ(session().phraseQueue.size(), written);
        if (!c.notice) {
            EXPECT_EQ(notices(), before);
            continue;
        }
        EXPECT_EQ(notices(), before + 1);
        EXPECT_TRUE(text().ends_with(c.notice)) << QString::fromStdU16String(text()).toStdString();
        // Output without a line end, so the next notice has to start a line of its own.
        answer("partial line");
        session().enqueuePhrases(u"let apres = 1;;");
        session().interruptToplevel();
        EXPECT_TRUE(text().ends_with(u"partial line\n1 phrase en attente abandonnée\n"))
            << "the notice takes a line of its own";
    }

    // The same through a running toplevel, interrupted in its loop.
    host().useStandIn("silent");
    session().startDocumentToplevel(u"");
    ASSERT_TRUE(session().isRunning());
    // Both phrases are queued and the interrupt comes at once; the notice counts two.
    session().enqueuePhrases(u"let rec boucle () = boucle ();;\nlet apres = 1;;");
    session().interruptToplevel();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return text().ends_with(u"2 phrases en attente abandonnées\n"); }, 5000))
        << QString::fromStdU16String(text()).toStdString();
}

// The error of a phrase that starts on the second line of the file: the
// toplevel counts its lines from there, the mark tells the file's line and the
// toplevel's whole message, its hint included. A double-click on the message
// in the output pane hands the caret, the status bar and the Edit commands to
// the input pane, and leaves no word selected in the output pane.
TEST_P(OutputPane, AMessageIsMarkedWholeAtItsFileLineAndADoubleClickGoesThere) {
    host().useStandIn("unbound");
    session().startDocumentToplevel(u"");
    ASSERT_TRUE(session().isRunning());
    document->startTicking();
    CInput& input = document->input;
    document->type(u"let a =\n  1;;\n\nlet b = lenght;;", 20, 20);
    input.detectChange();
    session().sendCommand();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !input.marks().empty(); }, 5000))
        << QString::fromStdU16String(text()).toStdString();
    // The pane shows the toplevel's line number unchanged; only the mark translates it.
    EXPECT_NE(text().find(u"Line 3, characters 8-14:"), std::u16string::npos)
        << "the toplevel's own words stay as they are";
    const ErrorMark mark = input.marks().all()[0];
    EXPECT_EQ(ToplevelDocument::humanText(input, input.getTextRange(mark.start, mark.end - mark.start)),
              u"lenght");
    EXPECT_EQ(input.toolTipAt(mark.start + 1),
              u"Erreur à la ligne 4 du fichier\u00A0:\n"
              u"Error: Unbound value lenght\nHint: Did you mean length?");

    // The user was reading the output pane.
    QWidget* view = output().widget();
    // Controls built on a scroll area take mouse events on their viewport, others on the widget
    // itself.
    auto* area = qobject_cast<QAbstractScrollArea*>(view);
    QWidget* viewport = area ? area->viewport() : view;
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    ASSERT_EQ(host().focused, &output());
    const Pos message = positionOf(u"Error: Unbound");
    ASSERT_NE(message, ~Pos(0));
    // The caret is put two units into the message and its rectangle is then clicked, so the
    // double-click lands on the message whatever the control's layout.
    output().setSelection(message + 2, message + 2);
    const QRect caret = view->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier,
                       viewport->mapFrom(view, caret.center()));

    EXPECT_EQ(input.getSelection(), std::make_pair(mark.start, mark.start));
    const auto [start, end] = output().getSelection();
    EXPECT_EQ(start, end) << "the word clicked is no longer selected";
    ASSERT_EQ(host().focused, &input) << "the status bar follows the input pane";
    // Column 9 is the toplevel's character 8 counted from one, and the message's line end shows as
    // a blank in the status bar.
    EXPECT_EQ(host().focused->statusText(),
              u"Entrée\u00A0: Ligne 4 Colonne 9 \u2013 erreur à la ligne 4 du fichier\u00A0: "
              u"Error: Unbound value lenght Hint: Did you mean length?");
}

TEST_P(OutputPane, CommandsFollowTheToplevelState) {
    // Not running: every toplevel command is off.
    session().updateToplevelCommands(false);
    for (int id : {IdSend, IdInterrupt, IdStop, IdClearOutput})
        EXPECT_FALSE(host().commands.at(id));
    // Output in the pane is what enables the Clear command here.
    answer("text");
    session().updateToplevelCommands(true);
    EXPECT_TRUE(host().commands.at(IdSend));
    EXPECT_FALSE(host().commands.at(IdInterrupt)) << "the pipe toplevel has no child";
    EXPECT_TRUE(host().commands.at(IdClearOutput));
}

// ---------------------------------------------------------------------------
// Colours

Colour colourAt(COutput& pane, Pos position) {
    // Only a QPlainTextEdit pane can be read this way, the control the default ToplevelDocument
    // below gets.
    auto* edit = qobject_cast<QPlainTextEdit*>(pane.widget());
    QTextCursor cursor(edit->document());
    // QTextCursor reports the format of the character before its position, hence the + 1 to read
    // the character at `position`.
    cursor.setPosition(int(position) + 1);
    const QColor colour = cursor.charFormat().foreground().color();
    // Packs the colour as 0xBBGGRR, red in the low byte, so 0x0000FF below is red and 0x008000
    // green.
    return Colour(colour.red() | colour.green() << 8 | colour.blue() << 16);
}

// Checks the colours written by default and after a change of echo colour and theme, without a
// parameter, on the default control.
TEST(OutputPaneColours, AnswersEchoesAndEndMessage) {
    ToplevelDocument document;
    PipeToplevel toplevel(document.session);
    auto answer = [&](const std::string& bytes) {
        toplevel.print(bytes);
        document.output.readToplevelOutput(*document.session.toplevel);
    };
    COutput& output = document.output;
    answer("# ");
    document.session.enqueuePhrases(u"let f x =\n  x;;");
    document.session.sendNextPhrase();
    answer("val f\n# ");
    output.appendEndMessage();
    // In the default mode only the echo's first line "let f x =" is shown: 2 + 9 + 1 = 12 is where
    // "val f" starts, and three units from the end lie inside the end message.
    const Pos echo = 2, value = 12, end = output.textLength() - 3;
    EXPECT_EQ(colourAt(output, echo), 0x008000u);
    EXPECT_EQ(colourAt(output, value), 0x000000u);
    EXPECT_EQ(colourAt(output, end), 0x0000FFu);

    document.host.echoColour = 0x123456;
    document.host.dark = true;
    output.recolourOutput();
    // Recolouring rebuilds the list of colours used: answers white on the dark theme, the echo
    // colour as set, and the red kept for the end message.
    EXPECT_EQ(output.outputColours(), (std::vector<Colour>{0xFFFFFF, 0x123456, 0x0000FF}));
    EXPECT_EQ(colourAt(output, echo), 0x123456u);
    EXPECT_EQ(colourAt(output, value), 0xFFFFFFu);
    EXPECT_EQ(colourAt(output, end), 0xFFFFFFu) << "the end message takes the answer colour";
}

// Each instantiation is named after its control kind, so a failure names the control it ran on.
INSTANTIATE_TEST_SUITE_P(Controls, OutputPane, ::testing::ValuesIn(controlKinds),
                         [](const ::testing::TestParamInfo<ControlKind>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
