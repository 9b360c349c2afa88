#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ombrexa {

// Conversions between UTF-8 bytes and UTF-16 text, used wherever the program
// writes text for itself (preferences, hand-off and distribution files).

// Strict decoding: nullopt for malformed, overlong or surrogate sequences.
std::optional<std::u16string> utf8ToUtf16Strict(std::string_view bytes);
// Whether utf8ToUtf16Strict takes the bytes, without decoding them.
bool isStrictUtf8(std::string_view bytes);

// Lenient decoding for text the program wrote itself: a malformed byte becomes U+FFFD.
std::u16string utf8ToUtf16(std::string_view bytes);

// Encoding; a lone surrogate becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);

} // namespace ombrexa
