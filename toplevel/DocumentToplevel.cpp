#include "toplevel/DocumentToplevel.h"

#include "base/Dialogs.h"
#include "base/FreedMemory.h"
#include "base/Unicode.h"
#include "base/TextCodec.h"
#include "panes/CInput.h"
#include "resources/CommandIds.h"
#include "toplevel/core/Distributions.h"
#include "toplevel/core/PhraseProtocol.h"
#include "toplevel/core/ToplevelProcess.h"

#include <QCoreApplication>
#include <QString>
#include <QSocketNotifier>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

namespace ombrexa {

namespace {

// The wait between the steps of an interrupt or a stop, which gives the
// toplevel time to act on each.
constexpr int stepMilliseconds = 100;

// A queuing this long frees enough on its way to be worth handing back once it
// has drained.
constexpr std::size_t largeQueue = 256 * 1024;
// Whole answers waiting to be marked: the room kept for the next ones.
constexpr std::size_t keptAnswers = 1024;

const std::string lineEnd = "\r\n";

bool writeMarker(const std::string& path, char request) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    std::fputc(request, file);
    std::fclose(file);
    return true;
}

void removeMarkerIfReadable(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return;
    std::fclose(file);
    std::remove(path.c_str());
}

// The stop of a toplevel: a Cygwin toplevel is asked to end through its marker
// file, then the child's group gets Ctrl+Break, a line end, and is killed.
// process must outlive the steps.
void addStopSequence(TimedSteps& steps, ToplevelProcess* process) {
    if (!process->markerPath.empty()) {
        steps.add(0, [process] { writeMarker(process->markerPath, 't'); });
        steps.add(stepMilliseconds, [process] { removeMarkerIfReadable(process->markerPath); });
    }
    if (!process->holdsProcess()) return;
    steps.add(0, [process] { interruptGroup(*process); });
    steps.add(stepMilliseconds, [process] { writeToChild(*process, lineEnd); });
    steps.add(stepMilliseconds, [process] { terminateGroup(*process); });
}

// A toplevel let go by its document: stopped and released in the background,
// so that neither a closing window nor the end message waits for it. Lives
// under the application object, which kills a child still held at exit.
class RetiringToplevel : public QObject {
  public:
    explicit RetiringToplevel(std::unique_ptr<ToplevelProcess> record)
        : QObject(QCoreApplication::instance()), process(std::move(record)), steps(this) {
        addStopSequence(steps, process.get());
        steps.add(0, [this] { writeToChild(*process, lineEnd); });
        steps.add(stepMilliseconds, [this] { deleteLater(); });
    }

  private:
    std::unique_ptr<ToplevelProcess> process;
    TimedSteps steps;
};

void retire(std::unique_ptr<ToplevelProcess> process) {
    // Without an event loop there is nobody to wait with: the record's own
    // release kills the child at once.
    if (!process || !QCoreApplication::instance()) return;
    new RetiringToplevel(std::move(process));
}

// The child has closed its output and nothing is left to read.
bool outputAtEnd(const ToplevelProcess& process) {
    if (!process.stdoutRead.valid()) return true;
    pollfd watched{process.stdoutRead.get(), POLLIN, 0};
    if (poll(&watched, 1, 0) <= 0) return false;
    return (watched.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && bytesAvailable(process) == 0;
}

} // namespace

DocumentToplevel::DocumentToplevel(ToplevelHost& host, CInput& input, COutput& output)
    : host(host), input(input), output(output), steps(this) {
    output.attach(*this);
    serviceTimer.setSingleShot(true);
    connect(&serviceTimer, &QTimer::timeout, this, [this] { serviceToplevel(); });
    busyTimer.setInterval(busyRefreshMs);
    connect(&busyTimer, &QTimer::timeout, this, [this] { followWaiting(); });
    steps.finished = [this] {
        watchOutput();
        serviceSoon(0);
    };
    // The queued phrases follow the pane's edits, after its error marks and
    // before its colourer (CInput::EditStage).
    input.edits().subscribe(*this, CInput::FollowerStage);
}

void DocumentToplevel::serviceSoon(int ms) {
    if (!serviceTimer.isActive()) serviceTimer.start(ms);
}

DocumentToplevel::~DocumentToplevel() {
    input.edits().unsubscribe(*this);
    busyTimer.stop();
    steps.cancel();
    stopWatchingOutput();
    retire(std::move(toplevel));
}

bool DocumentToplevel::sequenceUnderWay() const {
    return steps.pending() || steps.running();
}

bool DocumentToplevel::mustWait() const {
    return sequenceUnderWay() && !steps.running();
}

bool DocumentToplevel::deferred(std::function<void()> command) {
    if (!mustWait()) return false;
    steps.add(0, std::move(command));
    return true;
}

bool DocumentToplevel::isRunning() {
    return toplevel && ombrexa::isRunning(*toplevel);
}

// ---------------------------------------------------------------------------
// Start and end

void DocumentToplevel::startDocumentToplevel(PaneUnits initialText, std::optional<Pos> paneStart) {
    // The text is taken along only when it must wait: it may be a whole file.
    if (mustWait()) {
        deferred([this, text = std::move(initialText), paneStart]() mutable {
            startDocumentToplevel(std::move(text), paneStart);
        });
        return;
    }
    output.awaitingOutput = true;
    output.promptSpacesToSkip = 0;
    const bool oml = fileExtension(host.documentPath()) == "OML";
    documentKind = oml ? ToplevelKind::OCaml : host.preferredToplevelKind();

    stopWatchingOutput();
    retire(std::move(toplevel));
    toplevel = startToplevel(documentKind == ToplevelKind::OCaml ? ToplevelKind::OCaml
                                                                 : ToplevelKind::CamlLight,
                             host.startContext());
    if (!toplevel) {
        host.dialogs().warnBox(u"Impossible de lancer Caml\u00A0!");
        return;
    }
    watchOutput();
    updateToplevelCommands(true);
    // A new toplevel knows none of the old one's definitions.
    answerTypes.clear();
    if (!initialText.empty()) enqueuePhrases(std::move(initialText), paneStart);
}

void DocumentToplevel::serviceToplevel() {
    if (!toplevel || sequenceUnderWay()) return;
    watchOutput();
    if (!isRunning()) {
        reportEnd();
        return;
    }
    flushPending(*toplevel);
    sendNextPhrase();
    const bool more = output.readToplevelOutput(*toplevel);
    markAnswer();
    followWaiting();
    // The answer just shown may end with the prompt: the next phrase need not
    // wait for another round.
    sendNextPhrase();
    // A round cut at its limit goes on as soon as the event loop has turned;
    // bytes the pipe could not take yet come back soon; a pipe at its end means the child is ending: it is looked at until
    // it has, its notifier staying quiet meanwhile.
    if (more)
        serviceSoon(0);
    else if (output.flooding())
        readFloodLater();
    else if (!toplevel->outgoing.empty())
        serviceSoon(5);
    else if (outputAtEnd(*toplevel))
        serviceSoon(20);
}

void DocumentToplevel::reportEnd() {
    stopWatchingOutput();
    // A toplevel that ended by itself may have written its last words just
    // before; one stopped by the program has nothing worth showing.
    if (toplevel->holdsProcess()) output.readToplevelOutput(*toplevel);
    awaited.reset();
    endWaiting();
    retire(std::move(toplevel));
    output.appendEndMessage();
    updateToplevelCommands(true);
}

void DocumentToplevel::dismissToplevel() {
    endWaiting();
    steps.cancel();
    stopWatchingOutput();
    retire(std::move(toplevel));
}

// ---------------------------------------------------------------------------
// Watching the output pipe

void DocumentToplevel::watchOutput() {
    if (!toplevel || !toplevel->stdoutRead.valid()) return;
    if (outputNotifier) {
        outputNotifier->setEnabled(true);
        return;
    }
    outputNotifier =
        std::make_unique<QSocketNotifier>(toplevel->stdoutRead.get(), QSocketNotifier::Read, this);
    connect(outputNotifier.get(), &QSocketNotifier::activated, this, [this] { outputReady(); });
}

void DocumentToplevel::stopWatchingOutput() {
    if (!outputNotifier) return;
    outputNotifier->setEnabled(false);
    // It may be the notifier whose signal is being delivered right now.
    outputNotifier.release()->deleteLater();
}

void DocumentToplevel::readFloodLater() {
    // A flood is read on a timer rather than at each write of the toplevel:
    // the pipe holds what comes meanwhile, and each round reads more.
    if (outputNotifier) outputNotifier->setEnabled(false);
    serviceSoon(floodReadIntervalMs);
}

void DocumentToplevel::outputReady() {
    // Nothing is read during an interrupt or a stop; its end arms the notifier
    // again.
    if (sequenceUnderWay()) {
        if (outputNotifier) outputNotifier->setEnabled(false);
        return;
    }
    serviceToplevel();
    // A pipe at its end stays readable: serviceToplevel looks at it on a timer
    // from now on.
    if (outputNotifier && toplevel && outputAtEnd(*toplevel)) outputNotifier->setEnabled(false);
}

// ---------------------------------------------------------------------------
// Phrases

void DocumentToplevel::enqueuePhrases(PaneUnits text, std::optional<Pos> paneStart) {
    if (mustWait()) {
        deferred([this, text = std::move(text), paneStart]() mutable {
            enqueuePhrases(std::move(text), paneStart);
        });
        return;
    }
    if (text.empty()) return;
    // Positions from now on are told by the edits found after this one.
    if (paneStart) input.detectChange();
    const std::size_t size = text.size();
    QueuedPhrases queued = queuePhrases(std::move(text));
    if (queued.message >= 0) {
        host.dialogs().warnBox(checkMessage(queued.message));
        return;
    }
    if (size >= largeQueue) largeQueueDraining = true;
    if (paneStart) noteSent(*paneStart + Pos(size));
    phraseQueue.append(std::move(queued), paneStart);
    serviceSoon(0);
}

void DocumentToplevel::sendNextPhrase() {
    if (!toplevel || output.awaitingOutput || sentCount >= phraseQueue.size()) return;
    if (!output.endsWithPrompt()) return;
    const std::u16string phrase = phraseQueue[sentCount];
    output.promptSpacesToSkip =
        documentKind == ToplevelKind::OCaml ? continuationPromptSpaces(phrase) : 0;
    if (phrase.size() > 2 && phrase.ends_with(u";;\n")) output.echoPhrase(phrase);
    const std::size_t index = sentCount++;
    // Sources of phrases written earlier can no longer be answered, save those
    // whose whole answers wait, out of sight, to be marked.
    std::size_t oldestWaiting = index;
    for (const AwaitedAnswer& answer : completeAnswers)
        oldestWaiting = std::min(oldestWaiting, answer.index);
    phraseQueue.dropSourcesBefore(oldestWaiting);
    const std::optional<PhraseQueue::Source> source = phraseQueue.source(index);
    static const std::vector<std::size_t> noOrigins;
    WrittenPhrase written =
        writePhrase(phrase, source ? source->origins : noOrigins, input.usesBytes());
    writeToChild(*toplevel, written.bytes);
    startWaiting();
    awaited.reset();
    if (!source) return;
    // The phrase's marks stand for its last answer: sent again, it gets new ones.
    input.removeErrorMarks(source->start, source->end);
    awaited = AwaitedAnswer{index, output.outputLength()};
}

// ---------------------------------------------------------------------------
// The busy sign

namespace {

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void DocumentToplevel::startWaiting() {
    // A phrase queued behind one still computing waits from where that one
    // began: the user has waited that long.
    if (!waitingSinceMs) waitingSinceMs = nowMs();
    waitingFromLength = output.outputLength();
    if (!busyTimer.isActive()) busyTimer.start();
}

void DocumentToplevel::followWaiting() {
    if (!waitingSinceMs) return;
    const bool answered =
        output.outputLength() != waitingFromLength && output.endsWithPrompt() && !phrasesWaiting();
    if (!isRunning() || answered) {
        endWaiting();
        return;
    }
    const std::int64_t waited = nowMs() - *waitingSinceMs;
    if (waited < busyDelayMs) return;
    const int seconds = int((waited + 500) / 1000);
    if (shownBusySeconds == seconds) return;
    shownBusySeconds = seconds;
    host.showBusy(seconds);
}

void DocumentToplevel::endWaiting() {
    waitingSinceMs.reset();
    busyTimer.stop();
    if (!shownBusySeconds) return;
    shownBusySeconds.reset();
    host.showBusy(std::nullopt);
}

// ---------------------------------------------------------------------------
// Marks of errors and warnings

namespace {

std::uint64_t markTag(std::size_t phrase, std::size_t message) {
    return (std::uint64_t(phrase) << 16 | (message & 0xFFFF)) + 1;
}

std::size_t lineEndsIn(const std::u16string& text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == u'\n' ||
            (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n')))
            ++count;
    return count;
}

} // namespace

void DocumentToplevel::textEdited(const TextEdit& edit) {
    phraseQueue.followEdit(edit.position, edit.removed, edit.inserted);
    if (edit.position >= sentThrough) return;
    // An edit inside what was sent leaves it unsent from there on.
    if (edit.position + edit.removed > sentThrough)
        sentThrough = edit.position;
    else
        sentThrough = sentThrough + edit.inserted - edit.removed;
}

void DocumentToplevel::noteSent(Pos end) {
    sentThrough = std::max(sentThrough, end);
}

void DocumentToplevel::markAnswer() {
    if (awaited && output.outputLength() != awaited->outputLength && output.endsWithPrompt()) {
        completeAnswers.push_back(std::move(*awaited));
        awaited.reset();
    }
    markShownAnswers();
}

void DocumentToplevel::markShownAnswers() {
    // Answers gathered out of sight are marked once they are shown, so that
    // marking never hurries the output pane; the pane calls here each time it
    // shows what gathered, so that they wait no longer than that.
    if (!completeAnswers.empty() && output.allShown()) {
        // The marks stand for the text as the input pane holds it now.
        input.detectChange();
        for (const AwaitedAnswer& answer : completeAnswers)
            markMessages(answer);
        if (completeAnswers.capacity() > keptAnswers)
            std::vector<AwaitedAnswer>().swap(completeAnswers);
        else
            completeAnswers.clear();
    }
    // What a large queue held on its way (the sources of its phrases, the
    // pane's cut output) is freed by the time its last answer is marked.
    if (largeQueueDraining && sentCount >= phraseQueue.size() && !awaited &&
        completeAnswers.empty()) {
        largeQueueDraining = false;
        releaseFreedMemory();
    }
}

void DocumentToplevel::markMessages(const AwaitedAnswer& answer) {
    const std::optional<PhraseQueue::Source> source = phraseQueue.source(answer.index);
    if (source) phraseQueue.dropSource(answer.index);
    const std::optional<Pos> start = output.answerStart(answer.index);
    if (!start) return;
    const std::u16string answerText = output.humanText(*start, output.answerEnd(answer.index));
    answerTypes.record(answerText, documentKind);
    if (!source) return;
    const Pos base = source->base;
    const auto messages = parseLocatedMessages(answerText);
    if (messages.empty()) return;
    const WrittenPhrase written =
        writePhrase(phraseQueue[answer.index], source->origins, input.usesBytes());
    for (std::size_t k = 0; k < messages.size(); ++k) {
        const auto bytes = locateInPhrase(messages[k], written.bytes);
        if (!bytes) continue;
        const auto span = textSpanOf(written, bytes->first, bytes->second);
        if (!span) continue;
        input.addErrorMark({base + span->first, base + span->second,
                            messages[k].severity == MessageSeverity::Warning, messages[k].text,
                            markTag(answer.index, k)});
    }
}

bool DocumentToplevel::goToMessageAt(Pos outputPosition) {
    const auto index = output.phraseAt(outputPosition);
    if (!index) return false;
    const std::optional<Pos> start = output.answerStart(*index);
    if (!start || outputPosition < *start) return false;
    const std::size_t line = lineEndsIn(output.humanText(*start, outputPosition));
    const auto messages = parseLocatedMessages(output.humanText(*start, output.answerEnd(*index)));
    for (std::size_t k = 0; k < messages.size(); ++k) {
        if (line < messages[k].firstAnswerLine || line >= messages[k].endAnswerLine) continue;
        input.detectChange();
        const ErrorMark* mark = input.marks().withTag(markTag(*index, k));
        if (!mark) return false;
        input.goToMark(*mark);
        return true;
    }
    return false;
}

void DocumentToplevel::sendCommand() {
    if (deferred([this] { sendCommand(); })) return;
    // What is typed after a send is a step of its own.
    input.closeTypingGroup();
    if (!toplevel) {
        startDocumentToplevel(u"");
        if (!toplevel) return;
    }
    input.findPhrase();
    const auto [start, end] = input.getSelection();
    if (!input.tailPhrase) {
        enqueuePhrases(input.getTextRange(input.phraseStart, input.phraseEnd - input.phraseStart),
                       input.phraseStart);
        // Past the line end after ";;": a second send takes the next phrase.
        const Pos next =
            input.phraseEnd + 1 < input.textLength() ? input.phraseEnd + 1 : input.phraseEnd;
        input.setSelection(next, next);
    } else if (start == end) {
        sendTail(input.phraseStart, input.phraseEnd);
    } else {
        sendSelection(start, end);
    }
    input.caretMoved = true;
}

void DocumentToplevel::sendDirect(const std::u16string& line) {
    if (deferred([this, line] { sendDirect(line); })) return;
    std::u16string phrase = trimBlanks(line);
    if (phrase.empty()) return;
    if (!phrase.ends_with(u";;")) phrase += u";;";
    if (!toplevel) {
        startDocumentToplevel(u"");
        if (!toplevel) return;
    }
    // The queue reads the input pane's convention; the phrase has no place in
    // the pane, so no mark is ever looked for in it.
    enqueuePhrases(input.usesBytes() ? widenBytes(utf16ToUtf8(phrase)) : phrase);
}

// The unfinished text after the last ";;", written at once without queueing.
void DocumentToplevel::sendTail(Pos start, Pos end) {
    if (start == end) return;
    const CheckResult checked = checkPhrases(toLf(input.getTextRange(start, end - start)));
    if (checked.message >= 0) {
        host.dialogs().warnBox(checkMessage(checked.message));
        return;
    }
    // Blank lines after the last phrase are nothing to send.
    const std::u16string tail = trimBlanks(checked.text);
    if (tail.empty()) return;
    noteSent(end);
    writeNow(encodeForToplevel(tail + u"\n", input.usesBytes()));
}

// A selection after the last ";;", written at once as it stands.
void DocumentToplevel::sendSelection(Pos start, Pos end) {
    const std::u16string selected = toLf(trimBlanks(input.getTextRange(start, end - start)));
    if (selected.empty()) return;
    // A NUL would end the toplevel's reading in the middle of the text.
    if (selected.find(u'\0') != std::u16string::npos) {
        host.dialogs().warnBox(checkMessage(nulMessage));
        return;
    }
    const std::u16string text = selected + u"\n";
    noteSent(end);
    output.promptSpacesToSkip =
        documentKind == ToplevelKind::OCaml ? continuationPromptSpaces(text) : 0;
    writeNow(encodeForToplevel(text, input.usesBytes()));
}

void DocumentToplevel::writeNow(const std::string& bytes) {
    if (!toplevel) return;
    writeToChild(*toplevel, bytes);
    if (!toplevel->outgoing.empty()) serviceSoon(5);
}

void DocumentToplevel::trimQueue(std::size_t n) {
    if (awaited && awaited->index >= n) awaited.reset();
    std::erase_if(completeAnswers, [n](const AwaitedAnswer& answer) { return answer.index >= n; });
    phraseQueue.truncate(n);
    output.forgetEchoesFrom(n);
    sentCount = n;
}

void DocumentToplevel::outputCleared() {
    trimQueue(0);
    host.enableCommand(IdClearOutput, false);
}

void DocumentToplevel::outputCut(Pos cut) {
    waitingFromLength = waitingFromLength > cut ? waitingFromLength - cut : 0;
    // The answer awaited is told by the output's length when its phrase went
    // out: that length moves with the text.
    if (awaited) awaited->outputLength = awaited->outputLength > cut ? awaited->outputLength - cut : 0;
}

// ---------------------------------------------------------------------------
// Interrupt, stop, clear

// "1 phrase en attente abandonnée", "3 phrases en attente abandonnées".
std::u16string droppedPhrasesNotice(std::size_t count) {
    const std::u16string plural = count > 1 ? u"s" : u"";
    return QString::number(qulonglong(count)).toStdU16String() + u" phrase" + plural +
           u" en attente abandonnée" + plural;
}

void DocumentToplevel::dropWaitingPhrases() {
    if (sentCount >= phraseQueue.size()) return;
    // Phrases typed before the interrupt must not vanish unannounced.
    const std::size_t dropped = phraseQueue.size() - sentCount;
    trimQueue(sentCount);
    output.appendNotice(droppedPhrasesNotice(dropped));
}

void DocumentToplevel::interruptToplevel() {
    if (deferred([this] { interruptToplevel(); })) return;
    if (!toplevel) return;
    if (!isRunning()) {
        dropWaitingPhrases();
        return;
    }
    if (!toplevel->markerPath.empty()) {
        interruptThroughMarker();
        return;
    }
    if (!interruptGroup(*toplevel)) {
        host.dialogs().warnBox(u"L'envoi de Ctrl+Break a échoué\u00A0!");
        return;
    }
    steps.add(stepMilliseconds, [this] { endInterrupt(); });
}

void DocumentToplevel::interruptThroughMarker() {
    if (!writeMarker(toplevel->markerPath, 'i')) {
        host.dialogs().warnBox(u"L'envoi de Ctrl+Break a échoué\u00A0!");
        return;
    }
    steps.add(stepMilliseconds, [this] { endInterrupt(); });
}

// After the toplevel has had time to stop: a line end gets it to its prompt,
// and the phrases not yet written are dropped.
void DocumentToplevel::endInterrupt() {
    writeNow(lineEnd);
    dropWaitingPhrases();
}

void DocumentToplevel::stopToplevel() {
    if (deferred([this] { stopToplevel(); })) return;
    if (!toplevel) return;
    addStopSequence(steps, toplevel.get());
}

void DocumentToplevel::clearOutput() {
    if (deferred([this] { clearOutput(); })) return;
    output.clearOutput();
}

void DocumentToplevel::updateToplevelCommands(bool active) {
    if (!active) {
        for (int id : {IdSend, IdInterrupt, IdStop, IdClearOutput})
            host.enableCommand(id, false);
        return;
    }
    const bool running = isRunning();
    host.enableCommand(IdSend, true);
    host.enableCommand(IdInterrupt, running);
    host.enableCommand(IdStop, running);
    host.enableCommand(IdClearOutput, running || output.outputLength() > 0);
}

} // namespace ombrexa
