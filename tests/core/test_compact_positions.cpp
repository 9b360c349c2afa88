#include "base/CompactPositions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace ombrexa;

namespace {

// Held in 16 bits, the list meets its limit at 64 KiB instead of 4 GiB: the
// change to full width shows with small numbers.
using SmallPositions = BasicCompactPositions<std::uint16_t>;

std::vector<Pos> all(const SmallPositions& list) {
    std::vector<Pos> out;
    for (std::size_t i = 0; i < list.size(); ++i)
        out.push_back(list[i]);
    return out;
}

SmallPositions from(const std::vector<Pos>& positions) {
    SmallPositions list;
    for (const Pos p : positions)
        list.push_back(p);
    return list;
}

} // namespace

// Every operation gives what a plain list of full positions gives, on either
// side of the limit and across it: positions pushed past it, moved past it by
// an edit before them, or brought in past it by a replacement.
TEST(CompactPositions, GiveWhatAPlainListGivesAcrossTheNarrowLimit) {
    const Pos limit = SmallPositions::narrowLimit;
    struct Case {
        const char* name;
        std::vector<Pos> start;
        std::size_t first, last;
        std::vector<Pos> replacement;
        Pos removed, added;
        bool wide; // after the replacement
    };
    const Case cases[] = {
        {"all below the limit", {3, 40, 900}, 1, 2, {41, 50}, 0, 2, false},
        {"moved up to the limit exactly", {3, 40, limit - 10}, 1, 1, {}, 0, 10, false},
        {"moved past the limit", {3, 40, limit - 10}, 1, 1, {}, 0, 11, true},
        {"replacement past the limit", {3, 40}, 2, 2, {limit + 1, limit + 9}, 0, 0, true},
        {"moved down from past the limit", {3, limit + 5}, 1, 1, {}, 10, 0, true},
        {"some removed, the rest moved down", {3, 40, 50, 60}, 1, 3, {}, 20, 0, false},
        {"more put in than taken out", {3, 40, 50}, 1, 2, {10, 20, 30}, 0, 60, false},
        {"the whole list replaced", {3, 40}, 0, 2, {limit * 3}, 0, 0, true},
        {"an empty list", {}, 0, 0, {}, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallPositions list = from(c.start);
        list.replace(c.first, c.last, from(c.replacement), c.removed, c.added);
        std::vector<Pos> expected(c.start.begin(), c.start.begin() + std::ptrdiff_t(c.first));
        expected.insert(expected.end(), c.replacement.begin(), c.replacement.end());
        for (std::size_t i = c.last; i < c.start.size(); ++i)
            expected.push_back(c.start[i] + c.added - c.removed);
        EXPECT_EQ(all(list), expected);
        EXPECT_EQ(list.isWide(), c.wide);
    }
}

TEST(CompactPositions, RandomEditsAndSearchesMatchAPlainList) {
    const Pos limit = SmallPositions::narrowLimit;
    for (unsigned seed = 1; seed <= 8; ++seed) {
        std::mt19937 random(seed);
        SmallPositions list;
        std::vector<Pos> plain;
        // Positions climbing towards the limit from below, a few past it.
        for (Pos p = limit - 400 * (seed + 1); p < limit + 100 * seed; p += 1 + random() % 300) {
            list.push_back(p);
            plain.push_back(p);
        }
        for (int step = 0; step < 200; ++step) {
            const std::size_t first = random() % (plain.size() + 1);
            const std::size_t last = first + random() % (plain.size() - first + 1);
            const Pos low = first == 0 ? 0 : plain[first - 1];
            const Pos removed = last < plain.size() ? random() % 50 : 0;
            const Pos added = random() % 200;
            // Positions between the kept ones and the moved ones, increasing.
            // The moved positions must stay above the kept ones.
            if (last < plain.size() && plain[last] + added < low + removed + 1) continue;
            std::vector<Pos> replacement;
            const Pos high = last < plain.size() ? plain[last] + added - removed : low + 500;
            for (Pos p = low + 1; p < high; p += 1 + random() % 150)
                replacement.push_back(p);
            list.replace(first, last, from(replacement), removed, added);
            std::vector<Pos> next(plain.begin(), plain.begin() + std::ptrdiff_t(first));
            next.insert(next.end(), replacement.begin(), replacement.end());
            for (std::size_t i = last; i < plain.size(); ++i)
                next.push_back(plain[i] + added - removed);
            plain = next;
            const std::string where =
                "seed " + std::to_string(seed) + " step " + std::to_string(step);
            ASSERT_EQ(all(list), plain) << where;
            const Pos probe = plain.empty() ? 0 : plain[random() % plain.size()];
            for (const Pos p : {probe - 1, probe, probe + 1}) {
                EXPECT_EQ(
                    list.lowerBound(p),
                    std::size_t(std::lower_bound(plain.begin(), plain.end(), p) - plain.begin()))
                    << where;
                EXPECT_EQ(
                    list.upperBound(p),
                    std::size_t(std::upper_bound(plain.begin(), plain.end(), p) - plain.begin()))
                    << where;
            }
        }
    }
}
