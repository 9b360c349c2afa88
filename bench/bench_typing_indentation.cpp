// Entrée with the indentation as the user types, against plain Entrée (the
// blanks of the line before copied), in a 10 000-line source without ";;" as a
// modern OCaml file is written: the real main window and document window,
// shown, with the control of the run (the Scintilla plugin when it loads).

#include "../tests/gui/FakeDialogs.h"
#include "QtBenchmarkMain.h"

#include "app/CFrame.h"
#include "document/CChildFrame.h"
#include "panes/CInput.h"
#include "resources/CommandIds.h"

#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using namespace ombrexa;

namespace {

// About 10 000 lines: top-level functions of ten lines each, unindented as
// a learner types them.
std::u16string modernSource(const std::u16string& lineEnd) {
    std::u16string text;
    for (int i = 0; i < 1000; ++i) {
        const std::u16string n = QString::number(i).toStdU16String();
        for (const char16_t* line :
             {u"let rec f", u" x acc =", u"match x with", u"| [] -> List.rev acc",
              u"| y :: rest ->", u"let z = y * 2 + 1 in", u"if z > 10 then f", u" rest (z :: acc)",
              u"else f", u" rest acc"}) {
            std::u16string piece = line;
            if (piece == u"let rec f" || piece == u"if z > 10 then f" || piece == u"else f")
                piece += n;
            text += piece + lineEnd;
        }
    }
    return text;
}

// Entrée at the end of "match x with" in the middle of the file, then the
// document's tick; the new line is taken back untimed.
void enterInTheMiddle(benchmark::State& state) {
    const bool indent = state.range(0) != 0;
    const bool ocaml = state.range(1) != 0;
    QTemporaryDir dir;
    FakeDialogs dialogs;
    auto frame = std::make_unique<CFrame>(dialogs, dir.path() + u'/', ToplevelKind::OCaml);
    frame->settings.startAtOnce = false;
    frame->settings.toplevelKind = ocaml ? ToplevelKind::OCaml : ToplevelKind::CamlLight;
    frame->settings.useOCamlIndenter = ocaml;
    frame->settings.indentWhileTyping = indent;
    frame->resize(1024, 768);
    frame->show();
    frame->dispatchCommand(IdNew);
    QCoreApplication::processEvents();
    CChildFrame* document = frame->activeDocument();
    CInput& input = document->inputPane();
    const std::u16string text = modernSource(input.newline());
    input.replaceRange(0, 0, text, 0);
    document->tick();
    const std::u16string target = u"match x with" + input.newline() + u"| [] -> List.rev acc";
    // The 500th function's match.
    Pos at = 0;
    for (int i = 0; i < 500; ++i)
        at = text.find(target, at) + 1;
    const Pos caret = at - 1 + 12;
    input.widget()->setFocus();
    Pos inserted = 0;
    for (auto _ : state) {
        input.setSelection(caret, caret);
        QTest::keyClick(input.widget(), Qt::Key_Return);
        document->tick();
        state.PauseTiming();
        inserted = input.getSelection().first - caret;
        input.replaceRange(caret, inserted, u"", 0);
        document->tick();
        state.ResumeTiming();
    }
    state.counters["column"] = double(inserted) - double(input.newline().size());
    state.counters["scintilla"] = usesScintilla() ? 1 : 0;
    frame->quitting = true;
}

void BM_Enter(benchmark::State& state) {
    enterInTheMiddle(state);
}
BENCHMARK(BM_Enter)
    ->ArgNames({"indent", "ocaml"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    return runQtBenchmarks(argc, argv);
}
