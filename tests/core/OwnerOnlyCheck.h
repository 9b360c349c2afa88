#pragma once

#include <string>

// Whether only the file's owner may reach it, as the system says it: mode 0600
// for a file and 0700 for a folder on POSIX; on Windows an ACL inheriting
// nothing, with one entry, which gives the user every right.
bool reachableByOwnerAlone(const std::string& path);
