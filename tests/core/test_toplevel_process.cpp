#include "toplevel/core/Distributions.h"
#include "toplevel/core/ToplevelProcess.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

using namespace ombrexa;

namespace fs = std::filesystem;

namespace {

const std::string standIn = OMBREXA_BIN_DIR "/stand_in_toplevel";

LaunchCommand standInCommand(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), standIn);
    return LaunchCommand{arguments, {}, {}};
}

// Reads what the child writes until the needle shows up or a generous number of
// polls has passed; the text read so far is kept in output.
bool readUntil(ToplevelProcess& process, std::string& output, std::string_view needle) {
    // The needle is checked before each read, so text that has already arrived returns at once.
    // Each pass waits at most 20 ms, which bounds the loop near 30 s. `readAvailable` gives 0 when
    // nothing is waiting and -1 without a process, so only positive counts are appended.
    for (int poll = 0; poll < 1500; ++poll) {
        if (output.find(needle) != std::string::npos) return true;
        pollfd waiting{process.stdoutRead.get(), POLLIN, 0};
        ::poll(&waiting, 1, 20);
        const long n = readAvailable(process, process.readBuffer.data(), process.readBuffer.size());
        if (n > 0) output.append(process.readBuffer.data(), static_cast<std::size_t>(n));
    }
    return output.find(needle) != std::string::npos;
}

// Asks `isRunning` every 10 ms for up to 1500 steps, about 15 s. The tests read `exitCode` only
// after this has returned true.
bool waitUntilEnded(ToplevelProcess& process) {
    for (int step = 0; step < 1500; ++step) {
        if (!isRunning(process)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A `WNOHANG` wait that fails with `ECHILD` means the pid can no longer be waited for, because the
// record has already reaped it. `errno` is cleared first so that only this call's error counts.
bool reapedAlready(pid_t pid) {
    errno = 0;
    return waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

// Whether a process is gone: no longer listed, or only a zombie waiting for its
// (new) parent to collect it.
bool processGone(pid_t pid) {
    // A `/proc/<pid>/stat` line reads "pid (name) state ...". The name may itself hold `)`, so the
    // last `)` is searched for, and the state letter sits two characters after it. In "123 (sh) Z
    // 1", close is 7 and `line[9]` is 'Z'. An unreadable file means the pid is gone.
    for (int step = 0; step < 1500; ++step) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return true;
        const auto close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z')
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}


// Puts the real system calls back whatever a test replaced.
struct SyscallsRestorer {
    // Copied when the restorer is built, and written back in the destructor, so the real calls
    // return even when an `ASSERT` leaves the test early.
    ProcessSyscalls saved = processSyscalls();
    ~SyscallsRestorer() { processSyscalls() = saved; }
};

// What the pipes hold: a flood is read in large blocks.
constexpr int pipeBytes = 1024 * 1024;

} // namespace

// The child leads its own process group, and `toplevelPid` belongs to that group too. The read
// pipe is enlarged to `pipeBytes`. Both ends this program uses are nonblocking, and the stdin
// write end is close-on-exec, so children started later do not inherit it.
TEST(ToplevelProcess, ChildTalksOverThePipesInItsOwnProcessGroup) {
    ToplevelProcess process;
    ASSERT_TRUE(launch(process, standInCommand({"echo"})));
    EXPECT_TRUE(isRunning(process));
    EXPECT_EQ(process.exitCode, ToplevelProcess::stillActive);
    EXPECT_EQ(getpgid(process.pid), process.pid);
    EXPECT_EQ(process.pgid, process.pid);
    EXPECT_EQ(getpgid(process.toplevelPid), process.pgid);
    EXPECT_EQ(fcntl(process.stdoutRead.get(), F_GETPIPE_SZ), pipeBytes);
    EXPECT_TRUE(fcntl(process.stdoutRead.get(), F_GETFL) & O_NONBLOCK);
    EXPECT_TRUE(fcntl(process.stdinWrite.get(), F_GETFL) & O_NONBLOCK);
    EXPECT_TRUE(fcntl(process.stdinWrite.get(), F_GETFD) & FD_CLOEXEC);

    std::string output;
    ASSERT_TRUE(readUntil(process, output, "# "));
    EXPECT_TRUE(writeToChild(process, "let a = 1\n  in a;;\n"));
    EXPECT_TRUE(readUntil(process, output, "# - : ok\n# ")) << output;
}

// Three environment cases for the "where" mode, which prints its working folder and then the probe
// variable. No vector inherits this program's own value set just below. A given vector replaces
// the environment. An empty vector leaves the probe unset, so its line is blank. The folder is
// made canonical so that a symlinked temporary path still compares equal.
TEST(ToplevelProcess, ChildStartsInTheWorkingFolderWithTheGivenEnvironment) {
    TempFolder folder("process", "where");
    const std::string working = fs::canonical(folder.path).string();
    setenv("OMBREXA_PROBE", "own environment", 1);
    struct Case {
        std::optional<std::vector<std::string>> environment;
        std::string expected;
    };
    const Case cases[] = {
        {std::nullopt, working + "\nown environment\n"},
        {std::vector<std::string>{"OMBREXA_PROBE=given"}, working + "\ngiven\n"},
        {std::vector<std::string>{}, working + "\n\n"},
    };
    for (const auto& c : cases) {
        ToplevelProcess process;
        LaunchCommand command = standInCommand({"where"});
        command.workingFolder = working;
        command.environment = c.environment;
        ASSERT_TRUE(launch(process, command));
        std::string output;
        // The result is ignored. The whole-output comparison after it shows what did arrive if the
        // expected text never came.
        readUntil(process, output, c.expected);
        EXPECT_EQ(output, c.expected);
        EXPECT_EQ(process.workingFolder, working);
    }
    unsetenv("OMBREXA_PROBE");
}

// Six failing launches: a missing file, a file that is not executable, an empty argument vector, a
// missing working folder, a failing `pipe2` (`EMFILE`), and a failing `fork` (`EAGAIN`). Each must
// return false and leave the record empty, with no process, no stdin pipe, not running and exit
// code 0.
TEST(ToplevelProcess, FailedLaunchesAnswerFalseAndHoldNothing) {
    SyscallsRestorer restorer;
    const std::string notExecutable = OMBREXA_SOURCE_DIR "/CMakeLists.txt";
    struct Case {
        const char* name;
        LaunchCommand command;
        ProcessSyscalls syscalls;
    };
    // Copies of the current table, each differing from it in a single entry.
    ProcessSyscalls failingPipe = processSyscalls();
    failingPipe.pipe2 = [](int*, int) {
        errno = EMFILE;
        return -1;
    };
    ProcessSyscalls failingSpawn = processSyscalls();
    failingSpawn.fork = []() -> pid_t {
        errno = EAGAIN;
        return -1;
    };
    LaunchCommand missingFolder = standInCommand({"echo"});
    missingFolder.workingFolder = "/no/such/folder/for/ombrexa";
    const Case cases[] = {
        {"missing executable", LaunchCommand{{"/no/such/ombrexa-toplevel"}, {}, {}},
         processSyscalls()},
        {"not executable", LaunchCommand{{notExecutable}, {}, {}}, processSyscalls()},
        {"no argument vector", LaunchCommand{}, processSyscalls()},
        {"missing working folder", missingFolder, processSyscalls()},
        {"pipe creation fails", standInCommand({"echo"}), failingPipe},
        {"process creation fails", standInCommand({"echo"}), failingSpawn},
    };
    for (const auto& c : cases) {
        processSyscalls() = c.syscalls;
        ToplevelProcess process;
        EXPECT_FALSE(launch(process, c.command)) << c.name;
        EXPECT_FALSE(process.holdsProcess()) << c.name;
        EXPECT_FALSE(process.stdinWrite.valid()) << c.name;
        EXPECT_FALSE(isRunning(process)) << c.name;
        EXPECT_EQ(process.exitCode, 0u) << c.name;
        // The real table is put back while `process` is still alive, so its destructor and the
        // next case use the real calls.
        processSyscalls() = restorer.saved;
    }
}

// "banner-exit N" prints a banner and exits with N, and "die-mid-answer" stops partway through an
// answer with code 3. The exit code survives repeated `isRunning` calls. Terminating a child that
// has already ended still reaps it, empties the record and resets `exitCode` to 0.
TEST(ToplevelProcess, EndedChildReportsItsExitCodeUntilTerminated) {
    struct Case {
        std::vector<std::string> arguments;
        std::string output;
        std::uint32_t exitCode;
    };
    const Case cases[] = {
        {{"banner-exit", "7"}, "Stand-in toplevel\n", 7},
        {{"banner-exit", "0"}, "Stand-in toplevel\n", 0},
        {{"die-mid-answer"}, "# - : in", 3},
    };
    for (const auto& c : cases) {
        ToplevelProcess process;
        ASSERT_TRUE(launch(process, standInCommand(c.arguments)));
        // The child may already have exited, so the result of the write is not checked.
        writeToChild(process, "1;;\n");
        std::string output;
        readUntil(process, output, c.output);
        EXPECT_EQ(output, c.output);
        ASSERT_TRUE(waitUntilEnded(process));
        EXPECT_EQ(process.exitCode, c.exitCode);
        EXPECT_FALSE(isRunning(process));
        EXPECT_EQ(process.exitCode, c.exitCode) << "read again";
        EXPECT_TRUE(process.holdsProcess());

        const pid_t pid = process.pid;
        terminateGroup(process);
        EXPECT_TRUE(reapedAlready(pid));
        EXPECT_FALSE(process.holdsProcess());
        EXPECT_FALSE(isRunning(process));
        EXPECT_EQ(process.exitCode, 0u);
    }
}

// A disposition set to ignore survives `exec`, so launching while `SIGINT` is ignored checks that
// `launch` restores default actions. A child killed by the signal reports 128 plus its number. A
// record without a process reports that it could not interrupt.
TEST(ToplevelProcess, InterruptReachesTheGroupWithDefaultSignalActions) {
    // The program ignores SIGPIPE, and a shell may have started it with SIGINT
    // ignored; the child must not inherit either: a plain child dies of the interrupt.
    ToplevelProcess process;
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    // `previous` is put back right after the launch, so this test program ignores `SIGINT` only
    // for the duration of the launch.
    sigaction(SIGINT, &ignore, &previous);
    const bool launched = launch(process, standInCommand({"silent"}));
    sigaction(SIGINT, &previous, nullptr);
    ASSERT_TRUE(launched);
    EXPECT_TRUE(interruptGroup(process));
    ASSERT_TRUE(waitUntilEnded(process));
    EXPECT_EQ(process.exitCode, 128u + SIGINT);

    ToplevelProcess none;
    EXPECT_FALSE(interruptGroup(none));
}

// "grandchild" prints the pid of a process it forked, which stays in the group. `terminateGroup`
// must end that process too, not only the direct child it reaps. The grandchild may linger as a
// zombie of its new parent, which `processGone` accepts.
TEST(ToplevelProcess, TerminatingKillsTheWholeGroupAndLeavesNoZombie) {
    ToplevelProcess process;
    ASSERT_TRUE(launch(process, standInCommand({"grandchild"})));
    std::string output;
    ASSERT_TRUE(readUntil(process, output, "\n"));
    const pid_t grandchild = static_cast<pid_t>(std::stol(output));
    ASSERT_GT(grandchild, 0);
    EXPECT_EQ(getpgid(grandchild), process.pgid);

    const pid_t pid = process.pid;
    terminateGroup(process);
    EXPECT_TRUE(reapedAlready(pid));
    EXPECT_TRUE(processGone(grandchild));
    EXPECT_EQ(process.exitCode, 0u);
    EXPECT_FALSE(process.holdsProcess());
}

// Processes the toplevel started that left its group (setsid), one of them also
// orphaned on purpose, end with it however it ends, the program's own death by
// SIGKILL included.
TEST(ToplevelProcess, EverythingTheToplevelStartedEndsWithItEvenOutsideItsGroup) {
    struct Started {
        pid_t toplevel = 0, attached = 0, daemon = 0;
    };
    // Launches the stand-in in a record and reads the pids of what it started.
    const auto start = [](ToplevelProcess& process, Started& started) {
        if (!launch(process, standInCommand({"escapes"}))) return false;
        std::string output;
        if (!readUntil(process, output, "\n# ")) return false;
        started.toplevel = process.toplevelPid;
        started.attached = static_cast<pid_t>(std::stol(output));
        // `stol` skips the leading space of the substring, so "4321 4322\n# " gives `attached`
        // 4321 and `daemon` 4322.
        started.daemon = static_cast<pid_t>(std::stol(output.substr(output.find(' '))));
        return started.attached > 0 && started.daemon > 0;
    };
    struct Case {
        const char* name;
        std::function<Started()> run;
    };
    // Four ways the toplevel can end: `terminateGroup`, the record's destructor, the child exiting
    // on its own after stdin closes, and this program's own death by `SIGKILL`, where no
    // destructor runs.
    const Case cases[] = {
        {"stopped",
         [&] {
             Started started;
             ToplevelProcess process;
             EXPECT_TRUE(start(process, started));
             terminateGroup(process);
             return started;
         }},
        {"record destroyed",
         [&] {
             Started started;
             ToplevelProcess process;
             EXPECT_TRUE(start(process, started));
             return started;
         }},
        {"toplevel ends by itself",
         [&] {
             Started started;
             ToplevelProcess process;
             EXPECT_TRUE(start(process, started));
             process.stdinWrite.reset();
             EXPECT_TRUE(waitUntilEnded(process));
             EXPECT_EQ(process.exitCode, 0u);
             EXPECT_TRUE(processGone(started.daemon)) << "before the record lets go";
             return started;
         }},
        {"program killed",
         [&] {
             // The program is a forked child here, killed as kill -9 would.
             Started started;
             // The pipe carries the raw bytes of a `Started` from the forked program back to the
             // test. This works because both processes are the same image.
             int channel[2];
             EXPECT_EQ(pipe(channel), 0);
             const pid_t program = fork();
             // The forked program never returns into the test framework. It pauses until it is
             // killed, so its record is never destroyed and cleanup cannot come from the
             // destructor.
             if (program == 0) {
                 ToplevelProcess process;
                 Started inChild;
                 if (start(process, inChild)) {
                     const ssize_t written = write(channel[1], &inChild, sizeof inChild);
                     (void)written;
                 }
                 for (;;)
                     pause();
             }
             // With the write end closed here, a child that dies before writing yields a short
             // read, which fails the expectation instead of blocking.
             close(channel[1]);
             EXPECT_EQ(read(channel[0], &started, sizeof started),
                       static_cast<ssize_t>(sizeof started));
             close(channel[0]);
             kill(program, SIGKILL);
             // Reaps the killed program so that it does not stay a zombie of the test.
             waitpid(program, nullptr, 0);
             return started;
         }},
    };
    for (const auto& c : cases) {
        const Started started = c.run();
        ASSERT_GT(started.toplevel, 0) << c.name;
        ASSERT_GT(started.attached, 0) << c.name;
        ASSERT_GT(started.daemon, 0) << c.name;
        EXPECT_TRUE(processGone(started.toplevel)) << c.name;
        EXPECT_TRUE(processGone(started.attached)) << c.name;
        EXPECT_TRUE(processGone(started.daemon)) << c.name;
    }
}

// Moving leaves the source empty. Destroying a moved-from record ends nothing. Move assignment
// ends and reaps the child it replaces. Launching on a record that already holds a child ends that
// child first. The destructor ends and reaps the last child.
TEST(ToplevelProcess, OwnershipFollowsMovesAndDestructionEndsTheChild) {
    pid_t first = 0, second = 0;
    {
        ToplevelProcess original;
        ASSERT_TRUE(launch(original, standInCommand({"silent"})));
        first = original.pid;
        ToplevelProcess moved(std::move(original));
        EXPECT_FALSE(original.holdsProcess());
        EXPECT_FALSE(original.stdinWrite.valid());
        { ToplevelProcess gone(std::move(original)); }
        EXPECT_TRUE(isRunning(moved)) << "destroying a moved-from record ends nothing";

        ToplevelProcess other;
        ASSERT_TRUE(launch(other, standInCommand({"silent"})));
        second = other.pid;
        other = std::move(moved);
        EXPECT_TRUE(reapedAlready(second)) << "assignment ends the child it replaces";
        EXPECT_EQ(other.pid, first);
        EXPECT_TRUE(isRunning(other));

        // Launching again with the same record ends the earlier child first.
        ASSERT_TRUE(launch(other, standInCommand({"silent"})));
        EXPECT_TRUE(reapedAlready(first));
        first = other.pid;
    }
    EXPECT_TRUE(reapedAlready(first)) << "the destructor ends and reaps the child";
}

// The child is stopped with `SIGSTOP`, so it reads nothing. `writeToChild` still returns true,
// writes what the pipe takes and queues the rest in `outgoing`. A later write goes behind that
// queue, keeping the bytes in order. `flushPending` answers false while bytes remain.
TEST(ToplevelProcess, WritesNeverBlockAndQueueWhatThePipeCannotTake) {
    ToplevelProcess process;
    ASSERT_TRUE(launch(process, standInCommand({"silent"})));
    ASSERT_EQ(kill(process.toplevelPid, SIGSTOP), 0);

    const std::string megabyte(1 << 20, 'a');
    EXPECT_TRUE(writeToChild(process, megabyte));
    EXPECT_FALSE(process.outgoing.empty());
    EXPECT_LT(process.outgoing.size(), megabyte.size());
    EXPECT_TRUE(writeToChild(process, "b")) << "queued behind the earlier bytes";
    EXPECT_EQ(process.outgoing.back(), 'b');
    EXPECT_FALSE(flushPending(process));

    ASSERT_EQ(kill(process.toplevelPid, SIGCONT), 0);
    bool flushed = false;
    // After `SIGCONT`, the test keeps flushing, waiting up to 20 ms for room in the pipe between
    // tries.
    for (int step = 0; step < 1500 && !flushed; ++step) {
        flushed = flushPending(process);
        pollfd room{process.stdinWrite.get(), POLLOUT, 0};
        if (!flushed) ::poll(&room, 1, 20);
    }
    EXPECT_TRUE(flushed);
    EXPECT_TRUE(process.outgoing.empty());
}

// Writing to a child that has exited returns false and queues nothing. With nothing queued,
// `flushPending` answers true. A write failing with `EIO` also drops the text, and a record
// without a process refuses to write.
TEST(ToplevelProcess, WritingToAGoneChildFailsWithoutEndingTheProgram) {
    ToplevelProcess process;
    ASSERT_TRUE(launch(process, standInCommand({"banner-exit", "0"})));
    ASSERT_TRUE(waitUntilEnded(process));
    EXPECT_FALSE(writeToChild(process, "let x = 1;;\n"));
    EXPECT_TRUE(process.outgoing.empty());
    EXPECT_TRUE(flushPending(process));

    SyscallsRestorer restorer;
    ToplevelProcess silent;
    ASSERT_TRUE(launch(silent, standInCommand({"silent"})));
    processSyscalls().write = [](int, const void*, std::size_t) -> ssize_t {
        errno = EIO;
        return -1;
    };
    EXPECT_FALSE(writeToChild(silent, "x"));
    EXPECT_TRUE(silent.outgoing.empty());

    ToplevelProcess none;
    EXPECT_FALSE(writeToChild(none, "x"));
}

// A record without a process reads -1 and has 0 bytes available. A silent child reads 0 without
// blocking. A flooding child fills the pipe to exactly `pipeBytes`, and a read never returns more
// than the buffer size, here 16 bytes.
TEST(ToplevelProcess, ReadsNeverBlockNorExceedTheBuffer) {
    ToplevelProcess none;
    char buffer[16];
    EXPECT_EQ(readAvailable(none, buffer, sizeof buffer), -1);
    EXPECT_EQ(bytesAvailable(none), 0u);

    ToplevelProcess silent;
    ASSERT_TRUE(launch(silent, standInCommand({"silent"})));
    EXPECT_EQ(bytesAvailable(silent), 0u);
    EXPECT_EQ(readAvailable(silent, buffer, sizeof buffer), 0) << "nothing waiting, no block";

    ToplevelProcess flood;
    ASSERT_TRUE(launch(flood, standInCommand({"flood"})));
    std::size_t waiting = 0;
    // Stops once the full capacity is waiting, or after 1500 steps of 5 ms.
    for (int step = 0; step < 1500 && waiting < std::size_t(pipeBytes); ++step) {
        waiting = bytesAvailable(flood);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(waiting, std::size_t(pipeBytes)) << "the flood stops at the pipe's capacity";
    EXPECT_EQ(readAvailable(flood, buffer, sizeof buffer), 16);
    EXPECT_EQ(std::string(buffer, 16), std::string(16, 'x'));
    terminateGroup(flood);
}

// An empty root clears `markerPath`, even a stale one, and creates nothing. Given a root,
// `createMarker` makes an empty file named after the child's pid: for root /tmp/r and pid 4242,
// /tmp/r/4242.
TEST(ToplevelProcess, MarkerFileOnlyWithACygwinRoot) {
    TempFolder root("process", "marker");
    ToplevelProcess process;
    process.markerPath = "stale";
    createMarker(process, "");
    EXPECT_EQ(process.markerPath, "");

    ASSERT_TRUE(launch(process, standInCommand({"silent"})));
    createMarker(process, root.path.string());
    EXPECT_EQ(process.markerPath, root.path.string() + "/" + std::to_string(process.pid));
    EXPECT_TRUE(fs::exists(process.markerPath));
    EXPECT_EQ(fs::file_size(process.markerPath), 0u);
}

TEST(ToplevelProcess, ProgramFolderIsTheFolderOfTheExecutable) {
    // Expects the test executable to lie in `OMBREXA_BIN_DIR`, so `programFolder` must resolve to
    // it.
    EXPECT_EQ(fs::path(programFolder()), fs::canonical(OMBREXA_BIN_DIR));
}

// The real toplevel of this machine, started as the program starts it.
class RealOCaml : public ::testing::Test {
  protected:
    // Skipped without /usr/bin/ocaml. The three variables are saved before `applyEnvironment`
    // changes this program's own environment, so `TearDown` can restore each one, or unset it if
    // it was absent.
    void SetUp() override {
        if (access("/usr/bin/ocaml", X_OK) != 0) GTEST_SKIP() << "no OCaml installed";
        for (const char* name : {"PATH", "OCAMLLIB", "CAML_LD_LIBRARY_PATH"}) {
            const char* value = std::getenv(name);
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        const ToplevelCommand command = oCamlCommand("/usr", programFolder());
        applyEnvironment(command);
        ASSERT_TRUE(launch(process, LaunchCommand{command.argv, programFolder(), {}}));
    }
    // Runs after a skip as well, when `saved` is empty or partly filled.
    void TearDown() override {
        for (const auto& [name, value] : saved)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }

    ToplevelProcess process;
    std::string output;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(RealOCaml, AnswersAPhrase) {
    ASSERT_TRUE(readUntil(process, output, "# ")) << output;
    writeToChild(process, "let x = 1;;\n");
    EXPECT_TRUE(readUntil(process, output, "val x : int = 1")) << output;
}

// "looping" shows the loop has started before the interrupt. The later answer and `isRunning` show
// that the interrupt stopped only the phrase, not the toplevel.
TEST_F(RealOCaml, InterruptStopsALoopAndTheNextPhraseIsAnswered) {
    ASSERT_TRUE(readUntil(process, output, "# ")) << output;
    writeToChild(process, "print_endline \"looping\"; while true do () done;;\n");
    ASSERT_TRUE(readUntil(process, output, "looping")) << output;
    EXPECT_TRUE(interruptGroup(process));
    writeToChild(process, "\r\n");
    EXPECT_TRUE(readUntil(process, output, "Interrupted.")) << output;
    writeToChild(process, "let y = 2;;\n");
    EXPECT_TRUE(readUntil(process, output, "val y : int = 2")) << output;
    EXPECT_TRUE(isRunning(process));
}
