#include "base/SafeWrite.h"

#include "base/FileDescriptor.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <cstdlib>
#include <optional>
#include <random>
#include <vector>

namespace ombrexa {

namespace {

ssize_t systemWrite(int fd, const void* data, std::size_t size) {
    return ::write(fd, data, size);
}

int systemFsync(int fd) {
    return ::fsync(fd);
}

int systemRename(const char* from, const char* to) {
    return ::rename(from, to);
}

// A temporary file that is removed unless kept.
class TemporaryName {
  public:
    explicit TemporaryName(std::string path) : path(std::move(path)) {}
    ~TemporaryName() {
        if (!kept) ::unlink(path.c_str());
    }
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;
    void keep() { kept = true; }
    const std::string& name() const { return path; }

  private:
    std::string path;
    bool kept = false;
};

std::string folderPart(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string namePart(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOrDot(const std::string& path) {
    const std::string folder = folderPart(path);
    return folder.empty() ? std::string(".") : folder;
}

std::string temporaryPrefix(const std::string& target) {
    return temporaryPrefixFor(namePart(target));
}

int openNew(const std::string& name, mode_t mode) {
    return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
}

// Opens a new file next to target, with a name no other file has.
FileDescriptor createTemporaryBeside(const std::string& target, mode_t mode, std::string& name) {
    static std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folderPart(target) + temporaryPrefix(target) + std::to_string(random() % 1000000000);
        const int fd = openNew(name, mode);
        if (fd >= 0) return FileDescriptor(fd);
        if (errno != EEXIST) break;
    }
    return FileDescriptor();
}

// A name of the caller's: a file there was left by an earlier run that was
// stopped half-way, and is removed (never opened: it could be a link).
FileDescriptor createNamedTemporary(const std::string& name, mode_t mode) {
    int fd = openNew(name, mode);
    if (fd < 0 && errno == EEXIST) {
        ::unlink(name.c_str());
        fd = openNew(name, mode);
    }
    return FileDescriptor(fd);
}

// Whether a temporary may be swept, judged on the opened file: our own plain
// file that no save holds (a save locks its temporary while it writes it)
// and that has not been written for a while. Where the file system has no
// such lock, only a long-forgotten one goes.
bool isLeftover(int fd, const struct stat& info, std::time_t now) {
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) return false;
    const std::time_t age = now - info.st_mtime;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return age >= leftoverTemporaryAge;
    if (errno == EWOULDBLOCK) return false;
    return age >= 60 * leftoverTemporaryAge;
}

} // namespace

void sweepLeftoverTemporaries(const std::string& folder) {
    const std::string dirPath = folder.empty() ? std::string(".") : folder;
    DIR* dir = ::opendir(dirPath.c_str());
    if (!dir) return;
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        if (!isTemporaryName(entry->d_name)) continue;
        const FileDescriptor fd(::openat(::dirfd(dir), entry->d_name,
                                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        struct stat info {};
        if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !isLeftover(fd.get(), info, now))
            continue;
        // Still the file judged, not one put under its name meanwhile.
        struct stat named {};
        if (::fstatat(::dirfd(dir), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            named.st_ino != info.st_ino || named.st_dev != info.st_dev)
            continue;
        ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

namespace {

// Follows a symbolic link only where the kernel's protected-symlinks rule
// would: in a folder that is sticky and writable by everyone (/tmp), the link
// must belong to the user or to the folder's owner; otherwise anyone could
// plant a link there that makes the save rewrite another of the user's files.
bool linkMayBeFollowed(const std::string& link, const struct stat& linkInfo) {
    struct stat folderInfo {};
    if (::stat(folderOrDot(link).c_str(), &folderInfo) != 0) return false;
    const bool shared = (folderInfo.st_mode & S_ISVTX) && (folderInfo.st_mode & S_IWOTH);
    if (!shared) return true;
    return linkInfo.st_uid == ::geteuid() || linkInfo.st_uid == folderInfo.st_uid;
}

// Rewrites a file in place: for a file of another owner that we may write,
// which a rename would hand over to us with our permissions. The new text is
// already safe in the temporary file, which stays until this is done. From
// the first write on, a failure leaves the file damaged: touched says so.
// The bytes are copied from the temporary, a block at a time.
FileResult rewriteInPlace(const std::string& target, const std::string& temporary, bool& touched) {
    FileDescriptor source(::open(temporary.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (source.get() < 0) return FileResult::failure(errno);
    FileDescriptor fd(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) return FileResult::failure(errno);
    touched = true;
    std::vector<char> block(64 * 1024);
    off_t size = 0;
    for (;;) {
        const ssize_t got = ::read(source.get(), block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return FileResult::failure(errno);
        if (got == 0) break;
        if (!writeAll(fd.get(), std::string_view(block.data(), std::size_t(got))))
            return FileResult::failure(errno);
        size += got;
    }
    if (::ftruncate(fd.get(), size) != 0) return FileResult::failure(errno);
    if (WriteCalls::current().fsync(fd.get()) != 0) return FileResult::failure(errno);
    if (!fd.close()) return FileResult::failure(errno);
    return FileResult::ok();
}

// The temporary of a rewrite in place that failed half-way holds the only
// whole copy of the new text: it stays, under its name without the leading
// dot, which is plain to see and which the sweep of leftovers never takes.
std::string keepWholeCopy(TemporaryName& temporary) {
    temporary.keep();
    const std::string& hidden = temporary.name();
    const std::string shown = folderPart(hidden) + namePart(hidden).substr(1);
    const int renamed =
        ::renameat2(AT_FDCWD, hidden.c_str(), AT_FDCWD, shown.c_str(), RENAME_NOREPLACE);
    return renamed == 0 ? shown : hidden;
}

void syncFolderOf(const std::string& path) {
    FileDescriptor fd(::open(folderOrDot(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) ::fsync(fd.get());
}

// Gives the complete file the first free name stem + n, n >= 1, taken
// atomically so that two writers never share a name and nobody ever sees a
// file half written.
FileResult publishNumbered(const std::string& temporary, const std::string& stem,
                           unsigned long& number) {
    for (unsigned long n = 1; n <= 1000000; ++n) {
        const std::string target = stem + std::to_string(n);
        const char* name = target.c_str();
        if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, name, RENAME_NOREPLACE) == 0) {
            number = n;
            return FileResult::ok();
        }
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) return FileResult::failure(errno);
        // A file system without that kind of rename: a new link fails just the
        // same on an existing name.
        if (::link(temporary.c_str(), name) == 0) {
            ::unlink(temporary.c_str());
            number = n;
            return FileResult::ok();
        }
        if (errno != EEXIST) return FileResult::failure(errno);
    }
    return FileResult::failure(ENOSPC);
}

// What the new file is to be, from what stands at its name.
struct Plan {
    std::string target;
    std::optional<struct stat> old;  // the file replaced, whose owner stays
    mode_t creationMode = 0666;      // less the umask
    std::optional<mode_t> exactMode; // given after creation, the umask aside
};

FileResult planDocument(Plan& plan) {
    struct stat linkInfo {};
    if (::lstat(plan.target.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
        if (!linkMayBeFollowed(plan.target, linkInfo))
            return FileResult::failure(FileResult::ForeignLink);
        // Replacing a link would cut it; its target is the file the user means.
        if (char* real = ::realpath(plan.target.c_str(), nullptr)) {
            plan.target = real;
            ::free(real);
        }
    }
    struct stat old {};
    if (::stat(plan.target.c_str(), &old) != 0) return FileResult::ok();
    if (!S_ISREG(old.st_mode)) return FileResult::failure(FileResult::NotARegularFile);
    // The rename would replace a file the user may not write (read-only,
    // 0444) without a word: such a file is refused as writing it would be.
    if (::faccessat(AT_FDCWD, plan.target.c_str(), W_OK, AT_EACCESS) != 0)
        return FileResult::failure(errno);
    plan.old = old;
    plan.creationMode = old.st_mode & 07777;
    plan.exactMode = old.st_mode & 07777;
    return FileResult::ok();
}

FileResult makePlan(Plan& plan, const WriteOptions& options) {
    switch (options.rule) {
    case WriteRule::Document:
        return planDocument(plan);
    case WriteRule::OwnerOnly:
    case WriteRule::Publish:
        plan.creationMode = 0600;
        plan.exactMode = 0600;
        return FileResult::ok();
    }
    return FileResult::ok();
}

FileResult writeThroughTemporary(const std::string& path, const ContentProducer& content,
                                 const WriteOptions& options, WriteResult& result) {
    Plan plan;
    plan.target = path;
    if (const FileResult planned = makePlan(plan, options); !planned) return planned;

    std::string name = options.temporary;
    FileDescriptor fd = [&] {
        if (!name.empty()) return createNamedTemporary(name, plan.creationMode);
        sweepLeftoverTemporaries(folderPart(plan.target));
        return createTemporaryBeside(plan.target, plan.creationMode, name);
    }();
    if (fd.get() < 0) return FileResult::failure(errno);
    TemporaryName temporary(name);
    // Locked until it has taken its place (the lock lives as long as one of
    // the two descriptors): a sweep by another instance leaves it alone.
    ::flock(fd.get(), LOCK_EX | LOCK_NB);
    const FileDescriptor lockHolder(::dup(fd.get()));

    // The umask applied at creation: give the exact mode, and the old owner
    // when we may.
    if (plan.exactMode && ::fchmod(fd.get(), *plan.exactMode) != 0)
        return FileResult::failure(errno);
    bool sameOwner = true;
    if (plan.old)
        sameOwner = ::fchown(fd.get(), plan.old->st_uid, plan.old->st_gid) == 0 ||
                    plan.old->st_uid == ::geteuid();
    const int written = fd.get();
    if (!content([written](std::string_view block) { return writeAll(written, block); }))
        return FileResult::failure(errno);
    if (options.durable && WriteCalls::current().fsync(fd.get()) != 0)
        return FileResult::failure(errno);
    if (!fd.close()) return FileResult::failure(errno);

    if (!sameOwner) {
        bool touched = false;
        const FileResult rewritten = rewriteInPlace(plan.target, name, touched);
        if (!rewritten && touched) result.keptCopy = keepWholeCopy(temporary);
        return rewritten;
    }
    if (options.rule == WriteRule::Publish) {
        if (const FileResult published = publishNumbered(name, plan.target, result.number);
            !published)
            return published;
    } else if (WriteCalls::current().rename(name.c_str(), plan.target.c_str()) != 0) {
        return FileResult::failure(errno);
    }
    temporary.keep();
    if (options.durable) syncFolderOf(plan.target);
    return FileResult::ok();
}

} // namespace

WriteCalls WriteCalls::system() {
    return {systemWrite, systemFsync, systemRename};
}

WriteResult writeFileSafely(const std::string& path, const ContentProducer& content,
                            const WriteOptions& options) {
    WriteResult result;
    static_cast<FileResult&>(result) = writeThroughTemporary(path, content, options, result);
    return result;
}

} // namespace ombrexa
