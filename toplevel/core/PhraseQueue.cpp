/*
 * Keeps the queued phrases of a document in blocks, one per non-empty append, each holding its
 * text as bytes when every unit fits one and as 16-bit units otherwise, with the cuts that find
 * each phrase and the map of its units to the queued text. A queue index finds its block by binary
 * search on each block's first index, and phrases are rebuilt on demand with their line feed.
 * Groups, sorted by first and disjoint, cover the phrases whose pane position is still followed;
 * dropping, truncating and edits only shrink, split or shift them.
 */
#include "toplevel/core/PhraseQueue.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace ombrexa {

namespace {

// A unit that one byte gives back when widened as a signed value: ASCII, and
// the Scintilla control's units of the bytes 0x80 to 0xFF.
bool fitsByte(char16_t unit) {
    // Example: 0xFF9A is kept as byte 0x9A and comes back as 0xFF9A; 0x00E9 fails, since its byte
    // would come back as 0xFFE9.
    return unit < 0x80 || unit >= 0xFF80;
}

} // namespace

void PhraseQueue::append(QueuedPhrases queued, std::optional<Pos> paneStart) {
    // No empty block is made, so the blocks' first indices strictly increase, which blockOf's
    // search needs.
    if (queued.count() == 0) return;
    Block block;
    block.first = count;
    if (queued.text.isNarrow()) {
        block.narrow = true;
        block.bytes = queued.text.takeBytes();
    } else {
        const std::u16string& units = queued.text.units();
        block.narrow = std::all_of(units.begin(), units.end(), fitsByte);
        if (block.narrow) {
            block.bytes.resize(units.size());
            std::transform(units.begin(), units.end(), block.bytes.begin(),
                           [](char16_t unit) { return static_cast<char>(unit & 0xFF); });
        } else {
            block.units = queued.text.takeUnits();
        }
    }
    block.cuts = std::move(queued.cuts);
    block.origins = std::move(queued.origins);
    count += block.cuts.count();
    // Pushed before the block, so blocks.size() is the index the new block gets.
    if (paneStart) groups.push_back({blocks.size(), block.first, count, *paneStart});
    blocks.push_back(std::move(block));
}

std::size_t PhraseQueue::blockOf(std::size_t i) const {
    // The block before the first one starting after i holds it: with blocks starting at 0, 5 and
    // 12, i = 7 stops at the third, giving block 1 and k = 2. i must be below size().
    const auto after = std::upper_bound(blocks.begin(), blocks.end(), i,
                                        [](std::size_t i, const Block& b) { return i < b.first; });
    return std::size_t(std::distance(blocks.begin(), after)) - 1;
}

std::u16string PhraseQueue::operator[](std::size_t i) const {
    const Block& block = blocks[blockOf(i)];
    const std::size_t k = i - block.first;
    const auto [start, end] = block.span(k);
    std::u16string phrase;
    if (block.narrow) {
        phrase.resize(end - start);
        std::transform(block.bytes.begin() + std::ptrdiff_t(start),
                       block.bytes.begin() + std::ptrdiff_t(end), phrase.begin(),
                       [](char byte) { return PaneUnits::unitOf(byte); });
    } else {
        phrase.assign(block.units, start, end - start);
    }
    // The stored text has no line feed after each ";;"; it is added back here.
    phrase.push_back(u'\n');
    return phrase;
}

void PhraseQueue::truncate(std::size_t n) {
    if (n >= count) return;
    // The block left then starts below n, so it keeps at least one phrase.
    while (!blocks.empty() && blocks.back().first >= n)
        blocks.pop_back();
    if (!blocks.empty()) {
        Block& last = blocks.back();
        const std::size_t kept = n - last.first;
        // Text, cuts and origins are cut just after the ";;" of the last phrase kept. A group's
        // first never drops below its block's first, so erasing groups by first also removes those
        // of popped blocks.
        const std::size_t length = last.span(kept - 1).second;
        last.cuts.truncate(kept);
        last.origins.truncate(length);
        if (last.narrow)
            last.bytes.resize(length);
        else
            last.units.resize(length);
    }
    count = n;
    std::erase_if(groups, [n](const Group& g) { return g.first >= n; });
    for (Group& g : groups)
        g.end = std::min(g.end, n);
}

Pos PhraseQueue::startOf(const Group& group, std::size_t i) const {
    const Block& block = blocks[group.block];
    return group.base + block.origins.at(block.span(i - block.first).first);
}

Pos PhraseQueue::endOf(const Group& group, std::size_t i) const {
    const Block& block = blocks[group.block];
    // Just after the ";;", where the phrase's line feed counts as standing.
    return group.base + block.origins.at(block.span(i - block.first).second - 1) + 1;
}

const PhraseQueue::Group* PhraseQueue::groupOf(std::size_t i) const {
    const auto after = std::upper_bound(groups.begin(), groups.end(), i,
                                        [](std::size_t i, const Group& g) { return i < g.first; });
    // Only the last group starting at or before i can hold it, and only if i is below its end.
    if (after == groups.begin()) return nullptr;
    const Group& group = *std::prev(after);
    return i < group.end ? &group : nullptr;
}

std::optional<PhraseQueue::Source> PhraseQueue::source(std::size_t i) const {
    const Group* group = groupOf(i);
    if (!group) return std::nullopt;
    const Block& block = blocks[group->block];
    const std::size_t k = i - block.first;
    const auto [start, end] = block.span(k);
    // As startOf and endOf say, from the span found once.
    Source source{group->base,
                  group->base + block.origins.at(start),
                  group->base + block.origins.at(end - 1) + 1,
                  {}};
    source.origins.reserve(end - start + 1);
    for (std::size_t u = start; u < end; ++u)
        source.origins.push_back(block.origins.at(u));
    // A phrase holds at least its ";;", so origins is never empty here.
    source.origins.push_back(source.origins.back() + 1);
    return source;
}

void PhraseQueue::dropSourcesBefore(std::size_t i) {
    // Example: with i = 6, a group [3, 10) becomes [6, 10) and a group [2, 6) goes.
    std::erase_if(groups, [i](const Group& g) { return g.end <= i; });
    for (Group& g : groups)
        g.first = std::max(g.first, i);
}

void PhraseQueue::dropSource(std::size_t i) {
    const Group* found = groupOf(i);
    if (!found) return;
    // Example: [4, 9) and i = 6 give [4, 6) and [7, 9); i = 4 leaves [5, 9); a group [6, 7) is
    // erased.
    const auto at = groups.begin() + (found - groups.data());
    Group after = *at;
    after.first = i + 1;
    at->end = i;
    const bool keepBefore = at->first < at->end;
    const bool keepAfter = after.first < after.end;
    if (keepBefore && keepAfter)
        groups.insert(std::next(at), after);
    else if (keepAfter)
        *at = after;
    else if (!keepBefore)
        groups.erase(at);
}

void PhraseQueue::followEdit(Pos position, Pos removed, Pos added) {
    std::vector<Group> followed;
    followed.reserve(groups.size() + 1);
    for (const Group& group : groups) {
        // Within a group the phrases follow one another in the pane: those
        // that end at or before the edit stay, those that start at or after
        // what it removed move, and those between are touched.
        std::size_t low = group.first, high = group.end;
        // Ends increase along the group, so this finds the first phrase ending after position; one
        // ending exactly there stays.
        while (low < high) {
            const std::size_t mid = low + (high - low) / 2;
            if (endOf(group, mid) <= position)
                low = mid + 1;
            else
                high = mid;
        }
        const std::size_t firstTouched = low;
        high = group.end;
        // Resumes from firstTouched. Example: position 100, removed 5, added 2: a phrase starting
        // at 105 moves, its base lowered by 3; those between lose their source. With removed 0,
        // one starting at 100 moves.
        while (low < high) {
            const std::size_t mid = low + (high - low) / 2;
            if (startOf(group, mid) < position + removed)
                low = mid + 1;
            else
                high = mid;
        }
        const std::size_t firstMoved = low;
        // An edit inside a group leaves up to two groups for it, in the same order.
        if (group.first < firstTouched)
            followed.push_back({group.block, group.first, firstTouched, group.base});
        if (firstMoved < group.end)
            followed.push_back({group.block, firstMoved, group.end, group.base - removed + added});
    }
    groups = std::move(followed);
}

} // namespace ombrexa
