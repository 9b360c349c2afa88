/*
 * Tests the text steps that turn pane text into phrases for the OCaml toplevel: blank trimming and
 * line-end conversion, continuation-prompt counting, comment removal with error codes, cutting at
 * ";;", encoding to bytes, and tabs on continuation lines. Each test runs a table of cases through
 * EXPECT_EQ and prints the input as UTF-8 on failure. The zero-character test also runs
 * queuePhrases over 16-bit units and over a byte per unit, and expects the same message as
 * checkPhrases, with nothing queued on refusal.
 */
#include "toplevel/core/PhraseProtocol.h"

#include "base/TextCodec.h"
#include "base/Unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ombrexa;

// In the second case, trimming keeps the inner "\r\r", but toLf turns each lone CR into a line
// feed, giving "a\n\nb\n" with three; "\r\n" becomes a single "\n".
TEST(PhraseProtocolText, TrimsBlanksConvertsLineEndsAndCountsLineFeeds) {
    struct Case {
        std::u16string text;
        std::u16string trimmed;
        std::u16string lf;
        int lfCount;
    };
    const Case cases[] = {
        {u" \t\r\nlet x = 1;;\r\n \t", u"let x = 1;;", u" \t\nlet x = 1;;\n \t", 2},
        {u"a\r\rb\n", u"a\r\rb", u"a\n\nb\n", 3},
        {u"\r\n\n", u"", u"\n\n", 2},
        {u"a b", u"a b", u"a b", 0},
        {u"", u"", u"", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trimBlanks(c.text), c.trimmed) << utf16ToUtf8(c.text);
        EXPECT_EQ(toLf(c.text), c.lf) << utf16ToUtf8(c.text);
        // countLf is given toLf's output, so CR, LF and CR LF line ends are all counted.
        EXPECT_EQ(countLf(toLf(c.text)), c.lfCount) << utf16ToUtf8(c.text);
    }
}

// What the OCaml toplevel writes before it answers: a continuation prompt for
// each line read after the first while the phrase is unfinished.
TEST(PhraseProtocolText, ContinuationPromptsAreTwoSpacesALineAfterTheFirst) {
    // "let f x =\n x\n;;\n" gives 4 because its second and third lines are read while the phrase
    // is still open; a leading empty line counts as the first line.
    const std::pair<std::u16string, int> cases[] = {
        {u"let x = 1;;\n", 0},         {u"let f x =\n x\n;;\n", 4},
        {u"\nlet f x =\n  x;;\n", 4}, {u"let y =\n 2 (*\n", 2},
        {u"1;;", 0},                    {u"", 0},
    };
    for (const auto& [text, spaces] : cases)
        EXPECT_EQ(continuationPromptSpaces(text), spaces) << utf16ToUtf8(text);
}

// A message of -1 means the text is accepted; 0 to 3 are the refusals whose texts the next test
// pins: unfinished comment, stray "*)", unfinished string inside a comment, and unfinished string.
TEST(PhraseProtocolCheck, RemovesCommentsAndRefusesUnfinishedOnes) {
    struct Case {
        std::u16string text;
        int message;
        std::u16string checked;
    };
    const Case cases[] = {
        {u"let x = 1;;\n", -1, u"let x = 1;;\n"},
        // A comment alone on its lines leaves no empty line.
        {u"(* c *)\nlet x = 1;;\n", -1, u"let x = 1;;\n"},
        {u"a;;\n(* c\n  d *)\nb;;", -1, u"a;;\nb;;"},
        {u"(* c *)\n(* d *)\nlet", -1, u"let"},
        // Elsewhere only the comment goes.
        {u"let x = 1;; (* c *)\nlet y", -1, u"let x = 1;; \nlet y"},
        {u"a\n  (* c *)\nb", -1, u"a\n  \nb"},
        {u"a (* c *) b", -1, u"a  b"},
        {u"(* a (* b *) c *)x", -1, u"x"},
        {u"(*)x", -1, u"x"},
        {u"(**)x", -1, u"x"},
        // Strings hide comment marks, inside comments as well.
        {u"let s = \"(*\";;", -1, u"let s = \"(*\";;"},
        {u"(* \"*)\" *)y", -1, u"y"},
        {u"\"a\\\"(*\" b", -1, u"\"a\\\"(*\" b"},
        {u"'\"' (* c *)", -1, u"'\"' "},
        {u"'(' *)", 1, u""},
        {u"*)", 1, u""},
        {u"(* a *) *)", 1, u""},
        {u"x (* y", 0, u""},
        {u"(* (* *)", 0, u""},
        {u"(* \"abc", 2, u""},
        {u"\"abc", 3, u""},
        {u"\"a\\\"", 3, u""},
        {u"\"a\\\\\" b", -1, u"\"a\\\\\" b"},
    };
    for (const auto& c : cases) {
        const CheckResult result = checkPhrases(c.text);
        EXPECT_EQ(result.message, c.message) << utf16ToUtf8(c.text);
        // Only an accepted text has a checked text to compare; a refusal's text is not looked at.
        if (c.message < 0) {
            EXPECT_EQ(result.text, c.checked) << utf16ToUtf8(c.text);
        }
    }
}

// Codes outside 0 to 4, -1 included, give nullptr, so a caller has to test for null before showing
// the message.
TEST(PhraseProtocolCheck, MessagesAreTheFrenchTexts) {
    EXPECT_EQ(std::u16string(checkMessage(0)), u"Commentaire inachevé");
    EXPECT_EQ(std::u16string(checkMessage(1)), u"Marque de fin de commentaire inattendue");
    EXPECT_EQ(std::u16string(checkMessage(2)), u"Chaîne inachevée dans un commentaire");
    EXPECT_EQ(std::u16string(checkMessage(3)), u"Chaîne inachevée");
    EXPECT_EQ(std::u16string(checkMessage(4)), u"Caractère nul dans le texte");
    EXPECT_EQ(checkMessage(-1), nullptr);
    EXPECT_EQ(checkMessage(5), nullptr);
}

// The toplevel reads a phrase only up to a zero character and would wait for
// the rest forever: a text that would send one is refused whole, as the queue
// takes it too, whichever units it has. Inside a comment it is never sent.
TEST(PhraseProtocolCheck, RefusesAZeroCharacterOutsideComments) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::u16string text;
        int message;
    };
    // "unfinished after" expects 3, not 4: the unfinished string is reported in place of the zero
    // inside it.
    const Case cases[] = {
        {"in a string", u"let s = \"a\0b\";;\nlet t = 1;;"s, 4},
        {"in a string, unfinished after", u"let s = \"a\0b;;"s, 3},
        {"between tokens", u"let x = 1\0;;"s, 4},
        {"in a character literal", u"let c = '\0';;"s, 4},
        {"in the last phrase", u"let x = 1;;\nlet y = \"\0\";;"s, 4},
        {"in a comment", u"let x = 1 (* \0 *);;"s, -1},
        {"in a string in a comment", u"(* \"\0\" *) let x = 1;;"s, -1},
        {"none", u"let s = \"\\000\";;"s, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(checkPhrases(c.text).message, c.message);
        // narrowUnits and fromBytes hand over the same text a byte per unit, the way the Scintilla
        // pane holds it.
        const QueuedPhrases wide = queuePhrases(PaneUnits(c.text));
        EXPECT_EQ(wide.message, c.message);
        const QueuedPhrases bytes = queuePhrases(PaneUnits::fromBytes(narrowUnits(c.text)));
        EXPECT_EQ(bytes.message, c.message);
        // Refusal drops the whole text, including the complete phrases before the zero in "in the
        // last phrase".
        if (c.message >= 0) {
            EXPECT_EQ(wide.count(), 0u);
            EXPECT_EQ(bytes.count(), 0u);
        }
    }
}

// Each piece ends with its ";;" plus an added "\n". The next piece starts right after that
// terminator, so it begins with the following line feed. Text after the last ";;" is dropped, and
// "; ;" is not a terminator.
TEST(PhraseProtocolSplit, CutsAfterEachTerminatorOutsideStrings) {
    struct Case {
        std::u16string text;
        std::vector<std::u16string> pieces;
    };
    const Case cases[] = {
        {u"let x = 1;;\nlet y = 2;;\nrest", {u"let x = 1;;\n", u"\nlet y = 2;;\n"}},
        {u"let s = \";;\";;", {u"let s = \";;\";;\n"}},
        {u"let s = \"\\\";;\";;", {u"let s = \"\\\";;\";;\n"}},
        {u"let c = '\"';; let d = 1;;", {u"let c = '\"';;\n", u" let d = 1;;\n"}},
        {u"a; ;b;;", {u"a; ;b;;\n"}},
        {u"a;;;;", {u"a;;\n", u";;\n"}},
        {u"no terminator", {}},
        {u"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitPhrases(c.text), c.pieces) << utf16ToUtf8(c.text);
}

// Without the scintilla flag, units inside double quotes go out as UTF-8 and other units as one
// Latin-1 byte. A unit beyond Latin-1 becomes "?", and a zero unit ends the output. With the flag,
// the units are already bytes: UTF-8 outside strings is folded to its Latin-1 byte, and inside
// strings it is left alone.
TEST(PhraseProtocolEncode, WritesLatin1WithUtf8InsideStrings) {
    struct Case {
        std::u16string text;
        bool scintilla;
        std::string bytes;
    };
    const Case cases[] = {
        {u"\"é\"", false, "\"\xC3\xA9\""},
        {u"é", false, "\xE9"},
        {u"let s = \"\\\"é\" in é", false, "let s = \"\\\"\xC3\xA9\" in \xE9"},
        {u"\"\\\\\"é", false, "\"\\\\\"\xE9"},
        // Character literals are not recognised: the quote opens a string.
        {u"'\"'é", false, "'\"'\xC3\xA9"},
        {u"\"€\"", false, "\"\xE2\x82\xAC\""},
        {u"\"\U0001F600\"", false, "\"\xF0\x9F\x98\x80\""},
        // Beyond Latin-1 outside a string: never a zero byte that would cut the phrase.
        {u"Ā b;;", false, "? b;;"},
        {std::u16string(u"a\0b", 3), false, "a"},
        {widenBytes("\"\xC3\xA9\" \xC3\xA9"), true, "\"\xC3\xA9\" \xE9"},
        {widenBytes("x\n"), true, "x\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encodeForToplevel(c.text, c.scintilla), c.bytes) << c.bytes;
}

// Each tab or space among the blanks that start a line after a newline becomes one space. Tabs on
// the first line, after other characters, or inside a string that crosses a line are kept.
TEST(PhraseProtocolEncode, TabsStartingContinuationLinesBecomeSpaces) {
    struct Case {
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"\tlet x =\n\t\t1;;\n", "\tlet x =\n  1;;\n"},
        {"a\n \t b\tc", "a\n   b\tc"},
        {"\"a\n\tb\"\n\tc", "\"a\n\tb\"\n c"},
        {"a\n\n\tb", "a\n\n b"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tabsToSpaces(c.bytes), c.expected) << c.bytes;
}
