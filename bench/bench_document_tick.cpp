// One 5 ms tick of the active document window when nothing changed: colours
// compared, change detection, phrase highlight, status, toplevel service. It
// must not grow with the size of the text.

#include "../tests/gui/FakeDialogs.h"
#include "QtBenchmarkMain.h"

#include "app/CFrame.h"
#include "document/CChildFrame.h"
#include "panes/CInput.h"
#include "resources/CommandIds.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace ombrexa;

namespace {

std::u16string sourceText(std::size_t size) {
    const std::u16string line =
        u"let rec longueur = function [] -> 0 | _ :: reste -> 1 + longueur reste;;\n";
    std::u16string text;
    while (text.size() < size)
        text += line;
    text.resize(size);
    return text;
}

void BM_IdleTick(benchmark::State& state) {
    QTemporaryDir dir;
    FakeDialogs dialogs;
    CFrame frame(dialogs, dir.path() + u'/', ToplevelKind::OCaml);
    frame.settings.startAtOnce = false;
    frame.show();
    frame.dispatchCommand(IdNew);
    CChildFrame* document = frame.activeDocument();
    document->inputPane().replaceText(0, 0, sourceText(std::size_t(state.range(0))));
    document->tick(); // takes the new text in once
    document->tick();
    for (auto _ : state)
        document->tick();
    frame.quitting = true;
}
BENCHMARK(BM_IdleTick)->Arg(1 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return runQtBenchmarks(argc, argv);
}
