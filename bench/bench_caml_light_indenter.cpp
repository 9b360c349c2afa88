// The Caml Light indenter: over a 10 000-line program against `ocp-indent` over the same text
// in the same run; and how the cost grows with nesting, 5 to 40 nested constructs and 1 000
// to 100 000 nested brackets, which must be linear. bench/run_caml_light_indent.sh installs
// `ocp-indent` and runs this.

#include "ExternalPrograms.h"
#include "caml/Indenters.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace ombrexa;

namespace {

namespace fs = std::filesystem;
using bench::findProgram;
using bench::runQuietly;

// A block of code that reads the same in Caml Light and in OCaml, so that both indenters
// see one program; `N` is replaced by the block's number.
const char* const block = R"(let rec insertN x = function
    [] -> [x]
  | y :: l as m -> if x <= y then x :: m else y :: insertN x l;;

let rec sortN = function
    [] -> []
  | x :: l -> insertN x (sortN l);;

type shapeN = Circle of float | Rectangle of float * float;;

type accountN = { owner : string; mutable balance : int };;

let areaN s =
  match s with
    Circle r -> 3.14 *. r *. r
  | Rectangle (w, h) -> w *. h;;

let depositN account amount =
  if amount <= 0 then failwith "deposit"
  else begin
    account.balance <- account.balance + amount;
    account.balance
  end;;

let sumN v =
  let total = ref 0 in
  for i = 0 to vect_length v - 1 do
    total := !total + v.(i)
  done;
  !total;;

let countN n =
  let i = ref n in
  while !i > 0 do
    decr i
  done;
  let a = 1 in
  let b = 2 in
  a + b;;

let safe_divN a b =
  try a / b with
    Division_by_zero -> 0;;

)";

std::string program(std::size_t lines) {
    std::string text;
    std::size_t count = 0;
    for (int n = 0; count < lines; ++n) {
        std::string piece = block;
        for (std::size_t at = piece.find('N'); at != std::string::npos; at = piece.find('N', at))
            piece.replace(at, 1, std::to_string(n));
        for (char c : piece)
            if (c == '\n' && ++count == lines) break;
        text += piece;
    }
    return text;
}

std::u16string widen(const std::string& bytes) {
    return std::u16string(bytes.begin(), bytes.end());
}

constexpr std::size_t programLines = 10000;

// The indenter over the whole program, text in and text out, as one call.
void BM_CamlLightIndenter_Program(benchmark::State& state) {
    const std::u16string text = widen(program(programLines));
    const IndentOptions options{2, false, false};
    for (auto _ : state)
        benchmark::DoNotOptimize(indentCamlLight(text, options));
    state.counters["lines"] = double(programLines);
}
BENCHMARK(BM_CamlLightIndenter_Program)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same text through `ocp-indent`, a child process per run, timed from start to exit.
void BM_OcpIndent_Program(benchmark::State& state) {
    const std::string ocpIndent = findProgram("ocp-indent");
    if (ocpIndent.empty()) {
        state.SkipWithError("ocp-indent missing: run bench/run_caml_light_indent.sh");
        return;
    }
    const fs::path file = fs::temp_directory_path() / "ombrexa-bench-indent.ml";
    std::ofstream(file, std::ios::binary) << program(programLines);
    for (auto _ : state) {
        if (runQuietly(ocpIndent, {file.string()}) != 0) {
            state.SkipWithError("ocp-indent failed");
            break;
        }
    }
    fs::remove(file);
    state.counters["lines"] = double(programLines);
}
BENCHMARK(BM_OcpIndent_Program)->Unit(benchmark::kMillisecond)->UseRealTime();

// A function whose body nests `match`, `if`, `begin` and `let ... in` level after level, each
// on lines of its own: the indenter's cost for N levels, with a fixed amount of code per
// level.
std::u16string nestedLevels(int levels) {
    std::string text = "let f x =\n";
    for (int i = 0; i < levels; ++i) {
        switch (i % 4) {
        case 0:
            text += "match x with\n| 0 -> 1\n| _ ->\n";
            break;
        case 1:
            text += "if x > 0 then\nx\nelse\n";
            break;
        case 2:
            text += "begin\nprint_int x;\n";
            break;
        default:
            text += "let y = x + 1 in\n";
            break;
        }
    }
    text += "x";
    for (int i = levels; i-- > 0;)
        if (i % 4 == 2) text += "\nend";
    text += ";;\n";
    return widen(text);
}

void BM_CamlLightIndenter_NestedLevels(benchmark::State& state) {
    const std::u16string text = nestedLevels(int(state.range(0)));
    const IndentOptions options{2, true, true};
    for (auto _ : state)
        benchmark::DoNotOptimize(indentCamlLight(text, options));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CamlLightIndenter_NestedLevels)
    ->Arg(5)
    ->Arg(10)
    ->Arg(20)
    ->Arg(40)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

// N nested brackets, on one line and one per line: past the nesting bound the indenter
// falls back to writing tokens at the margin, still once each.
void BM_CamlLightIndenter_NestedBrackets(benchmark::State& state) {
    const std::size_t n = std::size_t(state.range(0));
    const bool perLine = state.range(1) != 0;
    std::u16string text;
    for (std::size_t i = 0; i < n; ++i)
        text += perLine ? u"(\n" : u"(";
    text += u"x";
    for (std::size_t i = 0; i < n; ++i)
        text += perLine ? u"\n)" : u")";
    text += u";;";
    const IndentOptions options{2, false, false};
    for (auto _ : state)
        benchmark::DoNotOptimize(indentCamlLight(text, options));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CamlLightIndenter_NestedBrackets)
    ->ArgsProduct({{1000, 10000, 100000}, {0}})
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_CamlLightIndenter_NestedBrackets)
    ->ArgsProduct({{1000, 10000, 100000}, {1}})
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
