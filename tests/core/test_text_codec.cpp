/*
 * Tests the text codec. detectEncoding classifies raw file bytes by their line ends and high
 * bytes, and it rewrites those line ends in place. EncodingEvidence, fed one line at a time, must
 * reach the same verdict. decodeFile and decodeFileToUtf8 must agree on both the text and the
 * encoding. Further tables pin down decodeBytes and encodeText for UTF-8 and the single-byte
 * pages, convertLineEnds for wide and narrow strings, lexerText, fileExtension and the
 * widenBytes/narrowUnits pair; failing cases print their input.
 */
#include "base/TextCodec.h"

#include "base/Unicode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

using namespace ombrexa;

namespace {

// Builds the 253 bytes from 1 to 255 except CR and LF, so a round trip through a single-byte page
// cannot be changed by line end conversion or cut short by a zero byte.
std::string allBytesExceptZeroAndLineEnds() {
    std::string bytes;
    for (int b = 1; b < 256; ++b)
        if (b != '\r' && b != '\n') bytes.push_back(static_cast<char>(b));
    return bytes;
}

} // namespace

// normalised is what the bytes must look like after the call, with every CR LF and lone CR turned
// into LF. Here the fallback comes back for ASCII with CR LF and for an empty file, while ASCII
// with LF alone is called UTF-8.
TEST(TextCodecDetection, ClassifiesFilesAndNormalisesTheirLineEnds) {
    struct Case {
        std::string bytes;
        TextEncoding fallback;
        TextEncoding expected;
        std::string normalised;
    };
    // The first two cases differ only in the line end: the same non-UTF-8 byte gives Win with CR
    // LF and Unix with LF, whatever the fallback. The last case mixes one CR LF with two LF and
    // comes out Unix despite the Mac fallback.
    const Case cases[] = {
        {"caf\xE9\r\n", TextEncoding::Unix, TextEncoding::Win, "caf\xE9\n"},
        {"caf\xE9\n", TextEncoding::Win, TextEncoding::Unix, "caf\xE9\n"},
        {"caf\xC3\xA9\n", TextEncoding::Win, TextEncoding::Utf8, "caf\xC3\xA9\n"},
        {"caf\x8E\r\nd\x8F\r\n", TextEncoding::Win, TextEncoding::Mac, "caf\x8E\nd\x8F\n"},
        {"abc\r\ndef\r\n", TextEncoding::Mac, TextEncoding::Mac, "abc\ndef\n"},
        {"abc\ndef\n", TextEncoding::Win, TextEncoding::Utf8, "abc\ndef\n"},
        {"", TextEncoding::Mac, TextEncoding::Mac, ""},
        // Valid UTF-8 with CR LF is not taken for UTF-8: its lead bytes lie below 0xE0.
        {"caf\xC3\xA9\r\n", TextEncoding::Unix, TextEncoding::Win, "caf\xC3\xA9\n"},
        // A 1252 extra (0x80..0x9F) beside an accented letter points to Windows.
        {"\x80 \xE9\n", TextEncoding::Unix, TextEncoding::Win, "\x80 \xE9\n"},
        // A lone CR is not counted, the byte after it is.
        {"a\rb\xE9", TextEncoding::Win, TextEncoding::Unix, "a\nb\xE9"},
        {"\xE9\r\n\xE9\n\xE9\n", TextEncoding::Mac, TextEncoding::Unix, "\xE9\n\xE9\n\xE9\n"},
    };
    for (const auto& c : cases) {
        // A copy is needed because detectEncoding normalises its argument in place and c is const.
        std::string bytes = c.bytes;
        EXPECT_EQ(detectEncoding(bytes, c.fallback), c.expected) << c.bytes;
        EXPECT_EQ(bytes, c.normalised) << c.bytes;
    }
}

// Gathered a piece at a time, the evidence judges a file as detectEncoding
// judges it whole, and tells the size of its UTF-8 form to the byte.
TEST(TextCodecDetection, EvidenceInPiecesJudgesAsTheWholeFile) {
    // Covers each verdict, mixed line ends, UTF-8 broken at a line end, zero and 0xFF bytes, and
    // an empty file. The zero-bearing literal needs its explicit length of 9, or it would end at
    // the zero.
    const std::string files[] = {
        "caf\xE9\r\nth\xE9\r\n",
        "caf\xC3\xA9\nth\xC3\xA9\n\xE2\x82\xAC\n",
        "caf\x8E\r\nd\x8F\r\n",
        "abc\r\ndef\nghi\rjkl\n",
        "\x80 \xE9\n\x80\n",
        "ascii only\nlines\n",
        "caf\xC3\xA9\nbroken \xC3\n",
        std::string("ab\0cd\n\xFF\n", 9),
        "",
    };
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        // One line a piece, as the file reader cuts them at their smallest.
        EncodingEvidence evidence;
        // The loop condition keeps the empty file out, where file.size() - 1 would wrap around.
        for (std::size_t start = 0; start < file.size();) {
            // end is one past the next LF. For a tail "ab" with no LF, find gives npos, min picks
            // size-1 = 1, and +1 gives 2, so the last piece runs to the end. A CR LF is never
            // split, and a lone CR stays inside its piece.
            const std::size_t end = std::min(file.find('\n', start), file.size() - 1) + 1;
            evidence.add(std::string_view(file).substr(start, end - start));
            start = end;
        }
        // Every fallback is tried, because the verdict can depend on it and the evidence must pass
        // it through exactly as the whole-file call does.
        for (const TextEncoding fallback : {TextEncoding::Unix, TextEncoding::Win,
                                            TextEncoding::Mac, TextEncoding::Utf8}) {
            // A fresh copy for each fallback, since detectEncoding rewrites the line ends of the
            // string it is given.
            std::string whole = file;
            EXPECT_EQ(evidence.detect(fallback), detectEncoding(whole, fallback));
            for (const bool autoDetect : {true, false}) {
                const DecodedBytes decoded = decodeFileToUtf8(file, autoDetect, fallback);
                // readAs must match the encoding decodeFileToUtf8 settles on for both settings of
                // autoDetect, and utf8Size must give the decoded UTF-8 length to the byte.
                EXPECT_EQ(evidence.readAs(autoDetect, fallback), decoded.encoding);
                EXPECT_EQ(evidence.utf8Size(decoded.encoding), decoded.utf8.size());
            }
        }
    }
}

// With autoDetect false the given encoding is used as it stands; with true, detection may override
// it. Zero bytes must come through as zero units. UTF-8 that fails to decode is reported as Unix,
// one unit per byte.
TEST(TextCodecFiles, DecodeFileKeepsZeroBytesDetectsAndNeverDropsRejectedBytes) {
    struct Case {
        std::string bytes;
        bool autoDetect;
        TextEncoding encoding;
        std::u16string text;
        TextEncoding expected;
    };
    // The emoji pair shows the cost of the CR rule: followed by CR LF, its four bytes become four
    // Mac characters, while followed by LF alone they decode to one character held as a surrogate
    // pair.
    const Case cases[] = {
        {"caf\xE9\r\n", true, TextEncoding::Utf8, u"café\n", TextEncoding::Win},
        {"caf\xE9\n", true, TextEncoding::Win, u"café\n", TextEncoding::Unix},
        {"caf\xC3\xA9\n", true, TextEncoding::Win, u"café\n", TextEncoding::Utf8},
        {"\x8E\x8F\n", true, TextEncoding::Win, u"éè\n", TextEncoding::Mac},
        {std::string("ab\0cd", 5), true, TextEncoding::Win, std::u16string(u"ab\0cd", 5),
         TextEncoding::Utf8},
        {std::string("ab\r\n\0cd", 7), false, TextEncoding::Win, std::u16string(u"ab\r\n\0cd", 7),
         TextEncoding::Win},
        {std::string("\0\xE9", 2), true, TextEncoding::Utf8, std::u16string(u"\0é", 2),
         TextEncoding::Unix},
        // Without detection the line ends stay as the file has them.
        {"a\r\nb\rc", false, TextEncoding::Mac, u"a\r\nb\rc", TextEncoding::Mac},
        // Latin-1 bytes opened as UTF-8 come back as Latin-1 instead of an empty text.
        {"caf\xE9\r\n", false, TextEncoding::Utf8, u"café\r\n", TextEncoding::Unix},
        {"\xFF\xFE", false, TextEncoding::Utf8, u"\u00FF\u00FE", TextEncoding::Unix},
        {"", false, TextEncoding::Utf8, u"", TextEncoding::Utf8},
        {"", true, TextEncoding::Mac, u"", TextEncoding::Mac},
        // UTF-8 holding a carriage return is read as a single-byte page.
        {"\xF0\x9F\x98\x80\r\n", true, TextEncoding::Unix, u"\uF8FF\u00FC\u00F2\u00C4\n",
         TextEncoding::Mac},
        {"\xF0\x9F\x98\x80\n", true, TextEncoding::Unix, u"\U0001F600\n", TextEncoding::Utf8},
        {"\xC0\xAF\x80\x9F", false, TextEncoding::Utf8, u"\u00C0\u00AF\u0080\u009F",
         TextEncoding::Unix},
        {"\x80\x9F\xDB\xF0\r", false, TextEncoding::Win, u"\u20AC\u0178\u00DB\u00F0\r",
         TextEncoding::Win},
        {"\x80\x9F\xDB\xF0\r", false, TextEncoding::Mac, u"\u00C4\u00FC\u20AC\uF8FF\r",
         TextEncoding::Mac},
    };
    for (const auto& c : cases) {
        const DecodedFile file = decodeFile(c.bytes, c.autoDetect, c.encoding);
        EXPECT_EQ(file.text, c.text) << c.bytes;
        EXPECT_EQ(file.encoding, c.expected) << c.bytes;
        // The Scintilla control's way to the same text: its UTF-8 with "\n" line ends.
        const DecodedBytes bytes = decodeFileToUtf8(c.bytes, c.autoDetect, c.encoding);
        // encodeText to UTF-8 writes every line end as LF, so this holds even where decoding
        // without detection left CR in the text.
        EXPECT_EQ(bytes.utf8, encodeText(c.text, TextEncoding::Utf8)) << c.bytes;
        EXPECT_EQ(bytes.encoding, c.expected) << c.bytes;
    }
}

// Any ill-formed input yields an empty string rather than a partial decode, as the truncated case
// with its valid "ab" prefix shows. CR LF passes through untouched.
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
        EXPECT_EQ(decodeBytes(c.bytes, TextEncoding::Utf8), c.text) << c.bytes;
}

// In these cases Unix maps each byte straight to the same code point, Win maps 0x80 and 0x9C and
// 0x9F to other characters but keeps 0x81, 0x8D, 0x8F, 0x90 and 0x9D as themselves, and an enum
// value outside the known ones decodes as Win.
TEST(TextCodecDecoding, SingleBytePagesMapWellKnownBytes) {
    struct Case {
        TextEncoding encoding;
        unsigned char byte;
        char16_t unit;
    };
    const Case cases[] = {
        {TextEncoding::Mac, 0x80, u'Ä'},    {TextEncoding::Mac, 0x8E, u'é'},
        {TextEncoding::Mac, 0x8F, u'è'},    {TextEncoding::Mac, 0xA5, u'•'},
        {TextEncoding::Mac, 0xBD, u'Ω'},    {TextEncoding::Mac, 0xCA, 0x00A0},
        {TextEncoding::Mac, 0xD8, u'ÿ'},    {TextEncoding::Mac, 0xDB, u'€'},
        {TextEncoding::Mac, 0xF0, 0xF8FF},  {TextEncoding::Mac, 0xFF, u'ˇ'},
        {TextEncoding::Mac, 0x41, u'A'},    {TextEncoding::Win, 0x80, u'€'},
        {TextEncoding::Win, 0x81, 0x0081},  {TextEncoding::Win, 0x8D, 0x008D},
        {TextEncoding::Win, 0x8F, 0x008F},  {TextEncoding::Win, 0x90, 0x0090},
        {TextEncoding::Win, 0x9D, 0x009D},  {TextEncoding::Win, 0x9C, u'œ'},
        {TextEncoding::Win, 0x9F, u'Ÿ'},    {TextEncoding::Win, 0xE9, u'é'},
        {TextEncoding(12345), 0x80, u'€'}, // unknown values behave as Win
        {TextEncoding::Unix, 0x80, 0x0080}, {TextEncoding::Unix, 0x9F, 0x009F},
        {TextEncoding::Unix, 0xE9, u'é'},
    };
    for (const auto& c : cases) {
        // A one-byte input per case keeps each mapping apart from any line end handling.
        const std::string bytes(1, static_cast<char>(c.byte));
        EXPECT_EQ(decodeBytes(bytes, c.encoding), std::u16string(1, c.unit))
            << int(c.encoding) << " " << int(c.byte);
    }
}

TEST(TextCodecDecoding, EveryByteOfTheSingleBytePagesSurvivesARoundTrip) {
    const std::string bytes = allBytesExceptZeroAndLineEnds();
    for (TextEncoding encoding : {TextEncoding::Unix, TextEncoding::Mac, TextEncoding::Win}) {
        const std::u16string text = decodeBytes(bytes, encoding);
        // Equal sizes show one unit per byte, the set size shows that no two bytes share a unit,
        // and encoding back shows that the page inverts. Together they make each page a one-to-one
        // map on these 253 bytes.
        ASSERT_EQ(text.size(), bytes.size()) << int(encoding);
        EXPECT_EQ(std::set<char16_t>(text.begin(), text.end()).size(), bytes.size())
            << int(encoding);
        EXPECT_EQ(encodeText(text, encoding), bytes) << int(encoding);
    }
}

TEST(TextCodecEncoding, ReplacesMissingCharactersKeepsZerosAndWritesLineEnds) {
    struct Case {
        std::u16string text;
        TextEncoding encoding;
        std::string bytes;
    };
    const Case cases[] = {
        {u"a\rb", TextEncoding::Win, "a\r\nb"},
        {u"a\rb", TextEncoding::Mac, "a\nb"},
        {u"a\r\nb\nc\r", TextEncoding::Win, "a\r\nb\r\nc\r\n"},
        {u"a\r\nb\nc\r", TextEncoding::Utf8, "a\nb\nc\n"},
        {u"é\r", TextEncoding(12345), "\xE9\r\n"},
        {u"é", TextEncoding::Mac, "\x8E"},
        {u"€", TextEncoding::Win, "\x80"},
        {u"€", TextEncoding::Unix, "?"},
        {u"Ω", TextEncoding::Win, "?"},
        {u"Ω", TextEncoding::Mac, "\xBD"},
        {u"aĀb", TextEncoding::Unix, "a?b"},
        {u"\U0001F600", TextEncoding::Win, "??"},
        {u"\U0001F600", TextEncoding::Utf8, "\xF0\x9F\x98\x80"},
        {std::u16string(u"a\xD800"
                        "b"),
         TextEncoding::Utf8,
         "a\xEF\xBF\xBD"
         "b"},
        {std::u16string(u"ab\0c\rd", 6), TextEncoding::Win, std::string("ab\0c\r\nd", 7)},
        {std::u16string(u"é\0\r", 3), TextEncoding::Utf8, std::string("\xC3\xA9\0\n", 4)},
        {u"", TextEncoding::Win, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encodeText(c.text, c.encoding), c.bytes);
}

// CR LF counts as one line end and a lone CR or LF as one each, so "\n\r" is two ends and becomes
// two CR LF under Win.
TEST(TextCodecLineEnds, EveryKindOfLineEndBecomesTheEncodingsOwn) {
    struct Case {
        std::u16string text;
        TextEncoding encoding;
        std::u16string expected;
    };
    const Case cases[] = {
        {u"a\r\nb\rc\nd", TextEncoding::Win, u"a\r\nb\r\nc\r\nd"},
        {u"a\r\nb\rc\nd", TextEncoding::Unix, u"a\nb\nc\nd"},
        {u"\n\r\r\n\r", TextEncoding::Mac, u"\n\n\n\n"},
        {u"\n\r", TextEncoding::Win, u"\r\n\r\n"},
        {u"\r\r\n", TextEncoding::Utf8, u"\n\n"},
        {u"", TextEncoding::Win, u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(convertLineEnds(c.text, c.encoding), c.expected);
        // The narrow overload must match the wide one unit for unit on the same cases.
        EXPECT_EQ(convertLineEnds(narrowUnits(c.text), c.encoding), narrowUnits(c.expected));
    }
}

// Without Scintilla the pane text is UTF-16: each unit becomes a single page byte or '?', and CR
// becomes LF. With Scintilla the units are widened UTF-8 bytes. A two- or three-byte lead, and the
// continuation bytes it claims, become 'x' even when the sequence is cut short, while four-byte
// sequences and stray continuations stay as bytes.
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
        {std::u16string(u"ab\0c", 4), false, std::string("ab\0c", 4)},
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
        // A zero unit is a byte like any other: a file can hold one.
        {widenBytes(std::string("a\nb\0\xC3\xA9", 6)), true, std::string("a\nb\0xx", 6)},
        {std::u16string(u"\"a\0b\"\rc", 7), false, std::string("\"a\0b\"\nc", 7)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lexerText(c.paneText, c.scintilla), c.expected)
            << utf16ToUtf8(c.paneText) << " " << c.scintilla;
    }
}

// The result is the upper-cased text after the last dot, the whole path when there is no dot, and
// empty for a trailing dot or a path whose only dot starts it. Non-ASCII letters are upper-cased
// too, while ÷ has no upper case and stays.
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
        // The UTF-16 overload must agree with the UTF-8 one on every case.
        EXPECT_EQ(fileExtension(utf8ToUtf16(c.path)), utf8ToUtf16(c.extension)) << c.path;
    }
}

// widenBytes sign-extends each byte as a signed char, so 0x80 becomes 0xFF80 while 0x7F stays.
// narrowUnits keeps only the low byte of each unit, which restores the bytes and also cuts U+0141
// to 0x41.
TEST(TextCodecScintillaUnits, BytesWidenSignExtendedAndNarrowBack) {
    const std::string bytes("A\x7F\x80\xC3\xFF", 5);
    const std::u16string units = widenBytes(bytes);
    EXPECT_EQ(units, (std::u16string{0x41, 0x7F, 0xFF80, 0xFFC3, 0xFFFF}));
    EXPECT_EQ(narrowUnits(units), bytes);
    EXPECT_EQ(narrowUnits(u"\u0141\u00E9"), "\x41\xE9");
}
