/*
 * Implements the editor pane on top of an EditorControl. Most methods hand straight to the
 * control; the pane adds the conversions between its two conventions (UTF-16 units with the
 * text-edit control, one unit per UTF-8 byte with Scintilla, chosen by usesBytes) and the file
 * reading and saving built on them. Every colour change records the control's edit count first and
 * passes it to formattingDone. In byte mode a new or recoloured range also goes to
 * textColourChanged, so a subclass can lay its highlight there again. The constructor makes the
 * pane the control's event and activity receiver, and the destructor removes both hooks.
 */
#include "panes/CRichEdit.h"

#include "base/FileAccess.h"
#include "base/SafeWrite.h"
#include "base/TextCodec.h"
#include "caml/PhraseScan.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QString>
#include <QWidget>

#include <algorithm>

namespace ombrexa {

// ---------------------------------------------------------------------------
// Files

FileResult readWholeFile(const QString& path, std::string& bytes) {
    // The path goes through Qt's local file-name encoding before the byte-level reader sees it.
    return readRegularFile(QFile::encodeName(path).toStdString(), bytes);
}

FileResult writeFileAtomically(const QString& path, const std::string& bytes) {
    return writeFileSafely(QFile::encodeName(path).toStdString(), bytes);
}

// ---------------------------------------------------------------------------
// The pane

CRichEdit::CRichEdit(PaneHost* host, QWidget* parent)
    : CRichEdit(host, createEditorControl(parent)) {}

// A null control becomes a text-edit control created with no parent widget.
CRichEdit::CRichEdit(PaneHost* host, std::unique_ptr<EditorControl> ready)
    : host(host), control(ready ? std::move(ready) : createTextEditControl(nullptr)) {
    control->setEvents(this);
    // The host is checked on every call, since a pane may be built with no host.
    control->setActivityListener([this] {
        if (this->host) this->host->paneActivity();
    });
}

// Both hooks are removed in the body, before the control member is destroyed, so the control
// cannot call back into a pane that is being torn down.
CRichEdit::~CRichEdit() {
    if (control) control->setActivityListener(nullptr);
    if (control) control->setEvents(nullptr);
}

std::u16string CRichEdit::statusText() {
    return {};
}

void CRichEdit::setSelection(Pos start, Pos end) {
    control->setSelection(start, end);
}

void CRichEdit::onChar(char16_t) {}
void CRichEdit::onKeypadEnter() {}
void CRichEdit::onKeyDown() {}
void CRichEdit::onKeyUp() {}
void CRichEdit::onLeftButtonUp(bool) {}
void CRichEdit::onEnter() {}

void CRichEdit::onFocusIn() {
    if (host) host->paneFocused(this);
}

void CRichEdit::onContextMenu(QPoint globalPos) {
    if (host) host->paneContextMenu(this, globalPos);
}

void CRichEdit::replaceSelectionFromDialog(const std::u16string&) {}

FindOutcome CRichEdit::replaceFromDialog(const std::u16string&, const std::u16string&,
                                          unsigned) {
    return FindOutcome::Found;
}

std::size_t CRichEdit::replaceAllFromDialog(const std::u16string&, const std::u16string&,
                                            unsigned) {
    return 0;
}

void CRichEdit::aboutToReplace(Pos, Pos) {}

void CRichEdit::replaceText(Pos start, Pos length, const std::u16string& text) {
    replaceRange(start, length, text, 0);
}

std::u16string CRichEdit::getText() {
    return control->getText();
}

PaneUnits CRichEdit::getUnits() {
    // With Scintilla the bytes are kept one per unit, not widened to a 16-bit copy of the text.
    if (usesBytes()) return PaneUnits::fromBytes(control->getTextBytes());
    return control->getText();
}

std::u16string CRichEdit::getTextRange(Pos start, Pos length) {
    return control->getTextRange(start, length);
}

// The range starts at 0, so the caret position serves as its length.
std::u16string CRichEdit::textBeforeCaret() {
    return control->getTextRange(0, control->caretPos());
}

Pos CRichEdit::textLength() {
    return control->textLength();
}

Pos CRichEdit::caretPos() {
    return control->caretPos();
}

std::pair<Pos, Pos> CRichEdit::getSelection() {
    return control->getSelection();
}

void CRichEdit::selectAll() {
    control->selectAll();
}

Pos CRichEdit::lineFromPos(Pos position) {
    return control->lineFromPos(position);
}

Pos CRichEdit::lineStart(Pos line) {
    return control->lineStart(line);
}

void CRichEdit::replaceRange(Pos start, Pos length, const std::u16string& text, Colour colour) {
    control->replaceRange(start, length, text, colour);
    // Scintilla gives the new text a style of the first group, without highlight.
    if (usesBytes()) textColourChanged(start, text.size());
}

void CRichEdit::replaceRangeBytes(Pos start, Pos length, std::string bytes, Colour colour) {
    // The size is read before bytes is moved into the control, which leaves the local string
    // unusable.
    const Pos size = bytes.size();
    control->replaceRangeBytes(start, length, std::move(bytes), colour);
    // Unlike replaceRange, this path always calls textColourChanged, whatever usesBytes says.
    textColourChanged(start, size);
}

void CRichEdit::replaceSelection(const std::u16string& text) {
    const auto [start, end] = getSelection();
    replaceRange(start, end - start, text, 0);
}

void CRichEdit::cutToClipboard() {
    control->cutToClipboard();
}

void CRichEdit::copyToClipboard() {
    control->copyToClipboard();
}

void CRichEdit::pasteFromClipboard() {
    control->pasteFromClipboard();
}

void CRichEdit::setReadOnly(bool on) {
    control->setReadOnly(on);
}

void CRichEdit::freezeRedraw() {
    control->freezeRedraw();
}

void CRichEdit::thawRedraw() {
    control->thawRedraw();
}

void CRichEdit::repaint() {
    control->repaint();
}

void CRichEdit::setFont(const QFont& font) {
    control->setFont(font);
}

void CRichEdit::setTabs(int pointSize, int tabWidth) {
    control->setTabs(pointSize, tabWidth);
}

void CRichEdit::setUseTabs(bool on) {
    control->setUseTabs(on);
}

void CRichEdit::setWordWrap(bool on) {
    control->setWordWrap(on);
}

void CRichEdit::setBackground(Colour colour) {
    backgroundColour = colour;
    control->setBackground(colour);
}

void CRichEdit::applyColours() {
    control->applyColours(colourTable, colourCount, selectionBackground);
}

std::vector<Colour> CRichEdit::schemeColours() const {
    return colourTable;
}

void CRichEdit::loadColours() {
    // The scheme is fitted to the table's size, so the table never grows or shrinks. A longer
    // scheme is cut, and a shorter one pads with 0: with a table of 10 and a scheme of 8, slots 8
    // and 9 become 0.
    std::vector<Colour> scheme = schemeColours();
    scheme.resize(colourTable.size(), 0);
    colourTable = std::move(scheme);
    // Without a host the selection background keeps its previous value.
    if (host) selectionBackground = host->selectionBackground();
    applyColours();
}

void CRichEdit::loadColour(unsigned slot) {
    const std::vector<Colour> scheme = schemeColours();
    // A slot outside either the table or the scheme is ignored, and nothing is reapplied.
    if (slot >= colourTable.size() || slot >= scheme.size()) return;
    colourTable[slot] = scheme[slot];
    applyColours();
}

void CRichEdit::useMonochrome() {
    // Without a host the plain colour is black.
    const Colour plain = host && host->darkMode() ? 0xFFFFFF : 0x000000;
    // Only the first colourCount slots, the text colours, are overwritten; the slots after them
    // keep their colours.
    std::fill_n(colourTable.begin(), std::min<std::size_t>(colourCount, colourTable.size()), plain);
    applyColours();
}

void CRichEdit::setTextColour(Pos start, Pos length, Colour colour) {
    // The count before the change lets formattingDone compare it with the count after the colour
    // call.
    const std::uint64_t before = control->editCount();
    control->setTextColour(start, length, colour);
    if (usesBytes()) textColourChanged(start, length);
    formattingDone(before);
}

void CRichEdit::setBackColour(Pos start, Pos length, Colour colour) {
    const std::uint64_t before = control->editCount();
    control->setBackColour(start, length, colour);
    formattingDone(before);
}

void CRichEdit::clearBackColour(Pos start, Pos length) {
    const std::uint64_t before = control->editCount();
    control->clearBackColour(start, length);
    formattingDone(before);
}

void CRichEdit::textColourChanged(Pos, Pos) {}

void CRichEdit::formattingDone(std::uint64_t) {}

void CRichEdit::focus() {
    control->focus();
}

QWidget* CRichEdit::widget() {
    return control->widget();
}

std::u16string CRichEdit::newline() const {
    return control->newline();
}

bool CRichEdit::usesBytes() const {
    return control->usesBytes();
}

std::u16string CRichEdit::paneTextOf(std::u16string text) const {
    // In byte mode the 16-bit text is encoded as UTF-8, then each byte is widened into one unit.
    if (usesBytes()) return widenBytes(encodeText(text, TextEncoding::Utf8));
    // The text-edit control makes one "\r" of every "\r\n", "\r" and "\n" itself.
    return text;
}

FileResult CRichEdit::loadFile(const QString& path, bool autoDetect, TextEncoding& encoding) {
    // In byte mode the file goes to the control in pieces. Otherwise it is read whole, decoded,
    // and inserted at 0, so the pane is expected to be empty.
    if (usesBytes()) return loadFileInPieces(path, autoDetect, encoding);
    std::string bytes;
    if (FileResult read = readWholeFile(path, bytes); !read) return read;
    DecodedFile file = decodeFile(std::move(bytes), autoDetect, encoding);
    encoding = file.encoding;
    replaceRange(0, 0, paneTextOf(std::move(file.text)), 0);
    return FileResult::ok();
}

// Straight to the control's UTF-8, without a 16-bit copy on the way, and
// never the whole file held beside the control's own copy: the file is read
// once to choose its encoding and the room it takes, and once more a piece
// (a few megabytes, cut at a line end) at a time into the control.
FileResult CRichEdit::loadFileInPieces(const QString& path, bool autoDetect,
                                       TextEncoding& encoding) {
    // 2 << 20 bytes, that is 2 MiB per piece.
    constexpr std::size_t pieceBytes = std::size_t(2) << 20;
    // Set once the reader has reserved room. A failure before that point left the pane untouched,
    // so there is nothing to clear.
    bool began = false;
    const FileResult read = readTextFileInPieces(
        QFile::encodeName(path).toStdString(), pieceBytes, autoDetect, encoding,
        [&](TextEncoding, std::size_t utf8Size) {
            // A little more: the control grows (and copies) its buffers when
            // an insertion, or the reading of the whole text, would fill them
            // exactly.
            control->reserveBytes(utf8Size + 16);
            began = true;
        },
        [&](std::string_view piece, TextEncoding readAs) {
            // Each piece is appended at the current end. Detection is off here because the reader
            // already chose readAs for the whole file.
            replaceRangeBytes(textLength(), 0,
                              decodeFileToUtf8(std::string(piece), false, readAs).utf8, 0);
        });
    // What came in before a failure goes: a failed open leaves the pane as it
    // was.
    if (!read && began) replaceRange(0, textLength(), u"", 0);
    return read;
}

FileResult CRichEdit::appendFile(const QString& path, TextEncoding encoding) {
    std::string bytes;
    if (FileResult read = readWholeFile(path, bytes); !read) return read;
    if (usesBytes()) {
        // The appended file's encoding is always detected; encoding is only the fallback.
        replaceRangeBytes(textLength(), 0, decodeFileToUtf8(std::move(bytes), true, encoding).utf8,
                          0);
        return FileResult::ok();
    }
    DecodedFile file = decodeFile(std::move(bytes), true, encoding);
    replaceRange(textLength(), 0, paneTextOf(std::move(file.text)), 0);
    return FileResult::ok();
}

FileResult CRichEdit::saveFile(const QString& path, TextEncoding encoding) {
    const std::u16string text = getText();
    std::string bytes;
    if (usesBytes()) {
        // The units are narrowed back to bytes, then decoded from UTF-8, so the text can be
        // re-encoded in the target encoding.
        const std::string utf8 = narrowUnits(text);
        const std::u16string decoded = decodeBytes(utf8, TextEncoding::Utf8);
        // Bytes that are not UTF-8 would decode to nothing and wipe the file.
        if (decoded.empty() && !utf8.empty()) return FileResult::failure(FileResult::NotUtf8Text);
        bytes = encodeText(decoded, encoding);
    } else {
        bytes = encodeText(text, encoding);
    }
    // The bytes are written through writeFileAtomically, which leaves the old file as it was when
    // writing fails.
    return writeFileAtomically(path, bytes);
}

LineColumn CRichEdit::lineColumnAt(Pos position, int tabWidth) {
    const Pos line = lineFromPos(position);
    // The start is clamped to position, so the length position - start cannot wrap below zero.
    const Pos start = std::min(lineStart(line), position);
    std::u16string before = getTextRange(start, position - start);
    if (usesBytes()) {
        // The line's bytes are decoded so that a column counts characters, not bytes. When
        // decoding yields nothing from bytes that are not UTF-8, the raw units are counted
        // instead.
        std::u16string decoded = decodeBytes(narrowUnits(before), TextEncoding::Utf8);
        if (!decoded.empty() || before.empty()) before = std::move(decoded);
    }
    // The control's lines count from 0, the status bar's from 1. The column comes from
    // lineAndColumn with tabs expanded to tabWidth.
    return {unsigned(line + 1), lineAndColumn(before, tabWidth).column};
}

std::u16string CRichEdit::caretPositionText(int tabWidth) {
    // Only the caret's own line is read, through lineColumnAt.
    const LineColumn at = lineColumnAt(caretPos(), tabWidth);
    return u"Ligne " + QString::number(at.line).toStdU16String() + u" Colonne " +
           QString::number(at.column).toStdU16String();
}

} // namespace ombrexa
