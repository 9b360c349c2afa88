#include "toplevel/core/ToplevelProcess.h"

#include "base/win32/Win32Text.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <utility>

// The toplevel on Windows: started by CreateProcessW with its standard streams on
// two anonymous pipes, in a process group of its own (so that Ctrl+Break reaches it
// and not the program), sharing the program's console, which stays hidden. It and
// everything it starts live in a Job that kills them all when the toplevel ends,
// when the record ends it, and when the program ends however it ends: the Job's
// last handle closes with the program.

namespace ombrexa {

using namespace win32;

namespace {

// The pipes hold as much as the toplevel code was written for.
constexpr DWORD pipeCapacity = 8192;

HANDLE handleOf(const PipeEnd& end) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(end.get()));
}

HANDLE processOf(const ToplevelProcess& process) {
    return reinterpret_cast<HANDLE>(process.processHandle);
}

HANDLE jobOf(const ToplevelProcess& process) {
    return reinterpret_cast<HANDLE>(process.jobHandle);
}

// A handle as a C runtime descriptor, which then owns it (-1 when none is left).
int descriptorOf(HANDLE handle, int flags) {
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
    if (fd < 0) CloseHandle(handle);
    return fd;
}

// The toplevels share the program's console, made and hidden here if the program
// has none it can reach (a windowed program, or one started without a console
// that lists its processes): Ctrl+Break travels through a console.
void ensureHiddenConsole() {
    DWORD attached[1];
    if (GetConsoleProcessList(attached, 1) > 0) return;
    FreeConsole();
    if (!AllocConsole()) return;
    if (const HWND window = GetConsoleWindow()) ShowWindow(window, SW_HIDE);
}

// The environment block the toplevel starts with: the command's, or the program's
// own, with the program's mark in place of any mark it inherited.
std::wstring environmentBlock(const std::optional<std::vector<std::string>>& given) {
    const std::wstring prefix = wide(programMarkName) + L'=';
    std::vector<std::wstring> entries;
    if (given) {
        for (const std::string& entry : *given)
            entries.push_back(wide(entry));
    } else if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1)
            entries.emplace_back(entry);
        FreeEnvironmentStringsW(block);
    }
    std::erase_if(entries, [&](const std::wstring& e) { return e.starts_with(prefix); });
    entries.push_back(prefix + std::to_wstring(GetCurrentProcessId()));
    std::wstring result;
    for (const std::wstring& entry : entries)
        result += entry + L'\0';
    result += L'\0';
    return result;
}

HANDLE makeJob() {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

// A pipe whose child end alone is inherited.
bool makePipe(HANDLE& read, HANDLE& write, bool childReads) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!CreatePipe(&read, &write, &inherited, pipeCapacity)) return false;
    SetHandleInformation(childReads ? write : read, HANDLE_FLAG_INHERIT, 0);
    return true;
}

void closeAll(std::initializer_list<HANDLE> handles) {
    for (const HANDLE handle : handles)
        if (handle) CloseHandle(handle);
}

enum class WriteOutcome { Done, Blocked, Broken };

// Writes the front of pending until it is empty or the pipe is full; what was
// written is removed from pending. The pipe does not wait (PIPE_NOWAIT): a full
// pipe takes what fits, possibly nothing.
WriteOutcome drain(const PipeEnd& end, std::string& pending) {
    std::size_t written = 0;
    WriteOutcome outcome = WriteOutcome::Done;
    while (written < pending.size()) {
        const DWORD size = DWORD(std::min<std::size_t>(pending.size() - written, 1u << 20));
        DWORD n = 0;
        if (!WriteFile(handleOf(end), pending.data() + written, size, &n, nullptr)) {
            outcome = WriteOutcome::Broken;
            break;
        }
        if (n == 0) {
            outcome = WriteOutcome::Blocked;
            break;
        }
        written += n;
    }
    pending.erase(0, written);
    return outcome;
}

} // namespace

ProcessSyscalls& processSyscalls() {
    // The POSIX calls a test may make fail; this layer calls the system directly.
    static ProcessSyscalls table{};
    return table;
}

void ignoreBrokenPipes() {
    // A write to a pipe whose reader has gone fails here; no signal ends the program.
}

void becomeReaperOfLastResort() {
    // Each toplevel's Job holds what it starts, and dies with the program.
}

void endOrphans() {
    // Nothing escapes a Job; the records end theirs.
}

bool launch(ToplevelProcess& process, const LaunchCommand& command) {
    clearForLaunch(process);
    if (command.argv.empty()) return false;

    HANDLE outputRead = nullptr, outputWrite = nullptr, inputRead = nullptr, inputWrite = nullptr;
    if (!makePipe(outputRead, outputWrite, false)) return false;
    if (!makePipe(inputRead, inputWrite, true)) {
        closeAll({outputRead, outputWrite});
        return false;
    }
    DWORD noWait = PIPE_READMODE_BYTE | PIPE_NOWAIT;
    SetNamedPipeHandleState(inputWrite, &noWait, nullptr, nullptr);
    const HANDLE job = makeJob();
    if (!job) {
        closeAll({outputRead, outputWrite, inputRead, inputWrite});
        return false;
    }
    ensureHiddenConsole();

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = inputRead;
    startup.hStdOutput = outputWrite;
    startup.hStdError = outputWrite;
    PROCESS_INFORMATION started{};
    const std::wstring program = wide(command.argv[0]);
    std::wstring line = commandLineOf(command.argv);
    std::wstring environment = environmentBlock(command.environment);
    const std::wstring folder = wide(command.workingFolder);
    // Suspended until it is in its Job, so that nothing it starts escapes.
    const bool made = CreateProcessW(
        program.c_str(), line.data(), nullptr, nullptr, TRUE,
        CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT,
        environment.data(), folder.empty() ? nullptr : folder.c_str(), &startup, &started);
    // The child's ends close here: the child holds its own copies, and the output
    // pipe must reach its end once the child and its descendants are gone.
    closeAll({outputWrite, inputRead});
    if (!made) {
        closeAll({outputRead, inputWrite, job});
        return false;
    }
    if (!AssignProcessToJobObject(job, started.hProcess)) {
        TerminateProcess(started.hProcess, 1);
        WaitForSingleObject(started.hProcess, INFINITE);
        closeAll({started.hThread, started.hProcess, outputRead, inputWrite, job});
        return false;
    }
    ResumeThread(started.hThread);
    CloseHandle(started.hThread);

    process.stdoutRead.reset(descriptorOf(outputRead, _O_RDONLY));
    process.stdinWrite.reset(descriptorOf(inputWrite, _O_WRONLY));
    process.workingFolder = command.workingFolder;
    process.pid = pid_t(started.dwProcessId);
    process.pgid = process.pid;
    process.toplevelPid = process.pid;
    process.processHandle = reinterpret_cast<std::intptr_t>(started.hProcess);
    process.jobHandle = reinterpret_cast<std::intptr_t>(job);
    process.exitCode = ToplevelProcess::stillActive;
    return true;
}

bool isRunning(ToplevelProcess& process) {
    if (!process.holdsProcess()) {
        process.exitCode = 0;
        return false;
    }
    if (WaitForSingleObject(processOf(process), 0) == WAIT_TIMEOUT) {
        process.exitCode = ToplevelProcess::stillActive;
        return true;
    }
    DWORD code = 0;
    GetExitCodeProcess(processOf(process), &code);
    process.exitCode = code;
    // What the toplevel started goes with it.
    TerminateJobObject(jobOf(process), code);
    return false;
}

std::size_t bytesAvailable(const ToplevelProcess& process) {
    if (!process.stdoutRead.valid()) return 0;
    DWORD available = 0;
    if (!PeekNamedPipe(handleOf(process.stdoutRead), nullptr, 0, nullptr, &available, nullptr))
        return 0;
    return available;
}

long readAvailable(ToplevelProcess& process, char* buffer, std::size_t max) {
    if (!process.stdoutRead.valid()) return -1;
    if (max == 0) return 0;
    const HANDLE pipe = handleOf(process.stdoutRead);
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr))
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    // Only what is waiting is asked for, so the read never waits.
    if (available == 0) return 0;
    DWORD got = 0;
    if (!ReadFile(pipe, buffer, DWORD(std::min<std::size_t>(available, max)), &got, nullptr))
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    return long(got);
}

bool writeToChild(ToplevelProcess& process, std::string_view bytes) {
    if (!process.stdinWrite.valid()) return false;
    process.outgoing.append(bytes);
    if (drain(process.stdinWrite, process.outgoing) != WriteOutcome::Broken) return true;
    process.outgoing.clear();
    return false;
}

bool flushPending(ToplevelProcess& process) {
    if (process.outgoing.empty()) return true;
    if (!process.stdinWrite.valid() ||
        drain(process.stdinWrite, process.outgoing) == WriteOutcome::Broken)
        process.outgoing.clear();
    return process.outgoing.empty();
}

bool interruptGroup(ToplevelProcess& process) {
    if (!process.holdsProcess()) return false;
    const DWORD group = DWORD(process.pgid);
    // A console that does not carry Ctrl+Break to a group (Wine's) carries Ctrl+C,
    // which the toplevels take the same way.
    return GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, group) ||
           GenerateConsoleCtrlEvent(CTRL_C_EVENT, group);
}

void terminateGroup(ToplevelProcess& process) {
    if (process.holdsProcess()) {
        TerminateJobObject(jobOf(process), 1);
        WaitForSingleObject(processOf(process), 2000);
    }
    closeAll({processOf(process), jobOf(process)});
    process.processHandle = 0;
    process.jobHandle = 0;
    process.pid = 0;
    process.pgid = 0;
    process.toplevelPid = 0;
    process.exitCode = 0;
}

std::string programFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const auto cut = path.find_last_of(L"/\\");
    return cut == std::wstring::npos ? std::string() : utf8(path.substr(0, cut));
}

} // namespace ombrexa
