#pragma once

#include "base/PaneTypes.h"
#include "base/TextCodec.h"
#include "base/ToplevelKind.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace ombrexa {

// The fourteen configurable colours, each with a light and a dark value.
enum ColourRole : int {
    PlainText,
    Comments,
    Strings,
    Numbers,
    Keywords,
    Delimiters,
    Operators,
    InputCommands,
    InputBuffer,
    OutputCommands,
    InputBackground,
    OutputBackground,
    SelectionBackground,
    MatchedBackground,
    ColourRoleCount
};

using ColourScheme = std::array<Colour, ColourRoleCount>;

// The four fields a font object is made from.
struct FontSpec {
    std::string face = "Courier New"; // UTF-8, at most 255 bytes in the file
    int size = 10;                    // points
    bool bold = false;
    bool italic = false;
    bool operator==(const FontSpec&) const = default;
};

inline constexpr std::size_t MaxRecentFiles = 8;

// Which panes a document window shows. The numbers are the menu commands'
// ids, which the preferences file stores.
enum class PaneLayout : int { InputOnly = 40034, OutputOnly = 40035, Both = 40036 };

// How much of each phrase sent the output pane echoes. The numbers are the
// menu commands' ids, which the preferences file stores.
enum class OutputMode : int { Simple = 40071, Abridged = 40072, Complete = 40073 };

// The preferences of a run, as kept in the preferences file. Command-valued
// fields hold the command id of the choice (pane layout, output mode, encoding).
struct AppSettings {
    bool tabIndent = false;
    bool indentAfterIn = true;
    bool indentFilters = false;
    // An OCaml document gets the OCaml indenter unless the user turns it off.
    bool useOCamlIndenter = true;
    // "Indenteur OCaml : ocp-indent": the indent commands of an OCaml document
    // ask the ocp-indent tool for the columns instead of the built-in indenter.
    bool useOcpIndent = false;
    // "Indenter en tapant": Entrée puts the new line at the indenter's column,
    // and a line starting with a closing word or bracket moves to its place.
    bool indentWhileTyping = true;
    // "Numéros de ligne": the input panes show a line-number margin.
    bool lineNumbers = true;
    // "Vérifier avant envoi": OCaml documents are checked by the compiler
    // while typing pauses, for the types under the mouse and the first error.
    bool backgroundCheck = true;
    // Printed pages carry the file's name and the page number at the top and
    // the date at the foot ("Mise en page").
    bool printHeader = true;
    int tabSize = 3;
    int frameX = 50;
    int frameY = 50;
    int frameWidth = 800;
    int frameHeight = 600;
    bool cascaded = true;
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
    OutputMode outputMode = OutputMode::Abridged;
    bool darkMode = false;
    bool syntaxColouring = true;
    ColourScheme light = defaultLightColours();
    ColourScheme dark = defaultDarkColours();
    TextEncoding encoding = TextEncoding::Unix;
    bool autoEncoding = true;
    ToplevelKind toplevelKind = ToplevelKind::CamlLight;
    bool startAtOnce = true;
    bool showToolbar = true;
    bool showStatusBar = true;
    bool maximizeNewWindows = true;
    int marginLeft = 10;
    int marginRight = 10;
    int marginTop = 10;
    int marginBottom = 10;
    std::vector<std::string> recentFiles; // UTF-8 paths, most recent first

    // The colour of a role in the scheme now in use.
    Colour colour(ColourRole role) const { return darkMode ? dark[role] : light[role]; }
    Colour& colourOfMode(ColourRole role) { return darkMode ? dark[role] : light[role]; }

    static ColourScheme defaultLightColours();
    static ColourScheme defaultDarkColours();
};

// Every field of the file takes its default; the recent files are kept.
// toplevelKind takes defaultKind, which depends on what is installed here.
void setDefaults(AppSettings& settings, ToplevelKind defaultKind);

// The file's text: 68 value lines, the count of recent files and the paths,
// then the preferences added since, one "name=value" line each, every line
// ending with CR LF. A reader that stops after the paths reads such a file
// as before; a file without the named lines leaves their defaults.
std::string formatPreferences(const AppSettings& settings);

// Reads the file's text over settings already set to the defaults. A value
// that does not parse stops the reading: later fields keep their defaults,
// faces not yet read become empty, and no recent file is read. LF and CR LF
// line ends are both accepted. At most eight recent paths are taken.
void parsePreferences(std::string_view text, AppSettings& settings);

// File access; both are silent on failure and answer whether they succeeded.
bool readPreferencesFile(const std::string& path, AppSettings& settings);
bool writePreferencesFile(const std::string& path, const AppSettings& settings);

// "Ombrexa7_2.txt", the preferences file's name in the settings folder.
std::string preferencesFileName();

// Recent files: add moves or puts the path at the front (dropping the ninth);
// remove takes it out. Paths compare exactly, letter case included.
void noteRecentPath(std::vector<std::string>& recent, const std::string& path, bool remove);

// A window rectangle in screen pixels.
struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ScreenRect&) const = default;
};

// The frame's saved rectangle made usable on the screen's available area:
// no larger than it (and not uselessly small), and wholly on it. A hand-edited
// or damaged file can hold any number there.
ScreenRect clampFrameRect(ScreenRect saved, ScreenRect screen);

// Font sizes the program accepts from the file, in points.
inline constexpr int MinFontSize = 1;
inline constexpr int MaxFontSize = 400;

} // namespace ombrexa
