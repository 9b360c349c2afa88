#pragma once

#include "base/AppSettings.h"
#include "panes/CRichEdit.h"
#include "toplevel/OutputSession.h"

#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ombrexa {

class ToplevelProcess;

// Where the echo of one written phrase stands in the output pane.
struct EchoRecord {
    // Pane position where the echo begins (where it would begin in the Simple
    // mode); goneFromPane once the oldest output, this echo with it, was cut.
    std::int64_t position = 0;
    // True: the whole phrase is shown, then a line end. False: its first line
    // and a line end, or nothing in the Simple mode.
    bool expanded = false;

    static constexpr std::int64_t goneFromPane = -1;
    bool gone() const { return position < 0; }
};

// The echo records of an output pane: record i belongs to entry i of its
// session's phrase queue. The pane keeps only its latest output, so the records
// whose echoes were cut with the oldest part are let go from the front: a long
// session holds records for what the pane still shows, and the index of the
// first one held keeps the numbering.
class EchoRecords {
  public:
    // One past the index of the last record: the phrases echoed so far.
    std::size_t size() const { return first + held.size(); }
    bool empty() const { return size() == 0; }
    // The index of the first record held; the echoes before it are gone.
    std::size_t firstHeld() const { return first; }
    bool holds(std::size_t i) const { return i >= first && i < size(); }
    // Record i, for firstHeld() <= i < size().
    EchoRecord& operator[](std::size_t i) { return held[i - first]; }
    const EchoRecord& operator[](std::size_t i) const { return held[i - first]; }
    const EchoRecord& back() const { return held.back(); }
    auto begin() const { return held.begin(); }
    auto end() const { return held.end(); }
    void push_back(const EchoRecord& record) { held.push_back(record); }
    // Keeps the records before n.
    void truncate(std::size_t n);
    // Lets go of the gone records at the front.
    void dropGone();

  private:
    std::size_t first = 0;
    std::vector<EchoRecord> held;
};

// The output pane of a document window: what the toplevel writes, in the
// answer colour, and the echoes of the phrases sent, in the colour of echoed
// commands. Read-only for the user; only the program writes into it.
//
// Output is shown in bounded rounds so that a toplevel printing without end
// never holds the interface: at most maxBytesPerRound bytes are drained per
// round, no line of the pane grows beyond longestLine positions (a longer one
// goes on over the next lines), and once the text passes maxPaneLength the
// oldest part is cut down to keptPaneLength.
//
// While phrases wait to be sent, what the toplevel writes and the echoes gather
// out of sight and are shown together at most every showIntervalMs, and as soon
// as the last phrase has gone: a file of short phrases is then drawn a few
// times a second instead of once per phrase. The prompt test and the echo
// positions count what has gathered; every operation that reads or changes the
// shown text shows it first.
//
// A flood (the toplevel writing faster than the pane could show it) gathers
// too: what it writes is shown once it pauses for floodQuietMs, and at least
// every floodShowIntervalMs meanwhile. The pane's bound applies to what has
// gathered: once it alone fills the pane, the older output, shown or not, is
// let go without ever being drawn, so that a flood costs about what reading it
// does, whatever its length. What the timers show goes in pieces of at most
// largestPiece, one per turn of the event loop, the pane kept within its bound
// after each.
//
// Once a flood is under way its bytes are not even decoded as they come: they
// are held as read, only their last floodHeldKept() kept, and decoded when the
// flood pauses, when the show timer fires, when anything needs the text, or
// as soon as a read may end with the prompt. Reading a flood then costs about
// what the reads do.
class COutput : public CRichEdit {
  public:
    static constexpr std::size_t maxBytesPerRound = 32 * 1024;
    static constexpr Pos longestLine = 1024;
    static constexpr Pos maxPaneLength = 2 * 1024 * 1024 + 256 * 1024;
    static constexpr Pos keptPaneLength = 2 * 1024 * 1024;
    static constexpr Colour endMessageColour = 0x0000FF;
    // How long the start of a UTF-8 sequence at the end of a read waits for
    // the rest before it is shown as it stands.
    static constexpr int heldTailWaitMs = 40;
    static constexpr int showIntervalMs = 40;
    // More than this gathered while phrases wait is shown at once.
    static constexpr Pos largestGathering = 64 * 1024;
    // More than this read without a pause of floodQuietMs is a flood.
    static constexpr std::size_t floodBytes = 64 * 1024;
    static constexpr int floodQuietMs = 10;
    static constexpr int floodShowIntervalMs = 1000;
    // What gathered is shown by the timers at most this much per turn of the
    // event loop, so that showing a whole pane of it never holds the interface.
    static constexpr Pos largestPiece = 256 * 1024;
    // A round of a flood whose bytes are held may read this much.
    static constexpr std::size_t floodBytesPerRound = 1024 * 1024;

    COutput(PaneHost* host, QWidget* parent);
    // A ready control (tests run both kinds); null means the text-edit control.
    COutput(PaneHost* host, std::unique_ptr<EditorControl> control);

    // The session whose phrases this pane echoes; set once by the session
    // itself.
    void attach(OutputSession& session);

    // "Sortie : Ligne N Colonne M" for the caret.
    std::u16string statusText() override;
    // Escape (27) moves to the next output mode, Enter (13) opens or closes
    // the echo at the caret; other characters are ignored.
    void onChar(char16_t ch) override;
    void onKeyDown() override;
    void onKeyUp() override;
    void onLeftButtonUp(bool ctrlHeld) override;
    // On an error or warning of an answer: the input pane's caret to its mark.
    void onDoubleClick() override;

    // Drains what the toplevel wrote (one bounded round) and shows it at the
    // end. True when the round stopped at its byte limit: more may be waiting.
    // An escape or a UTF-8 sequence cut by that limit waits in the record's
    // pendingOutput and is shown whole with the next round. The output of a
    // flood gathers instead (see above).
    bool readToplevelOutput(ToplevelProcess& process);
    // Echoes the queued phrase as the output mode prescribes and pushes its
    // record; the phrase is about to be written.
    void echoPhrase(const std::u16string& phrase);
    // Opens or closes the echo at the caret (or the first one).
    void toggleEcho();
    // Redraws every echo for the new mode and records the mode.
    void setOutputMode(OutputMode mode);
    // "E&ffacer la sortie": empties the pane and forgets every phrase. While
    // the toplevel runs it keeps the toplevel and its phrases: the pane keeps
    // only the prompt the toplevel waits at, when it waits at one, so that
    // the next phrase goes out as before; an answer under way goes on in the
    // emptied pane.
    void clearOutput();
    // Reloads the colours and colours answers and echoes anew.
    void recolourOutput();
    // "Caml a quitté !" and a line end, in the end-message colour.
    void appendEndMessage();
    // A line of the program's own, in the end-message colour, on a line of its
    // own: a line end goes before it when the last line is not empty.
    void appendNotice(const std::u16string& line);

    // Where the answer to phrase `index` begins: just after its echo. Nothing
    // when the echo was cut with the oldest output.
    std::optional<Pos> answerStart(std::size_t index) const;
    // Where it ends: at the next echo still in the pane, else at the end.
    Pos answerEnd(std::size_t index);
    // The phrase whose echo stands at or before the position.
    std::optional<std::size_t> phraseAt(Pos position) const { return recordAtOrBefore(position); }
    // Where the echo of each phrase stands, for reading.
    const EchoRecords& echoRecords() const { return echoes; }
    // Lets go of the records of phrases n and on, which left the queue; their
    // echoes stay in the text.
    void forgetEchoesFrom(std::size_t n) { echoes.truncate(n); }
    // [start, end) as human text, whichever convention the control keeps.
    std::u16string humanText(Pos start, Pos end);

    // Whether the text, without its trailing blanks, ends with the prompt "#".
    bool endsWithPrompt();
    // Shows what has gathered, with the caret at the end.
    void showGathered();
    // The length of the text, what has gathered included.
    Pos outputLength();
    // Nothing waits out of sight: the pane shows the whole output.
    bool allShown() const {
        return gathered.empty() && !shownTextSuperseded && floodHeld.empty() && !floodHeldCut;
    }
    // A flood is being read.
    bool flooding() const { return inFlood; }

    // The three text colours of the document's current scheme: answers,
    // echoed phrases, end message.
    std::vector<Colour> outputColours() const;

    // Nothing is written to the toplevel while this is set: from every start,
    // and after a phrase written in the Simple mode, until output is shown.
    bool awaitingOutput = true;
    // Leading spaces of the coming output still to hide (continuation prompts).
    int promptSpacesToSkip = 0;

  protected:
    std::vector<Colour> schemeColours() const override;

  private:
    // A double-click took the caret to the input pane: the release that ends
    // it leaves the focus there.
    bool handedToInput = false;
    void setUp();
    OutputMode currentMode() const;
    Colour echoColour() const { return colourTable[1]; }
    // Human text in this control's convention.
    std::u16string paneForm(std::u16string text) const;
    // Appends at the end in the colour, or gathers the text while phrases wait.
    void append(std::u16string text, Colour colour);
    // Appends at once; keeps the prompt test up to date.
    void appendNow(const std::u16string& text, Colour colour);
    // Runs of one colour grow up to largestPiece units, so that showing them
    // by pieces takes whole runs.
    void gather(std::u16string text, Colour colour);
    // The length of the shown text that stays once what has gathered is shown.
    Pos keptShownLength();
    // [start, start + length) of the output, what has gathered included.
    std::u16string outputRange(Pos start, Pos length);
    // Applies the pane's bound to what has gathered, as keepBounded would
    // once it is shown, when the cut falls past the shown text.
    void boundGathered();
    // Lets go of [0, cut) of the output: of the shown text at once when the
    // cut falls in it, else of what gathered and, when shown, of the text.
    void cutOutputBefore(Pos cut);
    // Cuts [0, cut) of the output from the echo records.
    void cutEchoRecords(Pos cut);
    // Counts the bytes of a round; the round may begin or continue a flood.
    void noteOutputRead(std::size_t bytes);
    void floodPaused();
    // Shows what gathered, a piece per turn of the event loop, and then marks
    // the answers shown.
    void showGatheredByPieces();
    // Shows what has gathered at once, leaving a flood's held bytes held.
    void showGatheredRuns();
    void showGatheredPiece();
    bool phrasesWaiting() const;
    // Appends toplevel output, continuing over-long lines on the next line.
    void appendOutput(std::u16string text);
    Pos lastLineLength();
    void keepBounded();
    Pos cutPointFrom(Pos target);
    Pos pastSplitEchoes(Pos cut) const;
    // Replaces [start, start + length) and answers the change of length.
    std::int64_t replaceEcho(Pos start, Pos length, const std::u16string& text);
    std::int64_t redrawForMode(EchoRecord& record, std::size_t index, OutputMode from,
                               OutputMode to);
    std::optional<std::size_t> recordAtOrBefore(Pos position) const;
    std::optional<std::size_t> firstRecordInPane() const;
    bool scanTailForPrompt();
    // Where the last line that is not blank begins; 0 when there is none.
    Pos lastNonBlankLineStart();
    // Shows bytes the toplevel wrote.
    void showOutput(std::string_view bytes);
    // A round of a flood: the bytes read are held, undecoded.
    bool readFloodRound(ToplevelProcess& process);
    // Decodes and gathers the held bytes of a flood; the older output goes
    // first when the held bytes alone outlast it.
    void showFloodHeld();
    // How many bytes of a flood are kept: enough for a whole pane.
    std::size_t floodHeldKept() const;
    // Shows the held tail if no read has completed it in the meantime: a
    // Latin-1 letter at the end of an answer looks like the start of a UTF-8
    // sequence and must not wait for more output forever.
    void scheduleHeldTail();

    OutputSession* session = nullptr;
    EchoRecords echoes;
    // Output not shown yet, in runs of one colour.
    struct Gathered {
        std::u16string text;
        Colour colour;
    };
    std::vector<Gathered> gathered;
    Pos gatheredLength = 0;
    // The bytes of a flood not decoded yet, and whether their front was let go.
    std::string floodHeld;
    bool floodHeldCut = false;
    // Appends runs to the shown text, in their colours.
    void appendRuns(const std::vector<Gathered>& runs, Pos total = 0);
    // How much of the front of what gathered makes the next piece to show:
    // whole lines when it can, never part of a character.
    Pos nextPieceLength() const;
    // The last unit of the gathered text that is not blank, when there is one.
    std::optional<char16_t> gatheredLastNonBlank;
    // The shown text is all cut when what has gathered is shown: what has
    // gathered fills the pane by itself.
    bool shownTextSuperseded = false;
    QTimer showTimer;
    // A flood is read; it ends when the toplevel pauses for floodQuietMs.
    bool inFlood = false;
    std::size_t bytesSincePause = 0;
    std::int64_t lastReadAtNs = 0;
    QTimer floodQuietTimer;
    QTimer pieceTimer;
    // The prompt test's answer and the control's edit count it holds for.
    std::optional<std::uint64_t> promptEditCount;
    bool promptAtEnd = false;
    // A UTF-8 sequence begun at the end of the last read, kept for the next.
    std::string heldTail;
    std::uint64_t heldTailGeneration = 0;
};

} // namespace ombrexa
