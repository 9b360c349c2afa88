// The OCaml indenter over the installed standard library and compiler interfaces: every file
// is indented, its tokens and line breaks survive, and indenting the result changes nothing.
// The same token comparison serves the fuzz test: a mutated phrase either keeps every token
// or is refused with the empty result.

#include "caml/Indenters.h"
#include "caml/OCamlIndentLexer.h"
#include "caml/OCamlIndenterParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace ombrexa;

namespace {

namespace fs = std::filesystem;

// The tests skip when this folder is missing, and paths relative to it name the copies written
// into the before and after trees.
const char* const libraryFolder = "/usr/lib/ocaml";

std::u16string latin1(const std::string& bytes) {
    std::u16string text;
    text.reserve(bytes.size());
    for (char c : bytes)
        text.push_back(static_cast<unsigned char>(c));
    return text;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sorting makes the order of files, and so the order of files.txt and of failures, independent of
// directory iteration. Only regular files ending in .ml or .mli are kept.
std::vector<fs::path> sourceFiles() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(libraryFolder)) {
        const auto extension = entry.path().extension();
        if (entry.is_regular_file() && (extension == ".ml" || extension == ".mli"))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Keeps the low byte of each unit, so it reverses latin1 for text whose units are all below 256.
std::string narrow(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (char16_t c : text)
        bytes.push_back(static_cast<char>(c));
    return bytes;
}

// Only space, tab, LF and CR are removed; any other character stays.
std::u16string withoutBlanks(std::u16string_view text) {
    std::u16string kept;
    for (char16_t c : text)
        if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r') kept.push_back(c);
    return kept;
}

// The defaulted == compares kind, text and line breaks. Columns are not recorded, so a token that
// only changes indentation still compares equal.
struct Token {
    OCamlToken kind;
    std::u16string text;
    int lineBreaks;
    bool operator==(const Token&) const = default;
};

// The lexer reads ocamlLexerText(text), but each token's text is sliced from text itself with
// start and length, so those offsets index text.
std::vector<Token> tokensOf(std::u16string_view text) {
    std::vector<Token> tokens;
    for (const OCamlLexToken& t : lexOCaml(ocamlLexerText(text))) {
        std::u16string tokenText(text.substr(t.start, t.length));
        // "( )" and "[ ]" may lose their inner blanks.
        if (t.kind == OCamlToken::Unit || t.kind == OCamlToken::EmptyList)
            tokenText = withoutBlanks(tokenText);
        tokens.push_back({t.kind, tokenText, t.lineBreaks});
    }
    return tokens;
}

// The first difference between the tokens of two texts, described, or empty.
std::string tokenDifference(std::u16string_view before, std::u16string_view after) {
    const auto a = tokensOf(before);
    const auto b = tokensOf(after);
    // Compares only up to the shorter list. If 5 tokens match the first 5 of 6, the loop finds
    // nothing and the count message is returned.
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] == b[i]) continue;
        std::ostringstream message;
        message << "token " << i << ": " << std::string(a[i].text.begin(), a[i].text.end())
                << " (kind " << int(a[i].kind) << ", " << a[i].lineBreaks << " breaks) became "
                << std::string(b[i].text.begin(), b[i].text.end()) << " (kind " << int(b[i].kind)
                << ", " << b[i].lineBreaks << " breaks)";
        return message.str();
    }
    if (a.size() != b.size()) return "token counts differ";
    return {};
}

std::string where(const std::string& bytes, std::size_t offset) {
    if (offset >= bytes.size()) return "at the end";
    const auto line = 1 + std::count(bytes.begin(), bytes.begin() + offset, '\n');
    const std::size_t lineStart = bytes.rfind('\n', offset);
    const std::size_t from = lineStart == std::string::npos ? 0 : lineStart + 1;
    return "line " + std::to_string(line) + ": " +
           bytes.substr(from, bytes.find('\n', offset) - from);
}

// What the compiler's parser prints of every file listed in files.txt under folder, in a few
// runs of ocamlc, or "" without a compiler. "-nopervasives" lets the library's own stdlib.ml
// be read like any other file.
std::string parsedSources(const fs::path& folder) {
    // A missing compiler yields "", which the caller takes as "skip the comparison". A failing run
    // yields a message naming its folder, so a failure in either tree shows up as a difference.
    if (std::system("command -v ocamlc > /dev/null 2>&1") != 0) return {};
    // files.txt holds relative paths, hence the cd. xargs runs ocamlc on at most 100 files at a
    // time, and all runs, errors included, write into the one parsed.txt in list order.
    const std::string command = "cd '" + folder.string() +
                                "' && xargs -a files.txt -n 100 ocamlc -nopervasives "
                                "-stop-after parsing -dsource > parsed.txt 2>&1";
    if (std::system(command.c_str()) != 0) return "ocamlc failed in " + folder.string();
    return readFile(folder / "parsed.txt");
}

TEST(OCamlIndenterLibrary, IndentsEveryFileKeepingTokensAndLineBreaksIdempotently) {
    if (!fs::is_directory(libraryFolder))
        GTEST_SKIP() << "no OCaml library in " << libraryFolder << " (setup-deps installs it)";
    // Each configuration must be accepted, keep every token and be idempotent. Only the first is
    // compared with item-by-item indentation and written to the after tree.
    const IndentOptions configurations[] = {
        {2, true, false},
        {0, false, true},
    };
    std::size_t files = 0, lines = 0, tokens = 0;
    // The files as they are and as indented, under the same names, for the compiler.
    const fs::path trees = fs::temp_directory_path() / ("ombrexa_library_" + std::to_string(::getpid()));
    std::string list;
    for (const fs::path& path : sourceFiles()) {
        const std::string bytes = readFile(path);
        const std::u16string text = latin1(bytes);
        const fs::path relative = fs::relative(path, libraryFolder);
        // The same list, one relative path per line, goes to both trees, so the compiler reads the
        // files in the same order.
        list += relative.string() + "\n";
        // Item by item, as the command line and "Indenter tout" take a file.
        const IndentedText items = indentOCamlText(text, configurations[0]);
        EXPECT_TRUE(items.refused.empty()) << path;
        for (const char* tree : {"before", "after"}) {
            fs::create_directories(trees / tree / relative.parent_path());
            // tree[0] == 'b' writes the original bytes under "before" and the narrowed
            // item-by-item result under "after".
            std::ofstream(trees / tree / relative, std::ios::binary)
                << (tree[0] == 'b' ? bytes : narrow(items.text));
        }
        ++files;
        lines += std::count(bytes.begin(), bytes.end(), '\n');
        // The last lexed element is left out of the count, just as the fuzz test treats it as the
        // end of the token list.
        tokens += lexOCaml(bytes).size() - 1;
        for (const IndentOptions& options : configurations) {
            const std::u16string result = indentOCaml(text, options);
            // An empty result means the text was refused. break skips the other configuration,
            // since the failure is already reported with the line where indenting stopped.
            if (result.empty()) {
                ADD_FAILURE() << path << " refused, "
                              << where(bytes, ocamlindent::failureOffset(text, options));
                break;
            }
            // Comparing addresses picks out the first configuration without an index.
            if (&options == &configurations[0])
                EXPECT_TRUE(result == items.text) << path << ": whole and item by item differ";
            const std::string difference = tokenDifference(text, result);
            EXPECT_EQ(difference, "") << path;
            // Indenting the output again must return it unchanged.
            EXPECT_TRUE(indentOCaml(result, options) == result) << path << " not idempotent";
        }
    }
    // Sets a floor so that a nearly empty folder cannot pass unnoticed.
    EXPECT_GT(files, 300u);
    // The compiler reads the same program from every indented file.
    std::ofstream(trees / "before" / "files.txt") << list;
    std::ofstream(trees / "after" / "files.txt") << list;
    const std::string before = parsedSources(trees / "before");
    if (!before.empty()) {
        EXPECT_EQ(parsedSources(trees / "after") == before, true)
            << "ocamlc -dsource differs: diff -r " << (trees / "before") << " " << (trees / "after");
        if (!HasFailure()) fs::remove_all(trees);
    } else {
        fs::remove_all(trees);
        std::cout << "[ skipped   ] no ocamlc: the parsed programs were not compared\n";
    }
    std::cout << "[ indented  ] " << files << " files, " << lines << " lines, " << tokens
              << " tokens\n";
}

// Mutations of real phrases: a token dropped, doubled, swapped with its neighbour or replaced
// by another from the same text. Each result either keeps every token or is empty.
TEST(OCamlIndenterLibrary, MutatedPhrasesKeepTheirTokensOrAreRefused) {
    if (!fs::is_directory(libraryFolder))
        GTEST_SKIP() << "no OCaml library in " << libraryFolder << " (setup-deps installs it)";
    // Each sample must exist and be non-empty, which the ASSERT enforces.
    const char* const samples[] = {"list.ml",   "hashtbl.ml", "format.ml",
                                   "array.mli", "scanf.ml",   "camlinternalFormat.ml",
                                   "seq.mli",   "stdlib.mli", "printexc.ml"};
    std::size_t kept = 0, refused = 0;
    for (const char* name : samples) {
        const std::string bytes = readFile(fs::path(libraryFolder) / name);
        ASSERT_FALSE(bytes.empty()) << name;
        const auto lexed = lexOCaml(bytes);
        // The phrases: from each item word at the start of a line to the next one.
        std::vector<std::size_t> starts;
        for (std::size_t i = 0; i + 1 < lexed.size(); ++i) {
            const OCamlToken k = lexed[i].kind;
            // Only item words at the very start of a line begin a phrase, so an indented let
            // inside a definition does not split it.
            const bool atLineStart = lexed[i].start == 0 || bytes[lexed[i].start - 1] == '\n';
            if (atLineStart &&
                (k == OCamlToken::Let || k == OCamlToken::Type || k == OCamlToken::Module ||
                 k == OCamlToken::Val || k == OCamlToken::External || k == OCamlToken::Exception))
                starts.push_back(i);
        }
        // The end index closes the last phrase, so starts[which + 1] exists for every which below
        // size() - 1. Indices are strictly increasing, so each phrase has at least one token.
        starts.push_back(lexed.size() - 1);
        // More than 10 entries means at least 10 phrases.
        ASSERT_GT(starts.size(), 10u) << name;
        // Seeding with the file size makes each file's mutations the same on every run.
        std::mt19937 random(static_cast<unsigned>(bytes.size()));
        for (int round = 0; round < 600; ++round) {
            const std::size_t which = random() % (starts.size() - 1);
            const std::size_t first = starts[which];
            // Caps a phrase at 400 tokens. With starts 120 and 900, tokens 120 to 519 are taken.
            const std::size_t last = std::min(starts[which + 1], first + 400);
            std::vector<std::string> pieces;
            for (std::size_t i = first; i < last; ++i) {
                // Each piece carries its own separator: one newline if the lexer counted any line
                // breaks before the token, otherwise one space.
                const std::string breaks = lexed[i].lineBreaks ? "\n" : " ";
                pieces.push_back(breaks + bytes.substr(lexed[i].start, lexed[i].length));
            }
            // Applies one to three mutations.
            const int mutations = 1 + static_cast<int>(random() % 3);
            for (int m = 0; m < mutations; ++m) {
                const std::size_t at = random() % pieces.size();
                switch (random() % 4) {
                case 0:
                    // The last piece is never erased, so random() % pieces.size() below never
                    // divides by zero.
                    if (pieces.size() > 1) pieces.erase(pieces.begin() + static_cast<long>(at));
                    break;
                case 1:
                    pieces.insert(pieces.begin() + static_cast<long>(at), pieces[at]);
                    break;
                case 2:
                    if (at + 1 < pieces.size()) std::swap(pieces[at], pieces[at + 1]);
                    break;
                default: {
                    // The replacement may come from anywhere in the file, except the final end
                    // element, and is preceded by a space.
                    const auto& other = lexed[random() % (lexed.size() - 1)];
                    pieces[at] = " " + bytes.substr(other.start, other.length);
                }
                }
            }
            std::string phrase;
            for (const auto& piece : pieces)
                phrase += piece;
            // Every mutated phrase ends with ";;".
            phrase += " ;;";
            const std::u16string text = latin1(phrase);
            // Uses default options. Refused phrases are only counted. For kept ones the ASSERT
            // stops at the first lost token and shows the phrase.
            const std::u16string result = indentOCaml(text, {});
            if (result.empty()) {
                ++refused;
                continue;
            }
            ++kept;
            ASSERT_EQ(tokenDifference(text, result), "") << phrase;
        }
    }
    std::cout << "[ mutated   ] " << kept << " indented, " << refused << " refused\n";
    // The split between kept and refused is printed but not constrained; only that some rounds ran
    // is checked.
    EXPECT_GT(kept + refused, 0u);
}

} // namespace
