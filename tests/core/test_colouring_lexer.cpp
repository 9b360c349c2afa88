/*
 * Tests ColouringLexer by cutting short texts into tokens and comparing each token's text and kind
 * with an expected list. It also checks keywordKind against a word table, and checks that lexing
 * restarted at any token start of a fixture source gives the same following tokens as a full pass.
 * The lex helper drives the lexer: load, then nextToken until EndOfText, reading tokenStart and
 * tokenEnd after each call. It also checks that the tokens tile the text with no gap, no overlap
 * and no empty token.
 */
#include "caml/ColouringLexer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace ombrexa;

namespace {

// Pairs the covered text with its kind, so that a whole cut can be compared with one EXPECT_EQ;
// the defaulted == compares both fields.
struct Token {
    std::string text;
    ColourToken kind;
    bool operator==(const Token&) const = default;
};

// Lets gtest print a Token in failure messages; the kind is printed as its integer value.
std::ostream& operator<<(std::ostream& out, const Token& t) {
    return out << '"' << t.text << "\":" << int(t.kind);
}

std::vector<Token> lex(const std::string& text) {
    ColouringLexer lexer;
    lexer.load(text);
    std::vector<Token> tokens;
    std::size_t expectedStart = 0;
    // tokenStart and tokenEnd are read after nextToken and give the token just returned, as byte
    // offsets into the loaded text.
    for (ColourToken kind; (kind = lexer.nextToken()) != EndOfText;) {
        // Each token must begin where the previous one ended, the first at 0; for "x+;;" the
        // starts are 0, 1 and 2.
        EXPECT_EQ(lexer.tokenStart(), expectedStart) << "tokens leave no gap";
        EXPECT_GT(lexer.tokenEnd(), lexer.tokenStart()) << "no token is empty";
        tokens.push_back(
            {text.substr(lexer.tokenStart(), lexer.tokenEnd() - lexer.tokenStart()), kind});
        expectedStart = lexer.tokenEnd();
    }
    // Catches a lexer that returns EndOfText before the last byte; for an empty text no token
    // comes and expectedStart stays 0, which matches.
    EXPECT_EQ(expectedStart, text.size()) << "the tokens cover the text";
    return tokens;
}

// Opens the file in binary mode, so carriage returns and zero bytes reach the lexer unchanged.
std::string fixture(const char* name) {
    std::ifstream in(std::string(OMBREXA_SOURCE_DIR) + "/tests/fixtures/colouring/" + name,
                     std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

} // namespace

// Each case gives the full cut of its text, so it fixes both the boundaries and the kinds. Several
// cases pin boundaries that depend on what follows: "1..2" gives "1." then "." and "2", and in
// "'a`" the mismatched closing mark turns the quote into a lone Delimiter.
TEST(ColouringLexer, CutsEachFormIntoTheDescribedTokens) {
    // Checks that a word of 300 characters still comes out as a single Identifier token.
    const std::string longWord(300, 'a');
    const struct Case {
        std::string text;
        std::vector<Token> tokens;
    } cases[] = {
        {"(*)", {{"(*", CommentOpen}, {")", RightParen}}},
        {"a*)", {{"a", Identifier}, {"*)", CommentClose}}},
        {"method!", {{"method", Keyword}, {"!", Operator}}},
        {"x:=!y;;",
         {{"x", Identifier},
          {":=", Operator},
          {"!", Operator},
          {"y", Identifier},
          {";;", Delimiter}}},
        {"-> ", {{"->", Delimiter}, {" ", Blank}}},
        {"->>", {{"->>", Operator}}},
        {"[|1;2|]",
         {{"[|", LeftArray},
          {"1", IntLiteral},
          {";", Delimiter},
          {"2", IntLiteral},
          {"|]", RightArray}}},
        {"0x1F_ff", {{"0x1F_ff", IntLiteral}}},
        {"0b2", {{"0b2", IntLiteral}}},
        {"3.14e-2", {{"3.14e-2", FloatLiteral}}},
        {"1.", {{"1.", FloatLiteral}}},
        {"1e", {{"1e", FloatLiteral}}},
        {"1..2", {{"1.", FloatLiteral}, {".", Delimiter}, {"2", IntLiteral}}},
        {"1_000", {{"1_000", IntLiteral}}},
        {"'\\n'", {{"'\\n'", CharLiteral}}},
        {"'\\065'", {{"'\\065'", CharLiteral}}},
        {"'\\x41'", {{"'\\x41'", CharLiteral}}},
        {"'\\0 ", {{"'\\", CharLiteral}, {"0", IntLiteral}, {" ", Blank}}},
        {"'a'", {{"'a'", CharLiteral}}},
        {"`a`", {{"`a`", CharLiteral}}},
        {"'a`", {{"'", Delimiter}, {"a", Identifier}, {"`", OtherChar}}},
        {"'a ", {{"'", Delimiter}, {"a", Identifier}, {" ", Blank}}},
        {"'", {{"'", OtherChar}}},
        {"\"a\\\"b\"",
         {{"\"", StringQuote},
          {"a", Identifier},
          {"\\\"", OtherChar},
          {"b", Identifier},
          {"\"", StringQuote}}},
        {"\"\\\\\"", {{"\"", StringQuote}, {"\\\\\"", StringQuote}}},
        {"\\\\x", {{"\\\\", OtherChar}, {"x", Identifier}}},
        {"_", {{"_", Delimiter}}},
        {"_x", {{"_x", Identifier}}},
        {"_1", {{"_1", Identifier}}},
        {"Begin begin", {{"Begin", Identifier}, {" ", Blank}, {"begin", KwBegin}}},
        {longWord, {{longWord, Identifier}}},
        {"\xD8x \xF8\xD7",
         {{"\xD8x", Identifier}, {" ", Blank}, {"\xF8", OtherChar}, {"\xD7", OtherChar}}},
        {"x+;;", {{"x", Identifier}, {"+", Operator}, {";;", Delimiter}}},
        {"+*)", {{"+", Operator}, {"*)", CommentClose}}},
        {"+.<-", {{"+.<-", Operator}}},
        {":: :> : ;",
         {{"::", Operator},
          {" ", Blank},
          {":>", Operator},
          {" ", Blank},
          {":", Delimiter},
          {" ", Blank},
          {";", Delimiter}}},
        {"| || |]",
         {{"|", Delimiter}, {" ", Blank}, {"||", Operator}, {" ", Blank}, {"|]", RightArray}}},
        {"[< [> >] {< >} {}",
         {{"[<", LeftStream},
          {" ", Blank},
          {"[>", LeftStream},
          {" ", Blank},
          {">]", RightStream},
          {" ", Blank},
          {"{<", LeftObject},
          {" ", Blank},
          {">}", RightObject},
          {" ", Blank},
          {"{", LeftBrace},
          {"}", RightBrace}}},
        {"#,.\t\n\r",
         {{"#", Delimiter},
          {",", Delimiter},
          {".", Delimiter},
          {"\t", Blank},
          {"\n", Blank},
          {"\r", OtherChar}}},
        {"do done begin end let in match try with if else then",
         {{"do", KwDo},       {" ", Blank}, {"done", KwDone}, {" ", Blank},
          {"begin", KwBegin}, {" ", Blank}, {"end", KwEnd},   {" ", Blank},
          {"let", KwLet},     {" ", Blank}, {"in", KwIn},     {" ", Blank},
          {"match", KwMatch}, {" ", Blank}, {"try", KwMatch}, {" ", Blank},
          {"with", KwWith},   {" ", Blank}, {"if", KwIf},     {" ", Blank},
          {"else", KwElse},   {" ", Blank}, {"then", KwThen}}},
        {"mod or not true",
         {{"mod", Operator},
          {" ", Blank},
          {"or", Operator},
          {" ", Blank},
          {"not", Operator},
          {" ", Blank},
          {"true", Identifier}}},
        {"prefix value where lazy",
         {{"prefix", Keyword},
          {" ", Blank},
          {"value", Keyword},
          {" ", Blank},
          {"where", Keyword},
          {" ", Blank},
          {"lazy", Identifier}}},
        {"x'", {{"x'", Identifier}}},
        {std::string("a\0b", 3),
         {{"a", Identifier}, {std::string(1, '\0'), OtherChar}, {"b", Identifier}}},
        {std::string("\"\0\" in", 6),
         {{"\"", StringQuote},
          {std::string(1, '\0'), OtherChar},
          {"\"", StringQuote},
          {" ", Blank},
          {"in", KwIn}}},
    };
    // Every case goes through lex, so the gap and coverage checks run on each case too; the text
    // is printed to tell failing cases apart.
    for (const Case& c : cases)
        EXPECT_EQ(lex(c.text), c.tokens) << "text: " << c.text;
}

// Calls keywordKind directly on single words. The bitwise and shift words must give Operator. The
// last rows must stay Identifier: a prefix of a table word ("an"), an extension ("withx") and a
// capitalised "A".
TEST(ColouringLexer, KnowsEveryKeywordOfItsTable) {
    const std::pair<const char*, ColourToken> words[] = {
        {"and", Keyword},         {"as", Keyword},
        {"asr", Operator},        {"class", Keyword},
        {"downto", Keyword},      {"exception", Keyword},
        {"for", Keyword},         {"fun", Keyword},
        {"function", Keyword},    {"functor", Keyword},
        {"include", Keyword},     {"inherit", Keyword},
        {"initializer", Keyword}, {"land", Operator},
        {"lnot", Operator},       {"lor", Operator},
        {"lsl", Operator},        {"lsr", Operator},
        {"lxor", Operator},       {"method", Keyword},
        {"module", Keyword},      {"mutable", Keyword},
        {"new", Keyword},         {"object", Keyword},
        {"of", Keyword},          {"open", Keyword},
        {"parser", Keyword},      {"rec", Keyword},
        {"sig", Keyword},         {"struct", Keyword},
        {"to", Keyword},          {"type", Keyword},
        {"val", Keyword},         {"virtual", Keyword},
        {"when", Keyword},        {"while", Keyword},
        {"private", Identifier},  {"external", Identifier},
        {"assert", Identifier},   {"constraint", Identifier},
        {"false", Identifier},    {"an", Identifier},
        {"withx", Identifier},    {"zz", Identifier},
        {"A", Identifier},
    };
    // Structured bindings unpack each pair, so a failure names the word that was misclassified.
    for (const auto& [word, kind] : words)
        EXPECT_EQ(keywordKind(word), kind) << word;
}

// Lexing started at any token start gives the tokens that lexing from the
// beginning gives from there on: the colourer re-lexes from such points.
TEST(ColouringLexer, RestartsAtAnyTokenStartOfARealSource) {
    // Cuts the whole fixture once, recording each token's start and kind; each recorded start then
    // becomes the beginning of a fresh lexer over the rest of the text.
    const std::string text = fixture("sample.ml");
    // The size floors here and below make sure a real source with many tokens was read, so the
    // test cannot pass on an empty or cut-short file.
    ASSERT_GT(text.size(), 5000u);
    ColouringLexer lexer;
    lexer.load(text);
    std::vector<std::pair<std::size_t, ColourToken>> all;
    for (ColourToken kind; (kind = lexer.nextToken()) != EndOfText;)
        all.push_back({lexer.tokenStart(), kind});
    ASSERT_GT(all.size(), 2000u);
    // ASSERT ends the test at the first mismatch, so one lexer fault does not flood the output
    // with thousands of failures.
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::size_t from = all[i].first;
        ColouringLexer again;
        // The new lexer sees only the suffix, so its offsets count from from and are shifted back
        // before they are compared.
        again.load(std::string_view(text).substr(from));
        // Tokens from here meet the full pass again; a few dozen suffice to show it.
        for (std::size_t j = i; j < std::min(all.size(), i + 40); ++j) {
            const ColourToken kind = again.nextToken();
            ASSERT_EQ(kind, all[j].second) << "restart at " << from << ", token " << j;
            ASSERT_EQ(again.tokenStart() + from, all[j].first) << "restart at " << from;
        }
    }
}

// A zero byte is a character like any other, wherever it stands: in a string,
// a comment, a character literal or between tokens. Lexing goes on past it and
// still restarts at any token start.
TEST(ColouringLexer, RestartsAtAnyTokenStartAcrossZeroBytes) {
    // Keeps the first 3000 bytes of the fixture and inserts both pieces in the middle. With a full
    // 3000 bytes, the first piece goes at 1500, and the second at 3036 / 2 = 1518, inside the
    // first.
    std::string text = fixture("sample.ml").substr(0, 3000);
    // The explicit lengths 36 and 9 are needed because the literals hold zero bytes, where the
    // const char* constructor would stop.
    for (const std::string& piece :
         {std::string("let s = \"a\0b\" in (* \0 *) '\0' ^ x\0y;;\n", 36),
          std::string("'\\\0' \\\0\"\0", 9)})
        text.insert(text.size() / 2, piece);
    // lex is called for its gap and coverage checks across the zero bytes; its result only gives
    // the expected token count.
    const std::vector<Token> tokens = lex(text);
    ColouringLexer lexer;
    lexer.load(text);
    std::vector<std::pair<std::size_t, ColourToken>> all;
    for (ColourToken kind; (kind = lexer.nextToken()) != EndOfText;)
        all.push_back({lexer.tokenStart(), kind});
    // Both passes run the same lexer over the same text, so the two counts must agree.
    ASSERT_EQ(all.size(), tokens.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::size_t from = all[i].first;
        ColouringLexer again;
        again.load(std::string_view(text).substr(from));
        for (std::size_t j = i; j < std::min(all.size(), i + 40); ++j) {
            const ColourToken kind = again.nextToken();
            ASSERT_EQ(kind, all[j].second) << "restart at " << from << ", token " << j;
            ASSERT_EQ(again.tokenStart() + from, all[j].first) << "restart at " << from;
        }
    }
}
