/*
 * Creates an owner-only folder and walks a folder's entries, deleting each one the visitor picks.
 */
#include "base/SystemFolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ombrexa {

bool makeOwnerOnlyFolder(const std::string& path) {
    // A path that already exists counts as success, and its mode is left as it is.
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

bool visitFolder(const std::string& folder, const EntryVisit& visit) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        // With flag 0 unlinkat removes files only, named relative to the open folder.
        if (visit(name)) ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
    return true;
}

} // namespace ombrexa
