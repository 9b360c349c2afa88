#include "caml/PhraseScan.h"

#include <algorithm>
#include <cstddef>

namespace ombrexa {

namespace {

// Walks a text and stops after each ";;" that stands outside strings and comments.
class TerminatorScanner {
  public:
    explicit TerminatorScanner(std::u16string_view text, const TerminatorScanState& from = {})
        : text(text), s(from), length(text.size()) {}
    // A scan of a text `length` units long that reads it through read a
    // stretch at a time, the first `firstStretch` units long, the next ones
    // longer: it holds only the stretch it stands in.
    TerminatorScanner(const TextRangeReader& read, Pos length, const TerminatorScanState& from,
                      Pos firstStretch)
        : s(from), base(from.position), length(length), read(&read), stretch(firstStretch) {}
    TerminatorScanner(const TerminatorScanner&) = delete;
    TerminatorScanner& operator=(const TerminatorScanner&) = delete;

    // A step reads at most this many units from where it starts.
    static constexpr Pos stepReach = 3;

    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    // The position just after the next terminator, or `none` at the end of the text.
    std::size_t next() {
        while (!atEnd())
            if (step()) return s.position;
        return none;
    }

    bool atEnd() const { return s.position >= length; }

    // One lexical step; true when it completed a terminator, which then ends
    // where the scan stands.
    bool step() {
        if (read && s.position + stepReach > base + text.size() && base + text.size() < length)
            readOn();
        if (s.inString) {
            stepInString();
            return false;
        }
        return stepOutsideString();
    }

    const TerminatorScanState& state() const { return s; }

  private:
    void readOn() {
        window = (*read)(s.position, std::min(length, s.position + stretch));
        text = window;
        base = s.position;
        stretch = std::min<Pos>(2 * stretch, 64 * 1024);
    }

    char16_t peek(std::size_t ahead) const {
        return s.position + ahead < length ? text[s.position + ahead - base] : u'\0';
    }

    void stepInString() {
        const char16_t c = text[s.position++ - base];
        if (s.escape)
            s.escape = false;
        else if (c == u'\\')
            s.escape = true;
        else if (c == u'"')
            s.inString = false;
    }

    // Consumes one lexical step; true when it completed a terminator.
    bool stepOutsideString() {
        const char16_t c = text[s.position - base];
        if ((c == u'\'' || c == u'`') && peek(2) == c) {
            // A character literal: whatever stands inside is an ordinary character.
            s.position += 3;
            s.semicolon = false;
            return false;
        }
        if (c == u';' && s.commentDepth == 0) {
            ++s.position;
            s.semicolon = !s.semicolon;
            return !s.semicolon;
        }
        s.semicolon = false;
        if (c == u'"') {
            s.inString = true;
            ++s.position;
        } else if (c == u'(' && peek(1) == u'*') {
            // Only the "(" is consumed: the "*" may also close, making "(*)" a comment.
            ++s.commentDepth;
            ++s.position;
        } else if (c == u'*' && peek(1) == u')') {
            if (s.commentDepth > 0) --s.commentDepth;
            s.position += 2;
        } else {
            ++s.position;
        }
        return false;
    }

    std::u16string_view text;
    TerminatorScanState s;
    Pos base = 0;
    Pos length;
    const TextRangeReader* read = nullptr;
    std::u16string window;
    Pos stretch = 0;
};

// The phrase around [selStart, selEnd] of a text `length` units long that the
// scanner walks from its start.
PhraseBounds phraseAround(TerminatorScanner& scanner, Pos length, Pos selStart, Pos selEnd,
                          bool previousTail) {
    if (length == 0) return {0, 0, 0, previousTail};
    Pos start = 0;
    Pos lastTerminatorEnd = 0;
    for (std::size_t b = scanner.next(); b != TerminatorScanner::none; b = scanner.next()) {
        lastTerminatorEnd = b;
        if (b < selStart) {
            start = b; // the current phrase cannot end here
            continue;
        }
        if (b < selEnd) continue; // the selection reaches beyond: the phrase grows
        return {start, b, lastTerminatorEnd, false};
    }
    if (start >= lastTerminatorEnd) return {lastTerminatorEnd, length, lastTerminatorEnd, true};
    return {start, lastTerminatorEnd, lastTerminatorEnd, false};
}

} // namespace

PhraseBounds findPhrase(std::u16string_view text, Pos selStart, Pos selEnd, bool previousTail) {
    TerminatorScanner scanner(text);
    return phraseAround(scanner, text.size(), selStart, selEnd, previousTail);
}

PhraseBounds findPhrase(const TextRangeReader& read, Pos length, Pos selStart, Pos selEnd,
                        bool previousTail) {
    TerminatorScanner scanner(read, length, {}, 16 * 1024);
    return phraseAround(scanner, length, selStart, selEnd, previousTail);
}

Pos selectionReach(const TextRangeReader& read, Pos selStart, Pos selEnd) {
    if (selEnd <= selStart) return selEnd;
    const std::u16string lineEnd = read(selEnd - 1, selEnd);
    if (lineEnd != u"\n" && lineEnd != u"\r") return selEnd;
    constexpr Pos stretch = 256;
    Pos reach = selEnd;
    for (bool blank = true; blank && reach > selStart;) {
        const Pos from = reach > selStart + stretch ? reach - stretch : selStart;
        const std::u16string text = read(from, reach);
        for (; reach > from; --reach) {
            const char16_t c = text[reach - 1 - from];
            if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') break;
        }
        blank = reach == from;
    }
    return reach > selStart ? reach : selEnd;
}

Pos selectionReach(std::u16string_view text, Pos selStart, Pos selEnd) {
    return selectionReach(
        [text](Pos from, Pos to) { return std::u16string(text.substr(from, to - from)); },
        selStart, std::min<Pos>(selEnd, text.size()));
}

std::vector<Pos> terminatorEnds(std::u16string_view text) {
    std::vector<Pos> ends;
    TerminatorScanner scanner(text);
    for (std::size_t b = scanner.next(); b != TerminatorScanner::none; b = scanner.next())
        ends.push_back(b);
    return ends;
}

// ---------------------------------------------------------------------------
// TerminatorIndex

void TerminatorIndex::reset(std::u16string_view text) {
    reset([text](Pos from, Pos to) { return std::u16string(text.substr(from, to - from)); },
          text.size());
}

void TerminatorIndex::reset(const TextRangeReader& read, Pos textLength) {
    constexpr Pos stretch = 64 * 1024;
    std::size_t found = 0;
    for (TerminatorScanner counter(read, textLength, {}, stretch);
         counter.next() != TerminatorScanner::none;)
        ++found;
    offsets.clear();
    offsets.shrink_to_fit();
    offsets.reserve(found);
    checkpoints.clear();
    checkpoints.reserve(textLength / spacing + 2);
    checkpoints.push_back(TerminatorScanState{});
    firstEnd.assign(1, 0);
    firstEnd.reserve(checkpoints.capacity());
    length = textLength;
    TerminatorScanner scanner(read, textLength, {}, stretch);
    Pos nextMark = spacing;
    while (!scanner.atEnd()) {
        const bool ended = scanner.step();
        // A terminator that ends where a state is saved counts from that state.
        if (scanner.state().position >= nextMark) {
            checkpoints.push_back(scanner.state());
            firstEnd.push_back(offsets.size());
            nextMark = scanner.state().position + spacing;
        }
        if (ended) pushEnd(scanner.state().position);
    }
}

void TerminatorIndex::pushEnd(Pos position) {
    offsets.push_back(std::uint16_t(position - checkpoints.back().position));
}

Pos TerminatorIndex::at(std::size_t i) const {
    const std::size_t c =
        std::size_t(std::upper_bound(firstEnd.begin(), firstEnd.end(), i) - firstEnd.begin()) - 1;
    return checkpoints[c].position + offsets[i];
}

template <typename Before> std::size_t TerminatorIndex::search(Pos position, Before before) const {
    // The terminators of the checkpoints before the last one at or before the
    // position all stand before it; those of the checkpoints after, after it.
    const std::size_t c =
        std::size_t(
            std::upper_bound(checkpoints.begin(), checkpoints.end(), position,
                             [](Pos p, const TerminatorScanState& s) { return p < s.position; }) -
            checkpoints.begin()) -
        1;
    const Pos base = checkpoints[c].position;
    const auto first = offsets.begin() + std::ptrdiff_t(firstEnd[c]);
    const auto last = offsets.begin() + std::ptrdiff_t(endOfOwned(c));
    const auto found = std::partition_point(
        first, last, [&](std::uint16_t offset) { return before(base + offset, position); });
    return std::size_t(found - offsets.begin());
}

std::size_t TerminatorIndex::lowerBound(Pos position) const {
    return search(position, [](Pos end, Pos p) { return end < p; });
}

std::size_t TerminatorIndex::upperBound(Pos position) const {
    return search(position, [](Pos end, Pos p) { return end <= p; });
}

std::vector<Pos> TerminatorIndex::ends() const {
    std::vector<Pos> all(count());
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = at(i);
    return all;
}

void TerminatorIndex::edit(std::u16string_view text, Pos position, Pos removed, Pos inserted) {
    edit([text](Pos from, Pos to) { return std::u16string(text.substr(from, to - from)); },
         text.size(), position, removed, inserted);
}

void TerminatorIndex::edit(const TextRangeReader& read, Pos textLength, Pos position, Pos removed,
                           Pos inserted) {
    if (position + removed > length || textLength != length - removed + inserted ||
        (position == 0 && removed == length)) {
        reset(read, textLength);
        return;
    }
    length = textLength;
    // A saved state holds when the steps that led to it read nothing the edit
    // touched; a step looks at most two units ahead of where it starts.
    const auto afterResume =
        std::upper_bound(checkpoints.begin() + 1, checkpoints.end(), position,
                         [](Pos p, const TerminatorScanState& c) { return c.position + 2 > p; });
    const std::size_t kept = std::size_t(afterResume - checkpoints.begin());
    const TerminatorScanState resume = checkpoints[kept - 1];

    // Old states in the unchanged text after the edit, where the scan may meet
    // its old self: their positions in the new text.
    const auto shifted = [&](Pos old) { return old - removed + inserted; };
    std::size_t meet = std::size_t(
        std::lower_bound(checkpoints.begin() + std::ptrdiff_t(kept), checkpoints.end(),
                         position + removed,
                         [](const TerminatorScanState& c, Pos p) { return c.position < p; }) -
        checkpoints.begin());

    std::vector<Pos> newEnds;
    std::vector<TerminatorScanState> newCheckpoints;
    // A rescan mostly stops within a spacing or two, but may run to the end.
    TerminatorScanner scanner(read, length, resume, 2 * spacing + TerminatorScanner::stepReach);
    Pos nextMark = resume.position + spacing;
    bool met = false;
    while (!scanner.atEnd()) {
        if (scanner.step()) newEnds.push_back(scanner.state().position);
        const TerminatorScanState& now = scanner.state();
        while (meet < checkpoints.size() && shifted(checkpoints[meet].position) < now.position)
            ++meet;
        if (meet < checkpoints.size() && shifted(checkpoints[meet].position) == now.position &&
            checkpoints[meet].sameContext(now)) {
            met = true;
            break;
        }
        if (now.position >= nextMark) {
            newCheckpoints.push_back(now);
            nextMark = now.position + spacing;
        }
    }

    // Terminators up to the resume point stay, those the old scan found after
    // where the scans met move with the text, the rescan's come between. The
    // moved ones keep their distances from the moved checkpoints.
    const std::size_t keptEnds = upperBound(resume.position);
    const std::size_t movedFrom = met ? meet : checkpoints.size();
    const std::size_t movedEnds = met ? upperBound(checkpoints[meet].position) : count();

    // The checkpoints: those kept, the rescan's, those moved.
    std::vector<std::size_t> newFirstEnd;
    newFirstEnd.reserve(newCheckpoints.size());
    std::vector<std::uint16_t> newOffsets;
    newOffsets.reserve(newEnds.size());
    std::size_t owner = 0; // among resume (0) and the rescan's checkpoints (1...)
    for (std::size_t j = 0; j < newEnds.size(); ++j) {
        while (owner < newCheckpoints.size() && newCheckpoints[owner].position <= newEnds[j]) {
            newFirstEnd.push_back(keptEnds + j);
            ++owner;
        }
        // One that ends where the scans met counts from the moved checkpoint.
        const Pos base = met && newEnds[j] == shifted(checkpoints[meet].position) ? newEnds[j]
                         : owner == 0                                             ? resume.position
                                      : newCheckpoints[owner - 1].position;
        newOffsets.push_back(std::uint16_t(newEnds[j] - base));
    }
    while (newFirstEnd.size() < newCheckpoints.size())
        newFirstEnd.push_back(keptEnds + newEnds.size());

    const std::size_t newEndsAfter = keptEnds + newEnds.size();
    for (std::size_t i = movedFrom; i < checkpoints.size(); ++i) {
        checkpoints[i].position = shifted(checkpoints[i].position);
        firstEnd[i] = firstEnd[i] - movedEnds + newEndsAfter;
    }
    // Where the scans met, a terminator ending right there is the rescan's.
    if (met)
        firstEnd[meet] = !newEnds.empty() && newEnds.back() == checkpoints[meet].position
                             ? newEndsAfter - 1
                             : newEndsAfter;
    const auto oldCheckpoints = checkpoints.erase(checkpoints.begin() + std::ptrdiff_t(kept),
                                                  checkpoints.begin() + std::ptrdiff_t(movedFrom));
    checkpoints.insert(oldCheckpoints, newCheckpoints.begin(), newCheckpoints.end());
    const auto oldFirstEnd = firstEnd.erase(firstEnd.begin() + std::ptrdiff_t(kept),
                                            firstEnd.begin() + std::ptrdiff_t(movedFrom));
    firstEnd.insert(oldFirstEnd, newFirstEnd.begin(), newFirstEnd.end());

    // Grown by an eighth rather than doubled: as long as the text has phrases,
    // and a keystroke adds one at most.
    const std::size_t grown = offsets.size() - (movedEnds - keptEnds) + newOffsets.size();
    if (grown > offsets.capacity()) offsets.reserve(grown + grown / 8);
    const auto oldOffsets = offsets.erase(offsets.begin() + std::ptrdiff_t(keptEnds),
                                          offsets.begin() + std::ptrdiff_t(movedEnds));
    offsets.insert(oldOffsets, newOffsets.begin(), newOffsets.end());
}

PhraseBounds TerminatorIndex::find(Pos selStart, Pos selEnd, bool previousTail) const {
    if (length == 0) return {0, 0, 0, previousTail};
    // The phrase starts after the last terminator before the selection and
    // ends with the first one that the selection does not reach beyond.
    const std::size_t total = count();
    const std::size_t firstAtStart = lowerBound(selStart);
    const Pos start = firstAtStart == 0 ? 0 : at(firstAtStart - 1);
    const std::size_t closing = lowerBound(std::max(selStart, selEnd));
    if (closing != total) return {start, at(closing), at(closing), false};
    const Pos last = total == 0 ? 0 : at(total - 1);
    if (start >= last) return {last, length, last, true};
    return {start, last, last, false};
}

LineColumn lineAndColumn(std::u16string_view text, int tabWidth) {
    unsigned line = 1, plain = 0, tabs = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            ++line;
            plain = tabs = 0;
        } else if (c == u'\t') {
            ++tabs;
        } else {
            ++plain;
        }
    }
    return {line, plain + static_cast<unsigned>(tabWidth) * tabs + 1};
}

} // namespace ombrexa
