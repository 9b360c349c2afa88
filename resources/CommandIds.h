#pragma once

namespace ombrexa {

// Command identifiers of the main menu, its accelerators and the toolbar.
// The numbers are fixed: the preferences file stores some of them
// (pane layout, output mode, encoding).
enum CommandId : int {
    IdNew = 40001,
    IdInclude = 40002,
    IdOpen = 40003,
    IdClose = 40004,
    IdSave = 40005,
    IdSaveAs = 40006,
    IdSaveRtf = 40007,
    IdPrint = 40008,
    IdPageSetup = 40009,
    IdRecentFirst = 40010,
    IdRecentLast = 40017,
    IdQuit = 40018,
    IdUndo = 40019,
    IdRedo = 40020,
    IdCut = 40021,
    IdCopy = 40022,
    IdPaste = 40023,
    IdSelectAll = 40024,
    IdFind = 40025,
    IdReplace = 40026,
    IdTabIndent = 40027,
    IdTabSize = 40028,
    IdIndentAfterIn = 40029,
    IdIndentFilters = 40030,
    IdUseOCamlIndenter = 40031,
    IdIndent = 40032,
    IdBarOrientation = 40033,
    IdInputOnly = 40034,
    IdOutputOnly = 40035,
    IdBothPanes = 40036,
    IdInputFont = 40037,
    IdOutputFont = 40038,
    IdWrapInput = 40039,
    IdWrapOutput = 40040,
    IdSyntaxColouring = 40041,
    IdDarkMode = 40042,
    IdToolbar = 40043,
    IdStatusBar = 40044,
    IdColourInputBuffer = 40045,
    IdColourInputCommands = 40046,
    IdColourOutputCommands = 40047,
    IdColourInputBackground = 40048,
    IdColourOutputBackground = 40049,
    IdColourSelectionBackground = 40050,
    IdColourMatchedBackground = 40051,
    IdColourNumbers = 40052,
    IdColourKeywords = 40053,
    IdColourDelimiters = 40054,
    IdColourOperators = 40055,
    IdColourStrings = 40056,
    IdColourComments = 40057,
    IdEncodingUnix = 40058,
    IdEncodingMac = 40059,
    IdEncodingWin = 40060,
    IdEncodingUtf8 = 40061,
    IdEncodingAuto = 40062,
    IdSend = 40063,
    IdInterrupt = 40064,
    IdStop = 40065,
    IdClearOutput = 40066,
    IdNewDistribution = 40067,
    IdCamlLight = 40068,
    IdOCaml = 40069,
    IdDeferredStart = 40070,
    IdOutputSimple = 40071,
    IdOutputAbridged = 40072,
    IdOutputComplete = 40073,
    IdCascade = 40074,
    IdTile = 40075,
    IdDocCamlLight = 40076,
    IdDocOCaml = 40077,
    IdDefaults = 40078,
    IdAbout = 40079,
    // Commands added later, numbered on from the block above in the order they
    // came rather than in menu order.
    IdPrintPreview = 40080,
    IdNextError = 40081,
    IdPreviousError = 40082,
    IdIndentAll = 40083,
    IdOcpIndent = 40084,
    // The types and the completion of the input pane.
    IdTypeAtCaret = 40090,
    IdComplete = 40091,
    IdBackgroundCheck = 40092,
    // The learner's conveniences, in a block of their own.
    IdLineNumbers = 40100,
    IdGoToLine = 40101,
    IdCommandLineFocus = 40102,
};

inline constexpr int FirstCommandId = IdNew;
// The first block, numbered in menu order (see commandPopup).
inline constexpr int LastMenuOrderedId = IdAbout;
inline constexpr int LastCommandId = IdCommandLineFocus;
inline constexpr int CommandCount = LastCommandId - FirstCommandId + 1;

} // namespace ombrexa
