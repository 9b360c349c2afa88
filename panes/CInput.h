#pragma once

#include "caml/IndenterChoice.h"
#include "caml/PhraseScan.h"
#include "panes/CRichEdit.h"
#include "panes/core/ColouredPane.h"
#include "panes/core/ErrorMarks.h"
#include "panes/core/TextEdits.h"
#include "panes/core/UndoHistory.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

namespace ombrexa {

class InputColourer;

// The input pane: the source text of a document window. It finds each edit from
// what its control reports changed since the last look and what that stretch
// held then (detectChange), keeping no copy of the text, and announces it once
// to its edit listeners (edits()): its terminator index, its phrase highlight,
// its undo history, its error marks, whoever follows positions in it, and its
// syntax colourer. It knows and highlights the current phrase, and gives the
// Edit commands their undoable meaning.
class CInput : public CRichEdit, public UndoTarget, private ColouredPane {
  public:
    // The stages of the edit announcement (EditNotifier::subscribe): each edit
    // detectChange finds is heard by the listeners of each stage in this order,
    // the pane's own first within their stage.
    enum EditStage : EditNotifier::Stage {
        // The terminator index, which the phrases are found from: first, so
        // that any listener after it may find phrases in the edited text.
        TerminatorStage,
        // The record of where the phrase highlight lies.
        HighlightStage,
        // The undo history records the edit when its text is known (a new
        // entry refreshes the Edit labels, which come after the record).
        HistoryStage,
        // The error marks follow the edit; the control shows those left.
        ErrorMarkStage,
        // Who follows positions of the pane from outside: the phrase queue of
        // the document's toplevel.
        FollowerStage,
        // The syntax colourer, last: it notes the caret the edit left.
        ColouringStage,
    };

    CInput(PaneHost* host, QWidget* parent);
    CInput(PaneHost* host, std::unique_ptr<EditorControl> control);
    ~CInput() override;

    // "Entrée : Ligne N Colonne M" for the caret, then where the error mark
    // the caret stands on lies in the file and its message, if any.
    std::u16string statusText() override;
    // Where the mark under the mouse lies in the file ("Erreur à la ligne 57
    // du fichier :"), then its whole message.
    std::u16string toolTipAt(Pos position) override;
    // "erreur à la ligne 57 du fichier", "avertissement aux lignes 3 à 4 du
    // fichier": the lines of the pane the mark stands on.
    std::u16string markPlace(const ErrorMark& mark);
    void setSelection(Pos start, Pos end) override;
    void onKeypadEnter() override;
    // A key typed after a pause of typingPauseMilliseconds, or after the
    // caret was moved by keys, starts a new typing group.
    void onKeyDown() override;
    void onKeyUp() override;
    void onCaretKey() override;
    // A click ends the typing group under way and focuses the pane.
    void onLeftButtonUp(bool ctrlHeld) override;
    // A line end followed by the blanks the host's indenter gives the new
    // line, or, when it has none or cannot tell, the blanks that start the
    // current line before the caret; joins the typing group under way, then
    // ends it, so that undo takes back one line's typing at a time.
    void onEnter() override;
    // "|" or ")" typed at the start of a line (only blanks before), or any
    // character that ends the word end, done, in, then or else standing alone
    // there, first moves the line to the column the host's indenter gives it,
    // within the typing group under way.
    void onChar(char16_t ch) override;
    // Ends the typing group under way: what was typed so far is one step of the
    // history, what is typed next starts another (a send, a line end, a pause).
    void closeTypingGroup();
    // How long a pause between two keys ends the typing group.
    int typingPauseMilliseconds = 1000;
    void replaceSelectionFromDialog(const std::u16string& text) override;
    // Each is one undoable action of kind Replace.
    FindOutcome replaceFromDialog(const std::u16string& findText,
                                  const std::u16string& replacement, unsigned flags) override;
    std::size_t replaceAllFromDialog(const std::u16string& findText,
                                     const std::u16string& replacement, unsigned flags) override;

    // Finds the change since the last look as one replacement and announces
    // it to the edit listeners. Returns whether there was one.
    // Reads the stretch the control reports as changed, and past it only as
    // far as the comparison of the texts before and after runs on.
    bool detectChange();
    // Units [from, to) of the text as last detected (to clamped to its
    // length), which is the pane's text but for changes not detected yet.
    std::u16string detectedText(Pos from, Pos to);
    Pos detectedLength() const { return seenLength; }
    // Recomputes the current phrase from the text and the selection.
    void findPhrase();
    // Lays the phrase background over the current phrase and repaints.
    void highlightPhrase();
    // Moves the phrase highlight to the phrase around the selection, when the
    // text or the selection changed since the last call. True when it laid
    // backgrounds.
    bool refreshPhrase();
    // The colouring's share of the document's tick, right after detectChange:
    // the phrase background, a due flash, the text colours in view.
    void refreshColouring();

    void cutSelection();
    // Copies without the phrase background; the phrase keeps its highlight.
    void copySelection();
    void pasteClipboard();
    void undo();
    void redo();

    enum class IndentOutcome {
        NoPhrase,  // nothing to indent: an empty pane, or blanks only
        Unchanged, // the phrase was indented already; the caret went to its end
        Replaced,  // one undoable Indent action; the caret is after the phrase
        Refused,   // the indenter cannot rebuild the phrase; nothing changed
    };
    // Re-indents the phrase under the caret (every phrase the selection
    // touches) with the given indenter; a phrase the indenter refuses is joined
    // with those that follow up to the one that closes what it left open. In
    // the unfinished text after the last ";;" it re-indents the top-level item
    // under the caret, or only the lines a selection touches (indented with the
    // items around them). The caller reports a refusal.
    IndentOutcome indentPhrase(IndenterKind kind, const IndentOptions& options);
    // Re-indents the whole text, phrase by phrase and item by item, as one
    // undoable Indent action; the caret stays on its token. What the indenter
    // refuses is left as it was; the result says Refused when anything was,
    // whether or not the rest changed.
    IndentOutcome indentAll(IndenterKind kind, const IndentOptions& options);
    // Where the last indentPhrase stopped: the place the indenter could not parse (Refused),
    // or where it left the rest of a phrase as written; noIndentStop when it went through.
    static constexpr Pos noIndentStop = ~Pos(0);
    Pos indentStoppedAt = noIndentStop;
    // For an indenter outside the program: the lines (0-based, first and last)
    // that Indenter re-indents (the phrase under the caret and those the
    // selection touches; after the last ";;" the item under the caret, or the
    // lines the selection touches), nothing when there is no phrase; and the
    // pane's text replaced by what that indenter made of it, as one undoable
    // Indent action with the caret kept on its token.
    std::optional<std::pair<std::size_t, std::size_t>> indentLines();
    IndentOutcome replaceIndentation(const std::u16string& result);

    // UndoTarget.
    std::pair<Pos, Pos> currentSelection() override;
    // From the text as last detected, which is the pane's text whenever the
    // history asks (it asks only while recording a change detectChange found).
    std::u16string textRange(Pos from, Pos to) override;
    void applyEdit(Pos start, Pos length, const std::u16string& text) override;
    void labelsChanged() override;

    // The toplevel's errors and warnings marked where they point. The marks
    // follow the edits detectChange finds: an edit before one shifts it, an
    // edit that touches its characters removes it.
    void addErrorMark(ErrorMark mark);
    void removeErrorMarks(Pos start, Pos end);
    void clearErrorMarks();
    const ErrorMarks& marks() const { return errorMarks; }
    // "Erreur suivante" and "Erreur précédente": the caret to the start of the
    // next mark after it (the previous one before it), going round; false
    // when there is no mark.
    bool goToErrorMark(bool forward);
    void goToMark(const ErrorMark& mark);
    // Every edit detectChange finds, announced once, with its text when the
    // control could tell what its stretch held. Subscribe at a stage of
    // EditStage.
    EditNotifier& edits() { return editNotifier; }

    // The pane's syntax colourer, which hears its edits at ColouringStage.
    InputColourer& syntaxColourer() { return *ownColourer; }
    const InputColourer& syntaxColourer() const { return *ownColourer; }
    // Writes the text with its colours as RTF, through a temporary file that
    // takes the target's place: false, and no file touched, when it cannot.
    FileResult exportRtf(const QString& path);
    // The colours of the text for printing, in pane positions: tokens in their
    // slot's colour among `colours` (the ten slots of the scheme to print
    // with); plain text, and all the text while colouring is off, is left out
    // and prints black.
    std::vector<PrintRun> printRuns(const std::vector<Colour>& colours);
    UndoHistory& history() { return undoHistory; }
    const UndoHistory& history() const { return undoHistory; }

    // The background slot of the current phrase: 8 for the unfinished tail, 7 otherwise.
    Colour phraseColour() const;

    // What the pane still holds of the texts of the last change announced:
    // small ones are kept for the next keystroke's sake, large ones let go.
    std::size_t heldChangeCapacity() const;
    Pos phraseStart = 0;
    Pos phraseEnd = 0;
    Pos lastTerminatorEnd = 0;
    bool tailPhrase = true;
    UndoHistory undoHistory;

  protected:
    std::vector<Colour> schemeColours() const override;
    void aboutToReplace(Pos start, Pos end) override;
    void textColourChanged(Pos start, Pos length) override;
    void formattingDone(std::uint64_t editCountBefore) override;

  private:
    void setUp();
    // Closes the typing group before a key that types, when the typing paused
    // or the caret was moved by keys since the last one.
    void noteTypingKey();
    // Announces a change detectChange found, with removedText and insertedText
    // when textKnown.
    void announceChange(Pos position, Pos removed, Pos inserted, bool textKnown);
    void lostTrack(Pos oldLength, Pos newLength);
    // Reads the text as last detected.
    TextRangeReader textReader();

    // Typing indentation (InputIndentation.cpp).
    // Where the text that decides the indentation of a line starting at
    // position starts: the start of its phrase, or after the last ";;" the
    // start of the top-level item it lies in. Detects pending changes first.
    Pos indentContextStart(Pos position);
    // The line start of the top-level item at or before lineBegin, not before
    // floor; floor when there is none.
    Pos itemStartBefore(Pos lineBegin, Pos floor);
    // The start of the first top-level item after the line of position, or the
    // text's length.
    Pos itemStartAfter(Pos position);
    // Where the line of position ends (its line end, or the text's end).
    Pos lineEndAfter(Pos position);
    // Moves the caret's line to its column when `pending` (a character about
    // to be typed) or the word before the caret is alone on it so far; returns
    // the caret's position afterwards.
    Pos placeLineOfCaret(Pos caret, std::u16string_view pending,
                         const TypingIndentation& typing);
    // Replaces [start, end) by result as one undoable Indent action (only the
    // stretch that differs is touched) and puts the caret at caretAfter.
    void applyIndentation(Pos start, Pos end, const std::u16string& oldText,
                          const std::u16string& result, Pos caretAfter);

    void showErrorMarks();

    // The pane's own edit listeners, each at its stage (subscribed in setUp).
    void followTerminators(const TextEdit& edit);
    void followHighlight(const TextEdit& edit);
    void recordInHistory(const TextEdit& edit);
    void followErrorMarks(const TextEdit& edit);
    MemberEditListener<CInput, &CInput::followTerminators> terminatorListener{*this};
    MemberEditListener<CInput, &CInput::followHighlight> highlightListener{*this};
    MemberEditListener<CInput, &CInput::recordInHistory> historyListener{*this};
    MemberEditListener<CInput, &CInput::followErrorMarks> errorMarkListener{*this};

    // ColouredPane, for the colourer.
    Pos colouredLength() override;
    std::u16string colouredText(Pos from, Pos to) override;
    bool countsBytes() const override;
    bool typingUnderWay() const override;
    Pos caretPosition() override;
    bool movePhraseBackground() override;
    std::pair<Pos, Pos> phraseSpan() const override;
    Colour phraseBackground() const override;
    Colour slotColour(std::size_t slot) const override;
    std::pair<Pos, Pos> visibleSpan() override;
    void beginPainting() override;
    void endPainting() override;
    void paintText(Pos start, Pos length, Colour colour) override;
    void paintBackground(Pos start, Pos length, Colour colour) override;
    void clearBackground(Pos start, Pos length) override;
    void repaintPane() override;

    // The texts of the last change detectChange found, announced with it: a
    // large one is let go once announced, and not even read while the history
    // records nothing.
    std::u16string removedText;
    std::u16string insertedText;
    EditNotifier editNotifier;
    std::unique_ptr<InputColourer> ownColourer;
    ErrorMarks errorMarks;
    // The terminators of the text as last detected, following it through every
    // change found.
    TerminatorIndex terminators;
    // The control's edit count and the text's length at the last look.
    std::optional<std::uint64_t> seenEditCount;
    Pos seenLength = 0;
    // What the phrase highlight stands on: the range painted, and the edit count
    // and selection it was computed for.
    struct Highlight {
        Pos start = 0;
        Pos end = 0;
        std::uint64_t editCount = 0;
        std::pair<Pos, Pos> selection;
        bool tail = true;
        // Text inserted since, which may have taken a background from its
        // neighbours: [insertedStart, insertedEnd), empty when none.
        Pos insertedStart = 0;
        Pos insertedEnd = 0;
    };
    std::optional<Highlight> highlighted;
    PhraseBounds phraseBounds(Pos start, Pos end);
    // When the last key that types went down; a caret key came since.
    std::optional<std::chrono::steady_clock::time_point> lastTypingKey;
    bool caretKeyed = false;
};

// Index of the first unit where a and b differ (the shorter length when one is
// a prefix of the other).
std::size_t commonPrefixLength(const std::u16string& a, const std::u16string& b);
// Length of the common suffix of a[from..] and b[from..].
std::size_t commonSuffixLength(const std::u16string& a, const std::u16string& b, std::size_t from);

} // namespace ombrexa
