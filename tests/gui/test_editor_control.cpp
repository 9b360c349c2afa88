// One contract for both edit controls. What differs by convention (bytes or
// UTF-16 units, "\n" or "\r" line ends, Scintilla's style groups) is written
// once, in the helpers of the fixture.

#include "panes/EditorControl.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QImage>
#include <QSet>
#include <QLineEdit>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace ombrexa;

namespace {

// Every call of a handler, in order, with the text length at that moment for
// typed characters: handlers must run before the control acts.
class RecordingEvents : public EditorEvents {
  public:
    // Set by the fixture before the events are handed to the control, so that onChar can read the
    // text length from the very first key.
    EditorControl* control = nullptr;
    // Handlers append plain strings in call order; tests compare the whole sequence or look for
    // one entry with saw().
    std::vector<std::string> log;

    void onKeyDown() override { log.push_back("down"); }
    void onKeyUp() override { log.push_back("up"); }
    void onCaretKey() override { log.push_back("caret key"); }
    // Records the character code with the length as it is inside the handler. "char 97 at length
    // 0" after typing into empty text shows that the handler ran before the character went in.
    void onChar(char16_t ch) override {
        log.push_back("char " + std::to_string(int(ch)) + " at length " +
                      std::to_string(control->textLength()));
    }
    void onEnter() override { log.push_back("enter"); }
    void onKeypadEnter() override { log.push_back("keypad enter"); }
    void onLeftButtonUp(bool ctrlHeld) override {
        log.push_back(ctrlHeld ? "left up with ctrl" : "left up");
    }
    void onFocusIn() override { log.push_back("focus"); }
    void onDoubleClick() override { log.push_back("double click"); }
    // Logs the position asked about and answers a message only for positions 0 to 10, and an empty
    // string further on. The tooltip test reads the message back from QToolTip.
    std::u16string toolTipAt(Pos position) override {
        log.push_back("tooltip at " + std::to_string(position));
        return position <= 10 ? u"Erreur de syntaxe." : u"";
    }

    // Linear search for an exact entry. Order and repeats are ignored, so tests that care about
    // order compare the whole log.
    bool saw(const std::string& entry) const {
        return std::find(log.begin(), log.end(), entry) != log.end();
    }
};

// One parameter of the contract: a printable name and a factory that builds the control inside a
// parent widget. The Scintilla factory may return null, and the fixture checks for that.
struct ControlKind {
    const char* name;
    std::unique_ptr<EditorControl> (*create)(QWidget*);
};

// Lets gtest print the parameter by its name in failure messages rather than as raw bytes.
void PrintTo(const ControlKind& kind, std::ostream* out) {
    *out << kind.name;
}

} // namespace

// Shows a span as the old half-open range and the new one with the same start, so a span from 1 to
// 12 that now ends at 10 prints as "[1, 12) -> [1, 10)".
void PrintTo(const ChangedSpan& span, std::ostream* out) {
    *out << "[" << span.start << ", " << span.oldEnd << ") -> [" << span.start << ", "
         << span.newEnd << ")";
}

namespace {

// Ten distinct colours: seven text slots, then the backgrounds of the current
// phrase, of the unfinished last phrase and of a matched symbol.
const std::vector<Colour> table = {0x101010, 0x202080, 0x208020, 0x802020, 0x800080,
                                   0x008080, 0x404040, 0xE0F0F0, 0xF0E0F0, 0xF0F0E0};
// A colour that is in neither table, used to see what each control does with a colour it was never
// given a slot for.
constexpr Colour absentColour = 0x123456;

// Each TEST_P below runs once for every control kind listed at the bottom. Differences between the
// controls go through scintilla() and units().
class EditorControlContract : public ::testing::TestWithParam<ControlKind> {
  protected:
    // Builds a window that holds a line edit and the control, so focus can move away from the
    // control and come back. Key events need the window to be active, so the setup waits for that
    // before focusing the control.
    void SetUp() override {
        host = std::make_unique<QWidget>();
        host->resize(400, 300);
        auto* layout = new QVBoxLayout(host.get());
        other = new QLineEdit(host.get());
        layout->addWidget(other);
        control = GetParam().create(host.get());
        // A fatal failure here stops the test before its body runs, so a factory that returns null
        // does not crash the body.
        ASSERT_NE(control, nullptr) << "the Scintilla plugin did not load";
        layout->addWidget(control->widget());
        // The back pointer must be set before setEvents, because any handler may call textLength()
        // through it.
        events.control = control.get();
        control->setEvents(&events);
        host->show();
        host->activateWindow();
        // Key clicks and focus checks are unreliable until the window manager has activated the
        // window, so the test stops if that never happens.
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
        control->focus();
    }

    // The control is released first, while the host that parents its widget still exists. The host
    // then goes.
    void TearDown() override {
        control.reset();
        host.reset();
    }

    // Only the Scintilla control counts positions in bytes, so this flag tells the two conventions
    // apart throughout the tests.
    bool scintilla() const { return control->usesBytes(); }

    // Human text, "\n" for each line end, in the control's units: UTF-8 bytes
    // widened as signed values for Scintilla, UTF-16 with "\r" for the text edit.
    std::u16string units(std::u16string_view human) const {
        // Builds the expected form of a text for the current control. An ASCII-only text keeps its
        // length in both forms, so positions written as plain numbers in the tests hold for both.
        std::u16string out;
        if (scintilla()) {
            // For Scintilla, each UTF-8 byte becomes one unit. It is widened through signed char,
            // so a byte of 0x80 or above gets sign-extended: é, whose bytes are C3 A9, becomes the
            // units 0xFFC3 and 0xFFA9.
            const QByteArray bytes = QString::fromStdU16String(std::u16string(human)).toUtf8();
            for (char byte : bytes)
                out.push_back(static_cast<char16_t>(static_cast<signed char>(byte)));
        } else {
            out = human;
        }
        // Each "\n" becomes the first unit of the control's own line end, so one human line end
        // stays one position.
        std::replace(out.begin(), out.end(), u'\n', control->newline()[0]);
        return out;
    }

    // Replaces the whole text, from 0 to the current length, in one call and gives it one text
    // colour.
    void load(std::u16string_view human, Colour colour = 0) {
        control->replaceRange(0, control->textLength(), units(human), colour);
    }

    // Mouse and tooltip events go to the viewport, which is where a scroll area receives them.
    // Both controls' widgets are cast to QAbstractScrollArea here.
    QWidget* viewport() const {
        return qobject_cast<QAbstractScrollArea*>(control->widget())->viewport();
    }

    RecordingEvents events;
    std::unique_ptr<QWidget> host;
    QLineEdit* other = nullptr;
    std::unique_ptr<EditorControl> control;
};

// Whatever the line-end convention handed in, each CR, LF or CRLF becomes one position. For
// example, "a\r\n\r\nb\r" gives a, end, end, b, end: 5 positions and 3 line ends.
TEST_P(EditorControlContract, EveryLineEndHandedInBecomesOnePosition) {
    struct Case {
        std::u16string input;
        std::u16string human;
    };
    const std::vector<Case> cases = {
        {u"a\r\nb", u"a\nb"},
        {u"a\rb", u"a\nb"},
        {u"a\nb", u"a\nb"},
        {u"a\r\n\r\nb\r", u"a\n\nb\n"},
        {u"\r\r\n\n\n\r", u"\n\n\n\n\n"},
        {u"", u""},
    };
    for (const Case& c : cases) {
        // The input is handed in raw rather than through units(), so the control itself must fold
        // CRLF and lone CR.
        control->replaceRange(0, control->textLength(), c.input, 0);
        const std::u16string expected = units(c.human);
        EXPECT_EQ(control->getText(), expected);
        EXPECT_EQ(control->textLength(), expected.size());
        const auto lineEnds = std::count(c.human.begin(), c.human.end(), u'\n');
        // The last position lies on the line whose index equals the number of line ends, which is
        // 0 for the empty text.
        EXPECT_EQ(control->lineFromPos(control->textLength()), Pos(lineEnds));
    }
}

// The caret lands at start plus the new text's length in positions. Inserting "\r\nbye" at 5
// counts 4 positions, so the caret is at 9. A start of 10 in "ab" stands for 2, so after "c" the
// caret is at 3.
TEST_P(EditorControlContract, ReplaceRangeEditsInPlaceAndLeavesTheCaretAfterTheNewText) {
    struct Case {
        std::u16string initial;
        Pos start, length;
        std::u16string text; // handed in as it stands
        std::u16string expected;
        Pos caret;
    };
    const std::vector<Case> cases = {
        {u"hello world", 6, 5, u"there", u"hello there", 11},
        {u"hello world", 5, 6, u"", u"hello", 5},
        {u"hello", 5, 0, u"\r\nbye", u"hello\nbye", 9},
        {u"ab", 1, 0, u"X", u"aXb", 2},
        {u"a\nb\nc", 1, 3, u"-", u"a-c", 2},
        // Positions past the end stand for the end.
        {u"ab", 10, 5, u"c", u"abc", 3},
    };
    for (const Case& c : cases) {
        load(c.initial);
        control->replaceRange(c.start, c.length, c.text, 0);
        EXPECT_EQ(control->getText(), units(c.expected));
        EXPECT_EQ(control->caretPos(), c.caret);
        // No selection is left behind: anchor and caret meet after the new text.
        EXPECT_EQ(control->getSelection(), std::make_pair(c.caret, c.caret));
    }
}

// Reads are clamped to the text. In "ab\ncd\nef" (8 positions), 6+100 gives "ef", and a start at
// or past 8 gives the empty string, as does a zero length.
TEST_P(EditorControlContract, GetTextRangeReadsPositionsAndStopsAtTheEnd) {
    load(u"ab\ncd\nef");
    struct Case {
        Pos start, length;
        std::u16string human;
    };
    const std::vector<Case> cases = {
        {3, 2, u"cd"}, {1, 3, u"b\nc"}, {0, 8, u"ab\ncd\nef"}, {6, 100, u"ef"},
        {8, 1, u""},   {100, 1, u""},   {2, 0, u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(control->getTextRange(c.start, c.length), units(c.human))
            << c.start << "+" << c.length;
}

// Anchor and caret may come in either order. The pair read back is sorted, while the caret stays
// at the second argument, so (5, 2) reads as (2, 5) with the caret at 2, and 50 is clamped to the
// length 8.
TEST_P(EditorControlContract, SelectionIsReadInOrderWithTheCaretAtItsEnd) {
    load(u"abcdefgh");
    struct Case {
        Pos start, end;
        std::pair<Pos, Pos> selection;
        Pos caret;
    };
    const std::vector<Case> cases = {
        {2, 5, {2, 5}, 5}, {5, 2, {2, 5}, 2}, {3, 3, {3, 3}, 3}, {6, 50, {6, 8}, 8}};
    for (const Case& c : cases) {
        control->setSelection(c.start, c.end);
        EXPECT_EQ(control->getSelection(), c.selection) << c.start << "," << c.end;
        EXPECT_EQ(control->caretPos(), c.caret) << c.start << "," << c.end;
    }
    control->selectAll();
    EXPECT_EQ(control->getSelection(), std::make_pair(Pos(0), Pos(8)));
}

TEST_P(EditorControlContract, LinesAreCountedByLineEnds) {
    load(u"ab\ncde\n\nf");
    const std::vector<std::pair<Pos, Pos>> lineOfPosition = {{0, 0}, {2, 0}, {3, 1}, {6, 1},
                                                             {7, 2}, {8, 3}, {9, 3}};
    for (auto [position, line] : lineOfPosition)
        EXPECT_EQ(control->lineFromPos(position), line) << position;
    const std::vector<Pos> starts = {0, 3, 7, 8};
    for (Pos line = 0; line < starts.size(); ++line)
        EXPECT_EQ(control->lineStart(line), starts[line]) << line;
    // Asking for the start of the line after the last one gives the text length rather than an
    // error.
    EXPECT_EQ(control->lineStart(4), control->textLength());
}

// Positions and lengths are counted in the control's own units, so the same human text has
// different lengths in the two controls.
TEST_P(EditorControlContract, NonAsciiTextFollowsTheControlsUnits) {
    struct Case {
        std::u16string written;
        std::u16string textEdit;
        std::u16string scintilla;
    };
    const std::vector<Case> cases = {
        // Human text as each control holds it: é and € as UTF-16 units, or as
        // their UTF-8 bytes widened one per unit.
        {units(u"a\u00E9\u20ACb"), u"a\u00E9\u20ACb",
         u"a\xFFC3\xFFA9\xFFE2\xFF82\xFFAC"
         u"b"},
        // A unit written to Scintilla keeps its low byte, read back widened.
        {u"\u00E9", u"\u00E9", u"\xFFE9"},
    };
    for (const Case& c : cases) {
        control->replaceRange(0, control->textLength(), c.written, 0);
        const std::u16string& expected = scintilla() ? c.scintilla : c.textEdit;
        EXPECT_EQ(control->getText(), expected);
        EXPECT_EQ(control->textLength(), expected.size());
        // Reading from position 1 to the end must match the text from unit 1, which shows that
        // getTextRange uses the same units as getText.
        EXPECT_EQ(control->getTextRange(1, expected.size() - 1), expected.substr(1));
    }
}

// Keys typed while read-only change nothing. replaceRange still writes, moves the caret to the end
// and scrolls the view there. Once read-only is turned off, typing inserts at the caret, which is
// still at the end.
TEST_P(EditorControlContract, ReadOnlyBlocksTheUserButNotTheProgram) {
    load(u"abc");
    control->setReadOnly(true);
    QTest::keyClicks(control->widget(), "xyz");
    EXPECT_EQ(control->getText(), units(u"abc"));

    std::u16string lines;
    // 200 extra lines, so the end of the text lies below the first screen and the view has to
    // scroll.
    for (int i = 0; i < 200; ++i)
        lines += u"\nline " + QString::number(i).toStdU16String();
    control->replaceRange(control->textLength(), 0, units(lines), 0);
    // Lets pending layout and scrolling happen before the visible positions are read.
    QApplication::processEvents();
    EXPECT_EQ(control->getText(), units(u"abc" + lines));
    EXPECT_EQ(control->caretPos(), control->textLength());
    // The view follows the text to its end.
    EXPECT_EQ(control->lastVisiblePos(), control->textLength());
    EXPECT_GT(control->firstVisiblePos(), Pos(0));

    QTest::keyClicks(control->widget(), "xyz");
    EXPECT_EQ(control->textLength(), units(u"abc" + lines).size());
    control->setReadOnly(false);
    QTest::keyClicks(control->widget(), "z");
    EXPECT_EQ(control->getText(), units(u"abc" + lines + u"z"));
}

// editCount rises only when text changes. Selection, reading, colours, highlights, tabs, wrapping
// and font leave it where the load put it, while typing and replaceRange both raise it.
TEST_P(EditorControlContract, EditCountGrowsWithTextChangesOnly) {
    control->applyColours(table, 7, 0xB47D64);
    load(u"let x = 1;;\nx;;");
    const std::uint64_t afterLoad = control->editCount();

    control->setSelection(1, 4);
    control->selectAll();
    control->getText();
    control->setTextColour(0, 3, table[4]);
    control->setBackColour(0, 5, table[7]);
    control->clearBackColour(0, 5);
    control->setTabs(10, 4);
    control->setWordWrap(false);
    control->setFont(QFont("Courier New", 12));
    EXPECT_EQ(control->editCount(), afterLoad);

    // The caret is put at the end so the typed "ab" is appended, as the check of the text shows.
    control->setSelection(control->textLength(), control->textLength());
    QTest::keyClicks(control->widget(), "ab");
    EXPECT_EQ(control->getText(), units(u"let x = 1;;\nx;;ab"));
    const std::uint64_t afterTyping = control->editCount();
    EXPECT_GT(afterTyping, afterLoad);

    control->replaceRange(0, 3, units(u"val"), 0);
    EXPECT_GT(control->editCount(), afterTyping);
}

// takeChange reports one span covering every text change since the previous take, in old and new
// positions, together with the old text of that span.
TEST_P(EditorControlContract, ChangedSpanCoversEveryTextChangeSinceTheLastLook) {
    // One step: a replacement by the program, or keys typed by the user with
    // the selection at [start, start + length).
    struct Step {
        // The selection laid before typing is [start, start + length). With keys, text is ignored.
        Pos start, length;
        std::u16string text;
        std::vector<int> keys; // typed instead when not empty
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        ChangedSpan span;
    };
    // 11 positions, one line end, then 11 more.
    const std::u16string initial = u"let x = 1;;\nlet y = 2;;"; // 23 positions
    const std::vector<Case> cases = {
        {"one replacement", {{4, 1, u"z", {}}}, {4, 5, 5}},
        {"insertion at the start", {{0, 0, u"ab", {}}}, {0, 0, 2}},
        {"insertion at the end", {{23, 0, u"\nz", {}}}, {23, 23, 25}},
        {"everything removed", {{0, 23, u"", {}}}, {0, 23, 0}},
        {"everything replaced", {{0, 23, u"", {}}, {0, 0, u"new", {}}}, {0, 23, 3}},
        {"two edits apart", {{1, 1, u"Q", {}}, {10, 2, u"", {}}}, {1, 12, 10}},
        {"a later edit before an earlier one", {{16, 1, u"yy", {}}, {2, 3, u"", {}}}, {2, 17, 15}},
        {"typing", {{3, 0, u"", {Qt::Key_X, Qt::Key_Y}}}, {3, 3, 5}},
        {"typing over a selection", {{4, 5, u"", {Qt::Key_Z}}}, {4, 9, 5}},
        {"backspacing", {{5, 0, u"", {Qt::Key_Backspace, Qt::Key_Backspace}}}, {3, 5, 3}},
        {"deleting over a line end", {{11, 0, u"", {Qt::Key_Delete}}}, {11, 12, 11}},
    };
    // Colours are applied once, so the later setTextColour and setBackColour calls have slots to
    // use.
    control->applyColours(table, 7, 0xB47D64);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(initial);
        // Takes and drops the change made by load, so the span below counts only the steps of this
        // case.
        control->takeChange();
        const std::u16string before = control->getText();
        for (const Step& step : c.steps) {
            if (step.keys.empty()) {
                control->replaceRange(step.start, step.length, units(step.text), 0);
                continue;
            }
            control->setSelection(step.start, step.start + step.length);
            for (int key : step.keys)
                QTest::keyClick(control->widget(), Qt::Key(key));
        }
        const std::u16string after = control->getText();
        // Until the next take the text as it stood at the last one reads back.
        EXPECT_EQ(control->lengthAtTake(), before.size());
        // Until the next take, textAtTake reads the text as it stood at the last take. The second
        // read asks for one unit past the end, which shows that such reads are clamped.
        EXPECT_EQ(control->textAtTake(0, 5) + control->textAtTake(5, before.size() + 1), before);
        const std::optional<TakenChange> change = control->takeChange();
        ASSERT_TRUE(change);
        const std::optional<ChangedSpan> span = change->span;
        // After the take the span is known to exist, so the dereferences below are checked by the
        // ASSERTs first.
        EXPECT_EQ(span, c.span);
        ASSERT_LE(span->oldEnd, before.size());
        ASSERT_LE(span->newEnd, after.size());
        // What the span leaves out is the same in both texts.
        EXPECT_EQ(before.substr(0, span->start) +
                      after.substr(span->start, span->newEnd - span->start) +
                      before.substr(span->oldEnd),
                  after);
        EXPECT_EQ(change->oldText, before.substr(span->start, span->oldEnd - span->start));
        // Taking moves the reference point, so textAtTake now reads the current text.
        EXPECT_EQ(control->textAtTake(0, after.size()), after);

        // Colours, selections and reading change no text.
        control->setSelection(1, 4);
        control->setTextColour(0, 3, table[4]);
        control->setBackColour(0, 5, table[7]);
        control->clearBackColour(0, control->textLength());
        control->getTextRange(0, 3);
        // With no text change after the take, the next take returns nothing.
        EXPECT_EQ(control->takeChange(), std::nullopt);
    }
}

// Return and keypad Enter each reach only their own handler. No key-down is logged for them, and
// onChar sees code 13 with the text still 2 long. The line end is never inserted.
TEST_P(EditorControlContract, EnterIsReportedAndNeverInsertsALineEnd) {
    load(u"ab");
    control->setSelection(1, 1);
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::string handler;
        std::string other;
    };
    const std::vector<Case> cases = {
        {Qt::Key_Return, Qt::NoModifier, "enter", "keypad enter"},
        {Qt::Key_Enter, Qt::KeypadModifier, "keypad enter", "enter"},
    };
    for (const Case& c : cases) {
        events.log.clear();
        // The caret was set between a and b, so an insertion there would show in the text check.
        QTest::keyClick(control->widget(), c.key, c.modifiers);
        EXPECT_TRUE(events.saw(c.handler)) << c.handler;
        EXPECT_FALSE(events.saw(c.other)) << c.handler;
        EXPECT_FALSE(events.saw("down")) << c.handler;
        EXPECT_TRUE(events.saw("char 13 at length 2")) << c.handler;
        EXPECT_EQ(control->getText(), units(u"ab")) << c.handler;
    }
}

// A typed letter logs down, char, up in that order. Its char entry sees length 0, so the handler
// ran before the control inserted the letter.
TEST_P(EditorControlContract, KeysReachTheHandlersBeforeTheControlActs) {
    events.log.clear();
    QTest::keyClick(control->widget(), Qt::Key_A);
    const std::vector<std::string> typed = {"down", "char 97 at length 0", "up"};
    EXPECT_EQ(events.log, typed);
    EXPECT_EQ(control->getText(), units(u"a"));

    events.log.clear();
    // Escape reaches onChar as 27 but inserts nothing.
    QTest::keyClick(control->widget(), Qt::Key_Escape);
    EXPECT_TRUE(events.saw("char 27 at length 1"));
    EXPECT_EQ(control->getText(), units(u"a"));
}

// Moving keys, with or without Shift or Ctrl, call onCaretKey and log no "down". Typing and
// deleting keys, Tab included, log one "down" and no "caret key".
TEST_P(EditorControlContract, KeysThatOnlyMoveTheCaretAreToldApartFromTypingKeys) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool movesOnly;
    };
    const std::vector<Case> cases = {
        {Qt::Key_Left, Qt::NoModifier, true},    {Qt::Key_Right, Qt::NoModifier, true},
        {Qt::Key_Up, Qt::NoModifier, true},      {Qt::Key_Down, Qt::NoModifier, true},
        {Qt::Key_Home, Qt::NoModifier, true},    {Qt::Key_End, Qt::NoModifier, true},
        {Qt::Key_PageUp, Qt::NoModifier, true},  {Qt::Key_PageDown, Qt::NoModifier, true},
        {Qt::Key_Left, Qt::ShiftModifier, true}, {Qt::Key_Right, Qt::ControlModifier, true},
        {Qt::Key_A, Qt::NoModifier, false},      {Qt::Key_Backspace, Qt::NoModifier, false},
        {Qt::Key_Delete, Qt::NoModifier, false}, {Qt::Key_Tab, Qt::NoModifier, false},
    };
    for (const Case& c : cases) {
        // The key with its modifiers is used as the trace, such as "Shift+Left", so a failing case
        // is named.
        SCOPED_TRACE(QKeySequence(int(c.modifiers) | c.key).toString().toStdString());
        load(u"ab\ncd");
        // With the caret at 4 in "ab\ncd", inside the second line, each moving key has somewhere
        // to go.
        control->setSelection(4, 4);
        events.log.clear();
        QTest::keyClick(control->widget(), c.key, c.modifiers);
        EXPECT_EQ(events.saw("caret key"), c.movesOnly);
        // The modifier's own press is a key down.
        const auto downs = std::count(events.log.begin(), events.log.end(), "down");
        // For example, Ctrl+Right gives 0 + 1 = 1 down, which comes from Ctrl's own press, and
        // plain A gives 1 + 0 = 1.
        EXPECT_EQ(downs, (c.movesOnly ? 0 : 1) + (c.modifiers != Qt::NoModifier ? 1 : 0));
    }
}

// Only the left button's release is reported, with whether Ctrl was held. A right click leaves the
// log empty.
TEST_P(EditorControlContract, LeftButtonReleaseIsReportedWithCtrl) {
    load(u"some text");
    struct Case {
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        std::vector<std::string> log;
    };
    const std::vector<Case> cases = {
        {Qt::LeftButton, Qt::NoModifier, {"left up"}},
        {Qt::LeftButton, Qt::ControlModifier, {"left up with ctrl"}},
        {Qt::RightButton, Qt::NoModifier, {}},
    };
    for (const Case& c : cases) {
        events.log.clear();
        // The click goes to the viewport at a point over the first line's text, where the control
        // receives mouse events.
        QTest::mouseClick(viewport(), c.button, c.modifiers, QPoint(10, 5));
        EXPECT_EQ(events.log, c.log);
    }
}

// Focus first moves to the line edit, so that focusing the control is a real gain and its handler
// must fire.
TEST_P(EditorControlContract, GainingTheFocusIsReported) {
    other->setFocus();
    QApplication::processEvents();
    events.log.clear();
    control->focus();
    QApplication::processEvents();
    EXPECT_TRUE(events.saw("focus"));
    EXPECT_TRUE(control->widget()->hasFocus());
}

// Ctrl+V and Ctrl+Return reach window shortcuts registered as QActions on the host. The control
// neither pastes on its own nor calls onEnter for Ctrl+Return.
TEST_P(EditorControlContract, KeysWithCtrlGoToTheWindowsCommands) {
    int pastes = 0, sends = 0;
    QAction paste(host.get());
    paste.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    QObject::connect(&paste, &QAction::triggered, [&] { ++pastes; });
    QAction send(host.get());
    send.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    QObject::connect(&send, &QAction::triggered, [&] { ++sends; });
    host->addAction(&paste);
    host->addAction(&send);
    QApplication::clipboard()->setText("pasted");
    load(u"abc");

    events.log.clear();
    QTest::keyClick(control->widget(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(control->widget(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(pastes, 1);
    EXPECT_EQ(sends, 1);
    EXPECT_FALSE(events.saw("enter"));
    EXPECT_EQ(control->getText(), units(u"abc"));
}

// Clipboard work happens only through copy, cut and paste calls. Pasted text has its CRLF folded
// into one position, and cut removes [3,5), the "cd" of the second line.
TEST_P(EditorControlContract, ClipboardMovesTextOnlyThroughTheInterface) {
    load(u"ab\ncd");
    QApplication::clipboard()->setText("x\r\ny");
    // Without a window command for them, the control's own keys do nothing.
    QTest::keyClick(control->widget(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(control->getText(), units(u"ab\ncd"));

    control->setSelection(3, 5);
    control->copyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), "cd");
    control->cutToClipboard();
    EXPECT_EQ(control->getText(), units(u"ab\n"));
    QApplication::clipboard()->setText("x\r\ny");
    control->pasteFromClipboard();
    EXPECT_EQ(control->getText(), units(u"ab\nx\ny"));
}

// Neither Ctrl+Z nor the widget's "undo" slot, called by name, undoes the typing or the
// replacement.
TEST_P(EditorControlContract, ControlKeepsNoUndoOfItsOwn) {
    QTest::keyClicks(control->widget(), "abc");
    control->replaceRange(0, 1, units(u"X"), 0);
    QTest::keyClick(control->widget(), Qt::Key_Z, Qt::ControlModifier);
    QMetaObject::invokeMethod(control->widget(), "undo");
    EXPECT_EQ(control->getText(), units(u"Xbc"));
}

// The colour given with replaceRange covers every inserted position. setTextColour over [1,3)
// recolours only positions 1 and 2, leaving 0 and 3 as loaded.
TEST_P(EditorControlContract, TextColourIsGivenByReplaceAndSetTextColour) {
    control->applyColours(table, 7, 0xB47D64);
    load(u"let x", table[4]);
    EXPECT_EQ(control->textColourAt(0), table[4]);
    EXPECT_EQ(control->textColourAt(4), table[4]);

    // absentColour is in no slot. Scintilla shows it as table[6], the last of the seven text slots
    // passed to applyColours, while the text edit shows it as given.
    for (Colour colour : {table[0], table[3], table[6], absentColour}) {
        control->setTextColour(1, 2, colour);
        // Scintilla shows a colour through a style: one absent from the table
        // falls to the last text slot.
        const Colour expected = scintilla() && colour == absentColour ? table[6] : colour;
        EXPECT_EQ(control->textColourAt(1), expected) << std::hex << colour;
        EXPECT_EQ(control->textColourAt(2), expected) << std::hex << colour;
        EXPECT_EQ(control->textColourAt(0), table[4]);
        EXPECT_EQ(control->textColourAt(3), table[4]);
    }
}

// Backgrounds never cover a line end, and setting or clearing them keeps each position's text
// colour.
TEST_P(EditorControlContract, HighlightsSkipLineEndsAndKeepTextColours) {
    control->applyColours(table, 7, 0xB47D64);
    const std::u16string text = units(u"let\nx = 1;;\n\ny");
    control->replaceRange(0, 0, text, table[4]);
    const Pos length = control->textLength();
    auto expectBackground = [&](std::optional<Colour> colour, const char* step) {
        for (Pos i = 0; i < length; ++i) {
            // The line end is a single unit in both forms, so comparing with newline()[0] finds
            // it.
            const bool lineEnd = text[i] == control->newline()[0];
            EXPECT_EQ(control->backColourAt(i), lineEnd ? std::nullopt : colour)
                << step << " at " << i;
            EXPECT_EQ(control->textColourAt(i), table[4]) << step << " at " << i;
        }
    };
    control->setBackColour(0, length, table[7]);
    // Painting must not restyle what the pane coloured.
    control->widget()->grab();
    expectBackground(table[7], "phrase");
    control->setBackColour(0, length, table[8]);
    expectBackground(table[8], "unfinished phrase");
    control->clearBackColour(0, length);
    expectBackground(std::nullopt, "cleared");

    // The range [4,7) starts after "let" and its line end, so only positions 4 to 6 light up.
    control->setBackColour(4, 3, table[9]);
    EXPECT_EQ(control->backColourAt(3), std::nullopt);
    EXPECT_EQ(control->backColourAt(4), table[9]);
    EXPECT_EQ(control->backColourAt(6), table[9]);
    EXPECT_EQ(control->backColourAt(7), std::nullopt);
}

// A highlight on "def" at [4,7) moves to [7,10) when 3 positions are inserted before it. Clearing
// [0,3) leaves it in place. Clearing the whole text then removes every highlight, including any
// that spread to the typed Y and Z.
TEST_P(EditorControlContract, HighlightsMoveWithTheTextAndClearCompletely) {
    control->applyColours(table, 7, 0xB47D64);
    load(u"abc def ghi", table[1]);
    control->setBackColour(4, 3, table[7]);
    control->replaceRange(0, 0, units(u"xx\n"), table[1]);
    auto highlighted = [&] {
        std::vector<Pos> positions;
        for (Pos i = 0; i < control->textLength(); ++i)
            if (control->backColourAt(i)) positions.push_back(i);
        return positions;
    };
    EXPECT_EQ(highlighted(), (std::vector<Pos>{7, 8, 9}));

    // Clearing elsewhere leaves the highlight; typing beside it may extend it.
    control->clearBackColour(0, 3);
    EXPECT_EQ(highlighted(), (std::vector<Pos>{7, 8, 9}));
    // Z goes right after "def" and Y right before it. The final text shows each at its place.
    control->setSelection(10, 10);
    QTest::keyClicks(control->widget(), "Z");
    control->setSelection(7, 7);
    QTest::keyClicks(control->widget(), "Y");
    control->clearBackColour(0, control->textLength());
    EXPECT_EQ(highlighted(), std::vector<Pos>{});
    EXPECT_EQ(control->getText(), units(u"xx\nabc YdefZ ghi"));
}

// Colours outside the three highlight slots act differently. The text edit paints any colour,
// while Scintilla treats 0 and 0xFFFFFF as removal and ignores any other colour, so the earlier
// table[7] highlight stays.
TEST_P(EditorControlContract, PlainTextColoursAsBackgroundFollowTheControl) {
    control->applyColours(table, 7, 0xB47D64);
    load(u"abc", table[4]);
    // Scintilla: 0 and 0xFFFFFF remove the highlight, and a colour of none of
    // the three highlight slots does nothing. The text edit paints them all.
    struct Case {
        Colour colour;
        std::optional<Colour> scintilla;
        std::optional<Colour> textEdit;
    };
    const std::vector<Case> cases = {
        {0x000000, std::nullopt, 0x000000},
        {0xFFFFFF, std::nullopt, 0xFFFFFF},
        {absentColour, table[7], absentColour},
    };
    for (const Case& c : cases) {
        // Each case first lays a known highlight, so a colour Scintilla ignores can be seen
        // leaving it in place.
        control->setBackColour(0, 3, table[7]);
        control->setBackColour(0, 3, c.colour);
        const std::optional<Colour> expected = scintilla() ? c.scintilla : c.textEdit;
        EXPECT_EQ(control->backColourAt(1), expected) << std::hex << c.colour;
        EXPECT_EQ(control->textColourAt(1), table[4]) << std::hex << c.colour;
    }
    // A text colour moves Scintilla's characters back into the first group: the
    // pane lays its phrase highlight again afterwards.
    control->setBackColour(0, 3, table[7]);
    control->setTextColour(0, 3, table[2]);
    EXPECT_EQ(control->backColourAt(1), scintilla() ? std::nullopt : std::optional(table[7]));
}

// A run of one colour, however long, shows that colour at every position, and
// keeps showing it through a change of scheme and a highlight; Scintilla writes
// such runs in short alternating pieces so that a line of a million blanks does
// not freeze it, and each piece must look like the rest.
TEST_P(EditorControlContract, ALongRunOfOneColourLooksTheSameThroughout) {
    // A second scheme with text colours light and highlights dark, the reverse of table.
    const std::vector<Colour> dark = {0xEEEEEE, 0x8080FF, 0x80FF80, 0xFF8080, 0xFF80FF,
                                      0x80FFFF, 0xFFFF80, 0x203020, 0x202030, 0x302020};
    control->applyColours(table, 7, 0xB47D64);
    const std::u16string blanks(200, u' ');
    load(u"let x = 1;;\n" + blanks + u"\nlet y = 2;;", table[0]);
    // "let x = 1;;\n" is 12 positions, so the blanks run over [12, 212) and the highlight over
    // [62, 162).
    const Pos first = 12;
    const Pos last = first + Pos(blanks.size());
    control->setTextColour(first, last - first, table[3]);
    control->setBackColour(first + 50, 100, table[8]);
    auto expectRun = [&](Colour text, Colour highlight, const char* step) {
        for (Pos i = first; i < last; ++i) {
            EXPECT_EQ(control->textColourAt(i), text) << step << " at " << i;
            const bool lit = i >= first + 50 && i < first + 150;
            EXPECT_EQ(control->backColourAt(i), lit ? std::optional(highlight) : std::nullopt)
                << step << " at " << i;
        }
    };
    expectRun(table[3], table[8], "light");
    // The pane lays its colours again after a change of scheme.
    control->setBackground(0x101010);
    control->applyColours(dark, 7, 0x404040);
    control->setTextColour(first, last - first, dark[3]);
    control->setBackColour(first + 50, 100, dark[8]);
    expectRun(dark[3], dark[8], "dark");
    // A key typed inside the run leaves the rest as it was.
    control->setSelection(first + 20, first + 20);
    // A blank typed at 32 lengthens the run by one. Position 49 inside it and 212, the run's new
    // last blank, keep the run's colour.
    QTest::keyClicks(control->widget(), " ");
    EXPECT_EQ(control->textColourAt(first + 21 + 16), dark[3]);
    EXPECT_EQ(control->textColourAt(last), dark[3]);
}

TEST_P(EditorControlContract, LongTextLoadsWhole) {
    std::u16string text;
    while (text.size() < 200000)
        text += u"abcdefghi\n";
    control->replaceRange(0, 0, units(text), 0);
    EXPECT_EQ(control->textLength(), Pos(200000));
    EXPECT_EQ(control->getText(), units(text));
    EXPECT_EQ(control->getTextRange(199990, 10), units(u"abcdefghi\n"));
    EXPECT_EQ(control->lineFromPos(199999), Pos(19999));
}

// Marks lie apart from the colours: the colouring rewrites colours and
// highlights over the whole text without touching them, and they move with
// the text typed before them.
TEST_P(EditorControlContract, ErrorMarksOutliveRecolouringAndMoveWithTheText) {
    // Positions are built through units(), so é counts 2 positions on Scintilla and 1 on the text
    // edit, and the marks cover the same characters in both.
    load(u"let a = 1 + \"é\";;\nlet b = c;;");
    const Pos string = units(u"let a = 1 + ").size();
    const Pos stringEnd = string + units(u"\"é\"").size();
    const Pos c = units(u"let a = 1 + \"é\";;\nlet b = ").size();
    control->setErrorMarks({{string, stringEnd, false, u"", 0}, {c, c + 1, true, u"", 0}});
    const std::vector<ErrorMark> expected = {{string, stringEnd, false, u"", 0},
                                             {c, c + 1, true, u"", 0}};
    EXPECT_EQ(control->shownErrorMarks(), expected);

    // Each colouring call covers the whole text, and none of them may disturb the marks.
    control->applyColours(table, 7, table[9]);
    control->setTextColour(0, control->textLength(), table[4]);
    control->setBackColour(0, control->textLength(), table[7]);
    control->clearBackColour(0, control->textLength());
    EXPECT_EQ(control->shownErrorMarks(), expected) << "colouring cleared the marks";

    // Inserting 7 positions at 0 moves both marks by 7 and keeps their other fields.
    control->replaceRange(0, 0, units(u"(* x *)"), table[0]);
    const Pos shift = units(u"(* x *)").size();
    EXPECT_EQ(control->shownErrorMarks(),
              (std::vector<ErrorMark>{{string + shift, stringEnd + shift, false, u"", 0},
                                      {c + shift, c + shift + 1, true, u"", 0}}));

    control->setErrorMarks({});
    EXPECT_TRUE(control->shownErrorMarks().empty());
}

// The matches of a search lie apart from the colours and from the error
// marks: recolouring, marking and clearing the marks leave them, and they
// move with the text typed before them.
TEST_P(EditorControlContract, FindMatchesOutliveColoursAndMarksAndMoveWithTheText) {
    // "carré" spans 5 units in the text edit and 6 bytes on Scintilla, so each match is built
    // through units().
    load(u"let carré = 1;;\ncarré + carré;;");
    const Pos first = units(u"let ").size();
    const Pos width = units(u"carré").size();
    const Pos second = units(u"let carré = 1;;\n").size();
    const Pos third = units(u"let carré = 1;;\ncarré + ").size();
    const std::vector<std::pair<Pos, Pos>> matches = {
        {first, first + width}, {second, second + width}, {third, third + width}};
    control->setFindMatches(matches);
    EXPECT_EQ(control->shownFindMatches(), matches);

    // This local table hides the file-level one for the rest of the test.
    const std::vector<Colour> table = {0,        0x008000, 0x800000, 0x808000, 0xFF0000,
                                       0x800080, 0x008080, 0xC0FFC0, 0xFFE0C0, 0x00FFFF};
    control->applyColours(table, 7, table[9]);
    control->setTextColour(0, control->textLength(), table[4]);
    control->setBackColour(0, control->textLength(), table[7]);
    control->clearBackColour(0, control->textLength());
    // Setting marks and then clearing them must leave the matches untouched each time.
    control->setErrorMarks({{0, 3, false, u"", 0}});
    EXPECT_EQ(control->shownFindMatches(), matches) << "colours or marks cleared the matches";
    control->setErrorMarks({});
    EXPECT_EQ(control->shownFindMatches(), matches) << "clearing the marks cleared the matches";
    // One mark is set again, so the insertion below moves both kinds and the end can check that
    // clearing the matches keeps it.
    control->setErrorMarks({{0, 3, true, u"", 0}});

    const Pos shift = units(u"(* x *)").size();
    control->replaceRange(0, 0, units(u"(* x *)"), table[0]);
    std::vector<std::pair<Pos, Pos>> moved;
    for (const auto& [start, end] : matches)
        moved.emplace_back(start + shift, end + shift);
    EXPECT_EQ(control->shownFindMatches(), moved);

    control->setFindMatches({});
    EXPECT_TRUE(control->shownFindMatches().empty());
    EXPECT_EQ(control->shownErrorMarks().size(), 1u) << "the marks stay when the matches go";
}

// The line-number margin pushes the text right, is wide enough for the
// largest number, widens when the lines pass a thousand and draws numbers.
TEST_P(EditorControlContract, LineNumberMarginFitsTheLargestNumber) {
    std::u16string lines;
    for (int i = 0; i < 20; ++i)
        lines += u"let x = 1;;\n";
    load(lines);
    control->setSelection(0, 0);
    // Where the caret stands in the control's widget, whose viewport may move.
    const auto caretX = [&] {
        const QRect caret = control->widget()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        return viewport()->mapTo(control->widget(), caret.topLeft()).x();
    };
    // Before line numbers are asked for, the margin is 0 wide and the caret's x is recorded as the
    // base.
    EXPECT_EQ(control->lineNumberWidth(), 0) << "no margin until asked for";
    const int bare = caretX();

    control->setLineNumbers(true);
    // Lets the widget lay out the new margin before its width is read.
    QCoreApplication::processEvents();
    const int narrow = control->lineNumberWidth();
    const QFontMetrics metrics(control->widget()->font());
    // 20 lines need two digits, but the margin always leaves room for at least three.
    EXPECT_GE(narrow, 3 * metrics.horizontalAdvance(u'9')) << "room for three digits";
    // A slack of 2 pixels allows for rounding between the margin's width and where the text
    // starts.
    EXPECT_GE(caretX() - bare, narrow - 2) << "the text moves right of the margin";

    // Digits are drawn in the margin: it holds more than its background.
    const QImage picture = control->widget()->grab().toImage();
    QSet<QRgb> colours;
    for (int y = 2; y < std::min(picture.height(), 60); ++y)
        for (int x = 2; x < narrow - 2; ++x)
            colours.insert(picture.pixel(x, y));
    EXPECT_GE(colours.size(), 2) << "the margin shows no number";

    // 1200 lines need four digits, so the margin widens. Loading one line brings it back to the
    // three-digit width.
    std::u16string many;
    for (int i = 0; i < 1200; ++i)
        many += u"x\n";
    load(many);
    QCoreApplication::processEvents();
    EXPECT_GT(control->lineNumberWidth(), narrow) << "four digits need more room";
    load(u"x");
    QCoreApplication::processEvents();
    EXPECT_EQ(control->lineNumberWidth(), narrow);

    // Turning numbers off removes the margin, and the caret returns to its base x.
    control->setLineNumbers(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(control->lineNumberWidth(), 0);
    control->setSelection(0, 0);
    EXPECT_EQ(caretX(), bare);
}

// The tooltip over the text is the pane's answer for the position under the
// mouse; a double-click is reported once the control has acted on it.
TEST_P(EditorControlContract, TooltipsAndDoubleClicksGoToThePane) {
    load(u"let b = c;;");
    QToolTip::hideText();
    // A point near the top left of the first line. The pane's answer comes from toolTipAt for the
    // position there.
    const QPoint point(8, 8);
    QHelpEvent help(QEvent::ToolTip, point, viewport()->mapToGlobal(point));
    QApplication::sendEvent(viewport(), &help);
    // The pane must have been asked, whatever position the point maps to, before the shown text is
    // checked.
    ASSERT_TRUE(std::any_of(events.log.begin(), events.log.end(), [](const std::string& entry) {
        return entry.rfind("tooltip at ", 0) == 0;
    }));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Erreur de syntaxe."));
    QToolTip::hideText();

    // The double click must reach onDoubleClick after the control has handled the clicks.
    QTest::mouseDClick(viewport(), Qt::LeftButton, Qt::NoModifier, point);
    EXPECT_TRUE(events.saw("double click"));
}

// Each kind's name becomes the suffix of the test names, such as
// Controls/EditorControlContract.X/TextEdit.
INSTANTIATE_TEST_SUITE_P(Controls, EditorControlContract,
                         ::testing::Values(ControlKind{"TextEdit", createTextEditControl},
                                           ControlKind{"Scintilla", createScintillaControl}),
                         [](const auto& info) { return std::string(info.param.name); });

// Scintilla is used unless OMBREXA_EDITOR is "textedit". The chosen control's units match that
// choice, and its widget is parented to the given widget.
TEST(EditorControlChoice, PluginBesideTheProgramIsUsedUnlessTextEditIsAsked) {
    // The plugin is built beside the test program.
    EXPECT_EQ(usesScintilla(), qgetenv("OMBREXA_EDITOR") != "textedit");
    QWidget parent;
    const auto control = createEditorControl(&parent);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->usesBytes(), usesScintilla());
    EXPECT_EQ(control->widget()->parentWidget(), &parent);
}

// QScintilla's own accessible counts the characters from the start of the text
// to the caret after every caret move, which made each append to a long output
// cost in proportion to the text. While no accessibility client listens, the
// Scintilla widget gets a plain accessible that reads no text.
TEST(EditorControlChoice, ScintillaWidgetCountsNoCharactersWhileNoClientListens) {
    // An active accessibility client would get QScintilla's own accessible interface, so the check
    // is skipped.
    if (QAccessible::isActive()) GTEST_SKIP() << "an accessibility client listens";
    QWidget parent;
    const auto control = createScintillaControl(&parent);
    ASSERT_NE(control, nullptr) << "the Scintilla plugin did not load";
    parent.show();
    control->replaceRange(0, 0, u"let x = 1;;\n", 0);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control->widget());
    ASSERT_NE(accessible, nullptr);
    // No text interface means no character is counted or read. The role still reports an editable
    // text.
    EXPECT_EQ(accessible->textInterface(), nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::EditableText);
}

} // namespace
