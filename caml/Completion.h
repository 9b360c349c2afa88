#pragma once

#include "base/ToplevelKind.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ombrexa {

// One entry of the completion list: a name ("List.map" for a module's value)
// and its type when known (empty otherwise).
struct CompletionEntry {
    std::u16string name;
    std::u16string type;

    bool operator==(const CompletionEntry&) const = default;
};

// The keywords of the language of that toplevel.
const std::vector<std::u16string>& languageKeywords(ToplevelKind kind);

// The identifiers of a text (lowercase or capitalised words, keywords, comments
// and strings left out), each once, in the order they first appear.
std::vector<std::u16string> identifiersOf(std::u16string_view text, ToplevelKind kind);

// What is being completed just before the caret: the word typed so far with
// the module path in front of it ("List.ma", "Str", "x"), and where it starts.
struct CompletionPrefix {
    std::size_t start = 0;
    std::u16string text;
};
CompletionPrefix completionPrefixBefore(std::u16string_view textBeforeCaret);

// The entries gathered from several sources: a name given twice keeps its first
// type, or the later one when the first had none.
class CompletionCandidates {
  public:
    void add(std::u16string name, std::u16string type = {});
    void addAll(const std::vector<CompletionEntry>& entries);
    std::size_t size() const { return entries.size(); }
    // The entries whose name starts with `prefix`: those matching in the same
    // letter case first, then the others matching in any case, each group in
    // name order. Without a "." in the prefix the names of modules' values are
    // left out; with one only they are offered.
    std::vector<CompletionEntry> matching(std::u16string_view prefix) const;

  private:
    std::vector<CompletionEntry> entries;
    std::vector<std::size_t> byName; // indexes into entries, in name order
    bool sorted = true;
    void sortIndex();
};

} // namespace ombrexa
