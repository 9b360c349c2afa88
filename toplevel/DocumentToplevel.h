#pragma once

#include "panes/core/TextEdits.h"
#include "toplevel/COutput.h"
#include "toplevel/OutputSession.h"
#include "toplevel/TimedSteps.h"
#include "toplevel/ToplevelHost.h"
#include "toplevel/core/AnswerTypes.h"
#include "toplevel/core/ErrorLocations.h"
#include "toplevel/core/PhraseQueue.h"

#include <QObject>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSocketNotifier;

namespace ombrexa {

class CInput;
class ToplevelProcess;

// The toplevel of one document window and the dialogue with it: starting,
// servicing, interrupting and stopping the child, and queueing and writing the
// phrases that its input pane sends, which follow the pane's edits (it listens
// to them at CInput::FollowerStage). The document window creates one with its
// two panes, and ends it before them. The toplevel is serviced as its output
// arrives, whether its window is the front one or not, and soon after phrases
// are queued; nothing polls it while nothing happens.
//
// The short waits of an interrupt or a stop run from the event loop. While one
// is under way the toplevel is not serviced, and the commands given meanwhile
// (send, interrupt, stop, clear) run once it is over, in their order, as if the
// program had slept through the wait.
// "N phrase(s) en attente abandonnée(s)", in French's plural.
std::u16string droppedPhrasesNotice(std::size_t count);

class DocumentToplevel : public QObject, public OutputSession, private EditListener {
  public:
    DocumentToplevel(ToplevelHost& host, CInput& input, COutput& output);
    // Dismisses a toplevel still held, without a message.
    ~DocumentToplevel() override;
    DocumentToplevel(const DocumentToplevel&) = delete;
    DocumentToplevel& operator=(const DocumentToplevel&) = delete;

    // Starts the document's toplevel and queues the initial text (may be
    // empty); "Impossible de lancer Caml !" when no toplevel could be started.
    // paneStart: where the text stands in the input pane, when it does.
    void startDocumentToplevel(PaneUnits initialText, std::optional<Pos> paneStart = std::nullopt);
    // The toplevel step: writes the next phrase, shows the output, or reports
    // the end of the toplevel.
    void serviceToplevel();
    // "&Envoyer": the phrase or phrases at the caret or the selection of the
    // input pane, started first when the document has no toplevel.
    void sendCommand();
    // "Commande directe": the line goes to the toplevel, started first when the
    // document has none, as a phrase of its own, ";;" added when it has none
    // at its end; it is echoed and answered like a phrase of the document,
    // whose text it leaves alone.
    void sendDirect(const std::u16string& line);
    // Checks the text (input pane convention), removes its comments and queues
    // one entry per ";;"-terminated phrase. With paneStart, where the text
    // stands in the input pane, the errors and warnings of the answers get
    // marks there.
    void enqueuePhrases(PaneUnits text, std::optional<Pos> paneStart = std::nullopt);
    // The output pane's position lies on an error or a warning of an answer:
    // the input pane's caret goes to its mark. False when there is none.
    bool goToMessageAt(Pos outputPosition) override;
    // Writes the next queued phrase when the output pane shows the prompt.
    void sendNextPhrase();
    // "&Interrompre" (Ctrl+K).
    void interruptToplevel();
    // "&Stopper": the child is ended; the next service reports it.
    void stopToplevel();
    // Lets go of the toplevel: it is stopped in the background and released.
    void dismissToplevel();
    // Keeps the first n phrases and their echo records; sentCount becomes n.
    void trimQueue(std::size_t n);
    // "E&ffacer la sortie".
    void clearOutput();
    // Enables or grays the commands 40063-40066 for the document's state.
    void updateToplevelCommands(bool active);
    // The document has a toplevel and its child still runs.
    bool isRunning() override;
    // Marks the errors and warnings of the whole answers now shown; the output
    // pane calls it each time it shows the output gathered out of sight.
    void markShownAnswers() override;

    // The busy sign's delay and its refresh while shown.
    static constexpr int busyDelayMs = 500;
    static constexpr int busyRefreshMs = 250;
    // The seconds the phrase written last has waited for its prompt, once it
    // has waited busyDelayMs; nothing otherwise.
    std::optional<int> busySeconds() const { return shownBusySeconds; }

    // What the output pane asks of its session.
    std::u16string echoedPhrase(std::size_t index) const override { return phraseQueue[index]; }
    bool phrasesWaiting() const override { return sentCount < phraseQueue.size(); }
    OutputMode outputMode() const override { return host.outputMode(); }
    void recordOutputMode(OutputMode mode) override { host.setOutputModeSetting(mode); }
    // Forgets every phrase; with the pane empty there is nothing to clear.
    void outputCleared() override;
    void outputCut(Pos cut) override;

    ToplevelHost& host;
    std::unique_ptr<ToplevelProcess> toplevel;
    // 1 for OCaml, any other value Caml Light; set at every start.
    ToplevelKind documentKind = ToplevelKind::CamlLight;
    // Phrases in the input pane's convention, each ending with ";;" and a LF,
    // with where they came from in the pane. Entries before sentCount have been
    // written.
    PhraseQueue phraseQueue;
    std::size_t sentCount = 0;
    // The types the answers of the current toplevel gave the names they defined.
    AnswerTypes answerTypes;
    // The input pane's text before this position has been sent (as it stands
    // now: it follows the edits); 0 when nothing was.
    Pos sentUpTo() const { return sentThrough; }

  private:
    // True when the command must wait for the sequence under way; it is then
    // queued behind it.
    bool deferred(std::function<void()> command);
    // True when a command given now must wait for the sequence under way.
    bool mustWait() const;
    bool sequenceUnderWay() const;
    void reportEnd();
    void endInterrupt();
    // Drops the phrases not yet written, and says how many in the output pane.
    void dropWaitingPhrases();
    void sendTail(Pos start, Pos end);
    void sendSelection(Pos start, Pos end);
    void writeNow(const std::string& bytes);
    void watchOutput();
    void stopWatchingOutput();
    void outputReady();
    void interruptThroughMarker();
    // Services the toplevel after ms, unless a service is already due.
    void serviceSoon(int ms);
    // While a flood lasts, its pipe is read every floodReadIntervalMs.
    static constexpr int floodReadIntervalMs = 2;
    void readFloodLater();
    // An edit of the input pane: the phrases queued from it follow.
    void textEdited(const TextEdit& edit) override;
    // Marks the errors and warnings of the answer being awaited, once it is
    // whole and shown.
    void markAnswer();

    CInput& input;
    COutput& output;
    std::unique_ptr<QSocketNotifier> outputNotifier;
    QTimer serviceTimer;
    TimedSteps steps;

    // The phrase written last, whose answer is awaited.
    // Its phrase's bytes and their origins are written again from the queue
    // when it is marked: a flood of answers holds no table.
    struct AwaitedAnswer {
        std::size_t index = 0;
        Pos outputLength = 0; // the output's length once the phrase was written
    };
    std::optional<AwaitedAnswer> awaited;
    // Whole answers not yet marked: their text may still wait out of sight.
    std::vector<AwaitedAnswer> completeAnswers;
    // A large queuing has yet to drain: what it freed is handed back then.
    bool largeQueueDraining = false;
    void markMessages(const AwaitedAnswer& answer);
    void noteSent(Pos end);
    Pos sentThrough = 0;

    // The wait of the phrase written last for the prompt that ends its answer.
    void startWaiting();
    void followWaiting();
    void endWaiting();
    std::optional<std::int64_t> waitingSinceMs;
    Pos waitingFromLength = 0;
    std::optional<int> shownBusySeconds;
    QTimer busyTimer;
};

} // namespace ombrexa
