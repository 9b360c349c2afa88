// The OCaml indenter: over the installed standard library, against `ocp-indent` over the same
// files in the same run; and the cost of nesting, each construct nested 5 to 40 deep, which
// must grow linearly, and 10 000 deep. bench/run_ocaml_indent.sh installs `ocp-indent` and runs this.

#include "ExternalPrograms.h"
#include "caml/Indenters.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace ombrexa;

namespace {

namespace fs = std::filesystem;
using bench::findProgram;
using bench::runQuietly;

const char* const libraryFolder = "/usr/lib/ocaml";

std::vector<fs::path> libraryFiles() {
    std::vector<fs::path> files;
    if (!fs::is_directory(libraryFolder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(libraryFolder)) {
        const auto extension = entry.path().extension();
        if (entry.is_regular_file() && (extension == ".ml" || extension == ".mli"))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::u16string readLatin1(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::u16string text;
    text.reserve(bytes.size());
    for (char c : bytes)
        text.push_back(static_cast<unsigned char>(c));
    return text;
}

// The processor time that ended children have used so far, in milliseconds. On a busy
// machine the wall clock counts the waits too; this counts only the child's own work.
double childProcessorMs() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void BM_IndentLibrary_Ombrexa(benchmark::State& state) {
    const auto files = libraryFiles();
    if (files.empty()) return state.SkipWithError("no OCaml library installed");
    std::vector<std::u16string> texts;
    std::size_t bytes = 0;
    for (const auto& f : files) {
        texts.push_back(readLatin1(f));
        bytes += texts.back().size();
    }
    const IndentOptions options;
    for (auto _ : state) {
        for (const auto& text : texts) {
            auto result = indentOCaml(text, options);
            if (result.empty()) return state.SkipWithError("a library file was refused");
            benchmark::DoNotOptimize(result);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(BM_IndentLibrary_Ombrexa)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same files through `ocp-indent`, one process for all of them, its output discarded.
void BM_IndentLibrary_OcpIndent(benchmark::State& state) {
    const auto files = libraryFiles();
    const std::string program = findProgram("ocp-indent");
    if (files.empty()) return state.SkipWithError("no OCaml library installed");
    if (program.empty()) return state.SkipWithError("ocp-indent not installed");
    std::vector<std::string> arguments;
    std::size_t bytes = 0;
    for (const auto& f : files) {
        arguments.push_back(f.string());
        bytes += fs::file_size(f);
    }
    const double before = childProcessorMs();
    for (auto _ : state)
        benchmark::DoNotOptimize(runQuietly(program, arguments));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["child_cpu_ms"] =
        (childProcessorMs() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_IndentLibrary_OcpIndent)->Unit(benchmark::kMillisecond)->UseRealTime();

// What `ocp-indent` costs before any work: one process on one tiny file. Subtracted from the
// figure above, it leaves the indentation work alone.
void BM_IndentLibrary_OcpIndentStartOnly(benchmark::State& state) {
    const std::string program = findProgram("ocp-indent");
    if (program.empty()) return state.SkipWithError("ocp-indent not installed");
    const fs::path tiny = fs::temp_directory_path() / "ombrexa_bench_tiny.ml";
    std::ofstream(tiny) << "let x = 1\n";
    const double before = childProcessorMs();
    for (auto _ : state)
        benchmark::DoNotOptimize(runQuietly(program, {tiny.string()}));
    state.counters["child_cpu_ms"] =
        (childProcessorMs() - before) / static_cast<double>(state.iterations());
    fs::remove(tiny);
}
BENCHMARK(BM_IndentLibrary_OcpIndentStartOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string repeat(const std::string& s, std::int64_t n) {
    std::string all;
    for (std::int64_t i = 0; i < n; ++i)
        all += s;
    return all;
}

// Each construct nested n deep, one level per line.
std::string nested(int construct, std::int64_t n) {
    switch (construct) {
    case 0:
        return "let x =\n" + repeat("f (\n", n) + "1" + repeat(")", n) + ";;";
    case 1:
        return "let f =\n" + repeat("fun x ->\n", n) + "x;;";
    case 2:
        return "let f x =\n" + repeat("match x with\n| A ->\n", n) + "0" + repeat("\n| _ -> 1", n) +
               ";;";
    case 3:
        return "let f () =\n" + repeat("let x = g 1 in\n", n) + "x;;";
    case 4:
        return "let f () =\n" + repeat("begin\n", n) + "g ()" + repeat("\nend", n) + ";;";
    case 5:
        return "module M = struct\n" + repeat("module M = struct\n", n) + "let x = 1\n" +
               repeat("end\n", n) + "end;;";
    case 6:
        return "let r =\n" + repeat("{ a = 1; b =\n", n) + "0" + repeat(" }", n) + ";;";
    default:
        return "let v =\n" + repeat("if c then\n", n) + "0" + repeat("\nelse 1", n) + ";;";
    }
}

const char* const constructNames[] = {"paren", "fun",    "match",  "let_in",
                                      "begin", "module", "record", "if_else"};

void nesting(benchmark::State& state, int construct) {
    const std::string text8 = nested(construct, state.range(0));
    const std::u16string text(text8.begin(), text8.end());
    const IndentOptions options;
    for (auto _ : state) {
        auto result = indentOCaml(text, options);
        if (result.empty()) return state.SkipWithError("refused");
        benchmark::DoNotOptimize(result);
    }
    state.SetComplexityN(state.range(0));
}

// Ten thousand levels of a construct, one per line, through the whole-text indentation the
// command line uses: indented, or refused with the level and line reached. Counter "refused"
// says which.
void deepNesting(benchmark::State& state, int construct) {
    const std::string text8 = nested(construct, 10000);
    const std::u16string text(text8.begin(), text8.end());
    const IndentOptions options;
    std::size_t refused = 0;
    for (auto _ : state) {
        auto result = indentOCamlText(text, options);
        refused = result.refused.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["refused"] = static_cast<double>(refused);
}

} // namespace

int main(int argc, char** argv) {
    for (int construct = 0; construct < 8; ++construct)
        benchmark::RegisterBenchmark(
            (std::string("BM_Nesting10000_") + constructNames[construct]).c_str(),
            [construct](benchmark::State& state) { deepNesting(state, construct); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    // One family per construct, 5 to 40 levels, with the fitted growth of each.
    for (int construct = 0; construct < 8; ++construct)
        benchmark::RegisterBenchmark(
            (std::string("BM_Nesting_") + constructNames[construct]).c_str(),
            [construct](benchmark::State& state) { nesting(state, construct); })
            ->RangeMultiplier(2)
            ->Range(5, 40)
            ->Unit(benchmark::kMicrosecond)
            ->Complexity(benchmark::oN);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
