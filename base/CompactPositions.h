#pragma once

#include "base/PaneTypes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace ombrexa {

// An increasing list of positions in a text, each held in a Narrow (32 bits
// in the program) while all of them fit, as they do in any text below 4 GiB:
// a list of a few hundred thousand phrase ends then costs half what full
// positions would. From the first position that does not fit, the whole list
// is held in full width; it stays so until cleared.
template <typename Narrow> class BasicCompactPositions {
  public:
    static constexpr Pos narrowLimit = std::numeric_limits<Narrow>::max();

    std::size_t size() const { return wide ? full.size() : narrow.size(); }
    bool empty() const { return size() == 0; }
    Pos operator[](std::size_t i) const { return wide ? full[i] : Pos(narrow[i]); }
    Pos back() const { return (*this)[size() - 1]; }
    bool isWide() const { return wide; }
    // The room taken, in bytes.
    std::size_t footprint() const {
        return narrow.capacity() * sizeof(Narrow) + full.capacity() * sizeof(Pos);
    }

    // Empties the list and gives its room back.
    void clear() {
        narrow = {};
        full = {};
        wide = false;
    }
    void reserve(std::size_t count) {
        if (wide)
            full.reserve(count);
        else
            narrow.reserve(count);
    }
    void push_back(Pos position) {
        if (!wide && position > narrowLimit) widen();
        if (wide)
            full.push_back(position);
        else
            narrow.push_back(Narrow(position));
    }
    // Keeps the first `count` positions.
    void truncate(std::size_t count) {
        if (count >= size()) return;
        if (wide)
            full.resize(count);
        else
            narrow.resize(count);
    }

    // The index of the first position from `from` on that is not below
    // `position` (lowerBound) or that is above it (upperBound); size() when none.
    std::size_t lowerBound(Pos position, std::size_t from = 0) const {
        return search(from, [position](Pos p) { return p < position; });
    }
    std::size_t upperBound(Pos position, std::size_t from = 0) const {
        return search(from, [position](Pos p) { return p <= position; });
    }

    // Positions [first, last) give way to `replacement`, and every position
    // after them moves by `added` - `removed` (which leaves none below zero).
    void replace(std::size_t first, std::size_t last, const BasicCompactPositions& replacement,
                 Pos removed, Pos added) {
        const std::size_t count = size();
        const Pos highest = std::max(replacement.empty() ? 0 : replacement.back(),
                                     last < count ? back() + added - removed : 0);
        if (!wide && (replacement.wide || highest > narrowLimit)) widen();
        if (wide)
            replaceIn(full, first, last, replacement, removed, added);
        else
            replaceIn(narrow, first, last, replacement, removed, added);
    }

  private:
    template <typename Before> std::size_t search(std::size_t from, Before before) const {
        std::size_t low = from, high = size();
        while (low < high) {
            const std::size_t mid = low + (high - low) / 2;
            if (before((*this)[mid]))
                low = mid + 1;
            else
                high = mid;
        }
        return low;
    }

    template <typename Stored>
    static void replaceIn(std::vector<Stored>& list, std::size_t first, std::size_t last,
                          const BasicCompactPositions& replacement, Pos removed, Pos added) {
        for (std::size_t i = last; i < list.size(); ++i)
            list[i] = Stored(Pos(list[i]) + added - removed);
        const std::size_t inserted = replacement.size();
        if (inserted < last - first) {
            list.erase(list.begin() + std::ptrdiff_t(first + inserted),
                       list.begin() + std::ptrdiff_t(last));
        } else {
            // Grown by an eighth rather than doubled: the list is as long as
            // the text has phrases, and a keystroke adds one at most.
            const std::size_t grown = list.size() + inserted - (last - first);
            if (grown > list.capacity()) list.reserve(grown + grown / 8);
            list.insert(list.begin() + std::ptrdiff_t(last), inserted - (last - first), Stored{});
        }
        for (std::size_t k = 0; k < inserted; ++k)
            list[first + k] = Stored(replacement[k]);
    }

    void widen() {
        full.assign(narrow.begin(), narrow.end());
        narrow = {};
        wide = true;
    }

    bool wide = false;
    std::vector<Narrow> narrow;
    std::vector<Pos> full;
};

using CompactPositions = BasicCompactPositions<std::uint32_t>;

} // namespace ombrexa
