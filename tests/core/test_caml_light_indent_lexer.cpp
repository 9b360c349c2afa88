/*
 * Checks camlLightTokens, the indenter's own tokenizer. For each token, it returns the kind, the
 * start and length in the text, two spacing flags and the line breaks before the token, and it
 * ends with an EndOfText record. The helpers turn those records back into slices of text, so each
 * row compares kind, text, flags and breaks together. A last test covers camlLightLexerText, which
 * turns editor text units into one byte each before lexing.
 */
#include "caml/CamlLightIndentLexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ombrexa;

namespace {

// The defaults are both spacing flags set and no line break, so most rows give only a kind and a
// text.
struct Expected {
    CamlLightToken kind;
    std::string text;
    bool before = true;
    bool after = true;
    std::size_t lineBreaks = 0;
};

// Slices each token out of the text by its start and length, and stops at EndOfText, which the
// comparison leaves out.
std::vector<Expected> lexed(const std::string& text) {
    std::vector<Expected> result;
    for (const CamlLightTokenRecord& t : camlLightTokens(text)) {
        if (t.kind == EndOfText) break;
        result.push_back(
            {t.kind, text.substr(t.start, t.length), t.spaceBefore, t.spaceAfter, t.lineBreaks});
    }
    return result;
}

void expectTokens(const std::string& text, const std::vector<Expected>& expected) {
    SCOPED_TRACE(text);
    const std::vector<Expected> actual = lexed(text);
    // Fails at once on a count mismatch, so the loop below never indexes past either vector.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].kind, expected[i].kind);
        EXPECT_EQ(actual[i].text, expected[i].text);
        EXPECT_EQ(actual[i].before, expected[i].before);
        EXPECT_EQ(actual[i].after, expected[i].after);
        EXPECT_EQ(actual[i].lineBreaks, expected[i].lineBreaks);
    }
}

} // namespace

TEST(CamlLightIndentLexer, GivesKindsFlagsAndLineBreaks) {
    struct Case {
        std::string text;
        std::vector<Expected> tokens;
    };
    // How to read the rows: ;; and .( want no space on either side, an opener wants none after and
    // a closer none before. ( ) or (\n) with only blanks inside is one Generic token. A \r\n
    // counts as one break and so does a lone \r. An invalid escape such as '\q leaves the quote
    // and the backslash as one token. An unfinished string or comment becomes Generic and runs to
    // the end. Numbers such as 0x1F_ff, 3.14e-2 and 1..2 stay whole.
    const Case cases[] = {
        {"let x = 1 ;;",
         {{Let, "let"},
          {Identifier, "x"},
          {Equals, "="},
          {Generic, "1"},
          {PhraseEnd, ";;", false, false}}},
        {"a.(i)",
         {{Identifier, "a"},
          {DotParen, ".(", false, false},
          {Identifier, "i"},
          {Closer, ")", false, true}}},
        {"f ( )", {{Identifier, "f"}, {Generic, "( )"}}},
        {"f (\n)", {{Identifier, "f"}, {Generic, "(\n)"}}},
        {"f (x)",
         {{Identifier, "f"}, {Opener, "(", true, false}, {Identifier, "x"}, {Closer, ")", false}}},
        {"x == y", {{Identifier, "x"}, {DoubleEquals, "=="}, {Identifier, "y"}}},
        // "=" takes further operator characters, as any operator does: both
        // languages read "==>", "=/" and "=:" as one token.
        {"x ==> y =/ z =:",
         {{Identifier, "x"},
          {Generic, "==>"},
          {Identifier, "y"},
          {Generic, "=/"},
          {Identifier, "z"},
          {Generic, "=:"}}},
        {"(* a (* b *) c *)", {{Comment, "(* a (* b *) c *)"}}},
        // A string inside a comment is read as one: its "*)" closes nothing.
        {"(* \"*)\" *) x", {{Comment, "(* \"*)\" *)"}, {Identifier, "x"}}},
        {"(* `\"` '\"' *) x", {{Comment, "(* `\"` '\"' *)"}, {Identifier, "x"}}},
        {"\"a\nb\" x", {{String, "\"a\nb\""}, {Identifier, "x"}}},
        {"\"a\\\"b\" \"c\\\\\" d",
         {{String, "\"a\\\"b\""}, {String, "\"c\\\\\""}, {Identifier, "d"}}},
        {"a\r\nb", {{Identifier, "a"}, {Identifier, "b", true, true, 1}}},
        {"a\n\nb", {{Identifier, "a"}, {Identifier, "b", true, true, 2}}},
        {"a\r\rb", {{Identifier, "a"}, {Identifier, "b", true, true, 2}}},
        {"a\n \r\n\tb", {{Identifier, "a"}, {Identifier, "b", true, true, 2}}},
        {"_x _ x'1", {{Identifier, "_x"}, {Identifier, "_"}, {Identifier, "x'1"}}},
        {"Begin begin", {{Identifier, "Begin"}, {Begin, "begin"}}},
        {"to downto mod where parser mutable of type rec and",
         {{ToDownto, "to"},
          {ToDownto, "downto"},
          {Generic, "mod"},
          {Where, "where"},
          {Parser, "parser"},
          {Mutable, "mutable"},
          {Of, "of"},
          {Type, "type"},
          {Rec, "rec"},
          {And, "and"}}},
        // Character literals, and the quote of a type variable on its own.
        {"'a list", {{Generic, "'", true, false}, {Identifier, "a"}, {Identifier, "list"}}},
        {"'a' '\\n' '\\065' '\\x4F' '\\q `z`",
         {{Generic, "'a'"},
          {Generic, "'\\n'"},
          {Generic, "'\\065'"},
          {Generic, "'\\x4F'"},
          {Generic, "'\\"},
          {Identifier, "q"},
          {Generic, "`z`"}}},
        {"x '", {{Identifier, "x"}, {Generic, "'", false, false}}},
        {"x ` \n", {{Identifier, "x"}, {Generic, "`", false, false}}},
        // Brackets and their neighbours.
        {"[| [< >] |] { } #",
         {{Opener, "[|", true, false},
          {StreamOpen, "[<", true, false},
          {StreamClose, ">]", false, true},
          {Closer, "|]", false, true},
          {BraceOpen, "{", true, false},
          {BraceClose, "}", false, true},
          {Hash, "#", true, false}}},
        {"| |> -> ->> *) **",
         {{Bar, "|"},
          {Generic, "|>"},
          {Arrow, "->"},
          {Generic, "->>"},
          {Generic, "*)"},
          {Generic, "**"}}},
        {"a : b := c :: d ; e",
         {{Identifier, "a"},
          {Colon, ":", false, true},
          {Identifier, "b"},
          {Generic, ":="},
          {Identifier, "c"},
          {Generic, "::"},
          {Identifier, "d"},
          {Semicolon, ";", false, true},
          {Identifier, "e"}}},
        {"!x, y",
         {{Generic, "!", true, false},
          {Identifier, "x"},
          {Generic, ",", false, true},
          {Identifier, "y"}}},
        {"x+;;", {{Identifier, "x"}, {Generic, "+"}, {PhraseEnd, ";;", false, false}}},
        {"0x1F_ff 3.14e-2 1..2", {{Generic, "0x1F_ff"}, {Generic, "3.14e-2"}, {Generic, "1..2"}}},
        {"\\\" \\ ?", {{Generic, "\\\""}, {Generic, "\\"}, {Generic, "?"}}},
        // Unfinished strings and comments run to the end of the text.
        {"x \"abc", {{Identifier, "x"}, {Generic, "\"abc", true, false}}},
        {"x (* (* *)", {{Identifier, "x"}, {Generic, "(* (* *)", true, false}}},
        {"(*)", {{Generic, "(*)", true, false}}},
        // A zero byte is a character like any other.
        {std::string("a\0b", 3),
         {{Identifier, "a"}, {Generic, std::string(1, '\0')}, {Identifier, "b"}}},
    };
    // Each row is checked on its own, with its text in the trace.
    for (const Case& c : cases)
        expectTokens(c.text, c.tokens);
}

// "x;;\n\n" gives x, ;; and EndOfText. The end record starts at 5, the text's length, and carries
// the 2 trailing breaks, so no break after the last token is lost. Empty or blank text still
// yields that one record.
TEST(CamlLightIndentLexer, EndsWithTheBreaksAfterTheLastToken) {
    const std::vector<CamlLightTokenRecord> tokens = camlLightTokens("x;;\n\n");
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens.back().kind, EndOfText);
    EXPECT_EQ(tokens.back().lineBreaks, 2u);
    EXPECT_EQ(tokens.back().start, 5u);
    EXPECT_EQ(camlLightTokens("").size(), 1u);
    EXPECT_EQ(camlLightTokens(" \n\t").size(), 1u);
}

TEST(CamlLightIndentLexer, MapsPaneUnitsToOneBytePerPosition) {
    // Latin-1 stays; a unit beyond it, like each byte of a multi-byte UTF-8
    // sequence in a Scintilla pane (0xFF80 and up), reads as a letter.
    EXPECT_EQ(camlLightLexerText(u"caf\u00e9 \u03bb"), "caf\xe9 x");
    // A zero unit passes through as a zero byte, so the text is not cut short.
    EXPECT_EQ(camlLightLexerText(std::u16string(u"a\0b", 3)), std::string("a\0b", 3));
    // The two units 0xFFC3 and 0xFFA9 become two x. The text keeps one byte per unit, so = stays
    // at index 3.
    const std::u16string scintilla = {u'c', 0xFFC3, 0xFFA9, u'='};
    EXPECT_EQ(camlLightLexerText(scintilla), "cxx=");
}
