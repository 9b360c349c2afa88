/*
 * Compares the permission bits stat reports, following links, against 0700 for folders and 0600
 * otherwise.
 */
#include "tests/core/OwnerOnlyCheck.h"

#include <sys/stat.h>

bool reachableByOwnerAlone(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    return (info.st_mode & 0777) == (S_ISDIR(info.st_mode) ? 0700u : 0600u);
}
