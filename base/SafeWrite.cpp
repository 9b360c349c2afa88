#include "base/SafeWrite.h"

#include <cerrno>

// How the new file is made and takes its place is the system's own (posix/,
// win32/); what follows is the same everywhere.

namespace ombrexa {

WriteCalls& WriteCalls::current() {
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
        if (written == 0) {
            errno = EIO;
            return false;
        }
        bytes.remove_prefix(std::size_t(written));
    }
    return true;
}

WriteResult writeFileSafely(const std::string& path, std::string_view bytes,
                            const WriteOptions& options) {
    return writeFileSafely(
        path, [bytes](const BlockWrite& write) { return write(bytes); }, options);
}

} // namespace ombrexa
