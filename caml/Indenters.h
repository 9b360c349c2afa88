#pragma once

#include <cstddef>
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

// A result with the place where the indenter stopped short of the end.
struct IndentResult {
    std::u16string text;
    // Offset in the input of the token where indentation stopped, npos when it went through
    // (or, with an empty text, when the text has no token).
    std::size_t stoppedAt = std::u16string::npos;
};

// The Caml Light indenter, saying where it stopped: past the depth bound of nested constructs
// the rest of that phrase is copied exactly as it was written, and the next phrase is indented
// again.
IndentResult indentCamlLightReporting(std::u16string_view text, const IndentOptions& options);

} // namespace ombrexa
