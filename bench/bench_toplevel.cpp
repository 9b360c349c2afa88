// The dialogue with a toplevel: how fast a file of many short phrases goes
// through the program compared with piping it into the same toplevel, how long
// an answer waits between the pipe and the pane, and how long the interface is
// held while a toplevel floods its output.

#include "QtBenchmarkMain.h"
#include "tests/gui/ToplevelTestHost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

using namespace ombrexa;

namespace {

constexpr int phraseCount = 1000;

std::string phrasesFile() {
    std::string text;
    for (int i = 0; i < phraseCount; ++i)
        text += "let x" + std::to_string(i) + " = " + std::to_string(i) + ";;\n";
    return text;
}

std::u16string widened(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// Runs the event loop as the program does (no polling sleeps) until the
// condition holds; false after timeoutMs.
template <typename Condition> bool runUntil(Condition done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    QTimer wake; // wakes the loop when nothing else does, to look at the clock
    wake.start(20);
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void runEventLoopFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// With serviceOnArrival false the document services its toplevel from the 5 ms
// tick only: output arriving on the pipe is left for the next tick.
void serviceFromTickOnly(ToplevelDocument& document) {
    QObject::disconnect(&document.tick, nullptr, nullptr, nullptr);
    QObject::connect(&document.tick, &QTimer::timeout,
                     [&document] { document.session.serviceToplevel(); });
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// (a) The whole file evaluated phrase by phrase through a document's toplevel
// session, as opening a file with an immediate start does, with the 5 ms tick
// of the document window running. Argument 1: output is serviced as it
// arrives; 0: by the tick only.
void BM_EvaluateFileThroughSession(benchmark::State& state) {
    const std::u16string text = widened(phrasesFile());
    const std::u16string last = u"val x999 : int = 999\n# ";
    for (auto _ : state) {
        ToplevelDocument document;
        if (state.range(0) == 0) serviceFromTickOnly(document);
        document.startTicking();
        document.session.startDocumentToplevel(text);
        const bool done = runUntil(
            [&] {
                return document.session.sentCount == phraseCount &&
                       document.output.endsWithPrompt();
            },
            120000);
        if (!done || !document.outputText().ends_with(last))
            state.SkipWithError("the toplevel did not answer every phrase");
    }
}
BENCHMARK(BM_EvaluateFileThroughSession)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// (a) The same toplevel with the same file piped into it: the floor.
void BM_EvaluateFilePipedIntoOcaml(benchmark::State& state) {
    QTemporaryDir folder;
    const std::string path = folder.filePath("phrases.ml").toStdString();
    std::ofstream(path) << phrasesFile();
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, path.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        char program[] = "/usr/bin/ocaml";
        char* argv[] = {program, nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, program, &actions, nullptr, argv, environ) != 0) {
            state.SkipWithError("cannot start /usr/bin/ocaml");
            break;
        }
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        waitpid(pid, &status, 0);
    }
}
BENCHMARK(BM_EvaluateFilePipedIntoOcaml)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// (b) From the moment an answer is written into the output pipe to the moment
// it stands in the pane. The toplevel is the silent stand-in (a live child
// that never writes) whose output pipe is swapped for one the benchmark writes
// into. Argument 1: serviced as the output arrives; 0: by the 5 ms tick only.
void BM_AnswerToDisplay(benchmark::State& state) {
    ToplevelDocument document;
    document.host.useStandIn("silent");
    if (state.range(0) == 0) serviceFromTickOnly(document);
    document.startTicking();
    document.session.startDocumentToplevel(u"");
    int pipeEnds[2];
    if (!document.session.toplevel || pipe2(pipeEnds, O_CLOEXEC) != 0) {
        state.SkipWithError("no stand-in toplevel");
        return;
    }
    const int watched = document.session.toplevel->stdoutRead.get();
    dup3(pipeEnds[0], watched, O_CLOEXEC);
    fcntl(watched, F_SETFL, O_NONBLOCK);
    close(pipeEnds[0]);
    PipeEnd writeEnd(pipeEnds[1]);

    const std::string answer = "- : int = 1\n# ";
    std::vector<double> delays;
    QElapsedTimer clock;
    for (auto _ : state) {
        const Pos before = document.output.textLength();
        clock.start();
        if (::write(writeEnd.get(), answer.data(), answer.size()) != ssize_t(answer.size())) break;
        if (!runUntil([&] { return document.output.textLength() > before; }, 10000)) {
            state.SkipWithError("the answer was never shown");
            break;
        }
        delays.push_back(double(clock.nsecsElapsed()) / 1000.0);
    }
    state.counters["median_us"] = median(delays);
}
BENCHMARK(BM_AnswerToDisplay)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Iterations(300);

// (c) The longest the event loop is held while the stand-in floods its output
// for three seconds: the gaps between the firings of a 1 ms timer.
void BM_FloodHoldsTheInterface(benchmark::State& state) {
    for (auto _ : state) {
        ToplevelDocument document;
        document.host.useStandIn("flood");
        document.startTicking();
        document.session.startDocumentToplevel(u"");
        QTimer probe;
        QElapsedTimer clock;
        std::vector<double> gaps;
        qint64 previous = 0;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            gaps.push_back(double(now - previous) / 1e6);
            previous = now;
        });
        clock.start();
        probe.start(1);
        runEventLoopFor(3000);
        probe.stop();
        std::sort(gaps.begin(), gaps.end());
        state.counters["longest_gap_ms"] = gaps.empty() ? 0 : gaps.back();
        state.counters["p99_gap_ms"] = gaps.empty() ? 0 : gaps[gaps.size() * 99 / 100];
        state.counters["pane_chars"] = double(document.output.textLength());
        QElapsedTimer stopping;
        stopping.start();
        document.session.interruptToplevel();
        if (!runUntil([&] { return !document.session.toplevel; }, 10000))
            state.SkipWithError("the flood did not end");
        state.counters["interrupt_to_end_ms"] = double(stopping.elapsed());
    }
}
BENCHMARK(BM_FloodHoldsTheInterface)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    return runQtBenchmarks(argc, argv);
}
