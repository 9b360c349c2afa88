#pragma once

// The OCaml indenter's parser, shared by its two source files: the machinery and the
// structure level (OCamlIndenter.cpp), expressions, patterns and types (OCamlExpressions.cpp).

#include "caml/Indenters.h"
#include "caml/OCamlIndentLexer.h"
#include "caml/OmbrexaException.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace ombrexa {

namespace ocamlindent {

using K = OCamlToken;

// Thrown when the pass goes too deep or works too long; never caught by an alternative, so
// that it ends the pass at once with the empty result.
struct IndentAborted {};

// How deep the parser's procedures may nest (a level of nesting in the text costs a few),
// and the stack its pass runs on: enough for this depth with room to spare, so that nesting
// beyond it is refused with a message instead of overflowing the stack.
inline constexpr int MaxParserDepth = 150000;
// The deepest indentation a line may be given, in levels.
inline constexpr int MaxIndentLevel = 1000;
inline constexpr std::size_t ParserStackBytes = std::size_t{1} << 30;

// The depth allowed on an ordinary thread's stack (8 MB), where a pass runs only when no
// thread with a stack of its own could be started.
inline constexpr int MaxDepthOnAnyStack = 1500;

// Runs body on a thread of its own with a stack of ParserStackBytes, and waits for it; the
// parser may nest MaxParserDepth deep there. Only the pages the parser touches are ever
// resident. Without such a thread the body runs on the caller's, with MaxDepthOnAnyStack.
void runOnParserStack(void (*body)(void*), void* context);

// The procedures whose failures are remembered, so that no alternative parses the same
// tokens again with the same procedure at the same level only to fail again.
enum class Proc : std::uint8_t {
    Sequence,
    Expression,
    SimpleExpression,
    Pattern,
    SimplePattern,
    TypeExpression,
    SimpleType,
    ModuleExpression,
    ModuleType,
    LetBinding,
    ClassExpression,
    ClassType,
    Parameter,
};

// Where structure and signature items stand: the level of their first word, and the level
// of their inner parts (one deeper at the phrase level and in signatures, the same level
// inside a structure).
struct ItemLevels {
    int item;
    int inner;
    bool phrase; // items of the whole text, which may be expressions ended by ";;"
};

class Parser {
  public:
    Parser(std::u16string_view text, const IndentOptions& options);
    // The rebuilt text; throws OmbrexaException or IndentAborted when it does not parse.
    std::u16string run();

    // --- machinery
    K kind() const { return tokens[pos].kind; }
    K kindAt(std::size_t index) const { return tokens[index].kind; }
    std::u16string_view textAt(std::size_t index) const {
        return text.substr(tokens[index].start, tokens[index].length);
    }
    std::u16string_view currentText() const { return textAt(pos); }
    bool atFloatingAttribute() const { return is(K::AttributeOpen) && currentText() == u"[@@@"; }
    bool is(K k) const { return kind() == k; }
    bool isInfix(std::u16string_view op) const { return is(K::Infix) && currentText() == op; }
    bool isBar() const { return isInfix(u"|"); }
    bool isInfixNotBar() const { return is(K::Infix) && currentText() != u"|"; }
    // The index of the n-th significant token after the current one (comments and
    // attributes skipped), or the end-of-text token.
    std::size_t ahead(int n) const;
    K kindAhead(int n) const { return kindAt(ahead(n)); }

    [[noreturn]] void fail() const {
        if (pos > furthest) furthest = pos;
        throw OmbrexaException{};
    }
    // The text offset of the furthest token where a failure was met: where a text that does
    // not parse most likely goes wrong.
    std::size_t furthestFailure() const { return tokens[furthest].start; }
    // After IndentAborted: the indentation level where the nesting ran out of depth, or -1
    // when the pass ran out of work instead; and the text offset where it stopped.
    int abortedLevel() const { return abortLevel; }
    std::size_t abortOffset() const { return tokens[pos].start; }
    void emit(int level);
    // Writes the line breaks before token index as they stand in the text.
    void writeLineBreaks(std::size_t index);
    void emit(K expected, int level) {
        if (kind() != expected) fail();
        emit(level);
    }
    // How the next token written meets the one after it on its line, where the usual flags
    // would read badly: the dot of "'a. t" takes a blank, the colon of a label "~x:" none.
    enum class Spacing { Usual, Blank, Glued };
    void emitSpaced(K expected, int level, Spacing spacing) {
        nextSpacing = spacing;
        emit(expected, level);
    }
    bool accept(K k, int level) {
        if (kind() != k) return false;
        emit(level);
        return true;
    }
    void emitInfix(std::u16string_view op, int level) {
        if (!isInfix(op)) fail();
        emit(level);
    }
    // Writes "[@...]" or "[%...]" whole: the opener at the level, its contents one level in,
    // the closing bracket at the level.
    void emitBracketed(int level);
    // A comment or attribute that is the current token (only at the start of the text).
    void emitLeading(int level);

    struct SavePoint {
        std::size_t pos;
        std::size_t length;
    };
    SavePoint save() const { return {pos, out.size()}; }
    void restore(const SavePoint& point) {
        pos = point.pos;
        out.resize(point.length);
    }
    template <class F> bool attempt(F&& body) {
        const SavePoint point = save();
        try {
            body();
            return true;
        } catch (const OmbrexaException&) {
            restore(point);
            return false;
        }
    }
    template <class F> void memo(Proc proc, int level, F&& body) {
        const std::uint64_t key = (static_cast<std::uint64_t>(pos) << 24) |
                                  (static_cast<std::uint64_t>(proc) << 16) |
                                  static_cast<std::uint16_t>(level);
        if (failed.count(key)) fail();
        DepthGuard guard(*this, level);
        try {
            body();
        } catch (const OmbrexaException&) {
            failed.insert(key);
            throw;
        }
    }
    struct DepthGuard {
        DepthGuard(Parser& p, int level);
        ~DepthGuard() { --parser.depth; }
        DepthGuard(const DepthGuard&) = delete;
        DepthGuard& operator=(const DepthGuard&) = delete;
        Parser& parser;
    };

    int filters() const { return options.indentFilters ? 1 : 0; }
    int afterIn() const { return options.indentAfterIn ? 1 : 0; }

    // --- structure level (OCamlIndenter.cpp)
    void phrases();
    bool startsItem() const;
    void item(const ItemLevels& at);
    void letItem(const ItemLevels& at);
    void typeItem(const ItemLevels& at);
    void moduleItem(const ItemLevels& at);
    void openPath(int first, int later);
    void exceptionItem(const ItemLevels& at);
    void externalItem(const ItemLevels& at);
    void valItem(const ItemLevels& at);
    void classItem(const ItemLevels& at);
    void valueName(int level);
    void modulePath(int first, int later);
    void moduleExpression(int d);
    void moduleExpressionBody(int d);
    void functorParameter(int open, int inner);
    void moduleType(int d);
    void moduleTypeBody(int d);
    void withConstraints(int c);
    void packageType(int d);
    void structure(int d);
    void signature(int d);
    void classDefinition(int a, bool inSignature);
    void classTypeDefinition(int a);
    void classTypeParameters(int a);
    void classExpression(int d);
    void classExpressionBody(int d);
    void classField(int a);
    void classTypeField(int a);
    void classType(int a);
    void classTypeBody(int a);
    // A class path in a class type, where functor applications may stand: "F(X).t".
    void classTypePath(int a);
    // The index after the class path starting at the current token.
    std::size_t classTypePathEnd() const;
    void objectBody(int a, bool classType);

    // --- expressions, patterns and types (OCamlExpressions.cpp)
    void sequence(int a);
    void expression(int a);
    void arguments(int a);
    bool startsSimpleExpression() const;
    bool startsArgument() const;
    void simpleExpression(int a);
    int simpleExpressionBody(int a);
    void postfix(int w);
    void cases(int a);
    void streamCases(int a);
    void streamPattern(int a);
    void letBindings(int first, int later, int andLevel);
    void letBinding(int a);
    void letBindingBody(int a);
    void parameter(int a);
    bool startsParameter() const;
    void parenthesisedParameter(int a);
    void pattern(int d);
    void simplePattern(int d);
    void simplePatternBody(int d);
    bool startsSimplePattern() const;
    void typeExpression(int d);
    void polyType(int d);
    void typeNoArrow(int d);
    bool startsExpression() const;
    void simpleType(int d);
    void simpleTypeBody(int d);
    void typePath(int d);
    void variantType(int d);
    void objectType(int d);
    void typeDefinition(int a);
    void typeParameters(int a);
    bool isVarianceMark() const;
    void typeRepresentation(int a);
    void constructorDeclarations(int a);
    void constructorDeclaration(int a);
    bool startsConstructor() const;
    void constructorArguments(int a);
    void recordDeclaration(int a);
    void recordExpression(int a);
    void operatorName(int a, int inner);
    void operatorName(int a) { operatorName(a, a + 1); }
    // The index of the ")" closing an operator name such as "( + )", or 0.
    std::size_t operatorNameEnd() const;
    bool atOperatorName() const { return operatorNameEnd() != 0; }
    void extensionConstructors(int a);

  private:
    std::u16string_view text;
    IndentOptions options;
    std::vector<OCamlLexToken> tokens;
    std::vector<std::size_t> skipEnd; // for comments and attributes: the index after them
    std::vector<std::size_t> closer;  // for each opening bracket: its closer's index
    std::vector<char> recordHasWith;  // for each "{": a "with" stands at its top level
    std::size_t pos = 0;
    std::u16string out;
    std::u16string unit;
    std::u16string lineEnd; // the text's first, for breaks the text does not show
    std::unordered_set<std::uint64_t> failed;
    int depth = 0;
    int abortLevel = -1;
    std::size_t budget = 0;
    mutable std::size_t furthest = 0;
    Spacing nextSpacing = Spacing::Usual;
    friend struct DepthGuard;

  public:
    bool recordUpdateAhead() const { return recordHasWith[pos] != 0; }
};

// For diagnostics: where the OCaml indenter gives up on a text, as a text offset, or npos when
// it does not.
std::size_t failureOffset(std::u16string_view text, const IndentOptions& options);

} // namespace ocamlindent

} // namespace ombrexa
