#include "base/TextCodec.h"

#include "base/Unicode.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace ombrexa;

namespace {

std::string allBytesExceptZeroAndLineEnds() {
    std::string bytes;
    for (int b = 1; b < 256; ++b)
        if (b != '\r' && b != '\n') bytes.push_back(static_cast<char>(b));
    return bytes;
}

} // namespace

TEST(TextCodecDetection, ClassifiesFilesAndNormalisesTheirLineEnds) {
    struct Case {
        std::string bytes;
        int fallback;
        int expected;
        std::string normalised;
    };
    const Case cases[] = {
        {"caf\xE9\r\n", Unix, Win, "caf\xE9\n"},
        {"caf\xE9\n", Win, Unix, "caf\xE9\n"},
        {"caf\xC3\xA9\n", Win, Utf8, "caf\xC3\xA9\n"},
        {"caf\x8E\r\nd\x8F\r\n", Win, Mac, "caf\x8E\nd\x8F\n"},
        {"abc\r\ndef\r\n", Mac, Mac, "abc\ndef\n"},
        {"abc\ndef\n", Win, Utf8, "abc\ndef\n"},
        {"", Mac, Mac, ""},
        // Valid UTF-8 with CR LF is not taken for UTF-8: its lead bytes lie below 0xE0.
        {"caf\xC3\xA9\r\n", Unix, Win, "caf\xC3\xA9\n"},
        // A 1252 extra (0x80..0x9F) beside an accented letter points to Windows.
        {"\x80 \xE9\n", Unix, Win, "\x80 \xE9\n"},
        // A lone CR is not counted, the byte after it is.
        {"a\rb\xE9", Win, Unix, "a\nb\xE9"},
        {"\xE9\r\n\xE9\n\xE9\n", Mac, Unix, "\xE9\n\xE9\n\xE9\n"},
    };
    for (const auto& c : cases) {
        std::string bytes = c.bytes;
        EXPECT_EQ(detectEncoding(bytes, c.fallback), c.expected) << c.bytes;
        EXPECT_EQ(bytes, c.normalised) << c.bytes;
    }
}

TEST(TextCodecFiles, DecodeFileKeepsZeroBytesDetectsAndNeverDropsRejectedBytes) {
    struct Case {
        std::string bytes;
        bool autoDetect;
        int encoding;
        std::u16string text;
        int expected;
    };
    const Case cases[] = {
        {"caf\xE9\r\n", true, Utf8, u"café\n", Win},
        {"caf\xE9\n", true, Win, u"café\n", Unix},
        {"caf\xC3\xA9\n", true, Win, u"café\n", Utf8},
        {"\x8E\x8F\n", true, Win, u"éè\n", Mac},
        {std::string("ab\0cd", 5), true, Win, std::u16string(u"ab\0cd", 5), Utf8},
        {std::string("ab\r\n\0cd", 7), false, Win, std::u16string(u"ab\r\n\0cd", 7), Win},
        {std::string("\0\xE9", 2), true, Utf8, std::u16string(u"\0é", 2), Unix},
        // Without detection the line ends stay as the file has them.
        {"a\r\nb\rc", false, Mac, u"a\r\nb\rc", Mac},
        // Latin-1 bytes opened as UTF-8 come back as Latin-1 instead of an empty text.
        {"caf\xE9\r\n", false, Utf8, u"café\r\n", Unix},
        {"\xFF\xFE", false, Utf8, u"\u00FF\u00FE", Unix},
        {"", false, Utf8, u"", Utf8},
        {"", true, Mac, u"", Mac},
        // UTF-8 holding a carriage return is read as a single-byte page.
        {"\xF0\x9F\x98\x80\r\n", true, Unix, u"\uF8FF\u00FC\u00F2\u00C4\n", Mac},
        {"\xF0\x9F\x98\x80\n", true, Unix, u"\U0001F600\n", Utf8},
        {"\xC0\xAF\x80\x9F", false, Utf8, u"\u00C0\u00AF\u0080\u009F", Unix},
        {"\x80\x9F\xDB\xF0\r", false, Win, u"\u20AC\u0178\u00DB\u00F0\r", Win},
        {"\x80\x9F\xDB\xF0\r", false, Mac, u"\u00C4\u00FC\u20AC\uF8FF\r", Mac},
    };
    for (const auto& c : cases) {
        const DecodedFile file = decodeFile(c.bytes, c.autoDetect, c.encoding);
        EXPECT_EQ(file.text, c.text) << c.bytes;
        EXPECT_EQ(file.encoding, c.expected) << c.bytes;
        // The Scintilla control's way to the same text: its UTF-8 with "\n" line ends.
        const DecodedBytes bytes = decodeFileToUtf8(c.bytes, c.autoDetect, c.encoding);
        EXPECT_EQ(bytes.utf8, encodeText(c.text, Utf8)) << c.bytes;
        EXPECT_EQ(bytes.encoding, c.expected) << c.bytes;
    }
}

TEST(TextCodecDecoding, Utf8RejectsWhatWindowsRejectsAndKeepsZeroBytes) {
    struct Case {
        std::string bytes;
        std::u16string text;
    };
    const Case cases[] = {
        {"", u""},
        {"a\xC3\xA9", u"aé"},
        {"\xE2\x82\xAC", u"€"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"\xC0\xAF", u""},          // overlong "/"
        {"\xE0\x80\xAF", u""},      // overlong, three bytes
        {"\xED\xA0\x80", u""},      // surrogate
        {"ab\xC3", u""},            // truncated
        {"\x80z", u""},             // stray continuation
        {"\xF4\x90\x80\x80", u""},  // beyond U+10FFFF
        {"\xC3\xA9\r\n", u"é\r\n"}, // line ends untouched
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeBytes(c.bytes, Utf8), c.text) << c.bytes;
}

TEST(TextCodecDecoding, SingleBytePagesMapWellKnownBytes) {
    struct Case {
        int encoding;
        unsigned char byte;
        char16_t unit;
    };
    const Case cases[] = {
        {Mac, 0x80, u'Ä'},    {Mac, 0x8E, u'é'},    {Mac, 0x8F, u'è'},   {Mac, 0xA5, u'•'},
        {Mac, 0xBD, u'Ω'},    {Mac, 0xCA, 0x00A0},  {Mac, 0xD8, u'ÿ'},   {Mac, 0xDB, u'€'},
        {Mac, 0xF0, 0xF8FF},  {Mac, 0xFF, u'ˇ'},    {Mac, 0x41, u'A'},   {Win, 0x80, u'€'},
        {Win, 0x81, 0x0081},  {Win, 0x8D, 0x008D},  {Win, 0x8F, 0x008F}, {Win, 0x90, 0x0090},
        {Win, 0x9D, 0x009D},  {Win, 0x9C, u'œ'},    {Win, 0x9F, u'Ÿ'},   {Win, 0xE9, u'é'},
        {12345, 0x80, u'€'}, // unknown values behave as Win
        {Unix, 0x80, 0x0080}, {Unix, 0x9F, 0x009F}, {Unix, 0xE9, u'é'},
    };
    for (const auto& c : cases) {
        const std::string bytes(1, static_cast<char>(c.byte));
        EXPECT_EQ(decodeBytes(bytes, c.encoding), std::u16string(1, c.unit))
            << c.encoding << " " << int(c.byte);
    }
}

TEST(TextCodecDecoding, EveryByteOfTheSingleBytePagesSurvivesARoundTrip) {
    const std::string bytes = allBytesExceptZeroAndLineEnds();
    for (int encoding : {Unix, Mac, Win}) {
        const std::u16string text = decodeBytes(bytes, encoding);
        ASSERT_EQ(text.size(), bytes.size()) << encoding;
        EXPECT_EQ(std::set<char16_t>(text.begin(), text.end()).size(), bytes.size()) << encoding;
        EXPECT_EQ(encodeText(text, encoding), bytes) << encoding;
    }
}

TEST(TextCodecEncoding, ReplacesMissingCharactersKeepsZerosAndWritesLineEnds) {
    struct Case {
        std::u16string text;
        int encoding;
        std::string bytes;
    };
    const Case cases[] = {
        {u"a\rb", Win, "a\r\nb"},
        {u"a\rb", Mac, "a\nb"},
        {u"a\r\nb\nc\r", Win, "a\r\nb\r\nc\r\n"},
        {u"a\r\nb\nc\r", Utf8, "a\nb\nc\n"},
        {u"é\r", 12345, "\xE9\r\n"},
        {u"é", Mac, "\x8E"},
        {u"€", Win, "\x80"},
        {u"€", Unix, "?"},
        {u"Ω", Win, "?"},
        {u"Ω", Mac, "\xBD"},
        {u"aĀb", Unix, "a?b"},
        {u"\U0001F600", Win, "??"},
        {u"\U0001F600", Utf8, "\xF0\x9F\x98\x80"},
        {std::u16string(u"a\xD800"
                        "b"),
         Utf8,
         "a\xEF\xBF\xBD"
         "b"},
        {std::u16string(u"ab\0c\rd", 6), Win, std::string("ab\0c\r\nd", 7)},
        {std::u16string(u"é\0\r", 3), Utf8, std::string("\xC3\xA9\0\n", 4)},
        {u"", Win, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encodeText(c.text, c.encoding), c.bytes);
}

TEST(TextCodecLineEnds, EveryKindOfLineEndBecomesTheEncodingsOwn) {
    struct Case {
        std::u16string text;
        int encoding;
        std::u16string expected;
    };
    const Case cases[] = {
        {u"a\r\nb\rc\nd", Win, u"a\r\nb\r\nc\r\nd"},
        {u"a\r\nb\rc\nd", Unix, u"a\nb\nc\nd"},
        {u"\n\r\r\n\r", Mac, u"\n\n\n\n"},
        {u"\n\r", Win, u"\r\n\r\n"},
        {u"\r\r\n", Utf8, u"\n\n"},
        {u"", Win, u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(convertLineEnds(c.text, c.encoding), c.expected);
        EXPECT_EQ(convertLineEnds(narrowUnits(c.text), c.encoding), narrowUnits(c.expected));
    }
}

TEST(TextCodecLexerText, KeepsOneBytePerPanePosition) {
    struct Case {
        std::u16string paneText;
        bool scintilla;
        std::string expected;
    };
    const Case cases[] = {
        {u"aéb", false,
         "a\xE9"
         "b"},
        {u"a\rb\r", false, "a\nb\n"},
        {u"aΩb", false, "a?b"},
        {u"\U0001F600x", false, "??x"},
        {std::u16string(u"ab\0c", 4), false, "ab"},
        {widenBytes("a\xC3\xA9"
                    "b"),
         true, "axxb"},
        {widenBytes("\xE2\x82\xAC=1"), true, "xxx=1"},
        {widenBytes("\xF0\x9F\x98\x80"), true, "\xF0\x9F\x98\x80"},
        {widenBytes("\x80\xBF"
                    "a"),
         true,
         "\x80\xBF"
         "a"},
        {widenBytes("\xC3"
                    "a"),
         true, "xa"},
        {widenBytes("\xE2\x82"
                    "a"),
         true, "xxa"},
        {widenBytes("\xC3\xA9\xA9"), true, "xx\xA9"},
        {widenBytes(std::string("a\nb\0\xC3\xA9", 6)), true, "a\nb"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lexerText(c.paneText, c.scintilla), c.expected)
            << utf16ToUtf8(c.paneText) << " " << c.scintilla;
    }
}

TEST(TextCodecPaths, FileExtensionIsTheUpperCasedTextAfterTheLastDot) {
    struct Case {
        std::string path;
        std::string extension;
    };
    const Case cases[] = {
        {"C:\\dir\\prog.ml", "ML"},
        {"/home/léa/prog.Oml", "OML"},
        {"prog.mli", "MLI"},
        {"prog", "PROG"},
        {".ml", ""},
        {"prog.", ""},
        {"a.b.c", "C"},
        // A dot in a folder name is taken like any other.
        {"/home/u/v1.2/prog", "2/PROG"},
        {"notes.été", "ÉTÉ"},
        {"x.ÿ÷", "Ÿ÷"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fileExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(fileExtension(utf8ToUtf16(c.path)), utf8ToUtf16(c.extension)) << c.path;
    }
}

TEST(TextCodecScintillaUnits, BytesWidenSignExtendedAndNarrowBack) {
    const std::string bytes("A\x7F\x80\xC3\xFF", 5);
    const std::u16string units = widenBytes(bytes);
    EXPECT_EQ(units, (std::u16string{0x41, 0x7F, 0xFF80, 0xFFC3, 0xFFFF}));
    EXPECT_EQ(narrowUnits(units), bytes);
    EXPECT_EQ(narrowUnits(u"\u0141\u00E9"), "\x41\xE9");
}
