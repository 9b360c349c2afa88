/*
 * Sets menu items, toolbar buttons and status texts through CommandUi for each of the frame's
 * three states: no window yet or after a reset, a document window active, and the last window
 * closed. The helpers for output mode, encoding, toplevel and undo labels are used by those rules
 * and can also be called alone when only that part changes. Radio groups are set by comparing an
 * enum's integer value with command ids, so the OutputMode, TextEncoding and PaneLayout values
 * must equal the ids of their items.
 */
#include "document/core/MenuRules.h"

#include "panes/core/UndoHistory.h"
#include "resources/CommandIds.h"

namespace ombrexa {

namespace {

// Both ends are included, so the ids of a group must be consecutive.
void enableRange(CommandUi& ui, int first, int last, bool enabled) {
    for (int id = first; id <= last; ++id)
        ui.enableCommand(id, enabled);
}

// Only the chosen id is checked; a chosen value outside first..last leaves the whole group
// unchecked.
void checkOneOf(CommandUi& ui, int first, int last, int chosen) {
    for (int id = first; id <= last; ++id)
        ui.checkCommand(id, id == chosen);
}

// Kinds outside 0..6 become 0. For example 9 gives 0, which applyUndoLabels shows as a grayed
// item.
int clampKind(int kind) {
    return kind < 0 || kind > 6 ? 0 : kind;
}

} // namespace

// The text names the switch the command will make, from the current orientation to the other one.
std::u16string barOrientationText(bool verticalBar) {
    return verticalBar ? u"Cloison verticale → horizontale" : u"Cloison horizontale → verticale";
}

void applyOutputModeState(CommandUi& ui, OutputMode mode) {
    for (int id = IdOutputSimple; id <= IdOutputComplete; ++id) {
        ui.checkCommand(id, id == int(mode));
        ui.enableCommand(id, id != int(mode));
    }
}

void applyEncodingState(CommandUi& ui, TextEncoding encoding, bool autoEncoding) {
    for (int id = IdEncodingUnix; id <= IdEncodingUtf8; ++id) {
        ui.checkCommand(id, id == int(encoding));
        // Every explicit encoding is grayed while Auto is on, but its check still shows which
        // encoding is in use.
        ui.enableCommand(id, !autoEncoding);
    }
    ui.checkCommand(IdEncodingAuto, autoEncoding);
}

// Gives every item a defined state before any window exists. The commands that need no document
// are enabled, those that act on a document are grayed, and the check marks come from the
// preferences.
void applyInitialMenuState(CommandUi& ui, const AppSettings& s) {
    for (int id : {IdNew, IdOpen, IdPageSetup, IdQuit, IdTabIndent, IdTabSize, IdBarOrientation,
                   IdEncodingAuto, IdDeferredStart})
        ui.enableCommand(id, true);
    enableRange(ui, IdIndentAfterIn, IdUseOCamlIndenter, true);
    ui.enableCommand(IdOcpIndent, true);
    enableRange(ui, IdInputFont, IdColourOutputCommands, true);
    enableRange(ui, IdColourNumbers, IdColourComments, true);
    ui.enableCommand(IdInclude, false);
    enableRange(ui, IdClose, IdPrint, false);
    ui.enableCommand(IdPrintPreview, false);
    enableRange(ui, IdUndo, IdReplace, false);
    ui.enableCommand(IdIndent, false);
    ui.enableCommand(IdIndentAll, false);
    enableRange(ui, IdTypeAtCaret, IdComplete, false);
    ui.enableCommand(IdGoToLine, false);
    ui.enableCommand(IdCommandLineFocus, false);
    enableRange(ui, IdSend, IdClearOutput, false);
    enableRange(ui, IdNextError, IdPreviousError, false);

    ui.checkCommand(IdTabIndent, s.tabIndent);
    ui.checkCommand(IdIndentAfterIn, s.indentAfterIn);
    ui.checkCommand(IdIndentFilters, s.indentFilters);
    ui.checkCommand(IdUseOCamlIndenter, s.useOCamlIndenter);
    ui.checkCommand(IdOcpIndent, s.useOcpIndent);
    checkOneOf(ui, IdInputOnly, IdBothPanes, int(s.paneLayout));
    ui.checkCommand(IdWrapInput, s.wrapInput);
    ui.checkCommand(IdWrapOutput, s.wrapOutput);
    ui.checkCommand(IdSyntaxColouring, s.syntaxColouring);
    ui.checkCommand(IdDarkMode, s.darkMode);
    ui.checkCommand(IdToolbar, s.showToolbar);
    ui.checkCommand(IdLineNumbers, s.lineNumbers);
    ui.checkCommand(IdBackgroundCheck, s.backgroundCheck);
    ui.checkCommand(IdStatusBar, s.showStatusBar);
    applyEncodingState(ui, s.encoding, s.autoEncoding);
    ui.checkCommand(IdCamlLight, s.toplevelKind == ToplevelKind::CamlLight);
    ui.checkCommand(IdOCaml, s.toplevelKind == ToplevelKind::OCaml);
    // The item means deferred start, so it is checked when startAtOnce is off.
    ui.checkCommand(IdDeferredStart, !s.startAtOnce);
    applyOutputModeState(ui, s.outputMode);
    ui.setCommandText(IdBarOrientation, barOrientationText(s.verticalBar), true);
    // Both status parts are cleared, since no document supplies a position or a state yet.
    ui.setStatusText(0, u"");
    ui.setStatusText(1, u"");
}

void applyToplevelCommands(CommandUi& ui, bool active, bool running, bool outputEmpty) {
    // With no active window the whole range from Send to ClearOutput is grayed, whatever running
    // and outputEmpty say.
    if (!active) {
        enableRange(ui, IdSend, IdClearOutput, false);
        return;
    }
    ui.enableCommand(IdSend, true);
    // Interrupt and Stop follow running, while Send stays enabled even when the toplevel does not
    // run.
    ui.enableCommand(IdInterrupt, running);
    ui.enableCommand(IdStop, running);
    // Clearing keeps a running toplevel and what it knows: it is offered
    // whenever the toplevel runs, and otherwise once there is output.
    ui.enableCommand(IdClearOutput, running || !outputEmpty);
}

void applyUndoLabels(CommandUi& ui, int undoKind, int redoKind) {
    undoKind = clampKind(undoKind);
    redoKind = clampKind(redoKind);
    // setCommandText enables the item only for a kind other than 0, so an empty history grays undo
    // or redo along with setting its label.
    ui.setCommandText(IdUndo, undoLabel(UndoKind(undoKind)), undoKind != 0);
    ui.setCommandText(IdRedo, redoLabel(UndoKind(redoKind)), redoKind != 0);
}

// Every check here comes from the view, the window's own copy of the settings, not from the
// preferences. Dark mode, toolbar, line numbers, background check, status bar and toplevel kind
// are not touched, so they keep what rule 1 set.
void applyDocumentMenuState(CommandUi& ui, const DocumentMenuView& v) {
    ui.enableCommand(IdInclude, true);
    enableRange(ui, IdClose, IdPrint, true);
    ui.enableCommand(IdPrintPreview, true);
    for (int id : {IdPaste, IdSelectAll, IdFind, IdReplace, IdIndent, IdIndentAll, IdGoToLine,
                   IdCommandLineFocus})
        ui.enableCommand(id, true);
    enableRange(ui, IdTypeAtCaret, IdComplete, true);
    applyUndoLabels(ui, v.undoKind, v.redoKind);
    ui.enableCommand(IdCopy, !v.selectionEmpty);
    // Cut also needs the input pane to be active; with the output pane active only Copy is
    // offered.
    ui.enableCommand(IdCut, !v.selectionEmpty && v.inputPaneActive);
    // active is passed as true, since this rule applies only while a document window is active.
    applyToplevelCommands(ui, true, v.toplevelRunning, v.outputEmpty);
    enableRange(ui, IdNextError, IdPreviousError, true);
    applyOutputModeState(ui, v.outputMode);
    ui.checkCommand(IdTabIndent, v.tabIndent);
    ui.checkCommand(IdIndentAfterIn, v.indentAfterIn);
    ui.checkCommand(IdIndentFilters, v.indentFilters);
    ui.checkCommand(IdUseOCamlIndenter, v.useOCamlIndenter);
    ui.checkCommand(IdOcpIndent, v.useOcpIndent);
    checkOneOf(ui, IdInputOnly, IdBothPanes, int(v.paneLayout));
    ui.checkCommand(IdWrapInput, v.wrapInput);
    ui.checkCommand(IdWrapOutput, v.wrapOutput);
    ui.checkCommand(IdSyntaxColouring, v.syntaxColouring);
    applyEncodingState(ui, v.encoding, v.autoEncoding);
    ui.setCommandText(IdBarOrientation, barOrientationText(v.verticalBar), true);
    ui.setStatusText(0, v.positionText);
    ui.setStatusText(1, v.stateText);
}

// Grays what applyDocumentMenuState enabled but leaves the setting checks as the last window left
// them.
void applyNoDocumentState(CommandUi& ui) {
    ui.enableCommand(IdInclude, false);
    enableRange(ui, IdClose, IdPrint, false);
    ui.enableCommand(IdPrintPreview, false);
    enableRange(ui, IdUndo, IdSelectAll, false);
    ui.enableCommand(IdIndent, false);
    ui.enableCommand(IdIndentAll, false);
    enableRange(ui, IdTypeAtCaret, IdComplete, false);
    ui.enableCommand(IdGoToLine, false);
    ui.enableCommand(IdCommandLineFocus, false);
    enableRange(ui, IdSend, IdClearOutput, false);
    enableRange(ui, IdNextError, IdPreviousError, false);
    // The undo and redo texts are reset to the none labels, so the closed window's last action is
    // no longer named.
    ui.setCommandText(IdUndo, undoLabel(UndoKind::None), false);
    ui.setCommandText(IdRedo, redoLabel(UndoKind::None), false);
    ui.enableCommand(IdFind, false);
    ui.enableCommand(IdReplace, false);
    ui.setStatusText(0, u"");
    ui.setStatusText(1, u"");
}

} // namespace ombrexa
