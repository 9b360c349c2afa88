#include "base/TextCodec.h"

#include "base/Unicode.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace ombrexa {

namespace {

using HighHalf = std::array<char16_t, 128>;

// Bytes 0x80..0xFF of Windows-1252. The five bytes the page leaves unassigned map to the
// C1 controls of the same value, so every byte survives a round trip.
constexpr HighHalf windows1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7, // A0
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF, // A8
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, // B0
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF, // B8
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7, // C0
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, // C8
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7, // D0
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF, // D8
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7, // E0
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, // E8
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7, // F0
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF, // F8
};

// Bytes 0x80..0xFF of Mac OS Roman as the Windows code page 10000 maps them: 0xDB is the
// euro sign and 0xF0 (the Apple logo) a private-use character.
constexpr HighHalf macRoman = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, // 80
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8, // 88
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, // 90
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, // 98
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF, // A0
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, // A8
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, // B0
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, // B8
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, // C0
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, // C8
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, // D0
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, // D8
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, // E0
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, // E8
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC, // F0
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7, // F8
};

// The character that stands for a unit a code page lacks.
constexpr char defaultChar = '?';

// Reverse lookup of a page's upper half, sorted by character.
using ReverseTable = std::array<std::pair<char16_t, unsigned char>, 128>;

ReverseTable makeReverse(const HighHalf& page) {
    ReverseTable reverse{};
    for (std::size_t i = 0; i < page.size(); ++i)
        reverse[i] = {page[i], static_cast<unsigned char>(0x80 + i)};
    std::sort(reverse.begin(), reverse.end());
    return reverse;
}

const HighHalf* highHalfOf(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Unix:
    case TextEncoding::Utf8:
        return nullptr;
    case TextEncoding::Mac:
        return &macRoman;
    default:
        return &windows1252;
    }
}

char encodeUnit(char16_t unit, const HighHalf* page) {
    if (unit < 0x80) return static_cast<char>(unit);
    if (page == nullptr) return unit <= 0xFF ? static_cast<char>(unit) : defaultChar;
    static const ReverseTable reverse1252 = makeReverse(windows1252);
    static const ReverseTable reverseMac = makeReverse(macRoman);
    const ReverseTable& reverse = page == &macRoman ? reverseMac : reverse1252;
    const auto it = std::lower_bound(reverse.begin(), reverse.end(), unit,
                                     [](const auto& entry, char16_t u) { return entry.first < u; });
    if (it == reverse.end() || it->first != unit) return defaultChar;
    return static_cast<char>(it->second);
}

bool writesCrLf(TextEncoding encoding) {
    return encoding != TextEncoding::Unix && encoding != TextEncoding::Mac &&
           encoding != TextEncoding::Utf8;
}

template <typename Char>
std::basic_string<Char> convertLineEndsOf(std::basic_string_view<Char> text,
                                          TextEncoding encoding) {
    const bool crlf = writesCrLf(encoding);
    std::basic_string<Char> out;
    out.reserve(text.size() + (crlf ? text.size() / 16 : 0));
    for (std::size_t i = 0; i < text.size(); ++i) {
        const Char c = text[i];
        if (c != Char('\r') && c != Char('\n')) {
            out.push_back(c);
            continue;
        }
        if (c == Char('\r') && i + 1 < text.size() && text[i + 1] == Char('\n')) ++i;
        if (crlf) out.push_back(Char('\r'));
        out.push_back(Char('\n'));
    }
    return out;
}

bool isLatin1Lower(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7);
}

char16_t upperUnit(char16_t c) {
    if (isLatin1Lower(c)) return static_cast<char16_t>(c - 0x20);
    if (c == 0xFF) return 0x178; // ÿ has its capital outside Latin-1
    return c;
}

// Where the extension starts, or npos for "no extension at all" (the whole path counts).
template <typename Char> std::size_t extensionStart(std::basic_string_view<Char> path) {
    const std::size_t dot = path.rfind(Char('.'));
    if (dot == std::basic_string_view<Char>::npos) return 0;
    if (dot == 0) return path.size();
    return dot + 1;
}

// Every "\r\n" and lone "\r" becomes "\n", without a copy.
void toLfInPlace(std::string& bytes) {
    const std::size_t first = bytes.find('\r');
    if (first == std::string::npos) return;
    std::size_t out = first;
    for (std::size_t i = first; i < bytes.size(); ++i) {
        if (bytes[i] != '\r') {
            bytes[out++] = bytes[i];
            continue;
        }
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        bytes[out++] = '\n';
    }
    bytes.resize(out);
}

} // namespace

std::u16string decodeBytes(std::string_view bytes, TextEncoding encoding) {
    if (bytes.empty()) return {};
    if (encoding == TextEncoding::Utf8) {
        auto text = utf8ToUtf16Strict(bytes);
        if (!text) return {};
        return std::move(*text);
    }
    const HighHalf* page = highHalfOf(encoding);
    std::u16string text;
    text.reserve(bytes.size());
    for (char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        text.push_back(b < 0x80 || page == nullptr ? char16_t(b) : (*page)[b - 0x80]);
    }
    return text;
}

std::string encodeText(std::u16string_view text, TextEncoding encoding) {
    std::string bytes;
    if (encoding == TextEncoding::Utf8) {
        bytes = utf16ToUtf8(text);
    } else {
        const HighHalf* page = highHalfOf(encoding);
        bytes.reserve(text.size());
        for (char16_t unit : text)
            bytes.push_back(encodeUnit(unit, page));
    }
    return convertLineEnds(bytes, encoding);
}

std::string convertLineEnds(std::string_view bytes, TextEncoding encoding) {
    return convertLineEndsOf(bytes, encoding);
}

std::u16string convertLineEnds(std::u16string_view text, TextEncoding encoding) {
    return convertLineEndsOf(text, encoding);
}

TextEncoding detectEncoding(std::string& bytes, TextEncoding fallback) {
    EncodingEvidence evidence;
    evidence.add(bytes);
    toLfInPlace(bytes);
    return evidence.detect(fallback);
}

void EncodingEvidence::add(std::string_view piece) {
    total += piece.size();
    for (std::size_t i = 0; i < piece.size(); ++i) {
        const auto b = static_cast<unsigned char>(piece[i]);
        ++counts[b];
        if (b == '\r' && i + 1 < piece.size() && piece[i + 1] == '\n') ++crlf;
    }
    if (strictUtf8 && !isStrictUtf8(piece)) strictUtf8 = false;
}

TextEncoding EncodingEvidence::detect(TextEncoding fallback) const {
    if (total == 0) return fallback;
    // UTF-8 that comes back the same once decoded and written again, line ends
    // included.
    if (counts[std::size_t('\r')] == 0 && strictUtf8) return TextEncoding::Utf8;
    std::size_t c1 = 0, c2 = 0, high = 0;
    for (std::size_t b = 0x80; b <= 0xFF; ++b) {
        high += counts[b];
        if (b <= 0x9F) c1 += counts[b];
        if (b >= 0xE0) c2 += counts[b];
    }
    // The "\n" of a "\r\n" is not a line end of its own.
    const std::size_t lf = counts[std::size_t('\n')] - crlf;
    // In Mac Roman the accented small letters lie in 0x80..0x9F; in the other pages
    // they lie in 0xE0..0xFF, and 0x80..0x9F holds only Windows-1252's extras.
    if (high == 0) return fallback;
    if (c2 < c1) return TextEncoding::Mac;
    if (c1 == 0 && lf >= crlf) return TextEncoding::Unix;
    return TextEncoding::Win;
}

TextEncoding EncodingEvidence::readAs(bool autoDetect, TextEncoding chosen) const {
    const TextEncoding encoding = autoDetect ? detect(chosen) : chosen;
    if (encoding == TextEncoding::Utf8 && !strictUtf8) return TextEncoding::Unix;
    return encoding;
}

std::size_t EncodingEvidence::utf8Size(TextEncoding encoding) const {
    // Every "\r\n" becomes one "\n", a lone "\r" a "\n".
    std::size_t size = total - crlf;
    if (encoding == TextEncoding::Utf8) return size;
    const HighHalf* page = highHalfOf(encoding);
    for (std::size_t b = 0x80; b <= 0xFF; ++b) {
        const char16_t c = page == nullptr ? char16_t(b) : (*page)[b - 0x80];
        size += counts[b] * (c < 0x800 ? 1 : 2);
    }
    return size;
}

DecodedFile decodeFile(std::string bytes, bool autoDetect, TextEncoding encoding) {
    if (autoDetect) encoding = detectEncoding(bytes, encoding);
    std::u16string text = decodeBytes(bytes, encoding);
    if (text.empty() && !bytes.empty()) {
        // Rejected bytes would otherwise show as an empty pane that a save would write
        // back over the file.
        return {decodeBytes(bytes, TextEncoding::Unix), TextEncoding::Unix};
    }
    return {std::move(text), encoding};
}

std::u16string decodeFilePiece(std::string piece, TextEncoding encoding) {
    toLfInPlace(piece);
    return decodeBytes(piece, encoding);
}

DecodedBytes decodeFileToUtf8(std::string bytes, bool autoDetect, TextEncoding encoding) {
    if (autoDetect) encoding = detectEncoding(bytes, encoding);
    if (encoding == TextEncoding::Utf8) {
        // Bytes UTF-8 rejects are read as ISO 8859-1, as decodeFile does.
        if (!isStrictUtf8(bytes))
            return decodeFileToUtf8(std::move(bytes), false, TextEncoding::Unix);
        toLfInPlace(bytes);
        return {std::move(bytes), TextEncoding::Utf8};
    }
    // Every byte of a single-byte page is one character of the Basic
    // Multilingual Plane, and none a surrogate.
    const HighHalf* page = highHalfOf(encoding);
    std::string utf8;
    utf8.reserve(bytes.size() + bytes.size() / 8);
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        if (b < 0x80) {
            utf8.push_back(byte);
            continue;
        }
        const char16_t c = page == nullptr ? char16_t(b) : (*page)[b - 0x80];
        if (c < 0x800) {
            utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
        } else {
            utf8.push_back(static_cast<char>(0xE0 | (c >> 12)));
            utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        }
        utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    bytes = std::string();
    toLfInPlace(utf8);
    return {std::move(utf8), encoding};
}

std::string lexerText(std::u16string_view paneText, bool scintillaConvention) {
    if (!scintillaConvention) {
        std::string bytes;
        bytes.reserve(paneText.size());
        for (char16_t unit : paneText)
            bytes.push_back(unit == u'\r' ? '\n' : encodeUnit(unit, nullptr));
        return bytes;
    }

    std::string bytes = narrowUnits(paneText);
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0xC0 || lead > 0xEF) {
            ++i;
            continue;
        }
        const std::size_t continuations = lead >= 0xE0 ? 2 : 1;
        bytes[i++] = 'x';
        for (std::size_t k = 0; k < continuations && i < bytes.size(); ++k, ++i) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            if (b < 0x80 || b > 0xBF) break;
            bytes[i] = 'x';
        }
    }
    return bytes;
}

std::u16string fileExtension(std::u16string_view path) {
    std::u16string extension(path.substr(extensionStart(path)));
    for (char16_t& c : extension)
        c = upperUnit(c);
    return extension;
}

std::string fileExtension(std::string_view utf8path) {
    std::string extension(utf8path.substr(extensionStart(utf8path)));
    for (std::size_t i = 0; i < extension.size(); ++i) {
        const auto b = static_cast<unsigned char>(extension[i]);
        if (b >= 'a' && b <= 'z') {
            extension[i] = static_cast<char>(b - 0x20);
            continue;
        }
        // Latin-1 small letters are C3 A0..C3 BE in UTF-8 (C3 B7 is the division sign).
        if (b != 0xC3 || i + 1 >= extension.size()) continue;
        const auto next = static_cast<unsigned char>(extension[i + 1]);
        if (next >= 0xA0 && next <= 0xBE && next != 0xB7) {
            extension[i + 1] = static_cast<char>(next - 0x20);
        } else if (next == 0xBF) { // ÿ -> Ÿ, U+0178
            extension[i] = static_cast<char>(0xC5);
            extension[i + 1] = static_cast<char>(0xB8);
        }
        ++i;
    }
    return extension;
}

std::u16string widenBytes(std::string_view bytes) {
    std::u16string units;
    units.reserve(bytes.size());
    for (char byte : bytes)
        units.push_back(
            static_cast<char16_t>(static_cast<std::int16_t>(static_cast<signed char>(byte))));
    return units;
}

std::string narrowUnits(std::u16string_view units) {
    std::string bytes;
    bytes.reserve(units.size());
    for (char16_t unit : units)
        bytes.push_back(static_cast<char>(unit & 0xFF));
    return bytes;
}

} // namespace ombrexa
