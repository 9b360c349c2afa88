#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrexa {

// A new folder under the system's temporary folder that its owner alone may
// enter, for a compiler's files. Empty when none could be made.
std::string makePrivateScratchFolder();

// Runs arguments[0] (found on the PATH) with the other arguments, its input
// empty and both its outputs written to messagesPath, in the program's
// environment less OCAMLLIB and CAMLLIB: they name the library of the last
// toplevel started, which need not be the compiler's own. Looks at cancelled
// every few milliseconds and ends the program once it is set. Returns the
// exit status; nothing when the program could not start, was ended or did not
// exit on its own.
std::optional<int> runCompiler(const std::vector<std::string>& arguments,
                               const std::string& messagesPath,
                               const std::atomic<bool>& cancelled);

// A helper program that answers on its output what it is given on its input,
// through pipes of its own; its error output goes nowhere. It is killed and
// waited for when its object goes.
class HelperProcess {
  public:
    // Runs arguments[0] (found on the PATH) with the other arguments, in the program's
    // environment with `environment`'s "NAME=value" entries in place of ours
    // of the same names, and without the variables it names alone ("NAME"). Null when it cannot be
    // started (and on a system that has no such helper).
    static std::unique_ptr<HelperProcess> start(const std::vector<std::string>& arguments,
                                                const std::vector<std::string>& environment);
    virtual ~HelperProcess() = default;
    // All of `bytes`; false when the helper is gone.
    virtual bool write(std::string_view bytes) = 0;
    // What came, up to `size` bytes, waiting at most `milliseconds` for it: 0
    // when nothing came, -1 once the helper's output has ended or failed.
    virtual long read(char* buffer, std::size_t size, int milliseconds) = 0;
};

} // namespace ombrexa
