#pragma once

#include "base/PaneTypes.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ombrexa {

// Where a text changed since some earlier moment, as one replacement:
// [start, oldEnd) of the text as it stood then became [start, newEnd) of the
// text now. Everything before start and everything after the two ends is
// untouched, so the text now is old[0, start) + now[start, newEnd) + old[oldEnd, end).
// A span may be wider than what actually differs.
struct ChangedSpan {
    Pos start = 0;
    Pos oldEnd = 0;
    Pos newEnd = 0;

    bool operator==(const ChangedSpan&) const = default;
};

// The span that covers `span` and, after it, the change that replaced `removed`
// units at `position` by `added` units. The change's position counts in the text
// as it stands after `span` (the text as it was when nothing is known yet).
ChangedSpan mergeChange(const std::optional<ChangedSpan>& span, Pos position, Pos removed,
                        Pos added);

// Gathers the changes an edit control reports between two looks at its text.
// Each report comes with the text's length after the change; a report that does
// not fit the length the tracker counted (a change reported past the end of the
// text, or a change missed) is not trusted: the tracker then reports the whole
// text until the next take.
class ChangedSpanTracker {
  public:
    explicit ChangedSpanTracker(Pos length = 0) : length(length), takenLength(length) {}

    void note(Pos position, Pos removed, Pos added, Pos lengthAfter);
    // Everything changed since the previous take, nothing when no change was
    // reported; the next span starts from the text as it stands now.
    std::optional<ChangedSpan> take();
    // What take would give now, without taking it.
    std::optional<ChangedSpan> pending() const;
    // Whether a report did not fit since the previous take.
    bool isLost() const { return lost; }
    // The text's length at the previous take.
    Pos lengthAtTake() const { return takenLength; }

  private:
    // The text's length after the last report, and at the last take.
    Pos length;
    Pos takenLength;
    std::optional<ChangedSpan> span;
    bool lost = false;
};

// What a control hands over at each take: where the text changed, and what
// [span.start, span.oldEnd) held at the previous take (nothing when the
// control cannot tell: it lost track of its changes).
struct TakenChange {
    ChangedSpan span;
    std::optional<std::u16string> oldText;
};

// Units [from, to) of the text as it stood when `span` began, told by what
// the span's old stretch held (oldText) and the text now, read through readNow
// outside the span. from <= to <= the old text's length.
std::u16string oldTextRange(const ChangedSpan& span, std::u16string_view oldText, Pos from, Pos to,
                            const TextRangeReader& readNow);

// For a control that is told of each change just before it is made, while its
// text can still be read: tracks the span as ChangedSpanTracker does, and what
// the span held at the previous take, so that the text as it stood then is
// known without a copy of it. A change costs what it removes and the stretch
// between it and the span, read before the change.
class SpanTextTracker {
  public:
    // Before a change of the text, which readNow reads as it still stands.
    void noteBefore(Pos position, Pos removed, Pos added, Pos lengthAfter,
                    const TextRangeReader& readNow);
    // The span and its old text since the previous take, nothing when the text
    // did not change; the old text is missing when a report did not fit.
    std::optional<TakenChange> take();
    // Units [from, to) of the text as it stood at the previous take (the text
    // now when a report did not fit), clamped to its length.
    std::u16string textAtTake(Pos from, Pos to, const TextRangeReader& readNow) const;
    Pos lengthAtTake() const { return spans.lengthAtTake(); }

  private:
    ChangedSpanTracker spans;
    // What [start, oldEnd) of the pending span held at the previous take.
    std::u16string oldText;
};

// How far the text before and the text now agree, as a comparison of the two
// whole texts finds it: prefix is the length of their common prefix, suffix the
// length of the common suffix of what follows the prefix in each (never more
// than the shorter of the two).
struct TrimmedChange {
    std::size_t prefix = 0;
    std::size_t suffix = 0;
};
// The trim of a change told by its span and what the span held before
// (oldText), the text now being newLength units long. The text now is read
// through readNow a stretch at a time, a short one first, only as far as the
// comparison goes; it may run on past the span where the text repeats itself,
// as the whole-text comparison would.
TrimmedChange trimChange(const ChangedSpan& span, std::u16string_view oldText, Pos newLength,
                         const TextRangeReader& readNow);

// Length of the run of equal units at the start of x[0, n) and y[0, n).
std::size_t matchForward(const char16_t* x, const char16_t* y, std::size_t n);
// Length of the run of equal units that ends at xEnd and at yEnd, at most n.
std::size_t matchBackward(const char16_t* xEnd, const char16_t* yEnd, std::size_t n);

} // namespace ombrexa
