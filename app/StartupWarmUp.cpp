#include "app/StartupWarmUp.h"

#include "panes/EditorControl.h"
#include "platform/FontConfiguration.h"

#include <QDir>
#include <QLibrary>
#include <QLibraryInfo>

namespace ombrexa {

void warmUpBeforeApplication() {
    loadFontConfiguration();
    const QDir formats(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                       QStringLiteral("/imageformats"));
    for (const QString& name : formats.entryList(QDir::Files)) {
        if (!QLibrary::isLibrary(name)) continue;
        // Kept loaded, as the toolkit keeps its plugins; a file that does not
        // load is the toolkit's to judge later.
        QLibrary library(formats.filePath(name));
        library.setLoadHints(QLibrary::PreventUnloadHint);
        library.load();
    }
}

void warmUpEditorPlugin() {
    usesScintilla();
}

} // namespace ombrexa
