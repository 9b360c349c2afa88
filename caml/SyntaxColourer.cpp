#include "caml/SyntaxColourer.h"

#include <algorithm>
#include <array>

namespace ombrexa {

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

// The text is read in pieces; a token that ends this close to a piece's end may
// be cut, or may depend on text past it (the lexer looks at most three bytes
// past a token), and is read again in the next piece.
constexpr Pos pieceMargin = 8;
constexpr Pos firstPiece = 4096;
constexpr Pos largestPiece = 65536;
// An edit this close after a token start may change the token before it: the
// lexer looks at most three bytes past a token.
constexpr Pos lookAhead = 3;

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

// The tokens of a text from a token start on, read piece by piece: a long
// stretch costs its own length, never the whole text.
class TokenStream {
  public:
    TokenStream(ColourerText& text, Pos from)
        : text(text), length(text.textLength()), from(from), resume(from) {
        load();
    }

    // The next token; false at the end of the text.
    bool next(Pos& start, Pos& end, ColourToken& kind) {
        for (;;) {
            const ColourToken k = lexer.nextToken();
            if (k == EndOfText) {
                if (whole) return false;
                reload();
                continue;
            }
            start = from + lexer.tokenStart();
            end = from + lexer.tokenEnd();
            if (!whole && end + pieceMargin > pieceEnd) {
                reload();
                continue;
            }
            resume = end;
            kind = k;
            return true;
        }
    }

  private:
    void load() {
        pieceEnd = std::min(length, from + piece);
        whole = pieceEnd == length;
        bytes = text.lexerBytes(from, pieceEnd);
        lexer.load(bytes);
    }
    void reload() {
        // A token too long for the piece is read again in a wider one.
        piece = resume == from ? piece * 2 : std::min(piece * 2, largestPiece);
        from = resume;
        load();
    }

    ColourerText& text;
    Pos length;
    Pos from;
    Pos resume;
    Pos piece = firstPiece;
    Pos pieceEnd = 0;
    bool whole = false;
    std::string bytes;
    ColouringLexer lexer;
};

} // namespace

void SyntaxColourer::LexState::step(ColourToken kind) {
    switch (kind) {
    case CommentOpen:
        if (inString == 0) ++commentDepth;
        break;
    case CommentClose:
        if (inString == 0 && commentDepth > 0) --commentDepth;
        break;
    case StringQuote:
        // Also inside a comment: a string there hides the comment's delimiters.
        inString = 1 - inString;
        break;
    default:
        break;
    }
}

SyntaxColourer::SyntaxColourer(ColourerText& text, Tuning tuning) : text(text), tuning(tuning) {}

ColourSlot SyntaxColourer::slotOfKind(ColourToken kind) {
    return kind < colourTokenCount ? slotTable[kind] : 0;
}

ColourSlot SyntaxColourer::slotOf(const Cell& c) {
    if (c.commentDepth >= 1 || (c.kind == CommentClose && c.inString == 0)) return 1;
    if (c.inString == 1 || c.kind == StringQuote) return 2;
    return slotOfKind(c.kind);
}

namespace {

template <typename Cell>
Cell makeCell(Pos start, Pos end, ColourToken kind, const SyntaxColourer::LexState& after) {
    return {static_cast<std::uint32_t>(start),
            static_cast<std::uint32_t>(end),
            after.commentDepth,
            static_cast<std::int8_t>(after.inString),
            0,
            kind,
            true};
}

} // namespace

// ---------------------------------------------------------------------------
// The window's gap buffer

void SyntaxColourer::dropWindow() {
    cells.reset();
    capacity = gapBegin = gapEnd = 0;
    windowBefore = {};
    reclassifiedFirst = reclassifiedEnd = 0;
}

void SyntaxColourer::clear() {
    dropWindow();
    checkpoints.clear();
    checkpoints.shrink_to_fit();
    known = 0;
    knownState = {};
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

ColourRange SyntaxColourer::heldRange(std::size_t index) const {
    const Cell& c = cell(index);
    return {startOf(index), endOf(index), c.inString, c.commentDepth, c.slot, c.kind, c.dirty};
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

// ---------------------------------------------------------------------------
// Checkpoints and the window

void SyntaxColourer::restartBefore(Pos position, Pos& at, LexState& state) const {
    at = 0;
    state = {};
    const auto after = std::upper_bound(checkpoints.begin(), checkpoints.end(), position,
                                        [](Pos p, const Checkpoint& c) { return p < c.pos; });
    if (after != checkpoints.begin()) {
        at = std::prev(after)->pos;
        state = std::prev(after)->lexState();
    }
    if (known <= position && known > at) {
        at = known;
        state = knownState;
    }
    if (count() > 0 && startOf(0) <= position) {
        const std::size_t last = count() - 1;
        if (endOf(last) <= position) {
            if (endOf(last) > at) {
                at = endOf(last);
                state = stateAfter(last);
            }
        } else {
            const std::size_t j = firstStartingAtOrAfter(position + 1) - 1;
            if (startOf(j) > at) {
                at = startOf(j);
                state = stateBefore(j);
            }
        }
    }
}

void SyntaxColourer::learnUpTo(Pos to) {
    if (known >= to || known >= text.textLength()) return;
    TokenStream stream(text, known);
    LexState state = knownState;
    Pos lastCheckpoint = checkpoints.empty() ? 0 : checkpoints.back().pos;
    Pos s, e;
    ColourToken kind;
    while (known < to && stream.next(s, e, kind)) {
        if (s >= lastCheckpoint + tuning.checkpointSpacing) {
            checkpoints.push_back({static_cast<std::uint32_t>(s), Checkpoint::pack(state)});
            lastCheckpoint = s;
        }
        state.step(kind);
        known = e;
        knownState = state;
    }
}

void SyntaxColourer::placeWindow(Pos first, Pos last) {
    if (textLen == 0) return dropWindow();
    first = std::min(first, textLen - 1);
    last = std::clamp(last, first, textLen);
    const Pos from = first > tuning.windowMargin ? first - tuning.windowMargin : 0;
    const Pos to = std::min(textLen, last + tuning.windowMargin + 1);
    learnUpTo(to);
    if (count() > 0) {
        const Pos ws = startOf(0);
        const Pos we = endOf(count() - 1);
        // As much slack again either side: scrolling line by line does not
        // rebuild it.
        if (ws <= from && we >= to && from - ws <= tuning.windowMargin &&
            we - to <= tuning.windowMargin)
            return;
    }

    // The ranges of [from, to): those held already kept with their dirty mark,
    // the others lexed.
    std::vector<Cell> next;
    LexState before;
    const auto lexInto = [&](Pos at, LexState state, Pos until) {
        TokenStream stream(text, at);
        Pos s, e;
        ColourToken kind;
        while (stream.next(s, e, kind) && s < until) {
            const LexState prior = state;
            state.step(kind);
            if (e <= from) continue;
            if (next.empty()) before = prior;
            Cell c = makeCell<Cell>(s, e, kind, state);
            c.slot = static_cast<std::uint8_t>(slotOf(c));
            next.push_back(c);
        }
    };
    std::size_t i = 0, j = 0;
    if (count() > 0 && startOf(0) < to && endOf(count() - 1) > from) {
        i = firstEndingAtOrAfter(from + 1);
        j = firstStartingAtOrAfter(to);
    }
    Pos at;
    LexState state;
    if (i < j) {
        if (startOf(i) > from) {
            restartBefore(from, at, state);
            lexInto(at, state, startOf(i));
        }
        if (next.empty()) before = stateBefore(i);
        for (std::size_t k = i; k < j; ++k) {
            Cell c = cell(k);
            c.a = static_cast<std::uint32_t>(startOf(k));
            c.b = static_cast<std::uint32_t>(endOf(k));
            next.push_back(c);
        }
        if (endOf(j - 1) < to) lexInto(endOf(j - 1), stateAfter(j - 1), to);
    } else {
        restartBefore(from, at, state);
        lexInto(at, state, to);
    }
    dropWindow();
    capacity = next.size() + next.size() / 4 + 64;
    cells.reset(new Cell[capacity]);
    std::copy(next.begin(), next.end(), cells.get());
    gapBegin = next.size();
    gapEnd = capacity;
    windowBefore = before;
}

// ---------------------------------------------------------------------------
// update

void SyntaxColourer::update(Pos changeStart, Pos oldChangeEnd, Pos delta, bool shrunk,
                            bool typing) {
    const Pos newLength = text.textLength();
    matchPending = false;
    reclassifiedFirst = reclassifiedEnd = 0;
    recolourRequested = true;
    if (newLength == 0) return clear();

    const Pos newChangeEnd = shrunk ? oldChangeEnd - delta : oldChangeEnd + delta;
    const auto shifted = [&](Pos p) { return shrunk ? p - delta : p + delta; };
    const Pos inserted = shrunk ? 0 : oldChangeEnd - changeStart + delta;
    const Pos lastInserted = changeStart + inserted - 1;
    // Only what a key or a short paste inserts flashes: the change of a whole
    // text read in, kept as typing, is not lexed for it.
    const bool typed = typing && inserted > 0 && inserted <= tuning.largestWindowInsertion;

    // Where the window lies from the change.
    enum class Window { None, Before, Cells, After } where = Window::None;
    std::size_t l = 0;
    Pos restart = 0;
    std::size_t firstShifted = 0;
    Pos windowEnd = 0;
    if (count() > 0) {
        const Pos ws = startOf(0);
        const Pos we = endOf(count() - 1);
        if (changeStart >= we + lookAhead)
            where = Window::Before;
        else if ((ws == 0 || changeStart >= ws + lookAhead) &&
                 newChangeEnd - changeStart <= tuning.largestWindowInsertion)
            where = Window::Cells;
        else if (oldChangeEnd <= ws)
            where = Window::After;
        else
            dropWindow();
    }
    if (where == Window::Cells) {
        // Restart at a blank that the edit cannot merge into an earlier token: no
        // token looks more than one byte past a blank, so the blank and the byte
        // after it must both lie before the change. Else at the window's start.
        restart = startOf(0);
        const std::size_t k = std::min(firstEndingAtOrAfter(changeStart), count() - 1);
        for (std::size_t i = k; i >= 1; --i) {
            if (cell(i).kind == Blank && startOf(i) + 2 <= changeStart) {
                l = i;
                restart = startOf(i);
                break;
            }
        }
        // The old ranges that lie wholly after the change: their positions after
        // the gap count from the end of the text, so they hold in the new text.
        firstShifted = firstStartingAtOrAfter(oldChangeEnd);
        const Pos we = endOf(count() - 1);
        windowEnd = we >= oldChangeEnd ? shifted(we) : newChangeEnd;
    }

    // Checkpoints the change may have moved or spoilt; those after it shift.
    const Pos cut = changeStart >= lookAhead ? changeStart - lookAhead : 0;
    const auto byPos = [](const Checkpoint& c, Pos p) { return c.pos < p; };
    const auto spoilt = std::lower_bound(checkpoints.begin(), checkpoints.end(), cut, byPos);
    const auto kept = std::lower_bound(spoilt, checkpoints.end(), oldChangeEnd, byPos);
    const std::size_t firstAfter = checkpoints.erase(spoilt, kept) - checkpoints.begin();
    if (delta != 0)
        for (std::size_t i = firstAfter; i < checkpoints.size(); ++i)
            checkpoints[i].pos = static_cast<std::uint32_t>(shifted(checkpoints[i].pos));
    if (known > oldChangeEnd) {
        known = shifted(known);
    } else if (known >= cut) {
        // What was lexed ends in the change: back to the last checkpoint.
        checkpoints.erase(checkpoints.begin() + firstAfter, checkpoints.end());
        known = firstAfter > 0 ? checkpoints[firstAfter - 1].pos : 0;
        knownState = firstAfter > 0 ? checkpoints[firstAfter - 1].lexState() : LexState{};
    }

    switch (where) {
    case Window::Cells:
        moveGapTo(l);
        break;
    case Window::After:
        moveGapTo(0);
        break;
    case Window::Before:
        moveGapTo(count());
        break;
    case Window::None:
        break;
    }
    textLen = newLength;

    if (where != Window::Cells) {
        // (At the very start the text's own start: what shifted there is after
        // the change.)
        Pos from = 0;
        LexState state;
        if (cut > 0) restartBefore(cut - 1, from, state);
        settle(from, state, newChangeEnd, lastInserted, typed, where == Window::After);
        return;
    }

    const bool met = relex(restart, oldChangeEnd, firstShifted - l, windowEnd);
    const std::size_t newEnd = gapBegin;
    // The string and comment state, carried over the old ranges after the new
    // ones until it settles; the first one is always looked at.
    std::size_t end = newEnd;
    bool settledHere = false;
    if (met) {
        for (; end < count(); ++end) {
            const bool changed = carryState(end);
            Cell& c = cell(end);
            c.slot = static_cast<std::uint8_t>(slotOf(c));
            c.dirty = true;
            if (!changed) {
                ++end;
                settledHere = true;
                break;
            }
        }
    }
    reclassifiedFirst = l;
    reclassifiedEnd = end;
    noteFlash(l, end, lastInserted, typed);
    if (count() == 0) {
        settle(restart, windowBefore, newChangeEnd, 0, false);
        return;
    }
    restateCheckpoints(l, end);
    const std::size_t last = count() - 1;
    if (endOf(last) > known) {
        known = endOf(last);
        knownState = stateAfter(last);
    }
    // The state still changes at the window's end: on through the checkpoints.
    if (!settledHere) settle(endOf(last), stateAfter(last), newChangeEnd, 0, false);
}

bool SyntaxColourer::relex(Pos restart, Pos oldChangeEnd, std::size_t shiftedOffset,
                           Pos windowEnd) {
    // Old ranges after the gap are found by their offset from its end, which
    // inserting new ranges at the gap does not move.
    const std::size_t oldAfter = capacity - gapEnd;
    std::size_t probe = shiftedOffset;
    const auto oldStart = [&](std::size_t offset) { return textLen - cells[gapEnd + offset].a; };
    LexState state = stateBefore(gapBegin);
    TokenStream stream(text, restart);
    Pos s, e;
    ColourToken kind;
    while (stream.next(s, e, kind)) {
        if (s >= oldChangeEnd) {
            while (probe < oldAfter && oldStart(probe) < s)
                ++probe;
            if (probe < oldAfter && oldStart(probe) == s) {
                gapEnd += probe;
                return true;
            }
        }
        // Past the window: the rest goes by the checkpoints.
        if (s >= windowEnd) break;
        state.step(kind);
        Cell c = makeCell<Cell>(s, e, kind, state);
        c.slot = static_cast<std::uint8_t>(slotOf(c));
        insertAtGap(c);
    }
    gapEnd = capacity;
    return false;
}

void SyntaxColourer::settle(Pos from, LexState state, Pos changeEnd, Pos lastInserted, bool typed,
                            bool windowAfter) {
    // A typed closer is lexed even past what was known, for its flash.
    const Pos mustReach = typed ? lastInserted + 1 : 0;
    const Pos budgetEnd = from + tuning.settleBudget;
    const std::size_t first =
        std::lower_bound(checkpoints.begin(), checkpoints.end(), from,
                         [](const Checkpoint& c, Pos p) { return c.pos < p; }) -
        checkpoints.begin();
    std::size_t i = first;
    std::vector<Checkpoint> fresh;
    Pos lastCheckpoint = first > 0 ? checkpoints[first - 1].pos : 0;
    bool windowAhead = windowAfter && count() > 0 && startOf(0) >= from;
    bool settled = false;
    bool ended = true;
    TokenStream stream(text, from);
    Pos s, e;
    ColourToken kind;
    while (stream.next(s, e, kind)) {
        const bool mayStop = s >= mustReach;
        // Old checkpoints passed without a token starting there are dropped.
        while (i < checkpoints.size() && checkpoints[i].pos < s)
            ++i;
        // The window after the change holds if the tokens meet its first again.
        if (windowAhead && s >= startOf(0)) {
            if (s == startOf(0) && s >= changeEnd && mayStop && state == windowBefore) {
                settled = true;
                ended = false;
                break;
            }
            dropWindow();
            windowAhead = false;
        }
        if (i < checkpoints.size() && checkpoints[i].pos == s) {
            if (s >= changeEnd && mayStop && checkpoints[i].lexState() == state) {
                settled = true;
                ended = false;
                break;
            }
            ++i;
            fresh.push_back({static_cast<std::uint32_t>(s), Checkpoint::pack(state)});
            lastCheckpoint = s;
        } else if (s >= lastCheckpoint + tuning.checkpointSpacing) {
            fresh.push_back({static_cast<std::uint32_t>(s), Checkpoint::pack(state)});
            lastCheckpoint = s;
        }
        if (mayStop && (s >= known || s >= budgetEnd)) {
            // Nothing further was known, or it is forgotten: lexed again on demand.
            known = s;
            knownState = state;
            ended = false;
            break;
        }
        state.step(kind);
        if (typed && s <= lastInserted && lastInserted < e) {
            const ColourRange r{s, e, state.inString, state.commentDepth, 0, kind, false};
            if (flashes(r)) {
                flashCloser = r;
                matchPending = true;
            }
        }
    }
    if (ended) {
        known = textLen;
        knownState = state;
    }
    const std::size_t dropEnd = settled ? i : checkpoints.size();
    checkpoints.erase(checkpoints.begin() + first, checkpoints.begin() + dropEnd);
    checkpoints.insert(checkpoints.begin() + first, fresh.begin(), fresh.end());
    // The window lies past what is known now.
    if (!settled && windowAhead) dropWindow();
}

void SyntaxColourer::restateCheckpoints(std::size_t from, std::size_t to) {
    if (from >= to) return;
    const Pos low = startOf(from);
    const Pos high = endOf(to - 1);
    std::size_t w = std::lower_bound(checkpoints.begin(), checkpoints.end(), low,
                                     [](const Checkpoint& c, Pos p) { return c.pos < p; }) -
                    checkpoints.begin();
    std::size_t r = w;
    for (; r < checkpoints.size() && checkpoints[r].pos < high; ++r) {
        // A checkpoint no token starts at any more moves to the next token start.
        // (Not past the ranges restated: a checkpoint there is still the old
        // one, which the lexing on from them must meet.)
        const std::size_t j = firstStartingAtOrAfter(checkpoints[r].pos);
        if (j >= to) continue;
        const Pos p = startOf(j);
        if (w > 0 && checkpoints[w - 1].pos >= p) continue;
        if (r + 1 < checkpoints.size() && checkpoints[r + 1].pos <= p) continue;
        checkpoints[w++] = {static_cast<std::uint32_t>(p), Checkpoint::pack(stateBefore(j))};
    }
    checkpoints.erase(checkpoints.begin() + w, checkpoints.begin() + r);
}

bool SyntaxColourer::carryState(std::size_t i) {
    LexState s = stateBefore(i);
    Cell& c = cell(i);
    s.step(c.kind);
    if (c.inString == s.inString && c.commentDepth == s.commentDepth) return false;
    c.inString = static_cast<std::int8_t>(s.inString);
    c.commentDepth = s.commentDepth;
    c.dirty = true;
    return true;
}

// ---------------------------------------------------------------------------
// The matched-symbol flash

bool SyntaxColourer::flashes(const ColourRange& r) {
    return (isCodeCloser(r.kind) && r.inString == 0 && r.commentDepth == 0) ||
           r.kind == CommentClose;
}

// The range holding the last character inserted is the one just typed: a closer
// there flashes its opener. (The caret noted before the change would be stale
// after a click elsewhere; the change itself says where the typing went.)
void SyntaxColourer::noteFlash(std::size_t from, std::size_t to, Pos lastInserted, bool typed) {
    matchPending = false;
    if (!typed || from >= to) return;
    std::size_t chosen = to - 1;
    const std::size_t at = std::min(firstEndingAtOrAfter(lastInserted + 1), count() - 1);
    if (at >= from && at < to) chosen = at;
    const ColourRange r = heldRange(chosen);
    if (!flashes(r)) return;
    flashCloser = r;
    matchPending = true;
}

std::optional<ColourRange> SyntaxColourer::takeFlash() {
    if (!matchPending) return std::nullopt;
    matchPending = false;
    return findOpener(flashCloser);
}

void SyntaxColourer::walkBack(Pos before,
                              const std::function<bool(const ColourRange&)>& look) const {
    Pos segmentEnd = before;
    std::vector<ColourRange> segment;
    while (segmentEnd > 0) {
        if (count() > 0 && startOf(0) < segmentEnd && segmentEnd <= endOf(count() - 1)) {
            for (std::size_t k = firstStartingAtOrAfter(segmentEnd); k-- > 0;)
                if (look(heldRange(k))) return;
            segmentEnd = startOf(0);
            continue;
        }
        // The stretch from the restart point before, lexed and gone through backwards.
        Pos at;
        LexState state;
        restartBefore(segmentEnd - 1, at, state);
        segment.clear();
        TokenStream stream(text, at);
        Pos s, e;
        ColourToken kind;
        while (stream.next(s, e, kind) && s < segmentEnd) {
            state.step(kind);
            segment.push_back({s, e, state.inString, state.commentDepth, 0, kind, false});
        }
        for (std::size_t k = segment.size(); k-- > 0;)
            if (look(segment[k])) return;
        segmentEnd = at;
    }
}

std::optional<ColourRange> SyntaxColourer::findOpener(const ColourRange& closer) const {
    const ColourToken kind = closer.kind;
    std::optional<ColourRange> found;
    int counter = -1;
    if (kind == KwElse) {
        int rightParens = 0, leftParens = 0, ends = 0, begins = 0;
        walkBack(closer.start, [&](const ColourRange& c) {
            if (c.inString != 0 || c.commentDepth != 0) return false;
            switch (c.kind) {
            case RightParen:
                ++rightParens;
                return false;
            case LeftParen:
                ++leftParens;
                return false;
            case KwEnd:
                ++ends;
                return false;
            case KwBegin:
                ++begins;
                return false;
            default:
                break;
            }
            if (rightParens != leftParens || ends != begins) return false;
            if (c.kind == KwIf) ++counter;
            if (c.kind == KwElse) --counter;
            if (counter != 0) return false;
            found = c;
            return true;
        });
        return found;
    }
    const auto opener = static_cast<ColourToken>(kind - 1);
    walkBack(closer.start, [&](const ColourRange& c) {
        if (c.inString != 0) return false;
        if (kind != CommentClose && c.commentDepth != 0) return false;
        if (c.kind == opener) ++counter;
        if (c.kind == kind) --counter;
        if (counter != 0) return false;
        found = c;
        return true;
    });
    return found;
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
    placeWindow(first, last);
    if (count() == 0) return 0;
    const std::size_t i = std::min(firstEndingAtOrAfter(first + 1), count() - 1);
    const std::size_t j = std::min(firstEndingAtOrAfter(last + 1), count() - 1);
    std::size_t painted = 0;
    for (std::size_t k = i; k <= j; ++k) {
        Cell& c = cell(k);
        if (!c.dirty) continue;
        c.dirty = false;
        paint(startOf(k), endOf(k) - startOf(k), c.slot);
        ++painted;
    }
    return painted;
}

// ---------------------------------------------------------------------------
// Reading

void SyntaxColourer::visitRanges(Pos from, Pos to,
                                 const std::function<void(const ColourRange&)>& visit) const {
    to = std::min(to, textLen);
    if (from >= to) return;
    Pos at;
    LexState state;
    restartBefore(from, at, state);
    std::size_t checkpoint = 0;
    while (at < to) {
        if (count() > 0 && startOf(0) <= at && at < endOf(count() - 1)) {
            std::size_t k = firstStartingAtOrAfter(at);
            for (; k < count() && startOf(k) < to; ++k)
                if (endOf(k) > from) visit(heldRange(k));
            if (k < count()) return;
            at = endOf(count() - 1);
            state = stateAfter(count() - 1);
            continue;
        }
        checkpoint = std::upper_bound(checkpoints.begin(), checkpoints.end(), at,
                                      [](Pos p, const Checkpoint& c) { return p < c.pos; }) -
                     checkpoints.begin();
        TokenStream stream(text, at);
        Pos s, e;
        ColourToken kind;
        bool intoWindow = false;
        while (stream.next(s, e, kind)) {
            if (s >= to) return;
            if (count() > 0 && s == startOf(0)) {
                at = s;
                intoWindow = true;
                break;
            }
            // What is kept is what is read: the state a checkpoint holds.
            while (checkpoint < checkpoints.size() && checkpoints[checkpoint].pos < s)
                ++checkpoint;
            if (checkpoint < checkpoints.size() && checkpoints[checkpoint].pos == s)
                state = checkpoints[checkpoint].lexState();
            if (s == known) state = knownState;
            state.step(kind);
            if (e <= from) continue;
            Cell c = makeCell<Cell>(s, e, kind, state);
            visit({s, e, state.inString, state.commentDepth, slotOf(c), kind, false});
        }
        if (!intoWindow) return;
    }
}

std::vector<ColourRange> SyntaxColourer::ranges() const {
    std::vector<ColourRange> all;
    visitRanges(0, textLen, [&](const ColourRange& r) { all.push_back(r); });
    return all;
}

std::optional<ColourRange> SyntaxColourer::rangeAt(Pos position) const {
    if (textLen == 0) return std::nullopt;
    position = std::min(position, textLen - 1);
    std::optional<ColourRange> found;
    visitRanges(position, position + 1, [&](const ColourRange& r) {
        if (!found) found = r;
    });
    return found;
}

std::vector<ColouredRun> SyntaxColourer::colouredRuns(Pos from, Pos to) const {
    std::vector<ColouredRun> runs;
    visitRanges(from, to, [&](const ColourRange& r) {
        const Pos s = std::max(r.start, from);
        const Pos e = std::min(r.end, to);
        if (!runs.empty() && runs.back().slot == r.slot && runs.back().end == s)
            runs.back().end = e;
        else
            runs.push_back({s, e, r.slot});
    });
    return runs;
}

} // namespace ombrexa
