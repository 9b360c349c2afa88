/*
 * Windows folder creation with owner-only rights, and a folder walk that deletes the entries the
 * visitor picks.
 */
#include "base/SystemFolders.h"

#include "base/win32/Win32Text.h"

namespace ombrexa {

using namespace win32;

bool makeOwnerOnlyFolder(const std::string& path) {
    OwnerOnlySecurity ownerOnly;
    if (CreateDirectoryW(wide(path).c_str(), ownerOnly.get())) return true;
    const DWORD error = GetLastError();
    // A path that already exists counts as success, and its rights are left as they are.
    if (error == ERROR_ALREADY_EXISTS) return true;
    errno = errnoOf(error);
    return false;
}

bool visitFolder(const std::string& folder, const EntryVisit& visit) {
    // An empty folder means the current one, and the trailing backslash lets each name be appended
    // directly.
    const std::wstring base = wide(folder.empty() ? std::string(".") : folder) + L"\\";
    WIN32_FIND_DATAW entry{};
    const HANDLE search = FindFirstFileW((base + L"*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        errno = errnoOf(GetLastError());
        return false;
    }
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        // The visitor sees UTF-8 names. DeleteFileW removes files only, so a chosen folder stays.
        if (visit(utf8(name))) DeleteFileW((base + name).c_str());
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return true;
}

} // namespace ombrexa
