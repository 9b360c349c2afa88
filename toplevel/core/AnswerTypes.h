#pragma once

#include "base/ToplevelKind.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ombrexa {

// A name an answer of the toplevel defined, with the type it gave it.
struct DefinedName {
    std::u16string name;
    std::u16string type;

    bool operator==(const DefinedName&) const = default;
};

// The names an answer defines, in its order: "val fact : int -> int = <fun>"
// from OCaml, "fact : int -> int = <fun>" from Caml Light. A type the toplevel
// wrapped over several lines comes back on one, its runs of blanks made one
// space; the value after " = " is left out. Anonymous values ("- : int = 3"),
// messages and prompts give nothing.
std::vector<DefinedName> parseAnswerDefinitions(std::u16string_view answer, ToplevelKind kind);

// The types the answers of one toplevel gave, by name: a later answer's type
// replaces an earlier one's.
class AnswerTypes {
  public:
    void record(std::u16string_view answer, ToplevelKind kind);
    // Empty when no answer defined the name.
    std::u16string typeOf(const std::u16string& name) const;
    // Every name known, in name order.
    std::vector<DefinedName> all() const;
    void clear() { types.clear(); }
    bool empty() const { return types.empty(); }

  private:
    std::map<std::u16string, std::u16string> types;
};

} // namespace ombrexa
