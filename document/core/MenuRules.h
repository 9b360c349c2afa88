#pragma once

#include "base/AppSettings.h"

#include <string>

namespace ombrexa {

// The frame operations through which menu items, toolbar buttons and the
// status bar are set. Texts are UTF-16.
class CommandUi {
  public:
    virtual ~CommandUi() = default;
    // Enables or grays the item and its toolbar button, if it has one.
    virtual void enableCommand(int id, bool enabled) = 0;
    virtual void checkCommand(int id, bool checked) = 0;
    // enableCommand, then the item's new text.
    virtual void setCommandText(int id, const std::u16string& text, bool enabled) = 0;
    // Part 0 (caret position) or 1 (document path and state).
    virtual void setStatusText(int part, const std::u16string& text) = 0;
};

// What the menu shows of the active document window.
struct DocumentMenuView {
    int undoKind = 0;
    int redoKind = 0;
    bool selectionEmpty = true;
    bool inputPaneActive = true;
    bool toplevelRunning = false;
    bool outputEmpty = true;
    OutputMode outputMode = OutputMode::Abridged;
    // The document's own copy of the settings that the menu shows.
    bool tabIndent = false;
    bool indentAfterIn = true;
    bool indentFilters = false;
    bool useOCamlIndenter = false;
    bool useOcpIndent = false;
    PaneLayout paneLayout = PaneLayout::Both;
    bool wrapInput = false;
    bool wrapOutput = false;
    bool syntaxColouring = true;
    TextEncoding encoding = TextEncoding::Unix;
    bool autoEncoding = true;
    bool verticalBar = true;
    std::u16string positionText; // status part 0
    std::u16string stateText;    // status part 1
};

// The text of 40033 for the bar orientation.
std::u16string barOrientationText(bool verticalBar);

// The current mode's item is checked and grayed, the two others enabled.
void applyOutputModeState(CommandUi& ui, OutputMode mode);

// 40058-40061 show the encoding, enabled exactly when Auto is off; 40062 shows Auto.
void applyEncodingState(CommandUi& ui, TextEncoding encoding, bool autoEncoding);

// Rule 1: at the end of the frame's construction and after a reset.
void applyInitialMenuState(CommandUi& ui, const AppSettings& settings);

// Rule 2: a document window is active.
void applyDocumentMenuState(CommandUi& ui, const DocumentMenuView& view);

// The four Caml commands (rule 2's part for the toplevel).
void applyToplevelCommands(CommandUi& ui, bool active, bool running, bool outputEmpty);

// Undo and redo items from the kinds of the history.
void applyUndoLabels(CommandUi& ui, int undoKind, int redoKind);

// Rule 3: the last document window has closed.
void applyNoDocumentState(CommandUi& ui);

} // namespace ombrexa
