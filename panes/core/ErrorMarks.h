#pragma once

#include "base/PaneTypes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ombrexa {

// A toplevel's error or warning marked on the characters of the input pane it
// points at, [start, end) in the pane's positions.
struct ErrorMark {
    Pos start = 0;
    Pos end = 0;
    bool warning = false;
    std::u16string message;
    // Who made it, for finding it again (0 when nobody asks).
    std::uint64_t tag = 0;

    bool operator==(const ErrorMark&) const = default;
};

// Moves [start, end) through one edit that replaced `removed` units at
// `position` by `added` units. An edit wholly before the span (an insertion
// at its start included) shifts it; one at or after its end leaves it. False
// when the edit touched the span's characters: it no longer stands for them.
bool followEdit(Pos& start, Pos& end, Pos position, Pos removed, Pos added);

// The marks of one input pane, ordered by start, following the pane's edits.
class ErrorMarks {
  public:
    // Replaces any mark with the same span.
    void add(ErrorMark mark);
    // Drops every mark that overlaps [start, end).
    bool removeOverlapping(Pos start, Pos end);
    // True when a mark was dropped (the edit touched it).
    bool noteEdit(Pos position, Pos removed, Pos added);
    void clear() { marks.clear(); }

    const std::vector<ErrorMark>& all() const { return marks; }
    bool empty() const { return marks.empty(); }
    // The mark holding the position ([start, end], its end included so that a
    // caret just after the marked characters still names it).
    const ErrorMark* at(Pos position) const;
    // The first mark starting after the position, else the first one; the
    // last one starting before it, else the last one. Nothing when there is none.
    const ErrorMark* next(Pos position) const;
    const ErrorMark* previous(Pos position) const;
    const ErrorMark* withTag(std::uint64_t tag) const;

  private:
    std::vector<ErrorMark> marks;
};

} // namespace ombrexa
