#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrexa {

// The hand-off of a second start to the running instance: a file named by a
// decimal number n >= 1 in the settings folder, one UTF-8 path per line, and
// the number sent to the running instance.

// Each path followed by CR LF.
std::string formatHandOff(const std::vector<std::string>& paths);

// Lines end at CR, LF or the end; reading stops at the first empty line.
std::vector<std::string> parseHandOff(std::string_view content);

// The number of a notification line: decimal digits only (a trailing line end
// allowed), at least 1, at most 1 000 000. Anything else is refused, so that a
// notification can only ever name a plain number in the settings folder.
std::optional<unsigned long> parseHandOffNumber(std::string_view line);

} // namespace ombrexa
