#include "base/AppSettings.h"
#include "base/TextCodec.h"
#include "caml/RtfWriter.h"

#include "RtfFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace ombrexa;

namespace {

RtfStyle defaultStyle(bool dark, double points = 10) {
    const ColourScheme scheme =
        dark ? AppSettings::defaultDarkColours() : AppSettings::defaultLightColours();
    RtfStyle style;
    style.fontName = u"Courier New";
    style.halfPoints = rtfHalfPoints(points);
    for (ColourRole role : {PlainText, Comments, Strings, Numbers, Keywords, Delimiters, Operators})
        style.colourTable.push_back(scheme[role]);
    style.colourCount = 7;
    return style;
}

} // namespace

// Each fixture is the exact file a word processor gets for the source.
TEST(RtfWriter, WritesTheDescribedBytes) {
    const struct Case {
        std::u16string source;
        bool dark;
        double points;
        const char* fixture;
    } cases[] = {
        {u"", false, 10, "empty.rtf"},
        {u"let s = \"\\{}\"\nx", false, 10, "escapes.rtf"},
        {u"\"\u00E9\u20AC\uFFFD\"", false, 10, "latin1-and-euro.rtf"},
        {u"let x = 1", true, 10, "dark.rtf"}, // plain text stays black in the dark scheme
        {u"x", false, 10.5, "odd-height.rtf"},
        {u"(* a\nb *)\n\nlet", false, 10, "comment-lines.rtf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rtfOfSource(c.source, defaultStyle(c.dark, c.points)), fixture(c.fixture))
            << c.fixture;
}

TEST(RtfWriter, HalfPointsRoundOddSizesUp) {
    const std::pair<double, int> sizes[] = {{10, 20},    {10.5, 22}, {9, 18},
                                            {10.25, 20}, {11, 22},   {7.5, 16}};
    for (const auto& [points, half] : sizes)
        EXPECT_EQ(rtfHalfPoints(points), half) << points;
}

// With the Scintilla convention each run holds UTF-8 bytes, one per unit.
TEST(RtfWriter, PiecesDecodeTheByteConvention) {
    const std::u16string units = widenBytes("\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"");
    const std::vector<ColouredRun> runs = {{0, units.size(), 2}};
    const auto pieces = rtfPieces(units, runs, true);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].text, u"\"\u00E9\u20AC\U0001F600\"");
    // Bytes that are not UTF-8 are written as ISO 8859-1 rather than lost.
    const auto stray = rtfPieces(widenBytes("a\xE9"), {{0, 2, 0}}, true);
    EXPECT_EQ(stray[0].text, u"a\u00E9");
}
