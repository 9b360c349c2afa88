#pragma once

#include "caml/Completion.h"

#include <string>
#include <string_view>
#include <vector>

namespace ombrexa {

// The values an OCaml interface declares ("val name : type", "external name :
// type = ..."), in its order, with their types on one line and their
// attributes left out. Only declarations at the start of a line count: those
// of sub-modules and signatures are indented.
std::vector<CompletionEntry> mliValues(std::string_view mli);

// The standard library of an OCaml installation, read from the .mli files of
// its folder ("ocamlc -where"): the values of Stdlib unqualified, each other
// module's as "Module.value", and the modules' names. Nothing when the folder
// cannot be read.
std::vector<CompletionEntry> ocamlLibraryValues(const std::string& folder);

// The value names a Caml Light compiled interface (.zi) holds: its strings
// from the one after the module's name up to the first that comes back or
// names another module, identifiers only. It records no type a reader could
// use without the compiler's own code, so the entries come without one.
std::vector<std::u16string> camlLightInterfaceValues(std::string_view zi);

// Every value of the .zi files of a Caml Light library folder (whose modules
// are all open at start), without types.
std::vector<CompletionEntry> camlLightLibraryValues(const std::string& folder);

} // namespace ombrexa
