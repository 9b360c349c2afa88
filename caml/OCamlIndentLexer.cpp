/*
 * Splits OCaml source text into classified tokens, recording for each token its offset, its
 * length, two spacing flags and a line-break count. nextToken skips blanks, which adds to the
 * break counter, and marks where the token starts. It then dispatches on the first character to a
 * scan helper, and each path ends in finish, which sets the length, the flags and the resume
 * position. lexOCaml drives the lexer over a borrowed view until EndOfText, and ocamlLexerText
 * flattens UTF-16 into one byte per code unit so that token offsets match UTF-16 indices.
 */
#include "caml/OCamlIndentLexer.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace ombrexa {

namespace {

using K = OCamlToken;

// The underscore counts as a digit so that separators such as "1_000" stay inside a number.
// nextToken therefore tests '0'..'9' directly before choosing scanNumber.
bool isDigit(char c) {
    return (c >= '0' && c <= '9') || c == '_';
}

// Besides ASCII letters, Latin-1 bytes from 192 up count as letters, except 215, 247 and 248.
bool isLetter(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
           (u >= 192 && u != 215 && u != 247 && u != 248);
}

bool isWordChar(char c) {
    return isLetter(c) || isDigit(c) || c == '\'';
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// binary_search needs the characters in ascending byte order, so a character added here must keep
// that order. ';' is included, so callers that must stop before ";;" check for it themselves.
bool isOperatorChar(char c) {
    static constexpr std::string_view chars = "!$%&*+-./:;<=>?@^|~";
    return std::binary_search(chars.begin(), chars.end(), c);
}

// What may follow the "#" of an operator such as "#=" or "##": neither ";" nor a comment.
bool isHashOperatorChar(char c) {
    static constexpr std::string_view chars = "!#$%&*+-./:<=>?@^|~";
    return c != '\0' && chars.find(c) != std::string_view::npos;
}

// Decides between LowerIdent and UpperIdent from the first byte: '_', a-z, Latin-1 bytes 223 to
// 246, or any byte from 249 up.
bool isLowerStart(char c) {
    const auto u = static_cast<unsigned char>(c);
    return c == '_' || (u >= 'a' && u <= 'z') || (u >= 223 && u <= 246) || u >= 249;
}

// Pairs a reserved word with its token kind. Several words that are infix operators (mod, land,
// lsl and others) map to Infix, and true/false map to Bool.
struct Keyword {
    std::string_view word;
    K kind;
};

// Sorted in byte order for the binary search.
constexpr std::array<Keyword, 57> keywords{{
    {"and", K::And},
    {"as", K::As},
    {"asr", K::Infix},
    {"assert", K::Assert},
    {"begin", K::Begin},
    {"class", K::Class},
    {"constraint", K::Constraint},
    {"do", K::Do},
    {"done", K::Done},
    {"downto", K::Downto},
    {"else", K::Else},
    {"end", K::End},
    {"exception", K::Exception},
    {"external", K::External},
    {"false", K::Bool},
    {"for", K::For},
    {"fun", K::Fun},
    {"function", K::Function},
    {"functor", K::Functor},
    {"if", K::If},
    {"in", K::In},
    {"include", K::Include},
    {"inherit", K::Inherit},
    {"initializer", K::Initializer},
    {"land", K::Infix},
    {"lazy", K::Lazy},
    {"let", K::Let},
    {"lor", K::Infix},
    {"lsl", K::Infix},
    {"lsr", K::Infix},
    {"lxor", K::Infix},
    {"match", K::Match},
    {"method", K::Method},
    {"mod", K::Infix},
    {"module", K::Module},
    {"mutable", K::Mutable},
    {"new", K::New},
    {"nonrec", K::Nonrec},
    {"object", K::Object},
    {"of", K::Of},
    {"open", K::Open},
    {"or", K::Infix},
    {"parser", K::Parser},
    {"private", K::Private},
    {"rec", K::Rec},
    {"sig", K::Sig},
    {"struct", K::Struct},
    {"then", K::Then},
    {"to", K::To},
    {"true", K::Bool},
    {"try", K::Try},
    {"type", K::Type},
    {"val", K::Val},
    {"virtual", K::Virtual},
    {"when", K::When},
    {"while", K::While},
    {"with", K::With},
}};

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

// Copies the text up to its first NUL into the lexer's own buffer and lexes that copy, so the
// caller's storage may go away afterwards.
void OCamlIndentLexer::load(std::string_view source) {
    owned.assign(source.substr(0, source.find('\0')));
    loadView(owned);
}

// Borrows the text without copying, so the viewed storage must outlive every later nextToken call.
// Anything after a NUL is ignored, and all scan state is reset.
void OCamlIndentLexer::loadView(std::string_view source) {
    text = source.substr(0, source.find('\0'));
    cursor = start = length = 0;
    before = after = false;
    breaks = 0;
}

// Counts a "\n", a lone "\r" and a "\r\n" pair as one break each. For example, "\r\n\r" adds 2:
// the first '\r' is skipped because a '\n' follows it.
void OCamlIndentLexer::skipBlanks() {
    while (cursor < text.size() && isBlank(text[cursor])) {
        const char c = text[cursor++];
        if (c == '\n' || (c == '\r' && at(cursor) != '\n')) ++breaks;
    }
}

// Every token ends here. The length is measured from start, which nextToken set, and the cursor
// moves to end so the next call resumes there.
OCamlToken OCamlIndentLexer::finish(OCamlToken kind, std::size_t end, bool spaceBefore,
                                    bool spaceAfter) {
    length = end - start;
    cursor = end;
    before = spaceBefore;
    after = spaceAfter;
    return kind;
}

OCamlToken OCamlIndentLexer::nextToken() {
    skipBlanks();
    start = cursor;
    // At the end of the text, EndOfText is returned with zero length. Repeated calls keep
    // returning it.
    if (cursor >= text.size()) return finish(K::EndOfText, cursor, false, false);
    const char c = text[cursor];
    const std::size_t next = cursor + 1;
    switch (c) {
    // '!', '?' and '~' begin prefix operators that run over operator characters but stop before
    // ";;" and "*)". Only the exact two-character "!=" becomes an infix operator. "!x" gives a
    // one-character Prefix token with no space after it.
    case '!':
    case '?':
    case '~': {
        std::size_t end = next;
        while (isOperatorChar(at(end)) && !(at(end) == ';' && at(end + 1) == ';') &&
               !(at(end) == '*' && at(end + 1) == ')'))
            ++end;
        if (c == '!' && end == next + 1 && at(next) == '=')
            return finish(K::Infix, end, true, true);
        return finish(K::Prefix, end, true, false);
    }
    case '"':
        return scanString();
    case '#':
        // A '#' at the very start of a line, followed by optional spaces or tabs and a digit, is a
        // line directive such as "# 12", and it takes the rest of the line.
        if (cursor == 0 || text[cursor - 1] == '\n' || text[cursor - 1] == '\r') {
            std::size_t digits = next;
            while (at(digits) == ' ' || at(digits) == '\t')
                ++digits;
            if (at(digits) >= '0' && at(digits) <= '9') {
                std::size_t end = digits;
                while (end < text.size() && text[end] != '\n' && text[end] != '\r')
                    ++end;
                return finish(K::LineDirective, end, true, true);
            }
        }
        // "#=", "##", "#|": an operator of its own, which binds tighter than application.
        if (isHashOperatorChar(at(next))) {
            std::size_t end = next;
            while (isHashOperatorChar(at(end)))
                ++end;
            return finish(K::Infix, end, true, true);
        }
        // A bare '#', as in "obj#meth", has no space on either side.
        return finish(K::Hash, next, false, false);
    case '$':
    case '%':
    case '&':
    case '+':
    case '/':
    case '=':
    case '@':
    case '^':
        return scanOperator(cursor);
    case '\'':
    case '`':
        return scanQuote();
    case '(':
        // "(*" opens a comment. Otherwise '(' followed only by blanks and ')' is the unit value,
        // so "( )" becomes one Unit token of length 3.
        if (at(next) == '*') return scanComment();
        {
            std::size_t end = next;
            while (isBlank(at(end)))
                ++end;
            if (at(end) == ')') return finish(K::Unit, end + 1, true, true);
        }
        return finish(K::LeftParen, next, true, false);
    case ')':
        return finish(K::RightParen, next, false, true);
    case '*':
        // A "*)" seen outside any comment becomes a two-character Generic token rather than an
        // operator.
        if (at(next) == ')') return finish(K::Generic, next + 1, true, true);
        return scanOperator(cursor);
    case ',':
        return finish(K::Comma, next, false, true);
    case '-':
        // "->" is an arrow only when no further operator character follows, so "->>" is lexed as
        // one infix operator.
        if (at(next) == '>' && !isOperatorChar(at(next + 1)))
            return finish(K::Arrow, next + 1, true, true);
        return scanOperator(cursor);
    case '.':
        // The three-dot form is tested first so that "..." is not split into ".." and ".".
        if (at(next) == '.' && at(next + 1) == '.')
            return finish(K::DotDotDot, next + 2, true, true);
        if (at(next) == '.') return finish(K::DotDot, next + 1, true, true);
        return finish(K::Dot, next, false, false);
    case ':':
        if (at(next) == ':') return finish(K::ColonColon, next + 1, true, true);
        if (at(next) == '=') return finish(K::Infix, next + 1, true, true);
        if (at(next) == '>') return finish(K::Coerce, next + 1, true, true);
        return finish(K::Colon, next, false, true);
    case ';':
        // ";;" carries no spacing on either side, while a single ';' reports space only after it.
        if (at(next) == ';') return finish(K::SemiSemi, next + 1, false, false);
        return finish(K::Semi, next, false, true);
    case '<':
        if (at(next) == '-' && !isOperatorChar(at(next + 1)))
            return finish(K::LeftArrow, next + 1, true, true);
        return scanOperator(cursor);
    case '>':
        if (at(next) == '}') return finish(K::RightObject, next + 1, true, true);
        if (at(next) == ']') return finish(K::RightStream, next + 1, true, true);
        return scanOperator(cursor);
    case '[':
        return scanBracket();
    case '\\':
        // A backslash is a one-character Generic token, or two characters when a '"' follows, so
        // that the quote does not open a string.
        return finish(K::Generic, at(next) == '"' ? next + 1 : next, true, true);
    case ']':
        return finish(K::RightBracket, next, false, true);
    case '{':
        return scanBrace();
    case '|':
        if (at(next) == ']') return finish(K::RightArray, next + 1, true, true);
        // '|' joined to further operator characters, as in "||" or "|>", is one operator. A lone
        // '|' is a one-character Infix token.
        if (isOperatorChar(at(next))) return scanOperator(cursor);
        return finish(K::Infix, next, true, true);
    case '}':
        return finish(K::RightBrace, next, false, true);
    default:
        break;
    }
    if (c >= '0' && c <= '9') return scanNumber();
    if (c == '_' || isLetter(c)) return scanWord();
    // Any other byte, including control characters, becomes a one-character Generic token.
    return finish(K::Generic, next, true, true);
}

// Runs from the first character over operator characters and stops before ";;" or "*)". So in
// "x+;;" the token is "+" and ";;" is lexed next.
OCamlToken OCamlIndentLexer::scanOperator(std::size_t from) {
    std::size_t end = from + 1;
    while (isOperatorChar(at(end)) && !(at(end) == ';' && at(end + 1) == ';') &&
           !(at(end) == '*' && at(end + 1) == ')'))
        ++end;
    return finish(K::Infix, end, true, true);
}

// Reads the literal first and then any trailing letters or digits. For example, "1.5e-3" gives a
// FloatLiteral of length 6, and "12l" gives an IntLiteral of length 3.
OCamlToken OCamlIndentLexer::scanNumber() {
    std::size_t end = cursor;
    bool isFloat = false;
    const char prefix = at(end + 1);
    // strchr would match the string's terminator for a '\0' argument, so the extra test keeps a
    // bare "0" at the end of the text out of the prefixed branch.
    if (at(end) == '0' && std::strchr("xXoObB", prefix) && prefix != '\0') {
        end += 2;
        // Every prefix scans hexadecimal digits, so octal and binary bodies are not checked digit
        // by digit.
        while (isHexDigit(at(end)) || at(end) == '_')
            ++end;
        // Hexadecimal floating-point literals: a fraction and a binary exponent.
        if (prefix == 'x' || prefix == 'X') {
            if (at(end) == '.') {
                isFloat = true;
                ++end;
                while (isHexDigit(at(end)) || at(end) == '_')
                    ++end;
            }
            if (at(end) == 'p' || at(end) == 'P') {
                isFloat = true;
                ++end;
                if (at(end) == '+' || at(end) == '-') ++end;
                while (isDigit(at(end)))
                    ++end;
            }
        }
    } else {
        while (isDigit(at(end)))
            ++end;
        // In "1.5", the dot and the following digits make the literal a float. A bare trailing
        // dot, as in "1.", also makes one.
        if (at(end) == '.') {
            isFloat = true;
            ++end;
            while (isDigit(at(end)))
                ++end;
        }
        if (at(end) == 'e' || at(end) == 'E') {
            isFloat = true;
            ++end;
            if (at(end) == '+' || at(end) == '-') ++end;
            while (isDigit(at(end)))
                ++end;
        }
    }
    // A literal's suffix ("l", "L", "n", or any letter a preprocessor gives a meaning) belongs
    // to it: a blank put between them would change the program.
    while (isLetter(at(end)) || (at(end) >= '0' && at(end) <= '9'))
        ++end;
    return finish(isFloat ? K::FloatLiteral : K::IntLiteral, end, true, true);
}

// Reads a word, classifies it by its first byte, and then looks it up among the keywords. Keywords
// may absorb a trailing '!' (inherit, method, val, open), a binding operator (let, and) or an
// extension name, so "let*" and "let%lwt" each come back as a single Let token.
OCamlToken OCamlIndentLexer::scanWord() {
    std::size_t end = cursor + 1;
    while (isWordChar(at(end)))
        ++end;
    // Only the first 255 bytes take part in the lookup. Words that long cannot match any keyword,
    // so truncating them changes nothing.
    const std::string_view word =
        std::string_view(text).substr(cursor, std::min<std::size_t>(end - cursor, 255));
    K kind = isLowerStart(text[cursor]) ? K::LowerIdent : K::UpperIdent;
    // Words outside the alphabetical range of the first and last keywords skip the search.
    // lower_bound relies on the keyword table staying sorted.
    if (word >= "and" && word <= "with") {
        auto hit =
            std::lower_bound(keywords.begin(), keywords.end(), word,
                             [](const Keyword& k, std::string_view w) { return k.word < w; });
        if (hit != keywords.end() && hit->word == word) kind = hit->kind;
    }
    // Identifiers and true/false are never extended with '!', an operator or an extension name.
    if (kind == K::LowerIdent || kind == K::UpperIdent || kind == K::Bool)
        return finish(kind, end, true, true);
    if ((kind == K::Inherit || kind == K::Method || kind == K::Val || kind == K::Open) &&
        at(end) == '!')
        ++end;
    // Binding operators: "let" or "and" glued to an operator, as in "let*" and "and+".
    if ((kind == K::Let || kind == K::And) && std::strchr("$&*+-/<=>@^|", at(end)) &&
        at(end) != '\0') {
        ++end;
        // After the first binding character, further operator characters are taken up to a ";;".
        // For example, "let+*" lexes as one Let token of length 5.
        while (isOperatorChar(at(end)) && !(at(end) == ';' && at(end + 1) == ';'))
            ++end;
        return finish(kind, end, true, true);
    }
    // An extension node's name glued to a keyword, as in "let%lwt" or "match%ext".
    if (at(end) == '%' && (isLetter(at(end + 1)) || at(end + 1) == '_')) {
        // Skips the '%' and the first name character, then takes word characters and dots that are
        // followed by a letter, as in "match%ext.sub".
        end += 2;
        while (isWordChar(at(end)) || (at(end) == '.' && isLetter(at(end + 1))))
            ++end;
    }
    return finish(kind, end, true, true);
}

// Tells a character literal from a lone apostrophe (a type variable) or a backquote (a polymorphic
// variant). The same rules apply to '`', so "`a`" is also lexed as a CharLiteral.
OCamlToken OCamlIndentLexer::scanQuote() {
    const char q = text[cursor];
    const std::size_t p = cursor + 1;
    // A quote at the very end of the text becomes a one-character Generic token with no spacing.
    if (p >= text.size()) return finish(K::Generic, p, false, false);
    const K alone = q == '\'' ? K::Quote : K::Backquote;
    const bool aloneAfter = q == '\'';
    if (at(p) == '\\') {
        const char e = at(p + 1);
        // Decimal escapes take three digits, "\xhh" takes two hex digits, and "\o" takes three
        // digits. Each is accepted only if the closing quote follows right after.
        if (isDigit(e) && e != '_' && isDigit(at(p + 2)) && isDigit(at(p + 3)) && at(p + 4) == q)
            return finish(K::CharLiteral, p + 5, true, true);
        if (e == 'x' && isHexDigit(at(p + 2)) && isHexDigit(at(p + 3)) && at(p + 4) == q)
            return finish(K::CharLiteral, p + 5, true, true);
        if (e == 'o' && isDigit(at(p + 2)) && isDigit(at(p + 3)) && isDigit(at(p + 4)) &&
            at(p + 5) == q)
            return finish(K::CharLiteral, p + 6, true, true);
        // strchr also matches the terminator for '\0', so the e != '\0' test must come first. The
        // accepted escapes include an escaped space.
        if (e != '\0' && std::strchr("'\\`bnrt\" ", e) && at(p + 2) == q)
            return finish(K::CharLiteral, p + 3, true, true);
        // An escape that none of the forms above match gives a CharLiteral that covers only the
        // quote and the backslash.
        return finish(K::CharLiteral, p + 1, true, true);
    }
    // A single non-newline character between two quotes, as in "'x'", is a three-byte literal.
    if (at(p + 1) == q && at(p) != '\n' && at(p) != '\r')
        return finish(K::CharLiteral, p + 2, true, true);
    // In "'a list", the apostrophe alone becomes a Quote and "a" is lexed next as a word. A lone
    // apostrophe reports space after it, and a lone backquote does not.
    return finish(alone, p, true, aloneAfter);
}

// Starts on the opening '"' and returns the index just past the closing one. It sets finished to
// false and returns the text size when no closing quote is found.
std::size_t OCamlIndentLexer::stringEnd(std::size_t from, bool& finished) const {
    std::size_t i = from + 1;
    while (i < text.size()) {
        // A backslash consumes the next byte too, so an escaped quote such as \" does not end the
        // string.
        if (text[i] == '\\') {
            i += 2;
            continue;
        }
        if (text[i] == '"') {
            finished = true;
            return i + 1;
        }
        ++i;
    }
    finished = false;
    return text.size();
}

OCamlToken OCamlIndentLexer::scanString() {
    bool finished = false;
    const std::size_t end = stringEnd(cursor, finished);
    // An unterminated string becomes Generic up to the end of the text, with no space after it.
    return finished ? finish(K::String, end, true, true) : finish(K::Generic, end, true, false);
}

// Returns npos when the text at from is not the opening of a quoted string, and then leaves
// finished untouched. For example, "{|x|}" has an empty id, so the closer is "|}", found at offset
// 3, and the end is 5.
std::size_t OCamlIndentLexer::quotedStringEnd(std::size_t from, bool& finished) const {
    // "{" [ "%" ["%"] extension-name [blanks] ] [id] "|" ... "|" id "}"
    std::size_t i = from + 1;
    // An extension such as "{%sql|" or "{%%ext.sub |" may come before the id. Blanks are allowed
    // only between the extension name and the id.
    if (at(i) == '%') {
        ++i;
        if (at(i) == '%') ++i;
        if (!isLetter(at(i)) && at(i) != '_') return std::string::npos;
        while (isWordChar(at(i)) || (at(i) == '.' && isLetter(at(i + 1))))
            ++i;
        while (isBlank(at(i)))
            ++i;
    }
    const std::size_t idStart = i;
    while ((at(i) >= 'a' && at(i) <= 'z') || at(i) == '_')
        ++i;
    // Something like "{foo}" or "{%ext foo}" has no '|' after the id, so it is not a quoted string
    // and '{' stays a brace.
    if (at(i) != '|') return std::string::npos;
    const std::string closer = "|" + std::string(text.substr(idStart, i - idStart)) + "}";
    // The search for the closer begins after the opening '|'. Escapes are not read, so only the
    // exact closer ends the string.
    const std::size_t close = text.find(closer, i + 1);
    if (close == std::string::npos) {
        finished = false;
        return text.size();
    }
    finished = true;
    return close + closer.size();
}

OCamlToken OCamlIndentLexer::scanBrace() {
    bool finished = false;
    const std::size_t end = quotedStringEnd(cursor, finished);
    if (end != std::string::npos)
        return finished ? finish(K::String, end, true, true) : finish(K::Generic, end, true, false);
    // "{<" opens an object expression, and both characters belong to the token.
    if (at(cursor + 1) == '<') return finish(K::LeftObject, cursor + 2, true, true);
    return finish(K::LeftBrace, cursor + 1, true, false);
}

// Recognizes "[|", "[<", "[>", attribute openers, extension openers and an empty list. Everything
// else is a plain '['.
OCamlToken OCamlIndentLexer::scanBracket() {
    const std::size_t next = cursor + 1;
    switch (at(next)) {
    case '|':
        return finish(K::LeftArray, next + 1, true, true);
    case '<':
        return finish(K::LeftStream, next + 1, true, true);
    case '>':
        return finish(K::LeftVariant, next + 1, true, true);
    case '@': {
        std::size_t end = next + 1;
        // Takes up to two more '@' characters, which covers "[@", "[@@" and "[@@@".
        for (int extra = 0; extra < 2 && at(end) == '@'; ++extra)
            ++end;
        return finish(K::AttributeOpen, end, true, false);
    }
    case '%':
        return finish(K::ExtensionOpen, at(next + 1) == '%' ? next + 2 : next + 1, true, false);
    default:
        break;
    }
    std::size_t end = next;
    while (isBlank(at(end)))
        ++end;
    // '[' followed only by blanks and ']' becomes one EmptyList token, so "[ ]" has length 3.
    if (at(end) == ']') return finish(K::EmptyList, end + 1, true, true);
    return finish(K::LeftBracket, next, true, false);
}

// Nested comments raise the depth, so "(* a (* b *) c *)" ends only at the last "*)".
OCamlToken OCamlIndentLexer::scanComment() {
    // Strings and character literals inside a comment are read whole, as the compiler reads
    // them, so that a "*)" inside a string does not close the comment.
    std::size_t i = cursor + 2;
    int depth = 1;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '(' && at(i + 1) == '*') {
            ++depth;
            i += 2;
        } else if (c == '*' && at(i + 1) == ')') {
            i += 2;
            if (--depth == 0) return finish(K::Comment, i, true, true);
        } else if (c == '"') {
            bool finished = false;
            // If the string is unterminated, i moves to the end of the text and the loop stops
            // with the comment still open.
            i = stringEnd(i, finished);
        } else if (c == '{') {
            bool finished = false;
            const std::size_t end = quotedStringEnd(i, finished);
            // A '{' that does not open a quoted string is skipped one byte at a time.
            i = end == std::string::npos ? i + 1 : end;
        } else if (c == '\'' && at(i + 1) == '"' && at(i + 2) == '\'') {
            // The character literal holding '"' is skipped so that its quote does not start a
            // string.
            i += 3;
        } else {
            ++i;
        }
    }
    // An unterminated comment becomes Generic up to the end of the text.
    return finish(K::Generic, text.size(), true, false);
}

// Returns every token, including a final EndOfText. Tokens are stored as offsets and lengths into
// text, which the caller keeps.
std::vector<OCamlLexToken> lexOCaml(std::string_view text) {
    OCamlIndentLexer lexer;
    lexer.loadView(text);
    std::vector<OCamlLexToken> tokens;
    for (;;) {
        // Called before each nextToken, whose skipBlanks adds to the break counter that
        // lineBreaks() reads back below.
        lexer.resetLineBreaks();
        const OCamlToken kind = lexer.nextToken();
        tokens.push_back({kind, lexer.tokenStart(), lexer.tokenLength(), lexer.spaceBefore(),
                          lexer.spaceAfter(), lexer.lineBreaks()});
        if (kind == OCamlToken::EndOfText) return tokens;
    }
}

// Writes one byte per UTF-16 unit and stops at the first zero unit. Units below 0x100 are copied
// as they are, and any other unit, each half of a surrogate pair included, becomes 'x' and so
// lexes as a letter.
std::string ocamlLexerText(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (char16_t unit : text) {
        if (unit == 0) break;
        bytes.push_back(unit < 0x100 ? static_cast<char>(unit) : 'x');
    }
    return bytes;
}

} // namespace ombrexa
