// Speed as a user gets it: the real main window with a shown document window
// (offscreen platform), the Scintilla plugin beside the program, and the real
// toplevels, OCaml and Caml Light.
//
// - BM_EvaluateFile: a file of 1 000 short phrases evaluated through the
//   document window, from the start of its toplevel to the last answer, with
//   the output pane empty (second argument 0) or already holding 2 MB (2).
// - BM_EvaluateFilePiped: the same toplevel with the same file piped into it,
//   output thrown away: the floor the first one is compared with.
// - BM_AppendAnswer: one short answer taken from the toplevel's pipe, shown at
//   the end of an output pane that holds 0.1 MB or 2 MB, and painted.
//
// - BM_Flood: one phrase printing 20 MB (200 000 lines of 100 bytes) evaluated
//   through the document window, from the start of its toplevel until the
//   pane shows the end of the flood and the prompt after it; each iteration
//   then runs the same toplevel on the same phrase writing to /dev/null, so
//   that every figure has its reference measured beside it.
//
// The first argument is the toplevel: 1 OCaml, 0 Caml Light.

#include "../tests/gui/FakeDialogs.h"
#include "QtBenchmarkMain.h"

#include "app/CFrame.h"
#include "document/CChildFrame.h"
#include "panes/CInput.h"
#include "resources/CommandIds.h"
#include "toplevel/COutput.h"
#include "toplevel/DocumentToplevel.h"
#include "toplevel/core/Distributions.h"
#include "toplevel/core/ToplevelProcess.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>

using namespace ombrexa;

namespace {

constexpr int phraseCount = 1000;
// Beside the project's folder; OMBREXA_CAML_LIGHT names another place.
const std::string camlLightFolder = qEnvironmentVariableIsSet("OMBREXA_CAML_LIGHT")
                                        ? qEnvironmentVariable("OMBREXA_CAML_LIGHT").toStdString()
                                        : std::string(OMBREXA_SOURCE_DIR "/../shared/caml-light");

std::string phrasesFile() {
    std::string text;
    for (int i = 0; i < phraseCount; ++i)
        text += "let x" + std::to_string(i) + " = " + std::to_string(i) + ";;\n";
    return text;
}

// Old output: lines of an answer's length, about `size` bytes in all.
std::u16string oldOutput(std::size_t size) {
    const std::u16string line = u"val valeur_calculee_auparavant : int list = [1; 2; 3; 4; 5]\n";
    std::u16string text;
    text.reserve(size + line.size());
    while (text.size() < size)
        text += line;
    return text;
}

ToplevelCommand commandOf(ToplevelKind kind) {
    return kind == ToplevelKind::OCaml ? oCamlCommand("/usr", programFolder())
                                       : camlLightCommand(camlLightFolder);
}

bool toplevelPresent(ToplevelKind kind) {
    const ToplevelCommand command = commandOf(kind);
    return !command.argv.empty() && !command.unknown && access(command.argv[0].c_str(), X_OK) == 0;
}

// Runs the event loop as the program does until the condition holds; false
// after timeoutMs.
template <typename Condition> bool runUntil(Condition done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    QTimer wake; // looks at the clock when nothing else wakes the loop
    wake.start(20);
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The program's main window, shown, with the toplevel of the given kind found
// where a user's settings would point.
struct RealFrame {
    QTemporaryDir dir;
    FakeDialogs dialogs;
    std::unique_ptr<CFrame> frame;

    explicit RealFrame(ToplevelKind kind) {
        const std::string folder = (dir.path() + u'/').toStdString();
        writeDistributionFile(folder, camlLightFolder, ToplevelKind::CamlLight);
        frame = std::make_unique<CFrame>(dialogs, dir.path() + u'/', kind);
        frame->settings.toplevelKind = kind;
        frame->settings.startAtOnce = false;
        frame->resize(1024, 768);
        frame->show();
    }
    ~RealFrame() {
        frame->quitting = true;
        frame.reset();
    }
    CChildFrame* newDocument() {
        frame->dispatchCommand(IdNew);
        QCoreApplication::processEvents();
        return frame->activeDocument();
    }
};

void fillOutput(COutput& output, std::size_t size) {
    const std::u16string text = oldOutput(size);
    constexpr std::size_t chunk = 64 * 1024;
    for (std::size_t at = 0; at < text.size(); at += chunk)
        output.replaceRange(output.textLength(), 0, text.substr(at, chunk), 0);
    QCoreApplication::processEvents();
}

bool everyPhraseAnswered(CChildFrame* document) {
    DocumentToplevel& session = document->toplevel();
    COutput& output = document->outputPane();
    if (session.sentCount != phraseCount || output.awaitingOutput || !output.endsWithPrompt())
        return false;
    const Pos length = output.textLength();
    const std::u16string tail = output.getTextRange(length > 64 ? length - 64 : 0, 64);
    return tail.find(u"x999 : int = 999") != std::u16string::npos;
}

void BM_EvaluateFile(benchmark::State& state) {
    const auto kind = ToplevelKind(state.range(0));
    const std::size_t filled = std::size_t(state.range(1)) * 1024 * 1024;
    if (!toplevelPresent(kind)) {
        state.SkipWithError("toplevel missing");
        return;
    }
    if (!usesScintilla()) {
        state.SkipWithError("the Scintilla plugin does not load");
        return;
    }
    const std::string text = phrasesFile();
    for (auto _ : state) {
        RealFrame real(kind);
        CChildFrame* document = real.newDocument();
        if (filled) fillOutput(document->outputPane(), filled);
        document->inputPane().replaceText(0, 0, std::u16string(text.begin(), text.end()));
        QCoreApplication::processEvents();

        QElapsedTimer clock;
        clock.start();
        document->toplevel().startDocumentToplevel(document->inputPane().getText());
        if (!runUntil([&] { return everyPhraseAnswered(document); }, 300000)) {
            state.SkipWithError("the toplevel did not answer every phrase");
            break;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_EvaluateFile)
    ->ArgsProduct({{1, 0}, {0, 2}})
    ->ArgNames({"ocaml", "filled_mb"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

// Where the reference run of a toplevel writes: /dev/null, or a pipe of the
// given capacity (0: the system's default) drained by `cat >/dev/null`.
struct Sink {
    bool pipe = false;
    int capacity = 0;
};

// Runs the toplevel of the kind on the file piped into it, its output going to
// the sink; false when it cannot be started.
bool runPiped(ToplevelKind kind, const std::string& path, Sink sink = {}) {
    const ToplevelCommand command = commandOf(kind);
    applyEnvironment(command);
    std::vector<char*> argv;
    for (const std::string& argument : command.argv)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int fds[2] = {-1, -1};
    pid_t cat = 0;
    if (sink.pipe) {
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        if (sink.capacity) fcntl(fds[1], F_SETPIPE_SZ, sink.capacity);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        char catName[] = "cat";
        char* catArgv[] = {catName, nullptr};
        const int failed = posix_spawnp(&cat, "cat", &actions, nullptr, catArgv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[0]);
        if (failed) {
            close(fds[1]);
            return false;
        }
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, path.c_str(), O_RDONLY, 0);
    if (sink.pipe)
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (sink.pipe) close(fds[1]);
    int status = 0;
    if (!failed) waitpid(pid, &status, 0);
    if (cat > 0) waitpid(cat, &status, 0);
    return !failed;
}

void BM_EvaluateFilePiped(benchmark::State& state) {
    const auto kind = ToplevelKind(state.range(0));
    if (!toplevelPresent(kind)) {
        state.SkipWithError("toplevel missing");
        return;
    }
    QTemporaryDir folder;
    const std::string path = folder.filePath("phrases.ml").toStdString();
    std::ofstream(path) << phrasesFile();
    for (auto _ : state) {
        if (!runPiped(kind, path)) {
            state.SkipWithError("cannot start the toplevel");
            break;
        }
    }
}
BENCHMARK(BM_EvaluateFilePiped)
    ->Arg(1)
    ->Arg(0)
    ->ArgNames({"ocaml"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// One answer through the real path: written into the document's output pipe
// (swapped for one the benchmark holds), taken by the toplevel step, shown at
// the end of the pane with the caret, and the pane painted.
void BM_AppendAnswer(benchmark::State& state) {
    if (!usesScintilla()) {
        state.SkipWithError("the Scintilla plugin does not load");
        return;
    }
    const std::size_t filled = std::size_t(state.range(0)) * 1024 * 1024 / 10;
    RealFrame real(ToplevelKind::OCaml);
    CChildFrame* document = real.newDocument();
    COutput& output = document->outputPane();
    fillOutput(output, filled);
    DocumentToplevel& session = document->toplevel();
    session.startDocumentToplevel(u"");
    // Once at its prompt the toplevel writes nothing more until it is sent a
    // phrase, so its pipe can be swapped without losing a word.
    const bool ready = runUntil([&] { return output.endsWithPrompt(); }, 20000);
    int ends[2];
    if (!ready || !session.toplevel || pipe2(ends, O_CLOEXEC) != 0) {
        state.SkipWithError("no toplevel");
        return;
    }
    // The real toplevel's answers no longer reach the pane: only ours do.
    const int watched = session.toplevel->stdoutRead.get();
    dup3(ends[0], watched, O_CLOEXEC);
    fcntl(watched, F_SETFL, O_NONBLOCK);
    close(ends[0]);
    PipeEnd writeEnd(ends[1]);
    output.awaitingOutput = false;
    QCoreApplication::processEvents();

    const std::string answer = "- : int = 1\n# ";
    QWidget* pane = output.widget();
    for (auto _ : state) {
        const Pos before = output.textLength();
        if (::write(writeEnd.get(), answer.data(), answer.size()) != ssize_t(answer.size())) break;
        session.serviceToplevel();
        pane->repaint();
        if (output.textLength() <= before) {
            state.SkipWithError("the answer was not shown");
            break;
        }
    }
    state.counters["pane_mb"] = double(output.textLength()) / (1024 * 1024);
}
BENCHMARK(BM_AppendAnswer)
    ->Arg(1)
    ->Arg(20)
    ->ArgNames({"tenths_of_mb"})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(500);

const std::string floodLine(99, 'o');
const std::string floodPhrase =
    "for i = 1 to 200000 do print_string \"" + floodLine + "\\n\" done;;\n";

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The pane shows the flood's last line and the prompt after its answer, and
// nothing waits out of sight.
bool floodShown(CChildFrame* document) {
    DocumentToplevel& session = document->toplevel();
    COutput& output = document->outputPane();
    if (session.sentCount != 1 || output.awaitingOutput || output.outputLength() != output.textLength() ||
        !output.endsWithPrompt())
        return false;
    const Pos length = output.textLength();
    const std::u16string tail = output.getTextRange(length > 400 ? length - 400 : 0, 400);
    return tail.find(u"unit = ()") != std::u16string::npos &&
           tail.find(std::u16string(99, u'o') + u"\n") != std::u16string::npos;
}

// One timed reference run; a negative answer when it could not start.
double referenceSeconds(ToplevelKind kind, const std::string& path, Sink sink) {
    QElapsedTimer clock;
    clock.start();
    if (!runPiped(kind, path, sink)) return -1;
    return double(clock.nsecsElapsed()) / 1e9;
}

void BM_Flood(benchmark::State& state) {
    const auto kind = ToplevelKind(state.range(0));
    if (!toplevelPresent(kind)) {
        state.SkipWithError("toplevel missing");
        return;
    }
    if (!usesScintilla()) {
        state.SkipWithError("the Scintilla plugin does not load");
        return;
    }
    QTemporaryDir folder;
    const std::string path = folder.filePath("flood.ml").toStdString();
    std::ofstream(path) << floodPhrase;
    // The references: the same toplevel on the same phrase writing to
    // /dev/null, and into a pipe drained by cat, of the system's default size
    // and of the 8192 bytes the program's own output pipe has.
    const Sink sinks[] = {{false, 0}, {true, 0}, {true, 8192}};
    const char* const sinkNames[] = {"devnull", "cat", "cat8k"};
    double seconds = 0, references[3] = {0, 0, 0}, longest = 0, cpu = 0;
    int runs = 0;
    for (auto _ : state) {
        RealFrame real(kind);
        CChildFrame* document = real.newDocument();
        document->inputPane().replaceText(0, 0,
                                          std::u16string(floodPhrase.begin(), floodPhrase.end()));
        QCoreApplication::processEvents();

        // The longest stall of the event loop: the gaps between the firings of
        // a 1 ms timer, counted from the moment the phrase has gone to the
        // toplevel (its start and banner are not the flood's) until the pane
        // shows the flood's end.
        DocumentToplevel& session = document->toplevel();
        QElapsedTimer clock;
        qint64 previous = 0;
        qint64 widest = 0;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            if (session.sentCount == 1) widest = std::max(widest, now - previous);
            previous = now;
        });
        const double cpuBefore = cpuSeconds();
        clock.start();
        session.startDocumentToplevel(document->inputPane().getText());
        previous = clock.nsecsElapsed();
        probe.start(1);
        if (!runUntil([&] { return floodShown(document); }, 120000)) {
            state.SkipWithError("the flood was not shown to its end");
            break;
        }
        const double elapsed = double(clock.nsecsElapsed()) / 1e9;
        probe.stop();
        cpu += cpuSeconds() - cpuBefore;
        longest = std::max(longest, double(widest) / 1e6);
        state.SetIterationTime(elapsed);
        seconds += elapsed;

        for (int k = 0; k < 3; ++k) {
            const double reference = referenceSeconds(kind, path, sinks[k]);
            if (reference < 0) {
                state.SkipWithError("cannot start the toplevel");
                return;
            }
            references[k] += reference;
        }
        ++runs;
    }
    if (runs == 0) return;
    for (int k = 0; k < 3; ++k) {
        state.counters[std::string(sinkNames[k]) + "_ms"] = references[k] / runs * 1e3;
        state.counters[std::string("x_") + sinkNames[k]] = seconds / references[k];
    }
    state.counters["own_cpu_ms"] = cpu / runs * 1e3;
    state.counters["longest_stall_ms"] = longest;
}
BENCHMARK(BM_Flood)
    ->Arg(1)
    ->Arg(0)
    ->ArgNames({"ocaml"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return runQtBenchmarks(argc, argv);
}
