#pragma once

#include <string>
#include <string_view>

namespace ombrexa {

// The reference manuals on the web, for when none is installed beside the
// program or in the system's documentation folders.

// The Caml Light reference manual.
inline constexpr std::string_view camlLightManualUrl =
    "https://caml.inria.fr/pub/docs/manual-caml-light/index.html";

// The OCaml manual of a release ("4.13"); the current release's manual when the
// release is unknown (empty).
std::string oCamlManualUrl(const std::string& release);

// The release ("4.13") named by the last banner "OCaml version 4.13.1" in the
// text of an output pane; empty when there is none.
std::string oCamlReleaseInBanner(std::u16string_view outputText);

// The release of the OCaml installed in the folder O, from the runtime's
// O/lib/ocaml/caml/version.h; empty when the file is missing or says nothing.
std::string installedOCamlRelease(const std::string& installFolder);

} // namespace ombrexa
