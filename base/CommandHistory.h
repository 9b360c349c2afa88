#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrexa {

// The lines sent from the command line under the output pane, oldest first,
// shared by every document window and kept between runs. At most capacity
// lines are kept: the oldest go first.
class CommandHistory {
  public:
    static constexpr std::size_t capacity = 500;

    const std::vector<std::u16string>& entries() const { return lines; }
    std::size_t size() const { return lines.size(); }

    // The line becomes the newest. A blank line is not kept, a line equal to
    // the newest is not kept twice, and line ends inside it become spaces: the
    // file holds one entry a line.
    void add(std::u16string line);

    // The file's text: UTF-8, one entry a line ending with "\n", oldest first.
    std::string format() const;
    // Takes the entries of a file's text, the newest capacity of them; bytes
    // that are no UTF-8 are read as Latin-1 rather than lost.
    void parse(std::string_view text);

    // Reads the file at path (UTF-8 path); false when there is none or it
    // cannot be read, the history then left as it was.
    bool load(const std::string& path);
    // Writes the file safely, readable and writable by its owner alone: what
    // the user typed is nobody else's business.
    bool save(const std::string& path) const;

  private:
    std::vector<std::u16string> lines;
};

// One field's walk through the history: older() goes back from the newest
// entry, newer() forward again, and past the newest gives back what was being
// typed when the walk began (the draft).
class HistoryWalk {
  public:
    explicit HistoryWalk(const CommandHistory& history) : history(&history) {}

    // The entry before the one shown; current is the field's text, kept as
    // the draft when the walk begins. Nothing at the oldest entry.
    std::optional<std::u16string> older(const std::u16string& current);
    // The entry after the one shown, or the draft past the newest. Nothing
    // when the walk is not under way.
    std::optional<std::u16string> newer();
    // The field was sent or edited: the next walk starts from the newest.
    void reset();

  private:
    const CommandHistory* history;
    // Index of the entry shown; size() or more: the draft.
    std::size_t shown = 0;
    bool walking = false;
    std::u16string draft;
};

} // namespace ombrexa
