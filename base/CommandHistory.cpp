/*
 * Keeps the command-line history in memory, turns it to and from UTF-8 text with one entry per
 * line, and loads or saves its file. HistoryWalk holds a pointer to a CommandHistory and steps
 * through it by index. parse feeds every line through add, so loaded lines follow the same blank,
 * duplicate and capacity rules as typed ones.
 */
#include "base/CommandHistory.h"

#include "base/FileAccess.h"
#include "base/SafeWrite.h"
#include "base/TextCodec.h"
#include "base/Unicode.h"

#include <algorithm>

namespace ombrexa {

namespace {

// A history file is a few tens of kilobytes; anything far larger is not one.
constexpr std::size_t largestFile = 4 << 20;

bool blank(const std::u16string& line) {
    return std::all_of(line.begin(), line.end(),
                       [](char16_t unit) { return unit == u' ' || unit == u'\t'; });
}

} // namespace

void CommandHistory::add(std::u16string line) {
    std::replace_if(
        line.begin(), line.end(), [](char16_t unit) { return unit == u'\n' || unit == u'\r'; },
        u' ');
    if (blank(line)) return;
    // Only a repeat of the newest entry is dropped; an equal older entry stays.
    if (!lines.empty() && lines.back() == line) return;
    lines.push_back(std::move(line));
    // Drops the oldest lines beyond capacity: at 501 lines, the first one goes.
    if (lines.size() > capacity) lines.erase(lines.begin(), lines.end() - capacity);
}

std::string CommandHistory::format() const {
    std::string text;
    for (const std::u16string& line : lines)
        text += utf16ToUtf8(line) + "\n";
    return text;
}

void CommandHistory::parse(std::string_view text) {
    lines.clear();
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto strict = utf8ToUtf16Strict(line);
        add(strict ? *strict : decodeBytes(std::string(line), TextEncoding::Unix));
        // A last line with no "\n" is still taken; a final "\n" adds no empty entry, since the
        // loop stops on empty text.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

bool CommandHistory::load(const std::string& path) {
    std::string bytes;
    if (!readRegularFile(path, bytes, largestFile)) return false;
    parse(bytes);
    return true;
}

bool CommandHistory::save(const std::string& path) const {
    return bool(writeFileSafely(path, format(), WriteOptions::ownerOnly(path + ".tmp")));
}

std::optional<std::u16string> HistoryWalk::older(const std::u16string& current) {
    const std::size_t count = history->size();
    if (!walking) {
        walking = true;
        draft = current;
        shown = count;
    }
    if (shown == 0 || count == 0) return std::nullopt;
    // min covers a history that shrank during the walk: with shown 5 and count 3, entry 2 is
    // shown.
    shown = std::min(shown, count) - 1;
    return history->entries()[shown];
}

std::optional<std::u16string> HistoryWalk::newer() {
    if (!walking) return std::nullopt;
    const std::size_t count = history->size();
    if (shown + 1 < count) return history->entries()[++shown];
    walking = false;
    shown = count;
    return draft;
}

void HistoryWalk::reset() {
    walking = false;
    // shown is left as it is; older sets it again when the next walk begins.
    draft.clear();
}

} // namespace ombrexa
