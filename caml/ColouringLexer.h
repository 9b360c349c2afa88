#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ombrexa {

// The token kinds of the colouring lexer. The numbers matter: the colourer keys
// its slot table by them and finds the opener of a closing symbol as the kind
// one below the closer's (LeftParen for RightParen, KwIf for KwElse, ...).
enum ColourToken : std::uint8_t {
    EndOfText = 0,
    IntLiteral = 1,
    FloatLiteral = 2,
    CharLiteral = 3,
    // A double quote, or an even run of backslashes with the double quote after it.
    StringQuote = 4,
    Keyword = 5,
    Identifier = 6,
    CommentOpen = 7,
    CommentClose = 8,
    Delimiter = 9,
    Operator = 10,
    // 11 is never produced.
    OtherChar = 12,
    // One space, one tab or one line feed.
    Blank = 13,
    LeftParen = 14,
    RightParen = 15,
    LeftBrace = 16,
    RightBrace = 17,
    LeftBracket = 18,
    RightBracket = 19,
    LeftArray = 20,
    RightArray = 21,
    LeftStream = 22,
    RightStream = 23,
    KwDo = 24,
    KwDone = 25,
    KwBegin = 26,
    KwEnd = 27,
    KwLet = 28,
    KwIn = 29,
    KwMatch = 30, // match and try
    KwWith = 31,
    KwIf = 32,
    KwElse = 33,
    KwThen = 34,
    LeftObject = 35,
    RightObject = 36,
};

constexpr int colourTokenCount = 37;

// Cuts a Caml Light or OCaml text into tokens for colouring. Every byte belongs
// to exactly one token and the tokens follow each other without gaps. Strings
// and comments are not scanned as wholes: only their delimiters are tokens, so
// the lexer has no context at any token start, and lexing started at any token
// start gives the same tokens from there on as lexing from the beginning. The
// colourer relies on this to re-lex only a short stretch around an edit.
//
// The text is one byte per pane position: ISO 8859-1, each line end one line
// feed. A zero byte is an ordinary character (OtherChar): a file can hold one,
// even inside a string, and the string goes on after it.
class ColouringLexer {
  public:
    // Starts on text, which must outlive the pass (the lexer keeps a view of it,
    // no copy: re-lexing a stretch of a long text must not cost the whole text).
    void load(std::string_view text);
    // The next token; EndOfText (an empty token) once the text is used up.
    ColourToken nextToken();
    // Offsets of the last token in the loaded text; each token starts where the
    // one before ended.
    std::size_t tokenStart() const { return start; }
    std::size_t tokenEnd() const { return end; }

  private:
    // The byte at i, or 0 past the end.
    unsigned char at(std::size_t i) const {
        return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
    }
    ColourToken finish(ColourToken kind) {
        end = cursor;
        return kind;
    }
    ColourToken scanFirst(unsigned char first);
    ColourToken scanOperator();
    ColourToken scanNumber();
    ColourToken scanPrefixedInteger();
    ColourToken scanWord();
    ColourToken scanBackslashes();
    ColourToken scanCharLiteral(unsigned char quote);
    ColourToken charFallback(std::size_t x, unsigned char quote);

    std::string_view text;
    std::size_t cursor = 0;
    std::size_t start = 0;
    std::size_t end = 0;
};

// The kind of a word: its keyword kind, or Identifier. Case counts.
ColourToken keywordKind(std::string_view word);

} // namespace ombrexa
