#include "base/SystemEnvironment.h"

#include "base/win32/Win32Text.h"

#include <stdlib.h>

namespace ombrexa {

using namespace win32;

namespace {

// The C runtime keeps its own copy of the environment, which getenv reads; the
// system's block is what children inherit. Both hear every change.
bool setBoth(const std::string& name, const std::string& value, bool remove) {
    const std::wstring wideName = wide(name);
    const std::wstring wideValue = wide(value);
    if (!SetEnvironmentVariableW(wideName.c_str(), remove ? nullptr : wideValue.c_str()))
        return false;
    return _wputenv((wideName + L"=" + (remove ? std::wstring() : wideValue)).c_str()) == 0;
}

} // namespace

bool setEnvironmentVariable(const std::string& name, const std::string& value) {
    return setBoth(name, value, false);
}

bool removeEnvironmentVariable(const std::string& name) {
    return setBoth(name, {}, true);
}

long currentProcessId() {
    return long(GetCurrentProcessId());
}

bool processHasEnded(long pid) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!process) return GetLastError() == ERROR_INVALID_PARAMETER; // no such process
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

} // namespace ombrexa
