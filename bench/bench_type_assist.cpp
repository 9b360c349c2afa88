// The types and the completion of an OCaml document of 10 000 lines, in the
// real main and document windows, shown, with the run's control (the Scintilla
// plugin when it loads) and the real compiler for the background check.
//
// BM_Keystroke: one character typed in the middle of the text and the
// document's tick, then the events that follow it (the pause timer restarted,
// the check under way cancelled), timed on the interface thread. Each
// iteration times the same key with the check off (the baseline) and on, one
// after the other; the counters are the medians of both and their ratio.
// `start_check:1` has no pause before the check, so every key also starts a
// check: the interface's share of a check (the text read and its run handed to
// a thread) lands on the key. `median_bare_us` is the same key in a bare
// Scintilla editor of the same size holding the same text, in the same run:
// what the editor library itself costs (it counts the characters from the
// start of the text up to the caret for its accessibility events, on every
// insertion and caret move), and `ratio_on_bare` the window's key against it.
//
// BM_WholeCheck/edit_at:E: an edit and the check of the whole document that
// follows, from the edit to its outcome shown, against the compiler typing
// the same text without -annot run directly (`ratio_to_compiler`), both wall
// time. The edit is at the end (E = 0), as typing leaves it, or at the start
// of the middle line (E = 1). `first_check_ms` is the first check of the
// document, from the window's first tick to its outcome shown: with the
// typing helper, every phrase typed once.
//
// BM_OpenCompletion: Ctrl+Espace until the list shows, in the 10 000-line
// document against an empty one (`ratio_to_empty`).

#include "../tests/gui/FakeDialogs.h"
#include "QtBenchmarkMain.h"

#include "app/CFrame.h"
#include "document/CChildFrame.h"
#include "document/TypeAssist.h"
#include "panes/CInput.h"
#include "panes/CompletionPopup.h"
#include "resources/CommandIds.h"
#include "toplevel/core/TypeCheck.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

using namespace ombrexa;

namespace {

std::u16string documentText(int lines) {
    std::u16string text;
    for (int k = 0; k < lines; ++k) {
        const std::u16string n = QString::number(k).toStdU16String();
        switch (k % 4) {
        case 0:
            text += u"let f" + n + u" x = List.map (fun y -> y + x) [x; 2 * x];;\n";
            break;
        case 1:
            text += u"let s" + n + u" = String.concat \", \" [\"a\"; string_of_int " + n + u"];;\n";
            break;
        case 2:
            text += u"let rec g" + n + u" n = if n <= 1 then 1 else n * g" + n + u" (n - 1);;\n";
            break;
        default:
            text += u"let p" + n + u" = (1, \"deux\", 3.0);;\n";
            break;
        }
    }
    return text;
}

struct Window {
    QTemporaryDir dir;
    FakeDialogs dialogs;
    std::unique_ptr<CFrame> frame;
    CChildFrame* document = nullptr;

    explicit Window(const std::u16string& text) {
        frame = std::make_unique<CFrame>(dialogs, dir.path() + u'/', ToplevelKind::OCaml);
        frame->settings.startAtOnce = false;
        frame->resize(900, 700);
        frame->show();
        frame->dispatchCommand(IdNew);
        document = frame->activeDocument();
        document->inputPane().replaceText(0, 0, text);
        document->tick();
        document->inputPane().widget()->setFocus();
    }
    ~Window() { frame->quitting = true; }
    CInput& input() { return document->inputPane(); }
    TypeAssist& assist() { return document->typeAssist(); }
    bool waitForCheck() {
        return QTest::qWaitFor(
            [&] {
                document->tick();
                return assist().checkCurrent();
            },
            120000);
    }
};

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_Keystroke(benchmark::State& state) {
    const bool startCheck = state.range(0) != 0;
    if (std::system("command -v ocamlc >/dev/null 2>&1") != 0) {
        state.SkipWithError("ocamlc is not installed");
        return;
    }
    Window window(documentText(10000));
    window.assist().pauseMilliseconds = startCheck ? 0 : 400;
    window.waitForCheck();
    // The line typed on: the middle unless OMBREXA_KEY_LINE says otherwise.
    const char* keyLine = std::getenv("OMBREXA_KEY_LINE");
    const Pos middle = window.input().lineStart(keyLine ? std::atoi(keyLine) : 5000);
    std::vector<double> off, on;
    QWidget* editor = window.input().widget();
    const auto key = [&](bool checkOn) {
        window.assist().setCheckEnabled(checkOn);
        window.input().setSelection(middle, middle);
        // Untimed: whatever the caret's placing asks to repaint; a user's key
        // comes with the caret already where it types.
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(editor, Qt::Key_A);
        window.document->tick();
        QCoreApplication::processEvents();
        const double micros = double(timer.nsecsElapsed()) / 1000.0;
        // Untimed: the key taken back.
        QTest::keyClick(editor, Qt::Key_Backspace);
        window.document->tick();
        return micros;
    };
    QsciScintilla bare;
    bare.setUtf8(true);
    bare.setText(QString::fromStdU16String(documentText(10000)));
    bare.resize(editor->size());
    bare.show();
    std::vector<double> inBare;
    const auto bareKey = [&] {
        bare.setCursorPosition(5000, 0);
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(bare.viewport(), Qt::Key_A);
        QCoreApplication::processEvents();
        const double micros = double(timer.nsecsElapsed()) / 1000.0;
        QTest::keyClick(bare.viewport(), Qt::Key_Backspace);
        return micros;
    };
    for (auto _ : state) {
        off.push_back(key(false));
        on.push_back(key(true));
        inBare.push_back(bareKey());
    }
    state.counters["median_off_us"] = median(off);
    state.counters["median_on_us"] = median(on);
    state.counters["ratio_on_off"] = median(on) / std::max(median(off), 1.0);
    state.counters["median_bare_us"] = median(inBare);
    state.counters["ratio_on_bare"] = median(on) / std::max(median(inBare), 1.0);
    state.counters["scintilla"] = usesScintilla() ? 1 : 0;
}
BENCHMARK(BM_Keystroke)->ArgName("start_check")->Arg(0)->Arg(1)->Iterations(60)->Unit(
    benchmark::kMillisecond);

void BM_WholeCheck(benchmark::State& state) {
    if (std::system("command -v ocamlc >/dev/null 2>&1") != 0) {
        state.SkipWithError("ocamlc is not installed");
        return;
    }
    const bool inTheMiddle = state.range(0) != 0;
    const std::u16string text = documentText(10000);
    QElapsedTimer first;
    first.start();
    Window window(text);
    window.assist().pauseMilliseconds = 0;
    window.waitForCheck();
    const double firstCheck = double(first.elapsed());
    const Pos middle = Pos(text.find(u"\nlet", text.size() / 2) + 1);
    QTemporaryDir dir;
    const std::string file = (dir.path() + QStringLiteral("/direct.ml")).toStdString();
    std::ofstream(file) << QString::fromStdU16String(text).toStdString();
    const std::string direct = "ocamlc -stop-after typing -w -a -c " + file;
    std::vector<double> ours, compiler;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        window.input().replaceText(inTheMiddle ? middle : window.input().textLength(), 0, u" ");
        window.document->tick();
        window.waitForCheck();
        ours.push_back(double(timer.elapsed()));
        timer.restart();
        if (std::system(direct.c_str()) != 0) state.SkipWithError("the compiler failed");
        compiler.push_back(double(timer.elapsed()));
    }
    state.counters["first_check_ms"] = firstCheck;
    state.counters["check_ms"] = median(ours);
    state.counters["compiler_ms"] = median(compiler);
    state.counters["ratio_to_compiler"] = median(ours) / std::max(median(compiler), 1.0);
}
BENCHMARK(BM_WholeCheck)
    ->ArgName("edit_at")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void BM_OpenCompletion(benchmark::State& state) {
    Window large(documentText(10000));
    Window empty(u"");
    large.assist().setCheckEnabled(false);
    empty.assist().setCheckEnabled(false);
    const auto open = [](Window& window) {
        window.input().replaceText(window.input().textLength(), 0, u"\nlet x = Li");
        window.document->tick();
        window.frame->activateWindow();
        QElapsedTimer timer;
        timer.start();
        window.frame->dispatchCommand(IdComplete);
        const double millis = double(timer.nsecsElapsed()) / 1e6;
        if (!window.input().completionPopup() || !window.input().completionPopup()->isVisible())
            return -1.0;
        window.input().completionPopup()->hide();
        return millis;
    };
    std::vector<double> inLarge, inEmpty;
    for (auto _ : state) {
        inEmpty.push_back(open(empty));
        inLarge.push_back(open(large));
    }
    state.counters["large_ms"] = median(inLarge);
    state.counters["empty_ms"] = median(inEmpty);
    state.counters["ratio_to_empty"] = median(inLarge) / std::max(median(inEmpty), 1e-3);
}
BENCHMARK(BM_OpenCompletion)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runQtBenchmarks(argc, argv);
}
