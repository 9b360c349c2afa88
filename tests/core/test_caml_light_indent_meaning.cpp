// The Caml Light indenter never changes what a program says: the tokens of the result, as
// Caml Light reads them, are the tokens of the input. Judged by a lexer written from the
// language's rules (CamlLightReferenceLexer.h), not by the indenter's own.

#include "CamlLightReferenceLexer.h"

#include "caml/Indenters.h"

#include "base/Unicode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using namespace ombrexa;

namespace {

namespace fs = std::filesystem;

std::u16string latin1(const std::string& bytes) {
    std::u16string text;
    for (char c : bytes)
        text.push_back(static_cast<unsigned char>(c));
    return text;
}

std::string bytesOf(const std::u16string& text) {
    std::string bytes;
    for (char16_t c : text)
        bytes.push_back(static_cast<char>(c));
    return bytes;
}

std::string indent(const std::string& text, const IndentOptions& options = {2, false, false}) {
    return bytesOf(indentCamlLight(latin1(text), options));
}

::testing::AssertionResult sameTokens(const std::string& before, const std::string& after,
                                      bool apostropheLiterals = false) {
    const std::vector<std::string> a = reference::camlLightTokens(before, apostropheLiterals);
    const std::vector<std::string> b = reference::camlLightTokens(after, apostropheLiterals);
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            return ::testing::AssertionFailure()
                   << "token " << i << " \"" << a[i] << "\" became \"" << b[i] << "\"";
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << a.size() << " tokens became " << b.size();
    return ::testing::AssertionSuccess();
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const fs::path fixtures = fs::path(OMBREXA_SOURCE_DIR) / "tests" / "fixtures";

} // namespace

TEST(CamlLightReferenceLexer, ReadsAsTheToplevelDoes) {
    using V = std::vector<std::string>;
    const std::pair<std::string, V> cases[] = {
        {"let prefix =/ = eq_num;;", {"let", "prefix", "=/", "=", "eq_num", ";;"}},
        {"x=:1 !: =.: ==", {"x", "=:", "1", "!:", "=.:", "=="}},
        {"'a list__map _x", {"'", "a", "list", "__", "map", "_", "x"}},
        {"a.(i) x:=y::z 1.5e-3 0x1F 1l", {"a", ".(", "i", ")", "x", ":=", "y", "::", "z",
                                          "1.5e-3", "0x1F", "1", "l"}},
        {"`a` `\\n` `\\065` (* \"*)\" `\"` *) [< >] [| |]",
         {"`a`", "`\\n`", "`\\065`", "[<", ">]", "[|", "|]"}},
    };
    for (const auto& [text, tokens] : cases)
        EXPECT_EQ(reference::camlLightTokens(text), tokens) << text;
}

// Each case was once indented into another program (or a syntax error): it must come back
// as shown, with the same tokens.
TEST(CamlLightIndenter, KeepsEveryTokenWhole) {
    struct Case {
        const char* what;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        // An operator is never cut, and two are never glued into one.
        {"a prefix operator", "let prefix =/ = eq_num;;", "let prefix =/ = eq_num;;"},
        {"physical equality", "let eq = prefix ==;;", "let eq = prefix ==;;"},
        {"= before the colon of a declaration", "value prefix = : 'a -> 'a -> bool;;",
         "value prefix = : 'a -> 'a -> bool;;"},
        {"! before the colon", "value prefix ! : 'a ref -> 'a;;",
         "value prefix ! : 'a ref -> 'a;;"},
        {"=. before the colon", "value prefix =. : float -> float -> bool;;",
         "value prefix =. : float -> float -> bool;;"},
        {"spacing still normalised where it is safe", "let  x=1  +  f(y) ;;",
         "let x = 1 + f (y);;"},
        // OCaml text read by the Caml Light indenter.
        {"a label", "let f ~size:n = n;;", "let f ~size:n = n;;"},
        {"an extensible type", "type t =..;;", "type t =..;;"},
        {"an escaped double quote", "let c = '\\\"';;", "let c = '\\\"';;"},
        {"a hexadecimal float", "let pi = 0x1.921fb54442d18p+1;;",
         "let pi = 0x1.921fb54442d18p+1;;"},
        {"a typed integer", "let x = 1l and y = 2L and z = 3n;;",
         "let x = 1l and y = 2L and z = 3n;;"},
        {"a binding operator", "let* x = y in z;;", "let* x = y in z;;"},
        {"a quoted string keeps its lines", "let s = {|a\n   b|};;", "let s = {|a\n   b|};;"},
        // Type variables keep their quote.
        {"a type variable", "let f (x : 'a list) = x;;", "let f (x: 'a list) = x;;"},
        {"type parameters", "type ('a, 'b) pair = P of 'a * 'b;;",
         "type ('a, 'b) pair = P of 'a * 'b;;"},
        {"a spaced quote comes back to its name", "let f (x : ' a) = x;;",
         "let f (x: 'a) = x;;"},
        {"an empty object copy", "let clone o = {< >};;", "let clone o = {< >};;"},
        {"a string in a comment", "let x =\n(* \"*)\" *)\n1;;", "let x =\n  (* \"*)\" *)\n  1;;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string result = indent(c.input);
        EXPECT_EQ(result, c.expected);
        EXPECT_TRUE(sameTokens(c.input, result));
    }
}

// Every program and interface of the fixtures, whole and phrase by phrase, under every
// option: the same tokens as Caml Light reads them, and a second pass changes nothing.
TEST(CamlLightIndenter, KeepsTheTokensOfRealPrograms) {
    // The two older fixtures write character literals between apostrophes.
    std::vector<std::pair<fs::path, bool>> files = {{fixtures / "caml_light_sample.ml", true},
                                                    {fixtures / "colouring" / "sample.ml", true}};
    for (const auto& entry : fs::directory_iterator(fixtures / "caml_light"))
        files.emplace_back(entry.path(), false);
    std::size_t tokens = 0;
    for (const auto& [file, apostrophes] : files) {
        SCOPED_TRACE(file.filename().string());
        const std::string text = readFile(file);
        ASSERT_FALSE(text.empty());
        tokens += reference::camlLightTokens(text, apostrophes).size();
        for (int unit : {0, 2, 3})
            for (bool afterIn : {false, true})
                for (bool filters : {false, true}) {
                    const IndentOptions options{unit, afterIn, filters};
                    const std::string once = indent(text, options);
                    EXPECT_TRUE(sameTokens(text, once, apostrophes));
                    EXPECT_EQ(indent(once, options), once);
                    std::size_t start = 0;
                    for (std::size_t end = text.find(";;"); end != std::string::npos;
                         end = text.find(";;", end + 2)) {
                        const std::string phrase = text.substr(start, end + 2 - start);
                        EXPECT_TRUE(sameTokens(phrase, indent(phrase, options), apostrophes))
                            << phrase;
                        start = end + 2;
                    }
                }
    }
    std::cout << files.size() << " files, " << tokens << " Caml Light tokens\n";
}

// An interface keeps the layout its library writes: declarations at the margin, "and" and the
// lines of a long type one level in, and the comments that document a declaration where
// they stand, with the lines inside them.
TEST(CamlLightIndenter, LaysOutInterfaceDeclarations) {
    struct Case {
        const char* what;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"a comment under its declaration", "value hd : 'a list -> 'a\n        (* The first\n"
                                            "           element. *)\n;;",
         "value hd : 'a list -> 'a\n        (* The first\n           element. *)\n;;"},
        {"declarations joined by and",
         "value prefix = : 'a -> 'a -> bool\nand prefix @ : 'a list -> 'a list -> 'a list\n"
         "   (* doc *)\n;;",
         "value prefix = : 'a -> 'a -> bool\n  and prefix @ : 'a list -> 'a list -> 'a list\n"
         "   (* doc *)\n;;"},
        {"a type going on", "value it_list :\n('a -> 'b -> 'a) -> 'a -> 'b list -> 'a;;",
         "value it_list :\n  ('a -> 'b -> 'a) -> 'a -> 'b list -> 'a;;"},
        {"an exception", "exception Exit\n    (* Leaves a loop. *)\n;;",
         "exception Exit\n    (* Leaves a loop. *)\n;;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(indent(c.input), c.expected);
    }
    // The library-style interfaces of the fixtures come back as they are.
    for (const char* name : {"lists.mli", "ops.mli"}) {
        const std::string text = readFile(fixtures / "caml_light" / name);
        EXPECT_EQ(indent(text), text) << name;
    }
}

// Past the depth bound, the rest of the phrase stays exactly as written, the place is
// reported, and the next phrase is indented again.
TEST(CamlLightIndenter, StopsAtTheDepthBoundLeavingTheRestAsWritten) {
    std::string deep = "let x =\n";
    std::size_t stopAt = 0;
    for (int i = 0; i < 300; ++i) {
        if (i == 256) stopAt = deep.size();
        deep += "(\n";
    }
    deep += " 1";
    for (int i = 0; i < 300; ++i)
        deep += "\n    )";
    deep += ";;";
    const std::string next = "\nlet y =\n1;;";
    const IndentResult result = indentCamlLightReporting(latin1(deep + next), {2, false, false});
    EXPECT_EQ(result.stoppedAt, stopAt);
    const std::string text = bytesOf(result.text);
    const std::string rest = deep.substr(stopAt) + "\nlet y =\n  1;;";
    ASSERT_GE(text.size(), rest.size());
    EXPECT_EQ(text.substr(text.size() - rest.size()), rest);
    EXPECT_EQ(text.substr(0, 14), "let x =\n  (\n  ");
    EXPECT_TRUE(sameTokens(deep + next, text));

    // Within the bound nothing is reported.
    EXPECT_EQ(indentCamlLightReporting(u"let x =\n(((1)));;", {2, false, false}).stoppedAt,
              std::u16string::npos);
}
