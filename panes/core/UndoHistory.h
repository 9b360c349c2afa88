#pragma once

#include "base/PaneTypes.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

namespace ombrexa {

// The kind of action an undo entry belongs to; it chooses the Edit menu labels.
// The numbers are those the rest of the program stores and compares.
enum class UndoKind : std::int32_t { None = 0, Typing, Cut, Paste, Indent, Include, Replace };

// Edit menu texts, e.g. "Annuler la frappe\tctrl+Z" and "Rétablir la frappe\tctrl+Y".
// None gives the plain "Annuler\tctrl+Z" / "Rétablir\tctrl+Y" (the item is then grayed).
std::u16string undoLabel(UndoKind kind);
std::u16string redoLabel(UndoKind kind);

// One undoable replacement: undoing puts `removed` back over
// [position, position + |inserted|) and selects the "before" selection; redoing
// puts `inserted` back over [position, position + |removed|) and selects the
// "after" selection. Positions follow the pane's own unit.
struct UndoEntry {
    UndoKind kind = UndoKind::None;
    Pos position = 0;
    Pos selectionStartBefore = 0;
    Pos selectionStartAfter = 0;
    Pos selectionEndBefore = 0;
    Pos selectionEndAfter = 0;
    std::u16string inserted;
    std::u16string removed;

    bool operator==(const UndoEntry&) const = default;
};

// What the history needs of the pane it belongs to.
class UndoTarget {
  public:
    virtual ~UndoTarget() = default;
    // (start, end) with start <= end.
    virtual std::pair<Pos, Pos> currentSelection() = 0;
    // Units [from, to) of the pane's current text, to at most its length.
    virtual std::u16string textRange(Pos from, Pos to) = 0;
    // Replaces [start, start + length) by text, then runs the pane's change
    // detection, which reports the edit back through recordChange while the
    // history has recording suspended.
    virtual void applyEdit(Pos start, Pos length, const std::u16string& text) = 0;
    virtual void setSelection(Pos start, Pos end) = 0;
    // The undo and redo kinds (and with them the saved state) may have changed.
    virtual void labelsChanged() = 0;
};

// Merges the change (position, inserted, removed), just made to the pane, into
// entry, the last entry of the group under way, so that entry becomes the net
// replacement from before the group's first change to now. Works from
// textFromStart, the pane's current text from min(entry.position, position) to
// its end, or to any point at or past the end of both the change and the entry
// (mergeReach): the text after that is the same before and after the group.
// Leaves the "after" selection alone.
void mergeChangeThroughTail(UndoEntry& entry, Pos position, const std::u16string& inserted,
                            const std::u16string& removed, const std::u16string& textFromStart);

// Where the text mergeChangeThroughTail needs ends, in the pane's current
// text: past both the change and the entry's inserted text.
Pos mergeReach(const UndoEntry& entry, Pos position, const std::u16string& inserted,
               const std::u16string& removed);

// The same merge without reading the pane, possible when the change touches or
// overlaps the entry's inserted text (typing on at its end, backspacing into it
// or beyond its start, deleting forward past its end). Returns false, leaving
// entry untouched, when the text between the two is needed; the caller then uses
// mergeChangeThroughTail. Costs the size of the entry and the change, never the
// size of the text.
bool mergeAdjacentChange(UndoEntry& entry, Pos position, const std::u16string& inserted,
                         const std::u16string& removed);

// Undo and redo for one input pane. Every change the pane detects is reported
// through recordChange; consecutive changes merge into one entry until
// beginAction starts a new group. A new history records nothing until
// resumeRecording.
class UndoHistory {
  public:
    explicit UndoHistory(UndoTarget& target);
    UndoHistory(const UndoHistory&) = delete;
    UndoHistory& operator=(const UndoHistory&) = delete;

    // The next change starts a new entry of this kind, with the current
    // selection as its "before" selection.
    void beginAction(UndoKind kind);
    // Takes the current selection as the "before" selection of the next entry.
    void snapshotSelection();
    // Records from now on, as typing.
    void resumeRecording();
    // Drops every entry and suspends recording until resumeRecording.
    void clearHistory();
    void recordChange(Pos position, const std::u16string& inserted, const std::u16string& removed);
    // Each does nothing when there is nothing to undo or redo.
    void undo();
    void redo();

    // Kind of the entry undo would act on, None when there is none.
    UndoKind undoKind() const;
    // Kind of the entry redo would act on, None when there is none.
    UndoKind redoKind() const;
    // Kind of the action under way (the kind the next entry gets).
    UndoKind currentKind() const { return actionKind; }
    // The document differs from its saved or loaded state: an entry can be
    // undone, or the history started from a text that is not the file's.
    bool isModified() const { return done > 0 || !startIsSaved; }
    // The text the history starts from is not what the file holds (a
    // recovered text whose file is gone, or that never had one): every state,
    // the first one included, counts as modified until the next save or
    // clearHistory.
    void markStartUnsaved() { startIsSaved = false; }
    bool isSuspended() const { return suspended; }

    std::size_t entryCount() const { return entries.size(); }
    // Entries [0, doneCount) are done, [doneCount, entryCount) can be redone.
    std::size_t doneCount() const { return done; }
    // Oldest first; index < entryCount().
    const UndoEntry& entry(std::size_t index) const { return entries.at(index); }

  private:
    void startEntry(Pos position, const std::u16string& inserted, const std::u16string& removed);
    void mergeIntoLast(Pos position, const std::u16string& inserted, const std::u16string& removed);
    void endUndoOrRedo();

    UndoTarget& target;
    std::deque<UndoEntry> entries;
    std::size_t done = 0;
    UndoKind actionKind = UndoKind::None;
    bool newGroup = true;
    bool suspended = true;
    bool startIsSaved = true;
    Pos snapshotStart = 0;
    Pos snapshotEnd = 0;
};

} // namespace ombrexa
