#include "panes/core/ChangedSpan.h"

#include <algorithm>
#include <cstring>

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

std::optional<ChangedSpan> ChangedSpanTracker::take() {
    std::optional<ChangedSpan> taken =
        lost ? std::optional<ChangedSpan>(ChangedSpan{0, takenLength, length}) : span;
    span.reset();
    lost = false;
    takenLength = length;
    return taken;
}

std::u16string SpannedText::substr(std::size_t from, std::size_t to) const {
    to = std::min(to, size());
    std::u16string out;
    if (from >= to) return out;
    out.reserve(to - from);
    const std::size_t start = span.start;
    const std::size_t newEnd = span.newEnd;
    if (from < start) out.append(before.substr(from, std::min(to, start) - from));
    if (from < newEnd && to > start) {
        const std::size_t first = std::max(from, start);
        out.append(middle.substr(first - start, std::min(to, newEnd) - first));
    }
    if (to > newEnd) {
        const std::size_t first = std::max(from, newEnd);
        out.append(before.substr(first - newEnd + span.oldEnd, to - first));
    }
    return out;
}

TrimmedChange trimChange(const SpannedText& now) {
    const char16_t* before = now.before.data();
    const char16_t* middle = now.middle.data();
    const std::size_t oldLength = now.before.size();
    const std::size_t start = now.span.start;
    const std::size_t oldEnd = now.span.oldEnd;
    const std::size_t newEnd = now.span.newEnd;
    const std::size_t shorter = std::min(oldLength, now.size());

    // Both texts hold before[0, start). Past the middle, the text now is the
    // text before from oldEnd on: when the middle matches to its end, the
    // prefix goes on over before[oldEnd, end) against the text before.
    TrimmedChange trim;
    trim.prefix = start + matchForward(before + start, middle,
                                       std::min(now.middle.size(), oldLength - start));
    if (trim.prefix == newEnd && trim.prefix < shorter)
        trim.prefix += oldEnd == newEnd ? shorter - trim.prefix
                                        : matchForward(before + trim.prefix, before + oldEnd,
                                                       shorter - trim.prefix);

    // Both texts end with before[oldEnd, end); the suffix then goes on over the
    // middle. It cannot reach before start: the prefix already covers that.
    const std::size_t limit = shorter - trim.prefix;
    const std::size_t tail = oldLength - oldEnd;
    trim.suffix = std::min(limit, tail);
    if (trim.suffix < limit)
        trim.suffix += matchBackward(before + oldEnd, middle + now.middle.size(),
                                     std::min(limit - trim.suffix, now.middle.size()));
    return trim;
}
