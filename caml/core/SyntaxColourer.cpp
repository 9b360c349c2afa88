#include "caml/core/SyntaxColourer.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<std::uint8_t, colourTokenCount> makeSlotTable() {
    std::array<std::uint8_t, colourTokenCount> table{};
    table[IntLiteral] = table[FloatLiteral] = table[CharLiteral] = 3;
    table[StringQuote] = 2;
    table[Keyword] = 4;
    for (int k = KwDo; k <= KwThen; ++k)
        table[k] = 4;
    table[CommentOpen] = table[CommentClose] = 1;
    table[Delimiter] = 5;
    for (int k = LeftParen; k <= RightStream; ++k)
        table[k] = 5;
    table[LeftObject] = table[RightObject] = 5;
    table[Operator] = 6;
    return table;
}

constexpr std::array<std::uint8_t, colourTokenCount> slotTable = makeSlotTable();

// Re-lexing reads the text in windows from the restart point; a token that ends
// this close to a window's end may be cut, or may depend on text past it (the
// lexer looks at most three bytes past a token), and is read again in a wider one.
constexpr Pos windowMargin = 8;
constexpr Pos firstWindow = 4096;

bool isCodeCloser(ColourToken kind) {
    switch (kind) {
    case RightParen:
    case RightBrace:
    case RightBracket:
    case RightArray:
    case RightStream:
    case KwDone:
    case KwEnd:
    case KwIn:
    case KwWith:
    case KwElse:
    case RightObject:
        return true;
    default:
        return false;
    }
}

} // namespace

SyntaxColourer::SyntaxColourer(ColourerText& text) : text(text) {}

ColourSlot SyntaxColourer::slotOfKind(ColourToken kind) {
    return kind < colourTokenCount ? slotTable[kind] : 0;
}

ColourSlot SyntaxColourer::slotOf(const Cell& c) {
    if (c.commentDepth >= 1 || (c.kind == CommentClose && c.inString == 0)) return 1;
    if (c.inString == 1 || c.kind == StringQuote) return 2;
    return slotOfKind(c.kind);
}

// ---------------------------------------------------------------------------
// The gap buffer

void SyntaxColourer::clear() {
    cells.reset();
    capacity = gapBegin = gapEnd = 0;
    textLen = 0;
}

void SyntaxColourer::moveGapTo(std::size_t index) {
    while (gapBegin > index) {
        Cell c = cells[--gapBegin];
        c.a = static_cast<std::uint32_t>(textLen - c.a);
        c.b = static_cast<std::uint32_t>(textLen - c.b);
        cells[--gapEnd] = c;
    }
    while (gapBegin < index) {
        Cell c = cells[gapEnd++];
        c.a = static_cast<std::uint32_t>(textLen - c.a);
        c.b = static_cast<std::uint32_t>(textLen - c.b);
        cells[gapBegin++] = c;
    }
}

void SyntaxColourer::growGap(std::size_t room) {
    const std::size_t after = capacity - gapEnd;
    const std::size_t grown = std::max({std::size_t(64), capacity * 2, count() + room});
    std::unique_ptr<Cell[]> bigger(new Cell[grown]);
    std::copy(cells.get(), cells.get() + gapBegin, bigger.get());
    std::copy(cells.get() + gapEnd, cells.get() + capacity, bigger.get() + grown - after);
    cells = std::move(bigger);
    gapEnd = grown - after;
    capacity = grown;
}

ColourRange SyntaxColourer::range(std::size_t index) const {
    const Cell& c = cell(index);
    return {startOf(index), endOf(index), c.inString, c.commentDepth, c.slot, c.kind, c.dirty};
}

std::vector<ColourRange> SyntaxColourer::ranges() const {
    std::vector<ColourRange> all;
    all.reserve(count());
    for (std::size_t i = 0; i < count(); ++i)
        all.push_back(range(i));
    return all;
}

std::size_t SyntaxColourer::firstEndingAtOrAfter(Pos position) const {
    std::size_t low = 0, high = count();
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (endOf(mid) < position)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

std::size_t SyntaxColourer::firstStartingAtOrAfter(Pos position) const {
    std::size_t low = 0, high = count();
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (startOf(mid) < position)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

std::optional<std::size_t> SyntaxColourer::rangeIndexAt(Pos position) const {
    if (count() == 0) return std::nullopt;
    // The first range ending after position holds it.
    const std::size_t i = firstEndingAtOrAfter(position + 1);
    return std::min(i, count() - 1);
}

// ---------------------------------------------------------------------------
// update

void SyntaxColourer::update(Pos changeStart, Pos oldChangeEnd, Pos delta, bool shrunk,
                            bool typing) {
    const Pos newLength = text.textLength();
    if (newLength == 0) {
        clear();
        reclassifiedFirst = reclassifiedEnd = 0;
        matchPending = false;
        return;
    }

    // Restart at a blank that the edit cannot merge into an earlier token: no
    // token looks more than one byte past a blank, so the blank and the byte
    // after it must both lie before the change.
    std::size_t l = 0;
    Pos restart = 0;
    const std::size_t k = firstEndingAtOrAfter(changeStart);
    if (k > 0 && k < count()) {
        for (std::size_t i = k; i >= 1; --i) {
            if (cell(i).kind == Blank && startOf(i) + 2 <= changeStart) {
                l = i;
                restart = startOf(i);
                break;
            }
        }
    }
    // The old ranges that lie wholly after the change: their positions after
    // the gap count from the end of the text, so they hold in the new text.
    const std::size_t firstShifted = firstStartingAtOrAfter(oldChangeEnd);
    moveGapTo(l);
    textLen = newLength;
    // A first colouring: source has about one token every two bytes.
    if (count() == 0) growGap(std::size_t(newLength / 2) + 64);

    relex(restart, oldChangeEnd, firstShifted - l);
    const std::size_t newEnd = gapBegin;

    // The string and comment state, carried over the old ranges after the new
    // ones until it settles; the first one is always looked at.
    std::size_t end = newEnd;
    for (; end < count(); ++end) {
        const bool changed = carryState(end);
        Cell& c = cell(end);
        c.slot = static_cast<std::uint8_t>(slotOf(c));
        c.dirty = true;
        if (!changed) {
            ++end;
            break;
        }
    }
    reclassifiedFirst = l;
    reclassifiedEnd = end;
    const Pos inserted = shrunk ? 0 : oldChangeEnd - changeStart + delta;
    noteFlash(l, end, changeStart + inserted - 1, typing && inserted > 0);
    recolourRequested = true;
}

void SyntaxColourer::relex(Pos restart, Pos oldChangeEnd, std::size_t shiftedOffset) {
    // Old ranges after the gap are found by their offset from its end, which
    // inserting new ranges at the gap does not move.
    const std::size_t oldAfter = capacity - gapEnd;
    std::size_t probe = shiftedOffset;
    const auto oldStart = [&](std::size_t offset) { return textLen - cells[gapEnd + offset].a; };
    std::int32_t inString = 0;
    std::int32_t depth = 0;
    if (gapBegin > 0) {
        inString = cells[gapBegin - 1].inString;
        depth = cells[gapBegin - 1].commentDepth;
    }
    Pos from = restart;
    Pos window = firstWindow;
    for (;;) {
        const Pos windowEnd = std::min(textLen, from + window);
        const bool whole = windowEnd == textLen;
        const std::string bytes = text.lexerBytes(from, windowEnd);
        lexer.load(bytes);
        Pos resume = from;
        for (;;) {
            const ColourToken kind = lexer.nextToken();
            if (kind == EndOfText) {
                if (!whole) break;
                gapEnd = capacity;
                return;
            }
            const Pos s = from + lexer.tokenStart();
            const Pos e = from + lexer.tokenEnd();
            if (!whole && e + windowMargin > windowEnd) break;
            resume = e;
            if (s >= oldChangeEnd) {
                while (probe < oldAfter && oldStart(probe) < s)
                    ++probe;
                if (probe < oldAfter && oldStart(probe) == s) {
                    gapEnd += probe;
                    return;
                }
            }
            switch (kind) {
            case CommentOpen:
                if (inString == 0) ++depth;
                break;
            case CommentClose:
                if (inString == 0 && depth > 0) --depth;
                break;
            case StringQuote:
                inString = 1 - inString;
                break;
            default:
                break;
            }
            Cell c{static_cast<std::uint32_t>(s),
                   static_cast<std::uint32_t>(e),
                   depth,
                   static_cast<std::int8_t>(inString),
                   0,
                   kind,
                   true};
            c.slot = static_cast<std::uint8_t>(slotOf(c));
            insertAtGap(c);
        }
        // Tokens near the window's end are read again in a wider window.
        if (resume == from) window *= 2;
        from = resume;
    }
}

bool SyntaxColourer::carryState(std::size_t i) {
    std::int32_t s = 0;
    std::int32_t d = 0;
    if (i > 0) {
        const Cell& before = cell(i - 1);
        s = before.inString;
        d = before.commentDepth;
    }
    Cell& c = cell(i);
    switch (c.kind) {
    case CommentOpen:
        if (s == 0) ++d;
        break;
    case CommentClose:
        if (s == 0 && d > 0) --d;
        break;
    case StringQuote:
        // Also inside a comment: a string there hides the comment's delimiters.
        s = 1 - s;
        break;
    default:
        break;
    }
    if (c.inString == s && c.commentDepth == d) return false;
    c.inString = static_cast<std::int8_t>(s);
    c.commentDepth = d;
    c.dirty = true;
    return true;
}

// ---------------------------------------------------------------------------
// The matched-symbol flash

// The range holding the last character inserted is the one just typed: a closer
// there flashes its opener. (The caret noted before the change would be stale
// after a click elsewhere; the change itself says where the typing went.)
void SyntaxColourer::noteFlash(std::size_t from, std::size_t to, Pos lastInserted, bool typed) {
    matchPending = false;
    if (!typed || from >= to) return;
    std::size_t chosen = to - 1;
    const std::optional<std::size_t> at = rangeIndexAt(lastInserted);
    if (at && *at >= from && *at < to) chosen = *at;
    const Cell& c = cell(chosen);
    const bool closer =
        (isCodeCloser(c.kind) && c.inString == 0 && c.commentDepth == 0) || c.kind == CommentClose;
    if (!closer) return;
    flashCloser = chosen;
    matchPending = true;
}

std::optional<ColourRange> SyntaxColourer::takeFlash() {
    if (!matchPending) return std::nullopt;
    matchPending = false;
    if (flashCloser >= count()) return std::nullopt;
    const std::optional<std::size_t> opener = findOpener(flashCloser);
    if (!opener) return std::nullopt;
    return range(*opener);
}

std::optional<std::size_t> SyntaxColourer::findOpener(std::size_t closer) const {
    if (closer >= count()) return std::nullopt;
    const ColourToken kind = cell(closer).kind;
    int counter = -1;
    if (kind == KwElse) {
        int rightParens = 0, leftParens = 0, ends = 0, begins = 0;
        for (std::size_t i = closer; i-- > 0;) {
            const Cell& c = cell(i);
            if (c.inString != 0 || c.commentDepth != 0) continue;
            switch (c.kind) {
            case RightParen:
                ++rightParens;
                continue;
            case LeftParen:
                ++leftParens;
                continue;
            case KwEnd:
                ++ends;
                continue;
            case KwBegin:
                ++begins;
                continue;
            default:
                break;
            }
            if (rightParens != leftParens || ends != begins) continue;
            if (c.kind == KwIf) ++counter;
            if (c.kind == KwElse) --counter;
            if (counter == 0) return i;
        }
        return std::nullopt;
    }
    const auto opener = static_cast<ColourToken>(kind - 1);
    for (std::size_t i = closer; i-- > 0;) {
        const Cell& c = cell(i);
        if (c.inString != 0) continue;
        if (kind != CommentClose && c.commentDepth != 0) continue;
        if (c.kind == opener) ++counter;
        if (c.kind == kind) --counter;
        if (counter == 0) return i;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Marking and painting

void SyntaxColourer::invalidateSpan(Pos from, Pos to) {
    for (std::size_t i = firstEndingAtOrAfter(from + 1); i < count() && startOf(i) < to; ++i)
        cell(i).dirty = true;
}

void SyntaxColourer::invalidateAll() {
    for (std::size_t i = 0; i < count(); ++i)
        cell(i).dirty = true;
}

void SyntaxColourer::reclassifyAll() {
    for (std::size_t i = 0; i < count(); ++i) {
        Cell& c = cell(i);
        c.slot = static_cast<std::uint8_t>(slotOf(c));
        c.dirty = true;
    }
}

std::size_t SyntaxColourer::paintVisible(Pos first, Pos last,
                                         const std::function<void(Pos, Pos, ColourSlot)>& paint) {
    const auto i = rangeIndexAt(first);
    const auto j = rangeIndexAt(last);
    if (!i || !j) return 0;
    std::size_t painted = 0;
    for (std::size_t k = *i; k <= *j; ++k) {
        Cell& c = cell(k);
        if (!c.dirty) continue;
        c.dirty = false;
        paint(startOf(k), endOf(k) - startOf(k), c.slot);
        ++painted;
    }
    return painted;
}

std::vector<ColouredRun> SyntaxColourer::colouredRuns(Pos from, Pos to) const {
    std::vector<ColouredRun> runs;
    if (from >= to || count() == 0) return runs;
    for (std::size_t i = firstEndingAtOrAfter(from + 1); i < count() && startOf(i) < to; ++i) {
        const Pos s = std::max(startOf(i), from);
        const Pos e = std::min(endOf(i), to);
        const ColourSlot slot = cell(i).slot;
        if (!runs.empty() && runs.back().slot == slot && runs.back().end == s)
            runs.back().end = e;
        else
            runs.push_back({s, e, slot});
    }
    return runs;
}
