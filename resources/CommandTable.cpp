/*
 * Holds the menu bar, the toolbar and the two pane menus as constexpr tables of command ids, and
 * answers lookups on them. Each popup is an array of MenuItemSpec rows giving an id, label,
 * accelerator, initial enabled and checked states, and optional extra keys and help. A separator
 * is a row with id 0, and 0 also separates entries in the plain id lists. commandPopup maps an id
 * to its popup index through a table built on its first call. In that table, ids up to IdAbout are
 * handed out in sequence, popup by popup, and later ids go to the popup whose row holds them.
 */
#include "resources/CommandTable.h"

#include <array>

namespace ombrexa {

namespace {

// Enabled but unlabelled; findMenuItem and commandPopup skip every row with id 0, so neither ever
// returns a separator.
constexpr MenuItemSpec separator{0, "", "", true, false};

// The recent-file commands IdRecentFirst..IdRecentLast have no rows here; buildPopupTable adds
// eight to this popup's count for them.
constexpr MenuItemSpec fileItems[] = {
    {IdNew, "&Nouveau\tCtrl+N", "Ctrl+N", true, false},
    {IdInclude, "&Inclure...\tCtrl+I", "Ctrl+I", false, false},
    {IdOpen, "&Ouvrir...\tCtrl+O", "Ctrl+O", true, false},
    {IdClose, "&Fermer", "", false, false},
    separator,
    {IdSave, "&Enregistrer\tCtrl+S", "Ctrl+S", false, false},
    {IdSaveAs, "En&registrer sous...", "", false, false, "Ctrl+Shift+S"},
    {IdSaveRtf, "Enre&gistrer au format RTF...", "", false, false},
    separator,
    {IdPrint, "Im&primer...\tCtrl+P", "Ctrl+P", false, false},
    {IdPrintPreview, "Aperçu avant impression", "", false, false},
    {IdPageSetup, "Mise en p&age...", "", true, false},
    separator,
    {IdQuit, "&Quitter", "", true, false, "Ctrl+Q"},
};

// Later commands (IdGoToLine, IdCommandLineFocus, IdOcpIndent, IdIndentAll, IdTypeAtCaret,
// IdComplete, IdBackgroundCheck) sit among first-block rows; only the fourteen first-block rows
// here advance the numbering, giving 40019..40032.
constexpr MenuItemSpec editItems[] = {
    {IdUndo, "&Annuler\tCtrl+Z", "Ctrl+Z", false, false},
    {IdRedo, "&Rétablir\tCtrl+Y", "Ctrl+Y", false, false, "Ctrl+Shift+Z"},
    separator,
    {IdCut, "&Couper\tCtrl+X", "Ctrl+X", false, false},
    {IdCopy, "Cop&ier\tCtrl+C", "Ctrl+C", false, false},
    {IdPaste, "C&oller\tCtrl+V", "Ctrl+V", false, false},
    {IdSelectAll, "Tout &sélectionner\tCtrl+A", "Ctrl+A", false, false},
    separator,
    {IdFind, "Rec&hercher...\tCtrl+F", "Ctrl+F", false, false},
    {IdReplace, "Rechercher et R&emplacer...\tCtrl+H", "Ctrl+H", false, false},
    {IdGoToLine, "Aller à la li&gne...\tCtrl+G", "Ctrl+G", false, false},
    {IdCommandLineFocus, "Commande directe\tCtrl+L", "Ctrl+L", false, false, {},
     "Passe du panneau d'entrée à la commande directe et inversement"},
    separator,
    {IdTabIndent, "Indentation par tabulations", "", true, false},
    {IdTabSize, "Nombre d'espaces par tabulation...", "", true, false},
    {IdIndentAfterIn, "Indenter après in", "", true, true},
    {IdIndentFilters, "Indenter les filtres", "", true, false},
    {IdUseOCamlIndenter, "Utiliser l'indenteur pour OCaml", "", true, false},
    {IdOcpIndent, "Indenteur OCaml\u00A0: ocp-indent", "", true, false, {},
     "Indente les documents OCaml avec ocp-indent et ses fichiers .ocp-indent"},
    {IdIndent, "Inde&nter\tCtrl+J", "Ctrl+J", false, false},
    {IdIndentAll, "Indenter &tout\tCtrl+Maj+J", "Ctrl+Shift+J", false, false, {},
     "Réindente tout le document en une seule étape d'annulation"},
    separator,
    {IdTypeAtCaret, "Type à la position\tCtrl+T", "Ctrl+T", false, false, {},
     "Montre le type de ce qui est sous le curseur"},
    {IdComplete, "Compléter\tCtrl+Espace", "Ctrl+Space", false, false, {},
     "Propose les mots-clés, les noms du document et de la bibliothèque"},
    {IdBackgroundCheck, "Vérifier avant envoi", "", true, true, {},
     "Vérifie les documents OCaml pendant les pauses de la frappe\u00A0: types et première erreur"},
};

// Twelve first-block rows, 40033..40044; IdLineNumbers is placed by its row instead.
constexpr MenuItemSpec viewItems[] = {
    {IdBarOrientation, "Cloison verticale → horizontale", "", true, false},
    {IdInputOnly, "Panneau d'entrée seul", "", true, false},
    {IdOutputOnly, "Panneau de sortie seul", "", true, false},
    {IdBothPanes, "Les deux panneaux", "", true, true},
    separator,
    {IdInputFont, "Police de caractères en entrée...", "", true, false},
    {IdOutputFont, "Police de caractères en sortie...", "", true, false},
    separator,
    {IdWrapInput, "Retour à la ligne en entrée", "", true, false},
    {IdWrapOutput, "Retour à la ligne en sortie", "", true, false},
    {IdLineNumbers, "Numéros de ligne", "", true, true},
    separator,
    {IdSyntaxColouring, "Coloration syntaxique", "", true, true},
    {IdDarkMode, "Mode sombre\tCtrl+M", "Ctrl+M", true, false},
    separator,
    {IdToolbar, "&Barre d'outils", "", true, true},
    {IdStatusBar, "Barre d'é&tat", "", true, true},
};

constexpr MenuItemSpec colourItems[] = {
    {IdColourInputBuffer, "Tampon d'entrée...", "", true, false},
    {IdColourInputCommands, "Commandes en entrée...", "", true, false},
    {IdColourOutputCommands, "Commandes en sortie...", "", true, false},
    separator,
    {IdColourInputBackground, "Fond en entrée...", "", true, false},
    {IdColourOutputBackground, "Fond en sortie...", "", true, false},
    {IdColourSelectionBackground, "Fond de la sélection...", "", true, false},
    {IdColourMatchedBackground, "Fond des symboles appariés...", "", true, false},
    separator,
    {IdColourNumbers, "Nombres...", "", true, false},
    {IdColourKeywords, "Mots-clés...", "", true, false},
    {IdColourDelimiters, "Délimiteurs...", "", true, false},
    {IdColourOperators, "Opérateurs...", "", true, false},
    {IdColourStrings, "Chaînes...", "", true, false},
    {IdColourComments, "Commentaires...", "", true, false},
};

constexpr MenuItemSpec encodingItems[] = {
    {IdEncodingUnix, "Latin-1 (Unix)", "", true, false},
    {IdEncodingMac, "Mac Roman", "", true, false},
    {IdEncodingWin, "Windows-1252", "", true, true},
    {IdEncodingUtf8, "UTF-8", "", true, false},
    separator,
    {IdEncodingAuto, "Auto", "", true, true},
};

// IdNextError and IdPreviousError are later commands; the five other rows take 40063..40067.
constexpr MenuItemSpec camlItems[] = {
    {IdSend, "&Envoyer\tCtrl+Entrée", "Ctrl+Return", false, false},
    {IdInterrupt, "&Interrompre\tCtrl+K", "Ctrl+K", false, false},
    {IdStop, "&Stopper", "", false, false},
    {IdClearOutput, "E&ffacer la sortie", "", false, false},
    separator,
    {IdNextError, "Erreur suivante\tF4", "F4", false, false},
    {IdPreviousError, "Erreur précédente\tMaj+F4", "Shift+F4", false, false},
    separator,
    {IdNewDistribution, "Nouvelle distribution...", "", true, false},
};

constexpr MenuItemSpec toplevelItems[] = {
    {IdCamlLight, "Caml Light", "", true, false},
    {IdOCaml, "OCaml", "", true, false},
    separator,
    {IdDeferredStart, "Démarrage différé", "", true, false},
};

constexpr MenuItemSpec outputItems[] = {
    {IdOutputSimple, "Simple", "", true, false},
    {IdOutputAbridged, "Abrégée", "", false, true},
    {IdOutputComplete, "Complète", "", true, false},
};

constexpr MenuItemSpec windowItems[] = {
    {IdCascade, "&Cascade", "", true, false},
    {IdTile, "&Mosaïque", "", true, false},
};

constexpr MenuItemSpec helpItems[] = {
    {IdDocCamlLight, "&Documentation de Caml Light", "", true, false},
    {IdDocOCaml, "D&ocumentation d'OCaml", "", true, false},
    separator,
    {IdDefaults, "&Réglages par défaut...", "", true, false},
    separator,
    {IdAbout, "À &propos d'Ombrexa...", "", true, false},
};

// The order here fixes the indexes commandPopup returns. Because buildPopupTable counts rows
// rather than reading their ids, adding or removing a row with an id up to IdAbout moves the popup
// assigned to every later first-block id.
constexpr std::array<MenuPopupSpec, 10> popups{{
    {"&Fichier", fileItems},
    {"É&dition", editItems},
    {"&Affichage", viewItems},
    {"&Couleurs", colourItems},
    {"&Encodage", encodingItems},
    {"Ca&ml", camlItems},
    {"Cam&lTop", toplevelItems},
    {"&Sortie", outputItems},
    {"Fe&nêtre", windowItems},
    {"A&ide", helpItems},
}};

// Toolbar order from left to right; each 0 is a separator.
constexpr int toolbar[] = {
    IdNew,
    IdOpen,
    IdSave,
    IdPrint,
    0,
    IdCut,
    IdCopy,
    IdPaste,
    0,
    IdBarOrientation,
    IdBothPanes,
    IdInputOnly,
    IdOutputOnly,
    IdWrapInput,
    IdWrapOutput,
    0,
    IdSend,
    IdIndent,
    IdInterrupt,
    IdStop,
    IdClearOutput,
    0,
    IdAbout,
};

// Both pane menus reuse menu-bar command ids; 0 is a separator.
constexpr int inputPaneMenu[] = {
    IdUndo, IdRedo, 0, IdCut, IdCopy, IdPaste, IdSelectAll, 0, IdSend, IdIndent,
};

constexpr int outputPaneMenu[] = {IdCopy, IdSelectAll, 0, IdClearOutput};

// Built once from the menu rows: the first block as the menu numbers its
// commands, the later commands by the popup that holds their row.
std::array<int, CommandCount> buildPopupTable() {
    // Every cell starts at -1, so ids in the range that no row claims, such as 40085..40089 and
    // 40093..40099, map to -1.
    std::array<int, CommandCount> table{};
    table.fill(-1);
    int next = FirstCommandId;
    for (std::size_t p = 0; p < popups.size(); ++p) {
        int count = 0;
        for (const auto& item : popups[p].items) {
            // Separators take no number.
            if (item.id == 0) continue;
            // Later commands are placed directly by the popup that holds their row, whatever their
            // position.
            if (item.id > LastMenuOrderedId)
                table[item.id - FirstCommandId] = static_cast<int>(p);
            else
                ++count;
        }
        // Popup 0 has ten first-block rows, plus eight, so ids 40001..40018 (IdNew through IdQuit,
        // recent slots included) map to popup 0, and popup 1 starts at 40019.
        if (p == 0) count += 8; // recent-file slots, absent from the rows
        // next stops after LastMenuOrderedId, so surplus rows can never spill into the later ids.
        for (int i = 0; i < count && next <= LastMenuOrderedId; ++i)
            table[next++ - FirstCommandId] = static_cast<int>(p);
    }
    return table;
}

} // namespace

// The array converts to a span over its ten popups.
std::span<const MenuPopupSpec> menuPopups() {
    return popups;
}

const MenuItemSpec* findMenuItem(int id) {
    // Linear search over every row; the first row with the id wins, and an id of 0 never matches.
    for (const auto& popup : popups)
        for (const auto& item : popup.items)
            if (item.id != 0 && item.id == id) return &item;
    return nullptr;
}

int commandPopup(int id) {
    // A function-local static: built once, on the first call, and its initialisation is
    // thread-safe in C++11 and later.
    static const auto table = buildPopupTable();
    // In-range ids are answered by the table, -1 included for ids no row claims.
    if (id >= FirstCommandId && id <= LastCommandId) return table[id - FirstCommandId];
    // Ids outside FirstCommandId..LastCommandId are looked up in the rows, and -1 is returned when
    // no row holds them.
    for (std::size_t p = 0; p < popups.size(); ++p)
        for (const auto& item : popups[p].items)
            if (item.id != 0 && item.id == id) return static_cast<int>(p);
    return -1;
}

// toolbar, like the two pane menus below, converts to a span of its ids, separators included.
std::span<const int> toolbarEntries() {
    return toolbar;
}

std::span<const int> inputPaneMenuEntries() {
    return inputPaneMenu;
}

std::span<const int> outputPaneMenuEntries() {
    return outputPaneMenu;
}

} // namespace ombrexa
