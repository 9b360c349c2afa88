/*
 * Saves a file by writing it in full under a temporary name and then moving it into place, so the
 * target is only ever replaced whole. writeFileSafely checks a document target first, creates the
 * temporary (a given name, or a random one beside the target after sweeping old leftovers), fills
 * it from the content producer, optionally flushes it, closes it and moves it. A Publish save
 * moves it to the first free numbered name instead of the target. TemporaryName deletes the
 * temporary on every failed path, and fsync and rename go through WriteCalls::current(), which
 * WriteCalls::system() fills with the system calls here.
 */
#include "base/SafeWrite.h"

#include "base/FileDescriptor.h"
#include "base/win32/Win32Text.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <ctime>
#include <random>

namespace ombrexa {

using namespace win32;

namespace {

ssize_t systemWrite(int fd, const void* data, std::size_t size) {
    // The C runtime writes at most an unsigned int at a time.
    const unsigned chunk = size > (1u << 30) ? (1u << 30) : unsigned(size);
    // Sizes over 1u << 30 get a short count: asking for 3 GiB writes at most 1 GiB, so callers
    // must loop on the count.
    return _write(fd, data, chunk);
}

int systemFsync(int fd) {
    // Flushes through the system handle under the descriptor, and answers -1 with errno set on
    // failure, as fsync does.
    if (!FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(fd))))
        return failWithLastError();
    return 0;
}

// Replaces whatever stands at to; the move reaches the disk before it answers.
int systemRename(const char* from, const char* to) {
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    return failWithLastError();
}

// A temporary file that is removed unless kept.
class TemporaryName {
  public:
    explicit TemporaryName(std::string path) : path(std::move(path)) {}
    // This runs on every early return of writeFileSafely, so a failed save leaves no temporary
    // behind.
    ~TemporaryName() {
        if (!kept) DeleteFileW(wide(path).c_str());
    }
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;
    void keep() { kept = true; }

  private:
    std::string path;
    bool kept = false;
};

// Both separators cut a path here.
std::size_t lastSeparator(const std::string& path) {
    return path.find_last_of("/\\");
}

std::string folderPart(const std::string& path) {
    const auto cut = lastSeparator(path);
    // The separator is kept so that a name can be appended: "C:\a\doc.txt" gives "C:\a\", and
    // "doc.txt" gives an empty folder, the current one.
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string namePart(const std::string& path) {
    const auto cut = lastSeparator(path);
    // "C:\a\doc.txt" gives "doc.txt", and a path with no separator is its own name.
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string temporaryPrefix(const std::string& target) {
    return temporaryPrefixFor(namePart(target));
}

// A new file, shared with no writer and no deleter while it is open: a sweep by
// another instance cannot take it from under the save that writes it.
int openNew(const std::string& name, SECURITY_ATTRIBUTES* security) {
    // CREATE_NEW refuses a name that is taken, which errnoOf reports as EEXIST, so
    // createTemporaryBeside can try another.
    const HANDLE handle = CreateFileW(wide(name).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ, security, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return failWithLastError();
    // The descriptor owns the handle from here on, and on failure the handle is closed so that it
    // does not leak.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        errno = EMFILE;
    }
    return fd;
}

FileDescriptor createTemporaryBeside(const std::string& target, SECURITY_ATTRIBUTES* security,
                                     std::string& name) {
    // The generator is seeded once per process and shared by every save.
    static std::mt19937_64 random{std::random_device{}()};
    // Only a taken name earns another try, up to 100, and any other error ends the loop with errno
    // still set by openNew.
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folderPart(target) + temporaryPrefix(target) + std::to_string(random() % 1000000000);
        const int fd = openNew(name, security);
        if (fd >= 0) return FileDescriptor(fd);
        if (errno != EEXIST) break;
    }
    return FileDescriptor();
}

FileDescriptor createNamedTemporary(const std::string& name, SECURITY_ATTRIBUTES* security) {
    int fd = openNew(name, security);
    if (fd < 0 && errno == EEXIST) {
        // A file left under a fixed name is deleted and one more open is tried. While a save still
        // holds that file, the delete fails and so does the retry.
        DeleteFileW(wide(name).c_str());
        fd = openNew(name, security);
    }
    return FileDescriptor(fd);
}

std::time_t timeOf(const FILETIME& time) {
    const ULONGLONG ticks = (ULONGLONG(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    // Ticks count 100 ns since 1601, and 11644473600 seconds separate 1601 from 1970, so
    // 116444736000000000 ticks give 0.
    return std::time_t(ticks / 10000000ULL - 11644473600ULL);
}

FileResult publishNumbered(const std::string& temporary, const std::string& stem,
                           unsigned long& number) {
    // Tries stem1, stem2 and so on, and reports the first free number taken. After 1 000 000 taken
    // names it fails with ENOSPC.
    for (unsigned long n = 1; n <= 1000000; ++n) {
        const std::string target = stem + std::to_string(n);
        // Without MOVEFILE_REPLACE_EXISTING a taken name is refused.
        if (MoveFileExW(wide(temporary).c_str(), wide(target).c_str(), MOVEFILE_WRITE_THROUGH)) {
            number = n;
            return FileResult::ok();
        }
        const DWORD error = GetLastError();
        // Only a taken name moves on to the next number, and any other error ends the publish.
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) continue;
        return FileResult::failure(errnoOf(error));
    }
    return FileResult::failure(ENOSPC);
}

// A user's document is refused where opening it for writing would be: a
// folder, a device, a read-only file. The replacement takes the folder's rules
// for who may read it, as any new file there would.
FileResult planDocument(const std::string& target) {
    const DWORD attributes = GetFileAttributesW(wide(target).c_str());
    // Attributes that cannot be read, for whatever reason, are treated as no target, so the save
    // goes on and creates one.
    if (attributes == INVALID_FILE_ATTRIBUTES) return FileResult::ok();
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
        return FileResult::failure(FileResult::NotARegularFile);
    if (attributes & FILE_ATTRIBUTE_READONLY) return FileResult::failure(EACCES);
    return FileResult::ok();
}

} // namespace

// The folder must end in a separator, as folderPart gives it. The wildcard only narrows the
// search, and isTemporaryName decides which entries count. Folders, links and files younger than
// leftoverTemporaryAge seconds are left alone.
void sweepLeftoverTemporaries(const std::string& folder) {
    const std::wstring base = folder.empty() ? std::wstring() : wide(folder);
    WIN32_FIND_DATAW entry{};
    const HANDLE search = FindFirstFileW((base + L".*.ombrexa-*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return;
    const std::time_t now = std::time(nullptr);
    do {
        if (!isTemporaryName(utf8(entry.cFileName))) continue;
        if (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        if (now - timeOf(entry.ftLastWriteTime) < leftoverTemporaryAge) continue;
        // A save still writing holds it without sharing deletion: this fails then.
        DeleteFileW((base + entry.cFileName).c_str());
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

WriteCalls WriteCalls::system() {
    // Writes go through writeAll, so only fsync and rename are taken from WriteCalls::current().
    return {systemWrite, systemFsync, systemRename};
}

WriteResult writeFileSafely(const std::string& path, const ContentProducer& content,
                            const WriteOptions& options) {
    WriteResult result;
    if (options.rule == WriteRule::Document) {
        // A refused document fails before any temporary exists.
        if (const FileResult planned = planDocument(path); !planned) {
            static_cast<FileResult&>(result) = planned;
            return result;
        }
    }
    OwnerOnlySecurity ownerOnly;
    SECURITY_ATTRIBUTES* security =
        options.rule == WriteRule::Document ? nullptr : ownerOnly.get();
    std::string name = options.temporary;
    FileDescriptor fd = [&] {
        // A named temporary skips both the sweep and the random names.
        if (!name.empty()) return createNamedTemporary(name, security);
        sweepLeftoverTemporaries(folderPart(path));
        return createTemporaryBeside(path, security, name);
    }();
    auto fail = [&result](int error) {
        static_cast<FileResult&>(result) = FileResult::failure(error);
        return result;
    };
    if (fd.get() < 0) return fail(errno);
    // The guard is made only once the file exists, so a failed create deletes nothing.
    TemporaryName temporary(name);
    const int written = fd.get();
    // A false answer from the producer fails the save with whatever errno the failing write left.
    if (!content([written](std::string_view block) { return writeAll(written, block); }))
        return fail(errno);
    // A durable save flushes before the move, so the name never points at data still in memory.
    if (options.durable && WriteCalls::current().fsync(fd.get()) != 0) return fail(errno);
    // The descriptor is closed before the move, and a failed close fails the save.
    if (!fd.close()) return fail(errno);

    if (options.rule == WriteRule::Publish) {
        // A publish leaves path itself untouched and stores the number that was used in
        // result.number.
        const FileResult published = publishNumbered(name, path, result.number);
        if (!published) return fail(published.error);
    } else if (WriteCalls::current().rename(name.c_str(), path.c_str()) != 0) {
        return fail(errno);
    }
    // Kept only after the move has succeeded, so the destructor no longer deletes it.
    temporary.keep();
    return result;
}

} // namespace ombrexa
