#include "app/StartupWarmUp.h"

#include "panes/EditorControl.h"
#include "platform/FontConfiguration.h"

#include <QDBusConnection>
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

void warmUpAfterApplication() {
    usesScintilla();
    // The accessibility bridge connects to it when the first widget is named
    // for a screen reader, and the main thread waits for the connection (for
    // a bus started on purpose where the session names none).
    QDBusConnection::sessionBus();
}

} // namespace ombrexa
