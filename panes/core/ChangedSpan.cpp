#include "panes/core/ChangedSpan.h"

#include <algorithm>
#include <cstring>

namespace ombrexa {

namespace {

// Texts are compared a block at a time with memcmp, which the C library does
// with vector instructions; only the block holding the first difference is
// walked unit by unit.
constexpr std::size_t compareBlock = 256;

} // namespace

// Length of the run of equal units at the start of x[0, n) and y[0, n).
std::size_t matchForward(const char16_t* x, const char16_t* y, std::size_t n) {
    std::size_t i = 0;
    while (i + compareBlock <= n && std::memcmp(x + i, y + i, compareBlock * sizeof(char16_t)) == 0)
        i += compareBlock;
    while (i < n && x[i] == y[i])
        ++i;
    return i;
}

// Length of the run of equal units at the end of the n units before xEnd and
// the n units before yEnd.
std::size_t matchBackward(const char16_t* xEnd, const char16_t* yEnd, std::size_t n) {
    std::size_t k = 0;
    while (k + compareBlock <= n && std::memcmp(xEnd - k - compareBlock, yEnd - k - compareBlock,
                                                compareBlock * sizeof(char16_t)) == 0)
        k += compareBlock;
    while (k < n && *(xEnd - k - 1) == *(yEnd - k - 1))
        ++k;
    return k;
}

ChangedSpan mergeChange(const std::optional<ChangedSpan>& span, Pos position, Pos removed,
                        Pos added) {
    const Pos removedEnd = position + removed;
    if (!span) return {position, removedEnd, position + added};
    // The text after the span's new end is the old text after its old end; the
    // change keeps what lies after its removed end. What neither touched is the
    // text after the later of the two ends, and it now starts `added - removed`
    // further on.
    const Pos reach = std::max(span->newEnd, removedEnd);
    return {std::min(span->start, position), span->oldEnd + (reach - span->newEnd),
            reach - removed + added};
}

void ChangedSpanTracker::note(Pos position, Pos removed, Pos added, Pos lengthAfter) {
    if (removed == 0 && added == 0) return;
    if (!lost) {
        // A control may count the end of its last line in a change that touches
        // it, on both sides: the part past the end of the text is no change.
        if (position + added > lengthAfter && position + removed > length) {
            const Pos excess = position + added - lengthAfter;
            if (position + removed - length == excess && excess <= std::min(removed, added)) {
                removed -= excess;
                added -= excess;
            }
        }
        if (position + removed > length || length - removed + added != lengthAfter)
            lost = true;
        else if (removed != 0 || added != 0)
            span = mergeChange(span, position, removed, added);
    }
    length = lengthAfter;
}

std::optional<ChangedSpan> ChangedSpanTracker::pending() const {
    return lost ? std::optional<ChangedSpan>(ChangedSpan{0, takenLength, length}) : span;
}

std::optional<ChangedSpan> ChangedSpanTracker::take() {
    std::optional<ChangedSpan> taken = pending();
    span.reset();
    lost = false;
    takenLength = length;
    return taken;
}

std::u16string oldTextRange(const ChangedSpan& span, std::u16string_view oldText, Pos from, Pos to,
                            const TextRangeReader& readNow) {
    std::u16string out;
    if (from >= to) return out;
    if (from < span.start) out = readNow(from, std::min(to, span.start));
    if (from < span.oldEnd && to > span.start) {
        const Pos first = std::max(from, span.start);
        out.append(oldText.substr(first - span.start, std::min(to, span.oldEnd) - first));
    }
    if (to > span.oldEnd) {
        // Past the span the old text is the text now, moved by what the span
        // gained or lost.
        const Pos first = std::max(from, span.oldEnd);
        out += readNow(first - span.oldEnd + span.newEnd, to - span.oldEnd + span.newEnd);
    }
    return out;
}

void SpanTextTracker::noteBefore(Pos position, Pos removed, Pos added, Pos lengthAfter,
                                 const TextRangeReader& readNow) {
    const bool wasLost = spans.isLost();
    const std::optional<ChangedSpan> before = spans.pending();
    spans.note(position, removed, added, lengthAfter);
    if (spans.isLost()) {
        // Nothing can be told of the old text until the next take.
        if (!wasLost) std::u16string().swap(oldText);
        return;
    }
    const std::optional<ChangedSpan> after = spans.pending();
    if (!after || after == before) return;
    if (!before) {
        oldText = readNow(after->start, after->oldEnd);
        return;
    }
    // The span grows over text the earlier changes left alone, which therefore
    // still reads as it stood at the take: before the span's start, and after
    // its new end, where the old text after its old end now lies.
    if (after->start < before->start) oldText.insert(0, readNow(after->start, before->start));
    if (after->oldEnd > before->oldEnd)
        oldText += readNow(before->newEnd, before->newEnd + (after->oldEnd - before->oldEnd));
}

std::optional<TakenChange> SpanTextTracker::take() {
    const bool lost = spans.isLost();
    const std::optional<ChangedSpan> span = spans.take();
    std::optional<TakenChange> taken;
    if (span) {
        taken = TakenChange{*span, std::nullopt};
        if (!lost) taken->oldText = std::move(oldText);
    }
    std::u16string().swap(oldText);
    return taken;
}

std::u16string SpanTextTracker::textAtTake(Pos from, Pos to, const TextRangeReader& readNow) const {
    to = std::min(to, lengthAtTake());
    if (from >= to) return {};
    const std::optional<ChangedSpan> span = spans.pending();
    if (!span) return readNow(from, to);
    if (spans.isLost()) return to <= span->newEnd ? readNow(from, to) : std::u16string();
    return oldTextRange(*span, oldText, from, to, readNow);
}

namespace {

// The stretch of the text now that trimChange last read: the comparison looks
// at two stretches close together, which one read then serves.
class NowWindow {
  public:
    explicit NowWindow(const TextRangeReader& read) : read(read) {}

    void cover(Pos from, Pos to) {
        if (from >= first && to <= first + units.size()) return;
        units = read(from, to);
        first = from;
    }
    std::u16string_view view(Pos from, Pos to) {
        cover(from, to);
        return std::u16string_view(units).substr(from - first, to - from);
    }

  private:
    const TextRangeReader& read;
    std::u16string units;
    Pos first = 0;
};

// The first stretch trimChange reads past the span, and the longest: a
// keystroke mostly differs at once, a run of repeated text is walked in
// stretches that double.
constexpr Pos firstStretch = 8;
constexpr Pos longestStretch = 64 * 1024;

} // namespace

TrimmedChange trimChange(const ChangedSpan& span, std::u16string_view oldText, Pos newLength,
                         const TextRangeReader& readNow) {
    const Pos start = span.start;
    const Pos oldEnd = span.oldEnd;
    const Pos newEnd = span.newEnd;
    const Pos oldLength = newLength - (newEnd - start) + oldText.size();
    const Pos shorter = std::min(oldLength, newLength);
    NowWindow now(readNow);

    // Both texts hold the text now before start. From there the text before
    // is the span's old text, then the text now after newEnd; the prefix runs
    // on over them against the text now.
    Pos p = start;
    for (Pos stretch = firstStretch; p < shorter; stretch = std::min(2 * stretch, longestStretch)) {
        if (oldEnd == newEnd && p >= oldEnd) {
            // Past spans of one length the two texts are the same text.
            p = shorter;
            break;
        }
        const Pos end = std::min(shorter, p + stretch);
        // Where the two sides of [p, end) lie in the text now.
        const Pos oldFrom = std::max(p, oldEnd) - oldEnd + newEnd;
        const Pos oldTo = end > oldEnd ? end - oldEnd + newEnd : oldFrom;
        if (oldFrom < oldTo) {
            const Pos lo = std::min(oldFrom, p);
            const Pos hi = std::max(oldTo, end);
            if (hi - lo <= 2 * (end - p)) now.cover(lo, hi);
        }
        std::u16string oldSide;
        if (p < oldEnd) oldSide.append(oldText.substr(p - start, std::min(end, oldEnd) - p));
        if (oldFrom < oldTo) oldSide.append(now.view(oldFrom, oldTo));
        const std::u16string_view newSide = now.view(p, end);
        const Pos matched = matchForward(oldSide.data(), newSide.data(), end - p);
        p += matched;
        if (p < end) break;
    }
    TrimmedChange trim;
    trim.prefix = p;

    // Both texts end with the text now after newEnd; the suffix then runs back
    // over the span's old text against the text now before newEnd. It cannot
    // reach before start: the prefix already covers that.
    const Pos limit = shorter - trim.prefix;
    trim.suffix = std::min(limit, newLength - newEnd);
    const Pos within = std::min({limit - trim.suffix, Pos(oldText.size()), newEnd - start});
    for (Pos k = 0, stretch = firstStretch; k < within;
         stretch = std::min(2 * stretch, longestStretch)) {
        const Pos n = std::min(stretch, within - k);
        const std::u16string_view newSide = now.view(newEnd - k - n, newEnd - k);
        const Pos matched =
            matchBackward(oldText.data() + oldText.size() - k, newSide.data() + n, n);
        k += matched;
        trim.suffix += matched;
        if (matched < n) break;
    }
    return trim;
}

} // namespace ombrexa
