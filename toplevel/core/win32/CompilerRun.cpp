/*
 * Makes a private scratch folder and runs a compiler to completion on Windows, with its output
 * captured in a file. makePrivateScratchFolder builds names under the temp path from the process
 * id, tick count and attempt number, and creates each with owner-only security until one is new.
 * runCompiler sends standard output and error to the messages file and input to NUL, and strips
 * the library variables from the inherited environment. It then polls the child until it exits or
 * cancelled turns true. HelperProcess::start yields no helper in this build.
 */
#include "toplevel/core/CompilerRun.h"

#include "base/win32/Win32Text.h"

#include <chrono>
#include <cwchar>
#include <string_view>
#include <thread>

namespace ombrexa {

using namespace win32;

std::string makePrivateScratchFolder() {
    wchar_t base[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, base);
    // GetTempPathW returns the size it needs when the buffer is too small, so a length above
    // MAX_PATH means the path did not fit; an empty string reports failure.
    if (length == 0 || length > MAX_PATH) return {};
    OwnerOnlySecurity security;
    // A name nobody held: CreateDirectoryW refuses one that stands already.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::wstring folder = std::wstring(base) + L"ombrexa-check-" +
                                    std::to_wstring(GetCurrentProcessId()) + L"-" +
                                    std::to_wstring(GetTickCount64()) + L"-" +
                                    std::to_wstring(attempt);
        if (CreateDirectoryW(folder.c_str(), security.get())) return utf8(folder);
        // Any error but a name collision ends the search, and so do 100 collisions in a row.
        if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
    }
    return {};
}

std::optional<int> runCompiler(const std::vector<std::string>& arguments,
                               const std::string& messagesPath,
                               const std::atomic<bool>& cancelled) {
    if (arguments.empty()) return std::nullopt;
    // Inheritable, so the child receives these handles as its standard streams.
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // CREATE_ALWAYS empties messages from an earlier run; FILE_SHARE_READ lets them be read while
    // the compiler writes.
    HANDLE messages = CreateFileW(wide(messagesPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                  &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (messages == INVALID_HANDLE_VALUE) return std::nullopt;
    HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inherited, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing;
    startup.hStdOutput = messages;
    startup.hStdError = messages;
    // The program's environment less the toplevel's library variables.
    std::wstring environment;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1) {
            const std::wstring_view e(entry);
            if (e.starts_with(L"OCAMLLIB=") || e.starts_with(L"CAMLLIB=")) continue;
            environment.append(e);
            environment += L'\0';
        }
        FreeEnvironmentStringsW(block);
    }
    environment += L'\0';
    std::wstring line = commandLineOf(arguments);
    PROCESS_INFORMATION started{};
    // With no application name, the first token of the command line names the program and is
    // looked up on the search path.
    const bool made = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                                     CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT,
                                     environment.data(), nullptr, &startup, &started);
    // The child holds its own copies by now, and on failure nothing else needs them.
    CloseHandle(messages);
    if (nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
    if (!made) return std::nullopt;
    CloseHandle(started.hThread);
    std::optional<int> status;
    for (;;) {
        // A 2 ms wait bounds how late a cancellation is noticed.
        if (WaitForSingleObject(started.hProcess, 2) == WAIT_OBJECT_0) {
            DWORD code = 0;
            // If the exit code cannot be read, status stays empty, just as after a cancelled run.
            if (GetExitCodeProcess(started.hProcess, &code)) status = int(code);
            break;
        }
        if (cancelled) {
            TerminateProcess(started.hProcess, 1);
            // Waiting ensures the compiler is gone before its handle closes and the caller goes
            // on.
            WaitForSingleObject(started.hProcess, INFINITE);
            break;
        }
    }
    CloseHandle(started.hProcess);
    return status;
}

// The typing helper is built with the OCaml compiler's own libraries, which
// this build does not have: the compiler's runs serve instead.
std::unique_ptr<HelperProcess> HelperProcess::start(const std::vector<std::string>&,
                                                    const std::vector<std::string>&) {
    return nullptr;
}

} // namespace ombrexa
