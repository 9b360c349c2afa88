#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrexa {

// One end of a pipe, owned: closed when the owner goes.
class PipeEnd {
  public:
    PipeEnd() = default;
    explicit PipeEnd(int fd) noexcept : fd(fd) {}
    ~PipeEnd() { reset(); }
    PipeEnd(PipeEnd&& other) noexcept;
    PipeEnd& operator=(PipeEnd&& other) noexcept;
    PipeEnd(const PipeEnd&) = delete;
    PipeEnd& operator=(const PipeEnd&) = delete;

    int get() const noexcept { return fd; }
    bool valid() const noexcept { return fd >= 0; }
    void reset(int newFd = -1) noexcept;

  private:
    int fd = -1;
};

// The running toplevel of one document window: the program's ends of the two pipes,
// the child and its process group, and the bytes on their way in and out.
//
// The child is a small guardian that starts the toplevel and waits for it. It
// collects every orphan the toplevel leaves (it is a subreaper), so nothing the
// toplevel started can escape it, not even a process that calls setsid. It ends all
// of them when the toplevel ends, when it is told to (terminateGroup) and when the
// program itself ends, however it ends: kill -9 included. The toplevel dies with it.
// The guardian exits with the toplevel's status once nothing else is left.
//
// The record owns the child: destroying it (or assigning over it) ends the toplevel
// and everything it started and reaps the child, so no process or zombie outlives it.
class ToplevelProcess {
  public:
    // The exit code read while the child runs, as the toplevel code expects it.
    static constexpr std::uint32_t stillActive = 259;
    static constexpr std::size_t readBufferSize = 32768;

    ToplevelProcess();
    ~ToplevelProcess();
    ToplevelProcess(ToplevelProcess&& other) noexcept;
    ToplevelProcess& operator=(ToplevelProcess&& other) noexcept;
    ToplevelProcess(const ToplevelProcess&) = delete;
    ToplevelProcess& operator=(const ToplevelProcess&) = delete;

    // True while the record holds a child, ended or not, that has not been reaped.
    bool holdsProcess() const noexcept { return pid > 0; }

    std::string workingFolder;    // UTF-8; the folder the child started in
    std::string markerPath;       // always empty without Cygwin
    std::vector<char> readBuffer; // readBufferSize bytes, for the reads of the output pipe
    std::string pendingOutput;    // bytes read from the child during the current tick
    PipeEnd stdinWrite;           // everything sent to the toplevel goes here
    PipeEnd stdoutRead;           // its standard output and standard error come from here
    pid_t pid = 0;                // the guardian; 0: no process
    pid_t pgid = 0;               // the child's own process group (equal to pid)
    pid_t toplevelPid = 0;        // the toplevel, the guardian's child, in the same group
    std::uint32_t exitCode = 0;   // stillActive while running, 0 when no process
    std::string outgoing;         // bytes accepted by writeToChild that the pipe has not taken
    // Where the system reaches a child through handles rather than numbers
    // (Windows): the child's process handle and the Job that holds it and
    // everything it starts. 0 elsewhere, and when there is no process.
    std::intptr_t processHandle = 0;
    std::intptr_t jobHandle = 0;

  private:
    void release() noexcept;
};

// What to start: argv[0] is the path of the executable, taken as it is (no search,
// no shell, no quoting). The environment holds "NAME=value" entries; without one the
// child gets the program's own environment as it stands at the launch.
struct LaunchCommand {
    std::vector<std::string> argv;
    std::string workingFolder; // empty: the program's current folder
    std::optional<std::vector<std::string>> environment;
};

// The system calls that a test may make fail. processSyscalls() is the one table in
// use; a test changes an entry and puts the old one back when it is done.
struct ProcessSyscalls {
    int (*pipe2)(int fds[2], int flags);
    pid_t (*fork)();
    ssize_t (*write)(int fd, const void* bytes, std::size_t count);
    ssize_t (*read)(int fd, void* bytes, std::size_t count);
    int (*kill)(pid_t pid, int signal);
};
ProcessSyscalls& processSyscalls();

// A write to a pipe whose reader has gone raises SIGPIPE, which would end the
// program. Pipes cannot be written with MSG_NOSIGNAL, so the signal is ignored for
// the whole program and a broken pipe shows as a failed write instead. launch calls
// this itself; calling it again does no harm. Children get the default action back.
void ignoreBrokenPipes();

// Starts the toplevel under its guardian with its standard input on one pipe and its
// standard output and error on the other, in a process group of its own. Any child
// the record held is ended first. False when a pipe or the child could not be made,
// including an executable that does not exist or cannot be run; the record then
// holds nothing.
bool launch(ToplevelProcess& process, const LaunchCommand& command);

// Whether the toplevel still runs. Sets exitCode: stillActive while it runs, its exit
// status once it has ended and everything it started is gone (128 + the signal number
// when a signal ended it), 0 when the record holds no process. An ended child stays unreaped until
// terminateGroup, so that its process group cannot be handed to an unrelated program meanwhile.
bool isRunning(ToplevelProcess& process);

// Bytes waiting in the output pipe (0 when none, or without a pipe).
std::size_t bytesAvailable(const ToplevelProcess& process);

// Reads at most max bytes without ever blocking. Answers the count read, 0 when
// nothing is waiting or the child has closed its end, -1 without a pipe or on error.
long readAvailable(ToplevelProcess& process, char* buffer, std::size_t max);

// Sends bytes to the child without ever blocking: what the pipe cannot take now is
// kept, after any bytes still waiting, and goes out with the next flushPending.
// False when the child's input is closed (it has gone) or there is no pipe; the bytes
// are then dropped.
bool writeToChild(ToplevelProcess& process, std::string_view bytes);

// Writes as much of the kept bytes as the pipe takes now. True when none is left.
// A broken pipe drops them and answers true: nothing will ever read them.
bool flushPending(ToplevelProcess& process);

// Ctrl+Break for the toplevel: SIGINT to the child's whole process group.
// False without a process or when the signal could not be sent.
bool interruptGroup(ToplevelProcess& process);

// Ends the toplevel and every process it started, reaps the child and clears the
// process: afterwards the record holds no process and exitCode is 0. The pipes stay
// open.
void terminateGroup(ToplevelProcess& process);

// What launch does first, whatever the system: ends what the record held and
// empties it (pipes closed, nothing waiting to go out or to be shown, no marker).
void clearForLaunch(ToplevelProcess& process);

// A toplevel run under Cygwin gets a marker file named after its process id in the
// Cygwin root. With an empty root (always, on this system) markerPath is cleared.
// A file that cannot be created is not reported; markerPath is set all the same.
void createMarker(ToplevelProcess& process, const std::string& cygwinRoot);

// The program is the reaper of last resort of what its toplevels start. A guardian
// killed on its own leaves its orphans to the nearest reaper; without this that is
// init, and a process that called setsid would outlive the program. Each toplevel
// gets programMarkName=<the program's pid> in its environment, which its descendants
// inherit, so that endOrphans tells them from the other processes that come to the
// program (a browser opened for the manual). Called once, at the start.
void becomeReaperOfLastResort();

// Ends every child of the program that carries its mark, and those that come to it
// as they end, until none is left. For the program's quit, after which nothing it
// started from a toplevel may run on.
void endOrphans();

inline constexpr const char* programMarkName = "OMBREXA_PROGRAMME";

// The folder of the program's own executable, without a trailing separator
// (empty when it cannot be found).
std::string programFolder();

} // namespace ombrexa
