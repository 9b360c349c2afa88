#include "base/SystemFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace ombrexa {

int openForReading(const std::string& path, LinkRule links) {
    // O_NONBLOCK: opening a pipe nobody writes to must not wait for a writer.
    const int noFollow = links == LinkRule::DoNotFollow ? O_NOFOLLOW : 0;
    return ::open(path.c_str(), O_RDONLY | noFollow | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

bool readFileFacts(int fd, FileFacts& facts) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return false;
    facts.regular = S_ISREG(info.st_mode);
    facts.ownedByUser = info.st_uid == ::geteuid();
    facts.ownerOnly = (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
    facts.size = info.st_size < 0 ? 0 : std::uint64_t(info.st_size);
    facts.written = info.st_mtime;
    return true;
}

int syncFile(int fd) {
    return ::fsync(fd);
}

int openLockFile(const std::string& path) {
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
}

int tryLockExclusive(int fd) {
    return ::flock(fd, LOCK_EX | LOCK_NB);
}

int renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // A file system without that kind of rename: a new link fails just the
    // same when the name is taken, and of two movers only one removes the
    // old name.
    if (::link(from.c_str(), to.c_str()) != 0) return -1;
    if (::unlink(from.c_str()) == 0) return 0;
    const int why = errno;
    ::unlink(to.c_str());
    errno = why;
    return -1;
}

const char* systemReasonText(int error) {
    return error == EDQUOT ? "Quota de disque dépassé" : nullptr;
}

} // namespace ombrexa
