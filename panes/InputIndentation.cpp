// The input pane's indentation: the indent commands (Ctrl+J, "Indenter tout")
// and the indentation as the user types (the new line after Entrée, the lines
// that start with a closing word or bracket).
#include "panes/CInput.h"

#include "caml/LineIndentation.h"
#include "caml/PhraseJoining.h"
#include "panes/InputColourer.h"

#include <algorithm>
#include <map>
#include <span>

namespace ombrexa {

namespace {

// Beyond this much text before the line, the indenter is not asked while the
// user types: the line copies the blanks of the line before instead.
constexpr Pos typingContextLimit = 64 * 1024;

bool isBlankUnit(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

std::size_t leadingBlanks(std::u16string_view text) {
    const auto at = text.find_first_not_of(u" \t");
    return at == std::u16string_view::npos ? text.size() : at;
}

// The units of text that are not blanks before position: the indenters change
// blanks only, so this count finds the same token in the rebuilt text.
std::size_t tokenUnitsBefore(std::u16string_view text, Pos position) {
    position = std::min<Pos>(position, text.size());
    return std::size_t(std::count_if(text.begin(), text.begin() + std::ptrdiff_t(position),
                                     [](char16_t c) { return !isBlankUnit(c); }));
}

// Where a caret at position of oldText stands in newText, which holds the same
// tokens with other blanks: after as many units that are not blanks, and at
// the start of the next token when it stood there.
Pos samePlaceIn(std::u16string_view oldText, Pos position, std::u16string_view newText) {
    std::size_t count = tokenUnitsBefore(oldText, position);
    Pos p = 0;
    while (p < newText.size() && count > 0)
        if (!isBlankUnit(newText[p++])) --count;
    const bool atTokenStart = position < oldText.size() && !isBlankUnit(oldText[position]) &&
                              position > 0 && isBlankUnit(oldText[position - 1]);
    if (atTokenStart)
        while (p < newText.size() && isBlankUnit(newText[p]))
            ++p;
    return p;
}

// [begin, end) of line `index` of text (lines ended by lineEnd).
std::pair<std::size_t, std::size_t> lineSpan(std::u16string_view text, std::size_t index,
                                             char16_t lineEnd) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index && start <= text.size(); ++i) {
        const auto at = text.find(lineEnd, start);
        start = at == std::u16string_view::npos ? text.size() + 1 : at + 1;
    }
    if (start > text.size()) return {text.size(), text.size()};
    const auto at = text.find(lineEnd, start);
    return {start, at == std::u16string_view::npos ? text.size() : at};
}

std::size_t countUnits(std::u16string_view text, char16_t unit) {
    return std::size_t(std::count(text.begin(), text.end(), unit));
}

// Indents text piece by piece (ends as indentPieceEnds gives them, relative to
// text), joining refused pieces where that closes them; a piece still refused
// stays as it was. Returns the rebuilt text and whether anything was refused.
std::pair<std::u16string, bool> indentPieces(std::u16string_view text, std::span<const Pos> ends,
                                             const PieceIndenter& indent) {
    std::u16string out;
    out.reserve(text.size() + text.size() / 8);
    bool refused = false;
    Pos start = 0;
    for (std::size_t i = 0; i < ends.size();) {
        const JoinedPiece piece = indentJoining(text, start, ends.subspan(i), indent);
        if (piece.result.empty()) {
            const std::u16string_view original = text.substr(start, piece.end - start);
            refused = refused || original.find_first_not_of(u" \t\r\n") != std::u16string_view::npos;
            out += original;
        } else {
            out += piece.result;
        }
        while (i < ends.size() && ends[i] <= piece.end)
            ++i;
        start = piece.end;
    }
    return {std::move(out), refused};
}

} // namespace

// ---------------------------------------------------------------------------
// Where the indentation of a line is decided

Pos CInput::lineEndAfter(Pos position) {
    const Pos length = textLength();
    constexpr Pos chunk = 256;
    const char16_t lineEnd = newline().front();
    for (Pos from = position; from < length; from += chunk) {
        const std::u16string part = getTextRange(from, std::min(chunk, length - from));
        const auto at = part.find(lineEnd);
        if (at != std::u16string::npos) return from + at;
    }
    return length;
}

Pos CInput::itemStartBefore(Pos lineBegin, Pos floor) {
    if (lineBegin <= floor) return floor;
    const Pos length = textLength();
    // Read backwards a growing stretch at a time: an item is usually short.
    for (Pos span = 4096;; span *= 4) {
        const Pos from = lineBegin - std::min(span, lineBegin - floor);
        const std::u16string text = getTextRange(from, std::min(length, lineBegin + 16) - from);
        for (Pos p = lineBegin - from;; --p) {
            const bool lineStarts =
                (p > 0 && (text[p - 1] == u'\r' || text[p - 1] == u'\n')) || from + p == 0;
            if (lineStarts && startsTopLevelItem(text, p)) return from + p;
            if (p == 0) break;
        }
        if (from == floor) return floor;
    }
}

Pos CInput::itemStartAfter(Pos position) {
    const Pos length = textLength();
    Pos p = lineEndAfter(position);
    constexpr Pos chunk = 4096;
    while (p < length) {
        const Pos to = std::min(length, p + chunk);
        const std::u16string text = getTextRange(p, std::min(length, to + 16) - p);
        for (Pos i = 1; i <= to - p && i < text.size(); ++i)
            if ((text[i - 1] == u'\r' || text[i - 1] == u'\n') && startsTopLevelItem(text, i))
                return p + i;
        p = to;
    }
    return length;
}

Pos CInput::indentContextStart(Pos position) {
    detectChange();
    const PhraseBounds bounds = terminators.find(position, position, tailPhrase);
    // Just after a ";;" the phrase it closes is over: a new one starts there.
    if (!bounds.tailPhrase && bounds.phraseEnd <= position) return position;
    const Pos floor = bounds.phraseStart;
    const Pos lineBegin = lineStart(lineFromPos(position));
    if (lineBegin < floor) return floor;
    return itemStartBefore(lineBegin, floor);
}

// ---------------------------------------------------------------------------
// Indentation as the user types

Pos CInput::placeLineOfCaret(Pos caret, std::u16string_view pending,
                             const TypingIndentation& typing) {
    const Pos lineBegin = lineStart(lineFromPos(caret));
    const std::u16string head = getTextRange(lineBegin, caret - lineBegin);
    const std::size_t blanks = leadingBlanks(head);
    const std::u16string_view word = std::u16string_view(head).substr(blanks);
    if (pending.empty() ? !isElectricWord(word) : !word.empty()) return caret;

    const Pos context = indentContextStart(lineBegin);
    if (lineBegin - context > typingContextLimit) return caret;
    const std::u16string before = getTextRange(context, lineBegin - context);
    const std::u16string rest = getTextRange(caret, lineEndAfter(caret) - caret);
    const std::u16string line = std::u16string(word) + std::u16string(pending) + rest;
    const std::optional<std::u16string> column =
        lineIndentation(typing.kind, typing.options, before, line);
    if (!column || *column == std::u16string_view(head).substr(0, blanks)) return caret;

    // Part of the typing under way: no action of its own, recorded with the
    // key that caused it.
    ownColourer->invalidateSpan(lineBegin, lineBegin + blanks);
    replaceRange(lineBegin, blanks, *column, colourTable[0]);
    const Pos moved = lineBegin + column->size() + word.size();
    setSelection(moved, moved);
    return moved;
}

void CInput::onChar(char16_t ch) {
    // Entrée is onEnter's; other control characters type nothing to place.
    if (ch < 0x20 || !host) return;
    if (!isElectricCharacter(ch) && isIdentifierCharacter(ch)) return;
    const std::optional<TypingIndentation> typing = host->typingIndentation();
    if (!typing) return;
    const auto [start, end] = getSelection();
    if (start != end) return;
    const std::u16string pending = isElectricCharacter(ch) ? std::u16string(1, ch) : u"";
    // A word is placed only once the character after it shows it complete
    // ("in" then a blank, never "in" on its way to "inside"): placing it on
    // its last letter would move the line twice for every longer word.
    if (placeLineOfCaret(start, pending, *typing) == start && !pending.empty()) {
        // A closing character after a word ("end)") still completes the word.
        placeLineOfCaret(start, u"", *typing);
    }
}

void CInput::onEnter() {
    noteTypingKey();
    const std::optional<TypingIndentation> typing =
        host ? host->typingIndentation() : std::nullopt;
    auto [start, end] = getSelection();
    // A word just typed before the line end is complete now.
    if (typing && start == end) start = end = placeLineOfCaret(start, u"", *typing);

    const Pos lineBegin = lineStart(lineFromPos(start));
    std::u16string lineEnd = newline();
    Pos replacedEnd = end;
    std::optional<std::u16string> column;
    if (typing) {
        const Pos context = indentContextStart(start);
        if (start - context <= typingContextLimit) {
            const Pos restEnd = lineEndAfter(end);
            const std::u16string rest = getTextRange(end, restEnd - end);
            const std::size_t blanks = leadingBlanks(rest);
            const std::u16string before = getTextRange(context, start - context) + newline();
            column = lineIndentation(typing->kind, typing->options, before,
                                     std::u16string_view(rest).substr(blanks));
            // The blanks the line end moves to the new line give way to its column.
            if (column) replacedEnd = end + blanks;
        }
    }
    if (column) {
        lineEnd += *column;
    } else if (lineBegin < start) {
        const std::u16string before = getTextRange(lineBegin, start - lineBegin);
        lineEnd += before.substr(0, leadingBlanks(before));
    }
    freezeRedraw();
    ownColourer->invalidateSpan(start, replacedEnd);
    replaceRange(start, replacedEnd - start, lineEnd, 0);
    detectChange();
    thawRedraw();
    setSelection(start + lineEnd.size(), start + lineEnd.size());
    closeTypingGroup();
}

// ---------------------------------------------------------------------------
// The indent commands

void CInput::applyIndentation(Pos start, Pos end, const std::u16string& oldText,
                              const std::u16string& result, Pos caretAfter) {
    // Only the stretch that differs is replaced: the undo entry, the colours
    // and the error marks outside it stay as they are.
    const std::size_t prefix = commonPrefixLength(oldText, result);
    const std::size_t suffix = commonSuffixLength(oldText, result, prefix);
    const Pos from = start + prefix;
    const Pos to = end - suffix;
    undoHistory.snapshotSelection();
    undoHistory.beginAction(UndoKind::Indent);
    ownColourer->invalidateSpan(from, to);
    replaceRange(from, to - from, result.substr(prefix, result.size() - prefix - suffix),
                 colourTable[0]);
    setSelection(caretAfter, caretAfter);
    ownColourer->requestRecolour();
    // Recorded now rather than on the next tick, so that what is typed next
    // starts a step of its own.
    detectChange();
    undoHistory.beginAction(UndoKind::Typing);
}

CInput::IndentOutcome CInput::indentPhrase(IndenterKind kind, const IndentOptions& options) {
    // Typing not detected yet is recorded first, so that it stays its own step
    // and the phrase is found in the text as it stands.
    detectChange();
    findPhrase();
    indentStoppedAt = noIndentStop;
    const auto [selStart, selEnd] = getSelection();
    const Pos length = textLength();
    Pos start = phraseStart;
    Pos end = phraseEnd;
    bool linesOnly = false;
    if (tailPhrase) {
        // The unfinished text: the items that hold the caret or the lines of
        // the selection.
        const Pos firstLine = lineStart(lineFromPos(selStart));
        start = itemStartBefore(firstLine, lastTerminatorEnd);
        end = itemStartAfter(selEnd > selStart ? selEnd - 1 : selEnd);
        linesOnly = selStart != selEnd;
    }
    if (end <= start) return IndentOutcome::NoPhrase;

    // The pieces from the phrase on, for a refused phrase to be joined with.
    const std::u16string text = getTextRange(start, length - start);
    std::vector<Pos> ends;
    for (Pos e : indentPieceEnds(text))
        if (start + e >= end || tailPhrase) ends.push_back(e);
    const std::u16string oldText = text.substr(0, end - start);
    if (oldText.find_first_not_of(u" \t\r\n") == std::u16string::npos)
        return IndentOutcome::NoPhrase;

    // Where each piece tried stopped, by its offset in text: a piece refused and
    // then taken whole with the pieces after it leaves no stop behind.
    std::map<Pos, Pos> stops;
    const PieceIndenter indent = [&](std::u16string_view piece) {
        IndentResult report = indentPieceReporting(kind, piece, options);
        const Pos offset = Pos(piece.data() - text.data());
        if (report.stoppedAt != std::u16string::npos)
            stops[offset] = offset + report.stoppedAt;
        else if (!report.text.empty())
            stops.erase(offset);
        return std::move(report.text);
    };
    const auto noteStop = [&] {
        if (!stops.empty()) indentStoppedAt = start + stops.begin()->second;
    };
    std::u16string result;
    if (tailPhrase) {
        // The items of [start, end), each joined with what follows when that closes it.
        std::vector<Pos> own;
        for (Pos e : ends)
            if (e <= end - start) own.push_back(e);
        if (own.empty() || own.back() < end - start) own.push_back(end - start);
        auto [rebuilt, refused] =
            indentPieces(std::u16string_view(text).substr(0, end - start), own, indent);
        noteStop();
        if (refused) return IndentOutcome::Refused;
        result = std::move(rebuilt);
    } else {
        JoinedPiece piece = indentJoining(text, 0, ends, indent);
        noteStop();
        if (piece.result.empty()) return IndentOutcome::Refused;
        end = start + piece.end;
        result = std::move(piece.result);
    }
    const std::u16string old = getTextRange(start, end - start);

    if (linesOnly) {
        // Only the selected lines take their new form; the items around them
        // were indented for their sake.
        const char16_t lineEnd = newline().front();
        if (countUnits(old, lineEnd) == countUnits(result, lineEnd)) {
            const std::size_t first = countUnits(getTextRange(start, selStart - start), lineEnd);
            const std::size_t last =
                first + countUnits(getTextRange(selStart, selEnd - selStart), lineEnd);
            std::u16string merged;
            for (std::size_t i = 0; i <= countUnits(old, lineEnd); ++i) {
                const bool selected = i >= first && i <= last;
                const std::u16string& from = selected ? result : old;
                const auto [b, e] = lineSpan(from, i, lineEnd);
                if (i > 0) merged += lineEnd;
                merged += from.substr(b, e - b);
            }
            result = std::move(merged);
        }
    }
    if (result == old) {
        const Pos caret = linesOnly ? selEnd : end;
        setSelection(linesOnly ? selStart : caret, caret);
        return IndentOutcome::Unchanged;
    }
    Pos caret = start + result.size();
    if (linesOnly)
        caret = start + samePlaceIn(old, selEnd - start, result);
    applyIndentation(start, end, old, result, caret);
    if (!tailPhrase) phraseEnd = start + result.size();
    return IndentOutcome::Replaced;
}

std::optional<std::pair<std::size_t, std::size_t>> CInput::indentLines() {
    detectChange();
    findPhrase();
    const auto [selStart, selEnd] = getSelection();
    Pos start = phraseStart;
    Pos end = phraseEnd;
    if (tailPhrase) {
        if (selStart != selEnd) {
            start = selStart;
            end = selEnd;
        } else {
            start = itemStartBefore(lineStart(lineFromPos(selStart)), lastTerminatorEnd);
            end = itemStartAfter(selEnd);
        }
    } else {
        // Every phrase the selection touches, as the built-in indenter takes them.
        start = std::min(start, selStart);
        end = std::max(end, selEnd);
    }
    if (end <= start) return std::nullopt;
    if (getTextRange(start, end - start).find_first_not_of(u" \t\r\n") == std::u16string::npos)
        return std::nullopt;
    return std::pair<std::size_t, std::size_t>(lineFromPos(start), lineFromPos(end - 1));
}

CInput::IndentOutcome CInput::replaceIndentation(const std::u16string& result) {
    const std::u16string text = getText();
    if (result == text) return IndentOutcome::Unchanged;
    const Pos caret = getSelection().first;
    applyIndentation(0, text.size(), text, result, samePlaceIn(text, caret, result));
    return IndentOutcome::Replaced;
}

CInput::IndentOutcome CInput::indentAll(IndenterKind kind, const IndentOptions& options) {
    detectChange();
    const std::u16string text = getText();
    if (text.find_first_not_of(u" \t\r\n") == std::u16string::npos) return IndentOutcome::NoPhrase;
    const std::vector<Pos> ends = indentPieceEnds(text);
    const PieceIndenter indent = [&](std::u16string_view piece) {
        return indentPiece(kind, piece, options);
    };
    auto [result, refused] = indentPieces(text, ends, indent);
    const Pos caret = getSelection().first;
    if (result != text) {
        applyIndentation(0, text.size(), text, result, samePlaceIn(text, caret, result));
    }
    if (refused) return IndentOutcome::Refused;
    return result == text ? IndentOutcome::Unchanged : IndentOutcome::Replaced;
}

} // namespace ombrexa
