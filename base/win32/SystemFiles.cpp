/*
 * Windows versions of the file calls: opening for reading, file facts, flushing, lock files and a
 * rename that never replaces. Each reaches a system handle, hands back a C runtime descriptor that
 * owns it, and reports failure as -1 with errno set from the system error, as the POSIX versions
 * do.
 */
#include "base/SystemFiles.h"

#include "base/win32/Win32Text.h"

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>

namespace ombrexa {

using namespace win32;

namespace {

HANDLE handleOf(int fd) {
    // A descriptor that is not open gives INVALID_HANDLE_VALUE, which readFileFacts turns into
    // EBADF.
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// A handle as a C runtime descriptor, which then owns it.
int descriptorOf(HANDLE handle, int flags) {
    // If no descriptor can be made, the handle is closed here so that nothing leaks.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        errno = EMFILE;
    }
    return fd;
}

std::time_t timeOf(const FILETIME& time) {
    // 100 ns steps since 1601 to seconds since 1970.
    const ULONGLONG ticks = (ULONGLONG(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    // For example, 116444736000000000 ticks is 1 January 1970 and gives 0.
    return std::time_t(ticks / 10000000ULL - 11644473600ULL);
}

} // namespace

int openForReading(const std::string& path, LinkRule links) {
    // Folders open too (backup semantics), so that they are told apart from
    // files on the handle rather than by a refusal.
    DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS;
    // With this flag a link at the path is opened itself, not its target.
    if (links == LinkRule::DoNotFollow) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    const HANDLE handle =
        CreateFileW(wide(path).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return failWithLastError();
    // A reparse point is refused with ELOOP, as O_NOFOLLOW refuses a link.
    if (links == LinkRule::DoNotFollow) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (GetFileInformationByHandle(handle, &info) &&
            (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            CloseHandle(handle);
            errno = ELOOP;
            return -1;
        }
    }
    return descriptorOf(handle, _O_RDONLY);
}

bool readFileFacts(int fd, FileFacts& facts) {
    const HANDLE handle = handleOf(fd);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    facts = {};
    // Pipes and consoles answer true with every fact left as reset.
    if (GetFileType(handle) != FILE_TYPE_DISK) return true;
    BY_HANDLE_FILE_INFORMATION info{};
    // failWithLastError answers -1, so this sets errno and returns false.
    if (!GetFileInformationByHandle(handle, &info)) return failWithLastError() == 0;
    facts.regular = !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
    facts.size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    facts.written = timeOf(info.ftLastWriteTime);
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The owner is compared with the process user's SID, and any failure along the way leaves
    // ownedByUser as reset.
    if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &descriptor) == ERROR_SUCCESS) {
        OwnerOnlySecurity user;
        facts.ownedByUser = owner && user.userSid() && EqualSid(owner, user.userSid());
        LocalFree(descriptor);
    }
    return true;
}

int syncFile(int fd) {
    if (!FlushFileBuffers(handleOf(fd))) return failWithLastError();
    return 0;
}

int openLockFile(const std::string& path) {
    OwnerOnlySecurity ownerOnly;
    const HANDLE handle =
        CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, ownerOnly.get(),
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return failWithLastError();
    return descriptorOf(handle, _O_RDWR);
}

int tryLockExclusive(int fd) {
    OVERLAPPED whole{};
    // Locks the whole file range, 0 to MAXDWORD:MAXDWORD, without waiting. A held lock becomes
    // EWOULDBLOCK, as flock with LOCK_NB reports it.
    if (LockFileEx(handleOf(fd), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                   MAXDWORD, &whole))
        return 0;
    const DWORD error = GetLastError();
    errno = (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) ? EWOULDBLOCK
                                                                          : errnoOf(error);
    return -1;
}

int renameNoReplace(const std::string& from, const std::string& to) {
    // Without MOVEFILE_REPLACE_EXISTING a taken name is refused.
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_WRITE_THROUGH)) return 0;
    // A taken name surfaces here as EEXIST through errnoOf.
    return failWithLastError();
}

const char* systemReasonText(int) {
    // There is no system-specific wording, so every code answers null.
    return nullptr;
}

} // namespace ombrexa
