#include "document/core/DocumentSettings.h"

namespace ombrexa {

namespace {

void copyHeldColours(const ColourScheme& from, ColourScheme& to) {
    for (int role = 0; role < ColourRoleCount; ++role)
        if (role != InputBackground && role != OutputBackground) to[role] = from[role];
}

} // namespace

DocumentSettings DocumentSettings::copiedFrom(const AppSettings& app) {
    DocumentSettings d;
    d.tabIndent = app.tabIndent;
    d.indentAfterIn = app.indentAfterIn;
    d.indentFilters = app.indentFilters;
    d.useOCamlIndenter = app.useOCamlIndenter;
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
    d.darkModeSnapshot = app.darkMode;
    return d;
}

void DocumentSettings::writeBack(AppSettings& app) const {
    app.tabIndent = tabIndent;
    app.indentAfterIn = indentAfterIn;
    app.indentFilters = indentFilters;
    app.useOCamlIndenter = useOCamlIndenter;
    app.indentWhileTyping = indentWhileTyping;
    app.tabSize = tabSize;
    app.verticalBar = verticalBar;
    app.barX = barX;
    app.barRefWidth = barRefWidth;
    app.barY = barY;
    app.barRefHeight = barRefHeight;
    // Faces and sizes follow the window; bold and italic stay the frame's.
    app.inputFont.face = inputFont.face;
    app.inputFont.size = inputFont.size;
    app.outputFont.face = outputFont.face;
    app.outputFont.size = outputFont.size;
    app.wrapInput = wrapInput;
    app.wrapOutput = wrapOutput;
    app.syntaxColouring = syntaxColouring;
    app.outputMode = outputMode;
    copyHeldColours(light, app.light);
    copyHeldColours(dark, app.dark);
    app.encoding = encoding;
    app.autoEncoding = autoEncoding;
}

} // namespace ombrexa
