/*
 * Starts outside programs in two ways: a compiler run whose output goes to a file and whose exit
 * code comes back, and a long-lived helper talked to over pipes. Both build their argument and
 * environment lists with SpawnLists and start the program with posix_spawnp, which searches PATH
 * for the first argument. runCompiler checks the child every 2 ms so that setting `cancelled`
 * kills and reaps it. A PipedHelper owns its child: destroying it closes both pipes, kills the
 * helper and reaps it.
 */
#include "toplevel/core/CompilerRun.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace ombrexa {

// Answers an empty string when mkdtemp fails; an unset or empty TMPDIR falls back to /tmp.
std::string makePrivateScratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ombrexa-check-XXXXXX";
    // mkdtemp makes the folder, owner-only, under a name nobody held.
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

namespace {

// The argument and environment lists posix_spawn takes, and the strings they
// point into: the program's environment with `changes`' "NAME=value" entries
// in place of ours of the same names, and without the variables it names
// alone ("NAME").
struct SpawnLists {
    // The strings are copied into members first so that argv and envp point into storage this
    // object owns; inherited entries point into environ itself.
    SpawnLists(const std::vector<std::string>& arguments, const std::vector<std::string>& changes)
        : arguments(arguments), changes(changes) {
        for (std::string& argument : this->arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        // "OCAMLLIB=/x" gives "OCAMLLIB"; an entry without '=' is its own name, so the change
        // "OCAMLLIB" drops the inherited variable and adds nothing.
        const auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
        for (char** variable = environ; variable && *variable; ++variable) {
            const std::string_view name = nameOf(*variable);
            if (std::none_of(changes.begin(), changes.end(),
                             [&](const std::string& change) { return nameOf(change) == name; }))
                envp.push_back(*variable);
        }
        for (std::string& change : this->changes)
            if (change.find('=') != std::string::npos) envp.push_back(change.data());
        envp.push_back(nullptr);
    }
    // A copy's pointers would still point into the original's strings, so copying is forbidden.
    SpawnLists(const SpawnLists&) = delete;
    SpawnLists& operator=(const SpawnLists&) = delete;

    std::vector<std::string> arguments;
    std::vector<std::string> changes;
    std::vector<char*> argv;
    std::vector<char*> envp;
};

} // namespace

std::optional<int> runCompiler(const std::vector<std::string>& arguments,
                               const std::string& messagesPath,
                               const std::atomic<bool>& cancelled) {
    if (arguments.empty()) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Input comes from /dev/null, and standard error is a duplicate of standard output, so every
    // message lands in the one owner-only file, emptied first.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, messagesPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // Both variables are dropped from the compiler's environment, since neither entry holds '='.
    SpawnLists lists(arguments, {"OCAMLLIB", "CAMLLIB"});
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, lists.argv[0], &actions, nullptr, lists.argv.data(),
                                     lists.envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    // waitpid with WNOHANG answers 0 while the child runs; an interrupted call is retried; any
    // other error gives up without reaping.
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) return std::nullopt;
        if (cancelled) {
            ::kill(pid, SIGKILL);
            // The blocking wait reaps the killed child so no zombie is left.
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A child ended by a signal has no exit code, so it answers nothing, as a failed start does.
    if (!WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status);
}

namespace {

class PipedHelper final : public HelperProcess {
  public:
    PipedHelper(pid_t pid, int input, int output) : pid(pid), input(input), output(output) {}
    // The helper is killed regardless of the pipes, then reaped, retrying only on EINTR.
    ~PipedHelper() override {
        ::close(input);
        ::close(output);
        ::kill(pid, SIGKILL);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }

    bool write(std::string_view bytes) override {
        while (!bytes.empty()) {
            // A helper that has gone fails the write (EPIPE): SIGPIPE is
            // ignored from its start on.
            const ssize_t written = ::write(input, bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            bytes.remove_prefix(std::size_t(written));
        }
        return true;
    }

    // 0 means nothing arrived within the time or the wait was interrupted; -1 means an error or
    // end of file, since a read of 0 bytes is mapped to -1.
    long read(char* buffer, std::size_t size, int milliseconds) override {
        pollfd waited{output, POLLIN, 0};
        const int ready = ::poll(&waited, 1, milliseconds);
        if (ready < 0) return errno == EINTR ? 0 : -1;
        if (ready == 0) return 0;
        const ssize_t n = ::read(output, buffer, size);
        if (n < 0) return errno == EINTR || errno == EAGAIN ? 0 : -1;
        return n == 0 ? -1 : long(n);
    }

  private:
    pid_t pid;
    int input;
    int output;
};

} // namespace

std::unique_ptr<HelperProcess> HelperProcess::start(const std::vector<std::string>& arguments,
                                                    const std::vector<std::string>& environment) {
    // The SIGPIPE setting is process-wide and stays for the rest of the program.
    if (arguments.empty()) return nullptr;
    // A write to a helper that has gone must fail, not end the program.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    int toHelper[2], fromHelper[2];
    // Close-on-exec keeps these ends out of other programs started meanwhile; the dup2 actions
    // give the helper copies on 0 and 1 without that flag.
    if (::pipe2(toHelper, O_CLOEXEC) != 0) return nullptr;
    if (::pipe2(fromHelper, O_CLOEXEC) != 0) {
        ::close(toHelper[0]);
        ::close(toHelper[1]);
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toHelper[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromHelper[1], 1);
    // The helper's error output is discarded.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    SpawnLists lists(arguments, environment);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, lists.argv[0], &actions, nullptr, lists.argv.data(),
                                     lists.envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(toHelper[0]);
    ::close(fromHelper[1]);
    if (spawned != 0) {
        ::close(toHelper[1]);
        ::close(fromHelper[0]);
        return nullptr;
    }
    return std::make_unique<PipedHelper>(pid, toHelper[1], fromHelper[0]);
}

} // namespace ombrexa
