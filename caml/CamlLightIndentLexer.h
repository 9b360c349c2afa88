#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ombrexa {

// The kinds the Caml Light indenter tells apart. Everything it only needs to
// copy (operators, numbers, character literals, unfinished strings and
// comments, stray characters) is Generic. Codes 12 and 25 are unused.
enum CamlLightToken : std::uint8_t {
    EndOfText = 0,
    Let = 1,
    In = 2,
    Generic = 3,
    PhraseEnd = 4, // ";;"
    If = 5,
    Then = 6,
    Else = 7,
    Begin = 8,
    End = 9,
    Opener = 10, // "(", "[", "[|"
    Closer = 11, // ")", "]", "|]"
    Match = 13,
    With = 14,
    Function = 15,
    Fun = 16,
    Arrow = 17, // "->"
    Do = 18,
    Done = 19,
    While = 20,
    For = 21,
    Try = 22,
    Semicolon = 23,
    DotParen = 24, // ".("
    Equals = 26,
    Rec = 27,
    And = 28,
    Bar = 29,
    Identifier = 30,
    ToDownto = 31,
    Comment = 32,
    String = 33,
    Where = 34,
    Hash = 35,
    StreamOpen = 36,  // "[<"
    StreamClose = 37, // ">]"
    Of = 38,
    Mutable = 39,
    Colon = 40,
    Type = 41,
    DoubleEquals = 42, // "=="
    BraceOpen = 43,
    BraceClose = 44,
    Parser = 45,
};

// One token as the indenter rebuilds it. Offsets are byte offsets into the
// lexed text, which has one byte per position of the phrase; texts are kept
// below 4 GiB (a phrase is rarely beyond a few megabytes), which keeps a record
// at 16 bytes.
struct CamlLightTokenRecord {
    CamlLightToken kind = EndOfText;
    bool spaceBefore = false; // wants a blank after a token before it on its line
    bool spaceAfter = false;  // wants a blank before a token after it on its line
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    // Line breaks between the previous token and this one; "\r\n" counts once.
    // Breaks inside strings, comments and "( )" belong to the token's text.
    std::uint32_t lineBreaks = 0;
};

// Cuts an 8-bit text (one byte per phrase position, ISO 8859-1) into the
// indenter's tokens, skipping blanks. Every byte up to the text's length is
// read: a zero byte is an ordinary character, not the end. A text of 4 GiB or
// more is read up to that size only.
//
// A token of this lexer is always one or several whole tokens of Caml Light
// and of OCaml alike ("=/", "~size:", "0x1.9p+1" and "1l" are each one): a
// blank put between two of its tokens never splits a token of either
// language, so the indenter only has to check the blanks it takes away.
class CamlLightIndentLexer {
  public:
    explicit CamlLightIndentLexer(std::string_view text)
        : text(text.substr(0, std::min<std::size_t>(text.size(), 0xFFFFFFFFu))) {}

    // The next token; EndOfText (with the breaks before the end) once the text
    // is exhausted, and again on every later call.
    CamlLightTokenRecord nextToken();

  private:
    unsigned char at(std::size_t i) const {
        return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
    }
    bool atEnd(std::size_t i) const { return i >= text.size(); }
    std::size_t skipBlanks(std::size_t& lineBreaks);
    bool onlyBlanksFrom(std::size_t i) const;
    void scanToken(std::size_t start, CamlLightTokenRecord& token);
    std::size_t scanOperator(std::size_t i, bool withHash = false) const;
    std::size_t scanNumber(std::size_t i) const;
    std::size_t scanCharLiteral(std::size_t start, bool& alone) const;
    // End of the comment opened at start, or npos when it never closes.
    std::size_t scanComment(std::size_t start) const;
    // End of the string opened at start, or npos when it never closes.
    std::size_t scanString(std::size_t start) const;
    std::size_t scanQuotedString(std::size_t start) const;
    std::size_t scanLabel(std::size_t start, bool& withColon) const;
    CamlLightToken wordKind(std::size_t start, std::size_t length) const;

    std::string_view text;
    std::size_t cursor = 0;
};

// All tokens of a text, ending with the EndOfText record.
std::vector<CamlLightTokenRecord> camlLightTokens(std::string_view text);

// The 8-bit text the lexer reads for a phrase of the pane, one byte per unit:
// units up to U+00FF are kept as ISO 8859-1 (so the zero unit stays a
// character of its own), and every other unit becomes the letter "x". A
// Scintilla pane hands its UTF-8 bytes over as units 0xFF80 to 0xFFFF, so a
// multi-byte character there, like any character beyond Latin-1 in the other
// pane, reads as part of a word and no blank is ever put inside it.
std::string camlLightLexerText(std::u16string_view text);

} // namespace ombrexa
