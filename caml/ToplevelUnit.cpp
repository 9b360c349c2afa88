#include "caml/ToplevelUnit.h"

#include "caml/PhraseScan.h"

#include <cstddef>

namespace ombrexa {

namespace {

bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f';
}

bool isIdentifierUnit(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_' || c == u'\'' || c >= 0x80;
}

// The first position of [from, to) that is neither a blank nor inside a
// comment; `to` when there is none.
std::size_t firstToken(std::u16string_view text, std::size_t from, std::size_t to) {
    std::size_t i = from;
    int depth = 0;
    while (i < to) {
        if (text.substr(i, 2) == u"(*") {
            ++depth;
            i += 2;
        } else if (depth > 0 && text.substr(i, 2) == u"*)") {
            --depth;
            i += 2;
        } else if (depth > 0 || isBlank(text[i])) {
            ++i;
        } else {
            return i;
        }
    }
    return to;
}

bool startsWithKeyword(std::u16string_view text, std::size_t at, std::size_t to,
                       std::u16string_view keyword) {
    if (text.substr(at, keyword.size()) != keyword) return false;
    const std::size_t after = at + keyword.size();
    return after >= to || !isIdentifierUnit(text[after]);
}

} // namespace

std::u16string toplevelUnit(std::u16string_view text, std::vector<Pos>& origin) {
    static constexpr std::u16string_view opening = u"open struct ";
    static constexpr std::u16string_view closing = u" end";
    std::vector<Pos> ends = terminatorEnds(text);
    std::u16string unit;
    unit.reserve(text.size() + (ends.size() + 1) * (opening.size() + closing.size()));
    origin.clear();
    origin.reserve(unit.capacity() + 1);
    std::size_t copied = 0;
    const auto copyUpTo = [&](std::size_t to) {
        for (; copied < to; ++copied) {
            unit += text[copied];
            origin.push_back(Pos(copied));
        }
    };
    const auto insert = [&](std::u16string_view inserted, std::size_t at) {
        unit += inserted;
        origin.insert(origin.end(), inserted.size(), Pos(at));
    };
    std::size_t start = 0;
    // The rest after the last terminator is a phrase too, unterminated.
    if (ends.empty() || ends.back() != text.size()) ends.push_back(Pos(text.size()) + 2);
    for (const Pos terminatorEnd : ends) {
        const bool terminated = terminatorEnd <= text.size();
        const std::size_t end = terminated ? std::size_t(terminatorEnd) - 2 : text.size();
        const std::size_t token = firstToken(text, start, end);
        const bool wrapped = token < end && text[token] != u'#' &&
                             !startsWithKeyword(text, token, end, u"open") &&
                             !startsWithKeyword(text, token, end, u"include");
        if (wrapped) {
            copyUpTo(token);
            insert(opening, token);
            copyUpTo(end);
            insert(closing, end);
        }
        copyUpTo(terminated ? std::size_t(terminatorEnd) : text.size());
        start = copied;
    }
    origin.push_back(Pos(text.size()));
    return unit;
}

} // namespace ombrexa
