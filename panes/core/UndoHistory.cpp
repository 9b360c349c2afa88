#include "panes/core/UndoHistory.h"

#include <algorithm>
#include <array>
#include <tuple>

namespace ombrexa {

namespace {

struct KindLabels {
    const char16_t* undo;
    const char16_t* redo;
};

// Indexed by UndoKind.
constexpr std::array<KindLabels, 7> kindLabels{{
    {u"Annuler\tCtrl+Z", u"Rétablir\tCtrl+Y"},
    {u"Annuler la frappe\tCtrl+Z", u"Rétablir la frappe\tCtrl+Y"},
    {u"Annuler Couper\tCtrl+Z", u"Rétablir Couper\tCtrl+Y"},
    {u"Annuler Coller\tCtrl+Z", u"Rétablir Coller\tCtrl+Y"},
    {u"Annuler Indenter\tCtrl+Z", u"Rétablir Indenter\tCtrl+Y"},
    {u"Annuler Inclure\tCtrl+Z", u"Rétablir Inclure\tCtrl+Y"},
    {u"Annuler Remplacer\tCtrl+Z", u"Rétablir Remplacer\tCtrl+Y"},
}};

// A value outside the enumeration reads as None rather than past the table.
const KindLabels& labelsOf(UndoKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    return index < kindLabels.size() ? kindLabels[index] : kindLabels[0];
}

// Lengths of a and b once their common suffix is cut off; the cutting stops as
// soon as either is empty.
std::pair<std::size_t, std::size_t> lengthsWithoutCommonSuffix(const std::u16string& a,
                                                               const std::u16string& b) {
    std::size_t na = a.size();
    std::size_t nb = b.size();
    while (na > 0 && nb > 0 && a[na - 1] == b[nb - 1]) {
        --na;
        --nb;
    }
    return {na, nb};
}

// Like std::u16string::replace, but an offset past the end appends instead of
// throwing: a history out of step with its pane must not bring the program down.
void replaceClamped(std::u16string& s, Pos offset, std::size_t count, const std::u16string& text) {
    s.replace(std::min<std::size_t>(offset, s.size()), count, text);
}

void setBeforeSelectionToRemoved(UndoEntry& entry) {
    entry.selectionStartBefore = entry.position;
    entry.selectionEndBefore = entry.position + entry.removed.size();
}

} // namespace

std::u16string undoLabel(UndoKind kind) {
    return labelsOf(kind).undo;
}

std::u16string redoLabel(UndoKind kind) {
    return labelsOf(kind).redo;
}

void mergeChangeThroughTail(UndoEntry& entry, Pos position, const std::u16string& inserted,
                            const std::u16string& removed, const std::u16string& textFromStart) {
    const Pos start = std::min(entry.position, position);
    // The text from start as it was before the group began: the new change
    // undone, then the entry undone.
    std::u16string before = textFromStart;
    replaceClamped(before, position - start, inserted.size(), removed);
    replaceClamped(before, entry.position - start, entry.inserted.size(), entry.removed);
    const auto [removedLength, insertedLength] = lengthsWithoutCommonSuffix(before, textFromStart);
    before.resize(removedLength);
    entry.position = start;
    entry.removed = std::move(before);
    entry.inserted = textFromStart.substr(0, insertedLength);
    setBeforeSelectionToRemoved(entry);
}

Pos mergeReach(const UndoEntry& entry, Pos position, const std::u16string& inserted,
               const std::u16string& removed) {
    const Pos changeEnd = position + inserted.size();
    const Pos removedEnd = position + removed.size();
    const Pos entryEnd = entry.position + entry.inserted.size();
    // The entry's text before the change stays put, after it moves with it,
    // and any part the change replaced ends where the change does.
    Pos entryEndNow = changeEnd;
    if (entryEnd <= position)
        entryEndNow = entryEnd;
    else if (entryEnd >= removedEnd)
        entryEndNow = entryEnd - removed.size() + inserted.size();
    return std::max(changeEnd, entryEndNow);
}

bool mergeAdjacentChange(UndoEntry& entry, Pos position, const std::u16string& inserted,
                         const std::u16string& removed) {
    const Pos entryEnd = entry.position + entry.inserted.size();
    const Pos changeEnd = position + removed.size();
    if (position > entryEnd || changeEnd < entry.position) return false;

    if (position >= entry.position && changeEnd <= entryEnd) {
        // Within the entry's own text (typing on at its end, backspacing in it):
        // edit it in place, which costs only the change when it is at the end.
        const std::size_t offset = position - entry.position;
        if (entry.inserted.compare(offset, removed.size(), removed) != 0) return false;
        entry.inserted.replace(offset, removed.size(), inserted);
    } else {
        // The change reaches over an edge of the entry's text. Just before the
        // change, the pane held over [start, end) the entry's inserted text and
        // the change's removed text, which together cover it; rebuild the
        // stretch, then the two states of it.
        const Pos start = std::min(position, entry.position);
        const Pos end = std::max(changeEnd, entryEnd);
        const Pos overlapStart = std::max(position, entry.position);
        const Pos overlapEnd = std::min(changeEnd, entryEnd);
        if (overlapStart < overlapEnd &&
            entry.inserted.compare(overlapStart - entry.position, overlapEnd - overlapStart,
                                   removed, overlapStart - position,
                                   overlapEnd - overlapStart) != 0)
            return false;
        std::u16string stretch(end - start, u'\0');
        std::copy(removed.begin(), removed.end(), stretch.begin() + (position - start));
        std::copy(entry.inserted.begin(), entry.inserted.end(),
                  stretch.begin() + (entry.position - start));
        std::u16string before = stretch;
        before.replace(entry.position - start, entry.inserted.size(), entry.removed);
        stretch.replace(position - start, removed.size(), inserted);
        entry.position = start;
        entry.removed = std::move(before);
        entry.inserted = std::move(stretch);
    }
    // The rest of the text after the stretch is common to both states, so
    // trimming the stretches trims exactly what trimming the whole tails would.
    const auto [removedLength, insertedLength] =
        lengthsWithoutCommonSuffix(entry.removed, entry.inserted);
    entry.removed.resize(removedLength);
    entry.inserted.resize(insertedLength);
    setBeforeSelectionToRemoved(entry);
    return true;
}

UndoHistory::UndoHistory(UndoTarget& target) : target(target) {}

void UndoHistory::beginAction(UndoKind kind) {
    actionKind = kind;
    newGroup = true;
    snapshotSelection();
}

void UndoHistory::snapshotSelection() {
    std::tie(snapshotStart, snapshotEnd) = target.currentSelection();
}

void UndoHistory::resumeRecording() {
    suspended = false;
    actionKind = UndoKind::Typing;
}

void UndoHistory::clearHistory() {
    entries.clear();
    done = 0;
    startIsSaved = true;
    actionKind = UndoKind::None;
    newGroup = true;
    suspended = true;
}

void UndoHistory::recordChange(Pos position, const std::u16string& inserted,
                               const std::u16string& removed) {
    if (suspended) return;
    const bool starting = newGroup || done == 0;
    if (starting)
        startEntry(position, inserted, removed);
    else
        mergeIntoLast(position, inserted, removed);
    UndoEntry& last = entries[done - 1];
    std::tie(last.selectionStartAfter, last.selectionEndAfter) = target.currentSelection();
    if (starting) target.labelsChanged();
}

void UndoHistory::startEntry(Pos position, const std::u16string& inserted,
                             const std::u16string& removed) {
    // Deliberately reads nothing of the pane: a new group costs the change alone.
    newGroup = false;
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(done), entries.end());
    UndoEntry entry;
    entry.kind = actionKind;
    entry.position = position;
    entry.selectionStartBefore = snapshotStart;
    entry.selectionEndBefore = snapshotEnd;
    entry.inserted = inserted;
    entry.removed = removed;
    entries.push_back(std::move(entry));
    done = entries.size();
}

void UndoHistory::mergeIntoLast(Pos position, const std::u16string& inserted,
                                const std::u16string& removed) {
    UndoEntry& last = entries[done - 1];
    if (mergeAdjacentChange(last, position, inserted, removed)) return;
    // Only the text up to where the two end is read: past it the text is the
    // same before and after the group.
    mergeChangeThroughTail(last, position, inserted, removed,
                           target.textRange(std::min(last.position, position),
                                            mergeReach(last, position, inserted, removed)));
}

void UndoHistory::undo() {
    if (done == 0) return;
    suspended = true;
    --done;
    // The pane reports the edit back through recordChange, which returns at
    // once while suspended, so the entry stays where it is meanwhile.
    const UndoEntry& entry = entries[done];
    actionKind = entry.kind;
    newGroup = true;
    snapshotSelection();
    target.applyEdit(entry.position, entry.inserted.size(), entry.removed);
    target.setSelection(entry.selectionStartBefore, entry.selectionEndBefore);
    endUndoOrRedo();
}

void UndoHistory::redo() {
    if (done == entries.size()) return;
    suspended = true;
    const UndoEntry& entry = entries[done];
    ++done;
    actionKind = entry.kind;
    newGroup = true;
    snapshotSelection();
    target.applyEdit(entry.position, entry.removed.size(), entry.inserted);
    target.setSelection(entry.selectionStartAfter, entry.selectionEndAfter);
    endUndoOrRedo();
}

void UndoHistory::endUndoOrRedo() {
    suspended = false;
    target.labelsChanged();
    actionKind = UndoKind::Typing;
    newGroup = true;
    snapshotSelection();
}

UndoKind UndoHistory::undoKind() const {
    return done == 0 ? UndoKind::None : entries[done - 1].kind;
}

UndoKind UndoHistory::redoKind() const {
    return done == entries.size() ? UndoKind::None : entries[done].kind;
}

} // namespace ombrexa
