/*
 * Cuts a byte view into colouring tokens, one call to nextToken at a time. nextToken starts each
 * token where the last one ended and takes its first byte. scanFirst then picks a scanner through
 * a 256-entry table keyed by that byte. Every scanner moves cursor forward, and finish copies
 * cursor into end. Words are looked up afterwards in a sorted keyword table. Character literals
 * take their own path, which falls back to a shorter token when the literal does not close. load
 * must run before the first nextToken, since the three offsets and the view are the only state the
 * scanners share.
 */
#include "caml/ColouringLexer.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace ombrexa {

namespace {

// What scans a token, chosen by its first byte.
enum class Rule : std::uint8_t {
    // None is the zero value of the value-initialised table, so any byte no rule claims, such as a
    // carriage return or a zero byte, becomes a one-byte OtherChar.
    None, // the byte alone, OtherChar
    Blank,
    Quote,
    Delimiter,
    Semicolon,
    Colon,
    LeftParen,
    RightParen,
    Star,
    LeftBracket,
    RightBracket,
    LeftBrace,
    RightBrace,
    Greater,
    Bar,
    Minus,
    Operator,
    Digit,
    Zero,
    Letter,
    Underscore,
    CharQuote,
    Backslash,
};

// Accepts the ASCII letters, and the bytes from 192 upward except the three listed.
constexpr bool isLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           (c >= 192 && c != 215 && c != 247 && c != 248);
}

// Underscore counts as a digit here, so "1_000" scans as one IntLiteral.
constexpr bool isDigit(unsigned char c) {
    return (c >= '0' && c <= '9') || c == '_';
}

// Digits, underscores and quotes continue a word, so "x_1" and "x'" each stay one token.
constexpr bool isWordChar(unsigned char c) {
    return isLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '\'';
}

constexpr bool isHexDigit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Must stay in byte order, because isOperatorChar finds a byte in it by binary search.
constexpr std::string_view operatorChars = "!$%&*+-./:;<=>?@^|~";

bool isOperatorChar(unsigned char c) {
    return std::binary_search(operatorChars.begin(), operatorChars.end(), static_cast<char>(c));
}

// Built at compile time. The letter loop cannot override the punctuation entries, since isLetter
// matches none of those bytes.
constexpr std::array<Rule, 256> makeDispatch() {
    std::array<Rule, 256> table{};
    table[' '] = table['\t'] = table['\n'] = Rule::Blank;
    table['"'] = Rule::Quote;
    table['#'] = table[','] = table['.'] = Rule::Delimiter;
    table[';'] = Rule::Semicolon;
    table[':'] = Rule::Colon;
    table['('] = Rule::LeftParen;
    table[')'] = Rule::RightParen;
    table['*'] = Rule::Star;
    table['['] = Rule::LeftBracket;
    table[']'] = Rule::RightBracket;
    table['{'] = Rule::LeftBrace;
    table['}'] = Rule::RightBrace;
    table['>'] = Rule::Greater;
    table['|'] = Rule::Bar;
    table['-'] = Rule::Minus;
    // '*', '-', '>', '|', ':', ';' and '.' are left out: their own rules check the following byte
    // before an operator can start.
    for (unsigned char c : std::string_view("!$%&+/<=?@^~"))
        table[c] = Rule::Operator;
    for (unsigned c = '1'; c <= '9'; ++c)
        table[c] = Rule::Digit;
    table['0'] = Rule::Zero;
    for (unsigned c = 0; c < 256; ++c)
        if (isLetter(static_cast<unsigned char>(c))) table[c] = Rule::Letter;
    table['_'] = Rule::Underscore;
    // The opening quote is passed to scanCharLiteral, so a literal opened with a backquote must
    // also close with one.
    table['\''] = table['`'] = Rule::CharQuote;
    table['\\'] = Rule::Backslash;
    return table;
}

constexpr std::array<Rule, 256> dispatch = makeDispatch();

struct KeywordEntry {
    std::string_view word;
    ColourToken kind;
};

// Sorted in byte order, for the binary search.
constexpr KeywordEntry keywords[] = {
    {"and", Keyword},    {"as", Keyword},       {"asr", Operator},      {"begin", KwBegin},
    {"class", Keyword},  {"do", KwDo},          {"done", KwDone},       {"downto", Keyword},
    {"else", KwElse},    {"end", KwEnd},        {"exception", Keyword}, {"for", Keyword},
    {"fun", Keyword},    {"function", Keyword}, {"functor", Keyword},   {"if", KwIf},
    {"in", KwIn},        {"include", Keyword},  {"inherit", Keyword},   {"initializer", Keyword},
    {"land", Operator},  {"let", KwLet},        {"lnot", Operator},     {"lor", Operator},
    {"lsl", Operator},   {"lsr", Operator},     {"lxor", Operator},     {"match", KwMatch},
    {"method", Keyword}, {"mod", Operator},     {"module", Keyword},    {"mutable", Keyword},
    {"new", Keyword},    {"not", Operator},     {"object", Keyword},    {"of", Keyword},
    {"open", Keyword},   {"or", Operator},      {"parser", Keyword},    {"prefix", Keyword},
    {"rec", Keyword},    {"sig", Keyword},      {"struct", Keyword},    {"then", KwThen},
    {"to", Keyword},     {"try", KwMatch},      {"type", Keyword},      {"val", Keyword},
    {"value", Keyword},  {"virtual", Keyword},  {"when", Keyword},      {"where", Keyword},
    {"while", Keyword},  {"with", KwWith},
};

// Adding a keyword means updating this count and keeping the table sorted.
static_assert(std::size(keywords) == 54);

} // namespace

ColourToken keywordKind(std::string_view word) {
    // Only words the table can hold are looked up: one comparison settles most identifiers.
    if (word < keywords[0].word || word > std::end(keywords)[-1].word) return Identifier;
    // The comparator finds the first entry not less than word. The equality test below rejects a
    // word like "dow", which would land on "downto".
    const auto found = std::lower_bound(
        std::begin(keywords), std::end(keywords), word,
        [](const KeywordEntry& entry, std::string_view w) { return entry.word < w; });
    if (found != std::end(keywords) && found->word == word) return found->kind;
    return Identifier;
}

// Resetting all three offsets makes the first token start at 0 in the new text.
void ColouringLexer::load(std::string_view newText) {
    text = newText;
    cursor = 0;
    start = 0;
    end = 0;
}

ColourToken ColouringLexer::nextToken() {
    // Tokens stay contiguous because each one starts at the previous end. At the end of the text
    // finish is not called, so every further call returns EndOfText again.
    start = end;
    cursor = end;
    if (cursor >= text.size()) return EndOfText;
    // The first byte is consumed here; every scanner assumes cursor is already one past it.
    const unsigned char first = at(cursor++);
    return scanFirst(first);
}

ColourToken ColouringLexer::scanFirst(unsigned char first) {
    // at yields 0 past the end, which no case below tests for, so lookahead on the last byte falls
    // to the one-byte result.
    const unsigned char next = at(cursor);
    switch (dispatch[first]) {
    case Rule::None:
        return finish(OtherChar);
    case Rule::Blank:
        return finish(Blank);
    case Rule::Quote:
        return finish(StringQuote);
    case Rule::Delimiter:
        return finish(Delimiter);
    case Rule::Semicolon:
        // ";;" becomes one Delimiter; a lone ';' is a Delimiter too.
        if (next == ';') ++cursor;
        return finish(Delimiter);
    case Rule::Colon:
        // ":=", "::" and ":>" are two-byte Operators, and are never extended by further operator
        // bytes.
        if (next == '=' || next == '>' || next == ':') {
            ++cursor;
            return finish(Operator);
        }
        return finish(Delimiter);
    case Rule::LeftParen:
        if (next == '*') {
            ++cursor;
            return finish(CommentOpen);
        }
        return finish(LeftParen);
    case Rule::RightParen:
        return finish(RightParen);
    case Rule::Star:
        // Checked before scanOperator, so "*)" is always a CommentClose and never part of an
        // operator.
        if (next == ')') {
            ++cursor;
            return finish(CommentClose);
        }
        return scanOperator();
    case Rule::LeftBracket:
        // "[|" opens an array; "[<" and "[>" both give LeftStream.
        if (next == '|') {
            ++cursor;
            return finish(LeftArray);
        }
        if (next == '<' || next == '>') {
            ++cursor;
            return finish(LeftStream);
        }
        return finish(LeftBracket);
    case Rule::RightBracket:
        return finish(RightBracket);
    case Rule::LeftBrace:
        if (next == '<') {
            ++cursor;
            return finish(LeftObject);
        }
        return finish(LeftBrace);
    case Rule::RightBrace:
        return finish(RightBrace);
    case Rule::Greater:
        // ">}" and ">]" close objects and streams; otherwise '>' starts an operator such as ">=".
        if (next == '}') {
            ++cursor;
            return finish(RightObject);
        }
        if (next == ']') {
            ++cursor;
            return finish(RightStream);
        }
        return scanOperator();
    case Rule::Bar:
        // "|]" closes an array, and "||" or "|>" is an operator. A lone '|' is a Delimiter.
        if (next == ']') {
            ++cursor;
            return finish(RightArray);
        }
        if (isOperatorChar(next)) return scanOperator();
        return finish(Delimiter);
    case Rule::Minus:
        // "->" becomes a Delimiter only when no operator byte follows, so "x -> y" yields a
        // Delimiter while "->>" is one Operator.
        if (next == '>' && !isOperatorChar(at(cursor + 1))) {
            ++cursor;
            return finish(Delimiter);
        }
        return scanOperator();
    case Rule::Operator:
        return scanOperator();
    case Rule::Digit:
        return scanNumber();
    case Rule::Zero:
        if (next == 'x' || next == 'X' || next == 'o' || next == 'O' || next == 'b' || next == 'B')
            return scanPrefixedInteger();
        return scanNumber();
    case Rule::Letter:
        return scanWord();
    case Rule::Underscore:
        // "_x" scans as an Identifier without a keyword lookup, and a lone "_" as a Delimiter.
        if (isWordChar(next)) {
            while (isWordChar(at(cursor)))
                ++cursor;
            return finish(Identifier);
        }
        return finish(Delimiter);
    case Rule::CharQuote:
        return scanCharLiteral(first);
    case Rule::Backslash:
        return scanBackslashes();
    }
    return finish(OtherChar);
}

// The first character is taken. ";;" stays a delimiter and "*)" a comment
// closer even right after an operator.
ColourToken ColouringLexer::scanOperator() {
    for (;;) {
        const unsigned char c = at(cursor);
        // The range test rejects blanks, the 0 that at returns past the end, and high bytes before
        // the binary search runs.
        if (c < '!' || c > '~' || !isOperatorChar(c)) break;
        // "+;;" gives an Operator "+" and then a Delimiter ";;", but "+;" stays one Operator.
        if (c == ';' && at(cursor + 1) == ';') break;
        if (c == '*' && at(cursor + 1) == ')') break;
        ++cursor;
    }
    return finish(Operator);
}

// The first digit is taken. "1." and "1e" are floating-point literals.
ColourToken ColouringLexer::scanNumber() {
    // Example: "1.5e-3" takes "1", then ".5", then "e-3", and is a FloatLiteral of 6 bytes.
    while (isDigit(at(cursor)))
        ++cursor;
    ColourToken kind = IntLiteral;
    if (at(cursor) == '.') {
        kind = FloatLiteral;
        ++cursor;
        while (isDigit(at(cursor)))
            ++cursor;
    }
    if (at(cursor) == 'e' || at(cursor) == 'E') {
        kind = FloatLiteral;
        ++cursor;
        if (at(cursor) == '+' || at(cursor) == '-') ++cursor;
        while (isDigit(at(cursor)))
            ++cursor;
    }
    return finish(kind);
}

// "0" is taken and the prefix letter is next; the digits are read as
// hexadecimal whatever the prefix.
ColourToken ColouringLexer::scanPrefixedInteger() {
    // Takes the prefix letter. "0x1Fg" gives the IntLiteral "0x1F", and 'g' then starts a word.
    ++cursor;
    while (isHexDigit(at(cursor)) || at(cursor) == '_')
        ++cursor;
    return finish(IntLiteral);
}

ColourToken ColouringLexer::scanWord() {
    while (isWordChar(at(cursor)))
        ++cursor;
    // No keyword is longer than 255 bytes: a longer word is an identifier.
    const std::size_t length = cursor - start;
    if (length > 255) return finish(Identifier);
    // start is the token start, so the substring includes the first letter taken by nextToken.
    return finish(keywordKind(text.substr(start, length)));
}

// An odd run before a double quote escapes it; an even run lets it close.
ColourToken ColouringLexer::scanBackslashes() {
    while (at(cursor) == '\\')
        ++cursor;
    if (at(cursor) != '"') return finish(OtherChar);
    // Every byte of the token so far is a backslash. Example: a backslash and a quote is a run of
    // 1 and gives OtherChar, while two backslashes and a quote give StringQuote.
    const bool odd = (cursor - start) % 2 == 1;
    // The double quote belongs to this token in both cases.
    ++cursor;
    return finish(odd ? OtherChar : StringQuote);
}

// The token ends after the closing quote when it follows x, before x (a lone
// quote, Delimiter) otherwise, and before x as OtherChar at the end of the text.
ColourToken ColouringLexer::charFallback(std::size_t x, unsigned char quote) {
    if (x >= text.size()) {
        cursor = x;
        return finish(OtherChar);
    }
    // Example: in "'a'", x points at 'a' and the quote follows it, so the CharLiteral covers 3
    // bytes.
    if (at(x + 1) == quote) {
        cursor = x + 2;
        return finish(CharLiteral);
    }
    // Example: the type variable "'a list" yields a lone quote as a Delimiter, and "a" then scans
    // as a word.
    cursor = x;
    return finish(Delimiter);
}

// cursor is one past the opening quote, so p is the first byte inside the literal.
ColourToken ColouringLexer::scanCharLiteral(unsigned char quote) {
    const std::size_t p = cursor;
    if (at(p) != '\\') return charFallback(p, quote);
    const unsigned char c = at(p + 1);
    // The token covers the quote and the backslash; lexing resumes at the byte after the
    // backslash.
    const auto quoteAndBackslash = [&] {
        cursor = p + 1;
        return finish(CharLiteral);
    };
    if (isDigit(c)) {
        // A decimal escape such as "'\065'" is taken whole, 6 bytes.
        if (isDigit(at(p + 2)) && isDigit(at(p + 3)) && at(p + 4) == quote) {
            cursor = p + 5;
            return finish(CharLiteral);
        }
        return quoteAndBackslash();
    }
    if (c == 'x') {
        // A hexadecimal escape such as "'\x41'" is taken whole, 6 bytes.
        if (isHexDigit(at(p + 2)) && isHexDigit(at(p + 3)) && at(p + 4) == quote) {
            cursor = p + 5;
            return finish(CharLiteral);
        }
        return quoteAndBackslash();
    }
    if (c == '\'' || c == '\\' || c == '`' || c == 'b' || c == 'n' || c == 'r' || c == 't') {
        // A one-letter escape such as "'\n'" is 4 bytes.
        if (at(p + 2) == quote) {
            cursor = p + 3;
            return finish(CharLiteral);
        }
        return charFallback(p + 2, quote);
    }
    // Example: "'\q'" has an escape letter not listed above; charFallback finds the quote after
    // 'q' and yields a CharLiteral of 4 bytes.
    return charFallback(p + 1, quote);
}

} // namespace ombrexa
