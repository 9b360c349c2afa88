#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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
// A top-level item of a whole text that the OCaml indenter left as it was.
struct IndentRefusal {
    std::size_t line;      // 1-based: the item's first line
    std::size_t errorLine;   // where the indenter gave up on it
    std::size_t errorColumn; // 1-based, on errorLine
    std::u16string reason; // in French, for the status bar or standard error
};

struct IndentedText {
    std::u16string text;
    std::vector<IndentRefusal> refused;
};

// Runs work on the deep stack the OCaml indenter's parser needs, so that the indentations
// it makes (of many files, say) share that one stack instead of setting up one each.
void withIndenterStack(const std::function<void()>& work);

// A whole text (a file, or the whole input pane) through the OCaml indenter: each top-level
// item indented, an item it refuses left as it stands and reported, so that one construct
// it does not read costs only its own item. The result is the one indentOCaml gives when it
// accepts the whole text.
IndentedText indentOCamlText(std::u16string_view text, const IndentOptions& options);
// The same, the result handed to write piece by piece as it is made, for a large file
// written out as it goes.
std::vector<IndentRefusal> indentOCamlText(std::u16string_view text, const IndentOptions& options,
                                           const std::function<void(std::u16string_view)>& write);

} // namespace ombrexa
