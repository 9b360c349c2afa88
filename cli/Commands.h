#pragma once

#include "base/SafeWrite.h"

#include <string>
#include <vector>

namespace ombrexa {

// The sub-commands of `ombrexa-caml`. Each takes the arguments after its own
// name, writes its messages (in French, one line each) to standard error and
// returns the process exit status.
int runRtfCommand(const std::vector<std::string>& args);
int runIndentCommand(const std::vector<std::string>& args);

// The lines that say why `path` could not be written: the reason, then, when a
// file was left half written, where the whole new content (`whole`, as "le
// RTF") was kept.
std::vector<std::string> writeFailureLines(const std::string& path, const WriteResult& written,
                                           const std::string& whole);

} // namespace ombrexa
