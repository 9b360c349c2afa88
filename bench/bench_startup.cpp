// Start-up as a user meets it, on an X display (Xvfb or a real one; DISPLAY
// must be set): the real program, with the Scintilla plugin beside it, its own
// settings folders, started as a process.
//
// - BM_StartUp: from the start of the process to a usable main window, against
//   the smallest Qt Widgets program with a main window (bench/minimal), started
//   and measured the same way in the same iteration. "Usable" is the first
//   top-level window mapped and the program's event loop answering a
//   _NET_WM_PING sent to it (a window manager's "are you alive"): the window
//   is shown and the program takes input.
// - BM_CamlLightFileRun: the program started with a file of 1 000 short
//   phrases ("let xN = N;;") and Caml Light as its toplevel, as users have it
//   by default the file is evaluated as it opens, until its last phrase has run
//   (it creates a marker file) and the window answers a ping; against the same
//   toplevel with the same file piped into it, its output thrown away. The
//   minimal window's start-up is measured beside them: the part of the run
//   any windowed program pays.

#include "base/AppSettings.h"
#include "toplevel/core/Distributions.h"

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace ombrexa;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int timeoutMs = 120000;

const std::string binFolder = OMBREXA_BIN_DIR;
const std::string camlLightFolder = std::getenv("OMBREXA_CAML_LIGHT")
                                        ? std::string(std::getenv("OMBREXA_CAML_LIGHT"))
                                        : std::string(OMBREXA_SOURCE_DIR "/../shared/caml-light");

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A connection that sees the top-level windows being mapped and the answers
// to pings, which programs send to the root window.
class Watcher {
  public:
    Watcher() {
        int screenNumber = 0;
        // Right after the programs of an earlier benchmark were ended, Xvfb
        // may refuse a connection for a moment: one more try then does.
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (connection) xcb_disconnect(connection);
            connection = xcb_connect(nullptr, &screenNumber);
            if (!xcb_connection_has_error(connection)) break;
            ::usleep(200000);
        }
        if (xcb_connection_has_error(connection)) return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next(&it);
        root = it.data->root;
        // Qt sends its answers to pings to the clients that watch the root
        // window itself (StructureNotify), others to those watching its
        // children: both are watched.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
        protocols = atom("WM_PROTOCOLS");
        ping = atom("_NET_WM_PING");
        xcb_flush(connection);
        ok = true;
    }
    ~Watcher() {
        if (connection) xcb_disconnect(connection);
    }
    bool usable() const { return ok; }

    // Waits for a top-level window to be mapped; 0 after the time-out.
    xcb_window_t waitForMap(Clock::time_point deadline) {
        xcb_window_t mapped = 0;
        waitFor(deadline, [&](xcb_generic_event_t* event) {
            if ((event->response_type & 0x7F) != XCB_MAP_NOTIFY) return false;
            auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (map->event != root || map->override_redirect) return false;
            mapped = map->window;
            return true;
        });
        return mapped;
    }

    // Sends a ping to the window and waits for its answer.
    bool pingAnswered(xcb_window_t window, Clock::time_point deadline) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = protocols;
        message.data.data32[0] = ping;
        message.data.data32[1] = ++serial; // stands for the time stamp
        message.data.data32[2] = window;
        xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(connection);
        return waitFor(deadline, [&](xcb_generic_event_t* event) {
            if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
            auto* answer = reinterpret_cast<xcb_client_message_event_t*>(event);
            return answer->window == root && answer->data.data32[0] == ping &&
                   answer->data.data32[1] == serial;
        });
    }

    // Throws away what earlier runs left queued.
    void drain() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection))
            std::free(event);
    }

  private:
    template <typename Wanted> bool waitFor(Clock::time_point deadline, Wanted wanted) {
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                const bool found = wanted(event);
                std::free(event);
                if (found) return true;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || xcb_connection_has_error(connection)) return false;
            pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
            ::poll(&fd, 1, int(std::min<long long>(left.count(), 1000)));
        }
    }
    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return a;
    }

    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t protocols = 0, ping = 0;
    uint32_t serial = 0;
    bool ok = false;
};

// A folder standing for the home of a user who has started the program
// before: its preferences choose the toplevel.
struct Home {
    std::string path;
    explicit Home(ToplevelKind kind) {
        char pattern[] = "/tmp/ombrexa-startup-XXXXXX";
        path = ::mkdtemp(pattern);
        const std::string settings = path + "/data/Ombrexa/";
        writeDistributionFile(settings, camlLightFolder, ToplevelKind::CamlLight);
        ::mkdir((path + "/config").c_str(), 0700);
        ::mkdir((path + "/config/ombrexa").c_str(), 0700);
        AppSettings preferences;
        setDefaults(preferences, kind);
        writePreferencesFile(path + "/config/ombrexa/" + preferencesFileName(), preferences);
    }
    ~Home() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::vector<std::string> environment() const {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_", 0) == 0 ||
                entry.rfind("QT_QPA_PLATFORM=", 0) == 0)
                continue;
            env.push_back(entry);
        }
        env.push_back("HOME=" + path);
        env.push_back("XDG_DATA_HOME=" + path + "/data");
        env.push_back("XDG_CONFIG_HOME=" + path + "/config");
        env.push_back("XDG_STATE_HOME=" + path + "/state");
        env.push_back("XDG_RUNTIME_DIR=" + path);
        env.push_back("QT_QPA_PLATFORM=xcb");
        return env;
    }
};

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const char* input = nullptr) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input ? input : "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args, envs;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env)
        envs.push_back(const_cast<char*>(e.c_str()));
    envs.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envs.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void endProcess(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// Milliseconds from the start of the process to a usable main window (and,
// when marker is given, until that file exists and the window still answers).
std::optional<double> timeToUsable(Watcher& watcher, const std::vector<std::string>& argv,
                                   const std::vector<std::string>& env,
                                   const std::string& marker = {}) {
    watcher.drain();
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + std::chrono::milliseconds(timeoutMs);
    const pid_t pid = spawn(argv, env);
    if (pid < 0) return std::nullopt;
    std::optional<double> result;
    const xcb_window_t window = watcher.waitForMap(deadline);
    if (window != 0 && watcher.pingAnswered(window, deadline)) {
        if (!marker.empty()) {
            struct stat info {};
            while (::stat(marker.c_str(), &info) != 0 && Clock::now() < deadline)
                ::usleep(1000);
        }
        if (Clock::now() < deadline && watcher.pingAnswered(window, deadline))
            result = msSince(start);
    }
    endProcess(pid);
    return result;
}

double runPiped(const std::vector<std::string>& argv, const std::string& input) {
    const Clock::time_point start = Clock::now();
    const pid_t pid = spawn(argv, std::vector<std::string>(), input.c_str());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return msSince(start);
}

bool displayReady(benchmark::State& state, Watcher& watcher) {
    if (!std::getenv("DISPLAY") || !watcher.usable()) {
        state.SkipWithError("no X display: run under Xvfb with DISPLAY set");
        return false;
    }
    return true;
}

void BM_StartUp(benchmark::State& state) {
    Watcher watcher;
    if (!displayReady(state, watcher)) return;
    Home home(ToplevelKind::OCaml);
    const std::vector<std::string> env = home.environment();
    const std::vector<std::string> minimal{binFolder + "/minimal_window"};
    const std::vector<std::string> program{binFolder + "/ombrexa"};
    // The first start of each warms the disk cache and makes the settings.
    timeToUsable(watcher, minimal, env);
    timeToUsable(watcher, program, env);
    double minimalMs = 0, programMs = 0;
    for (auto _ : state) {
        const std::optional<double> floor = timeToUsable(watcher, minimal, env);
        const std::optional<double> ours = timeToUsable(watcher, program, env);
        if (!floor || !ours) {
            state.SkipWithError("no usable window within the time-out");
            return;
        }
        minimalMs += *floor;
        programMs += *ours;
        state.SetIterationTime(*ours / 1000);
    }
    const double n = double(state.iterations());
    state.counters["minimal_ms"] = minimalMs / n;
    state.counters["ombrexa_ms"] = programMs / n;
    state.counters["x_minimal"] = programMs / minimalMs;
}
BENCHMARK(BM_StartUp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_CamlLightFileRun(benchmark::State& state) {
    Watcher watcher;
    if (!displayReady(state, watcher)) return;
    const ToplevelCommand command = camlLightCommand(camlLightFolder);
    if (command.argv.empty() || ::access(command.argv[0].c_str(), X_OK) != 0) {
        state.SkipWithError("Caml Light is missing (OMBREXA_CAML_LIGHT names its folder)");
        return;
    }
    Home home(ToplevelKind::CamlLight);
    const std::vector<std::string> env = home.environment();
    const std::string marker = home.path + "/fini";
    const std::string source = home.path + "/phrases.ml";
    {
        std::ofstream file(source, std::ios::binary);
        for (int i = 0; i < 1000; ++i)
            file << "let x" << i << " = " << i << ";;\n";
        file << "let fin = open_out \"" << marker << "\" in close_out fin;;\n";
    }
    const std::vector<std::string> program{binFolder + "/ombrexa", source};
    const std::vector<std::string> minimal{binFolder + "/minimal_window"};
    timeToUsable(watcher, {binFolder + "/ombrexa"}, env);
    timeToUsable(watcher, minimal, env);
    double pipedMs = 0, programMs = 0, minimalMs = 0;
    for (auto _ : state) {
        ::unlink(marker.c_str());
        pipedMs += runPiped(command.argv, source);
        // What any windowed program pays before it does anything.
        minimalMs += timeToUsable(watcher, minimal, env).value_or(0);
        ::unlink(marker.c_str());
        const std::optional<double> ours = timeToUsable(watcher, program, env, marker);
        if (!ours) {
            state.SkipWithError("the file was not evaluated within the time-out");
            return;
        }
        programMs += *ours;
        state.SetIterationTime(*ours / 1000);
    }
    const double n = double(state.iterations());
    state.counters["piped_ms"] = pipedMs / n;
    state.counters["ombrexa_ms"] = programMs / n;
    state.counters["x_piped"] = programMs / pipedMs;
    state.counters["minimal_window_ms"] = minimalMs / n;
    state.counters["minimal_x_piped"] = minimalMs / pipedMs;
}
BENCHMARK(BM_CamlLightFileRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
