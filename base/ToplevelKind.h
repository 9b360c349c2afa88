#pragma once

namespace ombrexa {

// The two toplevels a document can talk to. The numbers are those of the
// preferences file.
enum class ToplevelKind : int { CamlLight = 0, OCaml = 1 };

} // namespace ombrexa
