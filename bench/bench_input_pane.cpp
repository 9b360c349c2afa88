// The input pane's hot paths: the change detection that runs on every 5 ms tick,
// one keystroke in a large text, and opening a large source file.

#include "QtBenchmarkMain.h"
#include "base/TextCodec.h"
#include "panes/CInput.h"
#include "panes/EditorControl.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using namespace ombrexa;

namespace {

// Caml-looking text of about `size` units, lines ending in "\r" as the
// text-edit control holds them.
std::u16string sourceText(std::size_t size) {
    const std::u16string line =
        u"let rec longueur = function [] -> 0 | _ :: reste -> 1 + longueur reste;;\r";
    std::u16string text;
    text.reserve(size + line.size());
    while (text.size() < size)
        text += line;
    text.resize(size);
    return text;
}

std::unique_ptr<CInput> paneWith(const std::u16string& text,
                                 std::unique_ptr<EditorControl> control = nullptr) {
    auto pane = std::make_unique<CInput>(nullptr, control ? std::move(control)
                                                          : createTextEditControl(nullptr));
    pane->replaceRange(0, 0, text, 0);
    pane->detectChange();
    pane->undoHistory.resumeRecording();
    return pane;
}

// (a) A tick that finds nothing changed: must not depend on the text's size.
void BM_DetectChangeIdle(benchmark::State& state) {
    auto pane = paneWith(sourceText(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(pane->detectChange());
}
BENCHMARK(BM_DetectChangeIdle)->Arg(1 << 10)->Arg(1 << 20);

// (b) One character typed at the start of a 1 MB text, then the tick that
// detects it and records it in the undo history. The text-edit control's own
// insertion is part of the measure.
void typeAtStartOfLargeText(benchmark::State& state, std::unique_ptr<EditorControl> control) {
    if (!control) {
        state.SkipWithError("no Scintilla plugin beside the program");
        return;
    }
    auto pane = paneWith(sourceText(1 << 20), std::move(control));
    const std::u16string key = u"x";
    for (auto _ : state) {
        pane->editorControl().replaceRange(0, 0, key, 0);
        benchmark::DoNotOptimize(pane->detectChange());
        // The character goes again, untimed: a first line that grew by one
        // character per iteration would make the control's layout of that line,
        // and with it the number of iterations run, the measure.
        state.PauseTiming();
        pane->editorControl().replaceRange(0, key.size(), u"", 0);
        pane->detectChange();
        state.ResumeTiming();
    }
    state.counters["entries"] = static_cast<double>(pane->undoHistory.entryCount());
}

void BM_TypeAtStartOfLargeText(benchmark::State& state) {
    typeAtStartOfLargeText(state, createTextEditControl(nullptr));
}
BENCHMARK(BM_TypeAtStartOfLargeText)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// The same with the Scintilla control, when its plugin stands beside the program.
void BM_TypeAtStartOfLargeTextScintilla(benchmark::State& state) {
    typeAtStartOfLargeText(state, createScintillaControl(nullptr));
}
BENCHMARK(BM_TypeAtStartOfLargeTextScintilla)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// (c) Opening a 5 MB source file: the pane's loadFile (read, detect, decode,
// into the control) against the control's own load of the same decoded text.
struct LargeFile {
    LargeFile() {
        std::u16string text = sourceText(5 << 20);
        text.replace(4, 8, u"é_longue"); // one high byte so that detection has work
        bytes = encodeText(text, TextEncoding::Win);
        path = dir.filePath(QStringLiteral("large.ml"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(bytes.data(), qint64(bytes.size()));
        decoded = text;
    }
    QTemporaryDir dir;
    QString path;
    std::string bytes;
    std::u16string decoded;
};

LargeFile& largeFile() {
    static LargeFile file;
    return file;
}

void BM_OpenLargeFileThroughPane(benchmark::State& state) {
    LargeFile& file = largeFile();
    for (auto _ : state) {
        state.PauseTiming();
        auto pane = std::make_unique<CInput>(nullptr, createTextEditControl(nullptr));
        state.ResumeTiming();
        TextEncoding encoding = TextEncoding::Utf8;
        if (!pane->loadFile(file.path, true, encoding)) state.SkipWithError("load failed");
        state.PauseTiming();
        pane.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.bytes.size()));
}
BENCHMARK(BM_OpenLargeFileThroughPane)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenLargeFileControlOnly(benchmark::State& state) {
    LargeFile& file = largeFile();
    for (auto _ : state) {
        state.PauseTiming();
        auto control = createTextEditControl(nullptr);
        state.ResumeTiming();
        control->replaceRange(0, 0, file.decoded, 0);
        state.PauseTiming();
        control.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.bytes.size()));
}
BENCHMARK(BM_OpenLargeFileControlOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    return runQtBenchmarks(argc, argv);
}
