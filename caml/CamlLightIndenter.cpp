// The Caml Light indenter: a recursive descent over the tokens of
// CamlLightIndentLexer that writes each token as it goes, with the line breaks
// it had and a fresh indentation and spacing. It never rejects a text: after a
// mismatch it stops descending and writes the remaining tokens with little or
// no indentation.
#include "caml/CamlLightIndentLexer.h"
#include "caml/Indenters.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ombrexa {

namespace {

// Nesting deeper than this stops the indenter: the rest of the phrase is
// copied as it was written and the place is reported. It keeps the descent
// within a small part of the stack whatever the input (a long run of "(" would
// otherwise recurse once per bracket); real code stays far below it.
constexpr int maxNesting = 256;

// The level of a line whose indentation is kept as written.
constexpr int asWritten = -2;

// No line is indented by more than this many characters, so that the output
// stays within a small multiple of the input even when thousands of short
// lines stand deep inside a construct.
constexpr int maxIndentChars = 128;

class Indenter {
  public:
    Indenter(std::u16string_view text, const IndentOptions& options)
        : text(text), bytes(camlLightLexerText(text)), tokens(camlLightTokens(bytes)),
          filters(options.indentFilters), g(options.indentAfterIn ? 1 : 0),
          f(options.indentFilters ? 1 : 0) {
        if (options.indentUnit > 0)
            unit.assign(static_cast<std::size_t>(std::min(options.indentUnit, MaxIndentUnit)),
                        u' ');
        else
            unit.assign(1, u'\t');
        out.reserve(text.size() + text.size() / 4);
    }

    IndentResult run() {
        if (tokens.size() == 1) return {};
        decideSpacing();
        phrases();
        // Line breaks after the last token are kept, without indentation.
        writeBreaks(tokens[pos], -1);
        return {std::move(out), stoppedAt};
    }

  private:
    // ---- Writing tokens.

    const CamlLightTokenRecord& cur() const { return tokens[pos]; }
    CamlLightToken kind() const { return tokens[pos].kind; }
    bool atEnd() const { return kind() == EndOfText; }

    // The line breaks before token as they stood in the text ("\r\n", "\r" or
    // "\n", blanks between them dropped), the last one followed by the
    // indentation of level (none for a negative level).
    void writeBreaks(const CamlLightTokenRecord& token, int level) {
        if (token.lineBreaks == 0) return;
        const std::size_t gapStart = pos == 0 ? 0 : tokens[pos - 1].start + tokens[pos - 1].length;
        bool lastWasLoneCr = false;
        for (std::size_t i = gapStart; i < token.start; ++i) {
            const char16_t c = text[i];
            if (c == u'\r') {
                const bool pair = i + 1 < token.start && text[i + 1] == u'\n';
                out += pair ? u"\r\n" : u"\r";
                if (pair) ++i;
                lastWasLoneCr = !pair;
            } else if (c == u'\n') {
                // A lone "\r" followed by a lone "\n", once the blanks between them
                // are gone, would read as one break.
                if (lastWasLoneCr) out.back() = u'\n';
                out += u'\n';
                lastWasLoneCr = false;
            }
        }
        if (level == asWritten) {
            std::size_t lineStart = token.start;
            while (lineStart > gapStart && text[lineStart - 1] != u'\n' &&
                   text[lineStart - 1] != u'\r')
                --lineStart;
            out += text.substr(lineStart, token.start - lineStart);
            return;
        }
        if (level <= 0) {
            // A lone quote, one break and the same quote would read as a
            // character literal holding the break: one blank keeps them apart.
            if (pos > 0 && token.kind != EndOfText && tokens[pos - 1].length == 1 &&
                out.size() >= 2 && (out.back() == u'\n' || out.back() == u'\r')) {
                const char16_t quote = text[tokens[pos - 1].start];
                if ((quote == u'\'' || quote == u'`') && out[out.size() - 2] == quote &&
                    text[token.start] == quote)
                    out += u' ';
            }
            return;
        }
        const std::size_t width = std::min<std::size_t>(
            static_cast<std::size_t>(level) * unit.size(),
            static_cast<std::size_t>(maxIndentChars) / unit.size() * unit.size());
        for (std::size_t n = 0; n < width; n += unit.size())
            out += unit;
    }

    std::u16string_view textOf(const CamlLightTokenRecord& token) const {
        return text.substr(token.start, token.length);
    }

    // Whether the lexer reads token a's text, then separator, then b's text
    // and what follows, as the same two tokens again: spacing must never fuse two tokens
    // into another one, nor a blank make a character literal of them ("' '").
    bool readsApart(std::size_t a, std::string_view separator, std::string_view following) {
        const CamlLightTokenRecord& first = tokens[a];
        const CamlLightTokenRecord& second = tokens[a + 1];
        sample.assign(bytes, first.start, first.length);
        sample += separator;
        sample.append(bytes, second.start, second.length);
        sample += following;
        CamlLightIndentLexer lexer(sample);
        const CamlLightTokenRecord readFirst = lexer.nextToken();
        const CamlLightTokenRecord readSecond = lexer.nextToken();
        // The kinds too: a bar before "*)" is an operator, before a blank a bar.
        return readFirst.length == first.length && readFirst.kind == first.kind &&
               readFirst.spaceBefore == first.spaceBefore &&
               readFirst.spaceAfter == first.spaceAfter &&
               readSecond.start == first.length + separator.size() &&
               readSecond.length == second.length && readSecond.kind == second.kind;
    }

    // The blank wanted between token i and token i + 1 on the same line.
    bool wantsSpace(std::size_t i) const {
        const CamlLightTokenRecord& a = tokens[i];
        const CamlLightTokenRecord& b = tokens[i + 1];
        if (a.spaceAfter && b.spaceBefore) return true;
        // "value hd : 'a list -> 'a", as interfaces write their declarations.
        if (b.kind == Colon && declarations[i + 1]) return true;
        const char16_t first = text[a.start];
        const char16_t next = text[b.start];
        // No comment delimiter may form between the two.
        return (first == u'(' && next == u'*') || (first == u'*' && next == u')');
    }

    // Decides, from the last pair back, which pairs of tokens sharing a line get
    // a blank, so that each decision can look at the text that will follow it
    // ("-" then ">" reads as "->" only before a non-operator).
    void decideSpacing() {
        markDeclarations();
        gaps.assign(tokens.size(), Gap::None);
        std::string following;
        for (std::size_t i = tokens.size() - 1; i-- > 0;) {
            if (tokens[i + 1].kind == EndOfText || tokens[i + 1].lineBreaks > 0) continue;
            const CamlLightTokenRecord& next = tokens[i + 2];
            following.clear();
            if (next.kind != EndOfText && next.lineBreaks > 0) {
                following = "\n";
            } else if (next.kind != EndOfText) {
                following = gapText(i + 1);
                following.append(bytes, next.start, next.length);
            }
            // A blank is put or taken away only where the two tokens read the
            // same either way; otherwise the pair stays exactly as written
            // ("`  `" is no character literal, "` `" is one).
            const bool want = wantsSpace(i);
            const std::string_view wanted = want ? " " : "";
            if (writtenGap(i) == wanted || readsApart(i, wanted, following))
                gaps[i] = want ? Gap::Blank : Gap::None;
            else
                gaps[i] = Gap::AsWritten;
        }
    }

    // The tokens of the "value" and "exception" phrases.
    void markDeclarations() {
        declarations.assign(tokens.size(), false);
        bool phraseStart = true, inside = false;
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            const CamlLightTokenRecord& t = tokens[i];
            if (t.kind == PhraseEnd) {
                phraseStart = true;
                inside = false;
                continue;
            }
            if (phraseStart && t.kind != Comment) {
                phraseStart = false;
                inside = t.kind == Identifier &&
                         (textOf(t) == u"value" || textOf(t) == u"exception");
            }
            declarations[i] = inside;
        }
    }

    // The blanks between token i and the next one in the text.
    std::string_view writtenGap(std::size_t i) const {
        const std::size_t end = tokens[i].start + tokens[i].length;
        return std::string_view(bytes).substr(end, tokens[i + 1].start - end);
    }

    std::string_view gapText(std::size_t i) const {
        switch (gaps[i]) {
        case Gap::None:
            return "";
        case Gap::Blank:
            return " ";
        case Gap::AsWritten:
            break;
        }
        return writtenGap(i);
    }

    void emitOne(CamlLightToken expected, int level) {
        if (stopped) return;
        if (atEnd()) {
            // Nothing left to write: a missing closer is a mismatch like any other.
            if (expected != EndOfText) error = true;
            return;
        }
        if (kind() != expected) error = true;
        // In a declaration, a comment on lines of its own documents it: it
        // stays where its author put it, with the lines inside it.
        const bool keepComment = declaring && kind() == Comment && cur().lineBreaks > 0;
        writeBreaks(cur(), keepComment ? asWritten : level);
        const std::size_t i = pos++;
        out += textOf(tokens[i]);
        textEnd = out.size();
        if (gaps[i] == Gap::Blank) {
            out += u' ';
        } else if (gaps[i] == Gap::AsWritten) {
            const std::size_t end = tokens[i].start + tokens[i].length;
            out += text.substr(end, tokens[i + 1].start - end);
        }
    }

    // Writes the current token at level, then the comments right after it at
    // the same level, so that the grammar never sees a comment.
    void emit(CamlLightToken expected, int level) {
        emitOne(expected, level);
        while (!stopped && kind() == Comment)
            emitOne(Comment, level);
    }

    void emitCurrent(int level) { emit(kind(), level); }

    // ---- Copying.

    void copyUntil(CamlLightToken stop, int level) {
        while (!atEnd() && kind() != stop && kind() != PhraseEnd)
            emitCurrent(level);
    }

    void copyToEquals(int level) {
        int braces = 0;
        while (!atEnd() && kind() != PhraseEnd) {
            if (kind() == Equals && braces == 0) return;
            if (kind() == BraceOpen) ++braces;
            if (kind() == BraceClose) --braces;
            emitCurrent(level);
        }
    }

    // A type up to the end, ";;", ";", `and` or "}".
    void copyType(int level) {
        while (!atEnd() && kind() != PhraseEnd && kind() != Semicolon && kind() != And &&
               kind() != BraceClose)
            emitCurrent(level);
    }

    // ---- Expressions.

    static bool startsConstruct(CamlLightToken k) {
        switch (k) {
        case Let:
        case If:
        case Begin:
        case Opener:
        case Match:
        case Function:
        case Fun:
        case While:
        case For:
        case Try:
        case DotParen:
        case Where:
        case StreamOpen:
        case BraceOpen:
        case Parser:
            return true;
        default:
            return false;
        }
    }

    static bool isPlain(CamlLightToken k) {
        switch (k) {
        case Generic:
        case Arrow:
        case Semicolon:
        case Equals:
        case Identifier:
        case Comment:
        case String:
        case Of:
        case Colon:
        case DoubleEquals:
            return true;
        default:
            return false;
        }
    }

    void parseSequence(int a, bool branch = false) {
        while (!error) {
            const CamlLightToken k = kind();
            if (branch && k == Semicolon) return;
            if (startsConstruct(k))
                parseConstruct(a);
            else if (isPlain(k))
                emitCurrent(a);
            else
                return;
        }
    }

    void parseBranch(int a) { parseSequence(a, true); }

    void parseConstruct(int a) {
        if (nesting >= maxNesting) {
            stop();
            return;
        }
        ++nesting;
        constructAt(a);
        --nesting;
    }

    void constructAt(int a) {
        const int b = a + 1;
        switch (kind()) {
        case Let:
            emit(Let, a);
            if (!error) parseBindings(a);
            emit(In, a);
            if (!error) parseSequence(a + g);
            return;
        case If:
            emit(If, a);
            if (!error) copyUntil(Then, b);
            emit(Then, a);
            if (!error) parseBranch(b);
            if (error || kind() != Else) return;
            emit(Else, a);
            if (error) return;
            if (kind() == If)
                parseSequence(a);
            else
                parseBranch(b);
            return;
        case Begin:
            emit(Begin, a);
            if (!error) parseSequence(b);
            emit(End, a);
            return;
        case Opener:
            emit(Opener, a);
            if (!error) parseSequence(b);
            emit(Closer, a);
            return;
        case Match:
            emit(Match, a);
            if (!error) parseSequence(a);
            emit(With, a);
            if (!error) parseCases(a + f);
            return;
        case Function:
        case Fun:
        case Parser:
            emitCurrent(a);
            if (!error) parseCases(a + f);
            return;
        case While:
            emit(While, a);
            if (!error) parseSequence(b);
            emit(Do, a);
            if (!error) parseSequence(b);
            emit(Done, a);
            return;
        case For:
            emit(For, a);
            emit(Identifier, b);
            emit(Equals, b);
            if (!error) copyUntil(ToDownto, b);
            emit(ToDownto, a);
            if (!error) copyUntil(Do, b);
            emit(Do, a);
            if (!error) parseSequence(b);
            emit(Done, a);
            return;
        case Try:
            emit(Try, a);
            if (!error) parseSequence(b);
            emit(With, a);
            if (!error && kind() == Bar) emit(Bar, a + f);
            if (!error) parseCases(a + f);
            return;
        case DotParen:
            do {
                emit(DotParen, a);
                if (!error) parseSequence(a);
                emit(Closer, a);
            } while (!error && kind() == DotParen);
            return;
        case Where:
            emit(Where, a);
            if (!error) parseBindings(a);
            return;
        case StreamOpen:
            emit(StreamOpen, a);
            if (!error) parseSequence(b);
            emit(StreamClose, a);
            return;
        case BraceOpen:
            emit(BraceOpen, a);
            if (!error) parseSequence(b);
            emit(BraceClose, a);
            return;
        default:
            error = true;
            return;
        }
    }

    void parseBindings(int a) {
        copyToEquals(a);
        for (;;) {
            emit(Equals, a + 1);
            if (!error) parseSequence(a + 1);
            if (error || kind() != And) return;
            emit(And, a);
            if (!error) copyToEquals(a);
        }
    }

    int caseBodyLevel(int a) const {
        if (!filters) return a + 1;
        return unit == u"\t" ? a + 3 : a + 2;
    }

    void parseCases(int a) {
        while (!error) {
            // The optional bar and the pattern, up to a "->" outside stream brackets.
            int streams = 0;
            while (!atEnd() && kind() != PhraseEnd) {
                if (kind() == Arrow && streams <= 0) break;
                if (kind() == StreamOpen) ++streams;
                if (kind() == StreamClose) --streams;
                emitCurrent(a);
            }
            if (atEnd() || kind() == PhraseEnd) return;
            emit(Arrow, a);
            if (!error) parseSequence(caseBodyLevel(a));
            if (kind() != Bar) return;
        }
    }

    // ---- Type definitions, every part at level 1 unless said otherwise.

    void parseTypeDefinition() {
        while (!atEnd() && kind() != Equals && kind() != DoubleEquals && kind() != PhraseEnd)
            emitCurrent(1);
        if (kind() == DoubleEquals) {
            if (!error) copyType(1);
            return;
        }
        // An abstract type ("type t;;") ends here; its ";;" belongs to the phrase.
        if (atEnd() || kind() == PhraseEnd) return;
        emitCurrent(1);
        if (kind() == Generic) emitCurrent(1);
        switch (kind()) {
        case BraceOpen:
            emit(BraceOpen, 1);
            parseRecordField(2);
            while (kind() == Semicolon) {
                emit(Semicolon, 2);
                parseRecordField(2);
            }
            emit(BraceClose, 1);
            return;
        case Identifier:
            emit(Identifier, 1);
            parseAfterTypeName();
            return;
        case Mutable:
            emit(Mutable, 1);
            emit(Identifier, 1);
            emit(Colon, 1);
            copyType(1);
            moreRecordFields();
            return;
        case Bar:
            parseConstructors();
            return;
        default:
            error = true;
            return;
        }
    }

    void parseAfterTypeName() {
        switch (kind()) {
        case PhraseEnd:
            return;
        case Colon: // a record without braces
            emit(Colon, 1);
            copyType(1);
            moreRecordFields();
            return;
        case Of:
            emit(Of, 1);
            copyType(1);
            parseConstructors();
            return;
        case Bar:
            parseConstructors();
            return;
        case And:
        case EndOfText:
            return;
        default:
            while (!atEnd() && kind() != PhraseEnd && kind() != And)
                emitCurrent(1);
            return;
        }
    }

    void moreRecordFields() {
        while (kind() == Semicolon) {
            emit(Semicolon, 1);
            parseRecordField(1);
        }
    }

    void parseConstructors() {
        while (kind() == Bar) {
            emit(Bar, 1);
            emit(Identifier, 1);
            if (kind() == Of) {
                emit(Of, 1);
                copyType(1);
            }
        }
    }

    void parseRecordField(int i) {
        if (error) return;
        if (kind() == Mutable) emit(Mutable, i);
        emit(Identifier, i);
        emit(Colon, i);
        copyType(i);
    }

    // Too deep to go on: the descent unwinds without writing, and the phrase
    // loop copies the rest of the phrase as it was written.
    void stop() {
        stopped = error = true;
        if (stoppedAt == std::u16string::npos) stoppedAt = cur().start;
    }

    // The text from the end of the last token written to the end of the
    // phrase (its ";;" included), exactly as it stands.
    void copyRestOfPhrase() {
        std::size_t end = pos;
        while (tokens[end].kind != EndOfText && tokens[end].kind != PhraseEnd)
            ++end;
        if (tokens[end].kind == PhraseEnd) ++end;
        // The stop is at a token that opens a construct, so end > pos.
        const std::size_t from = pos == 0 ? 0 : tokens[pos - 1].start + tokens[pos - 1].length;
        const std::size_t to = tokens[end - 1].start + tokens[end - 1].length;
        out.resize(pos == 0 ? 0 : textEnd);
        out += text.substr(from, to - from);
        pos = end;
        // The gap after the phrase's last token, as the spacing decided it.
        if (pos > 0 && tokens[pos].kind != EndOfText && tokens[pos].lineBreaks == 0) {
            const std::size_t last = pos - 1;
            const std::size_t gapEnd = tokens[last].start + tokens[last].length;
            if (gaps[last] == Gap::Blank)
                out += u' ';
            else if (gaps[last] == Gap::AsWritten)
                out += text.substr(gapEnd, tokens[pos].start - gapEnd);
        }
        textEnd = out.size();
        stopped = error = false;
    }

    // An interface's "value" or "exception" phrase: the declarations at the
    // margin, the lines that go on a type one level in, "and" one level in,
    // and the comments on lines of their own where they were written.
    void declaration() {
        declaring = true;
        emitCurrent(0);
        while (!atEnd() && kind() != PhraseEnd)
            emitCurrent(1);
        declaring = false;
    }

    bool atWord(std::u16string_view word) const {
        return kind() == Identifier && textOf(cur()) == word;
    }

    // ---- Phrases.

    void phrases() {
        while (!atEnd()) {
            if (kind() == Comment) emit(Comment, 0);
            if (atEnd()) return;
            if (atWord(u"value") || atWord(u"exception")) {
                declaration();
                if (atEnd()) return;
                emit(PhraseEnd, 0);
                while (kind() == PhraseEnd)
                    emit(PhraseEnd, 0);
                continue;
            }
            switch (kind()) {
            case Let:
                emit(Let, 0);
                if (!error) parseBindings(0);
                if (kind() == In) {
                    emit(In, 0);
                    if (!error) parseSequence(g);
                }
                break;
            case Type:
                emit(Type, 0);
                if (!error) parseTypeDefinition();
                while (kind() == And) {
                    emit(And, 1);
                    if (!error) parseTypeDefinition();
                }
                break;
            case Hash:
                copyUntil(PhraseEnd, 0);
                break;
            default:
                if (!error) parseSequence(0);
                break;
            }
            if (stopped) {
                copyRestOfPhrase();
                continue;
            }
            if (atEnd()) return;
            emit(PhraseEnd, 0);
            while (kind() == PhraseEnd)
                emit(PhraseEnd, 0);
        }
    }

    std::u16string_view text;
    std::string bytes;
    std::vector<CamlLightTokenRecord> tokens;
    // What follows token i on its line: nothing, one blank, or the blanks it
    // had in the text.
    enum class Gap : std::uint8_t { None, Blank, AsWritten };
    std::vector<bool> declarations;
    std::vector<Gap> gaps;
    // Scratch text for readsApart.
    std::string sample;
    std::size_t pos = 0;
    bool error = false;
    bool filters;
    int g;
    int f;
    int nesting = 0;
    bool stopped = false;  // past the depth bound, until the phrase is copied
    bool declaring = false; // inside a "value" or "exception" phrase
    // The output's length after the text of the last token written.
    std::size_t textEnd = 0;
    std::size_t stoppedAt = std::u16string::npos;
    std::u16string unit;
    std::u16string out;
};

} // namespace

IndentResult indentCamlLightReporting(std::u16string_view text, const IndentOptions& options) {
    return Indenter(text, options).run();
}

std::u16string indentCamlLight(std::u16string_view text, const IndentOptions& options) {
    return Indenter(text, options).run().text;
}

} // namespace ombrexa
