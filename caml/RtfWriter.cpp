/*
 * Turns coloured text into RTF: a header with one font and a colour table, then each piece behind
 * a \cf colour switch and escaped, then a closing group. RtfStream gathers the bytes in a block
 * and hands it to a sink whenever it reaches blockSize. rtfDocument and rtfOfSource use a sink
 * that appends to one string and never refuses. Calls go constructor, then add any number of
 * times, then finish; once the sink refuses, nothing more is written. rtfPieces cuts a pane's runs
 * into pieces, and writeRtfOfSource lexes a text afresh and streams its ranges.
 */
#include "caml/RtfWriter.h"

#include "base/TextCodec.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ombrexa {

namespace {

void appendNumber(std::string& out, long long n) {
    out += std::to_string(n);
}

void appendLatin1(std::string& out, std::u16string_view text) {
    for (char16_t c : text)
        out.push_back(c < 256 ? static_cast<char>(c) : '?');
}

void appendEscaped(std::string& out, std::u16string_view text) {
    for (char16_t c : text) {
        switch (c) {
        case u'\r':
        case u'\n':
            out += "\\par\n";
            continue;
        case u'\\':
            out += "\\\\";
            continue;
        case u'{':
            out += "\\{";
            continue;
        case u'}':
            out += "\\}";
            continue;
        default:
            break;
        }
        if (c < 256) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        out += "\\uc1\\u";
        appendNumber(out, c < 32768 ? long(c) : long(c) - 65536);
        out += '*';
    }
}

} // namespace

// For example, 10.5 points is 210 twips, cut to 21, then rounded up to 22; 9.96 points rounds to
// 199 twips, cut to 19, then 20.
int rtfHalfPoints(double pointSize) {
    const long twips = std::lround(pointSize * 20);
    const int h = int(twips / 10);
    return h % 2 ? h + 1 : h;
}

std::vector<RtfPiece> rtfPieces(std::u16string_view paneText, const std::vector<ColouredRun>& runs,
                                bool byteConvention) {
    std::vector<RtfPiece> pieces;
    pieces.reserve(runs.size());
    for (const ColouredRun& run : runs) {
        // Runs are taken in order: the first one starting at or past the text's end stops the
        // loop, and an end past it is cut to the text's length.
        if (run.start >= paneText.size()) break;
        const std::u16string_view units =
            paneText.substr(run.start, std::min<Pos>(run.end, paneText.size()) - run.start);
        if (!byteConvention) {
            pieces.push_back({std::u16string(units), run.slot});
            continue;
        }
        const std::string bytes = narrowUnits(units);
        std::u16string decoded = decodeBytes(bytes, TextEncoding::Utf8);
        // An empty result from non-empty bytes is taken as a failed UTF-8 decoding, and the bytes
        // are decoded again with TextEncoding::Unix.
        if (decoded.empty() && !bytes.empty()) decoded = decodeBytes(bytes, TextEncoding::Unix);
        pieces.push_back({std::move(decoded), run.slot});
    }
    return pieces;
}

RtfStream::RtfStream(const RtfStyle& style, RtfSink sink)
    : sink(std::move(sink)), halfPoints(style.halfPoints) {
    block.reserve(blockSize + 1024);
    block = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1036{\\fonttbl{\\f0\\fnil\\fcharset0";
    appendLatin1(block, style.fontName);
    // RTF colour 0 is left empty as the default and colour 1 is black, so slot s is written
    // \cf(s+1); table entries stop at colourCount or the table's size, whichever is smaller.
    block += ";}}{\\colortbl ;\\red0\\green0\\blue0";
    for (unsigned i = 1; i < style.colourCount && i < style.colourTable.size(); ++i) {
        const Colour c = style.colourTable[i];
        block += ";\\red";
        // A Colour holds red in its low byte, then green, then blue: 0x00FF8000 gives red 0, green
        // 128, blue 255.
        appendNumber(block, c & 0xFF);
        block += "\\green";
        appendNumber(block, (c >> 8) & 0xFF);
        block += "\\blue";
        appendNumber(block, (c >> 16) & 0xFF);
    }
    block += ";}\\viewkind4\\uc1\\pard\n";
}

bool RtfStream::flushIfFull() {
    if (failed) return false;
    if (block.size() < blockSize) return true;
    // The block is dropped whether or not the sink took it; after a refusal every later add or
    // finish returns false.
    failed = !sink(block);
    block.clear();
    return !failed;
}

bool RtfStream::add(std::u16string_view text, ColourSlot slot) {
    if (failed) return false;
    if (text.empty()) return true;
    if (first) {
        block += "\\cf";
        appendNumber(block, slot + 1);
        block += "\\f0\\fs";
        appendNumber(block, halfPoints);
        block += ' ';
    }
    if (first || slot != previous) {
        block += "\\cf";
        appendNumber(block, slot + 1);
        block += ' ';
    }
    first = false;
    previous = slot;
    // A long piece goes out in parts, so that no block grows far past its size.
    constexpr std::size_t part = 16 * 1024;
    // The size is checked only after a whole part, so a block can pass blockSize by up to one
    // part's escaped bytes.
    for (std::size_t at = 0; at < text.size(); at += part) {
        appendEscaped(block, text.substr(at, part));
        if (!flushIfFull()) return false;
    }
    return true;
}

bool RtfStream::finish() {
    if (failed) return false;
    block += "\\cf0\\par\n}";
    failed = !sink(block);
    block.clear();
    return !failed;
}

std::string rtfDocument(const std::vector<RtfPiece>& pieces, const RtfStyle& style) {
    std::string out;
    RtfStream stream(style, [&out](std::string_view bytes) {
        out += bytes;
        return true;
    });
    for (const RtfPiece& piece : pieces)
        stream.add(piece.text, piece.slot);
    stream.finish();
    return out;
}

namespace {

// The lexer's bytes read from the text itself, a span at a time, instead of
// from a copy of the whole.
class SourceColourerText : public ColourerText {
  public:
    explicit SourceColourerText(std::u16string_view text) : text(text) {}
    Pos textLength() override { return text.size(); }
    std::string lexerBytes(Pos start, Pos end) override {
        return lexerText(text.substr(start, end - start), false);
    }

  private:
    std::u16string_view text;
};

} // namespace

bool writeRtfOfSource(std::u16string_view text, const RtfStyle& style, const RtfSink& sink) {
    // Zero units included: the window's export writes them too.
    SourceColourerText lexed(text);
    SyntaxColourer colourer(lexed);
    // An empty text is not lexed: an update to length zero only clears the colourer. The whole
    // text counts as inserted at 0, not as typing, so no flash is noted.
    if (!text.empty()) colourer.update(0, 0, text.size(), false, false);
    RtfStream stream(style, sink);
    // One pass over the ranges: looking them up a span at a time would lex
    // again from the start for each span.
    bool written = true;
    colourer.visitRanges(0, text.size(), [&](const ColourRange& range) {
        // visitRanges cannot be stopped early, so after a refusal the remaining ranges are passed
        // over without writing, and finish is not called.
        if (written) written = stream.add(text.substr(range.start, range.end - range.start), range.slot);
    });
    return written && stream.finish();
}

std::string rtfOfSource(std::u16string_view text, const RtfStyle& style) {
    std::string out;
    writeRtfOfSource(text, style, [&out](std::string_view bytes) {
        out += bytes;
        return true;
    });
    return out;
}

} // namespace ombrexa
