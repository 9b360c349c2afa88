#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace ombrexa {

// The file calls whose form differs from one system to the next. Descriptors
// are the C library's (on Windows, the C runtime's over a handle); paths are
// UTF-8. A failure answers -1 (or false) with errno set.

enum class LinkRule { Follow, DoNotFollow };

// Opens a file for reading without ever waiting (a pipe nobody writes to),
// never as a controlling terminal, and not inherited by children. With
// DoNotFollow a symbolic link is refused, not followed.
int openForReading(const std::string& path, LinkRule links = LinkRule::Follow);

// What an open file is, as judged on the descriptor itself.
struct FileFacts {
    bool regular = false;     // a plain file, not a folder, pipe or device
    bool ownedByUser = false; // its owner is the user the program runs as
    bool ownerOnly = false;   // known to be readable and writable by its owner alone
    std::uint64_t size = 0;
    std::time_t written = 0;  // when it was last written
};
bool readFileFacts(int fd, FileFacts& facts);

// Forces what was written to the disk.
int syncFile(int fd);

// Opens (creating it owner-only when missing) a file held only for its lock,
// never following a link.
int openLockFile(const std::string& path);
// Takes the exclusive lock of the file without waiting: errno EWOULDBLOCK when
// another holds it; any other errno when the file system offers no lock.
int tryLockExclusive(int fd);

// Moves a file to a new name in the same folder, never replacing a file there:
// errno EEXIST when the name is taken.
int renameNoReplace(const std::string& from, const std::string& to);

// The French words of a reason that only this system gives (a disk quota);
// null for any other.
const char* systemReasonText(int error);

} // namespace ombrexa
