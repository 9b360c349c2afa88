#pragma once

#include "base/PaneTypes.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrexa {

// The option bits of a search, with the values the find dialog's record uses.
enum FindFlag : unsigned { FindDown = 1, FindWholeWord = 2, FindMatchCase = 4 };

// A pane's text as readable 16-bit text, with the way back to pane positions.
// With the text-edit control the text is the pane's own and positions are the
// same; with Scintilla the pane's UTF-8 bytes are decoded (a byte that starts
// no valid sequence reads as U+FFFD) and each unit remembers the byte it came
// from. Line ends stay as the pane has them.
class PaneTextView {
  public:
    PaneTextView(std::u16string paneText, bool bytes);

    const std::u16string& text() const { return readable; }
    // Pane position of unit i; i may be the text's length.
    Pos paneAt(std::size_t i) const;
    // The first unit that starts at or after pane position p.
    std::size_t unitAt(Pos p) const;

  private:
    std::u16string readable;
    // Empty when positions are the same; else one entry per unit and one for the end.
    std::vector<Pos> positions;
};

struct Occurrence {
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const Occurrence&) const = default;
};

// Searches text for what inside [from, to) with the option bits of flags:
// down gives the first occurrence, up the last one. Whole words have no letter,
// digit or "_" right before or after them; the text outside [from, to) counts
// for that test. Without match case, letters compare by their case folding.
// An empty what is never found.
std::optional<Occurrence> findOccurrence(std::u16string_view text, std::u16string_view what,
                                         std::size_t from, std::size_t to, unsigned flags);

// How a search from the selection went: found on its way, found only after
// starting again from the other end of the text, or found nowhere.
enum class FindOutcome { Found, Wrapped, NotFound };

struct SearchHit {
    Occurrence occurrence;
    bool wrapped = false;
};

// The search of "Suivant": down from the selection's end, or up from its start;
// when nothing lies that way, once more from the other end of the text (down
// from the beginning, up from the end), so that every occurrence is reached
// whatever the selection. Nothing only when the text holds no occurrence.
std::optional<SearchHit> findWrapping(std::u16string_view text, std::u16string_view what,
                                      std::size_t selectionStart, std::size_t selectionEnd,
                                      unsigned flags);

// Every occurrence in the text, left to right, none overlapping the previous one.
std::vector<Occurrence> allOccurrences(std::u16string_view text, std::u16string_view what,
                                       unsigned flags);

// Whether [start, end) of the text is an occurrence of what under flags.
bool isOccurrence(std::u16string_view text, std::u16string_view what, std::size_t start,
                  std::size_t end, unsigned flags);

} // namespace ombrexa
