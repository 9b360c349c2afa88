#include "base/SafeWrite.h"

// How the new file is made and takes its place is the system's own (posix/,
// win32/); what follows is the same everywhere.

namespace ombrexa {

WriteCalls& WriteCalls::current() {
    static WriteCalls calls = system();
    return calls;
}

WriteResult writeFileSafely(const std::string& path, std::string_view bytes,
                            const WriteOptions& options) {
    return writeFileSafely(
        path, [bytes](const BlockWrite& write) { return write(bytes); }, options);
}

} // namespace ombrexa
