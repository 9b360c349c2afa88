#include "panes/CInput.h"
#include "panes/CompletionPopup.h"

#include "caml/RtfWriter.h"
#include "panes/InputColourer.h"

#include "base/SafeWrite.h"
#include "base/TextCodec.h"
#include "caml/PhraseScan.h"
#include "panes/core/ChangedSpan.h"

#include <QFile>
#include <QFont>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <string>

namespace ombrexa {

namespace {

// The most the change buffers keep between two changes, in units.
constexpr std::size_t keptCapacity = 64 * 1024;

constexpr unsigned inputSlots = 10;
constexpr unsigned inputTextColours = 7;
constexpr unsigned phraseSlot = 7;
constexpr unsigned tailSlot = 8;

} // namespace

std::size_t commonPrefixLength(const std::u16string& a, const std::u16string& b) {
    return matchForward(a.data(), b.data(), std::min(a.size(), b.size()));
}

std::size_t commonSuffixLength(const std::u16string& a, const std::u16string& b, std::size_t from) {
    const std::size_t n = std::min(a.size(), b.size()) - std::min({from, a.size(), b.size()});
    return matchBackward(a.data() + a.size(), b.data() + b.size(), n);
}

CInput::CInput(PaneHost* host, QWidget* parent) : CRichEdit(host, parent), undoHistory(*this) {
    setUp();
}

CInput::CInput(PaneHost* host, std::unique_ptr<EditorControl> control)
    : CRichEdit(host, std::move(control)), undoHistory(*this) {
    setUp();
}

CInput::~CInput() = default;

void CInput::setUp() {
    seenLength = control->lengthAtTake();
    ownColourer = std::make_unique<InputColourer>(static_cast<ColouredPane&>(*this));
    // The pane's own listeners, one per stage (see EditStage for what each may
    // count on): the terminators before anything that finds phrases, the
    // highlight's record, the history's record before the labels it changes,
    // the error marks, and the colourer last, with the caret. The document's
    // toplevel subscribes its phrase queue at FollowerStage, between the marks
    // and the colourer.
    editNotifier.subscribe(terminatorListener, TerminatorStage);
    editNotifier.subscribe(highlightListener, HighlightStage);
    editNotifier.subscribe(historyListener, HistoryStage);
    editNotifier.subscribe(errorMarkListener, ErrorMarkStage);
    editNotifier.subscribe(*ownColourer, ColouringStage);
    colourCount = inputTextColours;
    colourTable.assign(inputSlots, 0);
    if (!host) return;
    const QFont font = host->inputFont();
    setFont(font);
    setTabs(font.pointSize(), host->tabSize());
    loadColours();
    // Monochrome only touches the text colours; the phrase backgrounds still
    // come from the scheme.
    if (!host->syntaxColouring()) useMonochrome();
}

std::vector<Colour> CInput::schemeColours() const {
    return host ? host->inputColourSlots() : colourTable;
}

// ---------------------------------------------------------------------------
// Handlers

std::u16string CInput::statusText() {
    std::u16string text = u"Entrée\u00A0: " + caretPositionText(host ? host->tabSize() : 8);
    // A caret on a marked error tells its message after the position.
    if (const ErrorMark* mark = errorMarks.at(getSelection().first)) {
        std::u16string message = mark->message;
        std::replace(message.begin(), message.end(), u'\n', u' ');
        text += u" \u2013 " + markPlace(*mark) + u"\u00A0: " + message;
    }
    return text;
}

namespace {

std::u16string number(Pos value) {
    return QString::number(qulonglong(value)).toStdU16String();
}

} // namespace

// The toplevels count the lines of a message from the phrase's start; the
// user looks for them in the file.
std::u16string CInput::markPlace(const ErrorMark& mark) {
    const Pos first = lineFromPos(mark.start) + 1;
    const Pos last = lineFromPos(mark.end > mark.start ? mark.end - 1 : mark.start) + 1;
    const std::u16string kind = mark.warning ? u"avertissement" : u"erreur";
    if (first == last) return kind + u" à la ligne " + number(first) + u" du fichier";
    return kind + u" aux lignes " + number(first) + u" à " + number(last) + u" du fichier";
}

// ---------------------------------------------------------------------------
// Error marks

void CInput::addErrorMark(ErrorMark mark) {
    errorMarks.add(std::move(mark));
    showErrorMarks();
}

void CInput::removeErrorMarks(Pos start, Pos end) {
    if (errorMarks.removeOverlapping(start, end)) showErrorMarks();
}

void CInput::clearErrorMarks() {
    if (errorMarks.empty()) return;
    errorMarks.clear();
    showErrorMarks();
}

void CInput::showErrorMarks() {
    control->setErrorMarks(errorMarks.all());
}

bool CInput::goToErrorMark(bool forward) {
    // Marks stand for the text as last detected: catch up with typing first.
    detectChange();
    const Pos caret = getSelection().first;
    const ErrorMark* mark = forward ? errorMarks.next(caret) : errorMarks.previous(caret);
    if (!mark) return false;
    goToMark(*mark);
    return true;
}

void CInput::goToMark(const ErrorMark& mark) {
    setSelection(mark.start, mark.start);
    control->ensureCaretVisible();
    focus();
    // The focus moves when the window system says so; the status bar and the
    // Edit commands follow this pane now.
    if (host) host->paneFocused(this);
    caretMoved = true;
}

std::u16string CInput::toolTipAt(Pos position) {
    const ErrorMark* mark = errorMarks.at(position);
    if (!mark) return host ? host->hoverTip(position) : std::u16string();
    std::u16string place = markPlace(*mark);
    place[0] = place[0] == u'e' ? u'E' : u'A';
    return place + u"\u00A0:\n" + mark->message;
}

void CInput::setSelection(Pos start, Pos end) {
    CRichEdit::setSelection(start, end);
    caretMoved = true;
}

void CInput::onKeypadEnter() {
    if (host) host->sendFromKeypad();
    caretMoved = true;
}

void CInput::onKeyDown() {
    noteTypingKey();
    caretMoved = true;
}

// The caret has not moved yet: the group closes at the next key that types,
// with the selection the move left as the new group's "before" selection.
void CInput::onCaretKey() {
    caretKeyed = true;
    caretMoved = true;
}

void CInput::noteTypingKey() {
    const auto now = std::chrono::steady_clock::now();
    const bool paused =
        lastTypingKey && now - *lastTypingKey >= std::chrono::milliseconds(typingPauseMilliseconds);
    lastTypingKey = now;
    if (paused || caretKeyed) closeTypingGroup();
    caretKeyed = false;
}

void CInput::closeTypingGroup() {
    // While nothing is recorded (a file being read in) there is no group, and
    // the kind under way must stay as it is.
    if (undoHistory.isSuspended()) return;
    // What was typed and not yet detected belongs to the group that ends.
    detectChange();
    undoHistory.beginAction(UndoKind::Typing);
}

void CInput::onKeyUp() {
    caretMoved = true;
}

void CInput::onLeftButtonUp(bool) {
    undoHistory.beginAction(UndoKind::Typing);
    if (host) host->paneFocused(this);
    caretMoved = true;
}

void CInput::replaceSelectionFromDialog(const std::u16string& text) {
    undoHistory.beginAction(UndoKind::Replace);
    const auto [start, end] = getSelection();
    ownColourer->invalidateSpan(start, end);
    replaceSelection(text);
    detectChange();
    undoHistory.beginAction(UndoKind::Typing);
}

FindOutcome CInput::replaceFromDialog(const std::u16string& findText,
                                      const std::u16string& replacement, unsigned flags) {
    // Only an occurrence is replaced: a bare caret or any other selection
    // would take the replacement where the user never found the text.
    if (selectionIsOccurrence(findText, flags)) {
        const Pos start = getSelection().first;
        const std::u16string inserted = paneTextOf(replacement);
        replaceSelectionFromDialog(inserted);
        // The next search starts on the right side of the replacement, which
        // may itself hold the find text.
        setSelection(start, start + inserted.size());
    }
    return findNext(findText, flags);
}

std::size_t CInput::replaceAllFromDialog(const std::u16string& findText,
                                         const std::u16string& replacement, unsigned flags) {
    undoHistory.beginAction(UndoKind::Replace);
    const std::size_t count = replaceAll(findText, replacement, flags);
    detectChange();
    undoHistory.beginAction(UndoKind::Typing);
    return count;
}

void CInput::aboutToReplace(Pos start, Pos end) {
    ownColourer->invalidateSpan(start, end);
}

// ---------------------------------------------------------------------------
// Change detection

// The control reports the stretch that changed since the last look and what
// it held then; past it the text is the same as at the last look, so it is read
// from the control. One keystroke in a long text then costs about the
// keystroke, not the text, and no copy of the text is kept. The result is the
// one the whole-text comparison gives (trimChange reads on past the stretch
// where that comparison would run on).
bool CInput::detectChange() {
    const std::uint64_t count = control->editCount();
    if (seenEditCount == count) return false;
    std::optional<TakenChange> change = control->takeChange();
    seenEditCount = count;
    if (!change) return false;

    const Pos oldLength = seenLength;
    const Pos newLength = textLength();
    seenLength = newLength;
    const ChangedSpan span = change->span;
    const bool fits = change->oldText && span.start <= span.oldEnd && span.oldEnd <= oldLength &&
                      span.start <= span.newEnd && span.newEnd <= newLength &&
                      oldLength - span.oldEnd == newLength - span.newEnd &&
                      change->oldText->size() == span.oldEnd - span.start;
    if (!fits) {
        lostTrack(oldLength, newLength);
        return true;
    }
    const std::u16string& oldText = *change->oldText;
    const TextRangeReader read = textReader();
    const TrimmedChange trim = trimChange(span, oldText, newLength, read);
    if (trim.prefix == oldLength && trim.prefix == newLength) return false;
    const Pos position = trim.prefix;
    const Pos removedEnd = oldLength - trim.suffix;
    const Pos insertedEnd = newLength - trim.suffix;
    // Only the history needs the two texts: while it records nothing (a file
    // being read in), a large change is not copied for it, and is announced
    // without its texts.
    const bool wanted =
        !undoHistory.isSuspended() || std::max(removedEnd, insertedEnd) - position <= keptCapacity;
    removedText.clear();
    insertedText.clear();
    if (wanted) {
        removedText = oldTextRange(span, oldText, position, removedEnd, read);
        insertedText = read(position, insertedEnd);
    }
    change.reset();
    announceChange(position, removedEnd - position, insertedEnd - position, wanted);
    // Over repeated text the comparison may place the change beside where the
    // control made it ("(" typed before "("): the units the control inserted
    // have its default colour, and are painted again.
    if (span.start < position || span.newEnd > insertedEnd)
        ownColourer->invalidateSpan(span.start, span.newEnd);
    return true;
}

// A control that lost track of its changes cannot tell what they removed: the
// whole text counts as replaced, announced without its texts, and the history,
// which could only put back text nobody knows any more, starts afresh first.
void CInput::lostTrack(Pos oldLength, Pos newLength) {
    removedText.clear();
    insertedText.clear();
    const bool recording = !undoHistory.isSuspended();
    undoHistory.clearHistory();
    if (recording) undoHistory.resumeRecording();
    labelsChanged();
    announceChange(0, oldLength, newLength, false);
}

// Announces the change detectChange found, `removed` units at position giving
// way to `inserted` units, with removedText and insertedText when textKnown;
// the listeners read the two buffers in place.
void CInput::announceChange(Pos position, Pos removed, Pos inserted, bool textKnown) {
    TextEdit edit;
    edit.position = position;
    edit.removed = removed;
    edit.inserted = inserted;
    edit.newLength = seenLength;
    if (textKnown) {
        edit.removedText = &removedText;
        edit.insertedText = &insertedText;
    }
    editNotifier.announce(edit);
    // The two buffers are kept for the next keystroke's sake; a large change (a
    // file read in, a long paste) would otherwise stay held twice until then.
    if (insertedText.capacity() > keptCapacity) std::u16string().swap(insertedText);
    if (removedText.capacity() > keptCapacity) std::u16string().swap(removedText);
}

std::size_t CInput::heldChangeCapacity() const {
    return removedText.capacity() + insertedText.capacity();
}

// ---------------------------------------------------------------------------
// The pane's own edit listeners

void CInput::followTerminators(const TextEdit& edit) {
    terminators.edit(textReader(), edit.newLength, edit.position, edit.removed, edit.inserted);
}

void CInput::recordInHistory(const TextEdit& edit) {
    if (edit.textKnown())
        undoHistory.recordChange(edit.position, *edit.insertedText, *edit.removedText);
}

void CInput::followErrorMarks(const TextEdit& edit) {
    if (errorMarks.noteEdit(edit.position, edit.removed, edit.inserted)) showErrorMarks();
    if (checkError && !followEdit(checkError->start, checkError->end, edit.position, edit.removed,
                                  edit.inserted))
        setCheckMark(std::nullopt);
}

void CInput::setCheckMark(std::optional<ErrorMark> mark) {
    if (mark == checkError) return;
    checkError = std::move(mark);
    control->setCheckMark(checkError);
}

bool CInput::openCompletion(std::shared_ptr<const CompletionCandidates> candidates) {
    if (!popup) popup = std::make_unique<CompletionPopup>(*this);
    return popup->open(std::move(candidates));
}

std::u16string CInput::detectedText(Pos from, Pos to) {
    return control->textAtTake(from, to);
}

TextRangeReader CInput::textReader() {
    return [this](Pos from, Pos to) { return control->textAtTake(from, to); };
}

void CInput::formattingDone(std::uint64_t editCountBefore) {
    // Colours change no text: a cache that was up to date stays so.
    if (seenEditCount == editCountBefore) seenEditCount = control->editCount();
}

// ---------------------------------------------------------------------------
// The current phrase

Colour CInput::phraseColour() const {
    return colourTable[tailPhrase ? tailSlot : phraseSlot];
}

PhraseBounds CInput::phraseBounds(Pos start, Pos end) {
    // The terminators follow the text as last detected; with changes not
    // detected yet the text is scanned as it stands, a stretch at a time.
    if (seenEditCount == control->editCount()) return terminators.find(start, end, tailPhrase);
    return ombrexa::findPhrase([this](Pos from, Pos to) { return getTextRange(from, to - from); },
                               textLength(), start, end, tailPhrase);
}

void CInput::findPhrase() {
    const auto [start, end] = getSelection();
    const Pos reach = ombrexa::selectionReach(
        [this](Pos from, Pos to) { return getTextRange(from, to - from); }, start, end);
    const PhraseBounds bounds = phraseBounds(start, reach);
    phraseStart = bounds.phraseStart;
    phraseEnd = bounds.phraseEnd;
    lastTerminatorEnd = bounds.lastTerminatorEnd;
    tailPhrase = bounds.tailPhrase;
}

void CInput::highlightPhrase() {
    setBackColour(phraseStart, phraseEnd - phraseStart, phraseColour());
    repaint();
}

void CInput::refreshColouring() {
    ownColourer->refresh();
}

// Only what differs is painted: the old highlight's parts outside the new
// phrase lose their background, the new phrase's parts outside the old one and
// the text inserted since get it. A keystroke in a phrase as long as the text
// thus costs the keystroke.
bool CInput::refreshPhrase() {
    const std::pair<Pos, Pos> selection = getSelection();
    if (highlighted && highlighted->editCount == control->editCount() &&
        highlighted->selection == selection)
        return false;

    findPhrase();
    if (!highlighted) {
        clearBackColour(0, textLength());
        highlightPhrase();
        highlighted =
            Highlight{phraseStart, phraseEnd, control->editCount(), selection, tailPhrase};
        return true;
    }
    const Highlight old = *highlighted;
    const Pos ns = phraseStart;
    const Pos ne = phraseEnd;
    bool touched = false;
    const auto clear = [&](Pos from, Pos to) {
        if (from >= to) return;
        clearBackColour(from, to - from);
        touched = true;
    };
    const auto lay = [&](Pos from, Pos to) {
        from = std::max(from, ns);
        to = std::min(to, ne);
        if (from >= to) return;
        setBackColour(from, to - from, phraseColour());
        touched = true;
    };
    // The old highlight and the inserted text, outside the new phrase.
    clear(old.start, std::min(old.end, ns));
    clear(std::max(old.start, ne), old.end);
    clear(old.insertedStart, std::min(old.insertedEnd, ns));
    clear(std::max(old.insertedStart, ne), old.insertedEnd);
    if (old.tail != tailPhrase) {
        lay(ns, ne);
    } else {
        lay(ns, std::min(ne, old.start));
        lay(std::max(ns, old.end), ne);
        lay(old.insertedStart, old.insertedEnd);
    }
    if (touched) repaint();
    highlighted = Highlight{phraseStart, phraseEnd, control->editCount(), selection, tailPhrase};
    return touched;
}

// Moves the highlight's record through one edit of the text.
void CInput::followHighlight(const TextEdit& edit) {
    if (!highlighted) return;
    const Pos position = edit.position;
    const Pos removed = edit.removed;
    const Pos inserted = edit.inserted;
    Highlight& h = *highlighted;
    const auto map = [&](Pos p, bool isEnd) {
        if (p < position || (p == position && !isEnd)) return p;
        if (p >= position + removed) return p - removed + inserted;
        return position + (isEnd ? inserted : 0);
    };
    h.start = map(h.start, false);
    h.end = map(h.end, true);
    if (h.insertedStart < h.insertedEnd) {
        h.insertedStart = map(h.insertedStart, false);
        h.insertedEnd = map(h.insertedEnd, true);
    }
    if (inserted == 0) return;
    if (h.insertedStart >= h.insertedEnd) {
        h.insertedStart = position;
        h.insertedEnd = position + inserted;
        return;
    }
    h.insertedStart = std::min(h.insertedStart, position);
    h.insertedEnd = std::max(h.insertedEnd, position + inserted);
}

void CInput::textColourChanged(Pos start, Pos length) {
    // With Scintilla a text colour moves the range out of its highlight group:
    // give the part inside the phrase its background back.
    const Pos from = std::max(start, phraseStart);
    const Pos to = std::min(start + length, phraseEnd);
    if (from >= to) return;
    const std::uint64_t before = control->editCount();
    control->setBackColour(from, to - from, phraseColour());
    formattingDone(before);
}

// ---------------------------------------------------------------------------
// ColouredPane: what the colourer sees of the pane

Pos CInput::colouredLength() {
    return seenLength;
}

std::u16string CInput::colouredText(Pos from, Pos to) {
    return detectedText(from, to);
}

bool CInput::countsBytes() const {
    return usesBytes();
}

bool CInput::typingUnderWay() const {
    return undoHistory.currentKind() == UndoKind::Typing;
}

Pos CInput::caretPosition() {
    return getSelection().first;
}

bool CInput::movePhraseBackground() {
    return refreshPhrase();
}

std::pair<Pos, Pos> CInput::phraseSpan() const {
    return {phraseStart, phraseEnd};
}

Colour CInput::phraseBackground() const {
    return phraseColour();
}

Colour CInput::slotColour(std::size_t slot) const {
    return colourTable[slot];
}

std::pair<Pos, Pos> CInput::visibleSpan() {
    return {control->firstVisiblePos(), control->lastVisiblePos()};
}

void CInput::beginPainting() {
    freezeRedraw();
    control->beginColourBatch();
}

void CInput::endPainting() {
    control->endColourBatch();
    thawRedraw();
}

void CInput::paintText(Pos start, Pos length, Colour colour) {
    setTextColour(start, length, colour);
}

void CInput::paintBackground(Pos start, Pos length, Colour colour) {
    setBackColour(start, length, colour);
}

void CInput::clearBackground(Pos start, Pos length) {
    clearBackColour(start, length);
}

void CInput::repaintPane() {
    repaint();
}

// ---------------------------------------------------------------------------
// Edit commands

void CInput::cutSelection() {
    undoHistory.beginAction(UndoKind::Cut);
    // The clipboard gets the text without the phrase background.
    const auto [start, end] = getSelection();
    if (start < end) clearBackColour(start, end - start);
    cutToClipboard();
    detectChange();
    undoHistory.beginAction(UndoKind::Typing);
}

void CInput::copySelection() {
    const Pos length = phraseEnd - phraseStart;
    clearBackColour(phraseStart, length);
    copyToClipboard();
    setBackColour(phraseStart, length, phraseColour());
}

void CInput::pasteClipboard() {
    undoHistory.beginAction(UndoKind::Paste);
    const Pos end = getSelection().second;
    const Pos lengthBefore = textLength();
    pasteFromClipboard();
    const Pos lengthAfter = textLength();
    // The pasted text may bring a background of its own.
    setBackColour(phraseStart, phraseEnd - phraseStart, phraseColour());
    const Pos caret = end + lengthAfter - lengthBefore;
    setSelection(caret, caret);
    detectChange();
    undoHistory.beginAction(UndoKind::Typing);
}

void CInput::undo() {
    undoHistory.undo();
    caretMoved = true;
}

void CInput::redo() {
    undoHistory.redo();
    caretMoved = true;
}

// ---------------------------------------------------------------------------
// UndoTarget

std::pair<Pos, Pos> CInput::currentSelection() {
    return getSelection();
}

std::u16string CInput::textRange(Pos from, Pos to) {
    return detectedText(from, to);
}

void CInput::applyEdit(Pos start, Pos length, const std::u16string& text) {
    ownColourer->invalidateSpan(start, start + length);
    replaceRange(start, length, text, 0);
    detectChange();
}

void CInput::labelsChanged() {
    if (host) host->undoLabelsChanged();
}

// ---------------------------------------------------------------------------
// RTF export

FileResult CInput::exportRtf(const QString& path) {
    detectChange();
    const Pos length = seenLength;
    RtfStyle style;
    const QFont font = host ? host->inputFont() : widget()->font();
    style.fontName = font.family().toStdU16String();
    style.halfPoints = rtfHalfPoints(font.pointSizeF());
    style.colourTable = colourTable;
    style.colourCount = colourCount;
    const bool bytes = usesBytes();
    // The text, its runs and the document are made and written a stretch of
    // runs at a time, in one pass over the colourer's ranges: a large file
    // never stands in memory once more, let alone twice. Runs never cut a
    // character; text the ranges leave out goes in the plain colour, so that
    // the export never loses any.
    constexpr Pos stretch = 64 * 1024;
    const auto content = [&](const BlockWrite& write) {
        RtfStream stream(style, write);
        bool written = true;
        std::vector<ColouredRun> runs;
        const auto flush = [&] {
            if (runs.empty() || !written) return;
            const Pos from = runs.front().start;
            const std::u16string text = detectedText(from, runs.back().end);
            for (ColouredRun& run : runs) {
                run.start -= from;
                run.end -= from;
            }
            for (const RtfPiece& piece : rtfPieces(text, runs, bytes))
                if (!(written = stream.add(piece.text, piece.slot))) break;
            runs.clear();
        };
        const auto take = [&](ColouredRun run) {
            if (!runs.empty() && runs.back().end - runs.front().start >= stretch) flush();
            runs.push_back(run);
        };
        Pos covered = 0;
        ownColourer->ranges().visitRanges(0, length, [&](const ColourRange& range) {
            const Pos start = std::max(range.start, covered), end = std::min(range.end, length);
            if (start >= end) return;
            if (covered < start) take({covered, start, 0});
            take({start, end, range.slot});
            covered = end;
        });
        if (covered < length) take({covered, length, 0});
        flush();
        return written && stream.finish();
    };
    return writeFileSafely(QFile::encodeName(path).toStdString(), content);
}

std::vector<PrintRun> CInput::printRuns(const std::vector<Colour>& colours) {
    detectChange();
    std::vector<PrintRun> runs;
    // Monochrome text prints in the plain colour, black.
    if (host && !host->syntaxColouring()) return runs;
    for (const ColouredRun& run : ownColourer->ranges().colouredRuns(0, seenLength)) {
        if (run.slot <= 0 || unsigned(run.slot) >= colourCount) continue;
        if (std::size_t(run.slot) >= colours.size()) continue;
        runs.push_back({run.start, run.end, colours[std::size_t(run.slot)]});
    }
    return runs;
}

} // namespace ombrexa
