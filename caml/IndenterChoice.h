#pragma once

#include "base/ToplevelKind.h"
#include "caml/Indenters.h"

#include <string>
#include <string_view>

namespace ombrexa {

enum class IndenterKind { CamlLight, OCaml };

// The indenter that re-indents a phrase of a document: the OCaml one only for
// an OCaml document with "Utiliser l'indenteur pour ocaml" on, the Caml Light
// one in every other case.
IndenterKind chooseIndenter(bool useOCamlIndenter, ToplevelKind toplevelKind);

// The options as the preferences hold them: a tab per level when tabIndent is
// on, otherwise tabSize spaces.
IndentOptions indentOptionsFrom(bool tabIndent, int tabSize, bool indentAfterIn,
                                bool indentFilters);

// The chosen indenter's result: the rebuilt text, or the empty text when it
// cannot rebuild this one.
std::u16string runIndenter(IndenterKind kind, std::u16string_view text,
                           const IndentOptions& options);

// The same, with the offset in text where the indenter stopped: for the OCaml indenter
// where it could not parse (with the empty text), for the Caml Light one where the depth
// bound left the rest of a phrase as written.
IndentResult runIndenterReporting(IndenterKind kind, std::u16string_view text,
                                  const IndentOptions& options);

// "erreur d'indentation ligne L, colonne C", the report of a stop at line L, column C
// (both from 1).
std::u16string indentErrorText(unsigned line, unsigned column);

} // namespace ombrexa
