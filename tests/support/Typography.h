#pragma once

#include <string>
#include <string_view>
#include <vector>

// What breaks French typography in a text the user reads: a "!", "?" or ":"
// without the non-breaking space before it, "->" for an arrow, "de" before a
// vowel, two spaces in a row, the other spellings of Caml Light, keys in lower
// case. Empty when the text is sound.
inline std::vector<std::string> typographyFaults(std::u16string_view text) {
    std::vector<std::string> faults;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c != u'!' && c != u'?' && c != u':') continue;
        if (c == u':' && text.substr(i, 3) == u"://") continue; // an address
        if (i == 0 || text[i - 1] != u'\u00A0')
            faults.push_back(std::string("no non-breaking space before ") + char(c));
    }
    const auto has = [text](std::u16string_view piece) {
        return text.find(piece) != std::u16string_view::npos;
    };
    if (has(u"->")) faults.push_back("\"->\" for an arrow");
    if (has(u"  ")) faults.push_back("two spaces in a row");
    for (std::u16string_view other : {u"Caml-light", u"Caml-Light", u"camllight", u"caml light"})
        if (has(other)) faults.push_back("Caml Light spelt otherwise");
    if (has(u"ctrl+") || has(u"Ctrl+Ret\t") || text.ends_with(u"Ctrl+Ret"))
        faults.push_back("a key spelt otherwise");
    for (std::size_t at = text.find(u"de "); at != std::u16string_view::npos;
         at = text.find(u"de ", at + 1)) {
        const bool word = at == 0 || text[at - 1] == u' ' || text[at - 1] == u'\n';
        if (!word || at + 3 >= text.size()) continue;
        if (std::u16string_view(u"AEIOUaeiouÉéÀà").find(text[at + 3]) != std::u16string_view::npos)
            faults.push_back("\"de\" not elided before a vowel");
    }
    return faults;
}
