#pragma once

#include <string>

namespace ombrexa {

// The toplevel's directives ("#use", "#load", "#directory"...: a "#" first on
// its line but for blanks) replaced by spaces up to their ";;" or, without one,
// their line's end, so that a compiler reads the rest with every position
// kept: line ends stay, each other byte becomes one space. A "#" inside a
// comment or a string is left alone.
std::string blankDirectives(std::string source);

} // namespace ombrexa
