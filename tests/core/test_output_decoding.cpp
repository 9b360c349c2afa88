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

namespace {

// The text shown for output read in the given pieces, each read keeping back
// the end that unfinishedOutputLength names for the next (the last read keeps
// nothing: the toplevel has stopped writing).
std::u16string readInPieces(const std::vector<std::string>& pieces) {
    std::u16string shown;
    std::string kept;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        std::string bytes = kept + pieces[k];
        const std::size_t keep = k + 1 < pieces.size() ? unfinishedOutputLength(bytes) : 0;
        kept = bytes.substr(bytes.size() - keep);
        bytes.resize(bytes.size() - keep);
        shown += decodeToplevelOutput(bytes);
    }
    return shown;
}

} // namespace

// Wherever two or three reads of the toplevel's output end, the text shown is
// the text of the whole: no UTF-8 sequence or decimal escape is decoded in
// halves, whether its bytes come raw, as escapes or both.
TEST(OutputDecoding, NoCharacterIsBrokenWhereverTheReadsEnd) {
    const std::string texts[] = {
        "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\n",
        "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
        "\"\\195\\169\\226\\130\\172\" \\233t\\233\n",
        "\xC3\\169\\226\x82\\172\xE2\\130\xAC",
        "a\\\\233 \\1x \\000 \\12\\",
        "\xE9t\xE9 \xC3\xC3\xA9 \xEF\xBB\xBFok \xF0\x9F\\152\\128",
    };
    for (const std::string& text : texts) {
        const std::u16string whole = decodeToplevelOutput(text);
        for (std::size_t i = 0; i <= text.size(); ++i)
            for (std::size_t j = i; j <= text.size(); ++j) {
                const std::vector<std::string> pieces{text.substr(0, i), text.substr(i, j - i),
                                                      text.substr(j)};
                ASSERT_EQ(readInPieces(pieces), whole)
                    << "text \"" << text << "\" cut at " << i << " and " << j;
            }
    }
}

TEST(OutputDecoding, KeepsBackOnlyWhatTheNextBytesMayChange) {
    struct Case {
        std::string bytes;
        std::size_t kept;
    };
    const Case cases[] = {
        {"ab", 0},
        {"caf\xC3\xA9", 0},
        {"caf\xC3", 1},
        {"\xC3\xA9\xC3", 1},
        {"\xC3\xA9\xE2\x82", 2},
        {"x\\", 1},
        {"x\\23", 3},
        {"x\\233", 4}, // é in Latin-1, or the lead of a UTF-8 sequence
        {"x\\065", 0},
        {"\\195", 4},
        {"\\195\\16", 7},
        {"\\226\\130", 8},
        {"\\226\\130\\172", 0},
        {"\xE2\\130", 5},
        {"\\000\\", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(unfinishedOutputLength(c.bytes), c.kept) << c.bytes;
}
