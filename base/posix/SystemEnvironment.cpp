/*
 * Environment variables, the process id and a liveness test, each a thin POSIX call.
 */
#include "base/SystemEnvironment.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace ombrexa {

bool setEnvironmentVariable(const std::string& name, const std::string& value) {
    return ::setenv(name.c_str(), value.c_str(), 1) == 0;
}

bool removeEnvironmentVariable(const std::string& name) {
    return ::unsetenv(name.c_str()) == 0;
}

long currentProcessId() {
    return long(::getpid());
}

bool processHasEnded(long pid) {
    // Signal 0 only probes, and EPERM means the process exists, so only ESRCH counts as ended.
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

} // namespace ombrexa
