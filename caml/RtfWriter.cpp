#include "caml/RtfWriter.h"

#include "base/TextCodec.h"

#include <cmath>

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
        if (run.start >= paneText.size()) break;
        const std::u16string_view units =
            paneText.substr(run.start, std::min<Pos>(run.end, paneText.size()) - run.start);
        if (!byteConvention) {
            pieces.push_back({std::u16string(units), run.slot});
            continue;
        }
        const std::string bytes = narrowUnits(units);
        std::u16string decoded = decodeBytes(bytes, TextEncoding::Utf8);
        if (decoded.empty() && !bytes.empty()) decoded = decodeBytes(bytes, TextEncoding::Unix);
        pieces.push_back({std::move(decoded), run.slot});
    }
    return pieces;
}

std::string rtfDocument(const std::vector<RtfPiece>& pieces, const RtfStyle& style) {
    std::string out =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1036{\\fonttbl{\\f0\\fnil\\fcharset0";
    appendLatin1(out, style.fontName);
    out += ";}}{\\colortbl ;\\red0\\green0\\blue0";
    for (unsigned i = 1; i < style.colourCount && i < style.colourTable.size(); ++i) {
        const Colour c = style.colourTable[i];
        out += ";\\red";
        appendNumber(out, c & 0xFF);
        out += "\\green";
        appendNumber(out, (c >> 8) & 0xFF);
        out += "\\blue";
        appendNumber(out, (c >> 16) & 0xFF);
    }
    out += ";}\\viewkind4\\uc1\\pard\n";
    bool first = true;
    ColourSlot previous = -1;
    for (const RtfPiece& piece : pieces) {
        if (piece.text.empty()) continue;
        if (first) {
            out += "\\cf";
            appendNumber(out, piece.slot + 1);
            out += "\\f0\\fs";
            appendNumber(out, style.halfPoints);
            out += ' ';
        }
        if (first || piece.slot != previous) {
            out += "\\cf";
            appendNumber(out, piece.slot + 1);
            out += ' ';
        }
        first = false;
        previous = piece.slot;
        appendEscaped(out, piece.text);
    }
    out += "\\cf0\\par\n}";
    return out;
}

std::string rtfOfSource(std::u16string_view text, const RtfStyle& style) {
    // Zero units included: the window's export writes them too.
    ByteColourerText bytes(lexerText(text, false));
    SyntaxColourer colourer(bytes);
    if (!text.empty()) colourer.update(0, 0, text.size(), false, false);
    return rtfDocument(rtfPieces(text, colourer.colouredRuns(0, text.size()), false), style);
}

} // namespace ombrexa
