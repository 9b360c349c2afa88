#include "toplevel/core/ToplevelProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace {

// The pipes hold as much as the toplevel code was written for: a child that
// writes more than this without being read blocks until it is read.
constexpr int pipeCapacity = 8192;

ProcessSyscalls realSyscalls() {
    return {&::pipe2, &::posix_spawn, &::write, &::read, &::kill};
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

bool makePipe(Pipe& pipe) {
    int fds[2];
    if (processSyscalls().pipe2(fds, O_CLOEXEC) != 0) return false;
    pipe.readEnd.reset(aboveStandardStreams(fds[0]));
    pipe.writeEnd.reset(aboveStandardStreams(fds[1]));
    if (!pipe.readEnd.valid() || !pipe.writeEnd.valid()) return false;
    // Not every kernel lets an unprivileged program resize a pipe; the default size
    // serves as well, so a refusal is ignored.
    fcntl(pipe.writeEnd.get(), F_SETPIPE_SZ, pipeCapacity);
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

// Spawns the child with the pipe ends as its standard streams, in its own process
// group, with default signal actions and an empty signal mask whatever the program
// itself ignores or blocks. Answers the child's pid, or 0.
pid_t spawnChild(const LaunchCommand& command, int childStdin, int childStdout) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) return 0;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return 0;
    }
    bool ready = posix_spawn_file_actions_adddup2(&actions, childStdin, STDIN_FILENO) == 0 &&
                 posix_spawn_file_actions_adddup2(&actions, childStdout, STDOUT_FILENO) == 0 &&
                 posix_spawn_file_actions_adddup2(&actions, childStdout, STDERR_FILENO) == 0;
    if (ready && !command.workingFolder.empty())
        ready = posix_spawn_file_actions_addchdir_np(&actions, command.workingFolder.c_str()) == 0;

    sigset_t defaults, mask;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    sigemptyset(&mask);
    ready = ready &&
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF |
                                                      POSIX_SPAWN_SETSIGMASK) == 0 &&
            posix_spawnattr_setpgroup(&attributes, 0) == 0 &&
            posix_spawnattr_setsigdefault(&attributes, &defaults) == 0 &&
            posix_spawnattr_setsigmask(&attributes, &mask) == 0;

    pid_t pid = 0;
    if (ready) {
        std::vector<char*> argv = nullTerminated(command.argv);
        std::vector<char*> envp;
        if (command.environment) envp = nullTerminated(*command.environment);
        // glibc reports a failed exec in the child (missing file, not executable,
        // bad working folder) through the return value, so no launch of a missing
        // program counts as a success.
        if (processSyscalls().posixSpawn(&pid, argv[0], &actions, &attributes, argv.data(),
                                         command.environment ? envp.data() : environ) != 0)
            pid = 0;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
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

void reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

PipeEnd::PipeEnd(PipeEnd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}

PipeEnd& PipeEnd::operator=(PipeEnd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd, -1));
    return *this;
}

void PipeEnd::reset(int newFd) noexcept {
    if (fd >= 0) close(fd);
    fd = newFd;
}

ToplevelProcess::ToplevelProcess() : readBuffer(readBufferSize) {}

ToplevelProcess::~ToplevelProcess() {
    release();
}

ToplevelProcess::ToplevelProcess(ToplevelProcess&& other) noexcept
    : workingFolder(std::move(other.workingFolder)), markerPath(std::move(other.markerPath)),
      readBuffer(std::move(other.readBuffer)), pendingOutput(std::move(other.pendingOutput)),
      stdinWrite(std::move(other.stdinWrite)), stdoutRead(std::move(other.stdoutRead)),
      pid(std::exchange(other.pid, 0)), pgid(std::exchange(other.pgid, 0)),
      exitCode(std::exchange(other.exitCode, 0)), outgoing(std::move(other.outgoing)) {}

ToplevelProcess& ToplevelProcess::operator=(ToplevelProcess&& other) noexcept {
    if (this == &other) return *this;
    release();
    workingFolder = std::move(other.workingFolder);
    markerPath = std::move(other.markerPath);
    readBuffer = std::move(other.readBuffer);
    pendingOutput = std::move(other.pendingOutput);
    stdinWrite = std::move(other.stdinWrite);
    stdoutRead = std::move(other.stdoutRead);
    pid = std::exchange(other.pid, 0);
    pgid = std::exchange(other.pgid, 0);
    exitCode = std::exchange(other.exitCode, 0);
    outgoing = std::move(other.outgoing);
    return *this;
}

void ToplevelProcess::release() noexcept {
    terminateGroup(*this);
    stdinWrite.reset();
    stdoutRead.reset();
}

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
    terminateGroup(process);
    process.stdinWrite.reset();
    process.stdoutRead.reset();
    process.outgoing.clear();
    process.pendingOutput.clear();
    process.markerPath.clear();
    process.exitCode = 0;
    if (command.argv.empty()) return false;

    Pipe output, input;
    if (!makePipe(output) || !makePipe(input)) return false;
    const pid_t pid = spawnChild(command, input.readEnd.get(), output.writeEnd.get());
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
        // Should the group be out of reach, the child itself still is: it is ours
        // until reaped, and the wait below must not hang on a live child.
        if (processSyscalls().kill(-process.pgid, SIGKILL) != 0) ::kill(process.pid, SIGKILL);
        reap(process.pid);
    }
    process.pid = 0;
    process.pgid = 0;
    process.exitCode = 0;
}

void createMarker(ToplevelProcess& process, const std::string& cygwinRoot) {
    if (cygwinRoot.empty()) {
        process.markerPath.clear();
        return;
    }
    process.markerPath = cygwinRoot + "/" + std::to_string(process.pid);
    if (std::FILE* file = std::fopen(process.markerPath.c_str(), "wb")) std::fclose(file);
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
