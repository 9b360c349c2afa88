#pragma once

#include "base/PaneTypes.h"
#include "panes/core/ChangedSpan.h"
#include "panes/core/ErrorMarks.h"

#include <algorithm>
#include <cstdint>
#include <QPoint>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QFont;
class QWidget;

namespace ombrexa {

// What a control reports to the pane it serves. Each handler runs before the
// control acts on the key or click, so handlers must not rely on the caret
// having moved yet.
class EditorEvents {
  public:
    virtual ~EditorEvents() = default;
    virtual void onKeyDown() = 0;
    virtual void onKeyUp() = 0;
    // A key that moves the caret or the selection without typing (arrows,
    // Home, End, the page keys, with Shift or Ctrl or not), told instead of
    // onKeyDown.
    virtual void onCaretKey() { onKeyDown(); }
    // A typed character, Enter (13) and Escape (27) included.
    virtual void onChar(char16_t ch) = 0;
    // Enter of the main keyboard; the control never inserts the line end itself.
    virtual void onEnter() = 0;
    // Enter of the numeric keypad; swallowed likewise.
    virtual void onKeypadEnter() = 0;
    virtual void onLeftButtonUp(bool ctrlHeld) = 0;
    virtual void onFocusIn() = 0;
    // A left double-click, after the control has acted on it (the caret
    // stands at the click).
    virtual void onDoubleClick() {}
    // The right button or the menu key over the control, at globalPos on the
    // screen. The control shows no menu of its own.
    virtual void onContextMenu(QPoint globalPos) { (void)globalPos; }
    // The tooltip over a position; empty for none.
    virtual std::u16string toolTipAt(Pos position) {
        (void)position;
        return {};
    }
};

// Exactly the operations the editor pane needs of an edit control. Two
// implementations exist: the text-edit control (16-bit text, one "\r" per line
// end in the text it returns, positions in UTF-16 units) and the Scintilla
// control (UTF-8 bytes handed over one 16-bit unit per byte, widened as signed
// 8-bit values, "\n" line ends, positions in bytes).
class EditorControl {
  public:
    virtual ~EditorControl() = default;

    virtual QWidget* widget() = 0;
    // True for the Scintilla control's byte convention.
    virtual bool usesBytes() const = 0;
    // "\r" for the text-edit control, "\n" for Scintilla.
    virtual std::u16string newline() const = 0;
    virtual void setEvents(EditorEvents* events) = 0;
    // Called whenever the text may have changed, the caret or the selection
    // moved or the view scrolled, by the user or the program: the document
    // window looks at its panes only after such a call. Not pure, so that
    // stand-ins need not report.
    virtual void setActivityListener(std::function<void()> listener) { (void)listener; }

    // Reading.
    virtual std::u16string getText() = 0;
    virtual std::u16string getTextRange(Pos start, Pos length) = 0;
    // The whole text one byte per unit, for a control that usesBytes(): the
    // bytes getText() gives widened. Empty for other controls.
    virtual std::string getTextBytes() { return {}; }
    // Whether the text holds a unit of value zero, read where the text lies,
    // without a copy of it.
    virtual bool containsZeroUnit() { return getText().find(u'\0') != std::u16string::npos; }
    virtual Pos textLength() = 0;
    virtual Pos caretPos() = 0;
    // (start, end) with start <= end.
    virtual std::pair<Pos, Pos> getSelection() = 0;
    // The caret ends at end; scrolls it into view.
    virtual void setSelection(Pos start, Pos end) = 0;
    virtual void selectAll() = 0;
    virtual Pos lineFromPos(Pos position) = 0;
    virtual Pos lineStart(Pos line) = 0;
    virtual Pos firstVisiblePos() = 0;
    virtual Pos lastVisiblePos() = 0;
    // Grows with every change of the text, by the user or the program, so that
    // a caller can skip reading a text that did not change since its last look.
    virtual std::uint64_t editCount() const = 0;
    // Where the text changed since the previous call, as one replacement that
    // covers every change since (it may be wider than what differs), with what
    // the replaced stretch held then: nothing when the text did not change. It
    // moves with editCount: a change that moves one is reported by the other.
    // Not pure, so that stand-ins need not keep an account: for them the base
    // keeps a copy of the text at each call and reports the whole text changed.
    virtual std::optional<TakenChange> takeChange() {
        std::u16string now = getText();
        TakenChange change{{0, Pos(textTaken.size()), Pos(now.size())}, std::move(textTaken)};
        textTaken = std::move(now);
        return change;
    }
    // Units [from, to) of the text as it stood at the previous takeChange, to
    // clamped to its length then.
    virtual std::u16string textAtTake(Pos from, Pos to) {
        to = std::min<Pos>(to, textTaken.size());
        return from < to ? textTaken.substr(from, to - from) : std::u16string();
    }
    virtual Pos lengthAtTake() { return textTaken.size(); }

    // Writing. The new text takes the text colour; afterwards the caret stands
    // after it. A read-only control accepts the program's replacements.
    virtual void replaceRange(Pos start, Pos length, const std::u16string& text, Colour colour) = 0;
    // The same for a control that usesBytes(), given its bytes rather than
    // their widened units: a whole file goes in without a 16-bit copy.
    virtual void replaceRangeBytes(Pos start, Pos length, std::string bytes, Colour colour) {
        std::u16string units(bytes.size(), u'\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            units[i] = static_cast<char16_t>(
                static_cast<std::int16_t>(static_cast<signed char>(bytes[i])));
        replaceRange(start, length, units, colour);
    }
    // Room made for this many bytes of text in all, before a large text comes
    // in pieces: the control's buffers are not grown (and copied) on the way.
    virtual void reserveBytes(std::size_t total) { (void)total; }
    virtual void cutToClipboard() = 0;
    virtual void copyToClipboard() = 0;
    virtual void pasteFromClipboard() = 0;
    virtual void setReadOnly(bool on) = 0;
    virtual void focus() = 0;
    virtual void ensureCaretVisible() = 0;

    // View and appearance.
    virtual void freezeRedraw() = 0;
    virtual void thawRedraw() = 0;
    virtual void repaint() = 0;
    // Between these two only colours change, no text: a control that lays its
    // text out again after each colour change may do it once at the end.
    virtual void beginColourBatch() {}
    virtual void endColourBatch() {}
    virtual void setFont(const QFont& font) = 0;
    virtual void setTabs(int pointSize, int tabWidth) = 0;
    virtual void setUseTabs(bool on) = 0;
    virtual void setWordWrap(bool on) = 0;
    virtual void setBackground(Colour colour) = 0;
    virtual Colour background() const = 0;
    // The pane's colour table: the first colourCount entries are text colours;
    // with 10 entries, 7, 8 and 9 are the backgrounds of the current phrase, of
    // the unfinished last phrase and of a matched symbol.
    virtual void applyColours(const std::vector<Colour>& table, unsigned colourCount,
                              Colour selectionBackground) = 0;
    virtual void setTextColour(Pos start, Pos length, Colour colour) = 0;
    // 0 and 0xFFFFFF remove the highlight instead of painting black or white.
    virtual void setBackColour(Pos start, Pos length, Colour colour) = 0;
    virtual void clearBackColour(Pos start, Pos length) = 0;

    // Wavy underlines under the marks' characters, red for errors and orange
    // for warnings. They lie apart from the text's colours, which never clear
    // them, and move with the text; this replaces every mark shown.
    virtual void setErrorMarks(const std::vector<ErrorMark>& marks) { (void)marks; }
    // The underlined spans as the control holds them now, in text order, for
    // checks (start, end and warning are filled).
    virtual std::vector<ErrorMark> shownErrorMarks() { return {}; }

    // The error the background check found, under a dotted underline of its
    // own, apart from the marks above; nothing removes it.
    virtual void setCheckMark(const std::optional<ErrorMark>& mark) { (void)mark; }
    // The dotted span as the control holds it now, for checks.
    virtual std::optional<std::pair<Pos, Pos>> shownCheckMark() { return std::nullopt; }
    // Where a position's character stands on the screen (the bottom left
    // corner of its line); nothing when unknown.
    virtual std::optional<QPoint> pointOfPosition(Pos position) {
        (void)position;
        return std::nullopt;
    }
    // A margin at the left of the text with the number of each line, wide
    // enough for the largest. lineNumberWidth() is its width in pixels, 0
    // while it is hidden. Not pure, so that stand-ins need not draw one.
    virtual void setLineNumbers(bool on) { (void)on; }
    virtual int lineNumberWidth() { return 0; }

    // The matches of a search, [start, end) each, shown with a box of their
    // own apart from the text's colours, which never clear them; this replaces
    // every match shown. shownFindMatches() gives them back in text order.
    virtual void setFindMatches(const std::vector<std::pair<Pos, Pos>>& matches) { (void)matches; }
    virtual std::vector<std::pair<Pos, Pos>> shownFindMatches() { return {}; }

    // What one position shows, for checks: its text colour, and the background
    // of its highlight (none when the position has no highlight). Not pure, so
    // that stand-ins for this interface need not provide them.
    virtual Colour textColourAt(Pos position) {
        (void)position;
        return 0;
    }
    virtual std::optional<Colour> backColourAt(Pos position) {
        (void)position;
        return std::nullopt;
    }

  protected:
    // The text at the previous takeChange, for a control that cannot read what
    // a change removed once it is made (stand-ins, the text-edit control); a
    // control that overrides the three calls above leaves it empty.
    std::u16string textTaken;
};

// The control of this run: Scintilla when its plugin stands beside the program
// and loads, the text-edit control otherwise. Decided once, at the first call.
bool usesScintilla();
std::unique_ptr<EditorControl> createEditorControl(QWidget* parent);
// For tests: the text-edit control, and the Scintilla control when the plugin loads.
std::unique_ptr<EditorControl> createTextEditControl(QWidget* parent);
std::unique_ptr<EditorControl> createScintillaControl(QWidget* parent); // nullptr without plugin

} // namespace ombrexa
