#include "caml/IndenterChoice.h"

namespace ombrexa {

IndenterKind chooseIndenter(bool useOCamlIndenter, ToplevelKind toplevelKind) {
    return useOCamlIndenter && toplevelKind == ToplevelKind::OCaml ? IndenterKind::OCaml
                                                                   : IndenterKind::CamlLight;
}

IndentOptions indentOptionsFrom(bool tabIndent, int tabSize, bool indentAfterIn,
                                bool indentFilters) {
    return IndentOptions{tabIndent ? 0 : tabSize, indentAfterIn, indentFilters};
}

std::u16string runIndenter(IndenterKind kind, std::u16string_view text,
                           const IndentOptions& options) {
    return kind == IndenterKind::OCaml ? indentOCaml(text, options)
                                       : indentCamlLight(text, options);
}

} // namespace ombrexa
