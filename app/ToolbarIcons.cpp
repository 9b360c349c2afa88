#include "app/ToolbarIcons.h"

#include "resources/CommandIds.h"

#include <QLatin1StringView>

namespace ombrexa {

// The pictures are SVG files compiled into the program (resources/icons/).
// Where the desktop's icon theme has a standard icon for the same action, that
// one is shown instead, so that the toolbar looks like the other programs' on
// that desktop; the pane and wrap commands have no standard name and always
// keep their own picture. Without a theme (or on a theme lacking a name) each
// command shows its own picture.

namespace {

struct ToolbarPicture {
    int id;
    const char* file;      // under :/icons/toolbar/, without ".svg"
    const char* themeName; // the freedesktop.org standard name, or nullptr
};

constexpr ToolbarPicture pictures[] = {
    {IdNew, "new", "document-new"},
    {IdOpen, "open", "document-open"},
    {IdSave, "save", "document-save"},
    {IdPrint, "print", "document-print"},
    {IdCut, "cut", "edit-cut"},
    {IdCopy, "copy", "edit-copy"},
    {IdPaste, "paste", "edit-paste"},
    {IdBarOrientation, "bar-orientation", nullptr},
    {IdBothPanes, "both-panes", nullptr},
    {IdInputOnly, "input-only", nullptr},
    {IdOutputOnly, "output-only", nullptr},
    {IdWrapInput, "wrap-input", nullptr},
    {IdWrapOutput, "wrap-output", nullptr},
    {IdSend, "send", "media-playback-start"},
    {IdIndent, "indent", "format-indent-more"},
    {IdInterrupt, "interrupt", "media-playback-pause"},
    {IdStop, "stop", "media-playback-stop"},
    {IdClearOutput, "clear-output", "edit-clear"},
    {IdAbout, "about", "help-about"},
};

QIcon themed(const char* themeName, const QString& ownFile) {
    const QIcon own(ownFile);
    return themeName ? QIcon::fromTheme(QLatin1StringView(themeName), own) : own;
}

} // namespace

QIcon toolbarIcon(int commandId) {
    for (const ToolbarPicture& picture : pictures)
        if (picture.id == commandId)
            return themed(picture.themeName, QStringLiteral(":/icons/toolbar/") +
                                                 QLatin1StringView(picture.file) +
                                                 QStringLiteral(".svg"));
    return {};
}

QIcon applicationIcon() {
    // Installed, the theme's "ombrexa" is this same picture, at the sizes drawn for it.
    return themed("ombrexa", QStringLiteral(":/icons/ombrexa.svg"));
}

QIcon documentIcon() {
    return themed("text-x-generic", QStringLiteral(":/icons/document.svg"));
}

} // namespace ombrexa
