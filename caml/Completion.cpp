/*
 * Gathers completion material for Caml texts held as UTF-16. It provides the keyword list of each
 * toplevel language, the identifiers scraped from a text with comments, strings and character
 * literals skipped, and the word with its module path just before the caret. CompletionCandidates
 * keeps entries in insertion order plus a name-ordered index. add clears the sorted flag, and
 * matching rebuilds the index whenever the flag is clear. Entries added after a matching call are
 * therefore seen by the next matching call.
 */
#include "caml/Completion.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace ombrexa {

namespace {

// Also accepts underscore, so a word may start with '_'.
bool isLower(char16_t c) {
    return (c >= u'a' && c <= u'z') || c == u'_' || (c >= 0xDF && c <= 0xFF && c != 0xF7);
}
bool isUpper(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
}
bool isIdentChar(char16_t c) {
    return isLower(c) || isUpper(c) || (c >= u'0' && c <= u'9') || c == u'\'';
}

// Only ASCII letters are folded, so the other letters must match exactly in startsWithAnyCase.
char16_t lowered(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

// An empty prefix matches every name.
bool startsWithAnyCase(std::u16string_view name, std::u16string_view prefix) {
    if (name.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lowered(name[i]) != lowered(prefix[i])) return false;
    return true;
}

std::vector<std::u16string> wordsOf(std::initializer_list<const char16_t*> words) {
    return std::vector<std::u16string>(words.begin(), words.end());
}

} // namespace

// Both lists are built on the first call, and the returned reference stays valid for the rest of
// the program.
const std::vector<std::u16string>& languageKeywords(ToplevelKind kind) {
    static const std::vector<std::u16string> ocaml = wordsOf(
        {u"and",     u"as",      u"assert",   u"begin",   u"class",   u"constraint", u"do",
         u"done",    u"downto",  u"else",     u"end",     u"exception", u"external", u"false",
         u"for",     u"fun",     u"function", u"functor", u"if",      u"in",       u"include",
         u"inherit", u"initializer", u"lazy", u"let",     u"match",   u"method",   u"module",
         u"mutable", u"new",     u"nonrec",   u"object",  u"of",      u"open",     u"or",
         u"private", u"rec",     u"sig",      u"struct",  u"then",    u"to",       u"true",
         u"try",     u"type",    u"val",      u"virtual", u"when",    u"while",    u"with"});
    static const std::vector<std::u16string> camlLight = wordsOf(
        {u"and",   u"as",      u"begin",  u"do",     u"done",     u"downto", u"else",
         u"end",   u"exception", u"for",  u"fun",    u"function", u"if",     u"in",
         u"let",   u"match",   u"mutable", u"not",   u"of",       u"or",     u"prefix",
         u"rec",   u"then",    u"to",     u"try",    u"type",     u"value",  u"where",
         u"while", u"with",    u"true",   u"false"});
    return kind == ToplevelKind::OCaml ? ocaml : camlLight;
}

std::vector<std::u16string> identifiersOf(std::u16string_view text, ToplevelKind kind) {
    const std::vector<std::u16string>& keywords = languageKeywords(kind);
    const std::unordered_set<std::u16string> keywordSet(keywords.begin(), keywords.end());
    std::vector<std::u16string> found;
    std::unordered_set<std::u16string> seen;
    // Counts nesting, so "(* (* *) *)" ends only at the second closer.
    int commentDepth = 0;
    for (std::size_t i = 0; i < text.size();) {
        const char16_t c = text[i];
        // Tested before the in-comment branch, so an opener inside a comment deepens the nesting.
        if (c == u'(' && i + 1 < text.size() && text[i + 1] == u'*') {
            ++commentDepth;
            i += 2;
            continue;
        }
        if (commentDepth > 0) {
            if (c == u'*' && i + 1 < text.size() && text[i + 1] == u')') {
                --commentDepth;
                i += 2;
            } else {
                ++i;
            }
            continue;
        }
        if (c == u'"') {
            // A backslash skips the next unit so that an escaped quote does not end the string. An
            // unterminated string runs to the end of the text.
            for (++i; i < text.size() && text[i] != u'"'; ++i)
                if (text[i] == u'\\') ++i;
            ++i;
            continue;
        }
        // A character literal ('c', '\n'); a type variable's quote goes on.
        if (c == u'\'') {
            // Example: in "'a list", the third unit is a space, so only the quote is skipped. "a"
            // then scans as a one-letter word, which the size test drops.
            if (i + 2 < text.size() && text[i + 1] != u'\\' && text[i + 2] == u'\'') {
                i += 3;
                continue;
            }
            // An escaped literal such as '\n' is skipped up to the next quote, or to the end of
            // the text when none follows.
            if (i + 1 < text.size() && text[i + 1] == u'\\') {
                const std::size_t close = text.find(u'\'', i + 2);
                i = close == std::u16string_view::npos ? text.size() : close + 1;
                continue;
            }
            ++i;
            continue;
        }
        if (isLower(c) || isUpper(c)) {
            const std::size_t start = i;
            while (i < text.size() && isIdentChar(text[i])) ++i;
            std::u16string word(text.substr(start, i - start));
            // One-letter names are dropped, and seen keeps only the first occurrence, in order of
            // appearance.
            if (word.size() > 1 && !keywordSet.contains(word) && seen.insert(word).second)
                found.push_back(std::move(word));
            continue;
        }
        // A number's letters ("1e5", "0x1F") are no identifier.
        if (c >= u'0' && c <= u'9') {
            while (i < text.size() && isIdentChar(text[i])) ++i;
            continue;
        }
        ++i;
    }
    return found;
}

CompletionPrefix completionPrefixBefore(std::u16string_view text) {
    // An empty text, or one that ends in a blank, gives an empty prefix starting at the text's
    // size.
    std::size_t start = text.size();
    for (;;) {
        while (start > 0 && isIdentChar(text[start - 1])) --start;
        // "List." or "Hashtbl.ad": a capitalised module name before a dot.
        if (start >= 2 && text[start - 1] == u'.' && isIdentChar(text[start - 2])) {
            std::size_t module = start - 1;
            while (module > 0 && isIdentChar(text[module - 1])) --module;
            if (isUpper(text[module])) {
                start = module;
                continue;
            }
        }
        break;
    }
    // A word cannot start with a digit or a quote.
    while (start < text.size() && !isLower(text[start]) && !isUpper(text[start])) ++start;
    return {start, std::u16string(text.substr(start))};
}

void CompletionCandidates::add(std::u16string name, std::u16string type) {
    // Empty names are ignored; clearing sorted defers the deduplication and the sorting to the
    // next matching call.
    if (name.empty()) return;
    entries.push_back({std::move(name), std::move(type)});
    sorted = false;
}

void CompletionCandidates::addAll(const std::vector<CompletionEntry>& more) {
    for (const CompletionEntry& entry : more) add(entry.name, entry.type);
}

void CompletionCandidates::sortIndex() {
    // Duplicates go: the first one with a type stays.
    std::unordered_map<std::u16string, std::size_t> kept;
    std::vector<CompletionEntry> unique;
    unique.reserve(entries.size());
    // Example: add("x") then add("x", "int") leaves one entry "x" with type "int", at the position
    // of the first.
    for (CompletionEntry& entry : entries) {
        const auto found = kept.find(entry.name);
        if (found == kept.end()) {
            kept.emplace(entry.name, unique.size());
            unique.push_back(std::move(entry));
        } else if (unique[found->second].type.empty()) {
            unique[found->second].type = std::move(entry.type);
        }
    }
    entries = std::move(unique);
    byName.resize(entries.size());
    for (std::size_t i = 0; i < byName.size(); ++i) byName[i] = i;
    // Names compare by code unit, so uppercase names sort before lowercase ones.
    std::sort(byName.begin(), byName.end(),
              [this](std::size_t a, std::size_t b) { return entries[a].name < entries[b].name; });
    sorted = true;
}

std::vector<CompletionEntry> CompletionCandidates::matching(std::u16string_view prefix) const {
    // The rebuild mutates entries and byName from inside a const method.
    if (!sorted) const_cast<CompletionCandidates*>(this)->sortIndex();
    const bool qualified = prefix.find(u'.') != std::u16string_view::npos;
    std::vector<CompletionEntry> exact;
    std::vector<CompletionEntry> anyCase;
    for (const std::size_t index : byName) {
        const CompletionEntry& entry = entries[index];
        const bool entryQualified = entry.name.find(u'.') != std::u16string::npos;
        if (entryQualified != qualified) continue;
        // The else means a name that matches in the same case is never listed a second time among
        // the any-case matches.
        if (std::u16string_view(entry.name).starts_with(prefix))
            exact.push_back(entry);
        else if (startsWithAnyCase(entry.name, prefix))
            anyCase.push_back(entry);
    }
    exact.insert(exact.end(), anyCase.begin(), anyCase.end());
    return exact;
}

} // namespace ombrexa
