/*
 * Tests lexOCaml, which splits byte text into tokens and ends the list with an EndOfText token.
 * Each token has a kind, a start offset and length, space-before and space-after flags, and the
 * number of line breaks since the previous token. The lex helper drops the end token and pairs
 * each kind, as an integer, with the text it covers, so cases can be written as literal lists.
 * Other tests check the first token's space flags and the line-break counts. A final test checks
 * that lexing from any token start gives the same tokens shifted by that start.
 */
#include "caml/OCamlIndentLexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ombrexa;

namespace {

using K = OCamlToken;

// Defaulted equality compares kind and text, and the operator<< below lets gtest print both when a
// list differs.
struct Seen {
    int kind;
    std::string text;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
    return out << seen.kind << " \"" << seen.text << '"';
}

std::vector<Seen> lex(const std::string& text) {
    std::vector<Seen> seen;
    for (const OCamlLexToken& t : lexOCaml(text))
        if (t.kind != K::EndOfText)
            seen.push_back({static_cast<int>(t.kind), text.substr(t.start, t.length)});
    return seen;
}

TEST(OCamlIndentLexer, GivesEachTokenItsKind) {
    struct Case {
        std::string text;
        std::vector<Seen> tokens;
    };
    // Among the cases: "1..2" splits after "1.", and bytes above 0x7F start identifiers, the one
    // beginning with 0xC9 taking the same kind as "Tag" and "M". An unclosed comment or string is
    // one token to the end of the text. A "*)" left after a closed nested comment is a token of
    // its own.
    const Case cases[] = {
        {"method! m", {{49, "method!"}, {46, "m"}}},
        {"val! x", {{81, "val!"}, {46, "x"}}},
        {"inherit! c", {{37, "inherit!"}, {46, "c"}}},
        {"x |> f", {{46, "x"}, {36, "|>"}, {46, "f"}}},
        {"a | b", {{46, "a"}, {36, "|"}, {46, "b"}}},
        {"!x", {{58, "!"}, {46, "x"}}},
        {"a != b", {{46, "a"}, {36, "!="}, {46, "b"}}},
        {"`Tag", {{4, "`"}, {7, "Tag"}}},
        {"'a list", {{61, "'"}, {46, "a"}, {46, "list"}}},
        {"'a' '\\n' '\\065' '\\x41'", {{8, "'a'"}, {8, "'\\n'"}, {8, "'\\065'"}, {8, "'\\x41'"}}},
        {"[ ] ( )", {{18, "[ ]"}, {80, "( )"}}},
        {"a.b", {{46, "a"}, {14, "."}, {46, "b"}}},
        {"1..2", {{26, "1."}, {14, "."}, {39, "2"}}},
        {"\xC9lan \xE9toile", {{7, "\xC9lan"}, {46, "\xE9toile"}}},
        {"x :: y := z :> t",
         {{46, "x"}, {11, "::"}, {46, "y"}, {36, ":="}, {46, "z"}, {102, ":>"}, {46, "t"}}},
        {"a.(i) <- v -> w",
         {{46, "a"},
          {14, "."},
          {47, "("},
          {46, "i"},
          {68, ")"},
          {91, "<-"},
          {46, "v"},
          {65, "->"},
          {46, "w"}}},
        {"[| [< [> {< >} >] |]",
         {{44, "[|"}, {96, "[<"}, {100, "[>"}, {45, "{<"}, {67, ">}"}, {97, ">]"}, {66, "|]"}}},
        {"x mod y land z", {{46, "x"}, {36, "mod"}, {46, "y"}, {36, "land"}, {46, "z"}}},
        {"(* a (* b *) c *) *)", {{86, "(* a (* b *) c *)"}, {104, "*)"}}},
        {"\"a\\\"b\" \"c", {{72, "\"a\\\"b\""}, {104, "\"c"}}},
        {"(* open", {{104, "(* open"}}},
        {"x ;; y", {{46, "x"}, {20, ";;"}, {46, "y"}}},
        // The OCaml of today.
        {"{|a \"b|} {id|x|}|id} {%ext|q|}",
         {{72, "{|a \"b|}"}, {72, "{id|x|}|id}"}, {72, "{%ext|q|}"}}},
        {"[@inline] [@@deriving show] [@@@warning \"-3\"]",
         {{105, "[@"},
          {46, "inline"},
          {63, "]"},
          {105, "[@@"},
          {46, "deriving"},
          {46, "show"},
          {63, "]"},
          {105, "[@@@"},
          {46, "warning"},
          {72, "\"-3\""},
          {63, "]"}}},
        {"[%e x] [%%i]",
         {{106, "[%"}, {46, "e"}, {46, "x"}, {63, "]"}, {106, "[%%"}, {46, "i"}, {63, "]"}}},
        {"let* x and+ y let%lwt z match%ext",
         {{43, "let*"},
          {46, "x"},
          {1, "and+"},
          {46, "y"},
          {43, "let%lwt"},
          {46, "z"},
          {48, "match%ext"}}},
        {"open! M nonrec", {{56, "open!"}, {7, "M"}, {107, "nonrec"}}},
        {"1L 0x1Fl 0x1p-3 1_000n 1e-5",
         {{39, "1L"}, {39, "0x1Fl"}, {26, "0x1p-3"}, {39, "1_000n"}, {26, "1e-5"}}},
        {"lnot x", {{46, "lnot"}, {46, "x"}}},
        // A string inside a comment is read whole, so its "*)" does not close the comment.
        {"(* \"*)\" *) x", {{86, "(* \"*)\" *)"}, {46, "x"}}},
        {"(* '\"' *) x", {{86, "(* '\"' *)"}, {46, "x"}}},
        {"# 1 \"a.ml\"\nx # m", {{108, "# 1 \"a.ml\""}, {46, "x"}, {70, "#"}, {46, "m"}}},
    };
    // The input text is the failure message, so a failing case shows which source produced the
    // wrong token list.
    for (const Case& c : cases)
        EXPECT_EQ(lex(c.text), c.tokens) << c.text;
}

TEST(OCamlIndentLexer, SetsTheSpaceFlags) {
    struct Case {
        std::string text;
        bool before, after;
    };
    // Only the first token's flags are checked. A lone "`" has neither flag, while "`A" starts
    // with a quote that has space allowed before it.
    const Case cases[] = {
        {"`", false, false}, // a quote at the very end
        {"`A", true, false},     {"'a", true, true},  {"(", true, false}, {")", false, true},
        {"[", true, false},      {"]", false, true},  {"{", true, false}, {"}", false, true},
        {",", false, true},      {".", false, false}, {":", false, true}, {";", false, true},
        {";;", false, false},    {"#", false, false}, {"!", true, false}, {"x", true, true},
        {"\"open", true, false}, {"[@", true, false},
    };
    for (const Case& c : cases) {
        const auto tokens = lexOCaml(c.text);
        // The end token means even a one-token text gives at least two entries; with fewer,
        // indexing tokens[0] alone would hide a missing token.
        ASSERT_GE(tokens.size(), 2u) << c.text;
        EXPECT_EQ(tokens[0].spaceBefore, c.before) << c.text;
        EXPECT_EQ(tokens[0].spaceAfter, c.after) << c.text;
    }
}

TEST(OCamlIndentLexer, CountsLineBreaksBetweenTokensOnly) {
    // Breaks are written as CRLF, LF, LF LF and CR, and also sit inside a string and a comment.
    // CRLF counts once, and breaks inside a token are not counted for the token after it.
    const std::string text = "a\r\nb\n\nc\rd \"x\ny\" e (* \n *) f";
    std::vector<int> breaks;
    for (const OCamlLexToken& t : lexOCaml(text))
        breaks.push_back(t.lineBreaks);
    // a, b, c, d, the string, e, the comment, f, the end.
    EXPECT_EQ(breaks, (std::vector<int>{0, 1, 2, 1, 0, 0, 0, 0, 0}));
}

// Lexing from the start of any token gives the same tokens as lexing from the beginning.
TEST(OCamlIndentLexer, RestartsAtAnyTokenStart) {
    // One text mixing labels, optional arguments, polymorphic variants, a char literal, a comment,
    // a record, an attribute, ";;", a quoted string and numbers, so every kind of token start is
    // tried.
    const std::string text = "let rec f ?(x = 1) ~y = function\n  | `A n -> n.(0) <- 'c'; x\n"
                             "  | B -> (* c *) {r with a = \"s\"} [@attr] ;; {|q|} 0x1F 1.5e3";
    const auto all = lexOCaml(text);
    for (std::size_t i = 0; i < all.size(); ++i) {
        // The tail starts at token i, so it must have exactly the tokens from i on, end token
        // included.
        const auto tail = lexOCaml(std::string_view(text).substr(all[i].start));
        ASSERT_EQ(tail.size(), all.size() - i) << i;
        for (std::size_t j = 0; j < tail.size(); ++j) {
            EXPECT_EQ(tail[j].kind, all[i + j].kind) << i << " " << j;
            // Tail offsets are relative to the cut, so adding the cut's start must give the
            // offsets of the full run.
            EXPECT_EQ(tail[j].start + all[i].start, all[i + j].start) << i << " " << j;
            EXPECT_EQ(tail[j].length, all[i + j].length) << i << " " << j;
        }
    }
}

} // namespace
