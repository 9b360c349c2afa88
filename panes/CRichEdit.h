#pragma once

#include "base/FileAccess.h"
#include "base/PaneTypes.h"
#include "base/PaneUnits.h"
#include "base/TextCodec.h"
#include "caml/PhraseScan.h"
#include "panes/EditorControl.h"
#include "panes/PaneHost.h"
#include "panes/PrintLayout.h"
#include "panes/TextSearch.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QFont;
class QWidget;

namespace ombrexa {

// One editor pane: an edit control and the text, selection, colour and file
// operations the rest of the program uses. Positions and texts follow the
// control's convention (see EditorControl): UTF-16 units and "\r" line ends
// with the text-edit control, one unit per UTF-8 byte and "\n" with Scintilla.
//
// The virtual handlers are the pane's answers to the control's key and mouse
// events; the base versions do nothing.
class CRichEdit : public EditorEvents {
  public:
    // The control of this run, created inside parent.
    CRichEdit(PaneHost* host, QWidget* parent);
    // A ready control (tests run both kinds); null means the text-edit control.
    CRichEdit(PaneHost* host, std::unique_ptr<EditorControl> control);
    ~CRichEdit() override;
    CRichEdit(const CRichEdit&) = delete;
    CRichEdit& operator=(const CRichEdit&) = delete;

    // Status-bar text for this pane when it has the focus.
    virtual std::u16string statusText();
    virtual void setSelection(Pos start, Pos end);

    // EditorEvents.
    void onChar(char16_t ch) override;
    void onKeypadEnter() override;
    void onKeyDown() override;
    void onKeyUp() override;
    void onLeftButtonUp(bool ctrlHeld) override;
    void onEnter() override;
    // The pane that took the focus becomes the target of copy and select-all.
    void onFocusIn() override;
    // The host shows the pane's menu.
    void onContextMenu(QPoint globalPos) override;

    // Find and replace. The find and replacement texts are as the user typed
    // them (16-bit text, not in the pane's convention); flags are FindFlag bits.
    //
    // Searches from the selection in the direction of flags: down from its end
    // to the end of the text, up from its start back to the beginning, then
    // once from the other end (findWrapping). Selects the occurrence found and
    // shows it; NotFound, the selection unchanged, when the text holds none.
    FindOutcome findNext(const std::u16string& text, unsigned flags);
    // Replaces every occurrence the text holds now, in one pass, so that what a
    // replacement inserts is never searched again; the caret ends after the
    // last replacement. Returns how many were replaced.
    std::size_t replaceAll(const std::u16string& findText, const std::u16string& replacement,
                           unsigned flags);
    // Every occurrence of text under flags, [start, end) in pane positions, in
    // text order.
    std::vector<std::pair<Pos, Pos>> findAll(const std::u16string& text, unsigned flags);
    // Whether the selection is exactly an occurrence of text under flags.
    bool selectionIsOccurrence(const std::u16string& text, unsigned flags);
    // The selected text as readable 16-bit text (decoded from UTF-8 with Scintilla).
    std::u16string selectedText();
    // The dialog's buttons. The base pane ignores both; the input pane makes
    // each one undoable action.
    // "Remplacer": replaces the selection when it is an occurrence, then finds
    // the next one, as findNext does.
    virtual FindOutcome replaceFromDialog(const std::u16string& findText,
                                   const std::u16string& replacement, unsigned flags);
    // "Remplacer tout": how many occurrences were replaced.
    virtual std::size_t replaceAllFromDialog(const std::u16string& findText,
                                             const std::u16string& replacement, unsigned flags);
    // Replaces the selection by text, given in the pane's convention.
    virtual void replaceSelectionFromDialog(const std::u16string& text);

    // replaceRange with the first text colour.
    virtual void replaceText(Pos start, Pos length, const std::u16string& text);

    // Reading.
    std::u16string getText();
    // The whole text in the narrowest form the control allows: a byte per
    // unit for the Scintilla control, half the room of getText().
    PaneUnits getUnits();
    // Whether the text holds a NUL, read without a copy of it.
    bool containsZeroUnit() { return control->containsZeroUnit(); }
    std::u16string getTextRange(Pos start, Pos length);
    std::u16string textBeforeCaret();
    // "Ligne N Colonne M" of the caret: lines and columns counted from 1, a tab
    // counting tabWidth columns, characters (not bytes) in a column. Reads the
    // caret's line only, so it costs the same in a large text.
    std::u16string caretPositionText(int tabWidth);
    Pos textLength();
    Pos caretPos();
    std::pair<Pos, Pos> getSelection();
    void selectAll();
    Pos lineFromPos(Pos position);
    // Line and column (from 1) of a position, as the status bar counts them.
    LineColumn lineColumnAt(Pos position, int tabWidth);
    Pos lineStart(Pos line);

    // Writing. After replaceRange the caret stands after the new text.
    void replaceRange(Pos start, Pos length, const std::u16string& text, Colour colour);
    // The same with the Scintilla control's bytes (usesBytes()).
    void replaceRangeBytes(Pos start, Pos length, std::string bytes, Colour colour);
    void replaceSelection(const std::u16string& text);
    void cutToClipboard();
    void copyToClipboard();
    void pasteFromClipboard();
    void setReadOnly(bool on);

    // View and appearance.
    void freezeRedraw();
    void thawRedraw();
    void repaint();
    void setFont(const QFont& font);
    void setTabs(int pointSize, int tabWidth);
    void setUseTabs(bool on);
    void setWordWrap(bool on);
    void setBackground(Colour colour);
    Colour background() const { return backgroundColour; }
    // Hands colourTable, colourCount and selectionBackground to the control.
    void applyColours();
    // Takes the whole table and the selection background from the document's
    // current scheme, then applyColours.
    virtual void loadColours();
    // One slot from the document's current scheme, then applyColours.
    void loadColour(unsigned slot);
    // Every text colour black (light scheme) or white (dark scheme).
    void useMonochrome();
    void setTextColour(Pos start, Pos length, Colour colour);
    // 0 and 0xFFFFFF remove the highlight of the range.
    void setBackColour(Pos start, Pos length, Colour colour);
    void clearBackColour(Pos start, Pos length);

    // The whole text for printing, readable and with "\n" line ends; runs are
    // given in pane positions and come out in the printed text's positions.
    PrintJob printJob(const std::vector<PrintRun>& paneRuns);

    void focus();
    QWidget* widget();
    EditorControl& editorControl() { return *control; }
    // Grows with every change of the text; colours leave it alone.
    std::uint64_t editCount() const { return control->editCount(); }
    // "\r" with the text-edit control, "\n" with Scintilla.
    std::u16string newline() const;
    // True for Scintilla's one-unit-per-byte convention.
    bool usesBytes() const;

    // Files. The text on disk is in `encoding` (a TextEncoding) with its line
    // ends; a file is read whole, zero bytes included, and saved whole.
    //
    // Reads the file into the empty pane. With autoDetect the encoding is
    // guessed (encoding is the fallback) and written back; bytes the encoding
    // rejects are kept as ISO 8859-1 and encoding becomes Unix. False, the pane
    // untouched, when the file cannot be read.
    FileResult loadFile(const QString& path, bool autoDetect, TextEncoding& encoding);
    // Inserts the file at the end; encoding is only the fallback of the
    // detection, which always runs.
    FileResult appendFile(const QString& path, TextEncoding encoding);
    // Writes the whole text. The new content goes to a temporary file in the
    // same folder that then takes the file's place, with the old file's
    // permissions; on any failure the old file is left as it was and the result
    // is false.
    FileResult saveFile(const QString& path, TextEncoding encoding);

    // Set when the caret or the selection may have moved; the document window's
    // tick clears it after refreshing the status bar.
    bool caretMoved = true;
    // Indexed by colour slot; the first colourCount entries are text colours.
    std::vector<Colour> colourTable;
    unsigned colourCount = 0;
    Colour backgroundColour = 0xFFFFFF;
    Colour selectionBackground = 0xB47D64;

  protected:
    FileResult loadFileInPieces(const QString& path, bool autoDetect, TextEncoding& encoding);

    // The colours of the document's current scheme for this pane's table. The
    // base pane has none of its own and keeps its table.
    virtual std::vector<Colour> schemeColours() const;
    // After the text colour of [start, start + length) was set: a pane that
    // highlights ranges lays its highlight there again (with Scintilla a text
    // colour resets the range's background).
    virtual void textColourChanged(Pos start, Pos length);
    // After a change of colours only; editCountBefore is the control's edit
    // count just before it.
    virtual void formattingDone(std::uint64_t editCountBefore);

    // [start, end) is about to be replaced by the program.
    virtual void aboutToReplace(Pos start, Pos end);

    // Pane text of a file's 16-bit text, in this control's convention.
    std::u16string paneTextOf(std::u16string text) const;

    PaneHost* host;
    std::unique_ptr<EditorControl> control;
};

// Reads a whole regular file (see readRegularFile).
FileResult readWholeFile(const QString& path, std::string& bytes);
// Saves bytes to the file by the rules of a user's document (see
// WriteRule::Document): the old file keeps its content on any failure, and its
// permissions otherwise. A symbolic link is followed: its target gets the new
// content.
FileResult writeFileAtomically(const QString& path, const std::string& bytes);

} // namespace ombrexa
