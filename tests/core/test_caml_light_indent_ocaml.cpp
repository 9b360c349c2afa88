// The Caml Light indenter over OCaml text: every .ml and .mli file of the installed OCaml
// library, indented by it, parses to the same program as before. OCaml's own parser is the
// judge: `ocamlc -stop-after parsing -dsource` prints the parsed program, doc comments included,
// and the two prints must be equal. One ocamlc run reads all the originals and one all the
// indented copies; only when the two prints differ is each file run on its own, to name it.

#include "caml/CamlLightIndentLexer.h"
#include "caml/Indenters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

using namespace ombrexa;

namespace {

namespace fs = std::filesystem;

const char* const libraryFolder = "/usr/lib/ocaml";
const char* const compiler = "/usr/bin/ocamlc";

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::u16string latin1(const std::string& bytes) {
    std::u16string text;
    text.reserve(bytes.size());
    for (char c : bytes)
        text.push_back(static_cast<unsigned char>(c));
    return text;
}

std::string bytesOf(const std::u16string& text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (char16_t c : text)
        bytes.push_back(static_cast<char>(c));
    return bytes;
}

std::string quoted(const fs::path& path) {
    std::string q = "'";
    for (char c : path.string())
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// What ocamlc prints of the parsed files, run in folder on the relative paths given. Without
// -nopervasives it would look for the standard library while compiling its own Stdlib.
std::string parsedSource(const fs::path& folder, const std::vector<fs::path>& files) {
    const fs::path listing = folder / "parsed.txt";
    std::string command = "cd " + quoted(folder) + " && " + compiler +
                          " -c -stop-after parsing -dsource -w -a -nopervasives";
    for (const fs::path& file : files)
        command += " " + quoted(file);
    command += " >/dev/null 2>" + quoted(listing);
    const int status = std::system(command.c_str());
    std::string printed = readFile(listing);
    if (status != 0) printed += "\n(ocamlc failed)";
    fs::remove(listing);
    return printed;
}

struct TempFolder {
    fs::path path;
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "ombrexa-clocaml-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

} // namespace

TEST(CamlLightIndenterOnOCaml, TheInstalledLibraryParsesToTheSameProgram) {
    if (!fs::exists(compiler) || !fs::is_directory(libraryFolder))
        GTEST_SKIP() << "no OCaml compiler in /usr/bin or library in " << libraryFolder
                     << " (scripts/setup-deps.sh installs ocaml-nox)";
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(libraryFolder)) {
        const auto extension = entry.path().extension();
        if (entry.is_regular_file() && (extension == ".ml" || extension == ".mli"))
            files.push_back(fs::relative(entry.path(), libraryFolder));
    }
    std::sort(files.begin(), files.end());
    ASSERT_GT(files.size(), 100u);

    TempFolder original, indented;
    std::size_t tokens = 0;
    for (const fs::path& file : files) {
        const std::string bytes = readFile(libraryFolder / file);
        writeFile(original.path / file, bytes);
        writeFile(indented.path / file,
                  bytesOf(indentCamlLight(latin1(bytes), IndentOptions{2, false, false})));
        tokens += camlLightTokens(bytes).size() - 1;
    }
    std::cout << files.size() << " files, " << tokens << " tokens of the Caml Light indenter\n";

    const std::string before = parsedSource(original.path, files);
    ASSERT_EQ(before.find("(ocamlc failed)"), std::string::npos) << before.substr(0, 2000);
    if (parsedSource(indented.path, files) == before) return;
    for (const fs::path& file : files)
        EXPECT_EQ(parsedSource(indented.path, {file}), parsedSource(original.path, {file}))
            << file;
}
