#include "platform/SettingsFolder.h"

#include <QDir>
#include <QStandardPaths>

std::optional<QString> settingsFolder() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) return std::nullopt;
    const QString folder = base + QStringLiteral("/Ombrexa/");
    if (!QDir().mkpath(folder)) return std::nullopt;
    return folder;
}
