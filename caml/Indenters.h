#pragma once

#include <string>
#include <string_view>

namespace ombrexa {

// The widest indentation unit the indenters write. Wider units make no
// readable program, and a unit read from a damaged preferences file could
// otherwise ask for gigabytes per line.
inline constexpr int MaxIndentUnit = 16;

// The options both indenters take, as the indent command and `ombrexa-caml
// indent` derive them from the preferences.
struct IndentOptions {
    // 0 for one tab per level, n > 0 for n spaces per level; more than
    // MaxIndentUnit counts as MaxIndentUnit, less than 0 as 0.
    int indentUnit = 2;
    bool indentAfterIn = true;
    bool indentFilters = false;
};

// Each rebuilds one phrase (or a run of phrases) with fresh indentation and
// spacing, keeping every token's text and the line breaks before it. The text
// is the pane's text in wide characters with "\n" or "\r" line ends as the pane
// has them; the result uses the same line-end convention.
//
// The Caml Light indenter never rejects a text: it returns an empty text only
// for a text without tokens. The OCaml indenter returns an empty text also
// when the text does not parse.
std::u16string indentCamlLight(std::u16string_view text, const IndentOptions& options);
std::u16string indentOCaml(std::u16string_view text, const IndentOptions& options);

} // namespace ombrexa
