#pragma once

#include "base/AppSettings.h"

#include <optional>

namespace ombrexa {

// The colour a Couleurs command edits; none for the other commands.
std::optional<ColourRole> colourRoleOfCommand(int id);

// A document window's own copy of the preferences it uses, taken when the
// window opens. A setting the user changes in a window becomes the preferences'
// value at once, and only that setting: the rest of a window's copy may be
// older than the preferences and is never written back over them. The input
// and output backgrounds are not copied: every window reads them from the
// preferences, so that a background chosen in one window reaches all of them.
struct DocumentSettings {
    bool tabIndent = false;
    bool indentAfterIn = true;
    bool indentFilters = false;
    bool useOCamlIndenter = false;
    bool useOcpIndent = false;
    bool indentWhileTyping = true;
    int tabSize = 3;
    bool verticalBar = true;
    int barX = 400;
    int barRefWidth = 800;
    int barY = 300;
    int barRefHeight = 600;
    FontSpec inputFont;
    FontSpec outputFont;
    bool wrapInput = false;
    bool wrapOutput = false;
    PaneLayout paneLayout = PaneLayout::Both;
    bool syntaxColouring = true;
    OutputMode outputMode = OutputMode::Abridged;
    ColourScheme light{};
    ColourScheme dark{};
    TextEncoding encoding = TextEncoding::Unix;
    bool autoEncoding = true;
    ToplevelKind toplevelKind = ToplevelKind::CamlLight;
    bool darkModeSnapshot = false;

    static DocumentSettings copiedFrom(const AppSettings& app);
    // Puts the window's value of what the command with this id changes into
    // the preferences (for a colour command, the colour of the mode in use):
    // the command then changes it from what the window shows. Nothing for a
    // command that changes no document setting.
    void writeBackSetting(int commandId, AppSettings& app) const;

    // The colour of a role in the scheme in use (darkMode is the frame's).
    Colour colour(ColourRole role, bool darkMode) const {
        return darkMode ? dark[role] : light[role];
    }
    Colour& colourOfMode(ColourRole role, bool darkMode) {
        return darkMode ? dark[role] : light[role];
    }
};

} // namespace ombrexa
