/*
 * Turns a pane's text into readable UTF-16 and searches it. A PaneTextView decodes byte-based pane
 * text, where each 16-bit unit holds one byte in its low 8 bits, and maps indexes both ways
 * between the decoded text and pane positions. The search functions all go through eachMatch,
 * which folds case unit by unit when asked and runs a Boyer-Moore-Horspool search. The find
 * functions return one match or all matches, wrap past the selection, or check a given span. Their
 * offsets are indexes into the readable text, so a caller converts them with paneAt and unitAt.
 */
#include "panes/TextSearch.h"

#include <QChar>

#include <algorithm>
#include <functional>

namespace ombrexa {

// ---------------------------------------------------------------------------
// The pane's text, readable

namespace {

// Length of the valid UTF-8 sequence at bytes[i], and its code point; 0 when
// no valid sequence starts there.
std::size_t utf8Sequence(const std::u16string& units, std::size_t i, char32_t& code) {
    // Only the low byte of each unit counts, so any high bits a unit carries are ignored.
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(units[k] & 0xFF); };
    const unsigned lead = byte(i);
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    std::size_t length;
    char32_t min;
    // Leads 0xC0 and 0xC1 could only start overlong two-byte forms, so they are rejected here
    // rather than by the min check.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, min = 0x80, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, min = 0x800, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, min = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > units.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned next = byte(i + k);
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3F);
    }
    // Rejects overlong forms (for example E0 80 80 decodes to 0, below the 0x800 minimum), values
    // past U+10FFFF and surrogate code points.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

} // namespace

PaneTextView::PaneTextView(std::u16string paneText, bool bytes) {
    if (!bytes) {
        readable = std::move(paneText);
        return;
    }
    readable.reserve(paneText.size());
    positions.reserve(paneText.size() + 1);
    for (std::size_t i = 0; i < paneText.size();) {
        char32_t code = 0;
        std::size_t length = utf8Sequence(paneText, i, code);
        // A bad byte becomes U+FFFD and only that one byte is consumed, so decoding resumes at the
        // next byte.
        if (length == 0) {
            code = 0xFFFD;
            length = 1;
        }
        if (code >= 0x10000) {
            readable.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            // Both halves of a surrogate pair map to the same pane position, so positions gets one
            // entry per readable unit.
            positions.push_back(i);
            readable.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            readable.push_back(static_cast<char16_t>(code));
        }
        positions.push_back(i);
        i += length;
    }
    // The sentinel gives positions readable.size() + 1 entries, so the end of the readable text
    // maps to the end of the pane text.
    positions.push_back(paneText.size());
}

Pos PaneTextView::paneAt(std::size_t i) const {
    // An empty positions means the text was not bytes, and indexes are the same in both texts.
    if (positions.empty()) return std::min(i, readable.size());
    return positions[std::min(i, readable.size())];
}

std::size_t PaneTextView::unitAt(Pos p) const {
    if (positions.empty()) return std::min<std::size_t>(p, readable.size());
    // A position inside a sequence maps to the next unit. For example, with C3 A9 'a' the
    // positions are [0, 2, 3], so unitAt(1) is 1, the 'a'. For a surrogate pair, lower_bound picks
    // the high half.
    return std::size_t(std::lower_bound(positions.begin(), positions.end(), p) - positions.begin());
}

// ---------------------------------------------------------------------------
// Searching

namespace {

bool isWordUnit(char16_t unit) {
    return unit == u'_' || QChar(unit).isLetterOrNumber();
}

char16_t folded(char16_t unit) {
    return QChar::toCaseFolded(unit);
}

// The neighbours are read from the whole text, so units outside the searched range still decide
// whether a match is a whole word.
bool isWholeWord(std::u16string_view text, std::size_t start, std::size_t end) {
    return (start == 0 || !isWordUnit(text[start - 1])) &&
           (end >= text.size() || !isWordUnit(text[end]));
}

// Calls found(start) for each exact match of what in text[from, to), left to
// right, until found returns false. Matches may overlap.
template <typename Found>
void eachExactMatch(std::u16string_view text, std::u16string_view what, std::size_t from,
                    std::size_t to, Found found) {
    const std::u16string_view range = text.substr(from, to - from);
    const std::boyer_moore_horspool_searcher searcher(what.begin(), what.end());
    for (auto at = range.begin();;) {
        const auto hit = std::search(at, range.end(), searcher);
        if (hit == range.end()) return;
        if (!found(from + std::size_t(hit - range.begin()))) return;
        // Stepping one unit past the hit is what lets matches overlap.
        at = hit + 1;
    }
}

// The same, letters compared as the flags say; the caller skips the matches it
// does not want.
template <typename Found>
void eachMatch(std::u16string_view text, std::u16string_view what, std::size_t from, std::size_t to,
               bool matchCase, Found found) {
    to = std::min(to, text.size());
    // An empty pattern finds nothing, and so does a range shorter than the pattern.
    if (what.empty() || from >= to || to - from < what.size()) return;
    if (matchCase) {
        eachExactMatch(text, what, from, to, found);
        return;
    }
    // Case folding here is one unit to one unit, so folded offsets equal the original offsets plus
    // from.
    std::u16string foldedRange(text.substr(from, to - from));
    std::u16string foldedWhat(what);
    for (auto& unit : foldedRange)
        unit = folded(unit);
    for (auto& unit : foldedWhat)
        unit = folded(unit);
    eachExactMatch(foldedRange, foldedWhat, 0, foldedRange.size(),
                   [&](std::size_t start) { return found(from + start); });
}

} // namespace

std::optional<Occurrence> findOccurrence(std::u16string_view text, std::u16string_view what,
                                         std::size_t from, std::size_t to, unsigned flags) {
    const bool wholeWord = flags & FindWholeWord;
    std::optional<Occurrence> result;
    eachMatch(text, what, from, to, flags & FindMatchCase, [&](std::size_t start) {
        const std::size_t end = start + what.size();
        // Returning true skips this hit and keeps the search going.
        if (wholeWord && !isWholeWord(text, start, end)) return true;
        result = Occurrence{start, end};
        // Down: the first one will do. Up: go on to the last one.
        return !(flags & FindDown);
    });
    return result;
}

std::optional<SearchHit> findWrapping(std::u16string_view text, std::u16string_view what,
                                      std::size_t selectionStart, std::size_t selectionEnd,
                                      unsigned flags) {
    const bool down = flags & FindDown;
    // Down searches from the selection's end, and up searches before its start. A match must lie
    // wholly inside that range.
    const std::optional<Occurrence> ahead =
        down ? findOccurrence(text, what, selectionEnd, text.size(), flags)
             : findOccurrence(text, what, 0, selectionStart, flags);
    if (ahead) return SearchHit{*ahead, false};
    // The second pass covers the whole text, so it may return the current selection again.
    if (const auto again = findOccurrence(text, what, 0, text.size(), flags))
        return SearchHit{*again, true};
    return std::nullopt;
}

std::vector<Occurrence> allOccurrences(std::u16string_view text, std::u16string_view what,
                                       unsigned flags) {
    const bool wholeWord = flags & FindWholeWord;
    std::vector<Occurrence> result;
    eachMatch(text, what, 0, text.size(), flags & FindMatchCase, [&](std::size_t start) {
        const std::size_t end = start + what.size();
        // Keeps the leftmost non-overlapping matches. For example, "aa" in "aaaa" gives [0,2) and
        // [2,4), and the hit at 1 is dropped.
        if (!result.empty() && start < result.back().end) return true;
        if (wholeWord && !isWholeWord(text, start, end)) return true;
        result.push_back({start, end});
        return true;
    });
    return result;
}

bool isOccurrence(std::u16string_view text, std::u16string_view what, std::size_t start,
                  std::size_t end, unsigned flags) {
    // The span must be exactly the pattern's length, and an empty pattern never matches.
    if (what.empty() || end > text.size() || start > end || end - start != what.size())
        return false;
    const std::u16string_view candidate = text.substr(start, end - start);
    if (flags & FindMatchCase) {
        if (candidate != what) return false;
    } else {
        for (std::size_t i = 0; i < what.size(); ++i)
            if (folded(candidate[i]) != folded(what[i])) return false;
    }
    return !(flags & FindWholeWord) || isWholeWord(text, start, end);
}

} // namespace ombrexa
