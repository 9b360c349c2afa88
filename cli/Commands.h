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

// The usage lines of each sub-command, ending with a line feed.
extern const char* const rtfUsage;
extern const char* const indentUsage;

// "-" as a file name: standard input as a source, standard output as an output.
inline bool isStandardStream(const std::string& name) {
    return name == "-";
}
// The whole of standard input, bytes as they come. Returns false on a read error.
bool readStandardInput(std::string& bytes);
// bytes to standard output, flushed. Returns false when it could not be written.
bool writeStandardOutput(const std::string& bytes);

// The lines that say why `path` could not be written: the reason, then, when a
// file was left half written, where the whole new content (`whole`, as "le
// RTF") was kept.
std::vector<std::string> writeFailureLines(const std::string& path, const WriteResult& written,
                                           const std::string& whole);

} // namespace ombrexa
