/*
 * Finds where one line should start by running a whole indenter over the text up to it. The
 * unfinished line is completed with a short ending, the constructs still open are closed, and the
 * leading blanks of the matching line of the indented result are returned. The predicates at the
 * end pick out the typed words and characters that call for this.
 */
#include "caml/LineIndentation.h"

#include "caml/PhraseJoining.h"

#include <array>

namespace ombrexa {

namespace {

// The first line end in the text sets the convention; a text with none, such as an empty before,
// counts as "\n".
char16_t lineEndOf(std::u16string_view text) {
    const auto at = text.find_first_of(u"\r\n");
    return at == std::u16string_view::npos ? u'\n' : text[at];
}

std::size_t countLineEnds(std::u16string_view text, char16_t lineEnd) {
    std::size_t count = 0;
    for (char16_t c : text)
        if (c == lineEnd) ++count;
    return count;
}

// The leading blanks of line `index` of text, or nothing when it has fewer lines.
std::optional<std::u16string> blanksOfLine(std::u16string_view text, std::size_t index,
                                           char16_t lineEnd) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) {
        const auto at = text.find(lineEnd, start);
        if (at == std::u16string_view::npos) return std::nullopt;
        start = at + 1;
    }
    std::size_t end = start;
    while (end < text.size() && (text[end] == u' ' || text[end] == u'\t'))
        ++end;
    return std::u16string(text.substr(start, end - start));
}

} // namespace

std::optional<std::u16string> lineIndentation(IndenterKind kind, const IndentOptions& options,
                                              std::u16string_view before,
                                              std::u16string_view line) {
    const char16_t lineEnd = lineEndOf(before);
    // The number of line ends before the line is its 0-based index: a before made of two complete
    // lines puts the line at index 2.
    const std::size_t index = countLineEnds(before, lineEnd);
    // What may end the line so that the text parses: nothing when it is
    // complete, an expression after an operator or a keyword, a case after
    // "with", an "in" after a local definition.
    static constexpr std::array<std::u16string_view, 6> newLineProbes{
        u"x", u"| x -> x", u"x -> x", u"x in x", u"x) -> x", u"x done"};
    static constexpr std::array<std::u16string_view, 5> endings{u"", u" x", u" x -> x",
                                                                u" -> x", u" x in x"};
    const auto attempt = [&](std::u16string_view lineText) -> std::optional<std::u16string> {
        std::u16string text(before);
        text += lineText;
        // Each closer goes on a line of its own after the candidate, so the line being placed
        // keeps its index and the added lines come only after it.
        for (const std::u16string& closer : unclosedConstructs(text)) {
            text += lineEnd;
            text += closer;
        }
        const std::u16string result = runIndenter(kind, text, options);
        // An empty result is a refusal; a result with a different number of line ends cannot be
        // matched line for line with the input, so it is rejected as well.
        if (result.empty() || countLineEnds(result, lineEnd) != countLineEnds(text, lineEnd))
            return std::nullopt;
        return blanksOfLine(result, index, lineEnd);
    };
    // For an empty new line the probes stand in for the whole line, and the first one that makes
    // the text parse decides the blanks.
    if (line.empty()) {
        for (std::u16string_view probe : newLineProbes)
            if (auto blanks = attempt(probe)) return blanks;
        return std::nullopt;
    }
    // A typed line is tried as written first, then with endings that supply a missing operand,
    // case body or "in" clause; the order lets the unchanged line win whenever it already parses.
    for (std::u16string_view ending : endings)
        if (auto blanks = attempt(std::u16string(line) + std::u16string(ending))) return blanks;
    return std::nullopt;
}

bool isElectricWord(std::u16string_view word) {
    return word == u"end" || word == u"done" || word == u"in" || word == u"then" ||
           word == u"else";
}

bool isElectricCharacter(char16_t c) {
    return c == u'|' || c == u')';
}

bool isIdentifierCharacter(char16_t c) {
    // Every unit from 0xC0 up counts, which takes in accented Latin letters along with everything
    // above them.
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_' || c == u'\'' || c >= 0xC0;
}

} // namespace ombrexa
