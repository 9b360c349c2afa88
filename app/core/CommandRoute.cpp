#include "app/core/CommandRoute.h"

#include "resources/CommandIds.h"

#include <algorithm>

namespace ombrexa {

namespace {

constexpr CommandRole Frame = CommandRole::Frame;
constexpr CommandRole Document = CommandRole::Document;
constexpr CommandRole Setting = CommandRole::Setting;

// In command id order. A setting is written as soon as it changes, and so are
// the frame's bars, toplevel choice and window arrangement; the frame's other
// commands keep nothing, or write what they keep themselves.
constexpr CommandRoute routes[] = {
    {IdNew, IdNew, Frame, false},
    {IdInclude, IdInclude, Document, false},
    {IdOpen, IdOpen, Frame, false},
    {IdClose, IdClose, Frame, false},
    {IdSave, IdSaveRtf, Document, false},
    {IdPrint, IdPrint, Document, false},
    {IdPageSetup, IdPageSetup, Frame, false},
    {IdRecentFirst, IdRecentLast, Frame, false},
    {IdQuit, IdQuit, Frame, false},
    {IdUndo, IdReplace, Document, false},
    {IdTabIndent, IdUseOCamlIndenter, Setting, true},
    {IdIndent, IdIndent, Document, false},
    {IdBarOrientation, IdDarkMode, Setting, true},
    {IdToolbar, IdStatusBar, Frame, true},
    {IdColourInputBuffer, IdColourComments, Setting, true},
    {IdEncodingUnix, IdEncodingAuto, Setting, true},
    {IdSend, IdClearOutput, Document, false},
    {IdNewDistribution, IdNewDistribution, Frame, false},
    {IdCamlLight, IdDeferredStart, Frame, true},
    {IdOutputSimple, IdOutputComplete, Setting, true},
    {IdCascade, IdTile, Frame, true},
    {IdDocCamlLight, IdDocOCaml, Frame, false},
    // "Réglages d'origine" writes the file itself, once the user has agreed.
    {IdDefaults, IdDefaults, Setting, false},
    {IdAbout, IdAbout, Frame, false},
    {IdPrintPreview, IdPreviousError, Document, false},
    {IdIndentAll, IdIndentAll, Document, false},
    {IdOcpIndent, IdOcpIndent, Setting, true},
    {IdTypeAtCaret, IdComplete, Document, false},
    {IdLineNumbers, IdLineNumbers, Frame, true},
    {IdBackgroundCheck, IdBackgroundCheck, Frame, true},
    {IdGoToLine, IdCommandLineFocus, Document, false},
};

} // namespace

std::span<const CommandRoute> commandRoutes() {
    return routes;
}

std::optional<CommandRoute> commandRoute(int id) {
    const auto* found = std::find_if(std::begin(routes), std::end(routes),
                                     [id](const auto& r) { return r.first <= id && id <= r.last; });
    if (found == std::end(routes)) return std::nullopt;
    return *found;
}

} // namespace ombrexa
