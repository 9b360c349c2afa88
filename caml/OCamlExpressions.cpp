// Expressions, let bindings, parameters, match cases, patterns, type expressions and type
// definitions of the OCaml indenter.

#include "caml/OCamlIndenterParser.h"

namespace ombrexa {

namespace ocamlindent {

namespace {

// The kinds that a "-" or "+" may precede in a pattern, as in "| -1 -> ..."; startsSimplePattern
// looks one token ahead for one of them.
bool isLiteral(K k) {
    return k == K::IntLiteral || k == K::FloatLiteral || k == K::CharLiteral || k == K::String ||
           k == K::Bool || k == K::Unit || k == K::EmptyList;
}

} // namespace

// ---------------------------------------------------------------- expressions

void Parser::sequence(int a) {
    // Each ';' is emitted at the sequence's own level a, and every expression of the sequence is
    // parsed at a too, so the items of "a; b; c" line up.
    memo(Proc::Sequence, a, [&] {
        expression(a);
        // The expression after a ';' is attempted, so one that fails to parse leaves its tokens to
        // the caller instead of failing the whole sequence.
        while (is(K::Semi)) {
            emit(a);
            // A ";" before a closing word or bracket ends the sequence.
            if (startsExpression()) attempt([&] { expression(a); });
        }
    });
}

bool Parser::startsExpression() const {
    // An expression may start with an infix operator other than a bar, which expression emits at
    // its own level before the first operand.
    return isInfixNotBar() || startsSimpleExpression();
}

void Parser::expression(int a) {
    // An application's arguments sit one level deeper than its head, while each operator of an
    // infix chain and the operand after it stay at level a: in "f x + g y", f, + and g are at a, x
    // and y at a + 1. The chain stays flat, with no nesting by precedence.
    memo(Proc::Expression, a, [&] {
        if (isInfixNotBar()) emit(a);
        simpleExpression(a);
        if (startsArgument()) arguments(a + 1);
        while (isInfixNotBar()) {
            // Each operator and its operand are attempted as one step; when the step fails the
            // chain ends there and the operator is left for the enclosing construct.
            const bool more = attempt([&] {
                emit(a);
                simpleExpression(a);
                if (startsArgument()) arguments(a + 1);
            });
            if (!more) break;
        }
    });
}

void Parser::arguments(int a) {
    while (startsArgument()) {
        // A labelled argument "~x" or "?x" puts the sign and the name at level a, and in "~x:e"
        // the colon is glued to the name before e; a prefix operator not followed by a lowercase
        // name is read as an ordinary simple expression.
        const bool more = attempt([&] {
            if (is(K::Prefix) && (currentText() == u"~" || currentText() == u"?") &&
                kindAhead(1) == K::LowerIdent) {
                emit(a);
                emit(a);
                if (is(K::Colon)) {
                    emitSpaced(K::Colon, a, Spacing::Glued);
                    simpleExpression(a);
                }
                return;
            }
            simpleExpression(a);
        });
        if (!more) return;
    }
}

bool Parser::startsSimpleExpression() const {
    switch (kind()) {
    case K::Assert:
    case K::Backquote:
    case K::Begin:
    case K::Bool:
    case K::CharLiteral:
    case K::EmptyList:
    case K::IntLiteral:
    case K::FloatLiteral:
    case K::String:
    case K::Unit:
    case K::UpperIdent:
    case K::LowerIdent:
    case K::For:
    case K::Fun:
    case K::Function:
    case K::If:
    case K::LeftBrace:
    case K::LeftBracket:
    case K::Let:
    case K::LeftArray:
    case K::LeftObject:
    case K::LeftParen:
    case K::Match:
    case K::New:
    case K::Object:
    case K::Prefix:
    case K::Try:
    case K::While:
    case K::Parser:
    case K::LeftStream:
    case K::Lazy:
    case K::ExtensionOpen:
        return true;
    case K::Infix:
        // A leading "-" or "-." starts a negated expression; startsArgument leaves Infix out, so
        // "f - 1" stays a subtraction instead of f applied to -1.
        return currentText() == u"-" || currentText() == u"-.";
    default:
        return false;
    }
}

bool Parser::startsArgument() const {
    // Unlike startsSimpleExpression, this leaves out the keywords that open a compound expression
    // (assert, for, fun, function, if, lazy, let, match, parser, try, while): they cannot be bare
    // arguments, so an application stops before any of them.
    switch (kind()) {
    case K::Backquote:
    case K::Begin:
    case K::Bool:
    case K::CharLiteral:
    case K::EmptyList:
    case K::IntLiteral:
    case K::FloatLiteral:
    case K::String:
    case K::Unit:
    case K::UpperIdent:
    case K::LowerIdent:
    case K::LeftBrace:
    case K::LeftBracket:
    case K::LeftArray:
    case K::LeftObject:
    case K::LeftParen:
    case K::New:
    case K::Object:
    case K::Prefix:
    case K::LeftStream:
    case K::ExtensionOpen:
        return true;
    default:
        return false;
    }
}

void Parser::simpleExpression(int a) {
    memo(Proc::SimpleExpression, a, [&] {
        // The body returns the level that postfix forms (field access, indexing, method calls)
        // build on, which is not always a.
        const int w = simpleExpressionBody(a);
        postfix(w);
    });
}

// Field access and indexing: "e.(i)", "e.[i]" and "e.{i}" put the dot and the brackets at w and
// the index one level deeper; "e.f" puts both tokens at w; a qualified field "e.M.f" puts the path
// after the first dot at w + 1.
void Parser::postfix(int w) {
    for (;;) {
        if (is(K::Dot)) {
            const K next = kindAhead(1);
            if (next == K::LeftParen || next == K::LeftBracket || next == K::LeftBrace) {
                emit(w);
                const K open = kind();
                emit(w);
                sequence(w + 1);
                emit(open == K::LeftParen     ? K::RightParen
                     : open == K::LeftBracket ? K::RightBracket
                                              : K::RightBrace,
                     w);
            } else if (next == K::LowerIdent) {
                emit(w);
                emit(w);
            } else if (next == K::UpperIdent) {
                emit(w);
                emit(w + 1);
                while (is(K::Dot) && kindAhead(1) == K::UpperIdent) {
                    emit(w + 1);
                    emit(w + 1);
                }
                if (is(K::Dot) && kindAhead(1) == K::LowerIdent) {
                    emit(w + 1);
                    emit(w + 1);
                }
            } else if ((next == K::Infix || next == K::Prefix) && textAt(ahead(1)).size() > 0) {
                // A user-defined indexing operator, as in "a.%{i}" or "m.Mod.%(k)".
                emit(w);
                // A user-defined operator after the dot must be followed by an opening bracket,
                // otherwise the postfix parse fails.
                emitSpaced(kind(), w, Spacing::Glued);
                const K open = kind();
                if (open != K::LeftParen && open != K::LeftBracket && open != K::LeftBrace) fail();
                emit(w);
                sequence(w + 1);
                emit(open == K::LeftParen     ? K::RightParen
                     : open == K::LeftBracket ? K::RightBracket
                                              : K::RightBrace,
                     w);
            } else {
                return;
            }
            // An assignment "e.f <- v" or "e.(i) <- v" ends the postfix chain: the arrow sits at w
            // + 1 and the value at w + 2.
            if (is(K::LeftArrow)) {
                emit(w + 1);
                expression(w + 2);
                return;
            }
            continue;
        }
        // A method call "obj#m" puts "#" at w and the method name at w + 1, and the loop goes on,
        // so "obj#m#n" chains.
        if (is(K::Hash) && kindAhead(1) == K::LowerIdent) {
            emit(w);
            emit(w + 1);
            continue;
        }
        // After "::" or "," the whole rest is read as one expression at w, so "a :: b :: c" nests
        // to the right with every element at the same level, and the loop returns because nothing
        // more can follow.
        if (is(K::ColonColon) || is(K::Comma)) {
            emit(w);
            expression(w);
            return;
        }
        return;
    }
}

int Parser::simpleExpressionBody(int a) {
    const int b = a + 1;
    const int c = a + 2;
    // A leading minus is emitted before the switch, so the operand of "-x" or "-. 1.0" is read
    // below like any other.
    if (isInfix(u"-") || isInfix(u"-.")) emit(a);
    switch (kind()) {
    case K::Assert:
        // The assertion takes one argument, as an application does; a ";" after it ends it.
        emit(a);
        simpleExpression(b);
        return a;
    case K::Backquote:
        emit(a);
        if (!is(K::UpperIdent) && !is(K::LowerIdent)) fail();
        emit(b);
        // A tag's argument is attempted at c, so "`A x" takes x while a tag followed by something
        // that is no argument stands alone; a prefix operator after the tag is not taken as its
        // argument.
        if (startsArgument() && !is(K::Prefix)) attempt([&] { simpleExpression(c); });
        return b;
    case K::Begin:
        emit(a);
        if (!is(K::End)) sequence(b);
        emit(K::End, a);
        return a;
    case K::Bool:
    case K::CharLiteral:
    case K::EmptyList:
    case K::IntLiteral:
    case K::FloatLiteral:
    case K::String:
    case K::Unit:
        emit(a);
        return a;
    case K::UpperIdent: {
        emit(a);
        // Each further module of a path goes one level deeper: in "A.B.c", A is at a, the first
        // dot and B at b, the second dot and c at b + 1.
        int level = b;
        while (is(K::Dot)) {
            const K next = kindAhead(1);
            if (next == K::UpperIdent) {
                emit(level);
                emit(level);
                ++level;
            } else if (next == K::LowerIdent) {
                emit(level);
                emit(level);
                break;
            } else if (next == K::LeftParen || next == K::LeftBracket || next == K::LeftArray ||
                       next == K::LeftBrace || next == K::LeftObject || next == K::Unit ||
                       next == K::EmptyList) {
                // A local open, "M.(e)", "M.[e]", "M.{r}".
                emit(b);
                simpleExpressionBody(b);
                break;
            } else {
                break;
            }
        }
        return b;
    }
    case K::For:
        // In "for i = e1 to e2 do body done" the index and "=" are at b, the start value at c,
        // "to" or "downto" back at a, the end value at b, "do" and "done" at a and the body at b.
        emit(a);
        pattern(b);
        emitInfix(u"=", b);
        sequence(c);
        if (!is(K::To) && !is(K::Downto)) fail();
        emit(a);
        sequence(b);
        emit(K::Do, a);
        if (!is(K::Done)) sequence(b);
        emit(K::Done, a);
        return a;
    case K::Fun: {
        emit(a);
        // The parameters and the arrow are placed from m, which is a shifted by filters(); a
        // return type is read by typeNoArrow so that it stops before "->", which belongs to fun.
        const int m = a + filters();
        if (!startsParameter()) fail();
        while (startsParameter())
            parameter(m);
        if (is(K::Colon)) {
            emit(m);
            typeNoArrow(m + 1);
        }
        if (is(K::When)) {
            emit(m);
            sequence(m + 1);
        }
        emit(K::Arrow, m + 1);
        sequence(m + 2);
        return a;
    }
    case K::Function:
        emit(a);
        cases(a);
        return a;
    case K::If:
        emit(a);
        sequence(b);
        emit(K::Then, a);
        // A then-branch that opens with "(" or "begin" stays at the if's level so its bracket
        // lines up with if; the else-branch does the same, and also for a nested if, so "else if"
        // chains do not drift right. Each branch is one expression, so in "if c then a; b" the b
        // lies outside the if.
        expression(is(K::LeftParen) || is(K::Begin) ? a : b);
        if (is(K::Else)) {
            emit(a);
            expression(is(K::Begin) || is(K::If) || is(K::LeftParen) ? a : b);
        }
        return a;
    case K::LeftBrace:
        recordExpression(a);
        return a;
    case K::LeftBracket:
        emit(a);
        if (!is(K::RightBracket)) sequence(b);
        emit(K::RightBracket, a);
        return a;
    case K::Let:
        emit(a);
        // "let open M in", "let module M = ... in", "let exception E in" and ordinary bindings
        // share an "in" at a; in the last form the bindings sit at b and each "and" at a, and the
        // body after "in" at a shifted by afterIn().
        if (is(K::Open)) {
            emit(a);
            openPath(b, c);
        } else if (is(K::Module)) {
            emit(b);
            if (!is(K::UpperIdent) && !(is(K::LowerIdent) && currentText() == u"_")) fail();
            emit(b + 1);
            while (is(K::LeftParen) || is(K::Unit))
                functorParameter(b, b + 1);
            if (is(K::Colon)) {
                emit(b);
                moduleType(b + 1);
            }
            emitInfix(u"=", b);
            moduleExpression(b + 1);
        } else if (is(K::Exception)) {
            emit(b);
            constructorDeclaration(b + 1);
        } else {
            accept(K::Rec, a) || accept(K::Nonrec, a);
            letBindings(b, b, a);
        }
        emit(K::In, a);
        sequence(a + afterIn());
        return a;
    case K::LeftArray:
        emit(a);
        if (is(K::RightArray)) {
            emit(a);
            return a;
        }
        sequence(a);
        emit(K::RightArray, a - 1);
        return a - 1;
    case K::LeftObject:
        emit(a);
        // Inside "{< x = e; y = f >}" each name and its "=" are at b and the value at c; a ';' not
        // followed by a name ends the list.
        while (is(K::LowerIdent)) {
            emit(b);
            if (isInfix(u"=")) {
                emit(b);
                expression(c);
            }
            if (!accept(K::Semi, c)) break;
        }
        emit(K::RightObject, a);
        return a;
    case K::LowerIdent:
        emit(a);
        if (is(K::LeftArrow)) {
            // The assigned value is one expression: a ";" after it ends the assignment.
            emit(b);
            expression(c);
        }
        return a;
    case K::LeftParen:
        // A parenthesised operator such as "( + )" is checked first, because as an expression the
        // "+" would be taken as a leading operator and the ")" after it would fail as an operand.
        if (atOperatorName()) {
            // An operator section, as in "( + )" or "(::)".
            operatorName(a, c);
            return a;
        }
        emit(a);
        // "(module M : S)" packs a module; any other parenthesis may end in a type constraint "(e
        // : t)" or a coercion, with the colon or coercion token at b and the type at c.
        if (is(K::Module)) {
            emit(b);
            moduleExpression(c);
            if (is(K::Colon)) {
                emit(c);
                packageType(c);
            }
            emit(K::RightParen, a);
            return a;
        }
        sequence(b);
        if (is(K::Colon)) {
            emit(b);
            typeExpression(c);
        }
        if (is(K::Coerce)) {
            emit(b);
            typeExpression(c);
        }
        emit(K::RightParen, a);
        return a;
    case K::Match:
        emit(a);
        sequence(b);
        emit(K::With, a);
        // "match e with parser" goes on with stream cases, placed from b shifted by filters(); any
        // other match places its cases through cases(a).
        if (is(K::Parser)) {
            emit(b);
            streamCases(b + filters());
        } else {
            cases(a);
        }
        return a;
    case K::New:
        emit(a);
        // In "new M.N.c" each module and its dot are at b, then the class name, which must be
        // lowercase, at b.
        while (is(K::UpperIdent) && kindAhead(1) == K::Dot) {
            emit(b);
            emit(b);
        }
        emit(K::LowerIdent, b);
        return a;
    case K::Object:
        objectBody(a, false);
        return a;
    case K::Prefix:
        emit(a);
        simpleExpression(a);
        return a;
    case K::Try:
        emit(a);
        sequence(b);
        emit(K::With, a);
        cases(a);
        return a;
    case K::While:
        emit(a);
        sequence(b);
        emit(K::Do, a);
        if (!is(K::Done)) sequence(b);
        emit(K::Done, a);
        return a;
    case K::Parser:
        emit(a);
        if (!isBar() && !is(K::LeftStream)) pattern(b);
        streamCases(a + filters());
        return a;
    case K::LeftStream:
        emit(a);
        while (!is(K::RightStream)) {
            if (accept(K::Quote, b))
                expression(b + 1);
            else
                expression(b);
            if (!accept(K::Semi, b)) break;
        }
        emit(K::RightStream, a);
        return a;
    case K::ExtensionOpen:
        emitBracketed(a);
        return a;
    default:
        // Of the kinds startsSimpleExpression accepts, only Lazy is left for this branch. Its
        // operand is not read here: when lazy heads an expression, expression picks the operand up
        // as an argument at a + 1.
        emit(K::Lazy, a);
        return a;
    }
}

void Parser::recordExpression(int a) {
    const int b = a + 1;
    const int c = a + 2;
    // An update "{ e with f = v }" is tried only when recordUpdateAhead says so; its fields then
    // move to c, under the "with" at b. When the attempt fails the braces are read as a plain
    // record, fields at b and values at c.
    const bool updateAhead = recordUpdateAhead();
    emit(K::LeftBrace, a);
    // A field may be qualified, as in "M.x", and carry a type, as in "x : int"; the module path
    // and the name share the given level.
    const auto field = [&](int level) {
        while (is(K::UpperIdent) && kindAhead(1) == K::Dot) {
            emit(level);
            emit(level);
        }
        emit(K::LowerIdent, level);
        if (is(K::Colon)) {
            emit(level);
            typeExpression(level + 1);
        }
    };
    const bool update = updateAhead && attempt([&] {
                            expression(b);
                            emit(K::With, b);
                            for (;;) {
                                field(c);
                                if (isInfix(u"=")) {
                                    emit(c);
                                    sequence(c);
                                }
                                // A ';' just before "}" is accepted and ends the loop, so "{ a =
                                // 1; }" parses; the plain-record loop below does the same.
                                if (!accept(K::Semi, c) || is(K::RightBrace)) break;
                            }
                        });
    if (!update) {
        for (;;) {
            field(b);
            if (isInfix(u"=")) {
                emit(b);
                expression(c);
            }
            if (!accept(K::Semi, b) || is(K::RightBrace)) break;
        }
    }
    emit(K::RightBrace, a);
}

std::size_t Parser::operatorNameEnd() const {
    // "(" followed by operator tokens and ")", as in "( + )", "( let* )", "( .%{} )".
    if (!is(K::LeftParen)) return 0;
    // Scans ahead without consuming and returns the index of the closing ")", or 0 when the tokens
    // form no operator name. A nonzero result is at least pos + 2, since one operator token must
    // come first: in "( + )" the "+" sets any and the end is pos + 2.
    std::size_t i = pos + 1;
    bool any = false;
    for (;; ++i) {
        const K k = kindAt(i);
        if (k == K::Infix || k == K::Prefix || k == K::ColonColon || k == K::Let || k == K::And ||
            k == K::Dot || k == K::Unit || k == K::EmptyList || k == K::LeftArrow || k == K::Hash) {
            any = true;
            continue;
        }
        // A bracket pair counts only after an operator token and only when closed at once, as the
        // "{}" in "( .%{} )".
        if ((k == K::LeftParen || k == K::LeftBracket || k == K::LeftBrace) && any &&
            (kindAt(i + 1) == K::RightParen || kindAt(i + 1) == K::RightBracket ||
             kindAt(i + 1) == K::RightBrace)) {
            ++i;
            continue;
        }
        break;
    }
    return any && kindAt(i) == K::RightParen ? i : 0;
}

void Parser::operatorName(int a, int inner) {
    const std::size_t end = operatorNameEnd();
    if (end == 0) fail();
    emit(a);
    // Every token between the parentheses is emitted at level inner, the parentheses themselves at
    // a.
    while (pos < end)
        emit(inner);
    emit(K::RightParen, a);
}

// ---------------------------------------------------------------- cases

void Parser::cases(int a) {
    // A leading bar and every separating bar sit at m, the patterns and "->" at m + 1, the bodies
    // at m + 2. A guard on the first case sits at m + 2, a guard on any later case at m + 1.
    const int m = a + filters();
    if (isBar()) emit(m);
    bool first = true;
    for (;;) {
        pattern(m + 1);
        if (is(K::When)) {
            emit(m + 1);
            sequence(first ? m + 2 : m + 1);
        }
        emit(K::Arrow, m + 1);
        if (is(K::Dot))
            emitSpaced(K::Dot, m + 2, Spacing::Blank); // a refutation case, "| p -> ."
        else
            sequence(m + 2);
        if (!isBar()) return;
        emit(m);
        first = false;
    }
}

void Parser::streamCases(int a) {
    if (isBar()) emit(a);
    for (;;) {
        // Each stream case reads a stream pattern "[< ... >]", then an ordinary pattern when no
        // arrow follows it, then the arrow at a and the body at a + 1.
        streamPattern(a + 1);
        if (!is(K::Arrow)) pattern(a + 1);
        emit(K::Arrow, a);
        sequence(a + 1);
        if (!isBar()) return;
        emit(a);
    }
}

void Parser::streamPattern(int a) {
    emit(K::LeftStream, a);
    while (!is(K::RightStream)) {
        if (accept(K::Quote, a + 2)) {
            pattern(a + 2);
            if (is(K::When)) {
                emit(a + 2);
                sequence(a + 3);
            }
        } else {
            pattern(a + 2);
            emitInfix(u"=", a + 2);
            expression(a + 2);
        }
        if (is(K::Prefix) && currentText() == u"??") {
            emit(a + 2);
            expression(a + 3);
        }
        if (!accept(K::Semi, a + 2)) break;
    }
    emit(K::RightStream, a);
}

// ---------------------------------------------------------------- let bindings, parameters

void Parser::letBindings(int first, int later, int andLevel) {
    // The first binding, the later bindings and each "and" take levels of their own, so a caller
    // can keep "and" under "let" while the bindings sit deeper.
    letBinding(first);
    while (is(K::And)) {
        emit(andLevel);
        letBinding(later);
    }
}

void Parser::letBinding(int a) {
    memo(Proc::LetBinding, a, [&] { letBindingBody(a); });
}

void Parser::letBindingBody(int a) {
    // A pattern and its value.
    if (attempt([&] {
            pattern(a);
            emitInfix(u"=", a);
            sequence(a);
        }))
        return;
    // A value name with a type: "x : t = e", "f : 'a. t = e", "f : type a. t = e".
    if (attempt([&] {
            valueName(a);
            emit(K::Colon, a);
            // With "type a b." the locally abstract names and the dot sit at a + 1, and so does
            // the value after "=", one level deeper than the value of the other typed forms.
            if (is(K::Type)) {
                emit(a);
                while (is(K::LowerIdent))
                    emit(a + 1);
                emitSpaced(K::Dot, a + 1, Spacing::Blank);
                typeExpression(a + 1);
                emitInfix(u"=", a);
                sequence(a + 1);
                return;
            }
            typeExpression(a + 1);
            if (is(K::Coerce)) {
                emit(a);
                typeExpression(a + 1);
            }
            emitInfix(u"=", a);
            sequence(a);
        }))
        return;
    // A function: its name and parameters, an optional result type.
    if (!startsParameter()) fail();
    while (startsParameter())
        parameter(a);
    if (is(K::Colon)) {
        // The result type runs to the "=", arrows included: "let f x : a -> b = x".
        emit(a);
        typeExpression(a);
    }
    if (is(K::Coerce)) {
        emit(a);
        typeExpression(a);
    }
    emitInfix(u"=", a);
    sequence(a);
}

bool Parser::startsParameter() const {
    // A label counts only as "~" or "?"; any simple pattern starts a parameter except "exception",
    // which startsSimplePattern accepts for match cases.
    if (is(K::Prefix)) return currentText() == u"~" || currentText() == u"?";
    return startsSimplePattern() && !is(K::Exception);
}

// "(p : t = default)", as in "?(x : int = 0)": the pattern, colon and "=" at a + 1, the type at a
// + 2 and the default value at a + 1.
void Parser::parenthesisedParameter(int a) {
    emit(K::LeftParen, a);
    pattern(a + 1);
    if (is(K::Colon)) {
        emit(a + 1);
        typeExpression(a + 2);
    }
    if (isInfix(u"=")) {
        emit(a + 1);
        sequence(a + 1);
    }
    emit(K::RightParen, a);
}

void Parser::parameter(int a) {
    memo(Proc::Parameter, a, [&] {
        if (is(K::Prefix)) {
            if (currentText() != u"~" && currentText() != u"?") fail();
            emit(a);
            if (is(K::LeftParen)) return parenthesisedParameter(a);
            emit(K::LowerIdent, a);
            if (!is(K::Colon)) return;
            emitSpaced(K::Colon, a, Spacing::Glued);
            // After "~x:" a parenthesised parameter is tried first, so "~x:(y : int)" keeps its
            // type; failing that, what follows the colon is read as a simple pattern at a + 1.
            if (is(K::LeftParen) && attempt([&] { parenthesisedParameter(a); })) return;
            return simplePattern(a + 1);
        }
        // "(type a b)" introduces locally abstract types: "type" at a + 1 and each name at a + 2.
        if (is(K::LeftParen) && kindAhead(1) == K::Type) {
            emit(a);
            emit(a + 1);
            while (is(K::LowerIdent))
                emit(a + 2);
            emit(K::RightParen, a);
            return;
        }
        simplePattern(a);
    });
}

// ---------------------------------------------------------------- patterns

void Parser::pattern(int d) {
    memo(Proc::Pattern, d, [&] {
        // A leading bar, then "effect" when a constructor or parenthesis follows it, then simple
        // patterns joined by "::", ",", "as" and "|", every joining token at d; the joins stay
        // flat, with no nesting by precedence.
        if (isBar()) emit(d);
        // "effect E, k", the effect case of OCaml 5.3, where "effect" is a keyword.
        if (is(K::LowerIdent) && currentText() == u"effect" &&
            (kindAhead(1) == K::UpperIdent || kindAhead(1) == K::LeftParen))
            emit(d);
        for (;;) {
            simplePattern(d);
            while (is(K::ColonColon) || is(K::Comma) || is(K::As)) {
                emit(d);
                simplePattern(d);
            }
            if (!isBar()) return;
            emit(d);
        }
    });
}

bool Parser::startsSimplePattern() const {
    switch (kind()) {
    case K::LowerIdent:
    case K::UpperIdent:
    case K::LeftParen:
    case K::CharLiteral:
    case K::IntLiteral:
    case K::FloatLiteral:
    case K::String:
    case K::Bool:
    case K::Unit:
    case K::EmptyList:
    case K::LeftBrace:
    case K::LeftBracket:
    case K::LeftArray:
    case K::Backquote:
    case K::Hash:
    case K::Lazy:
    case K::Exception:
    case K::ExtensionOpen:
        return true;
    case K::Infix:
        // A sign opens a pattern only before a literal, so "-1" and "+1.0" are patterns while a
        // lone "-" is not.
        return (currentText() == u"-" || currentText() == u"+") && isLiteral(kindAhead(1));
    default:
        return false;
    }
}

void Parser::simplePattern(int d) {
    memo(Proc::SimplePattern, d, [&] { simplePatternBody(d); });
}

void Parser::simplePatternBody(int d) {
    switch (kind()) {
    case K::LowerIdent:
        return emit(d);
    case K::UpperIdent:
        emit(d);
        // In "M.N.C" each further dot and module sit at d + 1; "M.(p)" and its bracketed variants
        // open M locally for the pattern inside.
        while (is(K::Dot) && kindAhead(1) == K::UpperIdent) {
            emit(d + 1);
            emit(d + 1);
        }
        if (is(K::Dot) && (kindAhead(1) == K::LeftParen || kindAhead(1) == K::LeftBracket ||
                           kindAhead(1) == K::LeftArray || kindAhead(1) == K::LeftBrace)) {
            emit(d + 1);
            return simplePattern(d + 1);
        }
        // A constructor's argument is attempted at d + 1, so "Some x" takes x while a constructor
        // followed by no pattern stands alone.
        if (startsSimplePattern() && !is(K::Exception)) attempt([&] { simplePattern(d + 1); });
        return;
    case K::LeftParen:
        // "(module M : S)" unpacks a first-class module; the name may also be "_".
        if (kindAhead(1) == K::Module) {
            emit(d);
            emit(d + 1);
            if (!is(K::UpperIdent) && !(is(K::LowerIdent) && currentText() == u"_")) fail();
            emit(d + 1);
            if (is(K::Colon)) {
                emit(d + 1);
                packageType(d + 2);
            }
            return emit(K::RightParen, d);
        }
        if (atOperatorName()) return operatorName(d);
        emit(d);
        pattern(d + 1);
        if (is(K::Colon)) {
            emit(d + 1);
            typeExpression(d + 2);
        }
        return emit(K::RightParen, d);
    case K::CharLiteral:
        emit(d);
        // A character range "'a'..'z'" puts ".." at d + 1 and both bounds at d.
        if (is(K::DotDot)) {
            emit(d + 1);
            emit(K::CharLiteral, d);
        }
        return;
    case K::IntLiteral:
    case K::FloatLiteral:
    case K::String:
    case K::Bool:
    case K::Unit:
    case K::EmptyList:
        return emit(d);
    case K::Infix:
        if (currentText() != u"-" && currentText() != u"+") fail();
        emit(d);
        if (!isLiteral(kind())) fail();
        return emit(d);
    case K::LeftBrace:
        emit(d);
        for (;;) {
            // In a record pattern a "_" among the fields, as in "{ x; _ }", sits at d + 2, while
            // field names and "=" sit at d + 1 and sub-patterns at d + 2; a field without "=", as
            // in "{ x }", is a pun.
            if (is(K::LowerIdent) && currentText() == u"_") {
                emit(d + 2);
            } else {
                while (is(K::UpperIdent) && kindAhead(1) == K::Dot) {
                    emit(d + 1);
                    emit(d + 1);
                }
                emit(K::LowerIdent, d + 1);
                if (is(K::Colon)) {
                    emit(d + 1);
                    typeExpression(d + 2);
                }
                if (isInfix(u"=")) {
                    emit(d + 1);
                    pattern(d + 2);
                }
            }
            if (!accept(K::Semi, d + 1) || is(K::RightBrace)) break;
        }
        return emit(K::RightBrace, d);
    case K::LeftBracket:
        emit(d);
        while (!is(K::RightBracket)) {
            pattern(d + 1);
            if (!accept(K::Semi, d + 1)) break;
        }
        return emit(K::RightBracket, d);
    case K::LeftArray:
        emit(d);
        while (!is(K::RightArray)) {
            pattern(d);
            if (!accept(K::Semi, d)) break;
        }
        return emit(K::RightArray, d - 1);
    case K::Backquote:
        emit(d);
        if (!is(K::UpperIdent) && !is(K::LowerIdent)) fail();
        emit(d + 1);
        if (startsSimplePattern() && !is(K::Exception)) attempt([&] { simplePattern(d + 1); });
        return;
    case K::Hash:
        emit(d);
        while (is(K::UpperIdent) && kindAhead(1) == K::Dot) {
            emit(d + 1);
            emit(d + 1);
        }
        return emit(K::LowerIdent, d + 1);
    // "lazy p" and "exception p" put the keyword at d and the pattern after it at d + 1.
    case K::Lazy:
    case K::Exception:
        emit(d);
        return simplePattern(d + 1);
    case K::ExtensionOpen:
        return emitBracketed(d);
    default:
        fail();
    }
}

// ---------------------------------------------------------------- type expressions

void Parser::typeExpression(int d) {
    memo(Proc::TypeExpression, d, [&] {
        // An explicitly polymorphic type: "'a 'b. t".
        if (is(K::Quote)) {
            // The scan looks past a run of "'a" pairs without consuming them; only a dot after the
            // run makes the type explicitly polymorphic, so "'a list" still goes through
            // typeNoArrow.
            std::size_t i = pos;
            while (kindAt(i) == K::Quote && kindAt(i + 1) == K::LowerIdent)
                i += 2;
            if (i > pos && kindAt(i) == K::Dot) return polyType(d);
        }
        typeNoArrow(d);
        // Arrows nest to the right and go deeper: in "a -> b -> c", a and the first arrow are at
        // d, b and the second arrow at d + 1, c at d + 2.
        if (is(K::Arrow)) {
            emit(d);
            typeExpression(d + 1);
        }
    });
}

void Parser::polyType(int d) {
    while (is(K::Quote)) {
        emit(d);
        emit(K::LowerIdent, d);
    }
    emitSpaced(K::Dot, d, Spacing::Blank);
    typeExpression(d + 1);
}

void Parser::typeNoArrow(int d) {
    simpleType(d);
    for (;;) {
        // After the first simple type come tuple parts after "*" at d + 1, an alias "as 'a",
        // constructors applied postfix as in "int list", and class types "#c". A lowercase name
        // followed by a colon is the label of the next arrow's argument, so it ends this loop.
        if (isInfix(u"*")) {
            emit(d);
            simpleType(d + 1);
        } else if (is(K::As)) {
            emit(d);
            emit(K::Quote, d + 1);
            emit(d + 2);
        } else if ((is(K::LowerIdent) && kindAhead(1) != K::Colon) ||
                   (is(K::UpperIdent) && kindAhead(1) == K::Dot)) {
            typePath(d);
        } else if (is(K::Hash)) {
            emit(d);
            typePath(d + 1);
        } else {
            return;
        }
    }
}

void Parser::simpleType(int d) {
    memo(Proc::SimpleType, d, [&] { simpleTypeBody(d); });
}

void Parser::simpleTypeBody(int d) {
    switch (kind()) {
    case K::Quote:
        emit(d);
        if (!is(K::LowerIdent) && !is(K::UpperIdent)) fail();
        return emit(d + 1);
    case K::LowerIdent:
        if (kindAhead(1) == K::Colon) {
            // A labelled argument.
            emit(d);
            emitSpaced(K::Colon, d, Spacing::Glued);
            return typeNoArrow(d + 1);
        }
        return typePath(d);
    case K::UpperIdent:
        return typePath(d);
    case K::Prefix:
        if (currentText() != u"?" && currentText() != u"~") fail();
        emit(d);
        emit(K::LowerIdent, d);
        emitSpaced(K::Colon, d, Spacing::Glued);
        return typeNoArrow(d + 1);
    case K::LeftBracket:
    case K::LeftVariant:
    case K::LeftStream:
        return variantType(d);
    case K::LeftParen:
        emit(d);
        if (is(K::Module)) {
            emit(d + 1);
            packageType(d + 1);
            return emit(K::RightParen, d);
        }
        // "(a, b) t" reads each argument at d + 1 up to ")"; typeNoArrow's loop then applies the
        // constructor that follows.
        typeExpression(d + 1);
        while (accept(K::Comma, d + 1))
            typeExpression(d + 1);
        return emit(K::RightParen, d);
    case K::Infix:
        if (currentText() == u"<") return objectType(d);
        fail();
    case K::Hash:
        emit(d);
        return typePath(d + 1);
    case K::ExtensionOpen:
        return emitBracketed(d);
    default:
        fail();
    }
}

// Each module of the path and its dot deepen the level by one, and a functor application "F(M)"
// puts its parentheses at d + 1 and the argument path at d + 2.
void Parser::typePath(int d) {
    // "t", "M.t", "M.N.t", "F(M).t".
    while (is(K::UpperIdent)) {
        emit(d);
        while (is(K::LeftParen)) {
            emit(d + 1);
            modulePath(d + 2, d + 2);
            emit(K::RightParen, d + 1);
        }
        emit(K::Dot, d + 1);
        d = d + 1;
    }
    emit(K::LowerIdent, d);
}

void Parser::variantType(int d) {
    // Polymorphic variant types such as "[ `A | `B of int ]", with inherited types among the tags,
    // "&" conjunctions after "of", and the "> `A `B" part of "[< ... > ... ]": the brackets at d,
    // bars and ">" at d + 1, tags and their types at d + 2.
    emit(d);
    if (isBar()) emit(d + 1);
    const auto tags = [&]() {
        for (;;) {
            if (is(K::Backquote)) {
                emit(d + 2);
                if (!is(K::UpperIdent) && !is(K::LowerIdent)) fail();
                emit(d + 2);
                if (is(K::Of)) {
                    emit(d + 2);
                    if (isInfix(u"&")) emit(d + 2);
                    typeExpression(d + 2);
                    while (isInfix(u"&")) {
                        emit(d + 2);
                        typeExpression(d + 2);
                    }
                }
            } else if (!is(K::RightBracket) && !isInfix(u">")) {
                typeExpression(d + 2);
            }
            if (!isBar()) return;
            emit(d + 1);
        }
    };
    if (!is(K::RightBracket)) tags();
    if (isInfix(u">")) {
        emit(d + 1);
        while (is(K::Backquote)) {
            emit(d + 2);
            emit(d + 2);
        }
    }
    emit(K::RightBracket, d);
}

void Parser::objectType(int d) {
    emitInfix(u"<", d);
    // In "< m : t; n : u; .. >" a method name and colon sit at d + 1 and its type at d + 2, an
    // inherited type at d + 1; ".." ends the list.
    while (!isInfix(u">")) {
        if (accept(K::DotDot, d + 1)) break;
        if (is(K::LowerIdent) && kindAhead(1) == K::Colon) {
            emit(d + 1);
            emit(d + 1);
            typeExpression(d + 2);
        } else {
            typeExpression(d + 1);
        }
        if (!accept(K::Semi, d + 1)) break;
    }
    emitInfix(u">", d);
}

// ---------------------------------------------------------------- type definitions

bool Parser::isVarianceMark() const {
    // "+", "-", "!" and their pairs, before a type parameter.
    if (!is(K::Infix) && !is(K::Prefix)) return false;
    // Only runs of one or two of "+", "-" and "!" count, so "+!" is a mark and "+++" is not.
    const std::u16string_view t = currentText();
    if (t.empty() || t.size() > 2) return false;
    for (char16_t c : t)
        if (c != u'+' && c != u'-' && c != u'!') return false;
    return true;
}

void Parser::typeParameters(int a) {
    const auto parameter = [&](int level) {
        // Variance and injectivity marks: "+", "-", "!", "+!", "!-".
        while (isVarianceMark())
            emit(level);
        if (is(K::Quote)) {
            emit(level);
            if (!is(K::LowerIdent) && !is(K::UpperIdent)) fail();
            return emit(level);
        }
        if (!(is(K::LowerIdent) && currentText() == u"_")) fail();
        emit(level);
    };
    if (is(K::LeftParen)) {
        emit(a);
        parameter(a + 1);
        while (accept(K::Comma, a + 1))
            parameter(a + 1);
        return emit(K::RightParen, a);
    }
    // Without parentheses a single parameter is recognised from its first token only: a quote, a
    // "_" followed by the type's name, or a mark; a lone lowercase name is taken as the type's own
    // name.
    const bool single =
        is(K::Quote) ||
        (is(K::LowerIdent) && currentText() == u"_" && kindAhead(1) == K::LowerIdent) ||
        isVarianceMark();
    if (single) parameter(a);
}

void Parser::typeDefinition(int a) {
    accept(K::Nonrec, a);
    typeParameters(a);
    while (is(K::UpperIdent) && kindAhead(1) == K::Dot) {
        emit(a);
        emit(a);
    }
    emit(K::LowerIdent, a);
    // "type t += A" adds extension constructors; "=" and ":=" first try an abbreviation and fall
    // back to a representation.
    if (isInfix(u"+=")) {
        emit(a);
        accept(K::Private, a + 1);
        extensionConstructors(a);
    } else if (isInfix(u"=") || isInfix(u":=")) {
        const bool abbreviation = attempt([&] {
            emit(a);
            int level = a + 1;
            if (accept(K::Private, a + 1)) ++level;
            // A record, ".." or a leading bar can only start a representation, so the abbreviation
            // attempt fails at once on them.
            if (is(K::LeftBrace) || is(K::DotDot) || isBar()) fail();
            typeExpression(level);
            // "type t = M.t = A | B" repeats a type: a second "=" after the abbreviation brings
            // its representation.
            if (isInfix(u"=")) return typeRepresentation(a);
            // An abbreviation must be followed by a token that can end a type definition or start
            // an item; otherwise the attempt fails and a representation is read instead.
            switch (kind()) {
            case K::EndOfText:
            case K::SemiSemi:
            case K::And:
            case K::Constraint:
            case K::End:
            case K::In:
            case K::RightParen:
                return;
            default:
                if (startsItem() || is(K::Hash)) return;
                fail();
            }
        });
        if (!abbreviation) typeRepresentation(a);
    }
    // Each "constraint 'a = t" clause is attempted; the first that fails ends the loop and leaves
    // its tokens to the caller.
    while (is(K::Constraint)) {
        const bool more = attempt([&] {
            emit(a);
            typeExpression(a + 1);
            emitInfix(u"=", a + 1);
            typeExpression(a + 1);
        });
        if (!more) break;
    }
}

void Parser::typeRepresentation(int a) {
    if (!isInfix(u"=") && !isInfix(u":=")) fail();
    emit(a);
    accept(K::Private, a);
    if (is(K::LeftBrace)) return recordDeclaration(a);
    if (accept(K::DotDot, a)) return;
    constructorDeclarations(a);
}

void Parser::constructorDeclarations(int a) {
    const int m = a + filters();
    // "type t = |" is the empty variant: a bar followed by no constructor ends the declarations.
    if (isBar()) {
        emit(m);
        // "type t = |", the empty variant.
        if (!startsConstructor()) return;
    }
    for (;;) {
        constructorDeclaration(m + 1);
        if (!isBar()) return;
        emit(m);
    }
}

bool Parser::startsConstructor() const {
    return is(K::UpperIdent) || is(K::EmptyList) || is(K::Bool) || is(K::Unit) ||
           (is(K::LeftParen) && kindAhead(1) == K::ColonColon);
}

void Parser::extensionConstructors(int a) {
    const int m = a + filters();
    if (isBar()) emit(m);
    for (;;) {
        constructorDeclaration(m + 1);
        // "type t += A = M.B" rebinds an existing constructor: "=" at m + 1 and the path at m + 2.
        if (isInfix(u"=")) {
            emit(m + 1);
            while (is(K::UpperIdent) && kindAhead(1) == K::Dot) {
                emit(m + 2);
                emit(m + 2);
            }
            emit(K::UpperIdent, m + 2);
        }
        if (!isBar()) return;
        emit(m);
    }
}

void Parser::constructorDeclaration(int c) {
    // Besides capitalised names, "[]", the booleans, "()" and "(::)" are accepted as constructor
    // names, each a token kind of its own.
    if (is(K::UpperIdent) || is(K::EmptyList) || is(K::Bool) || is(K::Unit)) {
        emit(c);
    } else if (is(K::LeftParen) && kindAhead(1) == K::ColonColon && kindAhead(2) == K::RightParen) {
        emit(c);
        emit(c);
        emit(c);
    } else {
        fail();
    }
    if (is(K::Of)) {
        emit(c);
        return constructorArguments(c);
    }
    if (is(K::Colon)) {
        // A generalised constructor: "A : t1 * t2 -> r", "A : 'a. 'a -> r", "A : { f : t } -> r".
        emit(c);
        // An explicit "'a 'b." quantifier is found by scanning ahead, as typeExpression does; a
        // record argument "{ ... } ->" is read as a record declaration followed by its arrow.
        if (is(K::Quote)) {
            std::size_t i = pos;
            while (kindAt(i) == K::Quote && kindAt(i + 1) == K::LowerIdent)
                i += 2;
            if (kindAt(i) == K::Dot) {
                while (is(K::Quote)) {
                    emit(c);
                    emit(c);
                }
                emitSpaced(K::Dot, c, Spacing::Blank);
            }
        }
        if (is(K::LeftBrace)) {
            recordDeclaration(c);
            emit(K::Arrow, c);
        }
        typeExpression(c);
    }
}

void Parser::constructorArguments(int c) {
    if (is(K::LeftBrace)) return recordDeclaration(c);
    typeExpression(c);
}

void Parser::recordDeclaration(int a) {
    emit(K::LeftBrace, a);
    for (;;) {
        int level = a + 1;
        // "mutable" moves the field name and colon one level deeper and its type with them; a ';'
        // right before "}" is accepted.
        if (accept(K::Mutable, level)) ++level;
        emit(K::LowerIdent, level);
        emit(K::Colon, level);
        typeExpression(level + 1);
        if (!accept(K::Semi, a + 1) || is(K::RightBrace)) break;
    }
    emit(K::RightBrace, a);
}

} // namespace ocamlindent

} // namespace ombrexa
