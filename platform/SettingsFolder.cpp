/*
 * Finds and creates the program's per-user folders, using POSIX calls on the local 8-bit encoding
 * of Qt paths. settingsFolder combines settingsFolderPath with makeOwnFolder, which climbs to the
 * nearest existing parent and makes each missing folder below it with mode 0700. It then strips
 * group and other access from a folder the user owns. copyFileOnce and moveFilesOnce carry files
 * from an old place to a new one only while the new place is empty, so a second run does nothing.
 */
#include "platform/SettingsFolder.h"

#include "base/FileAccess.h"
#include "base/SafeWrite.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrexa {

namespace {

// Strips trailing slashes but keeps a lone "/": "/a/b/" becomes "/a/b", and "///" becomes "/".
QByteArray withoutTrailingSlash(const QString& folder) {
    QByteArray local = QFile::encodeName(folder);
    while (local.size() > 1 && local.endsWith('/'))
        local.chop(1);
    return local;
}

int makeFolderAndParents(const QByteArray& path) {
    // Tries the folder itself first; 0700 gives access to the owner only, and the umask can take
    // bits away but never adds any.
    if (::mkdir(path.constData(), 0700) == 0) return 0;
    int error = errno;
    // An existing entry counts only if it is a folder (stat follows links); a file in its place
    // gives ENOTDIR.
    if (error == EEXIST) {
        struct stat info {};
        if (::stat(path.constData(), &info) != 0) return errno;
        return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    }
    // Only a missing parent is worth climbing for; other errors, such as EACCES, are returned as
    // they are.
    if (error != ENOENT) return error;
    const qsizetype slash = path.lastIndexOf('/');
    // With no slash, or only the leading one, there is nothing above to make, so the ENOENT is
    // returned.
    if (slash <= 0) return error;
    // For "/a/b/c" where only "/a" exists: "/a/b/c" fails with ENOENT, "/a/b" fails with ENOENT,
    // "/a" gives EEXIST and passes as a folder, then "/a/b" and "/a/b/c" are made on the way back.
    if (const int above = makeFolderAndParents(path.left(slash)); above != 0) return above;
    // EEXIST here also covers another process making the folder in between.
    if (::mkdir(path.constData(), 0700) == 0 || errno == EEXIST) return 0;
    return errno;
}

// The files of a folder, without "." and "..": empty when it cannot be read.
QStringList filesIn(const QString& folder) {
    // Hidden and system files count too, sorted by name; subfolders are not listed.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QString ownSubfolder(const QString& base) {
    return base.isEmpty() ? QString() : base + QStringLiteral("/ombrexa/");
}

} // namespace

int makeOwnFolder(const QString& folder) {
    // An empty path gives ENOENT without touching the file system.
    if (folder.isEmpty()) return ENOENT;
    return makeFolderAndParents(withoutTrailingSlash(folder));
}

QString settingsFolderPath() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Empty when Qt knows no data location; settingsFolder turns that into ENOENT.
    if (base.isEmpty()) return {};
    return base + QStringLiteral("/Ombrexa/");
}

std::optional<QString> settingsFolder(int* error) {
    const QString folder = settingsFolderPath();
    if (folder.isEmpty()) {
        if (error) *error = ENOENT;
        return std::nullopt;
    }
    // Owner-only: it holds the hand-off files.
    const QByteArray local = QFile::encodeName(folder);
    if (const int made = makeOwnFolder(folder); made != 0) {
        if (error) *error = made;
        return std::nullopt;
    }
    // A folder of ours that earlier versions left open to others is closed.
    struct stat info {};
    // lstat looks at the entry itself rather than a link's target, and only a folder owned by the
    // effective user is changed. The owner bits are kept and the group and other bits are cleared,
    // so 0755 becomes 0700. A chmod failure is not reported.
    if (::lstat(local.constData(), &info) == 0 && info.st_uid == ::geteuid() &&
        (info.st_mode & 077) != 0)
        ::chmod(local.constData(), info.st_mode & 0700);
    return folder;
}

int settingsFolderProblem(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    // AT_EACCESS checks with the effective ids; search permission is needed besides write to make
    // files inside. A missing folder gives ENOENT.
    if (::faccessat(AT_FDCWD, path.constData(), W_OK | X_OK, AT_EACCESS) != 0) return errno;
    return 0;
}

QString preferencesFolderPath() {
    // ownSubfolder gives an empty string when Qt has no config location.
    return ownSubfolder(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

QString stateFolderPath() {
    // A relative XDG_STATE_HOME is to be ignored, as for the other XDG folders.
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // Only an absolute value is used; an empty or relative one falls back to ~/.local/state.
    if (state.startsWith(u'/')) return ownSubfolder(state);
    const QString home = QDir::homePath();
    if (home.isEmpty()) return {};
    return ownSubfolder(home + QStringLiteral("/.local/state"));
}

bool copyFileOnce(const QString& from, const QString& to) {
    struct stat info {};
    // Any entry already at the target, even a dangling link, or an lstat error other than ENOENT,
    // stops the copy before anything is written.
    if (::lstat(QFile::encodeName(to).constData(), &info) == 0 || errno != ENOENT) return false;
    std::string content;
    // A failed read copies nothing and returns false.
    if (!readRegularFile(QFile::encodeName(from).toStdString(), content, MaxDocumentBytes))
        return false;
    const std::string target = QFile::encodeName(to).toStdString();
    // Written owner-only through a temporary file named after the target plus ".tmp".
    return bool(writeFileSafely(target, content, WriteOptions::ownerOnly(target + ".tmp")));
}

int moveFilesOnce(const QString& fromFolder, const QString& toFolder) {
    const QStringList old = filesIn(fromFolder);
    // With nothing to move, or files already at the target, 0 is returned before anything is
    // created, which makes repeated calls harmless.
    if (old.isEmpty() || !filesIn(toFolder).isEmpty()) return 0;
    if (makeOwnFolder(toFolder) != 0) return 0;
    int moved = 0;
    for (const QString& name : old) {
        const QByteArray source = QFile::encodeName(fromFolder + u'/' + name);
        const QByteArray target = QFile::encodeName(toFolder + u'/' + name);
        // A rename within one file system moves the file at once.
        if (::rename(source.constData(), target.constData()) == 0) {
            ++moved;
            continue;
        }
        // Another file system: copied whole, then the old one goes.
        if (errno != EXDEV) continue;
        // The source is unlinked only after a successful copy, so a failure leaves the file in its
        // old place.
        if (copyFileOnce(QFile::decodeName(source), QFile::decodeName(target)) &&
            ::unlink(source.constData()) == 0)
            ++moved;
    }
    ::rmdir(withoutTrailingSlash(fromFolder).constData());
    return moved;
}

} // namespace ombrexa
