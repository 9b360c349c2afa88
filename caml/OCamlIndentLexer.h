#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ombrexa {

// The kinds of the OCaml indentation tokens. The numbers are stable: tests and the
// indenter's tables name them. Numbers missing from the list are never produced.
enum class OCamlToken : std::uint8_t {
    EndOfText = 0,
    And = 1, // also the binding operators "and*", "and+", ...
    As = 2,
    Assert = 3,
    Backquote = 4, // a lone backquote, the mark of a variant tag
    Begin = 5,
    Bool = 6, // true, false
    UpperIdent = 7,
    CharLiteral = 8,
    Class = 9,
    Colon = 10,
    ColonColon = 11,
    Comma = 12,
    Constraint = 13,
    Dot = 14,
    DotDot = 16,
    DotDotDot = 17,
    EmptyList = 18, // "[]", also with blanks inside
    End = 19,
    SemiSemi = 20,
    Exception = 24,
    External = 25,
    FloatLiteral = 26,
    For = 27,
    Fun = 28,
    Function = 29,
    Functor = 30,
    If = 33,
    Include = 34,
    Infix = 36, // operator symbols, the bar alone, ":=", "!=", and the operator words
    Inherit = 37,
    Initializer = 38,
    IntLiteral = 39,
    Lazy = 40,
    LeftBrace = 41,
    LeftBracket = 42,
    Let = 43, // also the binding operators "let*", "let+", ...
    LeftArray = 44,
    LeftObject = 45, // "{<"
    LowerIdent = 46,
    LeftParen = 47,
    Match = 48,
    Method = 49,
    Module = 51,
    Mutable = 52,
    New = 53,
    Object = 54,
    Of = 55,
    Open = 56,
    Prefix = 58, // "!", "?", "~" and operators starting with them, except "!="
    Private = 59,
    Quote = 61, // a lone apostrophe, the mark of a type variable
    RightBrace = 62,
    RightBracket = 63,
    Rec = 64,
    Arrow = 65,
    RightArray = 66,
    RightObject = 67, // ">}"
    RightParen = 68,
    Semi = 69,
    Hash = 70,
    String = 72, // also the quoted strings {|...|}, {id|...|id} and {%ext|...|}
    Struct = 74,
    Try = 76,
    Type = 77,
    Unit = 80, // "()", also with blanks inside
    Val = 81,
    Virtual = 83,
    While = 84,
    With = 85,
    Comment = 86,
    In = 87,
    To = 88,
    Downto = 89,
    Parser = 90,
    LeftArrow = 91, // "<-"
    Then = 94,
    Else = 95,
    LeftStream = 96,  // "[<"
    RightStream = 97, // ">]"
    Do = 98,
    Done = 99,
    LeftVariant = 100, // "[>"
    Sig = 101,
    Coerce = 102, // ":>"
    When = 103,
    Generic = 104,
    AttributeOpen = 105, // "[@", "[@@", "[@@@"
    ExtensionOpen = 106, // "[%", "[%%"
    Nonrec = 107,
    LineDirective = 108, // "# 12 "file.ml"" at the very start of a line, to its end
};

struct OCamlLexToken {
    OCamlToken kind = OCamlToken::EndOfText;
    std::size_t start = 0;
    std::size_t length = 0;
    bool spaceBefore = false;
    bool spaceAfter = false;
    int lineBreaks = 0; // line breaks between the previous token and this one
};

// Cuts a byte text (one byte per pane position, ISO 8859-1) into indentation tokens. Blanks
// are skipped and the line breaks before each token counted (a carriage return, a line feed
// and the pair of them each count one); strings and comments are read whole, comments nest.
// No input is rejected: an unfinished string or comment runs to the end of the text as one
// generic token.
class OCamlIndentLexer {
  public:
    // Starts a pass over a copy of the text, up to its first NUL byte.
    void load(std::string_view text);
    // The same over the caller's text, which must outlive the pass: a large text is not
    // copied.
    void loadView(std::string_view text);
    // The next token's kind; EndOfText at the end, again on every later call.
    OCamlToken nextToken();

    std::size_t tokenStart() const { return start; }
    std::size_t tokenLength() const { return length; }
    bool spaceBefore() const { return before; }
    bool spaceAfter() const { return after; }
    int lineBreaks() const { return breaks; }
    // The caller clears the counter before each token, so that it counts only the breaks
    // before that token.
    void resetLineBreaks() { breaks = 0; }

  private:
    char at(std::size_t i) const { return i < text.size() ? text[i] : '\0'; }
    void skipBlanks();
    OCamlToken finish(OCamlToken kind, std::size_t end, bool spaceBefore, bool spaceAfter);
    OCamlToken scanOperator(std::size_t from);
    OCamlToken scanNumber();
    OCamlToken scanWord();
    OCamlToken scanQuote();
    OCamlToken scanString();
    OCamlToken scanComment();
    OCamlToken scanBrace();
    OCamlToken scanBracket();
    // The end of a quoted string whose "{" stands at `from`, or npos when none starts there.
    std::size_t quotedStringEnd(std::size_t from, bool& finished) const;
    std::size_t stringEnd(std::size_t from, bool& finished) const;

    std::string owned;
    std::string_view text;
    std::size_t cursor = 0;
    std::size_t start = 0;
    std::size_t length = 0;
    bool before = false;
    bool after = false;
    int breaks = 0;
};

// The whole token list of a text, the end-of-text token included, each token's line-break
// count taken alone.
std::vector<OCamlLexToken> lexOCaml(std::string_view text);

// The byte text the OCaml lexer reads from a pane text: one byte per unit, ISO 8859-1 kept,
// carriage returns kept, any other unit (a wider character, or a UTF-8 byte handed over
// sign-extended by the Scintilla control) read as the letter "x", so that it stays part of
// a word, a string or a comment.
std::string ocamlLexerText(std::u16string_view text);

} // namespace ombrexa
