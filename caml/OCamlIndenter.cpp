/*
 * Re-indents OCaml source: a recursive-descent Parser walks the token stream and writes each token
 * back out, at the indentation level the grammar gives it, with the source's own line breaks. The
 * constructor lexes the text once, matches every bracket, and marks which tokens lookahead must
 * step over: comments, line directives and attached attributes. The grammar methods then call emit
 * in source order. Each emit also writes the comments and attributes that follow its token, so the
 * grammar never sees them. Every pass runs on a thread with its own large stack, and a
 * thread-local depth limit bounds recursion. For whole files, itemStarts cuts the text into
 * top-level items using only the lexer, and WholePass parses runs of items, retrying one item at a
 * time when a run is refused.
 */
#include "caml/OCamlIndenterParser.h"

#include <algorithm>
#include <pthread.h>

namespace ombrexa {

namespace ocamlindent {

namespace {

// Openers whose matching closer the constructor records. The attribute and extension openers count
// too, since they end with "]".
bool isOpener(K k) {
    return k == K::LeftParen || k == K::LeftBracket || k == K::LeftArray || k == K::LeftStream ||
           k == K::LeftVariant || k == K::LeftBrace || k == K::LeftObject ||
           k == K::AttributeOpen || k == K::ExtensionOpen;
}

// The closers paired with the openers above. Kinds are not checked against each other, so "("
// pairs with whatever closer comes next.
bool isCloser(K k) {
    return k == K::RightParen || k == K::RightBracket || k == K::RightArray || k == K::RightBrace ||
           k == K::RightObject || k == K::RightStream;
}

// The line end written when the source gap holds fewer breaks than a token counts. The first line
// end of the text decides: "a\r\nb" gives "\r\n", "a\rb" gives "\r", and a text with none gives
// "\n".
std::u16string lineEndOf(std::u16string_view text) {
    const std::size_t i = text.find_first_of(u"\r\n");
    if (i == std::u16string_view::npos || text[i] == u'\n') return u"\n";
    return i + 1 < text.size() && text[i + 1] == u'\n' ? u"\r\n" : u"\r";
}

} // namespace

namespace {

// Per-thread nesting limit read by DepthGuard. Threads started by runOnParserStack raise it to
// MaxParserDepth; every other thread keeps MaxDepthOnAnyStack.
thread_local int depthLimit = MaxDepthOnAnyStack;

} // namespace

// Counts one nesting level. Past the thread's limit it first undoes the increment, records the
// indentation level reached for the refusal message, and throws IndentAborted, so the pass ends as
// aborted instead of exhausting the stack.
Parser::DepthGuard::DepthGuard(Parser& p, int level) : parser(p) {
    if (++parser.depth > depthLimit) {
        --parser.depth;
        parser.abortLevel = level;
        throw IndentAborted{};
    }
}

// Runs body(context) on a new thread whose stack is ParserStackBytes, then waits for it, so to the
// caller this is an ordinary synchronous call. Nested calls reuse the current thread.
void runOnParserStack(void (*body)(void*), void* context) {
    // Already on such a stack: a thread and its stack per item would cost more than the
    // indentation of a small file.
    if (depthLimit == MaxParserDepth) return body(context);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, ParserStackBytes);
    // Body and context packed into one object, so a single pointer reaches the thread. It lives in
    // this frame, which the join keeps alive until the thread is done.
    struct Call {
        void (*body)(void*);
        void* context;
    } call{body, context};
    // A lambda without captures, so it converts to the plain function pointer pthread_create
    // takes. It raises the new thread's depth limit before running the body.
    const auto start = [](void* argument) -> void* {
        auto* c = static_cast<Call*>(argument);
        depthLimit = MaxParserDepth;
        c->body(c->context);
        return nullptr;
    };
    pthread_t thread;
    const bool started = pthread_create(&thread, &attributes, start, &call) == 0;
    pthread_attr_destroy(&attributes);
    // Without a thread (no memory for its stack), the pass runs here: the depth limit is
    // then the only guard, as it was before the parser had a stack of its own.
    if (!started) return body(context);
    // The caller reads its results out of context only after this join, once the body has
    // finished.
    pthread_join(thread, nullptr);
}

// Lexes the pane text through ocamlLexerText, which keeps one byte per unit, so token offsets
// index source directly. The per-token tables have one entry per token, the end-of-text token
// included.
Parser::Parser(std::u16string_view source, const IndentOptions& indentOptions)
    : text(source), options(indentOptions) {
    tokens = lexOCaml(ocamlLexerText(source));
    const std::size_t n = tokens.size();
    closer.assign(n, std::string::npos);
    recordHasWith.assign(n, 0);
    skipEnd.assign(n, 0);
    // Brackets are matched once, so that attributes can be skipped by lookahead and a record
    // can tell an update from a plain record without parsing it twice: an update has a "with"
    // at its top level before any "=".
    struct Open {
        std::size_t index;
        bool sawEquals;
    };
    std::vector<Open> stack;
    // A closer with nothing open is ignored, and openers never closed keep npos in closer. Because
    // kinds are not compared, "( ]" pairs the "(" with the "]".
    for (std::size_t i = 0; i < n; ++i) {
        const K k = tokens[i].kind;
        if (isOpener(k)) {
            stack.push_back({i, false});
        } else if (isCloser(k)) {
            if (!stack.empty()) {
                closer[stack.back().index] = i;
                stack.pop_back();
            }
        } else if (!stack.empty() && tokens[stack.back().index].kind == K::LeftBrace) {
            Open& top = stack.back();
            if (k == K::With && !top.sawEquals) recordHasWith[top.index] = 1;
            if ((k == K::Infix && textAt(i) == u"=") || k == K::Semi) top.sawEquals = true;
        }
    }
    // skipEnd is zero for tokens the grammar reads; otherwise it is the index just past a token
    // that lookahead steps over. A comment or line directive skips only itself. An attached
    // attribute skips through its "]": an opener at 5 whose "]" is at 7 gets 8. An unclosed
    // attribute skips only its opener.
    for (std::size_t i = 0; i < n; ++i) {
        if (tokens[i].kind == K::Comment || tokens[i].kind == K::LineDirective) skipEnd[i] = i + 1;
        // Floating attributes, "[@@@...]", stand as items of their own.
        if (tokens[i].kind == K::AttributeOpen && textAt(i) != u"[@@@")
            skipEnd[i] = closer[i] == std::string::npos ? i + 1 : closer[i] + 1;
    }
    // A tab when indentUnit is zero or negative; otherwise that many spaces, capped at
    // MaxIndentUnit. An indentUnit of 2 gives two spaces.
    unit = options.indentUnit <= 0
               ? std::u16string(u"\t")
               : std::u16string(
                     static_cast<std::size_t>(std::min(options.indentUnit, MaxIndentUnit)), u' ');
    lineEnd = lineEndOf(source);
    // Step allowance for emit calls: 64 per token plus a fixed 100000. A pass that makes more emit
    // calls than this ends as aborted.
    budget = 64 * n + 100000;
    // Room for the source plus a quarter, for the indentation that will be added.
    out.reserve(source.size() + source.size() / 4);
}

// Index of the token n grammar steps past pos. Each step jumps over a skipped range and then over
// any skipped ranges right after it, so in "let (* c *) x" with pos at "let", ahead(1) is x.
// Stepping stops at end of text, so a request past the end returns the end-of-text index.
std::size_t Parser::ahead(int n) const {
    std::size_t i = pos;
    for (int step = 0; step < n && tokens[i].kind != K::EndOfText; ++step) {
        i = skipEnd[i] ? skipEnd[i] : i + 1;
        while (skipEnd[i])
            i = skipEnd[i];
    }
    return i;
}

namespace {

// Characters that make up OCaml operator symbols; only ASCII ones qualify.
bool isOperatorChar(char16_t c) {
    return c < 128 &&
           std::u16string_view(u"!$%&*+-./:;<=>?@^|~").find(c) != std::u16string_view::npos;
}

// Identifier characters: digits, ASCII letters, underscore, apostrophe, and Latin-1 letters 192 to
// 255 except the multiplication and division signs (215 and 247).
bool isWordChar(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
           c == u'_' || c == u'\'' || (c >= 192 && c <= 255 && c != 215 && c != 247);
}

// Whether writing two tokens side by side would read as other tokens: two operators that
// would merge ("; ;", "! !"), a comment opener "( *", brackets that pair with an operator
// ("[ |", "{ <", "| ]"), a number that would take a dot or a letter.
bool wouldMerge(std::u16string_view left, std::u16string_view right, K leftKind) {
    if (left.empty() || right.empty()) return false;
    const char16_t l = left.back();
    const char16_t r = right.front();
    // After a Dot token, only a following dot would merge. So "M." before "+" stays glued, while
    // ". ." keeps its blank and does not become "..".
    if (isOperatorChar(l) && isOperatorChar(r)) return leftKind != K::Dot || r == u'.';
    if (isWordChar(l) && isWordChar(r)) return true;
    if (l == u'(' && r == u'*') return true;
    if ((l == u'[' || l == u'{') && (r == u'|' || r == u'<' || r == u'>' || r == u'@' || r == u'%'))
        return true;
    if ((l == u'|' && r == u']') || (l == u'>' && (r == u']' || r == u'}')) ||
        (l == u'*' && r == u')'))
        return true;
    // A digit glued to a dot would read as a float literal, so "1 ." keeps its blank.
    if (l >= u'0' && l <= u'9' && r == u'.') return true;
    return false;
}

// Operators, and the binding operators "let*" and "and+" when they stand as names.
bool isOperatorToken(K kind, std::u16string_view text) {
    // Let and And count as operators only when longer than three units with a fourth unit other
    // than "%". "let*" and "and+" qualify; "let" and any token whose fourth unit is "%" do not.
    if (kind == K::Infix || kind == K::Prefix) return true;
    return (kind == K::Let || kind == K::And) && text.size() > 3 && text[3] != u'%';
}

} // namespace

// Writes the token at pos and advances past it. When the token starts a line, the source line
// breaks and the indentation come first. The blank after it is chosen by looking at the next
// token. Any comments, directives or attached attributes that follow are then written at the same
// level.
void Parser::emit(int level) {
    // Post-decrement: the call that finds the budget at zero is the one that aborts.
    if (budget-- == 0) throw IndentAborted{};
    const OCamlLexToken& token = tokens[pos];
    // Nothing remains to write, so the grammar has asked for a token past the end.
    if (token.kind == K::EndOfText) fail();
    // A line-number directive counts only at the very start of a line.
    if (token.kind == K::LineDirective) level = 0;
    if (token.lineBreaks > 0) {
        // A line indented this deep is no program anyone reads, and every line below it
        // would cost as much again: the text is refused rather than grown without end.
        if (level > MaxIndentLevel) {
            abortLevel = level;
            throw IndentAborted{};
        }
        writeLineBreaks(pos);
        for (int i = 0; i < level; ++i)
            out += unit;
    }
    const K k = token.kind;
    // A one-shot spacing request. It is reset here so it affects this token only.
    const Spacing spacing = nextSpacing;
    nextSpacing = Spacing::Usual;
    std::u16string_view written = textAt(pos);
    const bool spaceAfter = token.spaceAfter;
    ++pos;
    const OCamlLexToken& next = tokens[pos];
    const std::u16string_view nextText = textAt(pos);
    const bool sameLine = next.lineBreaks == 0;
    const bool nextIsOperator = isOperatorToken(next.kind, nextText);
    const bool isOperator = isOperatorToken(k, written);
    // The spacing rules are tried in order and the first match wins. By default a source blank is
    // kept only when both this token's right side and the next token's left side had one;
    // otherwise tokens are glued unless wouldMerge objects.
    if (next.kind == K::EndOfText) {
        out += written;
    } else if (spacing != Spacing::Usual && sameLine && next.kind != K::Comment) {
        out += written;
        if (spacing == Spacing::Blank || wouldMerge(written, nextText, k)) out += u' ';
    } else if (k == K::Unit) {
        // "( )" is written "()", unless a line break stands inside it.
        if (written.find_first_of(u"\r\n") == std::u16string_view::npos) written = u"()";
        out += written;
        if (next.spaceBefore && sameLine) out += u' ';
    } else if (!written.empty() && written[0] == u'(' && nextIsOperator && k != K::Comment) {
        out += written;
        if (sameLine && wouldMerge(written, nextText, k)) out += u' ';
    } else if (!nextText.empty() && nextText[0] == u')' && isOperator) {
        if (out.empty() || out.back() != u' ') out += u' ';
        out += written;
        out += u' ';
    } else if (k == K::Quote) {
        out += written;
        // The apostrophe takes a blank after it when gluing could form a character literal: the
        // next token's second unit is an apostrophe, or the next token is one unit long and the
        // token after it, on the same line, starts with an apostrophe.
        const bool glueWouldQuote = (nextText.size() > 1 && nextText[1] == u'\'') ||
                                    (nextText.size() == 1 && tokens[pos + 1].kind != K::EndOfText &&
                                     !textAt(pos + 1).empty() && textAt(pos + 1)[0] == u'\'' &&
                                     tokens[pos + 1].lineBreaks == 0);
        if (glueWouldQuote) out += u' ';
    } else if (sameLine && spaceAfter && next.spaceBefore) {
        out += written;
        out += u' ';
    } else {
        out += written;
        if (sameLine && wouldMerge(written, nextText, k)) out += u' ';
    }
    // Trivia after the token is written here at the same level. A comment or directive is written
    // by recursion; an attached attribute is written bracketed, with its contents one level
    // deeper. Floating attributes are left for the item parser.
    if (kind() == K::Comment || kind() == K::LineDirective)
        emit(level);
    else if (kind() == K::AttributeOpen && !atFloatingAttribute())
        emitBracketed(level);
}

// Writes a group from the opener at pos through its matched closer without parsing it. The opener
// and closer go at level and everything between them goes at level+1. The guard counts one nesting
// level. An unmatched opener, or contents that end beyond the closer, fail.
void Parser::emitBracketed(int level) {
    const std::size_t end = closer[pos];
    if (end == std::string::npos) fail();
    DepthGuard guard(*this, level);
    emit(level);
    while (pos < end)
        emit(level + 1);
    if (pos != end) fail();
    emit(level);
}

// Writes one leading comment, directive or attribute. Used before the first phrase, where no
// earlier emit has carried them along.
void Parser::emitLeading(int level) {
    if (is(K::Comment) || is(K::LineDirective))
        emit(level);
    else if (is(K::AttributeOpen))
        emitBracketed(level);
}

// When phrases returns, pos is at the end-of-text token, whose line-break count covers the
// trailing breaks.
std::u16string Parser::run() {
    phrases();
    // Line breaks after the last token are kept, without blanks: a file keeps its final line
    // end.
    writeLineBreaks(pos);
    return std::move(out);
}

// Each line break as it stands ("\r\n", "\r" or "\n"): a file that mixes line
// end conventions keeps each line's own, as the Caml Light indenter keeps them.
void Parser::writeLineBreaks(std::size_t index) {
    const OCamlLexToken& token = tokens[index];
    const std::size_t from =
        index == 0 ? 0 : std::min(tokens[index - 1].start + tokens[index - 1].length, text.size());
    const std::u16string_view gap = text.substr(from, std::max(token.start, from) - from);
    int written = 0;
    for (std::size_t i = 0; i < gap.size() && written < token.lineBreaks; ++i) {
        if (gap[i] != u'\r' && gap[i] != u'\n') continue;
        const bool pair = gap[i] == u'\r' && i + 1 < gap.size() && gap[i + 1] == u'\n';
        out += gap.substr(i, pair ? 2 : 1);
        i += pair ? 1 : 0;
        ++written;
    }
    for (; written < token.lineBreaks; ++written)
        out += lineEnd;
}

// ---------------------------------------------------------------- phrases and items

void Parser::phrases() {
    // Top-level levels, with phrase set. A stray ";;" is written at column 0. Anything that
    // neither starts an item nor is a directive is read as a sequence, followed by a ";;"
    // requested through emit.
    const ItemLevels top{0, 1, true};
    while (is(K::Comment) || is(K::LineDirective) || is(K::AttributeOpen))
        emitLeading(0);
    while (!is(K::EndOfText)) {
        if (is(K::SemiSemi)) {
            emit(0);
            continue;
        }
        if (startsItem() || is(K::Hash)) {
            item(top);
            continue;
        }
        sequence(0);
        emit(K::SemiSemi, 0);
    }
}

namespace {

// The keywords that start a top-level item of a structure or a signature,
// for the parser and for the scan that cuts a text into items alike.
bool isItemKeyword(K k) {
    switch (k) {
    case K::Let:
    case K::Type:
    case K::Module:
    case K::Open:
    case K::Include:
    case K::Exception:
    case K::External:
    case K::Val:
    case K::Class:
        return true;
    default:
        return false;
    }
}

} // namespace

// Besides the item keywords, a "[%%" extension and a floating attribute each begin an item. A "#"
// directive is checked separately by callers.
bool Parser::startsItem() const {
    switch (kind()) {
    case K::ExtensionOpen:
        return currentText() == u"[%%";
    case K::AttributeOpen:
        return atFloatingAttribute();
    default:
        return isItemKeyword(kind());
    }
}

// Dispatches on the item's first token. The attribute and extension cases come from startsItem, so
// they are floating or "[%%" forms written as bracketed groups.
void Parser::item(const ItemLevels& at) {
    switch (kind()) {
    case K::Let:
        return letItem(at);
    case K::Type:
        return typeItem(at);
    case K::Module:
        return moduleItem(at);
    case K::Open:
        emit(at.item);
        return openPath(at.inner, at.inner + 1);
    case K::Include: {
        emit(at.item);
        // An include is first tried as a module expression. A "with" after it means the words were
        // a module type, as in "include S with type t = int", so that attempt fails and the same
        // tokens are read as a module type.
        const bool asModule = attempt([&] {
            moduleExpression(at.inner);
            if (is(K::With)) fail();
        });
        if (!asModule) moduleType(at.inner);
        return;
    }
    case K::Exception:
        return exceptionItem(at);
    case K::External:
        return externalItem(at);
    case K::Val:
        return valItem(at);
    case K::Class:
        return classItem(at);
    case K::ExtensionOpen:
    case K::AttributeOpen:
        return emitBracketed(at.item);
    case K::Hash:
        // A directive: its name, then its argument read like an expression, up to ";;".
        emit(at.item);
        if (!is(K::LowerIdent) && !is(K::UpperIdent)) fail();
        emit(at.inner);
        if (!is(K::SemiSemi) && !is(K::EndOfText)) expression(at.item);
        return;
    default:
        fail();
    }
}

void Parser::letItem(const ItemLevels& at) {
    // The token after "let" decides the form: "let open", "let module" and "let exception" exist
    // only as expressions.
    const K second = kindAhead(1);
    if (second == K::Open || second == K::Module || second == K::Exception) {
        // "let open M in", "let module M = ... in", "let exception E in": the expression form,
        // which needs its "in".
        return sequence(at.item);
    }
    emit(K::Let, at.item);
    // At most one of "rec" and "nonrec" is taken.
    accept(K::Rec, at.item) || accept(K::Nonrec, at.item);
    letBindings(at.inner, at.inner, at.item);
    // A top-level let may still carry "in"; its body then goes at the item level plus afterIn().
    if (is(K::In)) {
        emit(at.item);
        sequence(at.item + afterIn());
    }
}

void Parser::typeItem(const ItemLevels& at) {
    emit(K::Type, at.item);
    typeDefinition(at.inner);
    while (is(K::And)) {
        emit(at.item);
        typeDefinition(at.inner);
    }
}

// Three forms are handled: "module type T = S" (also with ":="), "module rec A : S = M and ...",
// and a plain binding with functor parameters, an optional signature and an optional body.
void Parser::moduleItem(const ItemLevels& at) {
    emit(K::Module, at.item);
    if (is(K::Type)) {
        emit(at.item);
        if (!is(K::UpperIdent) && !is(K::LowerIdent)) fail();
        emit(at.inner);
        if (isInfix(u"=") || isInfix(u":=")) {
            emit(at.inner);
            moduleType(at.inner);
        }
        return;
    }
    if (is(K::Rec)) {
        emit(at.item);
        for (;;) {
            emit(K::UpperIdent, at.inner);
            emit(K::Colon, at.inner);
            moduleType(at.inner);
            if (isInfix(u"=")) {
                emit(at.inner);
                moduleExpression(at.inner);
            }
            if (!is(K::And)) return;
            emit(at.item);
        }
    }
    // A module may also be named "_".
    if (!is(K::UpperIdent) && !(is(K::LowerIdent) && currentText() == u"_")) fail();
    emit(at.item);
    while (is(K::LeftParen) || is(K::Unit))
        functorParameter(at.item, at.inner);
    if (is(K::Colon)) {
        emit(at.item);
        moduleType(at.inner);
    }
    if (isInfix(u"=") || isInfix(u":=")) {
        emit(at.inner);
        moduleExpression(at.inner);
    }
}

// Reads one functor parameter: "()", an empty pair of parentheses, or "(X : S)", where X may also
// be "_". The name and the type go at inner, the parentheses at open.
void Parser::functorParameter(int open, int inner) {
    if (accept(K::Unit, open)) return;
    emit(K::LeftParen, open);
    if (is(K::RightParen)) return emit(open);
    if (!is(K::UpperIdent) && !(is(K::LowerIdent) && currentText() == u"_")) fail();
    emit(inner);
    emit(K::Colon, inner);
    moduleType(inner);
    emit(K::RightParen, open);
}

void Parser::openPath(int first, int later) {
    if (is(K::UpperIdent)) return modulePath(first, later);
    // "open struct ... end" and other module expressions.
    moduleExpression(first);
}

// A dotted module path: each dot is written at first and each following name at later. A "("
// followed by an uppercase name is a functor application, read as a module expression, and the
// path may continue with dots after it.
void Parser::modulePath(int first, int later) {
    emit(K::UpperIdent, first);
    while (is(K::Dot) && kindAhead(1) == K::UpperIdent) {
        emit(first);
        emit(later);
    }
    // A functor application inside a path, as in "open F(X)".
    while (is(K::LeftParen) && kindAhead(1) == K::UpperIdent) {
        emit(first);
        moduleExpression(later);
        emit(K::RightParen, first);
        while (is(K::Dot) && kindAhead(1) == K::UpperIdent) {
            emit(first);
            emit(later);
        }
    }
}

// "exception E = M.E" rebinds an existing exception; the path after "=" goes at the inner level.
void Parser::exceptionItem(const ItemLevels& at) {
    emit(K::Exception, at.item);
    constructorDeclaration(at.item);
    if (isInfix(u"=")) {
        emit(at.item);
        modulePath(at.inner, at.inner);
        // The last component may be any constructor name.
    }
}

void Parser::externalItem(const ItemLevels& at) {
    emit(K::External, at.item);
    valueName(at.item);
    emit(K::Colon, at.item);
    // At top level the type stays at the item level; inside a structure or signature it goes one
    // step in.
    typeExpression(at.phrase ? at.item : at.inner);
    emitInfix(u"=", at.item);
    // One or more primitive-name strings follow the "=".
    emit(K::String, at.inner);
    while (is(K::String))
        emit(at.inner);
}

void Parser::valItem(const ItemLevels& at) {
    emit(K::Val, at.item);
    // The reverse of externalItem: the name goes at the inner level only at top level.
    valueName(at.phrase ? at.inner : at.item);
    emit(K::Colon, at.item);
    typeExpression(at.inner);
}

void Parser::valueName(int level) {
    if (accept(K::LowerIdent, level)) return;
    operatorName(level);
}

void Parser::classItem(const ItemLevels& at) {
    emit(K::Class, at.item);
    if (is(K::Type)) {
        emit(at.item);
        classTypeDefinition(at.item);
        while (is(K::And)) {
            emit(at.item);
            classTypeDefinition(at.item);
        }
        return;
    }
    // classItem always passes false here, so a class without "=" is accepted only where
    // classDefinition allows a description.
    classDefinition(at.item, false);
    while (is(K::And)) {
        emit(at.item);
        classDefinition(at.item, false);
    }
}

// ---------------------------------------------------------------- module expressions

void Parser::moduleExpression(int d) {
    // Cached through memo under Proc::ModuleExpression and the level. The body is followed by any
    // number of applications: "F()" or "F(X)", with the argument one level deeper.
    memo(Proc::ModuleExpression, d, [&] {
        moduleExpressionBody(d);
        // Functor applications.
        while (is(K::LeftParen) || is(K::Unit)) {
            if (accept(K::Unit, d)) continue;
            emit(d);
            if (is(K::RightParen)) {
                emit(d);
                continue;
            }
            moduleExpression(d + 1);
            emit(K::RightParen, d);
        }
    });
}

// Handles struct, functor or fun with parameters (the body two levels deeper, after the arrow),
// "(val e : S :> T)" packing, a parenthesised module with an optional constraint, a dotted path,
// and an extension.
void Parser::moduleExpressionBody(int d) {
    switch (kind()) {
    case K::Struct:
        return structure(d);
    case K::Functor:
    case K::Fun:
        emit(d);
        while (is(K::LeftParen) || is(K::Unit))
            functorParameter(d, d + 1);
        emit(K::Arrow, d + 1);
        return moduleExpression(d + 2);
    case K::LeftParen:
        emit(d);
        if (is(K::Val)) {
            emit(d + 1);
            expression(d + 2);
            if (is(K::Colon) || is(K::Coerce)) {
                emit(d + 1);
                packageType(d + 2);
            }
            if (is(K::Coerce)) {
                emit(d + 1);
                packageType(d + 2);
            }
            return emit(K::RightParen, d);
        }
        moduleExpression(d + 1);
        if (is(K::Colon)) {
            emit(d);
            moduleType(d + 1);
        }
        return emit(K::RightParen, d);
    case K::UpperIdent:
        emit(d);
        while (is(K::Dot) && kindAhead(1) == K::UpperIdent) {
            emit(d);
            emit(d + 1);
        }
        return;
    case K::ExtensionOpen:
        return emitBracketed(d);
    default:
        fail();
    }
}

// "struct ... end", where items go one level deeper and "struct ... end" may contain only "...".
// After a ";;", a bare expression is allowed as a sequence; anything else that starts no item
// fails.
void Parser::structure(int d) {
    emit(K::Struct, d);
    if (accept(K::DotDotDot, d)) return emit(K::End, d);
    const ItemLevels inside{d + 1, d + 1, false};
    bool afterSemiSemi = false;
    while (!is(K::End)) {
        if (is(K::SemiSemi)) {
            emit(d);
            afterSemiSemi = true;
            continue;
        }
        if (startsItem()) {
            item(inside);
        } else if (afterSemiSemi && startsSimpleExpression()) {
            // A top-level expression inside a structure, after a ";;".
            sequence(d + 1);
        } else {
            fail();
        }
        afterSemiSemi = false;
    }
    emit(d);
}

// ---------------------------------------------------------------- module types

void Parser::moduleType(int d) {
    // A base module type, then any number of "with" constraint lists, then an optional arrow that
    // makes it a functor type. Since the result is recursive, "S -> T -> U" puts each type one
    // level deeper.
    memo(Proc::ModuleType, d, [&] {
        moduleTypeBody(d);
        while (is(K::With))
            withConstraints(d);
        if (is(K::Arrow)) {
            emit(d);
            moduleType(d + 1);
        }
    });
}

void Parser::moduleTypeBody(int d) {
    switch (kind()) {
    case K::Functor:
        emit(d);
        while (is(K::LeftParen) || is(K::Unit))
            functorParameter(d, d + 1);
        emit(K::Arrow, d);
        return moduleType(d + 1);
    case K::LeftParen:
        // The lookahead steps over comments, so "( (* c *) X : S ) -> T" is still seen as a
        // functor type without the "functor" keyword.
        if ((kindAhead(1) == K::UpperIdent || kindAhead(1) == K::LowerIdent) &&
            kindAhead(2) == K::Colon) {
            // "(X : S) -> T", a functor type without the keyword.
            while (is(K::LeftParen) || is(K::Unit))
                functorParameter(d, d + 1);
            emit(K::Arrow, d);
            return moduleType(d + 1);
        }
        emit(d);
        moduleType(d + 1);
        return emit(K::RightParen, d);
    // "module type of M": the module expression goes one level deeper.
    case K::Module:
        emit(d);
        emit(K::Type, d);
        emit(K::Of, d);
        return moduleExpression(d + 1);
    case K::Sig:
        return signature(d);
    case K::UpperIdent:
    case K::LowerIdent:
        emit(d);
        while (is(K::Dot) && (kindAhead(1) == K::UpperIdent || kindAhead(1) == K::LowerIdent)) {
            emit(d + 1);
            emit(d + 1);
        }
        return;
    case K::ExtensionOpen:
        return emitBracketed(d);
    default:
        fail();
    }
}

// Constraints are separated by "and", each at c+1: "type 'a t = ..." with an optional "private",
// "module type M = S", or "module M = N". Each "and" goes back at c.
void Parser::withConstraints(int c) {
    emit(K::With, c);
    for (;;) {
        const int e = c + 1;
        if (is(K::Type)) {
            emit(e);
            typeParameters(e);
            while (is(K::UpperIdent) && kindAhead(1) == K::Dot) {
                emit(e);
                emit(e);
            }
            emit(K::LowerIdent, e);
            if (!isInfix(u"=") && !isInfix(u":=")) fail();
            emit(e);
            accept(K::Private, e + 1);
            typeExpression(e + 1);
        } else if (is(K::Module)) {
            emit(e);
            if (accept(K::Type, e)) {
                if (!is(K::UpperIdent) && !is(K::LowerIdent)) fail();
                emit(e);
                while (is(K::Dot)) {
                    emit(e);
                    emit(e);
                }
                if (!isInfix(u"=") && !isInfix(u":=")) fail();
                emit(e);
                moduleType(e + 1);
            } else {
                modulePath(e, e);
                if (!isInfix(u"=") && !isInfix(u":=")) fail();
                emit(e);
                modulePath(e + 1, e + 1);
            }
        } else {
            fail();
        }
        if (!is(K::And)) return;
        emit(c);
    }
}

// The same as moduleType without memo and without a trailing functor arrow.
void Parser::packageType(int d) {
    moduleTypeBody(d);
    while (is(K::With))
        withConstraints(d);
}

// Like structure, but every token must start an item. The item levels it hands down use d+2 where
// structure uses d+1.
void Parser::signature(int d) {
    emit(K::Sig, d);
    const ItemLevels inside{d + 1, d + 2, false};
    while (!is(K::End)) {
        if (is(K::SemiSemi)) {
            emit(d);
            continue;
        }
        if (!startsItem()) fail();
        item(inside);
    }
    emit(d);
}

// ---------------------------------------------------------------- classes

void Parser::classTypeParameters(int a) {
    // Optional "[+'a, -'b]". Each parameter has an optional variance sign and is either a quoted
    // variable or a plain lowercase name.
    if (!is(K::LeftBracket)) return;
    emit(a);
    for (;;) {
        if (is(K::Infix) && (currentText() == u"+" || currentText() == u"-")) emit(a + 1);
        if (is(K::Quote)) {
            emit(a + 1);
            emit(a + 1);
        } else {
            emit(K::LowerIdent, a + 1);
        }
        if (!accept(K::Comma, a + 1)) break;
    }
    emit(K::RightBracket, a);
}

// "class virtual ['a] name params : type = expr". When inSignature is set, an absent "=" simply
// ends the definition. Otherwise it is accepted only before a token that can follow an item.
void Parser::classDefinition(int a, bool inSignature) {
    accept(K::Virtual, a);
    classTypeParameters(a);
    emit(K::LowerIdent, a);
    while (startsParameter())
        parameter(a + 1);
    if (is(K::Colon)) {
        emit(a);
        classType(a + 1);
    }
    if (inSignature && !isInfix(u"=")) return;
    if (!isInfix(u"=")) {
        // A class description in a signature, at the top of an interface.
        if (is(K::And) || is(K::EndOfText) || is(K::SemiSemi) || is(K::End) || startsItem()) return;
        fail();
    }
    emit(a);
    classExpression(a + 1);
}

void Parser::classTypeDefinition(int a) {
    accept(K::Virtual, a);
    classTypeParameters(a);
    emit(K::LowerIdent, a);
    if (is(K::Colon)) {
        emit(a);
        return classType(a + 1);
    }
    emitInfix(u"=", a);
    classType(a + 1);
}

void Parser::classExpression(int d) {
    // Cached through memo under Proc::ClassExpression. A class body may be applied to arguments,
    // which go one level deeper.
    memo(Proc::ClassExpression, d, [&] {
        classExpressionBody(d);
        if (startsArgument()) arguments(d + 1);
    });
}

void Parser::classExpressionBody(int d) {
    switch (kind()) {
    case K::Object:
        return objectBody(d, false);
    case K::Fun:
        emit(d);
        while (startsParameter())
            parameter(d + 1);
        emit(K::Arrow, d + 1);
        return classExpression(d + 2);
    // Type arguments in brackets, then the class body they apply to, read by recursion on the
    // body: "['a] c".
    case K::LeftBracket:
        emit(d);
        typeExpression(d + 1);
        while (accept(K::Comma, d + 1))
            typeExpression(d + 1);
        emit(K::RightBracket, d);
        return classExpressionBody(d);
    case K::Let:
        emit(d);
        if (is(K::Open)) {
            emit(d);
            modulePath(d + 1, d + 2);
        } else {
            accept(K::Rec, d);
            letBindings(d, d + 1, d);
        }
        emit(K::In, d);
        return classExpression(d + afterIn());
    case K::LeftParen:
        emit(d);
        classExpression(d + 1);
        if (is(K::Colon)) {
            emit(d + 1);
            classType(d + 2);
        }
        return emit(K::RightParen, d);
    case K::UpperIdent:
        emit(d);
        while (is(K::Dot)) {
            emit(d + 1);
            if (!is(K::UpperIdent) && !is(K::LowerIdent)) fail();
            emit(d + 1);
        }
        return;
    case K::LowerIdent:
        return emit(d);
    case K::ExtensionOpen:
        return emitBracketed(d);
    default:
        fail();
    }
}

// "object (self : t) ... end", with a self pattern in a class or a self type in a class type. ";;"
// and floating attributes may appear among the fields. Fields go one level deeper; "end" goes back
// at a.
void Parser::objectBody(int a, bool classTypeBody) {
    emit(K::Object, a);
    if (is(K::LeftParen)) {
        emit(a + 1);
        if (classTypeBody) {
            typeExpression(a + 2);
        } else {
            pattern(a + 2);
            if (is(K::Colon)) {
                emit(a + 1);
                typeExpression(a + 2);
            }
        }
        emit(K::RightParen, a + 1);
    }
    while (!is(K::End)) {
        if (accept(K::SemiSemi, a + 1)) continue;
        if (atFloatingAttribute()) {
            emitBracketed(a + 1);
            continue;
        }
        if (classTypeBody)
            classTypeField(a + 1);
        else
            classField(a + 1);
    }
    emit(a);
}

void Parser::classField(int a) {
    switch (kind()) {
    case K::Inherit:
        emit(a);
        classExpression(a + 1);
        if (is(K::As)) {
            emit(a + 1);
            emit(K::LowerIdent, a + 1);
        }
        return;
    case K::Val: {
        emit(a);
        bool isVirtual = false;
        while (is(K::Mutable) || is(K::Virtual)) {
            isVirtual = isVirtual || is(K::Virtual);
            emit(a);
        }
        emit(K::LowerIdent, a);
        if (is(K::Colon)) {
            emit(a + 1);
            typeExpression(a + 1);
        }
        if (is(K::Coerce)) {
            emit(a + 1);
            typeExpression(a + 1);
        }
        if (isVirtual && !isInfix(u"=")) return;
        emitInfix(u"=", a);
        return sequence(a + 1);
    }
    case K::Method: {
        emit(a);
        bool isVirtual = false;
        while (is(K::Private) || is(K::Virtual)) {
            isVirtual = isVirtual || is(K::Virtual);
            emit(a);
        }
        emit(K::LowerIdent, a);
        while (startsParameter())
            parameter(a + 1);
        if (is(K::Colon)) {
            emit(a + 1);
            // A polymorphic method type "type a b. ..." is written with a blank after its dot,
            // requested through emitSpaced with Spacing::Blank.
            if (is(K::Type)) {
                emit(a + 1);
                while (accept(K::LowerIdent, a + 2)) {
                }
                emitSpaced(K::Dot, a + 1, Spacing::Blank);
            }
            typeExpression(a + 1);
        }
        // A virtual value or method may stop after its type; any other must have "=" and a body.
        if (isVirtual && !isInfix(u"=")) return;
        emitInfix(u"=", a);
        return sequence(a + 1);
    }
    case K::Constraint:
        emit(a);
        typeExpression(a);
        emitInfix(u"=", a);
        return typeExpression(a);
    case K::Initializer:
        emit(a);
        return sequence(a + 1);
    case K::ExtensionOpen:
        return emitBracketed(a);
    default:
        fail();
    }
}

void Parser::classTypeField(int a) {
    switch (kind()) {
    case K::Inherit:
        emit(a);
        return classType(a + 1);
    case K::Val: {
        emit(a);
        int level = a;
        // Each modifier pushes the following tokens one level deeper. For "val mutable virtual x :
        // t", x goes at a+2.
        while (is(K::Mutable) || is(K::Virtual))
            emit(level++);
        emit(K::LowerIdent, level);
        emit(K::Colon, level);
        return typeExpression(level);
    }
    case K::Method: {
        emit(a);
        int level = a;
        while (is(K::Private) || is(K::Virtual))
            emit(level++);
        emit(K::LowerIdent, level);
        emit(K::Colon, level);
        return typeExpression(level + 1);
    }
    case K::Constraint:
        emit(a);
        typeExpression(a + 1);
        emitInfix(u"=", a + 1);
        return typeExpression(a + 2);
    case K::ExtensionOpen:
        return emitBracketed(a);
    default:
        fail();
    }
}

void Parser::classType(int a) {
    memo(Proc::ClassType, a, [&] { classTypeBody(a); });
}

// Reads "object ... end", "[t] path", an extension, or a bare class path. Anything else is an
// argument type followed by "->" and the rest of the class type.
void Parser::classTypeBody(int a) {
    if (is(K::Object)) return objectBody(a, true);
    if (is(K::LeftBracket)) {
        emit(a);
        typeExpression(a);
        while (accept(K::Comma, a))
            typeExpression(a);
        emit(K::RightBracket, a);
        if (!is(K::UpperIdent) && !is(K::LowerIdent)) fail();
        return classTypePath(a + 1);
    }
    if (is(K::ExtensionOpen)) return emitBracketed(a);
    // A class path, or an argument type and "->" before the rest of the class type.
    if ((is(K::UpperIdent) || is(K::LowerIdent)) && kindAhead(1) != K::Colon &&
        kindAt(classTypePathEnd()) != K::Arrow)
        return classTypePath(a + 1);
    typeNoArrow(a);
    emit(K::Arrow, a);
    classType(a + 1);
}

// The raw token index just past a class path starting at pos: names joined by dots, each
// optionally followed by a matched parenthesis group. For "M(X).c -> t" with pos at M, it returns
// the index of "->".
std::size_t Parser::classTypePathEnd() const {
    std::size_t i = pos;
    for (;;) {
        i = i + 1;
        if (kindAt(i) == K::LeftParen && closer[i] != std::string::npos) i = closer[i] + 1;
        if (kindAt(i) != K::Dot) return i;
        i = i + 1;
    }
}

// Writes the path token by token; parenthesised parts are read as module expressions.
void Parser::classTypePath(int a) {
    const std::size_t end = classTypePathEnd();
    while (pos < end) {
        if (is(K::LeftParen)) {
            emit(a);
            moduleExpression(a + 1);
            emit(K::RightParen, a);
        } else {
            emit(a);
        }
    }
}

namespace {

// One pass of the parser over a text, on the parser's stack.
struct Pass {
    std::u16string_view text;
    const IndentOptions& options;
    std::u16string result;
    bool accepted = false;
    std::size_t failureOffset = std::u16string_view::npos;
    int abortedLevel = -1; // the nesting ran out of depth at this indentation level
    bool aborted = false;

    // A grammar failure records the furthest point the parser reached. An abort records the depth
    // level and the position where it stopped.
    void run() {
        Parser parser(text, options);
        try {
            result = parser.run();
            accepted = true;
        } catch (const OmbrexaException&) {
            failureOffset = parser.furthestFailure();
        } catch (const IndentAborted&) {
            aborted = true;
            abortedLevel = parser.abortedLevel();
            failureOffset = parser.abortOffset();
        }
    }
};

} // namespace

// The offset where a parse of the whole text fails, or npos when the text is accepted.
std::size_t failureOffset(std::u16string_view text, const IndentOptions& options) {
    Pass pass{text, options};
    runOnParserStack([](void* p) { static_cast<Pass*>(p)->run(); }, &pass);
    return pass.accepted ? std::u16string_view::npos : pass.failureOffset;
}

// ---------------------------------------------------------------- a whole text, item by item

namespace {

bool opensBlock(K k) {
    return k == K::Struct || k == K::Sig || k == K::Object || k == K::Begin || k == K::Do;
}

bool closesBlock(K k) {
    return k == K::End || k == K::Done;
}

bool opensBracket(K k) {
    return k == K::LeftParen || k == K::LeftBracket || k == K::LeftArray || k == K::LeftStream ||
           k == K::LeftVariant || k == K::LeftBrace || k == K::LeftObject ||
           k == K::AttributeOpen || k == K::ExtensionOpen;
}

bool closesBracket(K k) {
    return k == K::RightParen || k == K::RightBracket || k == K::RightArray ||
           k == K::RightBrace || k == K::RightObject || k == K::RightStream;
}

// A token after which no expression, pattern or type goes on: what may end an item.
bool endsItem(K k) {
    switch (k) {
    case K::LowerIdent:
    case K::UpperIdent:
    case K::IntLiteral:
    case K::FloatLiteral:
    case K::CharLiteral:
    case K::String:
    case K::Bool:
    case K::Unit:
    case K::EmptyList:
    case K::End:
    case K::Done:
    case K::SemiSemi:
        return true;
    default:
        return closesBracket(k);
    }
}

// An item keyword, a floating "[@@@" attribute, or a "[%%" extension.
bool beginsItem(K k, std::string_view text) {
    switch (k) {
    case K::AttributeOpen:
        return text == "[@@@";
    case K::ExtensionOpen:
        return text == "[%%";
    default:
        return isItemKeyword(k);
    }
}

struct ItemStart {
    std::size_t offset;
    std::size_t line; // 1-based
};

// Where the top-level items of a text start: at the start of a line, outside every bracket
// and every struct, sig, object, begin or do block, a word that starts an item after a token
// that ends one, or any token after ";;". Only the lexer runs, over the text in place; the
// parser then takes the items a few at a time, so that a large text never has all its
// tokens in memory at once, and a refused item costs only itself.
std::vector<ItemStart> itemStarts(std::string_view bytes) {
    std::vector<ItemStart> starts{{0, 1}};
    OCamlIndentLexer lexer;
    lexer.loadView(bytes);
    std::size_t line = 1;
    long brackets = 0, blocks = 0;
    K previous = K::SemiSemi;
    bool first = true;
    for (;;) {
        lexer.resetLineBreaks();
        const K k = lexer.nextToken();
        // Breaks before the token are added as soon as it is read; breaks inside it are added
        // after the cut test, so a cut records the token's first line.
        line += static_cast<std::size_t>(lexer.lineBreaks());
        if (k == K::EndOfText) break;
        const std::string_view word = bytes.substr(lexer.tokenStart(), lexer.tokenLength());
        // The lines inside a token (a string or comment over several lines) count after it.
        const auto inner = static_cast<std::size_t>(std::count(word.begin(), word.end(), '\n'));
        if (k == K::Comment || k == K::LineDirective) {
            line += inner;
            continue;
        }
        // A cut needs a token that starts a line outside every bracket and block, after either
        // ";;" or a token that ends an item. In "let x = 1\nlet y = 2" the literal 1 ends an item,
        // so the second let starts one; in "let x =\nlet y ..." the "=" does not, so there is no
        // cut.
        if (!first && lexer.lineBreaks() > 0 && brackets == 0 && blocks == 0 &&
            (previous == K::SemiSemi || (endsItem(previous) && beginsItem(k, word))))
            starts.push_back({lexer.tokenStart(), line});
        first = false;
        if (opensBracket(k)) ++brackets;
        // The counts never go below zero, so a stray closer cannot hide later cuts.
        if (closesBracket(k) && brackets > 0) --brackets;
        if (opensBlock(k)) ++blocks;
        if (closesBlock(k) && blocks > 0) --blocks;
        // An attribute or extension closes with "]": its opener counted as a bracket.
        previous = k;
        line += inner;
    }
    return starts;
}

// The 1-based line number of offset within text.
std::size_t lineWithin(std::u16string_view text, std::size_t offset) {
    return 1 + static_cast<std::size_t>(
                   std::count(text.begin(), text.begin() + std::min(offset, text.size()), u'\n'));
}

// Items are handed to the parser in runs of about this many units.
constexpr std::size_t runSize = 1 << 16;

struct WholePass {
    std::u16string_view text;
    const IndentOptions& options;
    const std::function<void(std::u16string_view)>& write;
    std::vector<IndentRefusal> refused;

    // The refusal of an item as the parser met it.
    IndentRefusal refusal(const Pass& pass, const ItemStart& item) const {
        const std::size_t at =
            pass.failureOffset == std::u16string_view::npos ? 0 : pass.failureOffset;
        const std::size_t line = item.line + lineWithin(pass.text, at) - 1;
        const std::size_t lineStart = pass.text.find_last_of(u'\n', at == 0 ? 0 : at - 1);
        const std::size_t column =
            at == 0 || lineStart == std::u16string_view::npos ? at + 1 : at - lineStart;
        std::u16string reason;
        // Three reasons are distinguished: an abort that recorded a depth level, any other abort,
        // and a construct the grammar refused.
        if (pass.aborted && pass.abortedLevel >= 0) {
            const std::string level = std::to_string(pass.abortedLevel);
            reason = u"imbrication trop profonde : niveau " + std::u16string(level.begin(), level.end()) +
                     u" atteint à la ligne ";
        } else if (pass.aborted) {
            reason = u"trop long à lire, abandonné à la ligne ";
        } else {
            reason = u"construction non reconnue à la ligne ";
        }
        const std::string where = std::to_string(line) + ", colonne " + std::to_string(column);
        reason += std::u16string(where.begin(), where.end());
        return {item.line, line, column, std::move(reason)};
    }

    // pass.run is called directly because indentOCamlText already runs this on the parser stack. A
    // run that is accepted is written whole. A single refused item is written unchanged and
    // recorded. A refused run of several items is parsed again item by item, so only the items
    // that fail are refused.
    void run() {
        const std::string bytes = ocamlLexerText(text);
        std::vector<ItemStart> starts = itemStarts(bytes);
        std::size_t first = 0;
        while (first < starts.size()) {
            // A run of items of about runSize units, at least one.
            std::size_t last = first + 1;
            // The run grows while each next start lies within runSize units of its first item.
            // With starts at 0, 30000 and 70000, the run holds the first two, since 70000 is past
            // 65536.
            while (last < starts.size() && starts[last].offset - starts[first].offset < runSize)
                ++last;
            const std::size_t from = starts[first].offset;
            const std::size_t to = last < starts.size() ? starts[last].offset : text.size();
            Pass pass{text.substr(from, to - from), options};
            pass.run();
            if (pass.accepted) {
                write(pass.result);
            } else if (last - first == 1) {
                refused.push_back(refusal(pass, starts[first]));
                write(pass.text);
            } else {
                for (std::size_t i = first; i < last; ++i) {
                    const std::size_t end = i + 1 < starts.size() ? starts[i + 1].offset : text.size();
                    Pass item{text.substr(starts[i].offset, end - starts[i].offset), options};
                    item.run();
                    if (item.accepted) {
                        write(item.result);
                    } else {
                        refused.push_back(refusal(item, starts[i]));
                        write(item.text);
                    }
                }
            }
            first = last;
        }
    }
};

} // namespace

} // namespace ocamlindent

// Indents a whole text in one pass. An empty result stands for refusal, and an empty input also
// yields one.
std::u16string indentOCaml(std::u16string_view text, const IndentOptions& options) {
    ocamlindent::Pass pass{text, options};
    ocamlindent::runOnParserStack([](void* p) { static_cast<ocamlindent::Pass*>(p)->run(); },
                                  &pass);
    return pass.accepted ? std::move(pass.result) : std::u16string();
}

// Runs the caller's work on a parser stack. The const_cast only fits the pointer into void*; the
// lambda casts it back to const before calling.
void withIndenterStack(const std::function<void()>& work) {
    ocamlindent::runOnParserStack([](void* w) { (*static_cast<const std::function<void()>*>(w))(); },
                                  const_cast<std::function<void()>*>(&work));
}

// Hands each indented or unchanged piece to write, in text order, and returns the refusals
// collected.
std::vector<IndentRefusal> indentOCamlText(std::u16string_view text, const IndentOptions& options,
                                           const std::function<void(std::u16string_view)>& write) {
    ocamlindent::WholePass pass{text, options, write, {}};
    ocamlindent::runOnParserStack(
        [](void* p) { static_cast<ocamlindent::WholePass*>(p)->run(); }, &pass);
    return std::move(pass.refused);
}

// Collects the pieces into one text. When any item was refused, the whole text is tried once in a
// single pass. A non-empty result there replaces the pieced text and clears the refusals;
// otherwise the pieced text and its refusals stand.
IndentedText indentOCamlText(std::u16string_view text, const IndentOptions& options) {
    IndentedText indented;
    indented.text.reserve(text.size() + text.size() / 8);
    indented.refused = indentOCamlText(
        text, options, [&](std::u16string_view piece) { indented.text += piece; });
    // The items were cut where no construct can run on; should one still have been cut
    // wrongly, the whole text read at once settles it.
    if (!indented.refused.empty()) {
        std::u16string whole = indentOCaml(text, options);
        if (!whole.empty()) return {std::move(whole), {}};
    }
    return indented;
}

} // namespace ombrexa
