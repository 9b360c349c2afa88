#include "toplevel/core/OutputDecoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ombrexa;

TEST(OutputDecoding, ShowsLatin1Utf8AndDecimalEscapesAlike) {
    struct Case {
        std::string bytes;
        std::u16string text;
    };
    const Case cases[] = {
        {"- : string = \"\\195\\169\"\n", u"- : string = \"é\"\n"},
        {"\xE9", u"é"},
        {"\xC3\xA9", u"é"},
        {"\xC3"
         "a",
         u"Ãa"},
        {"\\195\xA9", u"é"},
        {"\xE2\x82\xAC!", u"€!"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"\xE9\xE9", u"éé"},
        {"\xE2\x82"
         "a",
         u"\u00E2\u0082a"},
        {"\xC0\xAF", u"\u00C0\u00AF"},           // overlong
        {"\xED\xA0\x80", u"\u00ED\u00A0\u0080"}, // surrogate
        {"\xEF\xBB\xBF"
         "abc",
         u"abc"},
        {"a\xEF\xBB\xBF"
         "b\xEF\xBB\xBF",
         u"ab"},
        {"\\12a \\x41", u"\\12a \\x41"},
        {"\\999", u"\u00E7"}, // modulo 256
        {"\\\\065", u"\\A"},
        {"\\092065", u"\\065"},          // the replaced byte is not read again
        {"\\000x\\256", u"\\000x\\256"}, // a zero character never enters the pane
        {"# \r\n", u"# \r\n"},
        {"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeToplevelOutput(c.bytes), c.text) << c.bytes;
}

TEST(OutputDecoding, PromptSpacesAreHiddenAcrossChunks) {
    struct Case {
        int counter;
        std::vector<std::string> chunks;
        std::vector<std::string> shown;
        int counterAfter;
    };
    const Case cases[] = {
        {4, {"    - : int = 1"}, {"- : int = 1"}, 0},
        {4, {"  x", "  y"}, {"x", "y"}, 0},
        {4, {"  x", "y  "}, {"x", "y  "}, 2},
        {4, {"  ", "  y"}, {"", "y"}, 0},
        {4, {"   ", "  z"}, {"", " z"}, 0},
        {2, {"x  "}, {"x  "}, 2},
        {0, {"  a"}, {"  a"}, 0},
    };
    for (const auto& c : cases) {
        int counter = c.counter;
        for (std::size_t i = 0; i < c.chunks.size(); ++i)
            EXPECT_EQ(hidePromptSpaces(c.chunks[i], counter), c.shown[i]) << c.chunks[i];
        EXPECT_EQ(counter, c.counterAfter);
    }
}
