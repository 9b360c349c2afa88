#include "caml/CamlLightIndentLexer.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace ombrexa {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool isDigit(unsigned char c) {
    return (c >= '0' && c <= '9') || c == '_';
}

bool isLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           (c >= 192 && c != 215 && c != 247 && c != 248);
}

bool isWordChar(unsigned char c) {
    return isLetter(c) || isDigit(c) || c == '\'';
}

bool isHexDigit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isOperatorChar(unsigned char c) {
    // Caml Light's and OCaml's alike; ";" is no operator character in either.
    static constexpr std::string_view operators = "!$%&*+-./:<=>?@^|~";
    return c != 0 && std::binary_search(operators.begin(), operators.end(), static_cast<char>(c));
}

bool isBlank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Sorted in byte order for the binary search.
constexpr std::array<std::pair<std::string_view, CamlLightToken>, 35> keywords = {{
    {"and", And},     {"asr", Generic},     {"begin", Begin},       {"do", Do},
    {"done", Done},   {"downto", ToDownto}, {"else", Else},         {"end", End},
    {"for", For},     {"fun", Fun},         {"function", Function}, {"if", If},
    {"in", In},       {"land", Generic},    {"let", Let},           {"lnot", Generic},
    {"lor", Generic}, {"lsl", Generic},     {"lsr", Generic},       {"lxor", Generic},
    {"match", Match}, {"mod", Generic},     {"mutable", Mutable},   {"not", Generic},
    {"of", Of},       {"or", Generic},      {"parser", Parser},     {"rec", Rec},
    {"then", Then},   {"to", ToDownto},     {"try", Try},           {"type", Type},
    {"where", Where}, {"while", While},     {"with", With},
}};

} // namespace

CamlLightToken CamlLightIndentLexer::wordKind(std::size_t start, std::size_t length) const {
    const std::string_view word = text.substr(start, length);
    if (word < keywords.front().first || word > keywords.back().first) return Identifier;
    const auto it =
        std::lower_bound(keywords.begin(), keywords.end(), word,
                         [](const auto& entry, std::string_view w) { return entry.first < w; });
    return it != keywords.end() && it->first == word ? it->second : Identifier;
}

bool CamlLightIndentLexer::onlyBlanksFrom(std::size_t i) const {
    while (!atEnd(i) && isBlank(at(i)))
        ++i;
    return atEnd(i);
}

std::size_t CamlLightIndentLexer::skipBlanks(std::size_t& lineBreaks) {
    std::size_t i = cursor;
    while (!atEnd(i) && isBlank(at(i))) {
        if (at(i) == '\n') {
            ++lineBreaks;
        } else if (at(i) == '\r') {
            ++lineBreaks;
            if (at(i + 1) == '\n') ++i;
        }
        ++i;
    }
    return i;
}

CamlLightTokenRecord CamlLightIndentLexer::nextToken() {
    CamlLightTokenRecord token;
    std::size_t lineBreaks = 0;
    const std::size_t start = skipBlanks(lineBreaks);
    token.start = static_cast<std::uint32_t>(start);
    token.lineBreaks = static_cast<std::uint32_t>(lineBreaks);
    if (atEnd(start)) {
        cursor = start;
        return token;
    }
    scanToken(start, token);
    cursor = start + token.length;
    return token;
}

// The rest of an operator: every operator character from i on. Both Caml
// Light and OCaml read a run of operator characters by longest match, so a
// whole run never ends inside one of their tokens; it may hold several of
// theirs (":=-"), which the indenter then copies as one.
std::size_t CamlLightIndentLexer::scanOperator(std::size_t i, bool withHash) const {
    while (!atEnd(i) && (isOperatorChar(at(i)) || (withHash && at(i) == '#')))
        ++i;
    return i;
}

// A number with everything that may belong to it in either language: digits,
// letters (a hexadecimal digit, an exponent, OCaml's "l", "L" and "n"
// suffixes), underscores, points, and a sign right after an exponent letter
// ("1e-3", "0x1.9p+1"). Caml Light reads "1l" as two tokens; kept together
// they can never be pulled apart.
std::size_t CamlLightIndentLexer::scanNumber(std::size_t i) const {
    while (!atEnd(i)) {
        const unsigned char c = at(i);
        const unsigned char previous = at(i - 1);
        if (isWordChar(c) && c != '\'') {
            ++i;
        } else if (c == '.') {
            ++i;
        } else if ((c == '+' || c == '-') && (previous == 'e' || previous == 'E' ||
                                              previous == 'p' || previous == 'P')) {
            ++i;
        } else {
            break;
        }
    }
    return i;
}

// The end of a character literal opened by the quote at start, or the end of
// the quote alone (alone set) when no literal follows. The escapes are those
// of both languages: "\\", "\'", "\"", "\`", "\ ", "\b", "\n", "\r", "\t",
// "\ddd", "\xhh" and "\ohhh".
std::size_t CamlLightIndentLexer::scanCharLiteral(std::size_t start, bool& alone) const {
    const unsigned char q = at(start);
    const std::size_t p = start + 1;
    alone = false;
    const auto closesAt = [&](std::size_t i) { return !atEnd(i) && at(i) == q; };
    const auto isDecimal = [](unsigned char c) { return c >= '0' && c <= '9'; };
    if (!atEnd(p) && at(p) == '\\') {
        const unsigned char c = at(p + 1);
        if (isDecimal(c) && isDecimal(at(p + 2)) && isDecimal(at(p + 3)) && closesAt(p + 4))
            return start + 6;
        if (c == 'x' && isHexDigit(at(p + 2)) && isHexDigit(at(p + 3)) && closesAt(p + 4))
            return start + 6;
        if (c == 'o' && isDecimal(at(p + 2)) && isDecimal(at(p + 3)) && isDecimal(at(p + 4)) &&
            closesAt(p + 5))
            return start + 7;
        if ((c == '\'' || c == '\\' || c == '`' || c == '"' || c == ' ' || c == 'b' ||
             c == 'n' || c == 'r' || c == 't') &&
            closesAt(p + 2))
            return start + 4;
        return start + 2;
    }
    if (closesAt(p + 1)) return start + 3;
    alone = true;
    return start + 1;
}

// Strings and character literals inside a comment are read as such, as both
// languages do: a "*)" in a string does not close the comment.
std::size_t CamlLightIndentLexer::scanComment(std::size_t start) const {
    std::size_t depth = 1;
    std::size_t i = start + 2;
    while (!atEnd(i)) {
        const unsigned char c = at(i);
        if (c == '(' && !atEnd(i + 1) && at(i + 1) == '*') {
            ++depth;
            i += 2;
        } else if (c == '*' && !atEnd(i + 1) && at(i + 1) == ')') {
            i += 2;
            if (--depth == 0) return i;
        } else if (c == '"') {
            i = scanString(i);
            if (i == npos) return npos;
        } else if (c == '\'' || c == '`') {
            bool alone = false;
            const std::size_t end = scanCharLiteral(i, alone);
            i = end - i >= 3 ? end : i + 1;
        } else {
            ++i;
        }
    }
    return npos;
}

std::size_t CamlLightIndentLexer::scanString(std::size_t start) const {
    std::size_t i = start + 1;
    std::size_t backslashes = 0;
    while (!atEnd(i)) {
        const unsigned char c = at(i++);
        if (c == '"' && backslashes % 2 == 0) return i;
        backslashes = c == '\\' ? backslashes + 1 : 0;
    }
    return npos;
}

// OCaml's quoted string "{id|...|id}" (id lower-case letters and underscores)
// opened at start: its end, or npos when there is none. Its blanks and line
// breaks are its text.
std::size_t CamlLightIndentLexer::scanQuotedString(std::size_t start) const {
    std::size_t i = start + 1;
    while (!atEnd(i) && ((at(i) >= 'a' && at(i) <= 'z') || at(i) == '_'))
        ++i;
    if (atEnd(i) || at(i) != '|') return npos;
    std::string closing = "|";
    closing.append(text.substr(start + 1, i - start - 1));
    closing += '}';
    const std::size_t close = text.find(closing, i + 1);
    return close == npos ? npos : close + closing.size();
}

// A label "~name:" or "?name:" (with the operator characters glued to its
// colon, which Caml Light would read with the colon), or "~name" alone.
std::size_t CamlLightIndentLexer::scanLabel(std::size_t start, bool& withColon) const {
    std::size_t i = start + 1;
    while (!atEnd(i) && isWordChar(at(i)))
        ++i;
    withColon = !atEnd(i) && at(i) == ':';
    return withColon ? scanOperator(i + 1) : i;
}

void CamlLightIndentLexer::scanToken(std::size_t start, CamlLightTokenRecord& token) {
    const unsigned char c = at(start);
    const unsigned char next = atEnd(start + 1) ? 0 : at(start + 1);
    std::size_t end = start + 1;
    CamlLightToken kind = Generic;
    bool before = true, after = true;
    // The operator run that starts here, for the characters that start one.
    const auto run = [&](bool withHash = false) { return scanOperator(start + 1, withHash); };
    const auto is = [&](std::string_view s) { return text.substr(start, end - start) == s; };

    switch (c) {
    case '!':
        end = run(true);
        after = end - start > 1;
        break;
    case '"': {
        const std::size_t close = scanString(start);
        if (close == npos) {
            end = text.size();
            after = false;
        } else {
            end = close;
            kind = String;
        }
        break;
    }
    case '#':
        end = run(true);
        if (end - start == 1) {
            kind = Hash;
            after = false;
        }
        break;
    case '$':
    case '%':
    case '&':
    case '+':
    case '/':
    case '@':
    case '^':
    case '<':
        end = run();
        break;
    case '\'':
    case '`':
        if (onlyBlanksFrom(start + 1)) {
            // Nothing follows: the quote takes no blank on either side. Blanks
            // after it count as nothing, so that dropping them changes nothing.
            before = after = false;
        } else {
            bool alone = false;
            end = scanCharLiteral(start, alone);
            // The quote of a type variable ("'a") or of a variant tag ("`A")
            // stays on its name, even when a blank stands between them.
            if (alone) {
                std::size_t i = start + 1;
                while (!atEnd(i) && (at(i) == ' ' || at(i) == '\t'))
                    ++i;
                if (!atEnd(i) && (at(i) == '_' || isLetter(at(i)))) after = false;
            }
        }
        break;
    case '(':
        if (next == '*') {
            const std::size_t close = scanComment(start);
            if (close == npos) {
                end = text.size();
                after = false;
            } else {
                end = close;
                kind = Comment;
            }
            break;
        }
        {
            std::size_t i = start + 1;
            while (!atEnd(i) && isBlank(at(i)))
                ++i;
            if (!atEnd(i) && at(i) == ')') {
                end = i + 1;
                break;
            }
        }
        kind = Opener;
        after = false;
        break;
    case ')':
        kind = Closer;
        before = false;
        break;
    case '*':
        end = next == ')' ? start + 2 : run();
        break;
    case ',':
        before = false;
        break;
    case '-':
        end = run();
        if (is("->")) kind = Arrow;
        break;
    case '.':
        end = run();
        if (end - start == 1) {
            before = after = false;
            if (next == '(') {
                end = start + 2;
                kind = DotParen;
            }
        }
        break;
    case ':':
        end = run();
        if (end - start == 1) {
            kind = Colon;
            before = false;
        }
        break;
    case ';':
        before = false;
        if (next == ';') {
            end = start + 2;
            kind = PhraseEnd;
            after = false;
        } else {
            kind = Semicolon;
        }
        break;
    case '=':
        end = run();
        if (is("="))
            kind = Equals;
        else if (is("=="))
            kind = DoubleEquals;
        break;
    case '>':
        if (next == ']' || next == '}') {
            end = start + 2;
            kind = next == ']' ? StreamClose : BraceClose;
            before = false;
        } else {
            end = run();
        }
        break;
    case '[':
        after = false;
        kind = Opener;
        if (next == '|') {
            end = start + 2;
        } else if (next == '<') {
            end = start + 2;
            kind = StreamOpen;
        } else if (next == '>' || next == '@' || next == '%') {
            // OCaml's "[>", "[@", "[@@", "[%": Caml Light would read "[" and an operator.
            end = run();
        }
        break;
    case '\\':
        if (next == '"') end = start + 2;
        break;
    case ']':
        kind = Closer;
        before = false;
        break;
    case '{':
        if (const std::size_t close = scanQuotedString(start); close != npos) {
            end = close;
            kind = String;
            break;
        }
        kind = BraceOpen;
        after = false;
        if (next == '<') {
            // OCaml's "{<". Caml Light reads "{" and an operator, which may run
            // on ("{<>}" is "{", "<>", "}" to it and "{<", ">}" to OCaml): the
            // run is taken too, and an empty copy "{<>}" is one token.
            end = scanOperator(start + 1);
            if (at(end - 1) == '>' && !atEnd(end) && at(end) == '}') {
                ++end;
                kind = Generic;
                after = true;
            }
        }
        break;
    case '}':
        kind = BraceClose;
        before = false;
        break;
    case '|':
        if (next == ']') {
            end = start + 2;
            kind = Closer;
            before = false;
        } else {
            end = run();
            if (is("|")) kind = Bar;
        }
        break;
    case '~':
    case '?':
        if (next == '_' || (isLetter(next) && !(next >= 'A' && next <= 'Z'))) {
            bool withColon = false;
            end = scanLabel(start, withColon);
            after = !withColon;
        } else {
            end = run(true);
        }
        break;
    default:
        if (c >= '0' && c <= '9') {
            end = scanNumber(start + 1);
        } else if (c == '_' || isLetter(c)) {
            while (!atEnd(end) && isWordChar(at(end)))
                ++end;
            kind = wordKind(start, end - start);
            // OCaml's binding operators "let*", "and+".
            if ((kind == Let || kind == And) && isOperatorChar(at(end)) && at(end) != '.' &&
                !atEnd(end))
                end = scanOperator(end);
        }
        break;
    }

    token.kind = kind;
    token.length = static_cast<std::uint32_t>(std::min(end, text.size()) - start);
    token.spaceBefore = before;
    token.spaceAfter = after;
}

std::vector<CamlLightTokenRecord> camlLightTokens(std::string_view text) {
    CamlLightIndentLexer lexer(text);
    std::vector<CamlLightTokenRecord> tokens;
    // The bound is never reached, but reserving it costs only address space and
    // spares the copies of a growing vector.
    tokens.reserve(text.size() + 1);
    for (;;) {
        tokens.push_back(lexer.nextToken());
        if (tokens.back().kind == EndOfText) return tokens;
    }
}

std::string camlLightLexerText(std::u16string_view text) {
    std::string bytes(text.size(), 'x');
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] <= 0xFF) bytes[i] = static_cast<char>(text[i]);
    return bytes;
}

} // namespace ombrexa
