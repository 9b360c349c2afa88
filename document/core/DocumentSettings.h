#pragma once

#include "base/AppSettings.h"

namespace ombrexa {

// A document window's own copy of the preferences it uses, taken when the
// window opens and written back when it becomes active. The input and output
// backgrounds are not copied: every window reads them from the preferences, so
// that a background chosen in one window reaches all of them.
struct DocumentSettings {
    bool tabIndent = false;
    bool indentAfterIn = true;
    bool indentFilters = false;
    bool useOCamlIndenter = false;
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
    // Everything the window owns goes back, except the pane layout and the
    // toplevel kind, which stay the frame's.
    void writeBack(AppSettings& app) const;

    // The colour of a role in the scheme in use (darkMode is the frame's).
    Colour colour(ColourRole role, bool darkMode) const {
        return darkMode ? dark[role] : light[role];
    }
    Colour& colourOfMode(ColourRole role, bool darkMode) {
        return darkMode ? dark[role] : light[role];
    }
};

} // namespace ombrexa
