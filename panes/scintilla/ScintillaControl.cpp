#include "panes/scintilla/ScintillaControl.h"

#include "panes/EditorEventRouting.h"

#include <Qsci/qsciscintilla.h>
#include <Qsci/qsciscintillabase.h>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFont>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <string>
#include <utility>

namespace ombrexa {

// The QsciScintilla behind the control: hands keys, clicks and focus to the
// pane's handlers before acting on them.
class ScintillaWidget : public editorrouting::RoutedEditor<QsciScintilla> {
  public:
    using RoutedEditor::RoutedEditor;
};

namespace {

using Sci = QsciScintillaBase;

// QScintilla's accessible for its widget counts the characters from the start
// of the text to the caret at every repaint that follows a caret move, so that
// an append at the end of a long output costs in proportion to the text. Qt
// creates a widget's accessible as soon as the widget is shown or focused,
// whether an accessibility client listens or not. While none does, the
// control's widget gets a plain accessible instead, which costs nothing; a
// widget created while a client (a screen reader) listens gets QScintilla's.
QAccessibleInterface* quietAccessible(const QString&, QObject* object) {
    if (QAccessible::isActive()) return nullptr;
    auto* widget = dynamic_cast<ScintillaWidget*>(object);
    if (!widget) return nullptr;
    return new QAccessibleWidget(widget, QAccessible::EditableText);
}

// After QScintilla's own factory, which its first widget installs: Qt asks the
// factory installed last first.
void preferQuietAccessible() {
    static const bool installed = [] {
        QAccessible::installFactory(quietAccessible);
        return true;
    }();
    (void)installed;
}

constexpr int groupSize = 7;
constexpr int lastStyle = Sci::STYLE_DEFAULT; // styles 0 to 32 carry the font
constexpr unsigned long anyStyleBits = 0xFF;

// Scintilla measures a line in pieces: where the style changes, and every
// hundred bytes or so within one style. It remembers the widths of pieces under
// thirty bytes only, so a line of a million blanks, one style throughout, is
// measured anew piece by piece with each keystroke and each paint: tens of
// seconds. Every style therefore has a twin that looks the same, and the text is
// styled in blocks of sixteen bytes that alternate between the two: the pieces
// stay short and repeat, and their widths are remembered. The twins sit above
// Scintilla's predefined styles (32 to 39).
constexpr int colouredStyles = 4 * groupSize;
constexpr int twinOffset = 40;
constexpr Pos twinBlock = 16;
// Styles are laid a piece at a time: a whole text's worth of them at once
// would be a transient copy of the text's size (twice that when read back).
constexpr Pos styleChunk = 64 * 1024;

bool isTwin(int style) {
    return style >= twinOffset && style < twinOffset + colouredStyles;
}

int withoutTwin(int style) {
    return isTwin(style) ? style - twinOffset : style;
}

// The twin of a style that has one; any other style answers itself.
int twinOf(int style) {
    return style < colouredStyles ? style + twinOffset : style;
}

// The style written at a position for a style of the first groups.
char styleAt(Pos position, int style) {
    return static_cast<char>((position / twinBlock) % 2 ? twinOf(style) : style);
}

// Indicators of the error marks, clear of those a lexer or the widget itself uses.
constexpr int errorIndicator = 20;
constexpr int warningIndicator = 21;
constexpr int checkIndicator = 22;
constexpr int findIndicator = 23;
constexpr long findMatchColour = 0x64E6FF; // 0x00BBGGRR: a pale yellow
constexpr long errorMarkColour = 0x0000FF;   // red, as 0x00BBGGRR
constexpr long warningMarkColour = 0x008CFF; // orange

// A byte is handed to the pane as a signed 8-bit value widened to 16 bits.
char16_t widen(char byte) {
    return static_cast<char16_t>(static_cast<std::int16_t>(static_cast<signed char>(byte)));
}

std::u16string widenAll(const char* bytes, std::size_t count) {
    std::u16string out(count, u'\0');
    std::transform(bytes, bytes + count, out.begin(), widen);
    return out;
}

// Low 8 bits of each unit; every "\r\n" and "\r" becomes "\n".
std::string narrowForControl(const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t unit = text[i];
        if (unit == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            unit = u'\n';
        }
        out.push_back(static_cast<char>(unit & 0xFF));
    }
    return out;
}

} // namespace

ScintillaControl::ScintillaControl(QWidget* parent) : edit(new ScintillaWidget(parent)) {
    preferQuietAccessible();
    // The pane works on UTF-8 bytes with "\n" line ends and keeps the undo
    // history itself.
    send(Sci::SCI_SETCODEPAGE, Sci::SC_CP_UTF8);
    send(Sci::SCI_SETEOLMODE, Sci::SC_EOL_LF);
    send(Sci::SCI_SETUNDOCOLLECTION, 0);
    send(Sci::SCI_EMPTYUNDOBUFFER);
    for (const int style : {0, twinOf(0)})
        edit->SendScintilla(Sci::SCI_STYLESETFONT, static_cast<unsigned long>(style), "Courier New");
    send(Sci::SCI_SETMARGINWIDTHN, 1, 0);
    send(Sci::SCI_SETMARGINLEFT, 0, 2);
    send(Sci::SCI_SETSELBACK, 1, long(selectionColour));
    // A horizontal scroll bar only as wide as the longest line seen.
    send(Sci::SCI_SETSCROLLWIDTH, 1);
    send(Sci::SCI_SETSCROLLWIDTHTRACKING, 1);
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
    // Indicators are drawn apart from styles: restyling never clears them.
    for (const auto& [indicator, colour] : {std::pair{errorIndicator, errorMarkColour},
                                            std::pair{warningIndicator, warningMarkColour}}) {
        send(Sci::SCI_INDICSETSTYLE, indicator, Sci::INDIC_SQUIGGLE);
        send(Sci::SCI_INDICSETFORE, indicator, colour);
        send(Sci::SCI_INDICSETUNDER, indicator, 1);
    }
    send(Sci::SCI_INDICSETSTYLE, checkIndicator, Sci::INDIC_DOTS);
    send(Sci::SCI_INDICSETFORE, checkIndicator, errorMarkColour);
    send(Sci::SCI_INDICSETUNDER, checkIndicator, 1);
    send(Sci::SCI_INDICSETALPHA, checkIndicator, 255);
    send(Sci::SCI_INDICSETSTYLE, findIndicator, Sci::INDIC_STRAIGHTBOX);
    send(Sci::SCI_INDICSETFORE, findIndicator, findMatchColour);
    send(Sci::SCI_INDICSETALPHA, findIndicator, 160);
    send(Sci::SCI_INDICSETUNDER, findIndicator, 1);
    send(Sci::SCI_SETMARGINTYPEN, 0, Sci::SC_MARGIN_NUMBER);
    send(Sci::SCI_SETMARGINWIDTHN, 0, 0);
    edit->positionAt = [this](QPoint point) -> std::optional<Pos> {
        const long position = send(Sci::SCI_POSITIONFROMPOINTCLOSE, point.x(), point.y());
        if (position < 0) return std::nullopt;
        return Pos(position);
    };
    // Sent just before each insertion or deletion, with its position and length
    // in bytes, which are the pane's positions; the text still reads as it
    // stands before the change, so the tracker reads there what it removes.
    QObject::connect(
        edit, &QsciScintillaBase::SCN_MODIFIED, edit,
        [this](int position, int type, const char*, int length, int, int, int, int, int, int) {
            const bool inserting = type & Sci::SC_MOD_BEFOREINSERT;
            if (!inserting && !(type & Sci::SC_MOD_BEFOREDELETE)) return;
            ++edits;
            const Pos before = textLength();
            changes.noteBefore(
                Pos(position), inserting ? 0 : Pos(length), inserting ? Pos(length) : 0,
                inserting ? before + Pos(length) : before - Pos(length), textReader());
            // The line count is known once the change is made: the margin
            // follows it as soon as the event loop turns.
            if (lineNumbers && !marginCheckDue) {
                marginCheckDue = true;
                QTimer::singleShot(0, edit, [this] {
                    marginCheckDue = false;
                    updateLineNumberWidth();
                });
            }
            reportActivity();
        });
    // The caret, the selection or the view changed (sent when the control draws).
    QObject::connect(edit, &QsciScintillaBase::SCN_UPDATEUI, edit,
                     [this](int) { reportActivity(); });
    chooseReportedChanges();
}

// QScintilla answers every insertion and deletion it reports with an
// accessibility event that first counts the characters from the start of the
// text to the change; and once such an event has made the control accessible,
// every caret move is counted the same way. An append at the end of a long
// output then costs in proportion to the whole text. So the control reports
// only the notices sent just before a change, which carry the same position and
// length and raise no event, and leaves the style changes unreported; only
// while an accessibility client (a screen reader) listens are the changes
// reported too, so that it hears about them.
void ScintillaControl::chooseReportedChanges() {
    unsigned long mask = Sci::SC_MOD_BEFOREINSERT | Sci::SC_MOD_BEFOREDELETE;
    if (QAccessible::isActive()) mask |= Sci::SC_MOD_INSERTTEXT | Sci::SC_MOD_DELETETEXT;
    if (mask == reportedChanges) return;
    reportedChanges = mask;
    send(Sci::SCI_SETMODEVENTMASK, mask);
}

ScintillaControl::~ScintillaControl() {
    delete edit.data();
}

long ScintillaControl::send(unsigned message, unsigned long wParam, long lParam) const {
    return edit->SendScintilla(message, wParam, lParam);
}

QWidget* ScintillaControl::widget() {
    return edit;
}

void ScintillaControl::setEvents(EditorEvents* events) {
    edit->events = events;
}

Pos ScintillaControl::clamp(Pos position) {
    return std::min(position, textLength());
}

// The control's own buffer is read where it stands, without a copy on the way:
// the text of a large file is read whole when it is opened, and every copy
// taken then stays with the program.
std::u16string ScintillaControl::getText() {
    const Pos length = textLength();
    const auto* bytes = reinterpret_cast<const char*>(send(Sci::SCI_GETCHARACTERPOINTER));
    // The whole text, zero bytes included: positions stay those of the control.
    return widenAll(bytes, length);
}

std::string ScintillaControl::getTextBytes() {
    const Pos length = textLength();
    const auto* bytes = reinterpret_cast<const char*>(send(Sci::SCI_GETCHARACTERPOINTER));
    return std::string(bytes, length);
}

bool ScintillaControl::containsZeroUnit() {
    const Pos length = textLength();
    const auto* bytes = reinterpret_cast<const char*>(send(Sci::SCI_GETCHARACTERPOINTER));
    return std::string_view(bytes, length).find('\0') != std::string_view::npos;
}

std::u16string ScintillaControl::getTextRange(Pos start, Pos length) {
    const Pos from = clamp(start);
    const Pos to = clamp(from + std::min(length, textLength()));
    if (from >= to) return {};
    std::string bytes(to - from + 1, '\0');
    edit->SendScintilla(Sci::SCI_GETTEXTRANGE, long(from), long(to), bytes.data());
    return widenAll(bytes.data(), to - from);
}

TextRangeReader ScintillaControl::textReader() {
    return [this](Pos from, Pos to) { return getTextRange(from, to - from); };
}

std::u16string ScintillaControl::textAtTake(Pos from, Pos to) {
    return changes.textAtTake(from, to, textReader());
}

Pos ScintillaControl::textLength() {
    return Pos(send(Sci::SCI_GETLENGTH));
}

Pos ScintillaControl::caretPos() {
    return Pos(send(Sci::SCI_GETCURRENTPOS));
}

std::pair<Pos, Pos> ScintillaControl::getSelection() {
    return {Pos(send(Sci::SCI_GETSELECTIONSTART)), Pos(send(Sci::SCI_GETSELECTIONEND))};
}

void ScintillaControl::setSelection(Pos start, Pos end) {
    // Anchor at start, caret at end, whichever comes first.
    send(Sci::SCI_SETSEL, clamp(start), long(clamp(end)));
    send(Sci::SCI_SCROLLCARET);
    // A hidden control draws nothing, so it would not tell.
    reportActivity();
}

void ScintillaControl::selectAll() {
    send(Sci::SCI_SELECTALL);
    reportActivity();
}

Pos ScintillaControl::lineFromPos(Pos position) {
    return Pos(send(Sci::SCI_LINEFROMPOSITION, clamp(position)));
}

Pos ScintillaControl::lineStart(Pos line) {
    if (line > Pos(LONG_MAX)) return textLength();
    const long position = send(Sci::SCI_POSITIONFROMLINE, line);
    return position < 0 ? textLength() : Pos(position);
}

Pos ScintillaControl::firstVisiblePos() {
    return Pos(send(Sci::SCI_POSITIONFROMPOINT, 0, 0));
}

Pos ScintillaControl::lastVisiblePos() {
    const QRect area = edit->viewport()->rect();
    return Pos(send(Sci::SCI_POSITIONFROMPOINT, area.right(), area.bottom()));
}

void ScintillaControl::replaceRange(Pos start, Pos length, const std::u16string& text,
                                    Colour colour) {
    replaceWithBytes(start, length, narrowForControl(text), colour);
}

void ScintillaControl::replaceRangeBytes(Pos start, Pos length, std::string bytes, Colour colour) {
    // Every "\r\n" and "\r" becomes "\n", as narrowForControl makes them, in
    // place.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char byte = bytes[i];
        if (byte == '\r') {
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            byte = '\n';
        }
        bytes[kept++] = byte;
    }
    bytes.resize(kept);
    replaceWithBytes(start, length, bytes, colour);
}

void ScintillaControl::reserveBytes(std::size_t total) {
    send(Sci::SCI_ALLOCATE, long(total));
}

void ScintillaControl::replaceWithBytes(Pos start, Pos length, const std::string& bytes,
                                        Colour colour) {
    const Pos from = clamp(start);
    const Pos to = clamp(from + std::min(length, textLength()));
    chooseReportedChanges();
    const bool readOnly = send(Sci::SCI_GETREADONLY) != 0;
    if (readOnly) send(Sci::SCI_SETREADONLY, 0);
    send(Sci::SCI_SETTARGETRANGE, from, long(to));
    edit->SendScintilla(Sci::SCI_REPLACETARGET, uintptr_t(bytes.size()), bytes.data());
    setTextColour(from, bytes.size(), colour);
    send(Sci::SCI_SETEMPTYSELECTION, from + bytes.size());
    if (readOnly) {
        send(Sci::SCI_LINESCROLL, 0, long(textLength()));
        send(Sci::SCI_SETREADONLY, 1);
    }
}

void ScintillaControl::cutToClipboard() {
    send(Sci::SCI_CUT);
}

void ScintillaControl::copyToClipboard() {
    send(Sci::SCI_COPY);
}

void ScintillaControl::pasteFromClipboard() {
    send(Sci::SCI_PASTE);
}

void ScintillaControl::setReadOnly(bool on) {
    send(Sci::SCI_SETREADONLY, on ? 1 : 0);
}

void ScintillaControl::focus() {
    edit->setFocus(Qt::OtherFocusReason);
}

void ScintillaControl::ensureCaretVisible() {
    send(Sci::SCI_SCROLLCARET);
}

void ScintillaControl::setFont(const QFont& font) {
    const QByteArray face = font.family().toUtf8();
    int points = font.pointSize();
    if (points <= 0) points = std::max(1, font.pixelSize() * 72 / 96);
    for (unsigned long style = 0; style <= lastStyle; ++style) {
        for (const int target : {int(style), twinOf(int(style))}) {
            const auto each = static_cast<unsigned long>(target);
            edit->SendScintilla(Sci::SCI_STYLESETFONT, each, face.constData());
            send(Sci::SCI_STYLESETSIZE, each, points);
            send(Sci::SCI_STYLESETBOLD, each, font.bold() ? 1 : 0);
            send(Sci::SCI_STYLESETITALIC, each, font.italic() ? 1 : 0);
            if (target == twinOf(target)) break;
        }
    }
    edit->SendScintilla(Sci::SCI_STYLESETFONT, static_cast<unsigned long>(Sci::STYLE_LINENUMBER),
                        face.constData());
    send(Sci::SCI_STYLESETSIZE, static_cast<unsigned long>(Sci::STYLE_LINENUMBER), points);
    updateLineNumberWidth();
}

void ScintillaControl::setTabs(int, int tabWidth) {
    send(Sci::SCI_SETTABWIDTH, std::max(tabWidth, 1));
}

void ScintillaControl::setUseTabs(bool on) {
    send(Sci::SCI_SETUSETABS, on ? 1 : 0);
}

void ScintillaControl::setWordWrap(bool on) {
    send(Sci::SCI_SETWRAPMODE, on ? Sci::SC_WRAP_WORD : Sci::SC_WRAP_NONE);
}

void ScintillaControl::setBackground(Colour colour) {
    backgroundColour = colour;
    // The highlight groups keep their own backgrounds.
    send(Sci::SCI_STYLESETBACK, Sci::STYLE_DEFAULT, long(colour));
    for (unsigned long style = 0; style < colourCount; ++style)
        sendStyle(Sci::SCI_STYLESETBACK, style, long(colour));
}

void ScintillaControl::sendStyle(unsigned message, unsigned long style, long value) const {
    send(message, style, value);
    const int twin = twinOf(int(style));
    if (twin != int(style)) send(message, static_cast<unsigned long>(twin), value);
}

void ScintillaControl::applyColours(const std::vector<Colour>& table, unsigned count,
                                    Colour selectionBackground) {
    colourTable = table;
    colourCount = std::min<unsigned>(count, unsigned(table.size()));
    selectionColour = selectionBackground;
    for (unsigned long i = 0; i < colourCount; ++i) {
        sendStyle(Sci::SCI_STYLESETFORE, i, long(table[i]));
        sendStyle(Sci::SCI_STYLESETBACK, i, long(backgroundColour));
    }
    if (colourCount == groupSize && table.size() >= 10) {
        for (unsigned long group = 1; group <= 3; ++group)
            for (unsigned long i = 0; i < groupSize; ++i) {
                sendStyle(Sci::SCI_STYLESETFORE, i + groupSize * group, long(table[i]));
                sendStyle(Sci::SCI_STYLESETBACK, i + groupSize * group, long(table[6 + group]));
            }
    }
    if (!table.empty()) send(Sci::SCI_SETCARETFORE, table[0]);
    send(Sci::SCI_SETSELBACK, 1, long(selectionColour));
}

void ScintillaControl::setTextColour(Pos start, Pos length, Colour colour) {
    const Pos from = clamp(start);
    const Pos to = clamp(from + std::min(length, textLength()));
    if (from >= to) return;
    unsigned long slot = 0;
    if (!colourTable.empty() && colour != colourTable[0] && colourCount > 0) {
        slot = colourCount - 1;
        for (unsigned i = 1; i < colourCount; ++i)
            if (colourTable[i] == colour) {
                slot = i;
                break;
            }
    }
    std::string styles;
    for (Pos at = from; at < to; at += styleChunk) {
        const Pos end = std::min(to, at + styleChunk);
        styles.resize(end - at);
        for (Pos i = at; i < end; ++i)
            styles[i - at] = styleAt(i, int(slot));
        send(Sci::SCI_STARTSTYLING, at, long(anyStyleBits));
        edit->SendScintilla(Sci::SCI_SETSTYLINGEX, uintptr_t(styles.size()), styles.data());
    }
}

template <typename Restyle> void ScintillaControl::restyle(Pos from, Pos to, Restyle newStyle) {
    // Characters and styles come interleaved, two bytes per position.
    std::string styled;
    std::string styles;
    for (Pos at = from; at < to; at += styleChunk) {
        const Pos end = std::min(to, at + styleChunk);
        styled.assign(2 * (end - at) + 2, '\0');
        edit->SendScintilla(Sci::SCI_GETSTYLEDTEXT, long(at), long(end), styled.data());
        styles.resize(end - at);
        bool changed = false;
        for (Pos i = 0; i < end - at; ++i) {
            const char character = styled[2 * i];
            const int style = static_cast<unsigned char>(styled[2 * i + 1]);
            const int next = static_cast<unsigned char>(
                styleAt(at + i, newStyle(character, withoutTwin(style))));
            styles[i] = static_cast<char>(next);
            changed = changed || next != style;
        }
        if (!changed) continue;
        send(Sci::SCI_STARTSTYLING, at, long(anyStyleBits));
        edit->SendScintilla(Sci::SCI_SETSTYLINGEX, uintptr_t(styles.size()), styles.data());
    }
}

void ScintillaControl::setBackColour(Pos start, Pos length, Colour colour) {
    const Pos from = clamp(start);
    const Pos to = clamp(from + std::min(length, textLength()));
    if (from >= to) return;
    // 0 and 0xFFFFFF are the plain-text colours of the two schemes: asking for
    // them means "no highlight".
    if (colour == 0 || colour == 0xFFFFFF) {
        restyle(from, to, [](char, int style) { return style % groupSize; });
        return;
    }
    int group = 0;
    for (int slot = 7; slot <= 9 && std::size_t(slot) < colourTable.size(); ++slot)
        if (colourTable[slot] == colour) {
            group = slot - 6;
            break;
        }
    if (group == 0) return;
    restyle(from, to, [group](char character, int style) {
        return character == '\n' ? style : style % groupSize + groupSize * group;
    });
}

void ScintillaControl::clearBackColour(Pos start, Pos length) {
    // Whatever the default background, the range ends in the first group.
    setBackColour(start, length, 0);
}

Colour ScintillaControl::textColourAt(Pos position) {
    const long style = send(Sci::SCI_GETSTYLEAT, clamp(position));
    return Colour(send(Sci::SCI_STYLEGETFORE, static_cast<unsigned long>(style)));
}

std::optional<Colour> ScintillaControl::backColourAt(Pos position) {
    if (position >= textLength()) return std::nullopt;
    const long style = withoutTwin(int(send(Sci::SCI_GETSTYLEAT, position)));
    if (style < groupSize || style >= colouredStyles) return std::nullopt;
    return Colour(send(Sci::SCI_STYLEGETBACK, static_cast<unsigned long>(style)));
}

EditorControl* ombrexaCreateScintillaControl(QWidget* parent) {
    return new ScintillaControl(parent);
}

void ScintillaControl::setErrorMarks(const std::vector<ErrorMark>& marks) {
    const long length = long(textLength());
    for (const int indicator : {errorIndicator, warningIndicator}) {
        send(Sci::SCI_SETINDICATORCURRENT, indicator);
        send(Sci::SCI_INDICATORCLEARRANGE, 0, length);
    }
    for (const ErrorMark& mark : marks) {
        const long start = std::min(long(mark.start), length);
        const long end = std::min(long(mark.end), length);
        if (start >= end) continue;
        send(Sci::SCI_SETINDICATORCURRENT, mark.warning ? warningIndicator : errorIndicator);
        send(Sci::SCI_INDICATORFILLRANGE, start, end - start);
    }
}

void ScintillaControl::setFindMatches(const std::vector<std::pair<Pos, Pos>>& matches) {
    const long length = long(textLength());
    send(Sci::SCI_SETINDICATORCURRENT, findIndicator);
    send(Sci::SCI_INDICATORCLEARRANGE, 0, length);
    for (const auto& [from, to] : matches) {
        const long start = std::min(long(from), length);
        const long end = std::min(long(to), length);
        if (start < end) send(Sci::SCI_INDICATORFILLRANGE, start, end - start);
    }
}

std::vector<std::pair<Pos, Pos>> ScintillaControl::shownFindMatches() {
    std::vector<std::pair<Pos, Pos>> shown;
    const long length = long(textLength());
    for (long position = 0; position < length;) {
        const long end = send(Sci::SCI_INDICATOREND, findIndicator, position);
        if (send(Sci::SCI_INDICATORVALUEAT, findIndicator, position) != 0)
            shown.emplace_back(Pos(position), Pos(end > position ? end : length));
        if (end <= position) break;
        position = end;
    }
    return shown;
}

void ScintillaControl::setLineNumbers(bool on) {
    lineNumbers = on;
    updateLineNumberWidth();
}

int ScintillaControl::lineNumberWidth() {
    return int(send(Sci::SCI_GETMARGINWIDTHN, 0));
}

void ScintillaControl::updateLineNumberWidth() {
    if (!lineNumbers) {
        send(Sci::SCI_SETMARGINWIDTHN, 0, 0);
        return;
    }
    // Room for three digits at least, so that the text does not move with
    // each of the first thousand lines.
    const int digits = std::max(3, int(std::to_string(send(Sci::SCI_GETLINECOUNT)).size()));
    const std::string nines(std::size_t(digits), '9');
    const long width =
        edit->SendScintilla(Sci::SCI_TEXTWIDTH, static_cast<unsigned long>(Sci::STYLE_LINENUMBER),
                            nines.c_str()) +
        8;
    if (width != send(Sci::SCI_GETMARGINWIDTHN, 0)) send(Sci::SCI_SETMARGINWIDTHN, 0, width);
}

std::vector<ErrorMark> ScintillaControl::shownErrorMarks() {
    std::vector<ErrorMark> shown;
    const long length = long(textLength());
    for (const int indicator : {errorIndicator, warningIndicator}) {
        for (long position = 0; position < length;) {
            const long end = send(Sci::SCI_INDICATOREND, indicator, position);
            if (send(Sci::SCI_INDICATORVALUEAT, indicator, position) != 0) {
                ErrorMark mark;
                mark.start = Pos(position);
                mark.end = Pos(end > position ? end : length);
                mark.warning = indicator == warningIndicator;
                shown.push_back(mark);
            }
            if (end <= position) break;
            position = end;
        }
    }
    std::sort(shown.begin(), shown.end(),
              [](const ErrorMark& a, const ErrorMark& b) { return a.start < b.start; });
    return shown;
}

void ScintillaControl::setCheckMark(const std::optional<ErrorMark>& mark) {
    const long length = long(textLength());
    send(Sci::SCI_SETINDICATORCURRENT, checkIndicator);
    send(Sci::SCI_INDICATORCLEARRANGE, 0, length);
    if (!mark) return;
    const long start = std::min(long(mark->start), length);
    // An error at the very end (a phrase left open) still shows on the
    // character before it.
    const long end = std::min(long(std::max(mark->end, mark->start + 1)), length);
    const long from = start < end ? start : std::max(0L, end - 1);
    if (from < end) send(Sci::SCI_INDICATORFILLRANGE, from, end - from);
}

std::optional<std::pair<Pos, Pos>> ScintillaControl::shownCheckMark() {
    const long length = long(textLength());
    for (long position = 0; position < length;) {
        const long end = send(Sci::SCI_INDICATOREND, checkIndicator, position);
        if (send(Sci::SCI_INDICATORVALUEAT, checkIndicator, position) != 0)
            return std::pair(Pos(position), Pos(end > position ? end : length));
        if (end <= position) break;
        position = end;
    }
    return std::nullopt;
}

std::optional<QPoint> ScintillaControl::pointOfPosition(Pos position) {
    const long x = send(Sci::SCI_POINTXFROMPOSITION, 0, long(position));
    const long y = send(Sci::SCI_POINTYFROMPOSITION, 0, long(position));
    const long height = send(Sci::SCI_TEXTHEIGHT, send(Sci::SCI_LINEFROMPOSITION, long(position)));
    return edit->viewport()->mapToGlobal(QPoint(int(x), int(y + height)));
}

} // namespace ombrexa
