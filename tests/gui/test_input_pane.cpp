/*
 * Tests the input pane against each editor control kind: finding edits, merging them into undo
 * entries, finding phrases, loading and saving files, and announcing each edit to its listeners
 * stage by stage. Tests change the text through the control, through the pane or by simulated
 * keys, then call detectChange, which compares against the text as last detected, announces one
 * edit to the listeners subscribed to the pane's notifier and feeds its undo history. EditSpy and
 * StageSpy subscribe to that notifier to record what was announced and what the pane's own
 * listeners had done by then. WholeTextReference, the free findPhrase and the prefix and suffix
 * helpers work the expected results out from whole texts. ReadCountingControl wraps a real control
 * to count what the pane reads of it, or to make it lose track of its changes.
 */
#include "base/SafeWrite.h"
#include "base/TextCodec.h"
#include "caml/PhraseScan.h"
#include "panes/CInput.h"
#include "panes/EditorControl.h"
#include "panes/InputColourer.h"
#include "panes/PaneHost.h"
#include "panes/TextSearch.h"
#include "panes/core/UndoHistory.h"
#include "tests/gui/ControlKinds.h"
#include "tests/support/BrokenWrites.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using namespace ombrexa;

namespace {

// These two are also the eighth and ninth input colour slots below, so a test can compare the
// control's background at a position directly against them.
constexpr Colour phraseBackground = 0x00C0FFC0;
constexpr Colour tailBackground = 0x00FFE0C0;

// Fixed fonts and colours, plus counters and a record of the focused pane, so tests can check that
// the pane called back into its host.
class FakeHost : public PaneHost {
  public:
    // Read through the host on each call, so a test that sets tabs before loading its text changes
    // the columns that statusText reports.
    int tabSize() const override { return tabs; }
    bool syntaxColouring() const override { return true; }
    QFont inputFont() const override { return QFont("Monospace", 10); }
    QFont outputFont() const override { return QFont("Monospace", 10); }
    std::vector<Colour> inputColourSlots() const override {
        return {0x000000, 0x008000, 0x800000,         0x808000,       0x0000FF,
                0x800080, 0x008080, phraseBackground, tailBackground, 0x00FFFF};
    }
    std::vector<Colour> outputColourSlots() const override { return {0, 0x80, 0xFF}; }
    Colour selectionBackground() const override { return 0xB47D64; }
    bool darkMode() const override { return false; }
    // Keeps only the last pane reported; the click test compares it with the pane it clicked.
    void paneFocused(CRichEdit* pane) override { focused = pane; }
    // A counter rather than a flag, so a test notes its value before an action and expects it to
    // grow.
    void undoLabelsChanged() override { ++labelRefreshes; }
    void sendFromKeypad() override { ++keypadSends; }

    int tabs = 4;
    CRichEdit* focused = nullptr;
    int labelRefreshes = 0;
    int keypadSends = 0;
};

// Converts a UTF-8 literal to UTF-16 and leaves "\n" as it is; P goes on to the pane's own units
// and line ends.
std::u16string u(const char* utf8) {
    return QString::fromUtf8(utf8).toStdU16String();
}

// Returns "<missing>" when the file cannot be opened, so a comparison with expected bytes fails
// and shows why, while an existing empty file reads as "".
std::string fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "<missing>";
    return file.readAll().toStdString();
}

// Truncate, so a shorter write leaves nothing of the earlier content behind; the write count must
// equal the size, so a partial write fails the test.
void writeBytes(const QString& path, const std::string& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes.data(), qint64(bytes.size())), qint64(bytes.size()));
}

// Records the edits the pane announces, heard where its colourer hears them
// (last, after it): each edit with copies of its texts, what the colourer makes
// of it, and the caret it notes.
struct EditSpy : EditListener {
    // What a colourer learns of an edit: where it starts, where the removed text ended, how much
    // the length changed and in which direction. Backspace after "abc" gives {2, 3, 1, true}.
    struct Update {
        Pos start, oldEnd, delta;
        bool shrank;
        bool operator==(const Update&) const = default;
    };
    // A flat copy of the announced edit with its texts copied into strings, so edits can be
    // compared and printed after the announcement has passed.
    struct Edit {
        Pos position, removed, inserted, oldLength, newLength;
        bool textKnown;
        std::u16string removedText, insertedText;
        bool operator==(const Edit&) const = default;
        friend std::ostream& operator<<(std::ostream& out, const Edit& e) {
            // Converts the UTF-16 texts to UTF-8 between quotes so a failing comparison prints
            // readable text.
            const auto text = [&](const std::u16string& units) {
                return '"' + QString::fromStdU16String(units).toStdString() + '"';
            };
            out << "{at " << e.position << ", -" << e.removed << " +" << e.inserted << ", "
                << e.oldLength << " -> " << e.newLength << ", ";
            if (e.textKnown)
                out << text(e.removedText) << " -> " << text(e.insertedText);
            else
                out << "texts unknown";
            return out << "}";
        }
    };

    // The pane member is declared before the subscription, so it is bound before the spy starts
    // listening; ColouringStage by default puts the spy after every listener of the pane's own.
    explicit EditSpy(CInput& pane, EditNotifier::Stage stage = CInput::ColouringStage)
        : pane(pane), subscription(pane.edits(), *this, stage) {}

    // Missing texts are stored as "<unknown>", so a comparison with real removed or inserted text
    // fails instead of matching an empty string.
    void textEdited(const TextEdit& e) override {
        edits.push_back({e.position, e.removed, e.inserted, e.oldLength(), e.newLength,
                         e.textKnown(), e.removedText ? *e.removedText : u"<unknown>",
                         e.insertedText ? *e.insertedText : u"<unknown>"});
        // The direction comes from the two lengths, not from the removed and inserted counts;
        // pasting "XYZ" over "--" at 3 gives {3, 5, 1, false}.
        const bool shrank = e.newLength < e.oldLength();
        updates.push_back({e.position, e.position + e.removed,
                           shrank ? e.oldLength() - e.newLength : e.newLength - e.oldLength(),
                           shrank});
        // Read while the announcement is under way, so tests can check the caret the pane has set
        // by the time listeners hear of the edit.
        carets.push_back(pane.getSelection().first);
    }
    // The texts of the last edit, which must be known.
    std::u16string removed() const {
        EXPECT_TRUE(!edits.empty() && edits.back().textKnown);
        return edits.empty() ? u"<none>" : edits.back().removedText;
    }
    std::u16string inserted() const {
        EXPECT_TRUE(!edits.empty() && edits.back().textKnown);
        return edits.empty() ? u"<none>" : edits.back().insertedText;
    }

    CInput& pane;
    EditSubscription subscription;
    // Grows with every announcement; tests that load text through start() clear updates and carets
    // afterwards so the load does not count.
    std::vector<Edit> edits;
    std::vector<Update> updates;
    std::vector<Pos> carets;
};

// Puts the default system calls back when a test has replaced them.
struct FileCallsGuard {
    // Declared in each loop iteration before a call is broken, so the real calls are back at the
    // end of the iteration whatever the checks found.
    ~FileCallsGuard() { WriteCalls::current() = WriteCalls::system(); }
};

// Parameterised by ControlKind, so every test runs once for each kind in controlKinds.
class InputPane : public ::testing::TestWithParam<ControlKind> {
  protected:
    void SetUp() override {
        // make returns null when the kind cannot be built in this build; the skip then ends the
        // test before anything uses the null pane.
        std::unique_ptr<EditorControl> control = GetParam().make(nullptr);
        if (!control) GTEST_SKIP() << "no Scintilla plugin in this build";
        pane = std::make_unique<CInput>(&host, std::move(control));
        // The folder is made with the fixture and removed with it; a folder that could not be made
        // would turn every path into a wrong one.
        ASSERT_TRUE(folder.isValid());
    }

    // Human text (with "\n" line ends) in the pane's own convention.
    std::u16string P(const std::u16string& text) const {
        // For a pane that counts bytes the text is encoded as UTF-8 and each byte becomes one
        // unit, so "é" takes two positions there and one in the other pane, where "\n" becomes
        // "\r".
        if (pane->usesBytes()) return widenBytes(encodeText(text, TextEncoding::Utf8));
        std::u16string converted = text;
        for (auto& unit : converted)
            if (unit == u'\n') unit = u'\r';
        return converted;
    }
    std::u16string P(const char* utf8) const { return P(u(utf8)); }

    // The pane holds text as after loading a file: seen by the change
    // detection, not recorded, recording on from here.
    void start(const char* utf8) {
        // The text goes in with nothing removed and is absorbed by one detectChange while
        // recording is still off, so the load leaves no undo entry and the next edit is the first
        // one recorded.
        pane->replaceRange(0, 0, P(utf8), 0);
        pane->detectChange();
        pane->undoHistory.resumeRecording();
    }

    // Keys typed by the user, with no tick between them, then the tick's
    // change detection.
    void typeKeys(const char* keys) {
        // All keys go in before a single detectChange, so the look finds their combined effect as
        // one change.
        QTest::keyClicks(pane->widget(), QString::fromUtf8(keys));
        pane->detectChange();
    }

    // One key typed by the user, followed by the tick's change detection.
    bool typeKey(char key) {
        // Returns what detectChange returns: true when the text differs from the text as last
        // detected.
        QTest::keyClick(pane->widget(), key);
        return pane->detectChange();
    }

    // Joins a name onto the temporary folder, converting from UTF-8.
    QString path(const char* name) const { return folder.filePath(QString::fromUtf8(name)); }
    // Hidden entries included and sorted by name, so any file left beside the target shows up in a
    // stable order.
    QStringList folderEntries() const {
        return QDir(folder.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    FakeHost host;
    std::unique_ptr<CInput> pane;
    QTemporaryDir folder;
};

// Three keys with a look after each: three announcements of one inserted unit, carets 1, 2, 3, and
// a single Typing entry holding "abc".
TEST_P(InputPane, TypingOneKeyPerTickMergesIntoOneTypingEntry) {
    EditSpy spy(*pane);
    start("");
    // The load's announcement is dropped; only the typed edits are compared below.
    spy.updates.clear();
    spy.carets.clear();
    for (char key : {'a', 'b', 'c'}) {
        ASSERT_TRUE(typeKey(key));
        EXPECT_EQ(spy.inserted(), std::u16string(1, char16_t(key)));
        EXPECT_TRUE(spy.removed().empty());
    }
    // A second look with nothing changed finds nothing and announces nothing.
    EXPECT_FALSE(pane->detectChange()) << "nothing changed since the last look";
    EXPECT_EQ(spy.updates,
              (std::vector<EditSpy::Update>{{0, 0, 1, false}, {1, 1, 1, false}, {2, 2, 1, false}}));
    EXPECT_EQ(spy.carets, (std::vector<Pos>{1, 2, 3}));

    ASSERT_EQ(pane->undoHistory.entryCount(), 1u);
    const UndoEntry& entry = pane->undoHistory.entry(0);
    EXPECT_EQ(entry.kind, UndoKind::Typing);
    EXPECT_EQ(entry.position, 0u);
    EXPECT_EQ(entry.inserted, u"abc");
    EXPECT_EQ(entry.removed, u"");
    // Asked for ten units of a three-unit text, detectedText gives back the three there are.
    EXPECT_EQ(pane->detectedText(0, 10), u"abc");

    // Deleting shrinks: the colourer hears of it as such.
    QTest::keyClick(pane->widget(), Qt::Key_Backspace);
    // Backspace removes the "c" at 2, so the colourer hears {2, 3, 1, true}, and the deletion is
    // taken into the same Typing entry, now "ab", rather than a new one.
    ASSERT_TRUE(pane->detectChange());
    EXPECT_EQ(spy.updates.back(), (EditSpy::Update{2, 3, 1, true}));
    EXPECT_EQ(spy.removed(), u"c");
    EXPECT_EQ(spy.inserted(), u"");
    EXPECT_EQ(pane->undoHistory.entry(0).inserted, u"ab");
}

// The pane reports only the units that differ between the old and new text, whatever range the
// program replaced.
TEST_P(InputPane, ReplacementIsTrimmedToTheUnitsThatChanged) {
    struct Case {
        const char* before;
        Pos start, length;
        const char* replacement;
        Pos position;
        const char* removed;
        const char* inserted;
    };
    // Traces: "abab" with its first "ab" removed leaves "ab", which matches the first two units,
    // so the change lies at 2 and removes the second "ab"; inserting "a" into "aaaa" at 1 matches
    // four units first, so it is found at 4.
    const std::vector<Case> cases{
        {"aXb", 0, 3, "aYb", 1, "X", "Y"},
        {"let x = 1", 4, 1, "y", 4, "x", "y"},
        // Repeated units: the change is placed after the longest common prefix,
        // and the suffix never reaches back into it.
        {"aaaa", 1, 0, "a", 4, "", "a"},
        {"abab", 0, 2, "", 2, "ab", ""},
        {"let x = 1;;", 11, 0, "\nlet", 11, "", "\nlet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        // A fresh pane per case, so each history starts empty; the spy below lives only for this
        // iteration, so its subscription ends before the next case replaces the pane.
        pane = std::make_unique<CInput>(&host, GetParam().make(nullptr));
        EditSpy spy(*pane);
        start(c.before);
        pane->replaceRange(c.start, c.length, P(c.replacement), 0);
        ASSERT_TRUE(pane->detectChange());
        // Expected texts go through P as well, since removed and inserted texts are in the pane's
        // units.
        EXPECT_EQ(spy.removed(), P(c.removed));
        EXPECT_EQ(spy.inserted(), P(c.inserted));
        EXPECT_EQ(spy.edits.back().position, c.position);
        ASSERT_EQ(pane->undoHistory.entryCount(), 1u);
        EXPECT_EQ(pane->undoHistory.entry(0).position, c.position);
    }
}

// The selection "abc" at 4..7 is replaced by typing "xy" in a new group; undo puts back both the
// text and that selection, redo puts the text back with the caret after "xy" at 6.
TEST_P(InputPane, UndoAndRedoRestoreTextAndSelection) {
    start("let abc = 1");
    pane->setSelection(4, 7);
    pane->undoHistory.beginAction(UndoKind::Typing);
    typeKey('x');
    typeKey('y');
    ASSERT_EQ(pane->getText(), P("let xy = 1"));
    const int refreshesBefore = host.labelRefreshes;

    // Noted before the undo, so the check below shows the undo itself refreshed the labels.
    pane->undo();
    EXPECT_EQ(pane->getText(), P("let abc = 1"));
    EXPECT_EQ(pane->getSelection(), (std::pair<Pos, Pos>{4, 7}));
    EXPECT_EQ(pane->undoHistory.undoKind(), UndoKind::None);
    EXPECT_EQ(pane->undoHistory.redoKind(), UndoKind::Typing);
    EXPECT_GT(host.labelRefreshes, refreshesBefore);
    // The undo's change is already taken into account, so the next look finds nothing to record.
    EXPECT_FALSE(pane->detectChange()) << "the undo was seen and not recorded";

    pane->redo();
    EXPECT_EQ(pane->getText(), P("let xy = 1"));
    EXPECT_EQ(pane->getSelection(), (std::pair<Pos, Pos>{6, 6}));
    EXPECT_EQ(pane->undoHistory.undoKind(), UndoKind::Typing);
    EXPECT_EQ(pane->undoHistory.entryCount(), 1u);
}

// A cut and the typing after it are two entries; the labels name the kind of the entry that undo
// or redo would act on, with the shortcut after a tab.
TEST_P(InputPane, CutThenTypingAreTwoEntriesWithTheirLabels) {
    start("hello world");
    pane->setSelection(5, 11);
    pane->cutSelection();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral(" world"));
    typeKey('!');
    EXPECT_EQ(pane->getText(), P("hello!"));

    // The cut is its own entry; the key after it starts a Typing entry rather than merging into
    // the cut.
    ASSERT_EQ(pane->undoHistory.entryCount(), 2u);
    EXPECT_EQ(pane->undoHistory.entry(0).kind, UndoKind::Cut);
    EXPECT_EQ(pane->undoHistory.entry(0).removed, u" world");
    EXPECT_EQ(pane->undoHistory.entry(1).kind, UndoKind::Typing);
    EXPECT_EQ(undoLabel(pane->undoHistory.undoKind()), u"Annuler la frappe\tCtrl+Z");

    pane->undo();
    EXPECT_EQ(pane->getText(), P("hello"));
    EXPECT_EQ(undoLabel(pane->undoHistory.undoKind()), u"Annuler Couper\tCtrl+Z");
    EXPECT_EQ(redoLabel(pane->undoHistory.redoKind()), u"Rétablir la frappe\tCtrl+Y");
    pane->undo();
    EXPECT_EQ(pane->getText(), P("hello world"));
    EXPECT_EQ(pane->getSelection(), (std::pair<Pos, Pos>{5, 11}));
}

// A paste over "--" at 2 is one Paste entry with its removed and inserted text, and the caret ends
// at 2 + 3 = 5.
TEST_P(InputPane, PasteIsOnePasteEntryWithTheCaretAfterThePastedText) {
    start("ab--cd");
    QApplication::clipboard()->setText(QStringLiteral("XYZ"));
    pane->setSelection(2, 4);
    pane->pasteClipboard();

    EXPECT_EQ(pane->getText(), P("abXYZcd"));
    EXPECT_EQ(pane->getSelection(), (std::pair<Pos, Pos>{5, 5}));
    ASSERT_EQ(pane->undoHistory.entryCount(), 1u);
    const UndoEntry& entry = pane->undoHistory.entry(0);
    EXPECT_EQ(entry.kind, UndoKind::Paste);
    EXPECT_EQ(entry.position, 2u);
    EXPECT_EQ(entry.inserted, u"XYZ");
    EXPECT_EQ(entry.removed, u"--");
    // After the paste the current kind is Typing again, so keys typed next group as typing.
    EXPECT_EQ(pane->undoHistory.currentKind(), UndoKind::Typing);
}

// Return inserts a line end followed by the blanks that stand between the line start and the
// caret, not those after it.
TEST_P(InputPane, EnterStartsTheNewLineWithTheBlanksBeforeTheCaret) {
    struct Case {
        const char* name;
        const char* before;
        Pos caret;
        const char* after;
        Pos caretAfter;
    };
    // Traces: in "    let" with the caret at 2, only the two blanks before it are copied, giving "
    // \n" + "  " + "  let" with the caret at 2 + 3 = 5; at a line start nothing is copied and the
    // caret moves to 4.
    const std::vector<Case> cases{
        {"after code", "    let x =", 11, "    let x =\n    ", 16},
        {"at a line start", "ab\n  cd", 3, "ab\n\n  cd", 4},
        {"inside the blanks", "    let", 2, "  \n    let", 5},
        {"tabs and spaces", "x\n\t let", 7, "x\n\t let\n\t ", 10},
        {"blank line", "  ", 2, "  \n  ", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pane = std::make_unique<CInput>(&host, GetParam().make(nullptr));
        start(c.before);
        pane->setSelection(c.caret, c.caret);
        // Cleared so the check after the key shows that Return itself set it.
        pane->caretMoved = false;
        QTest::keyClick(pane->widget(), Qt::Key_Return);
        EXPECT_EQ(pane->getText(), P(c.after));
        EXPECT_EQ(pane->getSelection(), (std::pair<Pos, Pos>{c.caretAfter, c.caretAfter}));
        EXPECT_TRUE(pane->caretMoved);
        // Already recorded, as typing.
        EXPECT_FALSE(pane->detectChange());
        ASSERT_EQ(pane->undoHistory.entryCount(), 1u);
        EXPECT_EQ(pane->undoHistory.entry(0).kind, UndoKind::Typing);
    }
}

// Enter with the keypad modifier goes to the host's sendFromKeypad and leaves the text untouched.
TEST_P(InputPane, KeypadEnterSendsThePhraseAndInsertsNothing) {
    start("let x = 1;;");
    pane->setSelection(3, 3);
    QTest::keyClick(pane->widget(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(host.keypadSends, 1);
    EXPECT_EQ(pane->getText(), P("let x = 1;;"));
}

// Line and column are 1-based. The expected columns fit a tab counting the host's tab size: "\tab"
// with 4 gives 1 + 4 + 2 = 7, and "a\tb" with 8 gives 1 + 1 + 8 + 1 = 11.
TEST_P(InputPane, StatusTextGivesLineAndColumnOfTheCaret) {
    struct Case {
        const char* text;
        int tabs;
        const char* expected;
    };
    const std::vector<Case> cases{
        {"", 4, "Entrée\u00A0: Ligne 1 Colonne 1"},
        {"l1\nl2\n\tab", 4, "Entrée\u00A0: Ligne 3 Colonne 7"},
        {"a\tb", 8, "Entrée\u00A0: Ligne 1 Colonne 11"},
        // Columns count characters, whatever the pane's unit.
        {"café", 4, "Entrée\u00A0: Ligne 1 Colonne 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        pane = std::make_unique<CInput>(&host, GetParam().make(nullptr));
        // Set before the text is loaded, since the pane asks the host for the tab size.
        host.tabs = c.tabs;
        start(c.text);
        // The caret goes to the end, so the column counts every character of the last line.
        pane->setSelection(pane->textLength(), pane->textLength());
        EXPECT_EQ(pane->statusText(), u(c.expected));
    }
}

// With the caret at 3 the phrase runs from 0 to the end of the ";;" at 11 and gets the phrase
// background; the text after it gets none.
TEST_P(InputPane, PhraseHighlightFollowsTheCaret) {
    start("let x = 1;;\nlet y");
    pane->setSelection(3, 3);
    pane->refreshPhrase();
    EXPECT_EQ(pane->phraseStart, 0u);
    EXPECT_EQ(pane->phraseEnd, 11u);
    EXPECT_FALSE(pane->tailPhrase);
    EXPECT_EQ(pane->editorControl().backColourAt(4), phraseBackground);
    EXPECT_EQ(pane->editorControl().backColourAt(14), std::nullopt);

    // Painting text colours and replacing text inside the phrase keep its
    // background (with Scintilla a text colour moves the text out of its
    // highlight group, so the pane has to lay the highlight again).
    constexpr Colour keyword = 0x0000FF;
    // Paints the keyword colour over "let" inside the phrase; the background must survive it.
    pane->setTextColour(0, 3, keyword);
    EXPECT_EQ(pane->editorControl().textColourAt(1), keyword);
    EXPECT_EQ(pane->editorControl().backColourAt(1), phraseBackground);
    // A replacement inside the phrase, seen by a look, keeps the background both before and after
    // the phrase is refreshed.
    pane->replaceRange(4, 1, u"z", 0);
    pane->detectChange();
    EXPECT_EQ(pane->editorControl().backColourAt(4), phraseBackground);
    pane->refreshPhrase();
    EXPECT_EQ(pane->editorControl().backColourAt(4), phraseBackground);

    // With the caret at 14 in "let y" after the last terminator, the tail phrase starts at 11 and
    // takes the tail background while the first phrase loses its own.
    pane->setSelection(14, 14);
    pane->refreshPhrase();
    EXPECT_TRUE(pane->tailPhrase);
    EXPECT_EQ(pane->phraseStart, 11u);
    EXPECT_EQ(pane->editorControl().backColourAt(4), std::nullopt);
    EXPECT_EQ(pane->editorControl().backColourAt(14), tailBackground);
}

// Copy puts the plain text on the clipboard, any HTML it also offers carries no background, and
// the pane keeps its phrase background inside and outside the copied part.
TEST_P(InputPane, CopyLeavesThePhraseBackgroundBehind) {
    start("let x = 1;;\nlet y");
    pane->setSelection(0, 5);
    pane->refreshPhrase();
    ASSERT_EQ(pane->editorControl().backColourAt(2), phraseBackground);

    pane->copySelection();
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->text(), QStringLiteral("let x"));
    if (copied->hasHtml()) {
        EXPECT_FALSE(copied->html().contains(QStringLiteral("background")));
    }
    EXPECT_EQ(pane->editorControl().backColourAt(2), phraseBackground);
    EXPECT_EQ(pane->editorControl().backColourAt(8), phraseBackground);
}

// Each encoding loads to the expected text and saves back the exact bytes, both when the encoding
// is chosen and when it is detected.
TEST_P(InputPane, FilesInEachEncodingSaveBackTheSameBytes) {
    struct Case {
        const char* name;
        TextEncoding encoding;
        std::string bytes;
        const char* text;
    };
    const std::vector<Case> cases{
        {"unix", TextEncoding::Unix, "let caf\xE9 = 1;;\nx\n", "let café = 1;;\nx\n"},
        {"mac", TextEncoding::Mac, "(* \x8E *)\nlet y\n", "(* é *)\nlet y\n"},
        {"win", TextEncoding::Win, "let caf\xE9 = 1;;\r\nx\r\n", "let café = 1;;\nx\n"},
        {"utf8", TextEncoding::Utf8, "let caf\xC3\xA9 = \"\xE2\x82\xAC\";;\n",
         "let café = \"€\";;\n"},
    };
    for (const Case& c : cases) {
        for (bool autoDetect : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (autoDetect ? " detected" : " chosen"));
            pane = std::make_unique<CInput>(&host, GetParam().make(nullptr));
            const QString file = path("source.ml");
            writeBytes(file, c.bytes);
            // Detection must not just echo the fallback.
            TextEncoding encoding =
                autoDetect
                    ? (c.encoding == TextEncoding::Mac ? TextEncoding::Win : TextEncoding::Mac)
                    : c.encoding;
            // The encoding is passed by reference and loadFile sets it to what it used.
            ASSERT_TRUE(pane->loadFile(file, autoDetect, encoding));
            EXPECT_EQ(encoding, c.encoding);
            EXPECT_EQ(pane->getText(), P(c.text));

            // Overwritten first, so the saved bytes must come from saveFile and not from the file
            // left over from loading.
            writeBytes(file, "something else");
            ASSERT_TRUE(pane->saveFile(file, encoding));
            EXPECT_EQ(fileBytes(file), c.bytes);
        }
    }
}

// A byte that is not valid UTF-8 makes the chosen UTF-8 give way: the encoding comes back as Unix,
// and saving with it writes the same bytes.
TEST_P(InputPane, BytesTheChosenEncodingRejectsLoadAsLatin1) {
    const QString file = path("latin.ml");
    const std::string bytes = "let caf\xE9 = 1;;\n";
    writeBytes(file, bytes);
    TextEncoding encoding = TextEncoding::Utf8;
    ASSERT_TRUE(pane->loadFile(file, false, encoding));
    EXPECT_EQ(encoding, TextEncoding::Unix);
    EXPECT_EQ(pane->getText(), P("let café = 1;;\n"));
    ASSERT_TRUE(pane->saveFile(file, encoding));
    EXPECT_EQ(fileBytes(file), bytes);
}

// A text of over 300000 bytes and an empty file both load whole: as many units as bytes, since the
// text is ASCII.
TEST_P(InputPane, LoadingTakesTheWholeFile) {
    std::string big;
    while (big.size() < 300000)
        big += "let value = some_function argument;; (* comment *)\n";
    // The empty file must load successfully, leaving the pane empty.
    for (const std::string& bytes : {big, std::string()}) {
        pane = std::make_unique<CInput>(&host, GetParam().make(nullptr));
        const QString file = path("whole.ml");
        writeBytes(file, bytes);
        TextEncoding encoding = TextEncoding::Unix;
        ASSERT_TRUE(pane->loadFile(file, false, encoding));
        EXPECT_EQ(pane->textLength(), bytes.size());
        EXPECT_EQ(pane->getText(), P(bytes.c_str()));
    }
}

// A file of several megabytes comes in as a small one does, whatever the
// encoding it is judged to be in: the same text, the same encoding, and the
// same bytes written back.
TEST_P(InputPane, ALargeFileLoadsAsASmallOneInEveryEncoding) {
    // The same line repeated to 5 MiB must be detected as the one line is, read as that line over
    // and over, and save back byte for byte.
    struct Case {
        const char* name;
        const char* line;
        TextEncoding encoding;
    };
    const Case cases[] = {
        {"utf8", "let caf\xC3\xA9 = \"\xE2\x82\xAC\";; (* ligne *)\n", TextEncoding::Utf8},
        {"win", "let caf\xE9 = \"\x80\";; (* ligne *)\r\n", TextEncoding::Win},
        {"unix", "let caf\xE9 = 1;; (* ligne *)\n", TextEncoding::Unix},
        // No line end at all: one piece.
        {"one line", "let caf\xC3\xA9 = 1;; ", TextEncoding::Utf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes;
        // 5 << 20 is 5 MiB; the file holds whole lines only, so its text is a whole number of
        // copies of one line's text.
        while (bytes.size() < (std::size_t(5) << 20))
            bytes += c.line;
        const std::string small = c.line;
        for (const std::string* file : std::vector<const std::string*>{&small, &bytes}) {
            pane = std::make_unique<CInput>(&host, GetParam().make(nullptr));
            const QString name = path("large.ml");
            writeBytes(name, *file);
            TextEncoding encoding = TextEncoding::Mac;
            ASSERT_TRUE(pane->loadFile(name, true, encoding));
            EXPECT_EQ(encoding, c.encoding);
            const std::u16string text = pane->getText();
            // Every line reads as the small file's one line.
            const std::u16string line = [&] {
                CInput one(&host, GetParam().make(nullptr));
                writeBytes(name, small);
                TextEncoding e = TextEncoding::Mac;
                EXPECT_TRUE(one.loadFile(name, true, e));
                return one.getText();
            }();
            // A remainder would mean a line was cut or changed while loading in pieces.
            ASSERT_EQ(text.size() % line.size(), 0u);
            for (std::size_t at = 0; at < text.size(); at += line.size())
                ASSERT_EQ(text.compare(at, line.size(), line), 0) << at;
            ASSERT_TRUE(pane->saveFile(name, encoding));
            EXPECT_TRUE(fileBytes(name) == *file);
        }
    }
}

// A zero byte is a character like any other: a binary file renamed .ml comes
// back byte for byte, in every encoding.
TEST_P(InputPane, ZeroBytesSurviveOpeningAndSaving) {
    // A zero byte is kept through loading and saving in each encoding, with the encoding chosen or
    // detected.
    struct Case {
        const char* name;
        TextEncoding encoding;
        std::string bytes;
    };
    const std::vector<Case> cases{
        {"unix", TextEncoding::Unix,
         std::string("\x7F"
                     "ELF\0\0\x01\xE9\0let x\n\0",
                     15)},
        {"mac", TextEncoding::Mac, std::string("a\0\x8E\0\n", 5)},
        {"win", TextEncoding::Win, std::string("a\0\xE9\r\n\0b", 7)},
        {"utf8", TextEncoding::Utf8, std::string("\0caf\xC3\xA9\0\n", 9)},
    };
    for (const Case& c : cases) {
        for (bool autoDetect : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (autoDetect ? " detected" : " chosen"));
            pane = std::make_unique<CInput>(&host, GetParam().make(nullptr));
            const QString file = path("binary.ml");
            writeBytes(file, c.bytes);
            TextEncoding encoding = c.encoding;
            ASSERT_TRUE(pane->loadFile(file, autoDetect, encoding));
            writeBytes(file, "something else");
            ASSERT_TRUE(pane->saveFile(file, encoding));
            EXPECT_EQ(fileBytes(file), c.bytes);
        }
    }
}

// Appending detects the appended file's own encoding and line ends despite the UTF-8 fallback; a
// missing file returns false and leaves the text as it was.
TEST_P(InputPane, AppendingDetectsTheFileEncodingAndKeepsTheText) {
    start("(* head *)\n");
    const QString file = path("part.ml");
    writeBytes(file, "let caf\xE9\r\n");
    ASSERT_TRUE(pane->appendFile(file, TextEncoding::Utf8));
    EXPECT_EQ(pane->getText(), P("(* head *)\nlet café\n"));
    EXPECT_FALSE(pane->appendFile(path("missing.ml"), TextEncoding::Utf8));
    EXPECT_EQ(pane->getText(), P("(* head *)\nlet café\n"));
}

// Neither a missing file nor a folder loads; the encoding passed in is left as it was and the pane
// stays empty.
TEST_P(InputPane, MissingFileLeavesThePaneEmpty) {
    TextEncoding encoding = TextEncoding::Win;
    EXPECT_FALSE(pane->loadFile(path("missing.ml"), true, encoding));
    EXPECT_FALSE(pane->loadFile(folder.path(), true, encoding)) << "a folder is not a file";
    EXPECT_EQ(encoding, TextEncoding::Win);
    EXPECT_EQ(pane->textLength(), 0u);
}

// Each entry of writeFailures breaks one write call; the save must fail, leave the old content in
// place and leave no other entry in the folder.
TEST_P(InputPane, FailedSaveLeavesTheOldFileAsItWas) {
    start("let new_text = 2;;\n");
    for (const WriteFailure& c : writeFailures()) {
        SCOPED_TRACE(c.name);
        const QString file = path("kept.ml");
        writeBytes(file, "let old_text = 1;;\n");
        // Declared before breakCall, so the system calls are back at the end of each iteration.
        FileCallsGuard guard;
        c.breakCall(WriteCalls::current());
        EXPECT_FALSE(pane->saveFile(file, TextEncoding::Unix));
        EXPECT_EQ(fileBytes(file), "let old_text = 1;;\n");
        EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("kept.ml")}) << "no temporary left";
    }
    // With the guard gone the calls are the real ones again, and the same save succeeds.
    ASSERT_TRUE(pane->saveFile(path("kept.ml"), TextEncoding::Unix));
    EXPECT_EQ(fileBytes(path("kept.ml")), "let new_text = 2;;\n");
}

// Saving keeps the file's mode, including the execute and group and other bits, and writes through
// a symbolic link to its target, the link staying a link.
TEST_P(InputPane, SavingKeepsPermissionsAndLinks) {
    start("let x = 1;;\n");
    for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0755), mode_t(0666)}) {
        SCOPED_TRACE(mode);
        const QString file = path("perm.ml");
        writeBytes(file, "old");
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), mode), 0);
        ASSERT_TRUE(pane->saveFile(file, TextEncoding::Unix));
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
        // Masking with 07777 keeps the permission and special bits and drops the file type bits.
        EXPECT_EQ(info.st_mode & 07777, mode);
        EXPECT_EQ(fileBytes(file), "let x = 1;;\n");
    }

    const QString target = path("target.ml");
    const QString link = path("link.ml");
    writeBytes(target, "old");
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_TRUE(pane->saveFile(link, TextEncoding::Unix));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(fileBytes(target), "let x = 1;;\n");
}

// An empty pane saves an empty file, both over an existing one and as a new one.
TEST_P(InputPane, EmptyPaneSavesAnEmptyFile) {
    const QString file = path("empty.ml");
    writeBytes(file, "old content");
    EXPECT_TRUE(pane->saveFile(file, TextEncoding::Win));
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(fileBytes(file), "");
    EXPECT_TRUE(pane->saveFile(path("new.ml"), TextEncoding::Win));
    EXPECT_EQ(fileBytes(path("new.ml")), "");
}

TEST_P(InputPane, ClickEndsTheTypingGroupAndFocusesThePane) {
    start("");
    typeKey('a');
    pane->caretMoved = false;
    // qobject_cast gives null when the control's widget is not a scroll area; the click then goes
    // to the widget itself rather than its viewport.
    auto* area = qobject_cast<QAbstractScrollArea*>(pane->widget());
    QTest::mouseClick(area ? area->viewport() : pane->widget(), Qt::LeftButton);
    // The click must report focus to the host and count as a caret move, so the key typed after it
    // starts a second entry.
    EXPECT_EQ(host.focused, pane.get());
    EXPECT_TRUE(pane->caretMoved);
    pane->setSelection(1, 1);
    typeKey('b');
    ASSERT_EQ(pane->undoHistory.entryCount(), 2u);
    EXPECT_EQ(pane->undoHistory.entry(1).inserted, u"b");
}

// Typing merges into one undo step until something ends the group: a line
// end typed (which belongs to the line it ends), a pause, a key that moves the
// caret, a send.
TEST_P(InputPane, EachLineEndEndsTheTypingOfItsLine) {
    start("");
    // Neither the lines nor their Returns get a look in between; Return records its line end at
    // once, so each line with its line end becomes one entry.
    for (const char* line : {"let a = 1;;", "let b = 2;;"}) {
        QTest::keyClicks(pane->widget(), QString::fromUtf8(line));
        QTest::keyClick(pane->widget(), Qt::Key_Return);
    }
    typeKeys("let c");
    ASSERT_EQ(pane->getText(), P("let a = 1;;\nlet b = 2;;\nlet c"));
    const std::vector<std::u16string> undone{P("let a = 1;;\nlet b = 2;;\n"), P("let a = 1;;\n"),
                                             P("")};
    // Three undos take the text back a line at a time, each entry a Typing one; the redo puts back
    // only the first line.
    for (const std::u16string& text : undone) {
        EXPECT_EQ(undoLabel(pane->undoHistory.undoKind()), u"Annuler la frappe\tCtrl+Z");
        pane->undo();
        EXPECT_EQ(pane->getText(), text);
    }
    EXPECT_EQ(pane->undoHistory.undoKind(), UndoKind::None);
    pane->redo();
    EXPECT_EQ(pane->getText(), P("let a = 1;;\n"));
}

// "abc" is typed, the case's action comes next, then "x"; one undo either removes everything, when
// the action left the group open, or goes back to "abc".
TEST_P(InputPane, WhatEndsTheTypingGroup) {
    struct Case {
        const char* name;
        std::function<void(CInput&)> between; // between typing "abc" and "x"
        const char* typed;
        const char* afterOneUndo;
    };
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        return [=](CInput& pane) { QTest::keyClick(pane.widget(), k, modifiers); };
    };
    const std::vector<Case> cases{
        {"typing on", [](CInput&) {}, "abcx", ""},
        {"a pause",
         [](CInput& pane) {
             // A 30 ms pause limit and an 80 ms wait, so the pause is over before "x" is typed.
             pane.typingPauseMilliseconds = 30;
             QTest::qWait(80);
         },
         "abcx", "abc"},
        {"a click", [](CInput& pane) { pane.onLeftButtonUp(false); }, "abcx", "abc"},
        {"left arrow", key(Qt::Key_Left), "abxc", "abc"},
        {"home", key(Qt::Key_Home), "xabc", "abc"},
        {"ctrl+left", key(Qt::Key_Left, Qt::ControlModifier), "xabc", "abc"},
        {"shift+left selects, then typing replaces", key(Qt::Key_Left, Qt::ShiftModifier), "abx",
         "abc"},
        {"the group closed by the program", [](CInput& pane) { pane.closeTypingGroup(); }, "abcx",
         "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pane = std::make_unique<CInput>(&host, GetParam().make(nullptr));
        // No pause unless the case makes one, however slow the machine.
        pane->typingPauseMilliseconds = 60'000;
        start("");
        typeKeys("abc");
        c.between(*pane);
        typeKeys("x");
        ASSERT_EQ(pane->getText(), P(c.typed));
        pane->undo();
        EXPECT_EQ(pane->getText(), P(c.afterOneUndo));
        // When text is left after one undo, another Typing entry remains; otherwise nothing is
        // left to undo.
        EXPECT_EQ(pane->undoHistory.undoKind(),
                  *c.afterOneUndo ? UndoKind::Typing : UndoKind::None);
    }
}

// What detectChange must find, worked out from the whole texts: the previous
// text and the text now trimmed of their common prefix and suffix, and an undo
// history fed with those changes.
class WholeTextReference : public UndoTarget {
  public:
    // An undo target that answers from its own copy of the text, taken at construction, so the
    // reference history records exactly the changes worked out from whole texts.
    explicit WholeTextReference(CInput& pane) : pane(pane), text(pane.getText()) {
        // Recording on from the start, as start() leaves the pane's history.
        history.resumeRecording();
    }

    std::pair<Pos, Pos> currentSelection() override { return pane.getSelection(); }
    // Serves ranges from the stored copy, which must therefore be updated before each change is
    // recorded.
    std::u16string textRange(Pos from, Pos to) override { return text.substr(from, to - from); }
    // Left empty: the reference is compared with the pane's history but never undone itself.
    void applyEdit(Pos, Pos, const std::u16string&) override {}
    void setSelection(Pos, Pos) override {}
    void labelsChanged() override {}

    CInput& pane;
    std::u16string text;
    // Declared after pane and text, so both are set when the history is built with this target.
    UndoHistory history{*this};
};

// 400 random steps of edits by the program, typing, Enter, colouring and new groups, with looks
// now and then; after each look the pane must agree with the whole-text reference.
TEST_P(InputPane, ChangesReadFromTheChangedSpanAreThoseOfTheWholeTexts) {
    // The reference keeps no clock: a slow step must not end a group.
    pane->typingPauseMilliseconds = 600'000;
    EditSpy spy(*pane);
    start("let x = 1;;\n(* aaaa *)\nlet y = \"b\";;");
    WholeTextReference reference(*pane);
    spy.updates.clear();
    spy.carets.clear();

    // A tick's look, or Enter's own: the pane found (or not) what comparing
    // the whole texts finds, and recorded it alike.
    auto expectSameAsWholeTexts = [&](std::optional<bool> detected) {
        const std::u16string now = pane->getText();
        const std::u16string& before = reference.text;
        const std::size_t prefix = commonPrefixLength(before, now);
        // Equal texts give a prefix as long as both; anything shorter in either means a change.
        // Before "aab", now "ab": prefix 1, suffix 1, so "a" is removed at 1.
        const bool changed = prefix < before.size() || prefix < now.size();
        if (detected) {
            ASSERT_EQ(*detected, changed);
        }
        const std::size_t updates = spy.updates.size();
        if (changed) {
            const std::size_t suffix = commonSuffixLength(before, now, prefix);
            const std::u16string removed = before.substr(prefix, before.size() - suffix - prefix);
            const std::u16string inserted = now.substr(prefix, now.size() - suffix - prefix);
            ASSERT_FALSE(spy.updates.empty());
            EXPECT_EQ(spy.removed(), removed);
            EXPECT_EQ(spy.inserted(), inserted);
            const bool shrank = now.size() < before.size();
            // The colourer's update is checked against the same trimmed change: start at the
            // prefix, old end where the common suffix begins.
            EXPECT_EQ(spy.updates.back(), (EditSpy::Update{prefix, before.size() - suffix,
                                                           shrank ? before.size() - now.size()
                                                                  : now.size() - before.size(),
                                                           shrank}));
            EXPECT_EQ(spy.carets.back(), pane->getSelection().first);
            // The reference copy must be updated before recordChange, which may read earlier text
            // from it.
            reference.text = now;
            reference.history.recordChange(prefix, inserted, removed);
        }
        spy.updates.clear();
        spy.carets.clear();
        // Exactly one update per change found, none when nothing changed.
        EXPECT_EQ(updates, changed ? 1u : 0u) << "one colourer update per change found";
        // Asking one unit past the end shows the detected text ends where the current text does.
        EXPECT_EQ(pane->detectedText(0, now.size() + 1), now);
        EXPECT_EQ(pane->detectedLength(), now.size());
        ASSERT_EQ(pane->undoHistory.entryCount(), reference.history.entryCount());
        EXPECT_EQ(pane->undoHistory.doneCount(), reference.history.doneCount());
        for (std::size_t i = 0; i < reference.history.entryCount(); ++i)
            EXPECT_EQ(pane->undoHistory.entry(i), reference.history.entry(i)) << "entry " << i;
    };

    // Few distinct pieces, so that runs of the same unit make the trimmed
    // change reach past what was edited.
    const std::vector<std::u16string> pieces{P("a"), P("aa"), P("b"),  P(";;"), P("\n"),
                                             P("é"), P(" "),  u"\r\n", P("(*")};
    const std::vector<int> keys{Qt::Key_A,     Qt::Key_A,         Qt::Key_B,     Qt::Key_Semicolon,
                                Qt::Key_Space, Qt::Key_Backspace, Qt::Key_Delete};
    // Seeded by the first character of the control kind's name, so the two kinds run different
    // sequences.
    std::mt19937 random(GetParam().name[0] == 'T' ? 4242 : 2424);
    // Inclusive on both ends: below(9) has ten outcomes, so three in ten steps are looks and
    // below(1) is a coin flip.
    auto below = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n)(random);
    };
    auto randomRange = [&] {
        const Pos length = pane->textLength();
        const Pos from = below(length);
        // At most four units long and never past the end.
        return std::pair<Pos, Pos>{from, from + below(std::min<Pos>(length - from, 4))};
    };
    for (int step = 0; step < 400 && !HasFatalFailure(); ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        switch (below(9)) {
        case 0:
        case 1: { // the program replaces, straight through the control or through the pane
            const auto [from, to] = randomRange();
            std::u16string text;
            for (std::size_t n = below(3); n > 0; --n)
                text += pieces[below(pieces.size() - 1)];
            // Straight through the control the pane learns of the change only at the next look;
            // through the pane it goes by its own replaceRange.
            if (below(1) == 0)
                pane->editorControl().replaceRange(from, to - from, text, 0);
            else
                pane->replaceRange(from, to - from, text, 0);
            break;
        }
        case 2:
        case 3: { // the user types over a caret or a selection
            const auto [from, to] = randomRange();
            pane->setSelection(from, below(1) == 0 ? from : to);
            for (std::size_t n = 1 + below(2); n > 0; --n)
                QTest::keyClick(pane->widget(), Qt::Key(keys[below(keys.size() - 1)]));
            break;
        }
        case 4: // Enter records its line end at once, and ends the group
            // Two independent draws, so the selection may run backwards.
            pane->setSelection(below(pane->textLength()), below(pane->textLength()));
            QTest::keyClick(pane->widget(), Qt::Key_Return);
            expectSameAsWholeTexts(std::nullopt);
            // Return ends the pane's group, so the reference starts a new one to keep the merging
            // the same.
            reference.history.beginAction(UndoKind::Typing);
            break;
        case 5: { // colours change no text
            const auto [from, to] = randomRange();
            // Colours and phrase backgrounds change no text, so the next look must not find a
            // change from them.
            pane->setTextColour(from, to - from, 0x0000FF);
            pane->refreshPhrase();
            break;
        }
        case 6: // a new group starts
            pane->undoHistory.beginAction(UndoKind::Typing);
            reference.history.beginAction(UndoKind::Typing);
            break;
        default: // the tick
            expectSameAsWholeTexts(pane->detectChange());
            pane->refreshPhrase();
            break;
        }
    }
    expectSameAsWholeTexts(pane->detectChange());
    // Over six entries shows the random edits were seen and recorded.
    EXPECT_GT(reference.history.entryCount(), 5u) << "the edits were seen";
}

// Several edits between two looks, made through the control as the program or
// a keyboard would: what the pane finds is what comparing the whole texts
// finds, however the edits lie against each other, whatever characters stand
// beside them (one to four UTF-8 bytes with Scintilla, one or two UTF-16
// units with the text-edit control); before the look it reads back the text as
// it stood; undo and redo go back and forth between the two texts.
TEST_P(InputPane, EditsBetweenTwoLooksAreFoundAsTheWholeTextsDifferAndUndoneAlike) {
    // Positions and counts are in characters of the human text, converted to pane units through P
    // before use.
    struct Edit {
        int at;           // in characters of the text as it stands; from the end when negative
        int removed;      // characters
        const char* text; // put in their place, or
        int key;          // typed at `at` when not 0
    };
    struct Case {
        const char* name;
        const char* before;
        std::vector<Edit> edits;
    };
    const char* phrases = "let x = 1;;\nlet y = \"é\";;";
    const std::vector<Case> cases{
        {"two edits apart", phrases, {{4, 1, "é", 0}, {16, 1, "日本", 0}}},
        {"a later edit before an earlier one", phrases, {{16, 1, "€", 0}, {2, 3, "", 0}}},
        {"a later edit over an earlier one", phrases, {{5, 0, "abc", 0}, {4, 3, "Z", 0}}},
        {"a later edit around an earlier one", phrases, {{8, 1, "ü", 0}, {3, 9, "𝄞", 0}}},
        {"a later edit inside an earlier one", phrases, {{3, 2, "(* a *)", 0}, {6, 1, "€", 0}}},
        {"typing after edits on both sides",
         phrases,
         {{2, 0, "é", 0},
          {-3, 0, "€", 0},
          {10, 0, nullptr, Qt::Key_Backspace},
          {10, 0, nullptr, Qt::Key_A}}},
        {"deletions at both ends", "é;;x€", {{0, 1, "", 0}, {-1, 1, "", 0}}},
        {"the last characters deleted by keys",
         "let 𝄞 = \"€\"",
         {{-1, 0, nullptr, Qt::Key_Backspace}, {-1, 0, nullptr, Qt::Key_Backspace}}},
        {"everything removed, then typed", phrases, {{0, -1, "", 0}, {0, 0, nullptr, Qt::Key_B}}},
        {"a character for one of the same lead byte", "aé€𝄞b", {{1, 1, "è", 0}}},
        {"a character for one of another length", "aé€𝄞b", {{2, 1, "é", 0}, {3, 2, "€", 0}}},
        {"a character typed into a run of the same", "aaaa;;", {{2, 0, "a", 0}, {0, 0, "a", 0}}},
        {"a four-byte character between two edits", "x𝄞y", {{3, 1, "", 0}, {0, 1, "", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pane = std::make_unique<CInput>(&host, GetParam().make(nullptr));
        start(c.before);
        EditSpy spy(*pane);
        // The model follows each edit in human characters, so after the edits P(model) must equal
        // the pane's text.
        std::u16string model = u(c.before);
        const std::u16string before = pane->getText();
        for (const Edit& e : c.edits) {
            // A negative at counts back from the end; a negative removed takes everything to the
            // end.
            const int at = e.at < 0 ? int(model.size()) + e.at : e.at;
            const int removed = e.removed < 0 ? int(model.size()) - at : e.removed;
            // The pane position is the unit length of what stands before it: in a byte pane each
            // "é" before it counts two.
            const Pos position = P(model.substr(0, at)).size();
            if (e.key != 0) {
                pane->editorControl().setSelection(position, position);
                QTest::keyClick(pane->widget(), Qt::Key(e.key));
                if (e.key == Qt::Key_Backspace) {
                    // One character back, a surrogate pair whole.
                    const int back = at >= 2 && QChar::isLowSurrogate(model[at - 1]) ? 2 : 1;
                    model.erase(at - back, back);
                } else {
                    // Qt's letter keys are consecutive, so Key_B types "b".
                    model.insert(at, 1, char16_t(u'a' + (e.key - Qt::Key_A)));
                }
            } else {
                // The removed length is converted the same way, so a four-byte character is
                // replaced whole in a byte pane.
                const Pos length = P(model.substr(at, removed)).size();
                pane->editorControl().replaceRange(position, length, P(e.text), 0);
                model.replace(at, removed, u(e.text));
            }
        }
        const std::u16string after = pane->getText();
        ASSERT_EQ(after, P(model));
        // Before the look the pane still reads the text as of the last look, though the control
        // already holds the new one.
        EXPECT_EQ(pane->detectedText(0, before.size() + 1), before) << "the text as last detected";
        EXPECT_EQ(pane->detectedLength(), before.size());

        ASSERT_TRUE(pane->detectChange());
        const std::size_t prefix = commonPrefixLength(before, after);
        const std::size_t suffix = commonSuffixLength(before, after, prefix);
        // However many edits came between two looks, one edit is announced, from the common prefix
        // to the common suffix of the two texts.
        ASSERT_EQ(spy.edits.size(), 1u) << "one edit announced";
        EXPECT_EQ(spy.edits.back().position, prefix);
        EXPECT_EQ(spy.removed(), before.substr(prefix, before.size() - suffix - prefix));
        EXPECT_EQ(spy.inserted(), after.substr(prefix, after.size() - suffix - prefix));
        EXPECT_EQ(pane->detectedText(0, after.size()), after);
        // The terminators followed the change.
        const Pos caret = pane->getSelection().first;
        // The pane's terminator bookkeeping, followed through the change, must give the phrase
        // that the free findPhrase finds in the whole text.
        pane->findPhrase();
        const PhraseBounds want = findPhrase(after, caret, caret, pane->tailPhrase);
        EXPECT_EQ(std::pair(pane->phraseStart, pane->phraseEnd),
                  std::pair(want.phraseStart, want.phraseEnd));

        // The edits between the two looks form one entry, so a single undo returns to the earlier
        // text and a redo to the later one.
        ASSERT_EQ(pane->undoHistory.entryCount(), 1u);
        pane->undo();
        EXPECT_EQ(pane->getText(), before);
        EXPECT_EQ(pane->detectedText(0, before.size()), before);
        pane->redo();
        EXPECT_EQ(pane->getText(), after);
        // A redo's change is already known to the pane, so the look after it finds nothing.
        EXPECT_FALSE(pane->detectChange());
        pane->undo();
        EXPECT_EQ(pane->getText(), before);
    }
}

// A long paste is one entry that undo takes back and redo puts back whole,
// while the pane lets go of its own copy of it once recorded.
TEST_P(InputPane, ALargePasteIsOneEntryUndoneAndRedoneWhole) {
    // Distinct numbered lines with multi-unit characters, over 400000 bytes, pasted over the "a"
    // of "let a".
    std::string big;
    for (int i = 0; big.size() < 400000; ++i)
        big += "let é" + std::to_string(i) + " = \"€𝄞\";;\n";
    start("let a = 1;;\n");
    QApplication::clipboard()->setText(QString::fromStdString(big));
    pane->setSelection(4, 5);
    pane->pasteClipboard();
    const std::u16string pasted = P(big.c_str());
    const std::u16string after = P(("let " + big + " = 1;;\n").c_str());
    ASSERT_EQ(pane->getText(), after);
    ASSERT_EQ(pane->undoHistory.entryCount(), 1u);
    EXPECT_EQ(pane->undoHistory.entry(0).inserted, pasted);
    EXPECT_EQ(pane->undoHistory.entry(0).removed, P("a"));
    // Once recorded, the pane's own held copy of the change is at most 64 KiB, though the paste is
    // far longer.
    EXPECT_LE(pane->heldChangeCapacity(), 64u * 1024) << "the pasted text let go";

    // Typing on merges into a new entry; then both go back.
    typeKey('z');
    pane->undo();
    EXPECT_EQ(pane->getText(), after);
    pane->undo();
    EXPECT_EQ(pane->getText(), P("let a = 1;;\n"));
    pane->redo();
    EXPECT_EQ(pane->getText(), after);
    const Pos caret = pane->getSelection().first;
    pane->findPhrase();
    EXPECT_EQ(pane->phraseEnd, findPhrase(after, caret, caret, false).phraseEnd);
    // The last eleven units, the end of the pasted text and what followed the "a", read back as
    // the pane's detected text after the redo; they are ASCII, so the count is the same in both
    // panes.
    EXPECT_EQ(pane->detectedText(after.size() - 11, after.size()), P("\";;\n = 1;;\n"));
}

// The pane keeps the text's terminators up to date through its edits rather
// than scanning the text for each phrase: after any edits, typed or by the
// program, the phrase it finds is the one a scan of the whole text finds.
// Quotes, comments, character literals and lone semicolons make terminators
// appear and vanish far from the edit.
TEST_P(InputPane, ThePhraseAfterRandomEditsIsTheOneAScanOfTheWholeTextFinds) {
    // Terminators inside strings, comments and a character literal, so an edit can make them count
    // or stop counting far from where it was made.
    std::string source;
    while (source.size() < 4000)
        source += "let s = \"a;;b\" (* ;; *) and c = ';' in f s c;;\n";
    start(source.c_str());
    const std::vector<std::u16string> pieces{
        P(";;"), P(";"),    P("\""), P("(*"), P("*)"), P("'"), P("'\"'"),
        P("\\"), P("let "), P("\n"), P("é"),  P("("),  P("*"), P("x"),
    };
    const std::vector<int> keys{Qt::Key_Semicolon, Qt::Key_QuoteDbl,  Qt::Key_Apostrophe,
                                Qt::Key_ParenLeft, Qt::Key_Asterisk,  Qt::Key_ParenRight,
                                Qt::Key_A,         Qt::Key_Backspace, Qt::Key_Delete};
    std::mt19937 random(GetParam().name[0] == 'T' ? 77 : 78);
    auto below = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n)(random);
    };
    // A position before a whole character: a cut UTF-8 sequence is not text.
    auto characterStart = [&](Pos at) {
        // In a byte pane, units 0xFF80 to 0xFFBF are UTF-8 continuation bytes; stepping back over
        // them puts the position at the start of a character.
        const std::u16string text = pane->getText();
        while (pane->usesBytes() && at > 0 && at < text.size() && text[at] >= 0xFF80 &&
               (text[at] & 0xC0) == 0x80)
            --at;
        return at;
    };
    for (int step = 0; step < 300 && !HasFatalFailure(); ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const Pos at = characterStart(below(pane->textLength()));
        if (below(2) == 0) {
            pane->setSelection(at, at);
            QTest::keyClick(pane->widget(), Qt::Key(keys[below(keys.size() - 1)]));
        } else {
            // The end is adjusted too, so a replacement never cuts a character at either side.
            const Pos end = characterStart(std::min<Pos>(pane->textLength(), at + below(3)));
            pane->replaceRange(at, end - at, pieces[below(pieces.size() - 1)], 0);
        }
        // Half the time no look follows, so several edits pile up before the next one.
        if (below(2) == 0) continue;
        pane->detectChange();
        const Pos from = below(pane->textLength());
        const Pos to = below(2) == 0 ? from : below(pane->textLength());
        pane->setSelection(from, to);
        // The selection is read back from the pane, and the reference is fed what the pane holds.
        const auto [selStart, selEnd] = pane->getSelection();
        pane->refreshPhrase();
        const std::u16string text = pane->getText();
        const PhraseBounds want =
            findPhrase(text, selStart, selectionReach(text, selStart, selEnd), pane->tailPhrase);
        ASSERT_EQ(pane->phraseStart, want.phraseStart);
        ASSERT_EQ(pane->phraseEnd, want.phraseEnd);
        ASSERT_EQ(pane->lastTerminatorEnd, want.lastTerminatorEnd);
        ASSERT_EQ(pane->tailPhrase, want.tailPhrase);
    }
}

// A real control that counts what the pane reads of its text; without spans it
// stands for a control that keeps no account of its changes.
class ReadCountingControl : public EditorControl {
  public:
    // Forwards everything to a real control; with reportsSpans false, change taking falls back to
    // the base EditorControl's versions, standing for a control that keeps no account of its
    // changes.
    ReadCountingControl(std::unique_ptr<EditorControl> inner, bool reportsSpans)
        : inner(std::move(inner)), reportsSpans(reportsSpans) {}

    // Counts whole-text reads; a control with spans should need none to find an edit.
    std::u16string getText() override {
        ++wholeReads;
        return inner->getText();
    }
    // Adds up every unit returned, so a test can bound what one look reads.
    std::u16string getTextRange(Pos start, Pos length) override {
        std::u16string range = inner->getTextRange(start, length);
        unitsRead += range.size();
        return range;
    }
    // With losesTrack set, a change found is widened to the whole text and its old text dropped.
    // After a 22-unit text gets "zz" over one unit, the span is {0, 22, 23}.
    std::optional<TakenChange> takeChange() override {
        std::optional<TakenChange> change =
            reportsSpans ? inner->takeChange() : EditorControl::takeChange();
        if (losesTrack && change) {
            change->span = ChangedSpan{0, lengthBefore, inner->textLength()};
            change->oldText.reset();
        }
        // Taken on every call, so it is the length as of the previous take, which the lost-track
        // span reports as removed.
        lengthBefore = inner->textLength();
        return change;
    }
    // Counted like the range reads, since the pane can read the old text through it.
    std::u16string textAtTake(Pos from, Pos to) override {
        std::u16string range =
            reportsSpans ? inner->textAtTake(from, to) : EditorControl::textAtTake(from, to);
        unitsRead += range.size();
        return range;
    }
    Pos lengthAtTake() override {
        return reportsSpans ? inner->lengthAtTake() : EditorControl::lengthAtTake();
    }

    QWidget* widget() override { return inner->widget(); }
    bool usesBytes() const override { return inner->usesBytes(); }
    std::u16string newline() const override { return inner->newline(); }
    void setEvents(EditorEvents* events) override { inner->setEvents(events); }
    Pos textLength() override { return inner->textLength(); }
    Pos caretPos() override { return inner->caretPos(); }
    std::pair<Pos, Pos> getSelection() override { return inner->getSelection(); }
    void setSelection(Pos start, Pos end) override { inner->setSelection(start, end); }
    void selectAll() override { inner->selectAll(); }
    Pos lineFromPos(Pos position) override { return inner->lineFromPos(position); }
    Pos lineStart(Pos line) override { return inner->lineStart(line); }
    Pos firstVisiblePos() override { return inner->firstVisiblePos(); }
    Pos lastVisiblePos() override { return inner->lastVisiblePos(); }
    std::uint64_t editCount() const override { return inner->editCount(); }
    void replaceRange(Pos start, Pos length, const std::u16string& text, Colour colour) override {
        inner->replaceRange(start, length, text, colour);
    }
    void cutToClipboard() override { inner->cutToClipboard(); }
    void copyToClipboard() override { inner->copyToClipboard(); }
    void pasteFromClipboard() override { inner->pasteFromClipboard(); }
    void setReadOnly(bool on) override { inner->setReadOnly(on); }
    void focus() override { inner->focus(); }
    void ensureCaretVisible() override { inner->ensureCaretVisible(); }
    void freezeRedraw() override { inner->freezeRedraw(); }
    void thawRedraw() override { inner->thawRedraw(); }
    void repaint() override { inner->repaint(); }
    void setFont(const QFont& font) override { inner->setFont(font); }
    void setTabs(int pointSize, int tabWidth) override { inner->setTabs(pointSize, tabWidth); }
    void setUseTabs(bool on) override { inner->setUseTabs(on); }
    void setWordWrap(bool on) override { inner->setWordWrap(on); }
    void setBackground(Colour colour) override { inner->setBackground(colour); }
    Colour background() const override { return inner->background(); }
    void applyColours(const std::vector<Colour>& table, unsigned colourCount,
                      Colour selectionBackground) override {
        inner->applyColours(table, colourCount, selectionBackground);
    }
    void setTextColour(Pos start, Pos length, Colour colour) override {
        inner->setTextColour(start, length, colour);
    }
    void setBackColour(Pos start, Pos length, Colour colour) override {
        inner->setBackColour(start, length, colour);
    }
    void clearBackColour(Pos start, Pos length) override { inner->clearBackColour(start, length); }

    // Owns the real control that every call goes to.
    std::unique_ptr<EditorControl> inner;
    bool reportsSpans;
    // Reports the whole text changed, and cannot tell what it held.
    bool losesTrack = false;
    // Zero until the first take.
    Pos lengthBefore = 0;
    int wholeReads = 0;
    std::size_t unitsRead = 0;
};

// A control that lost track of its changes cannot say what they removed: the
// pane takes the whole text as replaced, and the history, which could only put
// back text nobody knows, starts afresh while recording goes on.
TEST_P(InputPane, AControlThatLostTrackLeavesTheTextAsItIsAndAFreshHistory) {
    // Losing track leaves the text as the control holds it, empties the history and the error
    // marks, keeps recording on, and later typing is recorded and undone as usual.
    auto counting = std::make_unique<ReadCountingControl>(GetParam().make(nullptr), true);
    ReadCountingControl* control = counting.get();
    pane = std::make_unique<CInput>(&host, std::move(counting));
    start("let x = 1;;\nlet y = 2;;");
    // Marks the "y", which the pane can no longer place once the whole text counts as replaced.
    pane->addErrorMark({16, 17, false, u"erreur", 0});
    typeKey('a');
    ASSERT_EQ(pane->undoHistory.entryCount(), 1u);

    control->losesTrack = true;
    pane->editorControl().replaceRange(4, 1, P("zz"), 0);
    ASSERT_TRUE(pane->detectChange());
    control->losesTrack = false;
    const std::u16string text = pane->getText();
    EXPECT_EQ(text, P("let zz = 1;;\nlet y = 2;;a"));
    EXPECT_EQ(pane->detectedText(0, text.size()), text);
    EXPECT_EQ(pane->undoHistory.entryCount(), 0u);
    EXPECT_FALSE(pane->undoHistory.isSuspended());
    EXPECT_TRUE(pane->marks().empty()) << "the marked text is gone as far as the pane knows";
    pane->setSelection(3, 3);
    pane->findPhrase();
    // The phrase is found in the new text: "let zz = 1;;" ends at 12.
    EXPECT_EQ(std::pair(pane->phraseStart, pane->phraseEnd), std::pair(Pos(0), Pos(12)));

    pane->setSelection(0, 0);
    typeKey('b');
    ASSERT_EQ(pane->undoHistory.entryCount(), 1u);
    pane->undo();
    // The undo goes back only to the reset text, since the history started afresh.
    EXPECT_EQ(pane->getText(), text);
}

// Hears the pane's edits at one stage, after the pane's own listener of that
// stage and before those of the next, and notes what the pane's listeners
// have done by then.
struct StageSpy : EditListener {
    // A snapshot of one stage's view: the edit heard, the history's size and last inserted text,
    // the marks, and whether a recolour is pending.
    struct Heard {
        EditNotifier::Stage stage;
        EditSpy::Edit edit;
        std::size_t historyEntries;
        std::u16string lastEntryInserted;
        std::vector<ErrorMark> marks;
        bool recolourPending;
    };

    StageSpy(CInput& pane, EditNotifier::Stage stage, std::vector<Heard>& log)
        : pane(pane), stage(stage), log(log), subscription(pane.edits(), *this, stage) {}

    // Reads the pane's state while the announcement is at this stage, so comparing snapshots shows
    // which listener changed what, and when.
    void textEdited(const TextEdit& e) override {
        const UndoHistory& history = pane.undoHistory;
        const std::size_t entries = history.entryCount();
        log.push_back(
            {stage,
             {e.position, e.removed, e.inserted, e.oldLength(), e.newLength, e.textKnown(),
              e.removedText ? *e.removedText : u"", e.insertedText ? *e.insertedText : u""},
             entries,
             entries > 0 ? history.entry(entries - 1).inserted : u"",
             pane.marks().all(),
             pane.syntaxColourer().ranges().recolourPending()});
    }

    CInput& pane;
    EditNotifier::Stage stage;
    std::vector<Heard>& log;
    EditSubscription subscription;
};

// The pane announces each edit it finds once: every stage hears it once, in the
// order of EditStage, with where it lies, the two lengths and, when the control
// could tell, its texts. Between the stages the pane's own listeners act in
// that order: the history records before the error marks move, and these
// before the colourer hears of it. The same for typing, a paste, a replace-all,
// an undo and the reset after the control lost track.
TEST_P(InputPane, EveryListenerHearsEachEditOnceStageByStage) {
    auto counting = std::make_unique<ReadCountingControl>(GetParam().make(nullptr), true);
    ReadCountingControl* control = counting.get();
    pane = std::make_unique<CInput>(&host, std::move(counting));
    // In the order expected; log is indexed by the stage constants, which must match their
    // position in this list.
    const std::vector<EditNotifier::Stage> stages{CInput::TerminatorStage, CInput::HighlightStage,
                                                  CInput::HistoryStage,    CInput::ErrorMarkStage,
                                                  CInput::FollowerStage,   CInput::ColouringStage};
    // Five own listeners for six stages: FollowerStage has none of the pane's.
    const std::size_t ownListeners = pane->edits().listenerCount();
    EXPECT_EQ(ownListeners, 5u) << "terminators, highlight, history, error marks, colourer";
    std::vector<StageSpy::Heard> log;
    std::vector<std::unique_ptr<StageSpy>> spies;
    // Subscribed last stage first: the stage, not the order of subscription,
    // decides who hears first.
    for (auto stage = stages.rbegin(); stage != stages.rend(); ++stage)
        spies.push_back(std::make_unique<StageSpy>(*pane, *stage, log));
    EXPECT_EQ(pane->edits().listenerCount(), ownListeners + stages.size());

    // ASCII text, the same positions on both controls.
    start("ab--cd;;\nlet a = a;;");
    // Marks the last "a" at 17, which the typing moves and the replace-all removes.
    pane->addErrorMark({17, 18, false, u"erreur", 0});
    pane->undoHistory.beginAction(UndoKind::Typing);

    struct Want {
        EditSpy::Edit edit;
        bool recorded;    // the history took it as a new entry or merged it
        bool marksChange; // the error marks moved or went
    };
    // Checks that each stage heard the same edit once and in order, then which stage first shows
    // the history's and the marks' changes, and that the colourer heard last.
    const auto expectHeardOnce = [&](const Want& want) {
        ASSERT_EQ(log.size(), stages.size()) << "each stage heard the edit once";
        for (std::size_t i = 0; i < stages.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "stage " << stages[i]);
            EXPECT_EQ(log[i].stage, stages[i]) << "in the order of the stages";
            EXPECT_EQ(log[i].edit, want.edit);
        }
        const auto& before = log.front();
        const auto& afterHistory = log[CInput::HistoryStage];
        // Nothing of the history moved before its stage, all of it at it.
        EXPECT_EQ(log[CInput::HighlightStage].historyEntries, before.historyEntries);
        EXPECT_EQ(log[CInput::HighlightStage].lastEntryInserted, before.lastEntryInserted);
        // A merged edit changes the last entry's inserted text without adding an entry, so either
        // difference counts as recorded.
        EXPECT_EQ(std::tie(afterHistory.historyEntries, afterHistory.lastEntryInserted) !=
                      std::tie(before.historyEntries, before.lastEntryInserted),
                  want.recorded);
        for (std::size_t i = CInput::HistoryStage; i < stages.size(); ++i) {
            EXPECT_EQ(log[i].historyEntries, afterHistory.historyEntries);
            EXPECT_EQ(log[i].lastEntryInserted, afterHistory.lastEntryInserted);
        }
        // The marks moved at their stage, after the history's.
        for (std::size_t i = 0; i < CInput::ErrorMarkStage; ++i)
            EXPECT_EQ(log[i].marks, before.marks);
        EXPECT_EQ(log[CInput::ErrorMarkStage].marks != before.marks, want.marksChange);
        EXPECT_EQ(log.back().marks, log[CInput::ErrorMarkStage].marks);
        EXPECT_EQ(log.back().marks, pane->marks().all());
        // The colourer last.
        for (std::size_t i = 0; i < CInput::ColouringStage; ++i)
            EXPECT_FALSE(log[i].recolourPending) << "stage " << i << " before the colourer";
        EXPECT_TRUE(log.back().recolourPending) << "the colourer heard it";
        log.clear();
    };
    // Each action starts with the colourer's paint done, no recolour pending.
    const auto settle = [&] {
        EXPECT_FALSE(pane->detectChange());
        pane->refreshColouring();
        ASSERT_FALSE(pane->syntaxColourer().ranges().recolourPending());
        log.clear();
    };

    {
        SCOPED_TRACE("typing");
        settle();
        pane->setSelection(0, 0);
        ASSERT_TRUE(typeKey('x'));
        // "x" at 0 grows the text from 20 to 21 units, and the mark moves from 17 to 18.
        expectHeardOnce({{0, 0, 1, 20, 21, true, u"", u"x"}, true, true});
        EXPECT_EQ(pane->marks().all().at(0).start, 18u);
        EXPECT_FALSE(pane->detectChange());
        EXPECT_TRUE(log.empty()) << "nothing new, nothing announced";
    }
    {
        SCOPED_TRACE("a paste");
        settle();
        QApplication::clipboard()->setText(QStringLiteral("XYZ"));
        pane->setSelection(3, 5);
        pane->pasteClipboard();
        // "XYZ" over "--" at 3: two removed, three inserted, 21 to 22 units.
        expectHeardOnce({{3, 2, 3, 21, 22, true, u"--", u"XYZ"}, true, true});
        EXPECT_EQ(pane->getText(), P("xabXYZcd;;\nlet a = a;;"));
    }
    {
        SCOPED_TRACE("a replace-all");
        settle();
        pane->replaceAllFromDialog(u"a", u"bb", FindDown | FindWholeWord | FindMatchCase);
        ASSERT_EQ(pane->getText(), P("xabXYZcd;;\nlet bb = bb;;"));
        // The replacements are one edit, the first to the last one, and the
        // mark on the second "a" is gone.
        expectHeardOnce({{15, 5, 7, 22, 24, true, u"a = a", u"bb = bb"}, true, true});
        EXPECT_TRUE(pane->marks().empty());
    }
    {
        SCOPED_TRACE("an undo");
        settle();
        // Lies outside the undone span 15 to 22, so the marks are expected not to change.
        pane->addErrorMark({1, 2, true, u"attention", 0});
        const std::size_t entries = pane->undoHistory.entryCount();
        pane->undo();
        // The history applies it, and the edit found is not recorded again.
        expectHeardOnce({{15, 7, 5, 24, 22, true, u"bb = bb", u"a = a"}, false, false});
        EXPECT_EQ(pane->undoHistory.entryCount(), entries);
    }
    {
        SCOPED_TRACE("a reset after the control lost track");
        settle();
        control->losesTrack = true;
        pane->editorControl().replaceRange(0, 1, P("zz"), 0);
        ASSERT_TRUE(pane->detectChange());
        control->losesTrack = false;
        // The history started afresh before the announcement, which has no
        // texts: the whole text counts as replaced.
        EXPECT_EQ(log.front().historyEntries, 0u);
        // The span from the wrapped control: the 22 old units removed and 23 inserted at 0, texts
        // unknown, not recorded, marks gone.
        expectHeardOnce({{0, 22, 23, 22, 23, false, u"", u""}, false, true});
        EXPECT_TRUE(pane->marks().empty());
    }

    // Destroying the spies ends their subscriptions, leaving only the pane's own listeners.
    spies.clear();
    EXPECT_EQ(pane->edits().listenerCount(), ownListeners) << "the spies' subscriptions ended";
}

// Five edits one after another in a text of over 200000 units: with spans the look reads no whole
// text and at most 4096 units; without them, exactly one whole read per look.
TEST_P(InputPane, AnEditInALongTextIsFoundByReadingWhatChangedOnly) {
    std::string lines;
    while (lines.size() < 200000)
        lines += "let rec longueur = function [] -> 0 | _ :: reste -> 1 + longueur reste;;\n";
    // All bits set, a position no text reaches, standing for the text's current length.
    constexpr Pos atTheEnd = ~Pos(0);
    struct Edit {
        const char* name;
        Pos caret;
        int key;             // typed at the caret, or
        const char* replace; // put over [caret, caret + 3) by the program
        Pos at;              // where the change is found
        const char* removed;
        const char* inserted;
    };
    // Each line is 73 positions long, the first one becomes one longer.
    const std::vector<Edit> edits{
        {"typed at the start", 0, Qt::Key_X, nullptr, 0, "", "x"},
        {"typed in the middle", 100001, Qt::Key_Y, nullptr, 100001, "", "y"},
        {"deleted at the end", atTheEnd, Qt::Key_Backspace, nullptr, atTheEnd, "\n", ""},
        {"replaced by the program", 5, 0, "fun", 5, "rec", "fun"},
        // Typed between the two ";" of ";;": the change is found after the run.
        {"typed into a run", 72, Qt::Key_Semicolon, nullptr, 73, "", ";"},
    };
    for (bool reportsSpans : {true, false}) {
        SCOPED_TRACE(reportsSpans ? "control with spans" : "control without spans");
        auto counting =
            std::make_unique<ReadCountingControl>(GetParam().make(nullptr), reportsSpans);
        ReadCountingControl* control = counting.get();
        pane = std::make_unique<CInput>(&host, std::move(counting));
        // What the pane reads to find and announce an edit is measured: the
        // colourer, whose lexing its own tests and benchmark measure, is left
        // out of the announcement.
        pane->edits().unsubscribe(pane->syntaxColourer());
        EditSpy spy(*pane);
        start(lines.c_str());
        for (const Edit& e : edits) {
            SCOPED_TRACE(e.name);
            const Pos caret = e.caret == atTheEnd ? pane->textLength() : e.caret;
            // Each edit its own group: merged with one far away, it would
            // read the text between the two, which the merged entry holds.
            pane->undoHistory.beginAction(UndoKind::Typing);
            // Counters reset per edit, so each bound applies to one look.
            control->wholeReads = 0;
            control->unitsRead = 0;
            if (e.replace) {
                pane->replaceRange(caret, 3, P(e.replace), 0);
            } else {
                pane->setSelection(caret, caret);
                QTest::keyClick(pane->widget(), Qt::Key(e.key));
            }
            ASSERT_TRUE(pane->detectChange());
            if (reportsSpans) {
                EXPECT_EQ(control->wholeReads, 0);
                // The change, a short look past it, and the terminators'
                // rescan of the stretch around it.
                EXPECT_LE(control->unitsRead, 4096u) << "not the text's 200 000 units";
            } else {
                EXPECT_EQ(control->wholeReads, 1);
            }
            // The Backspace at the end removes the final line end, found at the new length.
            EXPECT_EQ(spy.updates.back().start, e.at == atTheEnd ? pane->textLength() : e.at);
            EXPECT_EQ(spy.removed(), P(e.removed));
            EXPECT_EQ(spy.inserted(), P(e.inserted));
            // After each look the pane's detected copy matches the whole text.
            EXPECT_EQ(pane->detectedText(0, pane->textLength()), pane->getText());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Controls, InputPane, ::testing::ValuesIn(controlKinds),
                         [](const ::testing::TestParamInfo<ControlKind>& info) {
                             return std::string(info.param.name);
                         });

// The prefix and suffix lengths around positions at and next to multiples of 256 and at both ends,
// for one unit replaced and for two inserted.
TEST(TextComparison, PrefixAndSuffixAcrossCompareBlocks) {
    std::u16string base;
    // A 23-letter cycle, so the change can only match where it stands, not on repeated text
    // nearby.
    for (int i = 0; i < 2000; ++i)
        base.push_back(char16_t(u'a' + i % 23));
    for (std::size_t at : {std::size_t(0), std::size_t(1), std::size_t(255), std::size_t(256),
                           std::size_t(257), std::size_t(1000), std::size_t(1999)}) {
        SCOPED_TRACE(at);
        std::u16string changed = base;
        changed[at] = u'#';
        EXPECT_EQ(commonPrefixLength(base, changed), at);
        // A replaced unit leaves everything after it as the common suffix; an insertion leaves all
        // of the base after the prefix.
        EXPECT_EQ(commonSuffixLength(base, changed, at), base.size() - at - 1);
        std::u16string inserted = base;
        inserted.insert(at, u"##");
        EXPECT_EQ(commonPrefixLength(base, inserted), at);
        EXPECT_EQ(commonSuffixLength(base, inserted, at), base.size() - at);
    }
    EXPECT_EQ(commonPrefixLength(base, base), base.size());
    // The third argument is the prefix, and the suffix may not reach into it: after four common
    // units "aaaa" has none left, so 0; with no prefix "xaaaa" and "aaaa" share four.
    EXPECT_EQ(commonSuffixLength(u"aaaa", u"aaaaa", 4), 0u);
    EXPECT_EQ(commonSuffixLength(u"xaaaa", u"aaaa", 0), 4u);
}

} // namespace
