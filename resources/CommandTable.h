#pragma once

#include "resources/CommandIds.h"

#include <span>
#include <string_view>

namespace ombrexa {

// One row of the main menu: a command, or a separator (id 0), in menu order.
// Texts are UTF-8 and kept exactly as the menu shows them, "&" and "\t" included.
struct MenuItemSpec {
    int id;                // 0 for a separator
    std::string_view text; // empty for a separator
    std::string_view key;  // accelerator in QKeySequence form, empty when none
    bool initiallyEnabled;
    bool initiallyChecked;
    // More keys for the same command, the ones users of other editors press
    // ("; " between two), in QKeySequence form. The menu shows them after the
    // item's own key, whatever its text says at the time.
    std::string_view alsoKeys = {};
    // What the status bar says while the item is highlighted; empty when the
    // label says it all.
    std::string_view help = {};
};

struct MenuPopupSpec {
    std::string_view title;
    std::span<const MenuItemSpec> items;
};

// The ten popups of the menu bar, in order.
std::span<const MenuPopupSpec> menuPopups();

// The row of a command id, or nullptr for an id the menu does not hold.
const MenuItemSpec* findMenuItem(int id);

// Index of the popup holding the command, computed as the menu numbers its
// commands: consecutive ids in menu order, the first popup counting eight more
// for the recent-file slots it holds at run time; a command added after that
// block by the popup that holds its row. -1 for any other id.
int commandPopup(int id);

// The commands that have a toolbar button, in toolbar order; 0 marks a separator.
std::span<const int> toolbarEntries();

// The right-click menus of the input and the output pane, in menu order; 0
// marks a separator. Each entry is the menu bar's command, in its state.
std::span<const int> inputPaneMenuEntries();
std::span<const int> outputPaneMenuEntries();

} // namespace ombrexa
