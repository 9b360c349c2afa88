#include "panes/TextEditControl.h"

#include "panes/EditorEventRouting.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <climits>

namespace ombrexa {

// The QPlainTextEdit behind the control: hands keys, clicks and focus to the
// pane's handlers before acting on them.
// The margin of line numbers, drawn by the editor beside its viewport.
class LineNumberMargin : public QWidget {
  public:
    explicit LineNumberMargin(TextEditWidget* editor);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    TextEditWidget* editor;
};

class TextEditWidget : public editorrouting::RoutedEditor<QPlainTextEdit> {
  public:
    using RoutedEditor::RoutedEditor;

    // 0 hides the margin.
    void setMarginWidth(int width) {
        if (width > 0 && !margin) margin = new LineNumberMargin(this);
        marginWidth = width;
        setViewportMargins(width, 0, 0, 0);
        if (margin) {
            margin->setVisible(width > 0);
            placeMargin();
        }
    }
    int shownMarginWidth() const { return margin && margin->isVisible() ? marginWidth : 0; }
    void scrollMargin(const QRect& rect, int dy) {
        if (!margin || !margin->isVisible()) return;
        if (dy != 0)
            margin->scroll(0, dy);
        else
            margin->update(0, rect.y(), margin->width(), rect.height());
    }

    // The numbers of the lines shown, from the first visible block down.
    void paintMargin(QPainter& painter, const QRect& area) {
        painter.fillRect(area, palette().color(QPalette::Window));
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.setFont(font());
        QTextBlock block = firstVisibleBlock();
        int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
        const int lineHeight = fontMetrics().height();
        for (; block.isValid() && top <= area.bottom(); block = block.next()) {
            const int height = qRound(blockBoundingRect(block).height());
            if (block.isVisible() && top + height >= area.top())
                painter.drawText(0, top, marginWidth - 4, lineHeight, Qt::AlignRight,
                                 QString::number(block.blockNumber() + 1));
            top += height;
        }
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        RoutedEditor::resizeEvent(event);
        placeMargin();
    }

  private:
    void placeMargin() {
        if (!margin) return;
        const QRect inside = contentsRect();
        margin->setGeometry(inside.left(), inside.top(), marginWidth, inside.height());
    }

    LineNumberMargin* margin = nullptr;
    int marginWidth = 0;
};

LineNumberMargin::LineNumberMargin(TextEditWidget* editor) : QWidget(editor), editor(editor) {}

void LineNumberMargin::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    editor->paintMargin(painter, event->rect());
}

struct TextEditControl::FormatScope {
    explicit FormatScope(int& depth) : depth(depth) { ++depth; }
    ~FormatScope() { --depth; }
    FormatScope(const FormatScope&) = delete;
    FormatScope& operator=(const FormatScope&) = delete;
    int& depth;
};

namespace {

constexpr char16_t paragraphSeparator = 0x2029;

const QColor errorMarkColour(255, 0, 0);
const QColor warningMarkColour(255, 140, 0);
const QColor findMatchColour(255, 230, 100);
// Tells the find matches' extra selections from the error marks'.
constexpr int findMatchProperty = QTextFormat::UserProperty + 1;

QColor toQColor(Colour colour) {
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

Colour fromQColor(const QColor& colour) {
    return rgb(colour.red(), colour.green(), colour.blue());
}

// The document keeps its line ends as paragraph separators; the pane sees "\r".
std::u16string fromDocumentText(const QString& text) {
    std::u16string out(reinterpret_cast<const char16_t*>(text.utf16()), text.size());
    std::replace(out.begin(), out.end(), paragraphSeparator, u'\r');
    return out;
}

// Every "\r\n", "\r" and "\n" becomes one "\n", which the cursor turns into one
// paragraph separator: one position per line end.
QString toDocumentText(const std::u16string& text) {
    QString out(qsizetype(text.size()), Qt::Uninitialized);
    QChar* next = out.data();
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t unit = text[i];
        if (unit == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            unit = u'\n';
        }
        *next++ = QChar(unit);
    }
    out.truncate(next - out.constData());
    return out;
}

// Calls visit(start, end, formatIndex) for each fragment of [start, end)
// inside one block, line end excluded.
template <typename Visit>
void forEachFragment(const QTextBlock& block, int start, int end, Visit visit) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const int from = std::max(start, fragment.position());
        const int to = std::min(end, fragment.position() + fragment.length());
        if (from < to) visit(from, to, fragment.charFormatIndex());
    }
}

// Whether every character of [start, end) already shows `brush` as the given
// property; a line end inside the range counts when `lineEnds` is set (its
// format is the one the next block starts with).
bool rangeHas(QTextDocument* document, int start, int end, QTextFormat::Property property,
              const QBrush& brush, bool lineEnds) {
    for (QTextBlock block = document->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.position() >= end) break;
            if (fragment.position() + fragment.length() <= start) continue;
            if (fragment.charFormat().brushProperty(property) != brush) return false;
        }
        const int lineEnd = block.position() + block.length() - 1;
        if (lineEnds && lineEnd >= start && lineEnd < end) {
            const QTextBlock next = block.next();
            if (!next.isValid() || next.charFormat().brushProperty(property) != brush) return false;
        }
    }
    return true;
}

} // namespace

TextEditControl::TextEditControl(QWidget* parent) : edit(new TextEditWidget(parent)) {
    QTextDocument* doc = edit->document();
    // The pane keeps the undo history; the control keeps none.
    doc->setUndoRedoEnabled(false);
    // Text enters only through the pane; dropped files go to the main window.
    edit->setAcceptDrops(false);
    edit->viewport()->setAcceptDrops(false);
    // No menu of the control's own: its cut and paste would bypass the pane.
    // The pane's menu runs the program's commands instead.
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(edit, &QWidget::customContextMenuRequested, edit, [edit = edit](QPoint point) {
        // A scroll area reports the point in its viewport's coordinates.
        if (edit->events) edit->events->onContextMenu(edit->viewport()->mapToGlobal(point));
    });
    QObject::connect(doc, &QTextDocument::contentsChange, edit,
                     [this](int position, int removed, int added) {
                         if (formatting == 0 && (removed != 0 || added != 0)) {
                             ++edits;
                             // The document counts its last line end in a change
                             // that reaches it; the tracker trims it.
                             changes.note(Pos(position), Pos(removed), Pos(added), textLength());
                         }
                         followEdit(position, removed, added);
                         if (activity) activity();
                     });
    const auto report = [this] {
        if (activity) activity();
    };
    QObject::connect(edit, &QPlainTextEdit::cursorPositionChanged, edit, report);
    QObject::connect(edit, &QPlainTextEdit::blockCountChanged, edit,
                     [this](int) { updateLineNumberWidth(); });
    QObject::connect(edit, &QPlainTextEdit::updateRequest, edit,
                     [edit = edit](const QRect& rect, int dy) { edit->scrollMargin(rect, dy); });
    QObject::connect(edit, &QPlainTextEdit::selectionChanged, edit, report);
    QObject::connect(edit->verticalScrollBar(), &QScrollBar::valueChanged, edit, report);
    edit->positionAt = [this](QPoint point) -> std::optional<Pos> {
        const QTextCursor cursor = edit->cursorForPosition(point);
        const QRect caret = edit->cursorRect(cursor);
        if (std::abs(caret.center().y() - point.y()) > caret.height()) return std::nullopt;
        return Pos(cursor.position());
    };
}

// Text inserted inside or right beside a highlight may inherit it, so the
// tracked extent grows over insertions at its edges and moves with the text.
void TextEditControl::followEdit(int position, int removed, int added) {
    if (highlightStart >= highlightEnd) return;
    const int delta = added - removed;
    const int removedEnd = position + removed;
    if (highlightStart > position)
        highlightStart = highlightStart >= removedEnd ? highlightStart + delta : position;
    if (highlightEnd >= position)
        highlightEnd = highlightEnd >= removedEnd ? highlightEnd + delta : position + added;
}

TextEditControl::~TextEditControl() {
    delete edit.data();
}

QWidget* TextEditControl::widget() {
    return edit;
}

void TextEditControl::setEvents(EditorEvents* events) {
    edit->events = events;
}

QTextDocument* TextEditControl::document() const {
    return edit->document();
}

Pos TextEditControl::clamp(Pos position) {
    return std::min(position, textLength());
}

std::u16string TextEditControl::getText() {
    return fromDocumentText(document()->toRawText());
}

std::u16string TextEditControl::getTextRange(Pos start, Pos length) {
    const Pos from = clamp(start);
    const Pos to = clamp(from + std::min(length, textLength()));
    if (from >= to) return {};
    QTextCursor cursor(document());
    cursor.setPosition(int(from));
    cursor.setPosition(int(to), QTextCursor::KeepAnchor);
    return fromDocumentText(cursor.selectedText());
}

std::optional<TakenChange> TextEditControl::takeChange() {
    std::optional<ChangedSpan> span = changes.take();
    if (!span) return std::nullopt;
    const Pos length = textLength();
    const Pos taken = textTaken.size();
    // A span that does not fit the copy stands for the whole text.
    if (span->start > span->oldEnd || span->oldEnd > taken || span->start > span->newEnd ||
        span->newEnd > length || taken - span->oldEnd != length - span->newEnd)
        span = ChangedSpan{0, taken, length};
    TakenChange change{*span, textTaken.substr(span->start, span->oldEnd - span->start)};
    textTaken.replace(span->start, span->oldEnd - span->start,
                      getTextRange(span->start, span->newEnd - span->start));
    return change;
}

Pos TextEditControl::textLength() {
    // The document counts the paragraph separator that ends its last block.
    return Pos(document()->characterCount() - 1);
}

Pos TextEditControl::caretPos() {
    return Pos(edit->textCursor().position());
}

std::pair<Pos, Pos> TextEditControl::getSelection() {
    const QTextCursor cursor = edit->textCursor();
    return {Pos(cursor.selectionStart()), Pos(cursor.selectionEnd())};
}

void TextEditControl::setSelection(Pos start, Pos end) {
    QTextCursor cursor(document());
    cursor.setPosition(int(clamp(start)));
    cursor.setPosition(int(clamp(end)), QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
    edit->ensureCursorVisible();
}

void TextEditControl::selectAll() {
    setSelection(0, textLength());
}

Pos TextEditControl::lineFromPos(Pos position) {
    return Pos(document()->findBlock(int(clamp(position))).blockNumber());
}

Pos TextEditControl::lineStart(Pos line) {
    if (line > Pos(INT_MAX)) return textLength();
    const QTextBlock block = document()->findBlockByNumber(int(line));
    return block.isValid() ? Pos(block.position()) : textLength();
}

Pos TextEditControl::firstVisiblePos() {
    return Pos(edit->cursorForPosition(QPoint(0, 0)).position());
}

Pos TextEditControl::lastVisiblePos() {
    const QRect area = edit->viewport()->rect();
    return Pos(edit->cursorForPosition(QPoint(area.right(), area.bottom())).position());
}

void TextEditControl::replaceRange(Pos start, Pos length, const std::u16string& text,
                                   Colour colour) {
    const Pos from = clamp(start);
    const Pos to = clamp(from + std::min(length, textLength()));
    const QString inserted = toDocumentText(text);
    QTextCursor cursor(document());
    cursor.setPosition(int(from));
    // The new text keeps the format around it (a highlight included) and takes
    // the text colour.
    QTextCharFormat format = cursor.charFormat();
    format.setForeground(toQColor(colour));
    cursor.setPosition(int(to), QTextCursor::KeepAnchor);
    cursor.beginEditBlock();
    if (inserted.isEmpty())
        cursor.removeSelectedText();
    else
        cursor.insertText(inserted, format);
    cursor.endEditBlock();
    // A cursor on the document writes into a read-only control too.
    QTextCursor caret(document());
    caret.setPosition(int(from) + int(inserted.size()));
    edit->setTextCursor(caret);
}

void TextEditControl::cutToClipboard() {
    edit->cut();
}

void TextEditControl::copyToClipboard() {
    edit->copy();
}

void TextEditControl::pasteFromClipboard() {
    edit->paste();
}

void TextEditControl::setReadOnly(bool on) {
    edit->setReadOnly(on);
    // Read-only still shows the caret and moves it with the keys.
    if (on) edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void TextEditControl::focus() {
    edit->setFocus(Qt::OtherFocusReason);
}

void TextEditControl::ensureCaretVisible() {
    edit->ensureCursorVisible();
}

void TextEditControl::freezeRedraw() {
    if (frozen++ > 0) return;
    savedHorizontal = edit->horizontalScrollBar()->value();
    savedVertical = edit->verticalScrollBar()->value();
    edit->setUpdatesEnabled(false);
}

void TextEditControl::thawRedraw() {
    if (frozen == 0 || --frozen > 0) return;
    edit->verticalScrollBar()->setValue(savedVertical);
    edit->horizontalScrollBar()->setValue(savedHorizontal);
    edit->setUpdatesEnabled(true);
}

// One edit block over the batch: the document lays each changed line out once,
// at its end, however many colour changes the batch made. The block ends with
// the colour changes counted as formatting, not as edits of the text.
void TextEditControl::beginColourBatch() {
    if (colourBatches++ > 0) return;
    ++formatting;
    QTextCursor(document()).beginEditBlock();
}

void TextEditControl::endColourBatch() {
    if (colourBatches == 0 || --colourBatches > 0) return;
    QTextCursor(document()).endEditBlock();
    --formatting;
}

void TextEditControl::repaint() {
    edit->viewport()->update();
}

void TextEditControl::setFont(const QFont& font) {
    FormatScope scope(formatting);
    edit->setFont(font);
    updateTabStops();
    updateLineNumberWidth();
}

void TextEditControl::setTabs(int, int width) {
    tabWidth = std::max(width, 1);
    updateTabStops();
}

// A tab stop every tabWidth spaces of the current font: a tab and tabWidth
// spaces then line up in any face, as the indenter expects, and with the
// monospaced faces used for source a tab is tabWidth columns. The font's own
// metrics replace a distance derived from the point size, so the stops follow
// the font whichever of setFont and setTabs comes last.
void TextEditControl::updateTabStops() {
    FormatScope scope(formatting);
    const QFontMetricsF metrics(edit->font());
    edit->setTabStopDistance(tabWidth * metrics.horizontalAdvance(QLatin1Char(' ')));
}

void TextEditControl::setWordWrap(bool on) {
    FormatScope scope(formatting);
    edit->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TextEditControl::setBackground(Colour colour) {
    backgroundColour = colour;
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, toQColor(colour));
    edit->setPalette(palette);
}

void TextEditControl::applyColours(const std::vector<Colour>& table, unsigned count, Colour) {
    colourTable = table;
    colourCount = count;
    if (table.empty()) return;
    // Text without a colour of its own (typed into an empty pane) shows in the
    // plain-text colour. The caret needs nothing: this control draws it by
    // inverting the background, so it contrasts in both schemes.
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, toQColor(table[0]));
    edit->setPalette(palette);
}

void TextEditControl::setTextColour(Pos start, Pos length, Colour colour) {
    const Pos from = clamp(start);
    const Pos to = clamp(from + std::min(length, textLength()));
    if (from >= to) return;
    // Painting text in the colour it has would still lay its lines out again.
    const QBrush brush(toQColor(colour));
    if (rangeHas(document(), int(from), int(to), QTextFormat::ForegroundBrush, brush, true)) return;
    FormatScope scope(formatting);
    QTextCursor cursor(document());
    // In an edit block the cursor does not lay out its line at each move, and
    // the document lays out the changed lines once, at its end.
    cursor.beginEditBlock();
    cursor.setPosition(int(from));
    cursor.setPosition(int(to), QTextCursor::KeepAnchor);
    QTextCharFormat format;
    format.setForeground(brush);
    cursor.mergeCharFormat(format);
    cursor.endEditBlock();
}

void TextEditControl::setBackColour(Pos start, Pos length, Colour colour) {
    const int from = int(clamp(start));
    const int to = int(clamp(Pos(from) + std::min(length, textLength())));
    if (from >= to) return;
    FormatScope scope(formatting);
    QTextCharFormat format;
    format.setBackground(toQColor(colour));
    // Text that has the background already is left alone: typing inside the
    // phrase would otherwise lay its line out again.
    if (!rangeHas(document(), from, to, QTextFormat::BackgroundBrush, format.background(), false)) {
        QTextCursor cursor(document());
        cursor.beginEditBlock();
        // Block by block, so that no line end takes the colour: typing on an
        // empty line would otherwise inherit it.
        for (QTextBlock block = document()->findBlock(from);
             block.isValid() && block.position() < to; block = block.next()) {
            const int begin = std::max(from, block.position());
            const int end = std::min(to, block.position() + block.length() - 1);
            if (begin >= end) continue;
            cursor.setPosition(begin);
            cursor.setPosition(end, QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(format);
        }
        cursor.endEditBlock();
    }
    if (highlightStart >= highlightEnd) {
        highlightStart = from;
        highlightEnd = to;
    } else {
        highlightStart = std::min(highlightStart, from);
        highlightEnd = std::max(highlightEnd, to);
    }
}

void TextEditControl::clearBackColour(Pos start, Pos length) {
    const int wanted = int(clamp(start));
    const int wantedEnd = int(clamp(Pos(wanted) + std::min(length, textLength())));
    // Only the extent that may hold a highlight is looked at, and in it only
    // the fragments that carry a background, found by format index, are
    // rewritten: the pane clears the whole text whenever the phrase or the
    // view changes, and that must not cost a pass over a long text.
    const int from = std::max(wanted, highlightStart);
    const int to = std::min(wantedEnd, std::min(highlightEnd, int(textLength())));
    if (from >= to) return;
    if (wanted <= highlightStart && wantedEnd >= highlightEnd) highlightStart = highlightEnd = 0;
    FormatScope scope(formatting);
    // Line ends are cleared too: text inserted after a highlight inherits it
    // there.
    const QList<QTextFormat> formats = document()->allFormats();
    std::vector<bool> highlighting(formats.size());
    for (qsizetype i = 0; i < formats.size(); ++i)
        highlighting[i] = formats[i].hasProperty(QTextFormat::BackgroundBrush);
    auto highlighted = [&](int index) {
        return index >= 0 && index < int(highlighting.size()) && highlighting[index];
    };
    struct Piece {
        int start, end, formatIndex;
    };
    std::vector<Piece> pieces;
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        forEachFragment(block, from, to, [&](int begin, int end, int index) {
            if (highlighted(index)) pieces.push_back({begin, end, index});
        });
        const int lineEnd = block.position() + block.length() - 1;
        const QTextBlock next = block.next();
        if (lineEnd < to && next.isValid() && highlighted(next.charFormatIndex()))
            pieces.push_back({lineEnd, lineEnd + 1, next.charFormatIndex()});
    }
    if (pieces.empty()) return;
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    for (const Piece& piece : pieces) {
        QTextCharFormat format = formats[piece.formatIndex].toCharFormat();
        format.clearProperty(QTextFormat::BackgroundBrush);
        cursor.setPosition(piece.start);
        cursor.setPosition(piece.end, QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);
    }
    cursor.endEditBlock();
}

std::optional<QTextCharFormat> TextEditControl::formatAt(Pos position) {
    if (position >= textLength()) return std::nullopt;
    const QTextBlock block = document()->findBlock(int(position));
    const int lineEnd = block.position() + block.length() - 1;
    // A line end's format is the one the next block starts with.
    if (int(position) == lineEnd) return block.next().charFormat();
    std::optional<QTextCharFormat> format;
    forEachFragment(block, int(position), int(position) + 1, [&](int, int, int index) {
        format = document()->allFormats().at(index).toCharFormat();
    });
    return format;
}

Colour TextEditControl::textColourAt(Pos position) {
    const std::optional<QTextCharFormat> format = formatAt(position);
    if (format && format->hasProperty(QTextFormat::ForegroundBrush))
        return fromQColor(format->foreground().color());
    return fromQColor(edit->palette().color(QPalette::Text));
}

std::optional<Colour> TextEditControl::backColourAt(Pos position) {
    const std::optional<QTextCharFormat> format = formatAt(position);
    if (!format || !format->hasProperty(QTextFormat::BackgroundBrush)) return std::nullopt;
    // A line end shows no background of its own in this control.
    const QTextBlock block = document()->findBlock(int(position));
    if (int(position) == block.position() + block.length() - 1) return std::nullopt;
    return fromQColor(format->background().color());
}

// The marks are extra selections: the document's character formats, which the
// colouring rewrites, never hold them, and their cursors move with the text.
void TextEditControl::setErrorMarks(const std::vector<ErrorMark>& marks) {
    QList<QTextEdit::ExtraSelection>& selections = markSelections;
    selections.clear();
    const int length = int(textLength());
    for (const ErrorMark& mark : marks) {
        const int start = std::min(int(mark.start), length);
        const int end = std::min(int(mark.end), length);
        if (start >= end) continue;
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(document());
        selection.cursor.setPosition(start);
        selection.cursor.setPosition(end, QTextCursor::KeepAnchor);
        selection.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        selection.format.setUnderlineColor(mark.warning ? warningMarkColour : errorMarkColour);
        selections.push_back(selection);
    }
    showMarkSelections();
}

void TextEditControl::showMarkSelections() {
    edit->setExtraSelections(findSelections + markSelections + checkSelections);
}

void TextEditControl::setCheckMark(const std::optional<ErrorMark>& mark) {
    checkSelections.clear();
    const int length = int(textLength());
    if (mark) {
        const int start = std::min(int(mark->start), length);
        // An error at the very end (a phrase left open) still shows on the
        // character before it.
        int end = std::min(int(std::max(mark->end, mark->start + 1)), length);
        const int from = start < end ? start : std::max(0, end - 1);
        if (from < end) {
            QTextEdit::ExtraSelection selection;
            selection.cursor = QTextCursor(document());
            selection.cursor.setPosition(from);
            selection.cursor.setPosition(end, QTextCursor::KeepAnchor);
            selection.format.setUnderlineStyle(QTextCharFormat::DotLine);
            selection.format.setUnderlineColor(errorMarkColour);
            checkSelections.push_back(selection);
        }
    }
    showMarkSelections();
}

std::optional<std::pair<Pos, Pos>> TextEditControl::shownCheckMark() {
    for (const QTextEdit::ExtraSelection& selection : edit->extraSelections())
        if (selection.format.underlineStyle() == QTextCharFormat::DotLine)
            return std::pair(Pos(selection.cursor.selectionStart()),
                             Pos(selection.cursor.selectionEnd()));
    return std::nullopt;
}

std::optional<QPoint> TextEditControl::pointOfPosition(Pos position) {
    QTextCursor cursor(document());
    cursor.setPosition(std::min(int(position), int(textLength())));
    const QRect rect = edit->cursorRect(cursor);
    return edit->viewport()->mapToGlobal(rect.bottomLeft());
}

void TextEditControl::setFindMatches(const std::vector<std::pair<Pos, Pos>>& matches) {
    findSelections.clear();
    const int length = int(textLength());
    for (const auto& [from, to] : matches) {
        const int start = std::min(int(from), length);
        const int end = std::min(int(to), length);
        if (start >= end) continue;
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(document());
        selection.cursor.setPosition(start);
        selection.cursor.setPosition(end, QTextCursor::KeepAnchor);
        selection.format.setBackground(findMatchColour);
        selection.format.setProperty(findMatchProperty, true);
        findSelections.push_back(selection);
    }
    showMarkSelections();
}

std::vector<std::pair<Pos, Pos>> TextEditControl::shownFindMatches() {
    std::vector<std::pair<Pos, Pos>> shown;
    for (const QTextEdit::ExtraSelection& selection : edit->extraSelections())
        if (selection.format.boolProperty(findMatchProperty))
            shown.emplace_back(Pos(selection.cursor.selectionStart()),
                               Pos(selection.cursor.selectionEnd()));
    std::sort(shown.begin(), shown.end());
    return shown;
}

void TextEditControl::setLineNumbers(bool on) {
    lineNumbers = on;
    updateLineNumberWidth();
}

int TextEditControl::lineNumberWidth() {
    return edit->shownMarginWidth();
}

void TextEditControl::updateLineNumberWidth() {
    if (!lineNumbers) {
        edit->setMarginWidth(0);
        return;
    }
    // Room for three digits at least, so that the text does not move with
    // each of the first thousand lines.
    const int digits = std::max(3, int(QString::number(document()->blockCount()).size()));
    const int width = edit->fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits + 8;
    if (width != edit->shownMarginWidth()) edit->setMarginWidth(width);
}

std::vector<ErrorMark> TextEditControl::shownErrorMarks() {
    std::vector<ErrorMark> shown;
    for (const QTextEdit::ExtraSelection& selection : edit->extraSelections()) {
        if (selection.format.underlineStyle() != QTextCharFormat::WaveUnderline) continue;
        ErrorMark mark;
        mark.start = Pos(selection.cursor.selectionStart());
        mark.end = Pos(selection.cursor.selectionEnd());
        mark.warning = selection.format.underlineColor() == warningMarkColour;
        shown.push_back(mark);
    }
    std::sort(shown.begin(), shown.end(),
              [](const ErrorMark& a, const ErrorMark& b) { return a.start < b.start; });
    return shown;
}

} // namespace ombrexa
