#pragma once

#include "panes/core/PaneTypes.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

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

  private:
    // The text's length after the last report, and at the last take.
    Pos length;
    Pos takenLength;
    std::optional<ChangedSpan> span;
    bool lost = false;
};

// The text a span leads to, told by the text before it and what the span now
// holds: before[0, start) + middle + before[oldEnd, end), read in place. The
// span lies within before and middle holds newEnd - start units.
struct SpannedText {
    std::u16string_view before;
    ChangedSpan span;
    std::u16string_view middle;

    std::size_t size() const { return before.size() - span.oldEnd + span.newEnd; }
    // Units [from, to) of the text now.
    std::u16string substr(std::size_t from, std::size_t to) const;
};

// How far the text before and the text now agree, as a comparison of the two
// whole texts finds it: prefix is the length of their common prefix, suffix the
// length of the common suffix of what follows the prefix in each (never more
// than the shorter of the two). The comparison may run on past the span where
// the text repeats itself, as the whole-text comparison would; it reads the
// text before there, since past the span the text now is the text before.
struct TrimmedChange {
    std::size_t prefix = 0;
    std::size_t suffix = 0;
};
TrimmedChange trimChange(const SpannedText& now);

// Length of the run of equal units at the start of x[0, n) and y[0, n).
std::size_t matchForward(const char16_t* x, const char16_t* y, std::size_t n);
// Length of the run of equal units that ends at xEnd and at yEnd, at most n.
std::size_t matchBackward(const char16_t* xEnd, const char16_t* yEnd, std::size_t n);
