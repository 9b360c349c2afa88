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
    static constexpr std::string_view operators = "!$%&*+-./:;<=>?@^|~";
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

// Further operator characters after the first, except a ";" that starts ";;"
// and a "*" that starts "*)".
std::size_t CamlLightIndentLexer::scanOperator(std::size_t i) const {
    while (!atEnd(i) && isOperatorChar(at(i))) {
        if (at(i) == ';' && at(i + 1) == ';') break;
        if (at(i) == '*' && at(i + 1) == ')') break;
        ++i;
    }
    return i;
}

std::size_t CamlLightIndentLexer::scanNumber(std::size_t i) const {
    while (isDigit(at(i)))
        ++i;
    if (at(i) == '.') {
        ++i;
        while (isDigit(at(i)))
            ++i;
    }
    if (at(i) == 'e' || at(i) == 'E') {
        ++i;
        if (at(i) == '+' || at(i) == '-') ++i;
        while (isDigit(at(i)))
            ++i;
    }
    return i;
}

std::size_t CamlLightIndentLexer::scanPrefixedInteger(std::size_t i) const {
    while (isHexDigit(at(i)) || at(i) == '_')
        ++i;
    return i;
}

// The end of a character literal opened by the quote at start, or the end of
// the quote alone (alone set) when no literal follows.
std::size_t CamlLightIndentLexer::scanCharLiteral(std::size_t start, bool& alone) const {
    const unsigned char q = at(start);
    const std::size_t p = start + 1;
    alone = false;
    if (!atEnd(p) && at(p) == '\\') {
        const unsigned char c = at(p + 1);
        if (c >= '0' && c <= '9' && at(p + 2) >= '0' && at(p + 2) <= '9' && at(p + 3) >= '0' &&
            at(p + 3) <= '9' && !atEnd(p + 4) && at(p + 4) == q)
            return start + 6;
        if (c == 'x' && isHexDigit(at(p + 2)) && isHexDigit(at(p + 3)) && !atEnd(p + 4) &&
            at(p + 4) == q)
            return start + 6;
        if ((c == '\'' || c == '\\' || c == '`' || c == 'b' || c == 'n' || c == 'r' || c == 't') &&
            !atEnd(p + 2) && at(p + 2) == q)
            return start + 4;
        return start + 2;
    }
    if (!atEnd(p + 1) && at(p + 1) == q) return start + 3;
    alone = true;
    return start + 1;
}

std::size_t CamlLightIndentLexer::scanComment(std::size_t start) const {
    std::size_t depth = 1;
    std::size_t i = start + 2;
    while (!atEnd(i)) {
        if (at(i) == '(' && at(i + 1) == '*' && !atEnd(i + 1)) {
            ++depth;
            i += 2;
        } else if (at(i) == '*' && at(i + 1) == ')' && !atEnd(i + 1)) {
            i += 2;
            if (--depth == 0) return i;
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

void CamlLightIndentLexer::scanToken(std::size_t start, CamlLightTokenRecord& token) {
    const unsigned char c = at(start);
    const unsigned char next = atEnd(start + 1) ? 0 : at(start + 1);
    std::size_t end = start + 1;
    CamlLightToken kind = Generic;
    bool before = true, after = true;

    switch (c) {
    case '!':
        after = false;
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
        kind = Hash;
        after = false;
        break;
    case '$':
    case '%':
    case '&':
    case '+':
    case '/':
    case '@':
    case '^':
    case '<':
        end = scanOperator(start + 1);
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
        if (next == ')')
            end = start + 2;
        else
            end = scanOperator(start + 1);
        break;
    case ',':
        before = false;
        break;
    case '-':
        if (next == '>' && !isOperatorChar(at(start + 2))) {
            end = start + 2;
            kind = Arrow;
        } else {
            end = scanOperator(start + 1);
        }
        break;
    case '.':
        before = after = false;
        if (next == '(') {
            end = start + 2;
            kind = DotParen;
        }
        break;
    case ':':
        if (next == '=' || next == ':') {
            end = start + 2;
        } else {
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
        if (next == '=' && !isOperatorChar(at(start + 2))) {
            end = start + 2;
            kind = DoubleEquals;
        } else {
            kind = Equals;
        }
        break;
    case '>':
        if (next == ']') {
            end = start + 2;
            kind = StreamClose;
            before = false;
        } else {
            end = scanOperator(start + 1);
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
        kind = BraceOpen;
        after = false;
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
        } else if (isOperatorChar(next)) {
            end = scanOperator(start + 1);
        } else {
            kind = Bar;
        }
        break;
    case '0':
        if (next == 'x' || next == 'X' || next == 'o' || next == 'O' || next == 'b' || next == 'B')
            end = scanPrefixedInteger(start + 2);
        else
            end = scanNumber(start + 1);
        break;
    default:
        if (c >= '1' && c <= '9') {
            end = scanNumber(start + 1);
        } else if (c == '_' || isLetter(c)) {
            while (!atEnd(end) && isWordChar(at(end)))
                ++end;
            kind = wordKind(start, end - start);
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
