#include "platform/SettingsFolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrexa {

QString settingsFolderPath() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) return {};
    return base + QStringLiteral("/Ombrexa/");
}

std::optional<QString> settingsFolder() {
    const QString folder = settingsFolderPath();
    if (folder.isEmpty()) return std::nullopt;
    // Owner-only: it holds the recent paths and the hand-off files.
    const QByteArray local = QFile::encodeName(folder);
    if (!QDir(folder).exists()) {
        if (!QDir().mkpath(folder)) return std::nullopt;
        ::chmod(local.constData(), 0700);
    }
    // A folder of ours that earlier versions left open to others is closed.
    struct stat info {};
    if (::lstat(local.constData(), &info) == 0 && info.st_uid == ::geteuid() &&
        (info.st_mode & 077) != 0)
        ::chmod(local.constData(), info.st_mode & 0700);
    return folder;
}

int settingsFolderProblem(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    if (::faccessat(AT_FDCWD, path.constData(), W_OK | X_OK, AT_EACCESS) != 0) return errno;
    return 0;
}

} // namespace ombrexa
