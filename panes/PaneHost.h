#pragma once

#include "base/PaneTypes.h"
#include "caml/IndenterChoice.h"

#include <QFont>
#include <QPoint>

#include <optional>
#include <vector>

namespace ombrexa {

class CRichEdit;

// How the input pane indents while the user types: the document's indenter
// and its options.
struct TypingIndentation {
    IndenterKind kind = IndenterKind::CamlLight;
    IndentOptions options;
};

// What an editor pane needs of the document window that owns it.
class PaneHost {
  public:
    virtual ~PaneHost() = default;
    virtual int tabSize() const = 0;
    virtual bool syntaxColouring() const = 0;
    virtual QFont inputFont() const = 0;
    virtual QFont outputFont() const = 0;
    // The ten input colour slots of the document's current scheme (plain text,
    // comments, strings, numbers, keywords, delimiters, operators, command
    // background, input-buffer background, matched-symbol background).
    virtual std::vector<Colour> inputColourSlots() const = 0;
    // The three output slots: answers, echoed phrases, end message.
    virtual std::vector<Colour> outputColourSlots() const = 0;
    virtual Colour selectionBackground() const = 0;
    virtual bool darkMode() const = 0;
    // The pane that last took the focus becomes the target of copy and select-all.
    virtual void paneFocused(CRichEdit* pane) = 0;
    // The history changed: refresh the undo and redo labels and the state text.
    virtual void undoLabelsChanged() = 0;
    // The numeric keypad's Enter in the input pane: send the current phrase.
    virtual void sendFromKeypad() = 0;
    // The pane's text, caret, selection or view may have changed.
    virtual void paneActivity() {}
    // The user asked for the pane's menu (right button, menu key) at globalPos.
    virtual void paneContextMenu(CRichEdit* pane, QPoint globalPos) {
        (void)pane;
        (void)globalPos;
    }
    // The indenter that places a new line and the lines that start with "|",
    // ")", end, done, in, then or else; nothing while the document does not
    // indent as the user types (the new line then copies the blanks of the
    // line before).
    virtual std::optional<TypingIndentation> typingIndentation() { return std::nullopt; }
};

} // namespace ombrexa
