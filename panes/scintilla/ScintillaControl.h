#pragma once

#include "panes/EditorControl.h"

#include <QPointer>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ombrexa {

class ScintillaWidget;

// The edit control of the Scintilla plugin. The control holds UTF-8 bytes and
// positions count bytes; the pane sees one 16-bit unit per byte, widened as a
// signed 8-bit value when read (0xE9 reads as 0xFFE9), of which only the low 8
// bits are written. Line ends are "\n".
//
// Styles: four groups of seven (no highlight, current phrase, unfinished last
// phrase, matched symbol). A text colour picks the style within the first group,
// a highlight moves a character into another group.
//
// The widget is a child of the parent given at creation; destroying the control
// destroys it. Operations assume the widget is alive.
class ScintillaControl : public EditorControl {
  public:
    explicit ScintillaControl(QWidget* parent);
    ~ScintillaControl() override;
    ScintillaControl(const ScintillaControl&) = delete;
    ScintillaControl& operator=(const ScintillaControl&) = delete;

    QWidget* widget() override;
    bool usesBytes() const override { return true; }
    std::u16string newline() const override { return u"\n"; }
    void setEvents(EditorEvents* events) override;
    void setActivityListener(std::function<void()> listener) override {
        activity = std::move(listener);
    }

    std::u16string getText() override;
    std::u16string getTextRange(Pos start, Pos length) override;
    std::string getTextBytes() override;
    bool containsZeroUnit() override;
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
    std::optional<TakenChange> takeChange() override { return changes.take(); }
    std::u16string textAtTake(Pos from, Pos to) override;
    Pos lengthAtTake() override { return changes.lengthAtTake(); }

    // "\r\n" and "\r" become "\n". A read-only control is scrolled to the end
    // of its text afterwards.
    void replaceRange(Pos start, Pos length, const std::u16string& text, Colour colour) override;
    void replaceRangeBytes(Pos start, Pos length, std::string bytes, Colour colour) override;
    void reserveBytes(std::size_t total) override;
    void cutToClipboard() override;
    void copyToClipboard() override;
    void pasteFromClipboard() override;
    void setReadOnly(bool on) override;
    void focus() override;
    void ensureCaretVisible() override;

    // Scintilla draws without flicker on its own: these three do nothing.
    void freezeRedraw() override {}
    void thawRedraw() override {}
    void repaint() override {}
    // Face, size, weight and slant of styles 0 to 32.
    void setFont(const QFont& font) override;
    void setTabs(int pointSize, int tabWidth) override;
    void setUseTabs(bool on) override;
    void setWordWrap(bool on) override;
    void setBackground(Colour colour) override;
    Colour background() const override { return backgroundColour; }
    void applyColours(const std::vector<Colour>& table, unsigned colourCount,
                      Colour selectionBackground) override;
    // The style of the colour's slot in the first group: 0 for table[0], else
    // the first matching slot, else the last text slot. Removes any highlight.
    void setTextColour(Pos start, Pos length, Colour colour) override;
    // A colour of slots 7 to 9 moves the range (line ends excepted) into that
    // slot's group; 0 and 0xFFFFFF move it back into the first group; any other
    // colour does nothing.
    void setBackColour(Pos start, Pos length, Colour colour) override;
    void clearBackColour(Pos start, Pos length) override;
    // Indicators, apart from the styles.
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
    long send(unsigned message, unsigned long wParam = 0, long lParam = 0) const;
    // A style's property, given to its twin as well.
    void sendStyle(unsigned message, unsigned long style, long value) const;
    void reportActivity() const {
        if (activity) activity();
    }
    // Which changes the control reports (see the definition for why so few).
    void chooseReportedChanges();
    Pos clamp(Pos position);
    // Reads the text as it stands, for the change tracking.
    TextRangeReader textReader();
    // Restyles [from, to) with newStyle(character, style) for each byte.
    template <typename Restyle> void restyle(Pos from, Pos to, Restyle newStyle);
    // Bytes whose line ends are all "\n" in place of [start, start + length).
    void replaceWithBytes(Pos start, Pos length, const std::string& bytes, Colour colour);

    QPointer<ScintillaWidget> edit;
    bool lineNumbers = false;
    bool marginCheckDue = false;
    void updateLineNumberWidth();
    std::uint64_t edits = 0;
    unsigned long reportedChanges = 0;
    std::function<void()> activity;
    // Told of each change before it is made, so that it keeps what the
    // changed span held at the last take rather than a copy of the text.
    SpanTextTracker changes;
    Colour backgroundColour = 0xFFFFFF;
    Colour selectionColour = 0xB47D64;
    std::vector<Colour> colourTable;
    unsigned colourCount = 0;
};

// The plugin's entry: a new control whose widget is a child of parent.
extern "C" Q_DECL_EXPORT EditorControl* ombrexaCreateScintillaControl(QWidget* parent);

} // namespace ombrexa
