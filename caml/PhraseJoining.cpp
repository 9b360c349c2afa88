/*
 * Splits an OCaml text into pieces for indenting and retries refused pieces joined with the ones
 * after them. ConstructScan lexes token by token, keeping a stack of the closers still expected.
 * unclosedConstructs runs it over a whole text. indentJoining runs one scan forward from a piece
 * start, so it can tell whether a refused piece left something open and find the first later end
 * that closes it. indentPieceEnds uses the ";;" ends from terminatorEnds, then splits the rest at
 * top-level item lines.
 */
#include "caml/PhraseJoining.h"

#include "caml/PhraseScan.h"

#include <algorithm>
#include <array>

namespace ombrexa {

namespace {

bool isIdentStart(char16_t c) {
    // Every unit from 0xC0 up counts as a letter, so non-ASCII letters join identifiers and
    // keywords.
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c >= 0xC0;
}

bool isIdentPart(char16_t c) {
    return isIdentStart(c) || (c >= u'0' && c <= u'9') || c == u'\'';
}

bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool isLineEnd(char16_t c) {
    return c == u'\r' || c == u'\n';
}

struct Pair {
    std::u16string_view opener;
    std::u16string_view closer;
};

// Order matters: "[|" comes before "[", so at "[|" the two-unit opener matches first. Struct, sig,
// object and begin all close with "end", so one "end" closes the innermost of them.
constexpr std::array<Pair, 9> pairs{{{u"(", u")"},
                                     {u"[|", u"|]"},
                                     {u"[", u"]"},
                                     {u"{", u"}"},
                                     {u"begin", u"end"},
                                     {u"struct", u"end"},
                                     {u"sig", u"end"},
                                     {u"object", u"end"},
                                     {u"do", u"done"}}};

// Walks a text token by token, keeping the closers of what is open. The scan
// goes on from where it stopped, so that a run of pieces costs one pass.
class ConstructScan {
  public:
    ConstructScan(std::u16string_view text, Pos start) : text(text), pos(start) {}

    // A step can run past end inside a comment or string; the next call goes on from where that
    // step stopped.
    void advanceTo(Pos end) {
        end = std::min<Pos>(end, text.size());
        while (pos < end)
            step();
    }
    const std::vector<std::u16string>& closers() const { return open; }

  private:
    char16_t at(Pos i) const { return i < text.size() ? text[i] : u'\0'; }

    void step() {
        const char16_t c = text[pos];
        if (c == u'(' && at(pos + 1) == u'*') return skipComment();
        if (c == u'"') return skipString();
        if (c == u'\'') return skipQuote();
        if (isIdentStart(c)) return word();
        for (const Pair& p : pairs) {
            // Keyword pairs are skipped here, because any identifier start has already gone to
            // word() and is matched only as a whole word.
            if (text.substr(pos).starts_with(p.opener) && !isIdentStart(p.opener[0])) {
                open.emplace_back(p.closer);
                pos += p.opener.size();
                return;
            }
            if (text.substr(pos).starts_with(p.closer) && !isIdentStart(p.closer[0])) {
                close(p.closer);
                pos += p.closer.size();
                return;
            }
        }
        ++pos;
    }

    void word() {
        const Pos from = pos;
        while (pos < text.size() && isIdentPart(text[pos]))
            ++pos;
        const std::u16string_view w = text.substr(from, pos - from);
        for (const Pair& p : pairs) {
            if (w == p.opener) {
                open.emplace_back(p.closer);
                return;
            }
            if (w == p.closer) return close(w);
        }
    }

    // Removes the innermost matching closer and everything opened after it; a closer with no match
    // is ignored. For example, with open = [")", "]"], a ")" empties the stack.
    void close(std::u16string_view closer) {
        const auto found = std::find(open.rbegin(), open.rend(), closer);
        if (found != open.rend()) open.erase(std::prev(found.base()), open.end());
    }

    // Comments nest; a string inside one is a string.
    void skipComment() {
        // The first pass sees the opening "(*" and raises depth to 1. An unclosed comment runs to
        // the end of the text.
        unsigned depth = 0;
        while (pos < text.size()) {
            if (text[pos] == u'(' && at(pos + 1) == u'*') {
                ++depth;
                pos += 2;
            } else if (text[pos] == u'*' && at(pos + 1) == u')') {
                pos += 2;
                if (--depth == 0) return;
            } else if (text[pos] == u'"') {
                skipString();
            } else {
                ++pos;
            }
        }
    }

    void skipString() {
        ++pos;
        while (pos < text.size() && text[pos] != u'"')
            pos += text[pos] == u'\\' ? 2 : 1;
        ++pos;
    }

    // 'a' and '\n' are characters; 'a alone is a type variable.
    void skipQuote() {
        // An escape looks at most to pos + 5 for the closing apostrophe. For '\n', that apostrophe
        // is at pos + 3, so pos moves by 4. If none is found, only the apostrophe is skipped.
        if (at(pos + 1) == u'\\') {
            Pos i = pos + 2;
            while (i < text.size() && i < pos + 6 && text[i] != u'\'')
                ++i;
            pos = at(i) == u'\'' ? i + 1 : pos + 1;
        } else if (at(pos + 2) == u'\'' && !isLineEnd(at(pos + 1))) {
            pos += 3;
        } else {
            ++pos;
        }
    }

    std::u16string_view text;
    Pos pos;
    std::vector<std::u16string> open;
};

constexpr std::array<std::u16string_view, 9> itemWords{
    u"let",      u"type",  u"module", u"open", u"exception",
    u"external", u"class", u"include", u"val"};

} // namespace

std::vector<std::u16string> unclosedConstructs(std::u16string_view text) {
    ConstructScan scan(text, 0);
    scan.advanceTo(text.size());
    return scan.closers();
}

bool startsTopLevelItem(std::u16string_view text, Pos lineStart) {
    // lineStart must begin a line; a position past the end gives false.
    if (lineStart > text.size() || (lineStart > 0 && !isLineEnd(text[lineStart - 1])))
        return false;
    const std::u16string_view rest = text.substr(lineStart);
    if (rest.starts_with(u'#')) return true;
    // The word must stand whole: "letter" does not start an item.
    for (std::u16string_view word : itemWords)
        if (rest.starts_with(word) && (rest.size() == word.size() || !isIdentPart(rest[word.size()])))
            return true;
    return false;
}

std::vector<Pos> topLevelItemStarts(std::u16string_view text, Pos from, Pos to) {
    std::vector<Pos> starts;
    to = std::min<Pos>(to, text.size());
    for (Pos p = from; p < to; ++p) {
        if (p > 0 && !isLineEnd(text[p - 1])) continue;
        if (startsTopLevelItem(text, p)) starts.push_back(p);
    }
    return starts;
}

std::vector<Pos> indentPieceEnds(std::u16string_view text) {
    std::vector<Pos> ends = terminatorEnds(text);
    // Only the text after the last ";;" is split at item starts.
    const Pos tail = ends.empty() ? 0 : ends.back();
    for (Pos start : topLevelItemStarts(text, tail, text.size()))
        if (start > tail && text.substr(tail, start - tail).find_first_not_of(u" \t\r\n") !=
                                std::u16string_view::npos)
            ends.push_back(start);
    // The last end is always the text size, added unless a ";;" already ends there.
    if (ends.empty() || ends.back() < text.size()) ends.push_back(text.size());
    return ends;
}

std::u16string indentPiece(IndenterKind kind, std::u16string_view piece,
                           const IndentOptions& options) {
    return indentPieceReporting(kind, piece, options).text;
}

IndentResult indentPieceReporting(IndenterKind kind, std::u16string_view piece,
                                  const IndentOptions& options) {
    // Trailing blanks are kept out of the indenter. A piece that is all blanks comes back as it
    // is.
    std::size_t last = piece.size();
    while (last > 0 && isBlank(piece[last - 1]))
        --last;
    if (last == 0) return {std::u16string(piece)};
    IndentResult result = runIndenterReporting(kind, piece.substr(0, last), options);
    // A refusal stays empty instead of becoming just the blanks.
    if (!result.text.empty()) result.text += piece.substr(last);
    return result;
}

JoinedPiece indentJoining(std::u16string_view text, Pos start, std::span<const Pos> ends,
                          const PieceIndenter& indent) {
    // With no ends there is no piece, so the answer ends at start.
    if (ends.empty()) return {start, {}};
    const Pos first = ends[0];
    std::u16string result = indent(text.substr(start, first - start));
    if (!result.empty()) return {first, std::move(result)};
    ConstructScan scan(text, start);
    scan.advanceTo(first);
    // A refused piece that leaves nothing open gains nothing from joining.
    if (scan.closers().empty()) return {first, {}};
    for (std::size_t i = 1; i < ends.size(); ++i) {
        scan.advanceTo(ends[i]);
        // Ends that still leave something open are passed over. Only the first end that closes
        // everything is tried, once. For ends [10, 20, 30] with "end" open until 30, text[start,
        // 30) is tried; if that is refused too, the refused answer ends at 10.
        if (!scan.closers().empty()) continue;
        result = indent(text.substr(start, ends[i] - start));
        if (!result.empty()) return {ends[i], std::move(result)};
        break;
    }
    return {first, {}};
}

} // namespace ombrexa
