#pragma once

#include "caml/IndenterChoice.h"

#include <optional>
#include <string>
#include <string_view>

namespace ombrexa {

// The blanks (tabs or spaces, as the indenter writes them) that the chosen
// indenter puts before a line, or nothing when it cannot tell (the text
// before is broken beyond what a few plausible endings repair).
//
// `before` is the text of the current phrase or top-level item up to the
// line, ending with a line end ("\n" or "\r", as the pane has them) or empty;
// `line` is the line's text after its leading blanks, empty for a new line.
// The unfinished text is completed for the indenter's sake: a stand-in
// expression (or case, or "in" clause) ends the line and the constructs left
// open are closed on lines of their own after it.
std::optional<std::u16string> lineIndentation(IndenterKind kind, const IndentOptions& options,
                                              std::u16string_view before,
                                              std::u16string_view line);

// The words that, typed at the start of a line, move it to its place once
// complete: end, done, in, then, else.
bool isElectricWord(std::u16string_view word);
// The characters that do so as soon as they are typed there: "|" and ")".
bool isElectricCharacter(char16_t c);
// A character that may continue an identifier or a keyword.
bool isIdentifierCharacter(char16_t c);

} // namespace ombrexa
