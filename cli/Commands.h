#pragma once

#include <string>
#include <vector>

namespace ombrexa {

// The sub-commands of `ombrexa-caml`. Each takes the arguments after its own
// name, writes its messages (in French, one line each) to standard error and
// returns the process exit status.
int runRtfCommand(const std::vector<std::string>& args);
int runIndentCommand(const std::vector<std::string>& args);

} // namespace ombrexa
