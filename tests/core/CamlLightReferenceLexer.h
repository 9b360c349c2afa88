#pragma once

// The tokens of a text as the Caml Light 0.82 toplevel reads them, for checking that
// indentation changes no token. Written from the language's lexical rules, apart from the
// program's own lexers, so that a fault in those cannot hide here: identifiers are a letter
// then letters, digits and primes with single underscores between ("list__map" is "list",
// "__", "map"; "_x" is "_" and "x"), numbers take no underscore or suffix, character literals
// are written between backquotes (the apostrophe is always a token of its own), and an
// operator is the longest run of operator characters after a character that starts one
// ("=/", "=:", "!:", "=.:" are single tokens), "." and ":" starting only ".", ".(", ":",
// "::" and ":=". Comments are dropped; strings inside them are read as strings.
//
// Older texts (and OCaml) write character literals between apostrophes ('a', '\n'); with
// apostropheLiterals set, those are read as literals too, as the fixtures written that way
// mean them.

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace ombrexa::reference {

inline bool isBlank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

inline bool isLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 192 && c != 215 && c != 247);
}

inline bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

inline bool isOperatorChar(unsigned char c) {
    return c != 0 && std::string_view("!$%&*+-./:<=>?@^|~").find(static_cast<char>(c)) !=
                         std::string_view::npos;
}

class CamlLightLexer {
  public:
    CamlLightLexer(std::string_view text, bool apostropheLiterals)
        : s(text), apostrophes(apostropheLiterals) {}

    std::vector<std::string> tokens() {
        std::vector<std::string> out;
        for (;;) {
            while (i < s.size() && isBlank(at(i)))
                ++i;
            if (i >= s.size()) return out;
            const std::size_t start = i;
            if (at(i) == '(' && at(i + 1) == '*') {
                skipComment();
                continue;
            }
            scan();
            out.emplace_back(s.substr(start, i - start));
        }
    }

  private:
    unsigned char at(std::size_t k) const {
        return k < s.size() ? static_cast<unsigned char>(s[k]) : 0;
    }

    void skipString() {
        ++i;
        while (i < s.size() && at(i) != '"')
            i += at(i) == '\\' ? 2 : 1;
        i = std::min(i + 1, s.size());
    }

    // A character literal between the quotes q at i, its length, or 0.
    std::size_t charLiteral(unsigned char q = '`') const {
        if (at(i + 1) == '\\') {
            if (isDigit(at(i + 2)) && isDigit(at(i + 3)) && isDigit(at(i + 4)) && at(i + 5) == q)
                return 6;
            if (std::string_view("\\`'ntbr").find(static_cast<char>(at(i + 2))) !=
                    std::string_view::npos &&
                at(i + 2) != 0 && at(i + 3) == q)
                return 4;
            return 0;
        }
        return i + 2 < s.size() && at(i + 1) != q && at(i + 2) == q ? 3 : 0;
    }

    void skipComment() {
        int depth = 0;
        while (i < s.size()) {
            if (at(i) == '(' && at(i + 1) == '*') {
                ++depth;
                i += 2;
            } else if (at(i) == '*' && at(i + 1) == ')') {
                i += 2;
                if (--depth == 0) return;
            } else if (at(i) == '"') {
                skipString();
            } else if (at(i) == '`' && charLiteral() != 0) {
                i += charLiteral();
            } else if (apostrophes && at(i) == '\'' && charLiteral('\'') != 0) {
                i += charLiteral('\'');
            } else {
                ++i;
            }
        }
    }

    void operatorRun() {
        while (isOperatorChar(at(i)))
            ++i;
    }

    void scan() {
        const unsigned char c = at(i);
        const unsigned char n = at(i + 1);
        if (isLetter(c)) {
            ++i;
            for (;;) {
                const std::size_t k = at(i) == '_' ? i + 1 : i;
                if (!(isLetter(at(k)) || isDigit(at(k)) || at(k) == '\'')) return;
                i = k + 1;
            }
        }
        if (isDigit(c)) {
            if (c == '0' && (n == 'x' || n == 'X') && std::isxdigit(at(i + 2))) {
                i += 2;
                while (std::isxdigit(at(i)))
                    ++i;
                return;
            }
            if (c == '0' && (n == 'o' || n == 'O' || n == 'b' || n == 'B') && isDigit(at(i + 2))) {
                i += 2;
                while (isDigit(at(i)))
                    ++i;
                return;
            }
            while (isDigit(at(i)))
                ++i;
            if (at(i) == '.') {
                ++i;
                while (isDigit(at(i)))
                    ++i;
            }
            const std::size_t k = at(i + 1) == '+' || at(i + 1) == '-' ? i + 2 : i + 1;
            if ((at(i) == 'e' || at(i) == 'E') && isDigit(at(k))) {
                i = k;
                while (isDigit(at(i)))
                    ++i;
            }
            return;
        }
        switch (c) {
        case '"':
            skipString();
            return;
        case '`':
            i += charLiteral() != 0 ? charLiteral() : 1;
            return;
        case '\'':
            i += apostrophes && charLiteral('\'') != 0 ? charLiteral('\'') : 1;
            return;
        case '_':
            i += n == '_' ? 2 : 1;
            return;
        case '.':
            i += n == '(' ? 2 : 1;
            return;
        case ':':
            i += n == ':' || n == '=' ? 2 : 1;
            return;
        case ';':
            i += n == ';' ? 2 : 1;
            return;
        case '[':
            i += n == '|' || n == '<' ? 2 : 1;
            return;
        case '|':
            if (n == ']') {
                i += 2;
                return;
            }
            break;
        case '>':
            if (n == ']') {
                i += 2;
                return;
            }
            break;
        default:
            break;
        }
        if (isOperatorChar(c)) {
            ++i;
            operatorRun();
            return;
        }
        ++i;
    }

    std::string_view s;
    bool apostrophes;
    std::size_t i = 0;
};

inline std::vector<std::string> camlLightTokens(std::string_view text,
                                                bool apostropheLiterals = false) {
    return CamlLightLexer(text, apostropheLiterals).tokens();
}

} // namespace ombrexa::reference
