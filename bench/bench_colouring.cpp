// Syntax colouring costs: one character typed in the middle of a 10 000-line
// file (the colourer's update and refresh), the whole keystroke on a 1 MB text
// on both controls, what the colourer holds for a 5 MB file as the view goes to
// its end and back, and colouring a 1 MB file from scratch against the
// Scintilla control's own built-in Caml lexer on the same text.

#include "QtBenchmarkMain.h"
#include "base/TextCodec.h"
#include "caml/SyntaxColourer.h"
#include "panes/CInput.h"
#include "panes/EditorControl.h"
#include "panes/InputColourer.h"
#include "panes/PaneHost.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

using namespace ombrexa;

namespace {

class BenchHost : public PaneHost {
  public:
    int tabSize() const override { return 8; }
    bool syntaxColouring() const override { return true; }
    QFont inputFont() const override { return QFont("Courier New", 10); }
    QFont outputFont() const override { return QFont("Courier New", 10); }
    std::vector<Colour> inputColourSlots() const override {
        return {0x000000, 0x7F7F7F, 0x326496, 0xFF0000, 0x7F007F,
                0x0000FF, 0x236E23, 0xD2FFBE, 0xE6FAFA, 0xFF0000};
    }
    std::vector<Colour> outputColourSlots() const override { return {0, 0xFF0000, 0xFF}; }
    Colour selectionBackground() const override { return 0xFFBE82; }
    bool darkMode() const override { return false; }
    void paneFocused(CRichEdit*) override {}
    void undoLabelsChanged() override {}
    void sendFromKeypad() override {}
};

// Caml source of every kind of token, repeated: 4 lines per block.
std::string sourceBytes(std::size_t size, bool phrases = true) {
    const std::string block =
        std::string("let rec longueur = function [] -> 0 | _ :: reste -> 1 + longueur reste") +
        (phrases ? ";;\n" : "\n") +
        "(* une remarque, avec \"une chaine\" dedans *) let s = \"texte\" ^ \"suite\"\n"
        "let x = if a <> b then 3.14e-2 else float_of_int (0x1F land 7)\n"
        "let c = '\\n' and d = `a` in begin print_char c; d end" +
        (phrases ? ";;\n" : "\n");
    std::string text;
    text.reserve(size + block.size());
    while (text.size() < size)
        text += block;
    text.resize(size);
    return text;
}

std::string linesOfSource(std::size_t lines) {
    std::string text = sourceBytes(std::size_t(80) * lines);
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && ++count == lines) return text.substr(0, i + 1);
    return text;
}

// The pane text of source bytes in the control's convention.
std::u16string paneText(const std::string& bytes, bool scintilla) {
    if (scintilla) return widenBytes(bytes);
    std::u16string text(bytes.begin(), bytes.end());
    for (auto& unit : text)
        if (unit == u'\n') unit = u'\r';
    return text;
}

struct ShownPane {
    explicit ShownPane(std::unique_ptr<EditorControl> control) {
        if (!control) return;
        window.resize(900, 700);
        pane = std::make_unique<CInput>(&host, std::move(control));
        pane->widget()->setParent(&window);
        pane->widget()->resize(900, 700);
        window.show();
    }
    void load(const std::string& bytes) {
        pane->replaceRange(0, 0, paneText(bytes, pane->usesBytes()), 0);
        pane->detectChange();
        pane->refreshColouring();
        pane->undoHistory.resumeRecording();
    }
    BenchHost host;
    QWidget window;
    std::unique_ptr<CInput> pane;
};

std::unique_ptr<EditorControl> control(bool scintilla) {
    return scintilla ? createScintillaControl(nullptr) : createTextEditControl(nullptr);
}

// The colourer as an edit listener, timed: what it costs inside the change
// detection. It takes the colourer's place in the pane's edit announcement
// while it lives.
struct TimedColourer : EditListener {
    explicit TimedColourer(CInput& pane) : pane(pane), inner(pane.syntaxColourer()) {
        pane.edits().unsubscribe(inner);
        pane.edits().subscribe(*this, CInput::ColouringStage);
    }
    ~TimedColourer() override {
        pane.edits().unsubscribe(*this);
        pane.edits().subscribe(inner, CInput::ColouringStage);
    }
    void textEdited(const TextEdit& edit) override {
        const auto begin = std::chrono::steady_clock::now();
        inner.textEdited(edit);
        spent += std::chrono::steady_clock::now() - begin;
    }
    CInput& pane;
    InputColourer& inner;
    std::chrono::steady_clock::duration spent{};
};

// (1) One character typed in the middle of a 10 000-line file, with the view
// there: update (inside the change detection) plus refresh. Manual time: only
// those two are counted.
void BM_UpdateAndRefreshOneChar(benchmark::State& state) {
    const bool scintilla = state.range(0) != 0;
    ShownPane shown(control(scintilla));
    if (!shown.pane) return state.SkipWithError("no Scintilla plugin beside the program");
    CInput& pane = *shown.pane;
    shown.load(linesOfSource(10000));
    TimedColourer hooks(pane);
    const Pos middle = pane.textLength() / 2;
    pane.setSelection(middle, middle);
    pane.refreshColouring();
    const std::u16string key = u"x";
    for (auto _ : state) {
        pane.editorControl().replaceRange(middle, 0, key, 0);
        hooks.spent = {};
        pane.detectChange();
        const auto begin = std::chrono::steady_clock::now();
        pane.refreshColouring();
        const auto refresh = std::chrono::steady_clock::now() - begin;
        state.SetIterationTime(std::chrono::duration<double>(hooks.spent + refresh).count());
        pane.editorControl().replaceRange(middle, key.size(), u"", 0);
        pane.detectChange();
        pane.refreshColouring();
    }
}
BENCHMARK(BM_UpdateAndRefreshOneChar)
    ->ArgName("scintilla")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// (2) The whole keystroke on a 1 MB text, as the user makes it: the key into the
// control, then the tick's change detection, colouring (phrase background, flash,
// visible colours) and status text. phrases:0 is a text without ";;", whose
// phrase is the whole text. The character goes again, untimed.
void BM_WholeKeystroke(benchmark::State& state) {
    const bool scintilla = state.range(0) != 0;
    ShownPane shown(control(scintilla));
    if (!shown.pane) return state.SkipWithError("no Scintilla plugin beside the program");
    CInput& pane = *shown.pane;
    shown.load(sourceBytes(1 << 20, state.range(1) != 0));
    const Pos middle = pane.textLength() / 2;
    pane.setSelection(middle, middle);
    pane.refreshColouring();
    for (auto _ : state) {
        QTest::keyClick(pane.widget(), Qt::Key_Z);
        pane.detectChange();
        pane.refreshColouring();
        benchmark::DoNotOptimize(pane.statusText());
        state.PauseTiming();
        QTest::keyClick(pane.widget(), Qt::Key_Backspace);
        pane.detectChange();
        pane.refreshColouring();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WholeKeystroke)
    ->ArgNames({"scintilla", "phrases"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// (4) What the colourer holds for a 5 MB file of short phrases in a shown
// Scintilla pane: with its top shown, after Ctrl+End, after Ctrl+Home, after
// both again and after 40 pages down and up (keys into the pane, a tick after
// each). Counters: the colourer's bytes (ranges and checkpoints, as allocated)
// as a ratio to the file's size, and the text it lexed so far.
void BM_ColourerHeldOverAViewTour(benchmark::State& state) {
    ShownPane shown(createScintillaControl(nullptr));
    if (!shown.pane) return state.SkipWithError("no Scintilla plugin beside the program");
    CInput& pane = *shown.pane;
    std::string bytes;
    for (int i = 0; bytes.size() < (5u << 20); ++i)
        bytes += "let x" + std::to_string(i) + " = " + std::to_string(i) + ";;\n";
    pane.replaceRange(0, 0, paneText(bytes, true), 0);
    pane.setSelection(0, 0);
    pane.detectChange();
    pane.refreshColouring();
    const SyntaxColourer& colourer = pane.syntaxColourer().ranges();
    const auto ratio = [&] { return double(colourer.heldBytes()) / double(bytes.size()); };
    const auto keys = [&](Qt::Key key, Qt::KeyboardModifiers modifiers, int times) {
        for (int i = 0; i < times; ++i) {
            QTest::keyClick(pane.widget(), key, modifiers);
            pane.detectChange();
            pane.refreshColouring();
        }
    };
    state.counters["top_shown"] = ratio();
    state.counters["top_lexed_kb"] = double(colourer.lexedEnd()) / 1024;
    double most = ratio();
    for (auto _ : state) {
        keys(Qt::Key_End, Qt::ControlModifier, 1);
        most = std::max(most, ratio());
        state.counters["after_end"] = ratio();
        keys(Qt::Key_Home, Qt::ControlModifier, 1);
        most = std::max(most, ratio());
        state.counters["back_home"] = ratio();
        keys(Qt::Key_PageDown, Qt::NoModifier, 40);
        keys(Qt::Key_PageUp, Qt::NoModifier, 40);
        most = std::max(most, ratio());
    }
    state.counters["most"] = most;
    state.counters["end_lexed_kb"] = double(colourer.lexedEnd()) / 1024;
}
BENCHMARK(BM_ColourerHeldOverAViewTour)->Unit(benchmark::kMillisecond)->Iterations(2);

// (5) A keystroke on a line of a million characters, as the user makes it and
// sees it: the key, the tick's work and the pane painted. line:0 is a line of
// blanks, line:1 a line of code, line:2 a short line of the same document, the
// figure the other two are compared with.
void BM_KeystrokeOnALongLine(benchmark::State& state) {
    const bool scintilla = state.range(0) != 0;
    ShownPane shown(control(scintilla));
    if (!shown.pane) return state.SkipWithError("no Scintilla plugin beside the program");
    CInput& pane = *shown.pane;
    const std::string longLine =
        state.range(1) == 1 ? sourceBytes(1000000, false) : std::string(1000000, ' ');
    std::string text = "let x = 1;;\n";
    for (char& c : std::string(longLine))
        text += c == '\n' ? ' ' : c;
    text += "\nlet y = 2;;\n";
    shown.load(text);
    const Pos at = state.range(1) == 2 ? Pos(4) : Pos(12 + 500000);
    pane.setSelection(at, at);
    pane.refreshColouring();
    pane.widget()->repaint();
    for (auto _ : state) {
        QTest::keyClick(pane.widget(), Qt::Key_A);
        pane.detectChange();
        pane.refreshColouring();
        pane.widget()->repaint();
        QApplication::processEvents();
        state.PauseTiming();
        QTest::keyClick(pane.widget(), Qt::Key_Backspace);
        pane.detectChange();
        pane.refreshColouring();
        pane.widget()->repaint();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_KeystrokeOnALongLine)
    ->ArgNames({"scintilla", "line"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Args({0, 0})
    ->Args({0, 2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// The same keystroke into the bare control, no pane work: the floor.
void BM_KeyIntoControlOnly(benchmark::State& state) {
    const bool scintilla = state.range(0) != 0;
    ShownPane shown(control(scintilla));
    if (!shown.pane) return state.SkipWithError("no Scintilla plugin beside the program");
    CInput& pane = *shown.pane;
    shown.load(sourceBytes(1 << 20));
    const Pos middle = pane.textLength() / 2;
    pane.setSelection(middle, middle);
    for (auto _ : state) {
        QTest::keyClick(pane.widget(), Qt::Key_Z);
        state.PauseTiming();
        QTest::keyClick(pane.widget(), Qt::Key_Backspace);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_KeyIntoControlOnly)
    ->ArgName("scintilla")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// (3) Colouring 1 MB from scratch. Ours: the colourer told of the whole text,
// then its coloured runs over all of it (lexing, states, slots), as printing
// and exporting ask for them.
void BM_ColourFromScratchOurs(benchmark::State& state) {
    const std::string bytes = sourceBytes(1 << 20);
    for (auto _ : state) {
        ByteColourerText text(bytes);
        SyntaxColourer colourer(text);
        colourer.update(0, 0, bytes.size(), false, false);
        benchmark::DoNotOptimize(colourer.colouredRuns(0, bytes.size()).size());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ColourFromScratchOurs)->Unit(benchmark::kMillisecond)->Repetitions(5);

// Ours in the pane: the text arrives in a shown Scintilla pane, its change is
// detected (update) and the view painted (refresh), as after opening a file.
void BM_ColourFromScratchOursInPane(benchmark::State& state) {
    const std::string bytes = sourceBytes(1 << 20);
    for (auto _ : state) {
        state.PauseTiming();
        ShownPane shown(createScintillaControl(nullptr));
        if (!shown.pane) return state.SkipWithError("no Scintilla plugin beside the program");
        shown.pane->editorControl().replaceRange(0, 0, widenBytes(bytes), 0);
        state.ResumeTiming();
        shown.pane->detectChange();
        shown.pane->refreshColouring();
        state.PauseTiming();
        shown.pane.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ColourFromScratchOursInPane)->Unit(benchmark::kMillisecond)->Repetitions(5);

// The Scintilla control's own Caml lexer styling the same text in full.
void BM_ColourFromScratchScintillaCamlLexer(benchmark::State& state) {
    const std::string bytes = sourceBytes(1 << 20);
    for (auto _ : state) {
        state.PauseTiming();
        QsciScintilla editor;
        editor.SendScintilla(QsciScintillaBase::SCI_SETLEXERLANGUAGE, 0UL, "caml");
        if (editor.SendScintilla(QsciScintillaBase::SCI_GETLEXER) != QsciScintillaBase::SCLEX_CAML)
            return state.SkipWithError("the Scintilla control has no Caml lexer");
        editor.SendScintilla(QsciScintillaBase::SCI_SETKEYWORDS, 0UL,
                             "and as begin do done else end if in let match rec then with");
        editor.SendScintilla(QsciScintillaBase::SCI_SETTEXT, 0UL, bytes.c_str());
        state.ResumeTiming();
        editor.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
        state.PauseTiming();
        const long styled = editor.SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED);
        if (styled != long(bytes.size())) state.SkipWithError("the text was not styled in full");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ColourFromScratchScintillaCamlLexer)->Unit(benchmark::kMillisecond)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    return runQtBenchmarks(argc, argv);
}
