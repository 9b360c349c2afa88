#include "resources/CommandTable.h"

#include <gtest/gtest.h>

#include <set>

using namespace ombrexa;

TEST(CommandTable, HoldsEveryCommandOnceAndNumbersPopupsConsecutively) {
    std::set<int> ids;
    for (const auto& popup : menuPopups())
        for (const auto& item : popup.items) {
            if (item.id != 0) {
                EXPECT_TRUE(ids.insert(item.id).second) << item.id;
            }
        }
    // 84 ids, of which the eight recent-file slots have no row.
    EXPECT_EQ(ids.size(), 84u - 8u);
    struct Range {
        int first, last, popup;
    };
    const Range ranges[] = {{40001, 40018, 0}, {40019, 40032, 1}, {40033, 40044, 2},
                            {40045, 40057, 3}, {40058, 40062, 4}, {40063, 40067, 5},
                            {40068, 40070, 6}, {40071, 40073, 7}, {40074, 40075, 8},
                            {40076, 40079, 9}, {40081, 40082, 5}, {40083, 40084, 1}};
    for (const auto& r : ranges)
        for (int id = r.first; id <= r.last; ++id)
            EXPECT_EQ(commandPopup(id), r.popup) << id;
    EXPECT_EQ(commandPopup(40000), -1);
    EXPECT_EQ(commandPopup(40085), -1);
    EXPECT_EQ(findMenuItem(IdIndentAll)->key, "Ctrl+Shift+J");
    EXPECT_FALSE(findMenuItem(IdIndentAll)->help.empty());
    EXPECT_EQ(findMenuItem(IdNextError)->key, "F4");
    EXPECT_EQ(findMenuItem(IdPreviousError)->key, "Shift+F4");
    EXPECT_EQ(commandPopup(IdPrintPreview), 0);
}

TEST(CommandTable, ToolbarHasNineteenButtonsAndFourSeparators) {
    int buttons = 0, separators = 0;
    for (int id : toolbarEntries())
        (id == 0 ? separators : buttons)++;
    EXPECT_EQ(buttons, 19);
    EXPECT_EQ(separators, 4);
    EXPECT_EQ(findMenuItem(IdSend)->text, "&Envoyer\tCtrl+Ret");
    EXPECT_EQ(findMenuItem(IdInclude)->text, "&Inclure... \tCtrl+I");
}
