#include "panes/core/ErrorMarks.h"

#include <algorithm>

namespace ombrexa {

bool followEdit(Pos& start, Pos& end, Pos position, Pos removed, Pos added) {
    if (position >= end && !(removed == 0 && position == start)) return true;
    if (position + removed > start) return false;
    start = start - removed + added;
    end = end - removed + added;
    return true;
}

void ErrorMarks::add(ErrorMark mark) {
    auto it = std::find_if(marks.begin(), marks.end(), [&](const ErrorMark& m) {
        return m.start == mark.start && m.end == mark.end;
    });
    if (it != marks.end()) marks.erase(it);
    it = std::upper_bound(marks.begin(), marks.end(), mark.start,
                          [](Pos start, const ErrorMark& m) { return start < m.start; });
    marks.insert(it, std::move(mark));
}

bool ErrorMarks::removeOverlapping(Pos start, Pos end) {
    const auto before = marks.size();
    std::erase_if(marks, [&](const ErrorMark& m) {
        return m.start < end && start < std::max(m.end, m.start + 1);
    });
    return marks.size() != before;
}

bool ErrorMarks::noteEdit(Pos position, Pos removed, Pos added) {
    const auto before = marks.size();
    std::erase_if(
        marks, [&](ErrorMark& m) { return !followEdit(m.start, m.end, position, removed, added); });
    return marks.size() != before;
}

const ErrorMark* ErrorMarks::at(Pos position) const {
    for (const ErrorMark& m : marks)
        if (m.start <= position && position <= m.end) return &m;
    return nullptr;
}

const ErrorMark* ErrorMarks::next(Pos position) const {
    if (marks.empty()) return nullptr;
    for (const ErrorMark& m : marks)
        if (m.start > position) return &m;
    return &marks.front();
}

const ErrorMark* ErrorMarks::previous(Pos position) const {
    if (marks.empty()) return nullptr;
    for (auto it = marks.rbegin(); it != marks.rend(); ++it)
        if (it->start < position) return &*it;
    return &marks.back();
}

const ErrorMark* ErrorMarks::withTag(std::uint64_t tag) const {
    for (const ErrorMark& m : marks)
        if (m.tag == tag) return &m;
    return nullptr;
}

} // namespace ombrexa
