#pragma once

#include "base/PaneTypes.h"

#include <string>
#include <string_view>
#include <vector>

namespace ombrexa {

// A document's phrases made one compilation unit that the compiler types the
// way the toplevel types them, one after the other. A file compiled whole
// refuses what the toplevel takes from a learner every day: a type or a
// module defined again by a later phrase ("Multiple definition"), and a value
// whose type is not known yet (`let r = ref [];;`), which a unit may not
// export. Each phrase therefore goes inside `open struct ... end` (OCaml 4.08
// and later): what it defines is seen by the phrases after it and exported by
// none. A phrase that begins with `open` or `include` stays as it is, since
// changing what the later phrases see is all it is for; so does a directive
// (`#use ...`) and a phrase of blanks and comments only.
//
// Line ends stay where they are. origin[k] is the position in `text` that
// unit k of the result stands for (an inserted unit stands for the text unit
// after it); origin has one more entry, for the end.
std::u16string toplevelUnit(std::u16string_view text, std::vector<Pos>& origin);

} // namespace ombrexa
