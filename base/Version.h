#pragma once

#include <string_view>

namespace ombrexa {

// The program's version, as the build's project() line gives it: the About box,
// the manual pages and the package all take it from there.
inline constexpr std::string_view programVersion = OMBREXA_VERSION;

} // namespace ombrexa
