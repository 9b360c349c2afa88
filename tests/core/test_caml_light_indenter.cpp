/*
 * Tests indentCamlLight, the Caml Light indenter, on UTF-16 text: fixed inputs with their expected
 * layout for given options, spacing that is normalised, empty results, units beyond Latin-1, a
 * real fixture program, fuzzed token soup, and very deep or very large inputs. Most tests check
 * two properties rather than exact text. The first is that tokenLines, built from
 * camlLightLexerText and camlLightTokens, yields the same token texts, kinds and line-break counts
 * before and after indenting, as compared by keepsTokens. The second is that indenting the result
 * again changes nothing.
 */
#include "caml/CamlLightIndentLexer.h"
#include "caml/Indenters.h"

#include "base/Unicode.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace ombrexa;

namespace {

std::u16string u16(const std::string& s) {
    return utf8ToUtf16(s);
}

std::string u8(const std::u16string& s) {
    return utf16ToUtf8(s);
}

// Builds options from the indent unit, the let-in flag and the filters flag; the cases below show
// that a unit of 0 indents with tabs.
IndentOptions spaces(int unit, bool afterIn = false, bool filters = false) {
    return IndentOptions{unit, afterIn, filters};
}

// Round-trips through UTF-16 so that table cases can be written as plain UTF-8 literals.
std::string indent(const std::string& text, const IndentOptions& options) {
    return u8(indentCamlLight(u16(text), options));
}

// The tokens of a text with the line breaks before each: what the indenter
// must keep whatever else it changes.
struct TokenLine {
    // The token's own characters, taken from the UTF-16 text with the record's start and length.
    std::string text;
    // Breaks before the token; a layout change may alter blanks, but never this count.
    std::size_t lineBreaks;
    CamlLightToken kind;
    // The defaulted comparison checks text, break count and kind, so a token that keeps its text
    // but changes its kind still counts as a difference.
    bool operator==(const TokenLine&) const = default;
};

std::vector<TokenLine> tokenLines(const std::u16string& text) {
    // The lexer works on bytes of the text produced by camlLightLexerText, while start and length
    // index the UTF-16 text itself, as the substr below relies on.
    const std::string bytes = camlLightLexerText(text);
    std::vector<TokenLine> result;
    for (const CamlLightTokenRecord& t : camlLightTokens(bytes))
        result.push_back({u8(text.substr(t.start, t.length)), t.lineBreaks, t.kind});
    return result;
}

// Reports the first token that differs, which says far more than two long texts.
::testing::AssertionResult keepsTokens(const std::u16string& before, const std::u16string& after) {
    const std::vector<TokenLine> a = tokenLines(before);
    const std::vector<TokenLine> b = tokenLines(after);
    // Walks only the common prefix, so that the first differing token is reported before any
    // difference in count.
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] == b[i]) continue;
        return ::testing::AssertionFailure()
               << "token " << i << ": \"" << a[i].text << "\" after " << a[i].lineBreaks
               << " breaks, kind " << int(a[i].kind) << ", became \"" << b[i].text << "\" after "
               << b[i].lineBreaks << ", kind " << int(b[i].kind);
    }
    // Reached only when one list is a prefix of the other, for example when trailing tokens were
    // dropped.
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << a.size() << " tokens became " << b.size();
    return ::testing::AssertionSuccess();
}

// OMBREXA_SOURCE_DIR must come from the build. A missing file reads as an empty string, which the
// size checks in the tests then catch.
std::string readFixture(const char* name) {
    std::ifstream in(std::string(OMBREXA_SOURCE_DIR) + "/tests/fixtures/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Five units times two flags times two flags gives 20 combinations, with the unit varying slowest,
// so index = unit*4 + afterIn*2 + filters.
std::vector<IndentOptions> everyOptionCombination() {
    std::vector<IndentOptions> all;
    for (int unit : {0, 1, 2, 3, 4})
        for (bool afterIn : {false, true})
            for (bool filters : {false, true})
                all.push_back({unit, afterIn, filters});
    return all;
}

std::string describe(const IndentOptions& o) {
    return "unit " + std::to_string(o.indentUnit) + (o.indentAfterIn ? ", after in" : "") +
           (o.indentFilters ? ", filters" : "");
}

} // namespace

// Each case gives the exact output, so these fix the layout of one construct at a time under the
// options named in the case.
TEST(CamlLightIndenter, IndentsConstructsAsTheOptionsSay) {
    struct Case {
        const char* what;
        IndentOptions options;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"match in a definition", spaces(2), "let f x =\nmatch x with\n| 0 -> 1\n| _ -> 2;;",
         "let f x =\n  match x with\n  | 0 -> 1\n  | _ -> 2;;"},
        {"case bodies on lines of their own", spaces(2),
         "let f x =\nmatch x with\n| 0 ->\n1\n| _ ->\n2;;",
         "let f x =\n  match x with\n  | 0 ->\n    1\n  | _ ->\n    2;;"},
        {"filters with spaces", spaces(2, false, true),
         "let f x =\nmatch x with\n| 0 ->\n1\n| _ ->\n2;;",
         "let f x =\n  match x with\n    | 0 ->\n        1\n    | _ ->\n        2;;"},
        {"filters with tabs", spaces(0, false, true), "let f x =\nmatch x with\n| 0 ->\n1;;",
         "let f x =\n\tmatch x with\n\t\t| 0 ->\n\t\t\t\t\t1;;"},
        {"tabs whatever the width", spaces(0), "let f x =\nmatch x with\n| 0 ->\n1;;",
         "let f x =\n\tmatch x with\n\t| 0 ->\n\t\t1;;"},
        {"let in, option off", spaces(2), "let x = 1 in\n  let y = 2 in\n    x + y;;",
         "let x = 1 in\nlet y = 2 in\nx + y;;"},
        {"let in, option on", spaces(2, true), "let x = 1 in\nlet y = 2 in\nx + y;;",
         "let x = 1 in\n  let y = 2 in\n    x + y;;"},
        {"if then else", spaces(2), "if a then\nb\nelse\nc;;", "if a then\n  b\nelse\n  c;;"},
        {"else if chain", spaces(2), "if a then\nb\nelse if c then\nd\nelse\ne;;",
         "if a then\n  b\nelse if c then\n  d\nelse\n  e;;"},
        {"a branch stops at ;", spaces(2), "if a then\nb;\nc;;", "if a then\n  b;\nc;;"},
        {"begin end", spaces(2), "begin\nx;\ny\nend;;", "begin\n  x;\n  y\nend;;"},
        {"brackets", spaces(2), "f [\n1;\n(2,\n3)\n] [|\n4\n|];;",
         "f [\n  1;\n  (2,\n    3)\n] [|\n  4\n|];;"},
        {"braces", spaces(2), "{\na = 1;\nb = 2\n};;", "{\n  a = 1;\n  b = 2\n};;"},
        {"stream brackets", spaces(2), "[<\nx;\ny\n>];;", "[<\n  x;\n  y\n>];;"},
        {"while and for", spaces(2), "while c do\nf ()\ndone;\nfor i = 0\nto n do\ng i\ndone;;",
         "while c do\n  f ()\ndone;\nfor i = 0\nto n do\n  g i\ndone;;"},
        {"try with", spaces(2), "try\nf x\nwith\n| Not_found ->\n0\n| _ -> 1;;",
         "try\n  f x\nwith\n| Not_found ->\n  0\n| _ -> 1;;"},
        {"try with filters", spaces(2, false, true), "try\nf x\nwith\n| Not_found ->\n0;;",
         "try\n  f x\nwith\n  | Not_found ->\n      0;;"},
        {"where", spaces(2), "let h a b = sqrt (sq a)\nwhere sq x =\nx *. x;;",
         "let h a b = sqrt (sq a)\n  where sq x =\n    x *. x;;"},
        {"vector access", spaces(2), "v.(\ni\n) <- 0;;", "v.(\ni\n) <- 0;;"},
        {"parser cases", spaces(2), "let p = parser\n[< 'x; s >] ->\nx\n| [< >] ->\n0;;",
         "let p = parser\n  [<'x; s>] ->\n    x\n  | [<>] ->\n    0;;"},
        {"and between bindings", spaces(2), "let x =\n1\nand y =\n2;;",
         "let x =\n  1\nand y =\n  2;;"},
        {"variant type", spaces(2), "type t =\n| A\n| B of int;;",
         "type t =\n  | A\n  | B of int;;"},
        {"record type", spaces(2), "type r = {\na : int;\nmutable b : string\n};;",
         "type r = {\n    a: int;\n    mutable b: string\n  };;"},
        {"types joined by and", spaces(2), "type a = A of b\nand b =\nB;;",
         "type a = A of b\n  and b =\n  B;;"},
        {"abbreviation", spaces(2), "type t ==\nint list;;", "type t ==\n  int list;;"},
        {"an abstract type ends its phrase", spaces(2), "type t;;\nlet x =\n1;;",
         "type t;;\nlet x =\n  1;;"},
        {"directive", spaces(2), "#open\n\"printf\";;", "#open\n\"printf\";;"},
        {"a comment takes the level of the token before it", spaces(2), "let x =\n(* one *)\n1;;",
         "let x =\n  (* one *)\n  1;;"},
        {"a text starting with ;;", spaces(2), ";;\nlet x = 1;;\nlet y =\n2;;",
         ";;\nlet x = 1;;\nlet y =\n  2;;"},
        {"phrases without ;; between items", spaces(2), "  f x\n  g y", "f x\ng y"},
        {"blank lines and trailing blanks", spaces(2), "let x =  \n   \n\n      1   ;;",
         "let x =\n\n\n  1;;"},
        {"breaks after the last token", spaces(2), "x;;\n\n", "x;;\n\n"},
        {"carriage returns kept", spaces(2), "let x =\r\n1 in\r\r\nx;;",
         "let x =\r\n  1 in\r\r\nx;;"},
        {"a lone CR before a lone LF stays two breaks", spaces(2), "let x =\r \n1;;",
         "let x =\n\n  1;;"},
        {"a mismatch puts the rest at the margin", spaces(2),
         "let f x =\nbegin\nfoo\nend\nend;\n  bar\n    baz;;",
         "let f x =\n  begin\n    foo\n  end\nend;\nbar\nbaz;;"},
        {"a missing closer at the end", spaces(2), "f (\nx", "f (\n  x"},
    };
    // SCOPED_TRACE puts the case name on any failure, since the inputs alone are hard to tell
    // apart.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(indent(c.input, c.options), c.expected);
    }
}

// Runs of blanks collapse and blanks around some punctuation go, but a blank stays wherever
// removing it would let two tokens lex as one: "a ; ;" keeps a blank between the semicolons,
// because ";;" is a single token.
TEST(CamlLightIndenter, NormalisesSpacingWithoutFusingTokens) {
    const std::pair<std::string, std::string> cases[] = {
        {"f(x ,y);;", "f (x, y);;"},
        {"a.(i) <- b.( j );;", "a.(i) <- b.(j);;"},
        {"! x;;", "!x;;"},
        {"( * );;", "( * );;"},
        {"(+) ;;", "(+);;"},
        {"f ( ) ;;", "f ( );;"},
        {"'a list;;", "'a list;;"},
        {"x  :=  y  ::  z;;", "x := y :: z;;"},
        // Two tokens that would read as one token when glued keep a blank.
        {"a ; ;", "a; ;"},
        {"a . (b);;", "a. (b);;"},
        {"[ | ];;", "[ | ];;"},
        {"[ < x ];;", "[ < x];;"},
        {"x - >] ;;", "x - >];;"},
        {"' ,';;", "', ';;"},
        {"x;''if;;", "x; ''if;;"},
        {"x `\n\t`;;", "x `\n `;;"},
        {"{|*)fun;;", "{|*) fun;;"},
        {"( *) ;;", "( *);;"},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input);
        const std::string result = indent(input, spaces(2));
        EXPECT_EQ(result, expected);
        // A second check on every case, so that an expected string that fused two tokens would
        // still fail here.
        EXPECT_TRUE(keepsTokens(u16(input), u16(result)));
    }
}

// Blanks and breaks alone give empty, but breaks before a token are kept, as "\n\n;;" shows.
TEST(CamlLightIndenter, GivesEmptyOnlyForATextWithoutTokens) {
    EXPECT_EQ(indent("", spaces(2)), "");
    EXPECT_EQ(indent(" \n\t\r\n", spaces(2)), "");
    EXPECT_EQ(indent("x", spaces(2)), "x");
    EXPECT_EQ(indent("\n\n;;", spaces(2)), "\n\n;;");
}

// The first check uses real characters, é and λ; the second puts each UTF-8 byte of é into its own
// unit, widened from a signed char.
TEST(CamlLightIndenter, KeepsUnitsBeyondLatin1AndTheScintillaBytes) {
    // "é" in a text-edit pane and as UTF-8 bytes in a Scintilla pane.
    EXPECT_EQ(indentCamlLight(u"let caf\u00e9 =\nx\u03bby ;;", spaces(2)),
              u"let caf\u00e9 =\n  x\u03bby;;");
    // 0xFFC3 and 0xFFA9 must come back untouched and in place; only the line after the = gains its
    // two spaces.
    const std::u16string bytes = {u'l', u'e', u't',  u' ', u'c', 0xFFC3, 0xFFA9,
                                  u' ', u'=', u'\n', u'1', u';', u';'};
    const std::u16string expected = {u'l', u'e',  u't', u' ', u'c', 0xFFC3, 0xFFA9, u' ',
                                     u'=', u'\n', u' ', u' ', u'1', u';',   u';'};
    EXPECT_EQ(indentCamlLight(bytes, spaces(2)), expected);
}

// The properties every result must have, over a real program and every option.
TEST(CamlLightIndenter, KeepsTokensAndIsIdempotentOnARealProgram) {
    const std::u16string sample = u16(readFixture("caml_light_sample.ml"));
    // Guards against a missing or truncated fixture making the loops below pass over nothing.
    ASSERT_GT(sample.size(), 5000u);
    for (const IndentOptions& options : everyOptionCombination()) {
        SCOPED_TRACE(describe(options));
        const std::u16string once = indentCamlLight(sample, options);
        EXPECT_TRUE(keepsTokens(sample, once));
        // Idempotence: the second pass must be a no-op. Comparing as UTF-8 gives a readable diff
        // on failure.
        const std::u16string twice = indentCamlLight(once, options);
        EXPECT_EQ(u8(twice), u8(once));
        // Each phrase alone, as the indent command hands it over.
        std::size_t start = 0;
        // Splits at ";;\n", the way a single phrase is handed to the indenter.
        for (std::size_t end = sample.find(u";;\n"); end != std::u16string::npos;
             end = sample.find(u";;\n", end + 3)) {
            // end + 2 keeps the ";;" in the phrase; the next phrase then begins with the "\n" that
            // followed it, so leading breaks are also exercised.
            const std::u16string phrase = sample.substr(start, end + 2 - start);
            const std::u16string result = indentCamlLight(phrase, options);
            EXPECT_TRUE(keepsTokens(phrase, result)) << u8(phrase);
            EXPECT_EQ(indentCamlLight(result, options), result) << u8(phrase);
            start = end + 2;
        }
    }
}

// Substring checks on the indented fixture: each one is a few lines whose layout follows from the
// grammar alone.
TEST(CamlLightIndenter, LaysOutARealProgram) {
    const std::u16string sample = u16(readFixture("caml_light_sample.ml"));
    const std::string text = u8(indentCamlLight(sample, spaces(2)));
    // Lines whose layout the grammar fixes, whatever the hand-written layout.
    for (const char* line :
         {"\ntype token =\n  | INT of int\n", "\n  | Var x -> lookup x env\n",
          "\n  | Quot (a, b) ->\n    let d = eval env b in\n    if d = 0",
          "\n  where square x = x *. x;;", "\n  else begin\n      account.balance <- ",
          "\n  for i = 0 to string_length text - 1 do\n    if nth_char", "\n  done;;\n",
          "\n      [] -> (small, large)\n      | x :: l ->\n        if x < pivot",
          "\nlet squares = [|1; 4; 9; 16; 25|];;\n", "\n  | [<>] -> e1\n",
          "(* The lexer works on character streams. (* A nested comment \"with a string\" *) *)"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

// Every seed has its own generator, so a failing seed printed in a message can be rerun alone.
TEST(CamlLightIndenter, FuzzedTokenSoupKeepsEveryToken) {
    // Covers keywords, openers and closers, and characters that start strings, chars, comments and
    // quotes. Repeated blanks and breaks make layout common, and "\xe9" and a NUL byte become
    // single units of their own.
    const std::vector<std::string> vocabulary = {
        "let",   "in",       "rec",    "and",     "if",
        "then",  "else",     "begin",  "end",     "match",
        "with",  "function", "fun",    "parser",  "while",
        "for",   "to",       "downto", "do",      "done",
        "try",   "where",    "type",   "mutable", "of",
        "(",     ")",        "[",      "]",       "[|",
        "|]",    "[<",       ">]",     "{",       "}",
        ".(",    "|",        "->",     "=",       "==",
        ";",     ";;",       ":",      ",",       ".",
        "'",     "`",        "\"",     "\\",      "*",
        "(*",    "*)",       "!",      "#",       "-",
        ">",     "<",        "x",      "y1",      "'a'",
        "\"s\"", "(* c *)",  "1.5",    "::",      ":=",
        " ",     " ",        "  ",     "\n",      "\n",
        "\r\n",  "\r",       "\t",     "\xe9",    std::string(1, '\0')};
    const std::u16string sample = u16(readFixture("caml_light_sample.ml"));
    const std::vector<IndentOptions> options = everyOptionCombination();
    for (unsigned seed = 1; seed <= 30000; ++seed) {
        std::mt19937 random(seed);
        std::u16string text;
        // One seed in four takes a slice of the fixture, which may begin or end in the middle of a
        // token, a string or a comment.
        if (seed % 4 == 0) {
            // A truncated phrase of the real program.
            const std::size_t from = random() % sample.size();
            // substr clamps the length at the end of the sample, so a slice can be shorter than
            // drawn.
            const std::size_t length = random() % 400;
            text = sample.substr(from, length);
        } else {
            const std::size_t count = 1 + random() % 120;
            std::string soup;
            for (std::size_t i = 0; i < count; ++i)
                soup += vocabulary[random() % vocabulary.size()];
            // Each byte is widened unsigned to one unit, so the soup is Latin-1 text.
            text.reserve(soup.size());
            for (unsigned char c : soup)
                text.push_back(c);
        }
        // Each seed picks one of the 20 option combinations by its remainder modulo 20.
        const IndentOptions& o = options[seed % options.size()];
        const std::u16string once = indentCamlLight(text, o);
        // A text without tokens lexes to a single record, so a size of 1 means blanks only, and
        // the indenter must then return empty.
        if (tokenLines(text).size() == 1) {
            // Blanks alone: no token, no text.
            ASSERT_TRUE(once.empty()) << "seed " << seed;
            continue;
        }
        ASSERT_TRUE(keepsTokens(text, once)) << "seed " << seed << ": " << u8(text);
        // ASSERT rather than EXPECT stops at the first bad seed, instead of flooding the log over
        // 30000 runs.
        ASSERT_EQ(indentCamlLight(once, o), once) << "seed " << seed << ": " << u8(text);
    }
}

TEST(CamlLightIndenter, DeepOrHugeInputEndsWithEveryToken) {
    // 100 000 nested brackets on one line and one per line, nested constructs,
    // and a 5 MB phrase: no crash, every token back.
    const std::size_t n = 100000;
    // No line breaks means there is no indentation to add, and the brackets need no blanks, so the
    // text must come back unchanged.
    const std::u16string oneLine = std::u16string(n, u'(') + u"x" + std::u16string(n, u')') + u";;";
    const std::u16string flat = indentCamlLight(oneLine, spaces(2));
    EXPECT_EQ(flat, oneLine);

    // 100000 opening lines, then x, then 100000 closing lines, so nesting grows by one per line.
    std::u16string lines;
    for (std::size_t i = 0; i < n; ++i)
        lines += u"(\n";
    lines += u"x";
    for (std::size_t i = 0; i < n; ++i)
        lines += u"\n)";
    // At 4 columns per level, full indentation would run to billions of units. The bound below
    // allows under twice the input, about 4 units per bracket pair.
    const std::u16string tall = indentCamlLight(lines, spaces(4));
    EXPECT_TRUE(keepsTokens(lines, tall));
    // Past the bound the lines fall back to the margin: the output stays small.
    EXPECT_LT(tall.size(), 2 * lines.size());

    // 20000 repetitions that open let, begin, match, a case, if and an array, with none of them
    // closed; the large unit and both flags enlarge each level.
    std::u16string nested;
    for (std::size_t i = 0; i < 20000; ++i)
        nested += u"let x = begin match y with\n| z -> if a then\n[| ";
    const std::u16string deep = indentCamlLight(nested, spaces(8, true, true));
    EXPECT_TRUE(keepsTokens(nested, deep));

    std::u16string huge;
    // Its leading blanks are redone on every line, and the string and comment keep their content.
    const std::u16string line = u"  let x = f (a, [1; 2; 3]) \"str\" (* c *) in\n";
    while (huge.size() < 5u * 1024 * 1024)
        huge += line;
    huge += u"x;;";
    // Compared cheaply: the same characters apart from blanks, the same breaks.
    const auto squeezed = [](const std::u16string& text) {
        std::u16string kept;
        for (char16_t c : text)
            if (c != u' ' && c != u'\t') kept.push_back(c);
        return kept;
    };
    // Dropping spaces and tabs leaves every other unit, line breaks included, so the two must
    // match while only the blanks may differ.
    EXPECT_TRUE(squeezed(indentCamlLight(huge, spaces(2))) == squeezed(huge));
}
