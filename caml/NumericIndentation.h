#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ombrexa {

// An external indenter that answers with one column per line ("--numeric"):
// what it is given and how its answer is put back into the text. The text is
// a pane's, its lines ended by lineEnd (a "\r\n" line is split on '\n' and keeps
// its '\r' at the end).

// The text as the indenter reads it: UTF-8 with '\n' line ends. unitsAreBytes
// for a pane that holds its UTF-8 bytes one per unit (the Scintilla control).
std::string numericIndentInput(std::u16string_view text, char16_t lineEnd, bool unitsAreBytes);

// How new leading blanks are written: tabs of tabSize columns then spaces when
// useTabs, spaces only otherwise.
struct BlankStyle {
    bool useTabs = false;
    int tabSize = 8;
};

// Lines firstLine..lastLine (0-based, inclusive) of text with their leading
// blanks replaced by the columns of output, one decimal number per line. The
// rest of each line is kept unit for unit, and a line of blanks only is left as
// it is. Nothing when the output is not one number per line concerned (or a
// column past MaxIndentColumn): a tool that answered something else must not
// reshape the document.
inline constexpr int MaxIndentColumn = 1000;
std::optional<std::u16string> applyNumericIndentation(std::u16string_view text, char16_t lineEnd,
                                                      std::size_t firstLine, std::size_t lastLine,
                                                      std::string_view output, BlankStyle style);

} // namespace ombrexa
