/*
 * Maps colour commands to colour roles and moves settings between the application preferences and
 * a document window's copy of them. copiedFrom takes every field a window keeps, including both
 * whole colour schemes and the frame's dark mode of that moment. writeBackSetting later pushes
 * back just one setting, chosen by the id of the command that changed it, so the window's other,
 * possibly older values never reach the preferences. Colour commands go through
 * heldColourOfCommand, which leaves the two backgrounds out of the write-back.
 */
#include "document/core/DocumentSettings.h"

#include "resources/CommandIds.h"

#include <optional>

namespace ombrexa {

namespace {

void copyHeldColours(const ColourScheme& from, ColourScheme& to) {
    for (int role = 0; role < ColourRoleCount; ++role)
        if (role != InputBackground && role != OutputBackground) to[role] = from[role];
}

// The colour a Couleurs command edits, when the window holds a copy of it.
std::optional<ColourRole> heldColourOfCommand(int id) {
    const std::optional<ColourRole> role = colourRoleOfCommand(id);
    // Background roles are dropped here, so a background command falls through writeBackSetting's
    // default branch without writing anything.
    if (role == InputBackground || role == OutputBackground) return std::nullopt;
    return role;
}

} // namespace

// Any other id, every non-colour command included, gives nullopt; heldColourOfCommand passes that
// on, and writeBackSetting then writes nothing.
std::optional<ColourRole> colourRoleOfCommand(int id) {
    switch (id) {
    case IdColourInputBuffer:
        return InputBuffer;
    case IdColourInputCommands:
        return InputCommands;
    case IdColourOutputCommands:
        return OutputCommands;
    case IdColourInputBackground:
        return InputBackground;
    case IdColourOutputBackground:
        return OutputBackground;
    case IdColourSelectionBackground:
        return SelectionBackground;
    case IdColourMatchedBackground:
        return MatchedBackground;
    case IdColourNumbers:
        return Numbers;
    case IdColourKeywords:
        return Keywords;
    case IdColourDelimiters:
        return Delimiters;
    case IdColourOperators:
        return Operators;
    case IdColourStrings:
        return Strings;
    case IdColourComments:
        return Comments;
    default:
        return std::nullopt;
    }
}

DocumentSettings DocumentSettings::copiedFrom(const AppSettings& app) {
    DocumentSettings d;
    d.tabIndent = app.tabIndent;
    d.indentAfterIn = app.indentAfterIn;
    d.indentFilters = app.indentFilters;
    d.useOCamlIndenter = app.useOCamlIndenter;
    d.useOcpIndent = app.useOcpIndent;
    d.indentWhileTyping = app.indentWhileTyping;
    d.tabSize = app.tabSize;
    d.verticalBar = app.verticalBar;
    d.barX = app.barX;
    d.barRefWidth = app.barRefWidth;
    d.barY = app.barY;
    d.barRefHeight = app.barRefHeight;
    d.inputFont = app.inputFont;
    d.outputFont = app.outputFont;
    d.wrapInput = app.wrapInput;
    d.wrapOutput = app.wrapOutput;
    d.paneLayout = app.paneLayout;
    d.syntaxColouring = app.syntaxColouring;
    d.outputMode = app.outputMode;
    d.light = app.light;
    d.dark = app.dark;
    d.encoding = app.encoding;
    d.autoEncoding = app.autoEncoding;
    d.toplevelKind = app.toplevelKind;
    // The frame's dark mode is kept only as a snapshot; colour() and colourOfMode() take the mode
    // as an argument instead of reading it.
    d.darkModeSnapshot = app.darkMode;
    return d;
}

void DocumentSettings::writeBackSetting(int commandId, AppSettings& app) const {
    switch (commandId) {
    case IdTabIndent:
        app.tabIndent = tabIndent;
        break;
    case IdTabSize:
        app.tabSize = tabSize;
        // The tab-size command carries indentWhileTyping with it, so writing back the tab size
        // also writes that flag.
        app.indentWhileTyping = indentWhileTyping;
        break;
    case IdIndentAfterIn:
        app.indentAfterIn = indentAfterIn;
        break;
    case IdIndentFilters:
        app.indentFilters = indentFilters;
        break;
    case IdUseOCamlIndenter:
        app.useOCamlIndenter = useOCamlIndenter;
        break;
    case IdOcpIndent:
        app.useOcpIndent = useOcpIndent;
        break;
    case IdBarOrientation:
        app.verticalBar = verticalBar;
        break;
    case IdWrapInput:
        app.wrapInput = wrapInput;
        break;
    case IdWrapOutput:
        app.wrapOutput = wrapOutput;
        break;
    case IdSyntaxColouring:
        app.syntaxColouring = syntaxColouring;
        break;
    // The four encoding commands share one field; whichever of them ran, the window's current
    // encoding is written.
    case IdEncodingUnix:
    case IdEncodingMac:
    case IdEncodingWin:
    case IdEncodingUtf8:
        app.encoding = encoding;
        break;
    case IdEncodingAuto:
        app.autoEncoding = autoEncoding;
        break;
    // The three output-mode commands share outputMode the same way.
    case IdOutputSimple:
    case IdOutputAbridged:
    case IdOutputComplete:
        app.outputMode = outputMode;
        break;
    default:
        // Any other id is tried as a colour command. The colour goes into the scheme matching the
        // preferences' current dark mode, so only one of the light and dark schemes changes. Pane
        // layout, fonts, bar positions and toplevel kind have no case, so this method never writes
        // them back.
        if (const std::optional<ColourRole> role = heldColourOfCommand(commandId))
            app.colourOfMode(*role) = colour(*role, app.darkMode);
        break;
    }
}

} // namespace ombrexa
