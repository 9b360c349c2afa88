#include "toplevel/core/ToplevelProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

namespace ombrexa {

namespace {

// A child that writes more than this without being read blocks until it is
// read (so does an inactive window's toplevel). A flood is read in blocks as
// large as what waits: a pipe this size lets the toplevel write on while the
// program reads, where a few pages would stop it at every page and make each
// block cost a turn of the event loop. It is the most an unprivileged program
// may ask for.
constexpr int outputPipeCapacity = 1024 * 1024;
// Phrases go out as the toplevel takes them; what the pipe cannot take yet
// waits in the record.
constexpr int inputPipeCapacity = 8192;

ProcessSyscalls realSyscalls() {
    return {&::pipe2, &::_Fork, &::write, &::read, &::kill};
}

// A pipe end that landed on 0, 1 or 2 (the program was started with one of them
// closed) would be overwritten by the child's own redirections; move it higher.
int aboveStandardStreams(int fd) {
    if (fd > STDERR_FILENO) return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    return moved;
}

struct Pipe {
    PipeEnd readEnd, writeEnd;
};

bool makePipe(Pipe& pipe, int capacity) {
    int fds[2];
    if (processSyscalls().pipe2(fds, O_CLOEXEC) != 0) return false;
    pipe.readEnd.reset(aboveStandardStreams(fds[0]));
    pipe.writeEnd.reset(aboveStandardStreams(fds[1]));
    if (!pipe.readEnd.valid() || !pipe.writeEnd.valid()) return false;
    // Not every kernel lets an unprivileged program resize a pipe; the default size
    // serves as well, so a refusal is ignored.
    fcntl(pipe.writeEnd.get(), F_SETPIPE_SZ, capacity);
    return true;
}

void makeNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

std::vector<char*> nullTerminated(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (const auto& s : strings)
        pointers.push_back(const_cast<char*>(s.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// The environment the toplevel starts with: the command's, or the program's own,
// with the program's mark in place of any mark it inherited.
std::vector<std::string> markedEnvironment(const std::optional<std::vector<std::string>>& given) {
    const std::string prefix = std::string(programMarkName) + '=';
    std::vector<std::string> entries;
    if (given)
        entries = *given;
    else
        for (char** entry = environ; *entry; ++entry)
            entries.emplace_back(*entry);
    std::erase_if(entries, [&](const std::string& e) { return e.starts_with(prefix); });
    entries.push_back(prefix + std::to_string(::getpid()));
    return entries;
}

std::string readWhole(const std::string& path) {
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

// The program's children, from each of its threads' lists: a child belongs to the
// thread that forked it, and an adopted orphan to the thread that made the program
// a reaper.
std::vector<pid_t> childrenOfProgram() {
    std::vector<pid_t> children;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        const std::string list = readWhole(task.path().string() + "/children");
        std::size_t at = 0;
        while (at < list.size()) {
            const std::size_t end = std::min(list.find(' ', at), list.size());
            if (end > at) children.push_back(static_cast<pid_t>(std::atol(list.c_str() + at)));
            at = end + 1;
        }
    }
    return children;
}

bool carriesProgramMark(pid_t pid) {
    const std::string environment = readWhole("/proc/" + std::to_string(pid) + "/environ");
    const std::string mark =
        std::string(programMarkName) + '=' + std::to_string(::getpid()) + '\0';
    for (std::size_t at = environment.find(mark); at != std::string::npos;
         at = environment.find(mark, at + 1))
        if (at == 0 || environment[at - 1] == '\0') return true;
    return false;
}

void reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// ---- The guardian. It runs in a child forked from a program that may have many
// threads, without exec: until the toplevel's exec it may only make system calls
// that are safe after such a fork (no allocation, no locks, no stdio). Everything it
// needs is prepared before the fork.

struct GuardianPlan {
    char* const* argv;
    char* const* envp;
    const char* workingFolder; // null: stay where the program is
    int childStdin;
    int childStdout;
    int report; // write end: the toplevel's pid, or the errno of a failed exec
    pid_t program;
};

void writeAll(int fd, const void* bytes, std::size_t count) {
    const char* at = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t n = ::write(fd, at, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        at += n;
        count -= static_cast<std::size_t>(n);
    }
}

// "/proc/<a>/task/<b>/children" or "/proc/<a>/stat" into a buffer, without stdio.
char* appendNumber(char* at, long value) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (count > 0)
        *at++ = digits[--count];
    return at;
}

char* appendText(char* at, const char* text) {
    while (*text)
        *at++ = *text++;
    return at;
}

// Reads a small file whole into buffer (NUL-terminated); the length, or -1.
long readSmallFile(const char* path, char* buffer, std::size_t size) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    std::size_t got = 0;
    while (got + 1 < size) {
        const ssize_t n = ::read(fd, buffer + got, size - 1 - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    buffer[got] = '\0';
    return static_cast<long>(got);
}

// Calls kill(pid, SIGKILL) for each number in a space-separated list.
void killListed(const char* list) {
    long value = -1;
    for (const char* at = list;; ++at) {
        if (*at >= '0' && *at <= '9') {
            value = (value < 0 ? 0 : value * 10) + (*at - '0');
            continue;
        }
        if (value > 0) ::kill(static_cast<pid_t>(value), SIGKILL);
        value = -1;
        if (*at == '\0') return;
    }
}

struct LinuxDirent {
    unsigned long long inode;
    long long offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

// Kills every child of self. The kernel lists a task's children in /proc; where it
// does not, every process's parent is read from its stat line. Only unreaped
// children of ours are signalled, so no pid can have been handed to another program.
void killChildren(pid_t self) {
    char path[96];
    char* at = appendText(path, "/proc/");
    at = appendNumber(at, self);
    at = appendText(at, "/task/");
    at = appendNumber(at, self);
    *appendText(at, "/children") = '\0';
    char list[8192];
    const long length = readSmallFile(path, list, sizeof list);
    if (length >= 0) {
        // A list longer than the buffer loses its cut number, never signals a
        // piece of one; the rest is found on the next round.
        if (length == static_cast<long>(sizeof list) - 1)
            for (long at = length; at > 0 && list[at] != ' '; --at)
                list[at] = '\0';
        killListed(list);
        return;
    }
    const int folder = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    alignas(8) char entries[4096];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, folder, entries, sizeof entries);
        if (n <= 0) break;
        for (long offset = 0; offset < n;) {
            const auto* entry = reinterpret_cast<const LinuxDirent*>(entries + offset);
            offset += entry->length;
            long pid = 0;
            const char* name = entry->name;
            for (; *name >= '0' && *name <= '9'; ++name)
                pid = pid * 10 + (*name - '0');
            if (*name != '\0' || pid <= 0) continue;
            char statPath[64];
            *appendText(appendNumber(appendText(statPath, "/proc/"), pid), "/stat") = '\0';
            char line[1024];
            if (readSmallFile(statPath, line, sizeof line) <= 0) continue;
            // "pid (name) state ppid ...": the name may hold anything, so the
            // fields are counted from its last ')'.
            const char* close = nullptr;
            for (const char* c = line; *c; ++c)
                if (*c == ')') close = c;
            if (!close || close[1] == '\0' || close[2] == '\0' || close[3] == '\0') continue;
            long parent = 0;
            for (const char* c = close + 4; *c >= '0' && *c <= '9'; ++c)
                parent = parent * 10 + (*c - '0');
            if (parent == self) ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
    }
    ::close(folder);
}

// Kills and reaps every descendant. As a subreaper the guardian inherits the
// children of each process it kills, so killing its own children until it has none
// left reaches every process started below it. The toplevel's status, if it is
// reaped here, goes to status.
void endDescendants(pid_t self, pid_t toplevel, int& status) {
    for (;;) {
        killChildren(self);
        int childStatus = 0;
        const pid_t ended = ::waitpid(-1, &childStatus, 0);
        if (ended < 0) {
            if (errno == EINTR) continue;
            return; // ECHILD: nothing left
        }
        if (ended == toplevel) status = childStatus;
    }
}

int exitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

void setAction(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

[[noreturn]] void execToplevel(const GuardianPlan& plan, pid_t guardian) {
    // Should the guardian be killed outright, the toplevel goes with it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != guardian) ::_exit(127);
    // Default actions and an empty mask, whatever the program ignores or blocks:
    // an interrupt must reach a plain toplevel.
    for (int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGCHLD, SIGTERM, SIGHUP})
        setAction(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    int error = 0;
    if (plan.workingFolder && ::chdir(plan.workingFolder) != 0) error = errno;
    if (error == 0) {
        ::execve(plan.argv[0], plan.argv, plan.envp);
        error = errno;
    }
    writeAll(3, &error, sizeof error);
    ::_exit(127);
}

[[noreturn]] void runGuardian(const GuardianPlan& plan) {
    const pid_t self = ::getpid();
    ::setpgid(0, 0);
    ::prctl(PR_SET_NAME, "ombrexa-garde");
    // The program's death, however it comes, reaches the guardian as SIGHUP.
    ::prctl(PR_SET_PDEATHSIG, SIGHUP);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    setAction(SIGINT, SIG_IGN); // Ctrl+K goes to the whole group: it is for the toplevel
    setAction(SIGQUIT, SIG_IGN);
    sigset_t awaited;
    sigemptyset(&awaited);
    for (int signal : {SIGCHLD, SIGTERM, SIGHUP}) {
        setAction(signal, SIG_DFL);
        sigaddset(&awaited, signal);
    }
    ::sigprocmask(SIG_SETMASK, &awaited, nullptr);

    if (::dup2(plan.childStdin, STDIN_FILENO) < 0 || ::dup2(plan.childStdout, STDOUT_FILENO) < 0 ||
        ::dup2(plan.childStdout, STDERR_FILENO) < 0 || ::dup2(plan.report, 3) < 0)
        ::_exit(127);
    ::fcntl(3, F_SETFD, FD_CLOEXEC);
    // The program's other descriptors (other toplevels' pipes, its lock, its display
    // connection) are not the guardian's to hold.
    if (::syscall(SYS_close_range, 4u, ~0u, 0u) != 0)
        for (int fd = 4; fd < 65536; ++fd)
            ::close(fd);

    const pid_t toplevel = ::_Fork();
    if (toplevel == 0) execToplevel(plan, self);
    if (toplevel < 0) ::_exit(127);
    writeAll(3, &toplevel, sizeof toplevel);
    ::close(3);
    // The pipes are the toplevel's alone: the program sees their end when the
    // toplevel and what it started have closed them.
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        nothing >= 0 ? ::dup2(nothing, fd) : ::close(fd);
    if (nothing > STDERR_FILENO) ::close(nothing);

    // Had the program died before the parent-death signal was asked for, the
    // signal would never come; its parent is then no longer the program.
    int status = 0;
    bool parentGone = ::getppid() != plan.program;
    for (;;) {
        if (parentGone) {
            endDescendants(self, toplevel, status);
            ::_exit(128 + SIGHUP);
        }
        siginfo_t info{};
        const timespec second{1, 0};
        const int signal = ::sigtimedwait(&awaited, &info, &second);
        if (signal == SIGTERM) {
            endDescendants(self, toplevel, status);
            ::_exit(128 + SIGTERM);
        }
        if (signal == SIGCHLD) {
            // Orphans ending on their own are reaped as they go; the toplevel's
            // end ends the rest.
            int childStatus = 0;
            pid_t ended;
            bool toplevelEnded = false;
            while ((ended = ::waitpid(-1, &childStatus, WNOHANG)) > 0)
                if (ended == toplevel) {
                    status = childStatus;
                    toplevelEnded = true;
                }
            if (toplevelEnded) {
                endDescendants(self, toplevel, status);
                ::_exit(exitCodeOf(status));
            }
        }
        // SIGHUP, or a second without news: the signal also comes when the thread
        // that started the guardian ends, so only a new parent means the program
        // has gone.
        parentGone = ::getppid() != plan.program;
    }
}

} // namespace

void becomeReaperOfLastResort() {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
}

void endOrphans() {
    // Each round ends the marked children; what they had started comes to the
    // program as they die, for the next round. A fork bomb is not out-waited.
    for (int round = 0; round < 64; ++round) {
        std::vector<pid_t> marked;
        for (const pid_t child : childrenOfProgram())
            if (carriesProgramMark(child)) marked.push_back(child);
        if (marked.empty()) return;
        for (const pid_t child : marked)
            ::kill(child, SIGKILL);
        for (const pid_t child : marked) {
            siginfo_t info{};
            while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED) < 0 && errno == EINTR) {
            }
        }
    }
}

namespace {

// Starts the guardian, which starts the toplevel with the pipe ends as its
// standard streams. Answers the guardian's pid, or 0; toplevel gets the toplevel's.
pid_t spawnChild(const LaunchCommand& command, int childStdin, int childStdout, pid_t& toplevel) {
    int fds[2];
    if (processSyscalls().pipe2(fds, O_CLOEXEC) != 0) return 0;
    PipeEnd reportRead(aboveStandardStreams(fds[0]));
    PipeEnd reportWrite(aboveStandardStreams(fds[1]));
    if (!reportRead.valid() || !reportWrite.valid()) return 0;

    std::vector<char*> argv = nullTerminated(command.argv);
    const std::vector<std::string> environment = markedEnvironment(command.environment);
    std::vector<char*> envp = nullTerminated(environment);
    const GuardianPlan plan{argv.data(),
                            envp.data(),
                            command.workingFolder.empty() ? nullptr : command.workingFolder.c_str(),
                            childStdin,
                            childStdout,
                            reportWrite.get(),
                            ::getpid()};
    // No handler of the program's may run in the guardian before it has set its
    // own: every signal waits until then.
    sigset_t all, before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t guardian = processSyscalls().fork();
    if (guardian == 0) runGuardian(plan);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (guardian < 0) return 0;
    // Both sides set the group, so that it exists whichever runs first.
    ::setpgid(guardian, guardian);
    reportWrite.reset();

    // The toplevel's pid comes first; an errno after it means its exec failed.
    // The end of file comes with the exec (or the guardian's end).
    char report[2 * sizeof(pid_t)];
    std::size_t got = 0;
    while (got < sizeof report) {
        const ssize_t n = ::read(reportRead.get(), report + got, sizeof report - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got != sizeof(pid_t)) {
        ::kill(-guardian, SIGKILL);
        ::kill(guardian, SIGKILL);
        reap(guardian);
        return 0;
    }
    std::memcpy(&toplevel, report, sizeof toplevel);
    return guardian;
}

enum class WriteOutcome { Done, Blocked, Broken };

// Writes the front of pending until it is empty or the pipe is full; what was
// written is removed from pending.
WriteOutcome drain(int fd, std::string& pending) {
    std::size_t written = 0;
    WriteOutcome outcome = WriteOutcome::Done;
    while (written < pending.size()) {
        const ssize_t n =
            processSyscalls().write(fd, pending.data() + written, pending.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        outcome = (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) ? WriteOutcome::Blocked
                                                                       : WriteOutcome::Broken;
        break;
    }
    pending.erase(0, written);
    return outcome;
}

// Reaps the child if it ends within the time given.
bool waitBriefly(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (auto pause = std::chrono::microseconds(100);;) {
        int status = 0;
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid || (ended < 0 && errno == ECHILD)) return true;
        if (ended < 0 && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
}

} // namespace

ProcessSyscalls& processSyscalls() {
    static ProcessSyscalls table = realSyscalls();
    return table;
}

void ignoreBrokenPipes() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

bool launch(ToplevelProcess& process, const LaunchCommand& command) {
    ignoreBrokenPipes();
    clearForLaunch(process);
    if (command.argv.empty()) return false;

    Pipe output, input;
    if (!makePipe(output, outputPipeCapacity) || !makePipe(input, inputPipeCapacity)) return false;
    pid_t toplevel = 0;
    const pid_t pid = spawnChild(command, input.readEnd.get(), output.writeEnd.get(), toplevel);
    if (pid <= 0) return false;

    // The child's ends close here: the child holds its own copies, and the output
    // pipe must reach end of file once the child and its descendants are gone.
    makeNonBlocking(output.readEnd.get());
    makeNonBlocking(input.writeEnd.get());
    process.stdoutRead = std::move(output.readEnd);
    process.stdinWrite = std::move(input.writeEnd);
    process.workingFolder = command.workingFolder;
    process.pid = pid;
    process.pgid = pid;
    process.toplevelPid = toplevel;
    process.exitCode = ToplevelProcess::stillActive;
    return true;
}

bool isRunning(ToplevelProcess& process) {
    if (!process.holdsProcess()) {
        process.exitCode = 0;
        return false;
    }
    siginfo_t info{};
    // WNOWAIT leaves an ended child as a zombie: its pid, and so its process group,
    // stay ours until terminateGroup reaps it.
    int result;
    do {
        result = waitid(P_PID, static_cast<id_t>(process.pid), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        // Reaped by someone else: nothing left to signal or to wait for.
        process.pid = 0;
        process.pgid = 0;
        process.exitCode = 0;
        return false;
    }
    if (info.si_pid == 0) {
        process.exitCode = ToplevelProcess::stillActive;
        return true;
    }
    process.exitCode = info.si_code == CLD_EXITED
                           ? static_cast<std::uint32_t>(info.si_status)
                           : 128u + static_cast<std::uint32_t>(info.si_status);
    return false;
}

std::size_t bytesAvailable(const ToplevelProcess& process) {
    if (!process.stdoutRead.valid()) return 0;
    int count = 0;
    if (ioctl(process.stdoutRead.get(), FIONREAD, &count) != 0 || count < 0) return 0;
    return static_cast<std::size_t>(count);
}

long readAvailable(ToplevelProcess& process, char* buffer, std::size_t max) {
    if (!process.stdoutRead.valid()) return -1;
    if (max == 0) return 0;
    for (;;) {
        const ssize_t n = processSyscalls().read(process.stdoutRead.get(), buffer, max);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
    }
}

bool writeToChild(ToplevelProcess& process, std::string_view bytes) {
    if (!process.stdinWrite.valid()) return false;
    process.outgoing.append(bytes);
    if (drain(process.stdinWrite.get(), process.outgoing) != WriteOutcome::Broken) return true;
    process.outgoing.clear();
    return false;
}

bool flushPending(ToplevelProcess& process) {
    if (process.outgoing.empty()) return true;
    if (!process.stdinWrite.valid() ||
        drain(process.stdinWrite.get(), process.outgoing) == WriteOutcome::Broken)
        process.outgoing.clear();
    return process.outgoing.empty();
}

bool interruptGroup(ToplevelProcess& process) {
    if (!process.holdsProcess()) return false;
    return processSyscalls().kill(-process.pgid, SIGINT) == 0;
}

void terminateGroup(ToplevelProcess& process) {
    if (process.holdsProcess()) {
        // The guardian ends the toplevel and everything it started, then itself;
        // that takes it a few milliseconds. A guardian that does not answer (stopped,
        // or killed outright) loses its group to SIGKILL instead.
        bool ended = processSyscalls().kill(process.pid, SIGTERM) == 0 &&
                     waitBriefly(process.pid, std::chrono::seconds(2));
        if (!ended) {
            if (processSyscalls().kill(-process.pgid, SIGKILL) != 0) ::kill(process.pid, SIGKILL);
            reap(process.pid);
        }
    }
    process.pid = 0;
    process.pgid = 0;
    process.toplevelPid = 0;
    process.exitCode = 0;
}

std::string programFolder() {
    std::string path(256, '\0');
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < path.size()) {
            path.resize(static_cast<std::size_t>(n));
            break;
        }
        path.resize(path.size() * 2);
    }
    const auto cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

} // namespace ombrexa
