/*
 * Tests applyNumericIndentation and numericIndentInput. applyNumericIndentation reads an output of
 * one column number per line for lines first to last and rewrites only the leading blanks of those
 * lines, keeping blank-only lines and line ends. It returns nullopt when the output has too many
 * or too few lines or anything other than plain non-negative numbers. numericIndentInput turns
 * pane text into UTF-8 with "\n" line ends.
 */
#include "caml/NumericIndentation.h"

#include <gtest/gtest.h>

using namespace ombrexa;

namespace {

// style left as {} is expected to write spaces. expected nullopt means the output is refused and
// the text stays untouched.
struct RewriteCase {
    const char* name;
    std::u16string text;
    char16_t lineEnd;
    std::size_t first;
    std::size_t last;
    std::string output;
    BlankStyle style;
    std::optional<std::u16string> expected;
};

TEST(NumericIndentation, RewritesOnlyTheLeadingBlanksOfTheLinesConcerned) {
    // In the tabs case, with tab size 3, column 7 becomes two tabs and one space and column 3 a
    // single tab. In the third case the lines holding only blanks keep them, although the output
    // gives them column 2.
    const RewriteCase cases[] = {
        {"all lines, the rest kept", u"let f x =\n\t  x +  1 (* a\tb *)\n;;", u'\n', 0, 2,
         "0\n2\n0\n", {}, u"let f x =\n  x +  1 (* a\tb *)\n;;"},
        {"only the range", u"  a\n  b\n  c\n  d", u'\n', 1, 2, "4\n0\n", {},
         u"  a\n    b\nc\n  d"},
        {"blank-only lines stay", u"a\n   \n\n b", u'\n', 0, 3, "0\n2\n2\n2\n", {},
         u"a\n   \n\n  b"},
        {"tabs per the tab size", u"a\r b\r c", u'\r', 0, 2, "0\n7\n3\n",
         BlankStyle{true, 3}, u"a\r\t\t b\r\tc"},
        {"CRLF text keeps its line ends", u"let x =\r\n1\r\n  \r\n;;\r\n", u'\n', 0, 4,
         "0\n2\n2\n0\n0\n", {}, u"let x =\r\n  1\r\n  \r\n;;\r\n"},
        {"CRLF answer", u"a\nb", u'\n', 0, 1, "0\r\n2\r\n", {}, u"a\n  b"},
        {"last line without its end", u"a\nb", u'\n', 1, 1, "5", {}, u"a\n     b"},
        {"one line too few", u"a\nb\nc", u'\n', 0, 2, "0\n2\n", {}, std::nullopt},
        {"one line too many", u"a\nb", u'\n', 0, 1, "0\n2\n2\n", {}, std::nullopt},
        {"range past the text", u"a\nb", u'\n', 1, 2, "0\n2\n", {}, std::nullopt},
        {"empty answer", u"a", u'\n', 0, 0, "", {}, std::nullopt},
        {"a word", u"a\nb", u'\n', 0, 1, "0\ntwo\n", {}, std::nullopt},
        {"a negative number", u"a\nb", u'\n', 0, 1, "0\n-2\n", {}, std::nullopt},
        {"an empty line in the answer", u"a\nb\nc", u'\n', 0, 2, "0\n\n2\n", {}, std::nullopt},
        {"blanks around a number", u"a\nb", u'\n', 0, 1, "0\n 2\n", {}, std::nullopt},
        {"a column too far", u"a\nb", u'\n', 0, 1, "0\n99999999999999999999\n", {},
         std::nullopt},
        {"an error message", u"a\nb", u'\n', 0, 1, "Fatal error\n", {}, std::nullopt},
    };
    // Each case name goes into the failure message, since the cases differ in only a few
    // characters.
    for (const auto& c : cases) {
        EXPECT_EQ(applyNumericIndentation(c.text, c.lineEnd, c.first, c.last, c.output, c.style),
                  c.expected)
            << c.name;
    }
}

TEST(NumericIndentation, InputIsUtf8WithUnixLineEnds) {
    // The text-edit control: UTF-16, each line ended by "\r".
    EXPECT_EQ(numericIndentInput(u"let s = \"é\"\r  s\r", u'\r', false),
              "let s = \"\xC3\xA9\"\n  s\n");
    // The Scintilla control: UTF-8 bytes one per unit, sign-extended; CRLF read as LF.
    const std::u16string bytes = {u'"', char16_t(0xFFC3), char16_t(0xFFA9), u'"', u'\r', u'\n',
                                  u'x', u'\n'};
    // The units 0xFFC3 and 0xFFA9 come back as the bytes C3 A9, and the "\r" before "\n" is
    // dropped, so the output has Unix line ends.
    EXPECT_EQ(numericIndentInput(bytes, u'\n', true), "\"\xC3\xA9\"\nx\n");
}

} // namespace
