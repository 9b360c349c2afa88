// The real Caml Light 0.82 toplevel judges the Caml Light indenter: a phrase it accepts is
// still accepted once indented, with the same answer.

#include "caml/Indenters.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

using namespace ombrexa;

namespace {

namespace fs = std::filesystem;

// The installation this test runs; when its camlrun is missing the test skips rather than fails.
const fs::path camlLight = "/work/shared/caml-light";

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each byte becomes one UTF-16 unit and each unit is cut back to one byte, so a byte such as 0xE9
// goes in as U+00E9 and comes out as 0xE9 again.
std::string indented(const std::string& text) {
    std::u16string wide;
    for (char c : text)
        wide.push_back(static_cast<unsigned char>(c));
    std::string bytes;
    for (char16_t c : indentCamlLight(wide, IndentOptions{2, false, false}))
        bytes.push_back(static_cast<char>(c));
    return bytes;
}

// Everything the toplevel writes for the phrases of text, errors included.
std::string answers(const std::string& text) {
    // The process id keeps concurrent test runs from sharing the input file; the output is written
    // beside it.
    const fs::path input = fs::temp_directory_path() / ("ombrexa-cl-" + std::to_string(getpid()));
    std::ofstream(input, std::ios::binary) << text;
    const fs::path output = input.string() + ".out";
    const std::string lib = (camlLight / "lib" / "caml-light").string();
    // Single quotes keep each path whole for the shell, and 2>&1 folds error messages into the
    // text that is compared.
    const std::string command = "'" + (camlLight / "bin" / "camlrun").string() + "' '" + lib +
                                "/camltop' -stdlib '" + lib + "' -lang fr <'" + input.string() +
                                "' >'" + output.string() + "' 2>&1";
    // The exit status is not looked at: a toplevel that did not start shows up as a missing banner
    // in the checks below.
    std::system(command.c_str());
    std::string printed = readFile(output);
    fs::remove(input);
    fs::remove(output);
    return printed;
}

} // namespace

TEST(CamlLightIndenterE2E, AnAcceptedPhraseIsAcceptedAfterIndentationWithTheSameAnswer) {
    if (!fs::exists(camlLight / "bin" / "camlrun"))
        GTEST_SKIP() << "no Caml Light toplevel in " << camlLight;
    const fs::path fixtures = fs::path(OMBREXA_SOURCE_DIR) / "tests" / "fixtures" / "caml_light";
    struct Case {
        const char* what;
        std::string phrases;
    };
    const Case cases[] = {
        {"operators glued to =", "let prefix =/ x y = x = y;;\nlet eq = prefix =/;;\n"
                                 "eq 1 1;;\nlet same = prefix ==;;\nsame [1] [1];;\n"},
        {"operators with dots and bangs", "let prefix =. x y = x;;\nprefix =.;;\n"
                                          "let x = ref 3 in !x;;\n"},
        {"type variables", "let f (x : 'a list) = x;;\nlet g (x : ' a) = x;;\n"
                           "type ('a, 'b) pair = P of 'a * 'b;;\n"},
        {"a string in a comment", "let x =\n(* \"*)\" *)\n1;;\n"},
        {"rational numbers", readFile(fixtures / "rationals.ml")},
        {"stream parsers", readFile(fixtures / "streams.ml")},
        {"records, vectors and loops", readFile(fixtures / "bank.ml")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = answers(c.phrases);
        // Without the banner the rest would compare empty or foreign output, so the test stops
        // here.
        ASSERT_NE(before.find("Caml Light version 0.82"), std::string::npos) << before;
        EXPECT_NE(before.find(" = "), std::string::npos) << before;
        // "Erreur" and "Entr" begin the French error reports, so the unindented phrases must be
        // accepted before indenting is judged.
        EXPECT_EQ(before.find("Erreur"), std::string::npos) << before;
        EXPECT_EQ(before.find("Entr"), std::string::npos) << before;
        // The whole transcript, banner and answers, must match byte for byte.
        EXPECT_EQ(answers(indented(c.phrases)), before);
    }
}
