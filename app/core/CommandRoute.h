#pragma once

#include <optional>
#include <span>

namespace ombrexa {

// Who carries out a command of the menu, its keys or the toolbar.
enum class CommandRole {
    // The main window alone: windows, dialogs of the run, the toplevel to start.
    Frame,
    // The active document alone, when there is one: editing, its file, its toplevel.
    Document,
    // A preference: changed in the preferences first, then made the active
    // document's own (the other documents take it when they are activated, or
    // on their tick for what every window follows).
    Setting,
};

// One row of the command table: the ids first..last, most often one id.
struct CommandRoute {
    int first;
    int last;
    CommandRole role;
    // The preferences file is written once the frame's part is done.
    bool writesPreferences;
};

// The whole table, each command id in exactly one row.
std::span<const CommandRoute> commandRoutes();

// The row of a command id; none for an id that is no command (the window
// list's entries, which activate their window themselves).
std::optional<CommandRoute> commandRoute(int id);

} // namespace ombrexa
