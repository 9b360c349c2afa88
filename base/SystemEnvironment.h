#pragma once

#include <string>

namespace ombrexa {

// The program's own environment, which the toplevels it starts inherit. False
// when the system refused the change.
bool setEnvironmentVariable(const std::string& name, const std::string& value);
bool removeEnvironmentVariable(const std::string& name);

// The program among the others: its own process number, and whether a number
// (read from a file another run left) belongs to no running process any more.
// A process that runs, or one the system will not say anything about, has not
// ended as far as this answer goes.
long currentProcessId();
bool processHasEnded(long pid);

} // namespace ombrexa
