/*
 * Chooses between the OCaml and the Caml Light indenter, turns the preference values into
 * IndentOptions, and runs the chosen indenter. When reporting, it also finds where the OCaml
 * indenter failed. indentErrorText formats the line and column of such a stop into the user
 * message.
 */
#include "caml/IndenterChoice.h"

#include "caml/OCamlIndenterParser.h"

namespace ombrexa {

IndenterKind chooseIndenter(bool useOCamlIndenter, ToplevelKind toplevelKind) {
    return useOCamlIndenter && toplevelKind == ToplevelKind::OCaml ? IndenterKind::OCaml
                                                                   : IndenterKind::CamlLight;
}

IndentOptions indentOptionsFrom(bool tabIndent, int tabSize, bool indentAfterIn,
                                bool indentFilters) {
    // A width of 0 is passed when indenting with tabs; otherwise the width is tabSize.
    return IndentOptions{tabIndent ? 0 : tabSize, indentAfterIn, indentFilters};
}

std::u16string runIndenter(IndenterKind kind, std::u16string_view text,
                           const IndentOptions& options) {
    return kind == IndenterKind::OCaml ? indentOCaml(text, options)
                                       : indentCamlLight(text, options);
}

IndentResult runIndenterReporting(IndenterKind kind, std::u16string_view text,
                                  const IndentOptions& options) {
    if (kind == IndenterKind::CamlLight) return indentCamlLightReporting(text, options);
    IndentResult result{indentOCaml(text, options)};
    // An empty result is the sign of failure, and it also comes back for an empty input.
    if (result.text.empty()) {
        result.stoppedAt = ocamlindent::failureOffset(text, options);
        // A refusal always has a place: the start of the text at worst. A text of blanks
        // alone has none.
        if (result.stoppedAt == std::u16string_view::npos &&
            text.find_first_not_of(u" \t\r\n") != std::u16string_view::npos)
            result.stoppedAt = text.find_first_not_of(u" \t\r\n");
    }
    return result;
}

std::u16string indentErrorText(unsigned line, unsigned column) {
    std::u16string message = u"erreur d'indentation ligne ";
    // Each digit is inserted at the same place, ahead of the ones already written. 205 gives "5",
    // then "05", then "205", and the do-while makes 0 give "0".
    const auto append = [&message](unsigned n) {
        const std::size_t at = message.size();
        do {
            message.insert(message.begin() + long(at), char16_t(u'0' + n % 10));
            n /= 10;
        } while (n != 0);
    };
    append(line);
    message += u", colonne ";
    append(column);
    return message;
}

} // namespace ombrexa
