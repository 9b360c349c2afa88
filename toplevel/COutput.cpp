#include "toplevel/COutput.h"

#include "base/TextCodec.h"
#include "base/Unicode.h"
#include "caml/PhraseScan.h"
#include "toplevel/core/OutputDecoding.h"
#include "toplevel/core/PhraseProtocol.h"
#include "toplevel/core/ToplevelProcess.h"

#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>
#include <utility>

namespace ombrexa {

namespace {

bool isBlank(char16_t unit) {
    return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n';
}

bool isLineEnd(char16_t unit) {
    return unit == u'\r' || unit == u'\n';
}

// The phrase as its echo shows it: T = the queued phrase without its outer
// blanks, and k = the length of its first line.
struct EchoText {
    std::u16string whole;
    Pos firstLineLength;

    std::u16string firstLine() const { return whole.substr(0, firstLineLength); }
    Pos length() const { return whole.size(); }
};

EchoText echoTextOf(const std::u16string& phrase) {
    EchoText text{trimBlanks(phrase), 0};
    const auto lineEnd = text.whole.find(u'\n');
    text.firstLineLength = lineEnd == std::u16string::npos ? text.whole.size() : lineEnd;
    return text;
}

OutputMode nextMode(OutputMode mode) {
    switch (mode) {
    case OutputMode::Simple:
        return OutputMode::Abridged;
    case OutputMode::Abridged:
        return OutputMode::Complete;
    default:
        return OutputMode::Simple;
    }
}

// Reads what the pipe holds, up to the round's limit, straight into pending
// (after what it already holds), in reads as large as what waits. The zero
// bytes are dropped: one cannot stand in the pane, and dropping it alone keeps
// the rest of the read. Answers the bytes taken.
std::size_t drainPipe(ToplevelProcess& process, std::string& pending, std::size_t limit) {
    std::size_t taken = 0;
    while (taken < limit) {
        const std::size_t available = bytesAvailable(process);
        if (available == 0) break;
        const std::size_t room = std::min(available, limit - taken);
        const std::size_t at = pending.size();
        pending.resize(at + room);
        const long count = readAvailable(process, pending.data() + at, room);
        if (count <= 0) {
            pending.resize(at);
            break;
        }
        taken += static_cast<std::size_t>(count);
        char* const begin = pending.data() + at;
        char* end = begin + count;
        if (std::memchr(begin, '\0', std::size_t(count))) end = std::remove(begin, end, '\0');
        pending.resize(std::size_t(end - pending.data()));
    }
    return taken;
}

bool isBlankByte(char byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

// Whether held bytes may end with the prompt: their last byte that is not
// blank is "#", or they are all blank.
bool mayEndWithPrompt(std::string_view bytes) {
    const auto last = std::find_if_not(bytes.rbegin(), bytes.rend(), isBlankByte);
    return last == bytes.rend() || *last == '#';
}

bool continuesUtf8Character(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// How much of the front of bytes makes a piece of at most `most`: up to a
// line end when one is near its end, else up to the start of a character.
std::size_t pieceOfBytes(std::string_view bytes, std::size_t most) {
    if (bytes.size() <= most) return bytes.size();
    const std::size_t lineEnd = bytes.rfind('\n', most - 1);
    if (lineEnd != std::string_view::npos && most - lineEnd <= std::size_t(COutput::longestLine))
        return lineEnd + 1;
    std::size_t piece = most;
    while (piece > 1 && continuesUtf8Character(bytes[piece]))
        --piece;
    return piece;
}

// Lets go of the front of bytes so that about `kept` stay, from the start of
// a line when one begins there, else from the start of a character. Answers
// whether anything went.
bool keepLastBytes(std::string& bytes, std::size_t kept) {
    if (bytes.size() <= kept) return false;
    std::size_t from = bytes.size() - kept;
    const std::size_t lineEnd = bytes.find('\n', from);
    if (lineEnd != std::string::npos && lineEnd - from < COutput::longestLine) {
        from = lineEnd + 1;
    } else {
        while (from < bytes.size() && continuesUtf8Character(bytes[from]))
            ++from;
    }
    bytes.erase(0, from);
    return true;
}

} // namespace

COutput::COutput(PaneHost* host, QWidget* parent) : CRichEdit(host, parent) {
    setUp();
}

COutput::COutput(PaneHost* host, std::unique_ptr<EditorControl> control)
    : CRichEdit(host, std::move(control)) {
    setUp();
}

void COutput::setUp() {
    showTimer.setSingleShot(true);
    QObject::connect(&showTimer, &QTimer::timeout, [this] { showGatheredByPieces(); });
    pieceTimer.setSingleShot(true);
    QObject::connect(&pieceTimer, &QTimer::timeout, [this] { showGatheredByPieces(); });
    floodQuietTimer.setSingleShot(true);
    QObject::connect(&floodQuietTimer, &QTimer::timeout, [this] { floodPaused(); });
    colourCount = 3;
    colourTable.assign(3, 0);
    setReadOnly(true);
    if (host) {
        const QFont font = host->outputFont();
        setFont(font);
        setTabs(font.pointSize(), host->tabSize());
    }
    loadColours();
}

void COutput::attach(OutputSession& owner) {
    session = &owner;
}

std::vector<Colour> COutput::outputColours() const {
    const bool dark = host && host->darkMode();
    Colour echoed = 0x000000;
    if (host) {
        const std::vector<Colour> scheme = host->outputColourSlots();
        if (scheme.size() > 1) echoed = scheme[1];
    }
    return {dark ? Colour(0xFFFFFF) : Colour(0x000000), echoed, endMessageColour};
}

std::vector<Colour> COutput::schemeColours() const {
    return outputColours();
}

OutputMode COutput::currentMode() const {
    return session ? session->outputMode() : OutputMode::Abridged;
}

std::u16string COutput::paneForm(std::u16string text) const {
    // Plain ASCII is the same in both forms.
    if (!usesBytes() ||
        std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < 0x80; }))
        return text;
    return widenBytes(utf16ToUtf8(text));
}

// ---------------------------------------------------------------------------
// Keys, clicks and the status bar

std::u16string COutput::statusText() {
    showGathered();
    return u"Sortie\u00A0: " + caretPositionText(host ? host->tabSize() : 3);
}

void COutput::onChar(char16_t ch) {
    if (ch == 27)
        setOutputMode(nextMode(currentMode()));
    else if (ch == 13)
        toggleEcho();
}

void COutput::onKeyDown() {
    caretMoved = true;
}

void COutput::onKeyUp() {
    caretMoved = true;
}

void COutput::onLeftButtonUp(bool ctrlHeld) {
    if (std::exchange(handedToInput, false)) return;
    if (host) host->paneFocused(this);
    caretMoved = true;
    if (ctrlHeld) toggleEcho();
}

void COutput::onDoubleClick() {
    const Pos clicked = getSelection().first;
    if (!session || !session->goToMessageAt(clicked)) return;
    // The word the double-click selected is not what the user is after: the
    // caret in the input pane is.
    setSelection(clicked, clicked);
    handedToInput = true;
}

// ---------------------------------------------------------------------------
// Answers

std::optional<Pos> COutput::answerStart(std::size_t index) const {
    if (!session || !echoes.holds(index)) return std::nullopt;
    const EchoRecord& record = echoes[index];
    if (record.gone()) return std::nullopt;
    const EchoText text = echoTextOf(session->echoedPhrase(index));
    Pos shown = 0;
    if (record.expanded)
        shown = text.length() + 1;
    else if (currentMode() != OutputMode::Simple)
        shown = text.firstLineLength + 1;
    return Pos(record.position) + shown;
}

Pos COutput::answerEnd(std::size_t index) {
    for (std::size_t i = std::max(index + 1, echoes.firstHeld()); i < echoes.size(); ++i)
        if (!echoes[i].gone()) return Pos(echoes[i].position);
    return textLength();
}

std::u16string COutput::humanText(Pos start, Pos end) {
    showGathered();
    if (end <= start) return {};
    const std::u16string text = getTextRange(start, end - start);
    return usesBytes() ? utf8ToUtf16(narrowUnits(text)) : text;
}

// ---------------------------------------------------------------------------
// Appending, and the prompt test

bool COutput::phrasesWaiting() const {
    return session && session->phrasesWaiting();
}

void COutput::append(std::u16string text, Colour colour) {
    if (text.empty()) return;
    if (inFlood || (phrasesWaiting() && gatheredLength + text.size() <= largestGathering)) {
        gather(std::move(text), colour);
        return;
    }
    showGathered();
    appendNow(text, colour);
}

void COutput::gather(std::u16string text, Colour colour) {
    gatheredLength += text.size();
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isBlank);
    if (last != text.rend()) gatheredLastNonBlank = *last;
    if (!gathered.empty() && gathered.back().colour == colour &&
        Pos(gathered.back().text.size() + text.size()) <= largestPiece)
        gathered.back().text += text;
    else
        gathered.push_back({std::move(text), colour});
    if (!showTimer.isActive()) showTimer.start(inFlood ? floodShowIntervalMs : showIntervalMs);
    boundGathered();
}

Pos COutput::keptShownLength() {
    return shownTextSuperseded ? 0 : textLength();
}

std::u16string COutput::outputRange(Pos start, Pos length) {
    const Pos shown = keptShownLength();
    std::u16string out;
    if (start < shown) out = getTextRange(start, std::min(length, shown - start));
    Pos at = shown;
    for (const Gathered& run : gathered) {
        if (Pos(out.size()) >= length) break;
        const Pos runEnd = at + run.text.size();
        const Pos from = std::max(start + Pos(out.size()), at);
        if (from < runEnd)
            out.append(run.text, from - at, std::min(runEnd - from, length - Pos(out.size())));
        at = runEnd;
    }
    return out;
}

void COutput::boundGathered() {
    const Pos shown = keptShownLength();
    const Pos length = shown + gatheredLength;
    if (length <= maxPaneLength) return;
    cutOutputBefore(std::min(pastSplitEchoes(cutPointFrom(length - keptPaneLength)), length));
}

void COutput::cutOutputBefore(Pos cut) {
    const Pos shown = keptShownLength();
    const Pos length = shown + gatheredLength;
    // The cut falls in the shown text: it goes now rather than when what gathered is
    // shown, so that the pane and what waits to be shown stay bounded together
    // however late the showing comes.
    if (cut <= shown) {
        if (cut > 0) {
            replaceRange(0, cut, u"", colourTable[0]);
            cutEchoRecords(cut);
        }
        return;
    }
    Pos drop = cut - shown;
    auto run = gathered.begin();
    while (run != gathered.end() && Pos(run->text.size()) <= drop) {
        drop -= run->text.size();
        ++run;
    }
    gathered.erase(gathered.begin(), run);
    if (drop > 0) gathered.front().text.erase(0, drop);
    gatheredLength = length - cut;
    if (gathered.empty()) gatheredLastNonBlank.reset();
    shownTextSuperseded = true;
    cutEchoRecords(cut);
}

void COutput::noteOutputRead(std::size_t bytes) {
    if (bytes == 0) return;
    const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
    if (now - lastReadAtNs > std::int64_t(floodQuietMs) * 1000000) bytesSincePause = 0;
    lastReadAtNs = now;
    bytesSincePause += bytes;
    if (bytesSincePause > floodBytes) inFlood = true;
    if (inFlood) floodQuietTimer.start(floodQuietMs);
}

void COutput::floodPaused() {
    // Decoded while the flood still holds, so that they gather and go to the
    // pane in pieces.
    showFloodHeld();
    std::string().swap(floodHeld);
    inFlood = false;
    bytesSincePause = 0;
    showGatheredByPieces();
}

void COutput::showGatheredByPieces() {
    // A flood's held bytes are decoded once what gathered before them is
    // shown; what comes meanwhile waits for the next show.
    if (gatheredLength == 0) showFloodHeld();
    if (gatheredLength > largestPiece) {
        showGatheredPiece();
        pieceTimer.start(0);
        return;
    }
    showGatheredRuns();
    if (session) session->markShownAnswers();
}

void COutput::showGatheredPiece() {
    showTimer.stop();
    if (std::exchange(shownTextSuperseded, false)) replaceRange(0, textLength(), u"", colourTable[0]);
    // The piece is the front of what gathered, in its colours; the positions
    // of the output do not move, the shown part only grows.
    std::vector<Gathered> runs;
    const Pos piece = nextPieceLength();
    Pos left = piece;
    while (left > 0 && !gathered.empty()) {
        Gathered& front = gathered.front();
        if (Pos(front.text.size()) <= left) {
            left -= Pos(front.text.size());
            runs.push_back(std::move(front));
            gathered.erase(gathered.begin());
        } else {
            runs.push_back({front.text.substr(0, std::size_t(left)), front.colour});
            front.text.erase(0, std::size_t(left));
            left = 0;
        }
    }
    gatheredLength -= piece;
    gatheredLastNonBlank.reset();
    for (auto run = gathered.rbegin(); run != gathered.rend() && !gatheredLastNonBlank; ++run) {
        const auto last = std::find_if_not(run->text.rbegin(), run->text.rend(), isBlank);
        if (last != run->text.rend()) gatheredLastNonBlank = *last;
    }
    appendRuns(runs, piece);
    keepBounded();
    const Pos end = textLength();
    CRichEdit::setSelection(end, end);
}

void COutput::showGathered() {
    showFloodHeld();
    showGatheredRuns();
}

void COutput::showGatheredRuns() {
    if (gathered.empty() && !shownTextSuperseded) return;
    showTimer.stop();
    std::vector<Gathered> runs = std::move(gathered);
    gathered.clear();
    const Pos total = std::exchange(gatheredLength, 0);
    gatheredLastNonBlank.reset();
    if (std::exchange(shownTextSuperseded, false)) replaceRange(0, textLength(), u"", colourTable[0]);
    if (runs.empty()) return;
    appendRuns(runs, total);
    keepBounded();
    const Pos end = textLength();
    CRichEdit::setSelection(end, end);
}

Pos COutput::nextPieceLength() const {
    // The units of [from, largestPiece], from the runs: the piece ends after
    // the last line end before largestPiece, and a shown line is never longer
    // than longestLine.
    const Pos from = largestPiece - longestLine - 1;
    std::u16string window;
    Pos at = 0;
    for (const Gathered& run : gathered) {
        const Pos end = at + Pos(run.text.size());
        if (end > from) {
            const Pos begin = std::max(at, from);
            window.append(run.text, std::size_t(begin - at),
                          std::size_t(std::min(end, largestPiece + 1) - begin));
        }
        if (end > largestPiece) break;
        at = end;
    }
    const Pos before = std::min(Pos(window.size()), largestPiece - from);
    for (Pos k = before; k > 0; --k)
        if (isLineEnd(window[k - 1])) return from + k;
    // An echoed phrase's line may be longer: the piece does not cut a character.
    const bool bytes = usesBytes();
    Pos piece = largestPiece;
    while (piece > from + 1 && std::size_t(piece - from) < window.size()) {
        const char16_t next = window[piece - from];
        if (bytes ? next < 0xFF80 || next > 0xFFBF : next < 0xDC00 || next > 0xDFFF) break;
        --piece;
    }
    return piece;
}

void COutput::appendRuns(const std::vector<Gathered>& runs, Pos total) {
    // One insertion, then the runs in other colours: each insertion costs the
    // control more than a colour does.
    std::u16string all;
    all.reserve(std::size_t(total));
    for (const Gathered& run : runs)
        all += run.text;
    const Pos start = textLength();
    appendNow(all, runs.front().colour);
    Pos at = start;
    for (const Gathered& run : runs) {
        if (run.colour != runs.front().colour) setTextColour(at, run.text.size(), run.colour);
        at += run.text.size();
    }
}

Pos COutput::outputLength() {
    return keptShownLength() + gatheredLength;
}

void COutput::appendNow(const std::u16string& text, Colour colour) {
    const bool known = promptEditCount && *promptEditCount == control->editCount();
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isBlank);
    replaceRange(textLength(), 0, text, colour);
    if (last != text.rend()) {
        promptAtEnd = *last == u'#';
        promptEditCount = control->editCount();
    } else if (known) {
        promptEditCount = control->editCount();
    } else {
        promptEditCount.reset();
    }
}

bool COutput::endsWithPrompt() {
    // Held bytes never end with the prompt: such a read is decoded at once.
    if (!floodHeld.empty() && !mayEndWithPrompt(floodHeld)) return false;
    if (gatheredLastNonBlank) return *gatheredLastNonBlank == u'#';
    if (!promptEditCount || *promptEditCount != control->editCount()) {
        promptAtEnd = scanTailForPrompt();
        promptEditCount = control->editCount();
    }
    return promptAtEnd;
}

// Reads the text backwards, a little at a time, up to its last non-blank unit.
bool COutput::scanTailForPrompt() {
    constexpr Pos step = 256;
    for (Pos end = textLength(); end > 0;) {
        const Pos from = end > step ? end - step : 0;
        const std::u16string piece = getTextRange(from, end - from);
        const auto last = std::find_if_not(piece.rbegin(), piece.rend(), isBlank);
        if (last != piece.rend()) return *last == u'#';
        end = from;
    }
    return false;
}

Pos COutput::lastNonBlankLineStart() {
    constexpr Pos step = 256;
    for (Pos end = textLength(); end > 0;) {
        const Pos from = end > step ? end - step : 0;
        const std::u16string piece = getTextRange(from, end - from);
        const auto last = std::find_if_not(piece.rbegin(), piece.rend(), isBlank);
        if (last != piece.rend()) return lineStart(lineFromPos(from + Pos(piece.rend() - last) - 1));
        end = from;
    }
    return 0;
}

// The length of the last line, what has gathered included.
Pos COutput::lastLineLength() {
    Pos tail = 0;
    for (auto run = gathered.rbegin(); run != gathered.rend(); ++run) {
        const auto lineEnd = std::find_if(run->text.rbegin(), run->text.rend(), isLineEnd);
        if (lineEnd != run->text.rend()) return tail + Pos(lineEnd - run->text.rbegin());
        tail += run->text.size();
    }
    if (shownTextSuperseded) return tail;
    const Pos length = textLength();
    return tail + length - lineStart(lineFromPos(length));
}

void COutput::appendOutput(std::u16string text) {
    // The text-edit control lays out a whole line at every insertion: one
    // endless line would make each round cost seconds.
    // The lines before the first one too long go as they stand, and with none
    // too long the text goes without a copy.
    Pos lineLength = lastLineLength();
    auto at = text.begin();
    for (;;) {
        const auto end = std::find_if(at, text.end(), isLineEnd);
        if (lineLength + Pos(end - at) > longestLine) break;
        if (end == text.end()) {
            append(std::move(text), colourTable[0]);
            return;
        }
        lineLength = 0;
        at = end + 1;
    }
    const bool bytes = usesBytes();
    const auto continuesCharacter = [bytes](char16_t unit) {
        return bytes ? unit >= 0xFF80 && unit <= 0xFFBF : unit >= 0xDC00 && unit <= 0xDFFF;
    };
    // From there line by line: a line short enough goes as it stands.
    std::u16string shown;
    shown.reserve(text.size() + text.size() / longestLine + 1);
    shown.append(text.begin(), at);
    while (at != text.end()) {
        const auto end = std::find_if(at, text.end(), isLineEnd);
        if (lineLength + Pos(end - at) <= longestLine) {
            shown.append(at, end);
            lineLength += Pos(end - at);
        } else {
            for (; at != end; ++at) {
                if (lineLength >= longestLine && !continuesCharacter(*at)) {
                    shown.push_back(u'\n');
                    lineLength = 0;
                }
                shown.push_back(*at);
                ++lineLength;
            }
        }
        if (end == text.end()) break;
        shown.push_back(*end);
        lineLength = 0;
        at = end + 1;
    }
    append(std::move(shown), colourTable[0]);
}

void COutput::appendEndMessage() {
    append(paneForm(u"Caml a quitté\u00A0!\n"), endMessageColour);
}

void COutput::appendNotice(const std::u16string& line) {
    const std::u16string text = lastLineLength() > 0 ? u"\n" + line + u"\n" : line + u"\n";
    append(paneForm(text), endMessageColour);
}

// ---------------------------------------------------------------------------
// Reading the toplevel

bool COutput::readToplevelOutput(ToplevelProcess& process) {
    // Between rounds the record's pendingOutput keeps the unfinished tail of
    // the last one; it goes with the record when the toplevel goes.
    std::string& pending = process.pendingOutput;
    pending.insert(0, heldTail);
    heldTail.clear();
    // The prompt spaces to hide are at the start of an answer, never inside a
    // flood's held bytes.
    if (inFlood && promptSpacesToSkip == 0) return readFloodRound(process);
    const std::size_t taken = drainPipe(process, pending, maxBytesPerRound);
    const bool limited = taken >= maxBytesPerRound;
    noteOutputRead(taken);
    std::string bytes = std::move(pending);
    // The read, or the writer, may have stopped between the bytes of one
    // character or inside an escape: that end waits for the rest.
    std::string tail = bytes.substr(bytes.size() - unfinishedOutputLength(bytes));
    bytes.resize(bytes.size() - tail.size());
    if (limited) {
        pending = std::move(tail);
    } else {
        pending.clear();
        heldTail = std::move(tail);
        if (!heldTail.empty()) scheduleHeldTail();
    }
    showOutput(bytes);
    return limited;
}

bool COutput::readFloodRound(ToplevelProcess& process) {
    // Room for what is kept and a round beyond it, taken once: a buffer that
    // grew and moved with each read would cost more than the reads, and fresh
    // memory costs more than moving what is kept to its front.
    const std::size_t room = floodHeldKept() + 2 * floodBytesPerRound;
    if (floodHeld.capacity() < room) floodHeld.reserve(room);
    floodHeld += process.pendingOutput;
    process.pendingOutput.clear();
    const std::size_t taken = drainPipe(process, floodHeld, floodBytesPerRound);
    noteOutputRead(taken);
    if (!floodHeld.empty()) awaitingOutput = false;
    // What ends with the prompt is an answer's end: the session looks at it
    // at once.
    if (mayEndWithPrompt(floodHeld)) {
        showFloodHeld();
    } else {
        if (floodHeld.size() > floodHeldKept() + floodBytesPerRound)
            floodHeldCut |= keepLastBytes(floodHeld, floodHeldKept());
        if (!showTimer.isActive()) showTimer.start(floodShowIntervalMs);
    }
    return taken >= floodBytesPerRound;
}

std::size_t COutput::floodHeldKept() const {
    // A UTF-8 character of three bytes is one unit of a control that keeps
    // UTF-16.
    const std::size_t pane = std::size_t(keptPaneLength + longestLine);
    return usesBytes() ? pane : 3 * pane;
}

void COutput::showFloodHeld() {
    if (floodHeld.empty() && !floodHeldCut) return;
    floodHeld.insert(0, std::exchange(heldTail, std::string()));
    floodHeldCut |= keepLastBytes(floodHeld, floodHeldKept());
    // Held bytes cut at their front outlast everything older.
    if (std::exchange(floodHeldCut, false)) cutOutputBefore(outputLength());
    // The last character or escape may still be coming.
    const std::size_t unfinished = unfinishedOutputLength(floodHeld);
    if (unfinished > 0) {
        heldTail = floodHeld.substr(floodHeld.size() - unfinished);
        floodHeld.resize(floodHeld.size() - unfinished);
        scheduleHeldTail();
    }
    // Decoded a piece at a time: pieces of a pane's worth would each be
    // memory fresh from the system, dearer than the decoding.
    std::string_view bytes = floodHeld;
    while (!bytes.empty()) {
        const std::size_t piece = pieceOfBytes(bytes, std::size_t(largestPiece));
        showOutput(bytes.substr(0, piece));
        bytes.remove_prefix(piece);
    }
    // The room stays for the rest of the flood.
    floodHeld.clear();
}

void COutput::showOutput(std::string_view bytes) {
    if (bytes.empty()) return;
    std::string hidden;
    if (promptSpacesToSkip > 0) {
        hidden = hidePromptSpaces(bytes, promptSpacesToSkip);
        bytes = hidden;
    }
    if (bytes.empty()) return;
    awaitingOutput = false;
    appendOutput(paneForm(decodeToplevelOutput(bytes)));
    if (!allShown()) return;
    keepBounded();
    const Pos end = textLength();
    CRichEdit::setSelection(end, end);
}

void COutput::scheduleHeldTail() {
    const std::uint64_t generation = ++heldTailGeneration;
    QTimer::singleShot(heldTailWaitMs, widget(), [this, generation] {
        if (generation != heldTailGeneration || heldTail.empty()) return;
        showOutput(std::exchange(heldTail, std::string()));
    });
}

// ---------------------------------------------------------------------------
// Keeping the pane bounded

Pos COutput::cutPointFrom(Pos target) {
    const std::u16string ahead = outputRange(target, longestLine + 1);
    const auto lineEnd = std::find_if(ahead.begin(), ahead.end(), isLineEnd);
    if (lineEnd != ahead.end()) return target + Pos(lineEnd - ahead.begin()) + 1;
    return target;
}

// An echo is cut whole or not at all: moves cut past an echo it would split.
Pos COutput::pastSplitEchoes(Pos cut) const {
    if (!session) return cut;
    const bool simple = currentMode() == OutputMode::Simple;
    for (std::size_t i = echoes.firstHeld(); i < echoes.size(); ++i) {
        const EchoRecord& record = echoes[i];
        if (record.gone() || Pos(record.position) >= cut) continue;
        if (!record.expanded && simple) continue;
        const EchoText text = echoTextOf(session->echoedPhrase(i));
        const Pos shown = (record.expanded ? text.length() : text.firstLineLength) + 1;
        cut = std::max(cut, Pos(record.position) + shown);
    }
    return cut;
}

void COutput::keepBounded() {
    // Shown text that what gathered supersedes goes whole when that is shown.
    if (shownTextSuperseded) return;
    const Pos length = textLength();
    if (length <= maxPaneLength) return;
    const Pos cut = std::min(pastSplitEchoes(cutPointFrom(length - keptPaneLength)), length);
    replaceRange(0, cut, u"", colourTable[0]);
    cutEchoRecords(cut);
}

void COutput::cutEchoRecords(Pos cut) {
    // Those whose echo went with the cut part are let go; the others move.
    for (std::size_t i = echoes.firstHeld(); i < echoes.size(); ++i) {
        EchoRecord& record = echoes[i];
        if (record.gone()) continue;
        if (Pos(record.position) < cut)
            record.position = EchoRecord::goneFromPane;
        else
            record.position -= std::int64_t(cut);
    }
    echoes.dropGone();
}

// ---------------------------------------------------------------------------
// Echoes

void EchoRecords::truncate(std::size_t n) {
    if (n >= size()) return;
    if (n <= first) {
        first = n;
        std::vector<EchoRecord>().swap(held);
        return;
    }
    held.resize(n - first);
}

void EchoRecords::dropGone() {
    const auto kept = std::find_if(held.begin(), held.end(),
                                   [](const EchoRecord& record) { return !record.gone(); });
    if (kept == held.begin()) return;
    first += std::size_t(kept - held.begin());
    held.erase(held.begin(), kept);
    // The front was cut off: the room it leaves is not kept for long.
    if (held.capacity() > 2 * held.size() + 1024) held.shrink_to_fit();
}

void COutput::echoPhrase(const std::u16string& phrase) {
    if (!session) return;
    const EchoText text = echoTextOf(phrase);
    const auto position = std::int64_t(outputLength());
    switch (currentMode()) {
    case OutputMode::Simple:
        echoes.push_back({position, false});
        awaitingOutput = true;
        break;
    case OutputMode::Complete:
        append(text.whole + u"\n", echoColour());
        echoes.push_back({position, true});
        break;
    default:
        echoes.push_back({position, false});
        append(text.firstLine() + u"\n", echoColour());
        break;
    }
    keepBounded();
}

std::int64_t COutput::replaceEcho(Pos start, Pos length, const std::u16string& text) {
    replaceRange(start, length, text, echoColour());
    return std::int64_t(text.size()) - std::int64_t(length);
}

std::optional<std::size_t> COutput::recordAtOrBefore(Pos position) const {
    for (std::size_t i = echoes.size(); i-- > echoes.firstHeld();)
        if (!echoes[i].gone() && Pos(echoes[i].position) <= position) return i;
    return std::nullopt;
}

std::optional<std::size_t> COutput::firstRecordInPane() const {
    for (std::size_t i = echoes.firstHeld(); i < echoes.size(); ++i)
        if (!echoes[i].gone()) return i;
    return std::nullopt;
}

void COutput::toggleEcho() {
    showGathered();
    auto target = recordAtOrBefore(getSelection().first + 1);
    if (!target) target = firstRecordInPane();
    if (!target) return;

    EchoRecord& record = echoes[*target];
    const EchoText text = echoTextOf(session->echoedPhrase(*target));
    const Pos at = Pos(record.position);
    std::int64_t change;
    if (currentMode() != OutputMode::Simple)
        change = record.expanded ? replaceEcho(at, text.length(), text.firstLine())
                                 : replaceEcho(at, text.firstLineLength, text.whole);
    else
        change = record.expanded ? replaceEcho(at, text.length() + 1, u"")
                                 : replaceEcho(at, 0, text.whole + u"\n");
    record.expanded = !record.expanded;

    for (std::size_t i = *target + 1; i < echoes.size(); ++i)
        if (!echoes[i].gone()) echoes[i].position += change;
    caretMoved = true;
}

// Redraws one echo drawn in mode `from` for mode `to`; answers the change of
// length.
std::int64_t COutput::redrawForMode(EchoRecord& record, std::size_t index, OutputMode from,
                                    OutputMode to) {
    const EchoText text = echoTextOf(session->echoedPhrase(index));
    const Pos at = Pos(record.position);
    switch (to) {
    case OutputMode::Abridged:
        if (record.expanded) {
            record.expanded = false;
            return replaceEcho(at, text.length(), text.firstLine());
        }
        return from == OutputMode::Simple ? replaceEcho(at, 0, text.firstLine() + u"\n") : 0;
    case OutputMode::Complete:
        if (record.expanded) return 0;
        record.expanded = true;
        return from == OutputMode::Simple ? replaceEcho(at, 0, text.whole + u"\n")
                                          : replaceEcho(at, text.firstLineLength, text.whole);
    default: {
        const Pos removed = (record.expanded ? text.length() : text.firstLineLength) + 1;
        record.expanded = false;
        return replaceEcho(at, removed, u"");
    }
    }
}

void COutput::setOutputMode(OutputMode mode) {
    if (!session) return;
    const OutputMode from = currentMode();
    showGathered();
    if (mode != from) {
        auto noted = recordAtOrBefore(getSelection().first);
        if (!noted) noted = firstRecordInPane();

        freezeRedraw();
        std::int64_t shift = 0;
        for (std::size_t i = echoes.firstHeld(); i < echoes.size(); ++i) {
            if (echoes[i].gone()) continue;
            echoes[i].position += shift;
            shift += redrawForMode(echoes[i], i, from, mode);
        }
        thawRedraw();
        if (noted) {
            const Pos at = Pos(echoes[*noted].position);
            CRichEdit::setSelection(at, at);
        }
    }
    session->recordOutputMode(mode);
    caretMoved = true;
}

// ---------------------------------------------------------------------------
// Clearing and colours

void COutput::clearOutput() {
    if (session && session->isRunning()) {
        showGathered();
        const Pos cut = endsWithPrompt() ? lastNonBlankLineStart() : textLength();
        replaceRange(0, cut, u"", colourTable[0]);
        cutEchoRecords(cut);
        const Pos end = textLength();
        CRichEdit::setSelection(end, end);
        caretMoved = true;
        session->outputCut(cut);
        return;
    }
    heldTail.clear();
    showGathered();
    replaceRange(0, textLength(), u"", colourTable[0]);
    if (session) session->outputCleared();
}

void COutput::recolourOutput() {
    showGathered();
    loadColours();
    freezeRedraw();
    setTextColour(0, textLength(), colourTable[0]);
    if (session) {
        const bool simple = currentMode() == OutputMode::Simple;
        for (std::size_t i = echoes.firstHeld(); i < echoes.size(); ++i) {
            if (echoes[i].gone()) continue;
            const EchoText text = echoTextOf(session->echoedPhrase(i));
            const Pos at = Pos(echoes[i].position);
            if (echoes[i].expanded)
                setTextColour(at, text.length(), echoColour());
            else if (!simple)
                setTextColour(at, text.firstLineLength, echoColour());
        }
    }
    thawRedraw();
}

} // namespace ombrexa
