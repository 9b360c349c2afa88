/*
 * Prepares a pane's text for an external indenter that answers one column per line, and puts those
 * columns back as leading blanks. numericIndentInput makes the tool's input;
 * applyNumericIndentation checks the answer and rewrites only the requested lines, so an answer of
 * the wrong shape changes nothing.
 */
#include "caml/NumericIndentation.h"

#include "base/TextCodec.h"
#include "base/Unicode.h"

#include <vector>

namespace ombrexa {

namespace {

bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

// The columns of output, or nothing when a line is anything but a number.
std::optional<std::vector<int>> parseColumns(std::string_view output) {
    std::vector<int> columns;
    while (!output.empty()) {
        const std::size_t end = output.find('\n');
        std::string_view line = output.substr(0, end);
        output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A final "\n" adds no line, because the loop ends on empty output, but an empty line in
        // the middle, as in "4\n\n6", rejects the whole answer; a "\r\n" answer reads like a "\n"
        // one.
        if (line.empty()) return std::nullopt;
        int value = 0;
        for (char c : line) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
            // Checking the bound at each digit stops a long number before it can overflow an int:
            // "1001" fails at its fourth digit.
            if (value > MaxIndentColumn) return std::nullopt;
        }
        columns.push_back(value);
    }
    return columns;
}

std::u16string blanks(int column, BlankStyle style) {
    std::u16string out;
    if (style.useTabs && style.tabSize > 0) {
        // Column 10 with tabs of 4 gives two tabs and two spaces; a tab size of 0 or less writes
        // spaces only.
        out.assign(static_cast<std::size_t>(column / style.tabSize), u'\t');
        column %= style.tabSize;
    }
    out.append(static_cast<std::size_t>(column), u' ');
    return out;
}

} // namespace

std::string numericIndentInput(std::u16string_view text, char16_t lineEnd, bool unitsAreBytes) {
    std::u16string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // With "\n" panes the '\r' of each "\r\n" pair is dropped; with "\r" panes each '\r'
        // becomes '\n', so the tool always sees '\n' line ends.
        if (c == u'\r' && lineEnd == u'\n' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
        lines += c == lineEnd ? u'\n' : c;
    }
    return unitsAreBytes ? narrowUnits(lines) : utf16ToUtf8(lines);
}

std::optional<std::u16string> applyNumericIndentation(std::u16string_view text, char16_t lineEnd,
                                                      std::size_t firstLine, std::size_t lastLine,
                                                      std::string_view output, BlankStyle style) {
    if (lastLine < firstLine) return std::nullopt;
    const auto columns = parseColumns(output);
    // The answer must give exactly one column per line of the range: firstLine 2 and lastLine 4
    // need three numbers.
    if (!columns || columns->size() != lastLine - firstLine + 1) return std::nullopt;

    std::u16string result;
    result.reserve(text.size());
    std::size_t line = 0;
    std::size_t begin = 0;
    while (true) {
        std::size_t end = text.find(lineEnd, begin);
        const bool last = end == std::u16string_view::npos;
        if (last) end = text.size();
        std::u16string_view body = text.substr(begin, end - begin);
        if (line >= firstLine && line <= lastLine) {
            std::size_t lead = 0;
            while (lead < body.size() && isBlank(body[lead]))
                ++lead;
            std::u16string_view rest = body.substr(lead);
            // A line holding only blanks, or blanks and the '\r' left by a "\r\n" line end, keeps
            // its blanks instead of gaining new ones.
            const bool blankOnly = rest.empty() || rest == u"\r";
            if (!blankOnly) {
                result += blanks((*columns)[line - firstLine], style);
                body = rest;
            }
        }
        result += body;
        if (last) break;
        result += lineEnd;
        begin = end + 1;
        ++line;
    }
    // The loop ends with line at the index of the text's last line, so a range that reaches past
    // the end of the text is refused here, after the copy.
    if (line < lastLine) return std::nullopt; // lines the text does not have
    return result;
}

} // namespace ombrexa
