#pragma once

#include <QTextEdit>

#include "panes/EditorControl.h"

#include <QList>
#include <QPlainTextEdit>
#include <QPointer>

#include <cstdint>
#include <optional>
#include <vector>

class QTextCharFormat;
class QTextDocument;

namespace ombrexa {

class TextEditWidget;

// The edit control of the build without the Scintilla plugin, on a
// QPlainTextEdit. Text is 16-bit, every line end is one "\r" (one position),
// positions count UTF-16 units, and there is no length limit. The control keeps
// no undo of its own and accepts no dropped text.
//
// The widget is a child of the parent given at creation; destroying the control
// destroys it. Operations assume the widget is alive, so a pane destroys its
// control before the parent widget goes.
class TextEditControl : public EditorControl {
  public:
    explicit TextEditControl(QWidget* parent);
    ~TextEditControl() override;
    TextEditControl(const TextEditControl&) = delete;
    TextEditControl& operator=(const TextEditControl&) = delete;

    QWidget* widget() override;
    bool usesBytes() const override { return false; }
    std::u16string newline() const override { return u"\r"; }
    void setEvents(EditorEvents* events) override;
    void setActivityListener(std::function<void()> listener) override {
        activity = std::move(listener);
    }

    std::u16string getText() override;
    std::u16string getTextRange(Pos start, Pos length) override;
    Pos textLength() override;
    Pos caretPos() override;
    std::pair<Pos, Pos> getSelection() override;
    void setSelection(Pos start, Pos end) override;
    void selectAll() override;
    Pos lineFromPos(Pos position) override;
    // Beyond the last line: textLength().
    Pos lineStart(Pos line) override;
    Pos firstVisiblePos() override;
    Pos lastVisiblePos() override;
    std::uint64_t editCount() const override { return edits; }
    // What a change removed is read from the base's copy of the text at the
    // last take (textAtTake, lengthAtTake), which this keeps up to date.
    std::optional<TakenChange> takeChange() override;

    void replaceRange(Pos start, Pos length, const std::u16string& text, Colour colour) override;
    void cutToClipboard() override;
    void copyToClipboard() override;
    void pasteFromClipboard() override;
    void setReadOnly(bool on) override;
    void focus() override;
    void ensureCaretVisible() override;

    void freezeRedraw() override;
    void thawRedraw() override;
    void beginColourBatch() override;
    void endColourBatch() override;
    void repaint() override;
    void setFont(const QFont& font) override;
    void setTabs(int pointSize, int tabWidth) override;
    void setUseTabs(bool) override {}
    void setWordWrap(bool on) override;
    void setBackground(Colour colour) override;
    Colour background() const override { return backgroundColour; }
    // Keeps the table; text without a colour of its own shows in table[0]. The
    // caret inverts the background and the selection keeps the platform's
    // colours in this control.
    void applyColours(const std::vector<Colour>& table, unsigned colourCount,
                      Colour selectionBackground) override;
    void setTextColour(Pos start, Pos length, Colour colour) override;
    // Paints the background of the range's characters, line ends excepted;
    // every colour paints, 0 and 0xFFFFFF included.
    void setBackColour(Pos start, Pos length, Colour colour) override;
    void clearBackColour(Pos start, Pos length) override;
    void setErrorMarks(const std::vector<ErrorMark>& marks) override;
    std::vector<ErrorMark> shownErrorMarks() override;
    void setCheckMark(const std::optional<ErrorMark>& mark) override;
    std::optional<std::pair<Pos, Pos>> shownCheckMark() override;
    std::optional<QPoint> pointOfPosition(Pos position) override;
    void setLineNumbers(bool on) override;
    int lineNumberWidth() override;
    void setFindMatches(const std::vector<std::pair<Pos, Pos>>& matches) override;
    std::vector<std::pair<Pos, Pos>> shownFindMatches() override;
    Colour textColourAt(Pos position) override;
    std::optional<Colour> backColourAt(Pos position) override;

  private:
    QTextDocument* document() const;
    Pos clamp(Pos position);
    std::optional<QTextCharFormat> formatAt(Pos position);
    void updateTabStops();
    void followEdit(int position, int removed, int added);
    // The error marks and the find matches share the widget's extra selections.
    void updateLineNumberWidth();
    // Format changes are not text changes: editCount must not move for them.
    struct FormatScope;

    QPointer<TextEditWidget> edit;
    // The extra selections of the find matches, the error marks and the check's
    // mark, shown together.
    QList<QTextEdit::ExtraSelection> findSelections;
    QList<QTextEdit::ExtraSelection> markSelections;
    QList<QTextEdit::ExtraSelection> checkSelections;
    void showMarkSelections();
    bool lineNumbers = false;
    std::uint64_t edits = 0;
    std::function<void()> activity;
    ChangedSpanTracker changes;
    int formatting = 0;
    // Where highlights may lie, [highlightStart, highlightEnd): nowhere when
    // empty. Kept by setBackColour and clearBackColour and moved with edits.
    int highlightStart = 0;
    int highlightEnd = 0;
    Colour backgroundColour = 0xFFFFFF;
    std::vector<Colour> colourTable;
    unsigned colourCount = 0;
    int tabWidth = 8;
    int frozen = 0;
    // The colour batches under way; their edit block is open while any is.
    int colourBatches = 0;
    int savedHorizontal = 0;
    int savedVertical = 0;
};

} // namespace ombrexa
