#pragma once

#include "base/PaneTypes.h"
#include "toplevel/core/PhraseProtocol.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ombrexa {

// The phrases a document queued for its toplevel, in the order they go; those
// already written stay, their echoes being redrawn from them. Each queuing keeps
// its phrases in one text, one byte per unit when the units allow (always with
// the Scintilla control's byte units), with the end of each phrase: a file of a
// hundred thousand short phrases costs about its own size, not a string and a
// table of offsets per phrase.
//
// Where each phrase came from in the input pane is followed through the edits
// of the pane, for marking its errors once its answer comes back. The phrases
// of one queuing stand one after the other in the pane and an edit moves those
// after it alike, so they are followed in groups: an edit that touches some
// drops them and splits their group in two.
class PhraseQueue {
  public:
    // Where phrase i came from: [start, end) of the input pane, and the
    // position in the pane of each of its units (its line feed included),
    // counted from base.
    struct Source {
        Pos base = 0;
        Pos start = 0;
        Pos end = 0;
        std::vector<std::size_t> origins;
    };

    // Appends the phrases of one queuing. With paneStart, where the queued text
    // stands in the input pane, their sources are followed.
    void append(QueuedPhrases queued, std::optional<Pos> paneStart);
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    // Phrase i, in the input pane's convention, ending with ";;" and a line feed.
    std::u16string operator[](std::size_t i) const;
    // Keeps the first n phrases and their sources.
    void truncate(std::size_t n);

    // The source of phrase i while it is followed.
    std::optional<Source> source(std::size_t i) const;
    // Stops following the phrases before i, or phrase i alone.
    void dropSourcesBefore(std::size_t i);
    void dropSource(std::size_t i);
    // `removed` units of the pane at `position` gave way to `added` units: the
    // sources after the edit move with it, those it touches are dropped.
    void followEdit(Pos position, Pos removed, Pos added);

  private:
    struct Block {
        std::size_t first = 0; // the queue's index of its first phrase
        bool narrow = false;   // bytes holds the units, sign-extended back
        std::string bytes;
        std::u16string units;
        PhraseCuts cuts;
        OffsetMap origins;

        // [start, end) of its phrase k in its text.
        std::pair<std::size_t, std::size_t> span(std::size_t k) const {
            return narrow ? cuts.span(std::string_view(bytes), k)
                          : cuts.span(std::u16string_view(units), k);
        }
        std::size_t length() const { return narrow ? bytes.size() : units.size(); }
    };
    // Phrases [first, end) of one block, followed with one base.
    struct Group {
        std::size_t block = 0;
        std::size_t first = 0;
        std::size_t end = 0;
        Pos base = 0;
    };

    std::size_t blockOf(std::size_t i) const;
    Pos startOf(const Group& group, std::size_t i) const;
    Pos endOf(const Group& group, std::size_t i) const;
    // The group that follows phrase i, or none.
    const Group* groupOf(std::size_t i) const;

    std::vector<Block> blocks;
    std::vector<Group> groups; // in the order of their phrases
    std::size_t count = 0;
};

} // namespace ombrexa
