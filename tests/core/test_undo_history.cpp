/*
 * Tests UndoHistory through FakePane, an UndoTarget holding plain text and a selection that
 * reports edits the way the input pane does. detectChange compares the text with a cached copy,
 * trims the common prefix and suffix, and passes the rest to report, which records it. Keys typed
 * between actions merge into the current entry; click, cut and paste call beginAction to start a
 * new one. Undo and redo write back through applyEdit. The merge tests check mergeAdjacentChange
 * alone and, under random editing, against mergeChangeThroughTail, which works from the tail of
 * the text.
 */
#include "panes/core/UndoHistory.h"

#include "base/Unicode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <random>
#include <vector>

using namespace ombrexa;

// Writes every field of an entry on one line, with the texts converted from UTF-16 to UTF-8 for
// the stream, so a failed comparison of entries shows which field differs.
void PrintTo(const UndoEntry& e, std::ostream* os) {
    *os << "{kind " << static_cast<int>(e.kind) << ", at " << e.position << ", before ["
        << e.selectionStartBefore << ", " << e.selectionEndBefore << "), after ["
        << e.selectionStartAfter << ", " << e.selectionEndAfter << "), inserted \""
        << utf16ToUtf8(e.inserted) << "\", removed \"" << utf16ToUtf8(e.removed) << "\"}";
}

namespace {

// Builds an entry from its fields, each selection given as a start and end pair, so an expected
// entry fits in one expression.
UndoEntry makeEntry(UndoKind kind, Pos position, std::pair<Pos, Pos> before,
                    std::pair<Pos, Pos> after, std::u16string inserted, std::u16string removed) {
    UndoEntry e;
    e.kind = kind;
    e.position = position;
    e.selectionStartBefore = before.first;
    e.selectionEndBefore = before.second;
    e.selectionStartAfter = after.first;
    e.selectionEndAfter = after.second;
    e.inserted = std::move(inserted);
    e.removed = std::move(removed);
    return e;
}

// A pane reduced to its text and selection, with the same change detection as
// the input pane: the cached text is compared with the text and the difference,
// trimmed of its common prefix and suffix, goes to the history.
class FakePane : public UndoTarget {
  public:
    std::u16string text;
    Pos selStart = 0;
    Pos selEnd = 0;
    // Counted by textRange so a test can see whether recording a change needed the pane's text;
    // unitsRead sums the units those calls returned.
    int textReads = 0;
    std::size_t unitsRead = 0;
    // Counted by labelsChanged. The tests expect one refresh per new entry and per undo that did
    // something, none for a key merged into an entry, and none for an undo or redo with nothing to
    // do.
    int labelRefreshes = 0;
    // A new history starts suspended (see NothingIsRecordedWhileSuspended), so a pane records
    // nothing until load or newDocument resumes it.
    UndoHistory history{*this};

    std::pair<Pos, Pos> currentSelection() override { return {selStart, selEnd}; }
    std::u16string textRange(Pos from, Pos to) override {
        ++textReads;
        // The history must ask only for ranges inside the current text.
        EXPECT_LE(from, to);
        EXPECT_LE(to, text.size());
        std::u16string range = text.substr(from, to - from);
        unitsRead += range.size();
        return range;
    }
    // Undo and redo write through here. Detecting the change at once brings cached up to the
    // restored text; without it the next tick would diff against the old cache and report the
    // undo's edit again as a new change.
    void applyEdit(Pos start, Pos length, const std::u16string& replacement) override {
        text.replace(start, length, replacement);
        detectChange();
    }
    void setSelection(Pos start, Pos end) override {
        selStart = start;
        selEnd = end;
    }
    void labelsChanged() override { ++labelRefreshes; }

    // p counts equal units from the front, s equal units from the back without reaching into p, so
    // the change is the middle of each string. Example: cached "abc", text "axbc": p = 1; s stops
    // at 2 because only 2 units of cached remain after p; inserted "x", removed "", reported at 1.
    void detectChange() {
        if (text == cached) return;
        std::size_t p = 0;
        while (p < text.size() && p < cached.size() && text[p] == cached[p])
            ++p;
        std::size_t s = 0;
        while (s < text.size() - p && s < cached.size() - p &&
               text[text.size() - 1 - s] == cached[cached.size() - 1 - s])
            ++s;
        const std::u16string inserted = text.substr(p, text.size() - s - p);
        const std::u16string removed = cached.substr(p, cached.size() - s - p);
        // The cache takes the new text before the report, so the next detection diffs against this
        // text whatever the history does.
        cached = text;
        report(p, inserted, removed);
    }

    // A file loaded into the pane: seen while recording is suspended.
    void load(const std::u16string& contents) {
        // Detected while the history is still suspended, so the loaded contents become the cache
        // without becoming an entry. The caret then goes to 0 and snapshotSelection runs before
        // recording resumes.
        text = contents;
        detectChange();
        setSelection(0, 0);
        history.snapshotSelection();
        history.resumeRecording();
    }
    // The cache of a new pane is already empty, so only recording needs to resume.
    void newDocument() { history.resumeRecording(); }

    // One change detection per key, as with one timer tick per key.
    void type(const std::u16string& keys) {
        // Each key replaces the selection and is detected alone, so the history merges one-unit
        // changes one at a time.
        for (char16_t key : keys) {
            replaceSelection(std::u16string(1, key));
            detectChange();
        }
    }
    // Several keys seen by one change detection.
    void typeAtOnce(const std::u16string& keys) {
        // The whole string replaces the selection before detection, so the history gets it as a
        // single change.
        replaceSelection(keys);
        detectChange();
    }
    void backspace() {
        // With a caret, the selection is widened one unit back so the empty replacement removes
        // the previous unit. A selection is removed as it stands; a caret at 0 removes nothing,
        // and detectChange then finds no difference.
        if (selStart == selEnd && selStart > 0) --selStart;
        replaceSelection(u"");
        detectChange();
    }
    void deleteForward() {
        // Mirror of backspace: a caret widens one unit forward, and a caret at the end removes
        // nothing.
        if (selStart == selEnd && selEnd < text.size()) ++selEnd;
        replaceSelection(u"");
        detectChange();
    }
    // Keyboard moves and selections keep the typing group going; a click ends it.
    void moveTo(Pos position) { setSelection(position, position); }
    // beginAction(Typing) here ends the running group, so the next key opens a new entry.
    void click(Pos start, Pos end) {
        setSelection(start, end);
        history.beginAction(UndoKind::Typing);
    }
    // Cut and paste each bracket their change with beginAction: first their own kind, then Typing,
    // so the next key does not join the cut or paste entry.
    void cut() {
        history.beginAction(UndoKind::Cut);
        replaceSelection(u"");
        detectChange();
        history.beginAction(UndoKind::Typing);
    }
    void paste(const std::u16string& clip) {
        history.beginAction(UndoKind::Paste);
        replaceSelection(clip);
        detectChange();
        history.beginAction(UndoKind::Typing);
    }

  protected:
    // Virtual so CheckingPane can compare each merge with an independent computation before
    // passing it on.
    virtual void report(Pos position, const std::u16string& inserted,
                        const std::u16string& removed) {
        history.recordChange(position, inserted, removed);
    }

  private:
    // Puts t in place of the selection and leaves a caret just after it, as typing does.
    void replaceSelection(const std::u16string& t) {
        text.replace(selStart, selEnd - selStart, t);
        selStart += t.size();
        selEnd = selStart;
    }

    // The text as last seen by detectChange; starts empty, like the text of a new pane.
    std::u16string cached;
};

// The undo label of the kind undo would reverse and the redo label of the kind redo would reapply,
// joined by '|' so both are checked in one comparison.
std::u16string labelPair(const UndoHistory& h) {
    return undoLabel(h.undoKind()) + u"|" + redoLabel(h.redoKind());
}

TEST(UndoHistory, TypingInEmptyDocumentIsOneEntryUndoneAndRedoneWhole) {
    FakePane pane;
    pane.newDocument();
    pane.type(u"abc");
    // Three keys and three detections make one entry: each key merges into the group begun by
    // newDocument.
    ASSERT_EQ(pane.history.entryCount(), 1u);
    EXPECT_EQ(pane.history.entry(0), makeEntry(UndoKind::Typing, 0, {0, 0}, {3, 3}, u"abc", u""));
    EXPECT_EQ(pane.labelRefreshes, 1);
    EXPECT_TRUE(pane.history.isModified());
    EXPECT_EQ(labelPair(pane.history), u"Annuler la frappe\tCtrl+Z|Rétablir\tCtrl+Y");

    // Undo restores the text and the selection before the entry. isModified turns false because
    // the history is back where recording began.
    pane.history.undo();
    EXPECT_EQ(pane.text, u"");
    EXPECT_EQ(pane.currentSelection(), std::make_pair(Pos{0}, Pos{0}));
    EXPECT_EQ(labelPair(pane.history), u"Annuler\tCtrl+Z|Rétablir la frappe\tCtrl+Y");
    EXPECT_FALSE(pane.history.isModified());
    EXPECT_EQ(pane.labelRefreshes, 2);
    EXPECT_EQ(pane.history.entryCount(), 1u) << "the undo itself must not be recorded";

    // Redo reapplies the entry and restores its selection after, the caret at 3.
    pane.history.redo();
    EXPECT_EQ(pane.text, u"abc");
    EXPECT_EQ(pane.currentSelection(), std::make_pair(Pos{3}, Pos{3}));
    EXPECT_EQ(labelPair(pane.history), u"Annuler la frappe\tCtrl+Z|Rétablir\tCtrl+Y");
    EXPECT_EQ(pane.history.entryCount(), 1u);
    EXPECT_EQ(pane.history.currentKind(), UndoKind::Typing);
}

TEST(UndoHistory, TypingOverSelectionIsUndoneToTheSelectedText) {
    FakePane pane;
    pane.load(u"abc");
    // The whole text is selected, so the first key replaces "abc" and the entry's removed text is
    // "abc".
    pane.click(0, 3);
    pane.type(u"xy");
    ASSERT_EQ(pane.history.entryCount(), 1u);
    EXPECT_EQ(pane.history.entry(0), makeEntry(UndoKind::Typing, 0, {0, 3}, {2, 2}, u"xy", u"abc"));
    pane.history.undo();
    EXPECT_EQ(pane.text, u"abc");
    EXPECT_EQ(pane.currentSelection(), std::make_pair(Pos{0}, Pos{3}));
}

// "a" goes in at 2 and "b" at the end, 11. The one entry reaches from 2 to the end: removed is the
// original units 2 to 10, and inserted holds the eight unchanged units between the two keys.
TEST(UndoHistory, FarApartTypingInOneGroupSpansTheTextBetween) {
    FakePane pane;
    pane.load(u"0123456789");
    pane.click(2, 2);
    pane.type(u"a");
    pane.moveTo(11);
    pane.type(u"b");
    ASSERT_EQ(pane.history.entryCount(), 1u);
    const UndoEntry& e = pane.history.entry(0);
    EXPECT_EQ(e.position, 2u);
    EXPECT_EQ(e.removed, u"23456789");
    EXPECT_EQ(e.inserted, u"a23456789b");
    pane.history.undo();
    EXPECT_EQ(pane.text, u"0123456789");
    pane.history.redo();
    EXPECT_EQ(pane.text, u"01a23456789b");
}

TEST(UndoHistory, OnlyANewActionStartsANewEntry) {
    FakePane pane;
    pane.load(u"0123456789");
    // load left the caret at 0, so "ab" goes in at 0; the backspace at 8 then removes a unit of
    // the original digits and still merges.
    pane.type(u"ab");
    pane.moveTo(8);
    pane.backspace();
    EXPECT_EQ(pane.history.entryCount(), 1u) << "keyboard moves keep the group";

    pane.click(4, 4);
    pane.type(u"x");
    ASSERT_EQ(pane.history.entryCount(), 2u);
    EXPECT_EQ(pane.history.entry(1).kind, UndoKind::Typing);
    EXPECT_EQ(pane.history.entry(1).position, 4u);
    EXPECT_EQ(pane.labelRefreshes, 2);

    pane.history.undo();
    pane.history.undo();
    EXPECT_EQ(pane.text, u"0123456789");
}

TEST(UndoHistory, ChangeAfterUndoDropsTheRedoableEntries) {
    FakePane pane;
    pane.newDocument();
    pane.type(u"abc");
    pane.click(3, 3);
    pane.type(u"d");
    pane.click(4, 4);
    pane.type(u"e");
    // Two undos leave one entry done and two redoable.
    pane.history.undo();
    pane.history.undo();
    ASSERT_EQ(pane.history.entryCount(), 3u);
    EXPECT_EQ(pane.history.doneCount(), 1u);

    // The new key drops both redoable entries and becomes an entry of its own instead of merging
    // into "abc".
    pane.type(u"x");
    EXPECT_EQ(pane.text, u"abcx");
    EXPECT_EQ(pane.history.entryCount(), 2u);
    EXPECT_EQ(pane.history.doneCount(), 2u);
    EXPECT_EQ(pane.history.redoKind(), UndoKind::None);
    EXPECT_EQ(pane.history.entry(1).inserted, u"x");
}

TEST(UndoHistory, EachActionIsOneEntryOfItsKind) {
    FakePane pane;
    pane.load(u"hello world");
    pane.click(0, 6);
    // The cut takes "hello ", typing adds "big " and the paste adds "wide "; each undo below
    // reverses one of them and the labels follow.
    pane.cut();
    pane.type(u"big ");
    pane.paste(u"wide ");
    ASSERT_EQ(pane.history.entryCount(), 3u);
    EXPECT_EQ(pane.history.entry(0), makeEntry(UndoKind::Cut, 0, {0, 6}, {0, 0}, u"", u"hello "));
    EXPECT_EQ(pane.history.entry(1).kind, UndoKind::Typing);
    EXPECT_EQ(pane.history.entry(2).kind, UndoKind::Paste);
    EXPECT_EQ(pane.text, u"big wide world");

    struct Step {
        std::u16string text;
        std::u16string labels;
    };
    const std::vector<Step> steps = {
        {u"big world", u"Annuler la frappe\tCtrl+Z|Rétablir Coller\tCtrl+Y"},
        {u"world", u"Annuler Couper\tCtrl+Z|Rétablir la frappe\tCtrl+Y"},
        {u"hello world", u"Annuler\tCtrl+Z|Rétablir Couper\tCtrl+Y"},
    };
    for (const auto& step : steps) {
        pane.history.undo();
        EXPECT_EQ(pane.text, step.text);
        EXPECT_EQ(labelPair(pane.history), step.labels);
    }
    // Undoing the cut restores its selection before: the six units that were cut.
    EXPECT_EQ(pane.currentSelection(), std::make_pair(Pos{0}, Pos{6}));
}

TEST(UndoHistory, IndentKindStaysCurrentUntilTheNextAction) {
    FakePane pane;
    pane.load(u"let x =\n1");
    pane.history.beginAction(UndoKind::Indent);
    pane.text.insert(8, u"  ");
    // The indentation is found on a later tick; the kind set by beginAction is still current, so
    // the change is recorded as Indent.
    pane.detectChange(); // found by a later tick
    EXPECT_EQ(pane.history.currentKind(), UndoKind::Indent);
    ASSERT_EQ(pane.history.entryCount(), 1u);
    EXPECT_EQ(pane.history.entry(0).kind, UndoKind::Indent);
    EXPECT_EQ(undoLabel(pane.history.undoKind()), u"Annuler Indenter\tCtrl+Z");
}

TEST(UndoHistory, NothingIsRecordedWhileSuspended) {
    FakePane pane; // a new history waits for resumeRecording
    EXPECT_TRUE(pane.history.isSuspended());
    EXPECT_EQ(pane.history.currentKind(), UndoKind::None);
    // Typing while suspended updates the cache but records nothing, so after resuming the next key
    // is recorded alone at 3.
    pane.type(u"abc");
    EXPECT_EQ(pane.history.entryCount(), 0u);
    EXPECT_EQ(pane.labelRefreshes, 0);
    EXPECT_FALSE(pane.history.isModified());

    pane.history.resumeRecording();
    EXPECT_EQ(pane.history.currentKind(), UndoKind::Typing);
    pane.type(u"d");
    ASSERT_EQ(pane.history.entryCount(), 1u);
    EXPECT_EQ(pane.history.entry(0).position, 3u);
}

TEST(UndoHistory, ClearingForgetsEverythingAndSuspends) {
    FakePane pane;
    pane.newDocument();
    pane.type(u"abc");
    pane.click(0, 0);
    pane.type(u"x");
    pane.history.undo();

    // clearHistory drops every entry and suspends recording, so "y" typed next is not recorded.
    pane.history.clearHistory();
    EXPECT_EQ(pane.history.entryCount(), 0u);
    EXPECT_EQ(pane.history.doneCount(), 0u);
    EXPECT_FALSE(pane.history.isModified());
    EXPECT_EQ(pane.history.currentKind(), UndoKind::None);
    EXPECT_EQ(labelPair(pane.history), u"Annuler\tCtrl+Z|Rétablir\tCtrl+Y");
    pane.type(u"y");
    EXPECT_EQ(pane.history.entryCount(), 0u);

    // After a save the history resumes: the next change starts afresh.
    pane.history.resumeRecording();
    pane.type(u"z");
    ASSERT_EQ(pane.history.entryCount(), 1u);
    EXPECT_EQ(pane.history.entry(0).inserted, u"z");
    // Only "z" is undone; "y", typed while suspended, stays in the text.
    pane.history.undo();
    EXPECT_EQ(pane.text, u"yabc");
}

TEST(UndoHistory, UndoAndRedoWithNothingToDoChangeNothing) {
    FakePane pane;
    pane.newDocument();
    // With no entries, undo and redo change neither the text nor the labels.
    pane.history.undo();
    pane.history.redo();
    EXPECT_EQ(pane.labelRefreshes, 0);
    pane.type(u"a");
    pane.history.redo();
    EXPECT_EQ(pane.text, u"a");
    pane.history.undo();
    pane.history.undo();
    EXPECT_EQ(pane.text, u"");
    EXPECT_EQ(pane.labelRefreshes, 2);
}

TEST(UndoLabels, EveryKindHasItsMenuTexts) {
    struct Case {
        UndoKind kind;
        std::u16string undo;
        std::u16string redo;
    };
    // Values outside the named kinds, such as 7 and -1, get the plain labels, as None does.
    const std::vector<Case> cases = {
        {UndoKind::None, u"Annuler\tCtrl+Z", u"Rétablir\tCtrl+Y"},
        {UndoKind::Typing, u"Annuler la frappe\tCtrl+Z", u"Rétablir la frappe\tCtrl+Y"},
        {UndoKind::Cut, u"Annuler Couper\tCtrl+Z", u"Rétablir Couper\tCtrl+Y"},
        {UndoKind::Paste, u"Annuler Coller\tCtrl+Z", u"Rétablir Coller\tCtrl+Y"},
        {UndoKind::Indent, u"Annuler Indenter\tCtrl+Z", u"Rétablir Indenter\tCtrl+Y"},
        {UndoKind::Include, u"Annuler Inclure\tCtrl+Z", u"Rétablir Inclure\tCtrl+Y"},
        {UndoKind::Replace, u"Annuler Remplacer\tCtrl+Z", u"Rétablir Remplacer\tCtrl+Y"},
        {static_cast<UndoKind>(7), u"Annuler\tCtrl+Z", u"Rétablir\tCtrl+Y"},
        {static_cast<UndoKind>(-1), u"Annuler\tCtrl+Z", u"Rétablir\tCtrl+Y"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(undoLabel(c.kind), c.undo) << static_cast<int>(c.kind);
        EXPECT_EQ(redoLabel(c.kind), c.redo) << static_cast<int>(c.kind);
    }
}

// Each case is an entry and a next change touching the text the entry put in, merged without the
// pane. In "selection over the start" the entry put "ab" at 5 in place of "Z"; the change at 3
// removes "pq" before the entry plus the "a" it inserted, so "pq" joins removed ahead of "Z" and
// "k" replaces "a", giving "kb" and "pqZ" at 3.
TEST(UndoMerge, AdjacentChangesMergeWithoutTheText) {
    // Entry of the group so far, then the next change, and the merged entry.
    struct Case {
        const char* name;
        Pos position;
        std::u16string inserted, removed; // the entry
        Pos changeAt;
        std::u16string changeInserted, changeRemoved;
        Pos expectedPosition;
        std::u16string expectedInserted, expectedRemoved;
    };
    const std::vector<Case> cases = {
        {"typing on", 5, u"ab", u"", 7, u"c", u"", 5, u"abc", u""},
        {"backspace in own text", 5, u"abc", u"XY", 7, u"", u"c", 5, u"ab", u"XY"},
        {"backspace past the start", 5, u"ab", u"", 4, u"", u"qab", 4, u"", u"q"},
        {"delete forward past the end", 5, u"ab", u"", 7, u"", u"rs", 5, u"ab", u"rs"},
        {"retyping the end of what was removed", 5, u"", u"ab", 5, u"b", u"", 5, u"", u"a"},
        {"selection over the start", 5, u"ab", u"Z", 3, u"k", u"pqa", 3, u"kb", u"pqZ"},
        {"typing in the middle", 5, u"ad", u"", 6, u"bc", u"", 5, u"abcd", u""},
    };
    for (const auto& c : cases) {
        UndoEntry e =
            makeEntry(UndoKind::Typing, c.position, {0, 0}, {9, 9}, c.inserted, c.removed);
        ASSERT_TRUE(mergeAdjacentChange(e, c.changeAt, c.changeInserted, c.changeRemoved))
            << c.name;
        // A merged entry's selection before spans its removed text at its new position; the
        // selection after is left as it was.
        EXPECT_EQ(e, makeEntry(UndoKind::Typing, c.expectedPosition,
                               {c.expectedPosition, c.expectedPosition + c.expectedRemoved.size()},
                               {9, 9}, c.expectedInserted, c.expectedRemoved))
            << c.name;
    }
}

TEST(UndoMerge, ChangesApartOrOutOfStepAreLeftToTheTailMerge) {
    // The entry's inserted "ab" covers 5 to 7. A change at 8 leaves a gap after it, one at 2
    // removing one unit ends before 5, and at 6 and at 4 the removed units do not match what the
    // entry inserted, so each merge is refused and the entry stays as it was.
    const UndoEntry original = makeEntry(UndoKind::Typing, 5, {5, 5}, {7, 7}, u"ab", u"");
    struct Case {
        Pos at;
        std::u16string removed;
    };
    // A gap after or before the entry, and a removal that is not the entry's text.
    for (const Case& c : std::vector<Case>{{8, u""}, {2, u"x"}, {6, u"z"}, {4, u"yz"}}) {
        UndoEntry e = original;
        EXPECT_FALSE(mergeAdjacentChange(e, c.at, u"q", c.removed)) << c.at;
        EXPECT_EQ(e, original);
    }
}

// A pane that checks every merge the history makes against the merge computed
// from the whole tail of the text.
class CheckingPane : public FakePane {
  public:
    // Merges seen, and how many of them were made without any textRange call.
    int merges = 0;
    int mergesWithoutText = 0;

  protected:
    void report(Pos position, const std::u16string& inserted,
                const std::u16string& removed) override {
        // Reports caused by an undo or redo's own edits go straight through and are not checked.
        if (history.isSuspended()) { // an undo or redo being applied
            history.recordChange(position, inserted, removed);
            return;
        }
        const std::size_t doneBefore = history.doneCount();
        std::optional<UndoEntry> last;
        if (doneBefore > 0) last = history.entry(doneBefore - 1);
        const int readsBefore = textReads;
        history.recordChange(position, inserted, removed);
        // No entry was done before, or the count grew: the change began a new entry and nothing
        // was merged.
        if (!last || history.doneCount() != doneBefore) return; // a new entry
        ++merges;
        if (textReads == readsBefore) ++mergesWithoutText;
        UndoEntry expected = *last;
        // The reference merge gets the text, as it is after the change, from the earlier of the
        // entry's start and the change. The history takes the selection after from the pane, so
        // the expected entry does too.
        mergeChangeThroughTail(expected, position, inserted, removed,
                               text.substr(std::min(expected.position, position)));
        expected.selectionStartAfter = selStart;
        expected.selectionEndAfter = selEnd;
        EXPECT_EQ(history.entry(doneBefore - 1), expected)
            << "change at " << position << " inserting \"" << utf16ToUtf8(inserted)
            << "\" removing \"" << utf16ToUtf8(removed) << "\" in \"" << utf16ToUtf8(text) << "\"";
    }
};

TEST(UndoMerge, RandomEditingMatchesTheTailMergeAndUndoesToTheStart) {
    // A fixed seed keeps every run the same.
    std::mt19937 rng(1234);
    // Returns a value in [0, n - 1]; every call passes n of at least 1.
    auto below = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
    // A small alphabet makes common suffixes, and so trimming, frequent.
    auto randomText = [&](std::size_t maxLength) {
        std::u16string s(below(maxLength + 1), u'a');
        for (auto& ch : s)
            ch = static_cast<char16_t>(u'a' + below(3));
        return s;
    };
    int merges = 0;
    int mergesWithoutText = 0;
    // 300 rounds of 60 steps. Out of 100 rolls: 40 one key, 15 backspace, 8 delete, 15 arrow hop,
    // 6 selection, 5 several keys at once, 4 click, 4 undo, 3 redo.
    for (int round = 0; round < 300; ++round) {
        CheckingPane pane;
        const std::u16string initial = randomText(12);
        pane.load(initial);
        pane.moveTo(below(initial.size() + 1));
        for (int step = 0; step < 60; ++step) {
            const std::size_t size = pane.text.size();
            const std::size_t roll = below(100);
            if (roll < 40) {
                pane.type(std::u16string(1, static_cast<char16_t>(u'a' + below(3))));
            } else if (roll < 55) {
                pane.backspace();
            } else if (roll < 63) {
                pane.deleteForward();
            } else if (roll < 78) {
                // Arrow keys: a short hop from the caret.
                const auto hop = static_cast<std::ptrdiff_t>(below(7)) - 3;
                // The hop of -3 to 3 is clamped to [0, size], so the caret stays inside the text.
                pane.moveTo(static_cast<Pos>(
                    std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(pane.selEnd) + hop, 0,
                                               static_cast<std::ptrdiff_t>(size))));
            } else if (roll < 84) {
                const std::size_t a = below(size + 1);
                const std::size_t b = std::min(size, a + below(4));
                pane.setSelection(a, b); // shift+arrows: no new group
            } else if (roll < 89) {
                const std::size_t a = below(size + 1);
                pane.setSelection(a, a);
                pane.typeAtOnce(randomText(3)); // several keys in one tick
            } else if (roll < 93) {
                const std::size_t a = below(size + 1);
                pane.click(a, a);
            } else if (roll < 97) {
                pane.history.undo();
            } else {
                pane.history.redo();
            }
        }
        merges += pane.merges;
        mergesWithoutText += pane.mergesWithoutText;

        // Redo everything and keep the result; undoing until unmodified must give the loaded text,
        // and redoing everything again must give that result back.
        while (pane.history.doneCount() < pane.history.entryCount())
            pane.history.redo();
        const std::u16string latest = pane.text;
        while (pane.history.isModified())
            pane.history.undo();
        EXPECT_EQ(pane.text, initial) << "round " << round;
        while (pane.history.doneCount() < pane.history.entryCount())
            pane.history.redo();
        EXPECT_EQ(pane.text, latest) << "round " << round;
    }
    // Both ways of merging were exercised.
    EXPECT_GT(mergesWithoutText, 0);
    EXPECT_LT(mergesWithoutText, merges);
}

TEST(UndoMerge, EditingNearTheGroupInALongTextNeverReadsIt) {
    // 1 << 20 units of repeating digits, the unit at i being i % 10, so a read of the text would
    // be costly and easy to count.
    std::u16string digits(1 << 20, u'0');
    for (std::size_t i = 0; i < digits.size(); ++i)
        digits[i] = static_cast<char16_t>(u'0' + i % 10);
    FakePane pane;
    pane.load(digits);
    pane.click(10, 10);
    pane.type(u"abc");
    // "abc" went in at 10; three backspaces remove it and the fourth removes the '9' at 9. Delete
    // forward then removes the '0' that stood at 10, and "Q" goes in at 9, so the entry is "Q" for
    // "90" at 9.
    for (int i = 0; i < 4; ++i)
        pane.backspace(); // the fourth goes past the group's start
    pane.deleteForward(); // and this past its end
    pane.type(u"Q");
    EXPECT_EQ(pane.textReads, 0);
    ASSERT_EQ(pane.history.entryCount(), 1u);
    EXPECT_EQ(pane.history.entry(0),
              makeEntry(UndoKind::Typing, 9, {9, 11}, {10, 10}, u"Q", u"90"));

    // The group ends at 10 and the key goes in at 100, so only the 90 units between are read,
    // once.
    pane.moveTo(100);
    pane.type(u"z"); // far from the group: the text between is needed
    EXPECT_EQ(pane.textReads, 1);
    EXPECT_LE(pane.unitsRead, 100u) << "the text between, not the rest of the text";
    EXPECT_EQ(pane.history.entryCount(), 1u);
    pane.history.undo();
    EXPECT_EQ(pane.text, digits);
    // The undone entry's removed text runs from 9 to 101: "90" plus the 90 units between.
    EXPECT_EQ(pane.currentSelection(), std::make_pair(Pos{9}, Pos{101}));
}

} // namespace
