/*
 * Writes and reads the list of paths in a hand-off file, and checks the number that names that
 * file. formatHandOff ends each path with CR LF; parseHandOff accepts CR LF, LF or CR alone.
 */
#include "app/core/HandOff.h"

namespace ombrexa {

std::string formatHandOff(const std::vector<std::string>& paths) {
    std::string out;
    for (const auto& p : paths)
        out += p + "\r\n";
    return out;
}

std::vector<std::string> parseHandOff(std::string_view content) {
    std::vector<std::string> paths;
    std::size_t pos = 0;
    while (pos < content.size()) {
        std::size_t end = pos;
        while (end < content.size() && content[end] != '\r' && content[end] != '\n')
            ++end;
        // An empty line stops the reading, so "a\r\n\r\nb" gives only "a".
        if (end == pos) break;
        paths.emplace_back(content.substr(pos, end - pos));
        pos = end;
        if (pos < content.size() && content[pos] == '\r') ++pos;
        if (pos < content.size() && content[pos] == '\n') ++pos;
    }
    return paths;
}

std::optional<unsigned long> parseHandOffNumber(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    // At most seven digits keep n far inside unsigned long before the range check; "0001000" gives
    // 1000, while "0" is refused.
    if (line.empty() || line.size() > 7) return std::nullopt;
    unsigned long n = 0;
    for (char c : line) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<unsigned long>(c - '0');
    }
    if (n < 1 || n > 1000000) return std::nullopt;
    return n;
}

} // namespace ombrexa
