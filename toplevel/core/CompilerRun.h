#pragma once

#include <atomic>
#include <optional>
#include <string>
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

} // namespace ombrexa
