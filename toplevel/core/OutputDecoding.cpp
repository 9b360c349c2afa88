#include "toplevel/core/OutputDecoding.h"

#include "base/Unicode.h"

#include <algorithm>
#include <cstddef>
#include <optional>

namespace ombrexa {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Length of a backslash with fewer than three digits after it at the end of
// bytes (an escape the next bytes may finish), or 0.
std::size_t unfinishedEscapeLength(std::string_view bytes) {
    for (std::size_t length = 1; length <= 3 && length <= bytes.size(); ++length) {
        const std::string_view tail = bytes.substr(bytes.size() - length);
        if (tail.front() == '\\' && std::all_of(tail.begin() + 1, tail.end(), isDigit))
            return length;
    }
    return 0;
}

// The byte of 0x80 or more that the decimal escape bytes[end - 4, end) names.
std::optional<char> highEscapeBefore(std::string_view bytes, std::size_t end) {
    if (end < 4 || bytes[end - 4] != '\\') return std::nullopt;
    const std::string_view digits = bytes.substr(end - 3, 3);
    if (!std::all_of(digits.begin(), digits.end(), isDigit)) return std::nullopt;
    const int value = ((digits[0] - '0') * 100 + (digits[1] - '0') * 10 + (digits[2] - '0')) % 256;
    if (value < 0x80) return std::nullopt;
    return static_cast<char>(value);
}

std::string replaceDecimalEscapes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\\' && i + 3 < bytes.size() && isDigit(bytes[i + 1]) &&
            isDigit(bytes[i + 2]) && isDigit(bytes[i + 3])) {
            const int value =
                (bytes[i + 1] - '0') * 100 + (bytes[i + 2] - '0') * 10 + (bytes[i + 3] - '0');
            if (value % 256 != 0) {
                out.push_back(static_cast<char>(value % 256));
                i += 3;
                continue;
            }
        }
        out.push_back(bytes[i]);
    }
    return out;
}

bool startsWithByteOrderMark(std::string_view bytes) {
    return bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF";
}

bool isHigh(char c) {
    return static_cast<unsigned char>(c) >= 0x80;
}

// Decodes the character starting with a high byte at the front of `bytes` into `out`;
// returns how many bytes it took.
std::size_t decodeHighCharacter(std::string_view bytes, std::u16string& out) {
    for (std::size_t length = 1; length <= 4 && length <= bytes.size(); ++length) {
        if (length > 1 && !isHigh(bytes[length - 1])) break;
        const std::string_view candidate = bytes.substr(0, length);
        const auto text = utf8ToUtf16Strict(candidate);
        if (text && utf16ToUtf8(*text) == candidate) {
            out += *text;
            return length;
        }
    }
    out.push_back(static_cast<unsigned char>(bytes[0]));
    return 1;
}

} // namespace

std::u16string decodeToplevelOutput(std::string_view raw) {
    // A flood is mostly plain ASCII without escapes: it is copied as it stands,
    // run by run, instead of byte by byte.
    std::string unescaped;
    if (raw.find('\\') != std::string_view::npos) unescaped = replaceDecimalEscapes(raw);
    std::string_view bytes = unescaped.empty() ? raw : std::string_view(unescaped);
    std::u16string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const auto high = std::find_if(bytes.begin(), bytes.end(), isHigh);
        if (high != bytes.begin()) {
            const std::size_t plain = std::size_t(high - bytes.begin());
            const std::size_t at = out.size();
            out.resize(at + plain);
            std::copy(bytes.begin(), high, out.begin() + std::ptrdiff_t(at));
            bytes.remove_prefix(plain);
        } else if (startsWithByteOrderMark(bytes)) {
            bytes.remove_prefix(3);
        } else {
            bytes.remove_prefix(decodeHighCharacter(bytes, out));
        }
    }
    return out;
}

std::string hidePromptSpaces(std::string_view chunk, int& promptSpacesToSkip) {
    std::size_t hidden = 0;
    while (promptSpacesToSkip > 0 && hidden < chunk.size() && chunk[hidden] == ' ') {
        ++hidden;
        --promptSpacesToSkip;
    }
    return std::string(chunk.substr(hidden));
}

std::size_t incompleteUtf8Length(std::string_view bytes) {
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto b = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if (b >= 0x80 && b <= 0xBF) continue; // a continuation byte: look further back
        const std::size_t needed = b >= 0xF0 && b <= 0xF4   ? 4
                                   : b >= 0xE0 && b <= 0xEF ? 3
                                   : b >= 0xC2 && b <= 0xDF ? 2
                                                            : 0;
        return needed > back ? back : 0;
    }
    return 0;
}

std::size_t unfinishedOutputLength(std::string_view bytes) {
    const std::size_t escapeStart = bytes.size() - unfinishedEscapeLength(bytes);
    // The last three bytes of 0x80 or more before it, as decoded, and where
    // each starts in bytes: an unfinished UTF-8 sequence is among them.
    std::string high;
    std::size_t starts[3] = {};
    std::size_t end = escapeStart;
    while (high.size() < 3 && end > 0) {
        if (isHigh(bytes[end - 1])) {
            high.push_back(bytes[end - 1]);
            end -= 1;
        } else if (const auto escaped = highEscapeBefore(bytes, end)) {
            high.push_back(*escaped);
            end -= 4;
        } else {
            break;
        }
        starts[high.size() - 1] = end;
    }
    std::reverse(high.begin(), high.end());
    const std::size_t unfinished = incompleteUtf8Length(high);
    return bytes.size() - (unfinished > 0 ? starts[unfinished - 1] : escapeStart);
}

} // namespace ombrexa
