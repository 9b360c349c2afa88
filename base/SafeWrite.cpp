/*
 * Holds the parts of the safe write that are the same on every system: the swappable table of
 * system calls, a write loop over it, the naming rule of temporaries, and the byte-string form of
 * writeFileSafely built on the block-producer form.
 */
#include "base/SafeWrite.h"

#include <cerrno>

// How the new file is made and takes its place is the system's own (posix/,
// win32/); what follows is the same everywhere.

namespace ombrexa {

WriteCalls& WriteCalls::current() {
    // Initialised from system() on first use; a reference is returned so that a test's replacement
    // stays in force for every later write.
    static WriteCalls calls = system();
    return calls;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = WriteCalls::current().write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write that takes nothing would loop forever, so it fails with EIO.
        if (written == 0) {
            errno = EIO;
            return false;
        }
        bytes.remove_prefix(std::size_t(written));
    }
    return true;
}

namespace {
constexpr std::string_view temporaryMark = ".ombrexa-";
}

std::string temporaryPrefixFor(std::string_view fileName) {
    return "." + std::string(fileName) + std::string(temporaryMark);
}

bool isTemporaryName(std::string_view name) {
    // The name must start with '.', hold the mark at index 2 or later and end in one digit or
    // more: ".a.ml.ombrexa-42" qualifies, ".ombrexa-1" does not.
    if (name.size() < 2 || name[0] != '.') return false;
    const std::size_t at = name.rfind(temporaryMark);
    if (at == std::string_view::npos || at < 2 || at + temporaryMark.size() == name.size())
        return false;
    return name.find_first_not_of("0123456789", at + temporaryMark.size()) ==
           std::string_view::npos;
}

WriteResult writeFileSafely(const std::string& path, std::string_view bytes,
                            const WriteOptions& options) {
    // The bytes become a producer that writes them as one block and answers what that write
    // answered.
    return writeFileSafely(
        path, [bytes](const BlockWrite& write) { return write(bytes); }, options);
}

} // namespace ombrexa
