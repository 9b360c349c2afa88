#include "app/core/CommandRoute.h"
#include "resources/CommandTable.h"

#include <gtest/gtest.h>

using namespace ombrexa;

namespace {

int rowsHolding(int id) {
    int rows = 0;
    for (const CommandRoute& route : commandRoutes())
        rows += route.first <= id && id <= route.last;
    return rows;
}

} // namespace

// Every command of the menu, and every recent-file slot, has one row: a second
// row would run twice or be shadowed, a missing one would do nothing at all.
TEST(CommandRoute, EveryCommandHasExactlyOneRowAndNothingElseHasOne) {
    for (const auto& popup : menuPopups()) {
        for (const auto& item : popup.items) {
            if (item.id != 0) {
                EXPECT_EQ(rowsHolding(item.id), 1) << item.id;
            }
        }
    }
    for (int id = IdRecentFirst; id <= IdRecentLast; ++id) {
        EXPECT_EQ(rowsHolding(id), 1) << id;
        EXPECT_EQ(commandRoute(id)->role, CommandRole::Frame) << id;
    }
    for (const CommandRoute& route : commandRoutes()) {
        EXPECT_LE(route.first, route.last);
        EXPECT_GE(route.first, FirstCommandId);
        EXPECT_LE(route.last, LastCommandId);
    }
    EXPECT_FALSE(commandRoute(FirstCommandId - 1));
    EXPECT_FALSE(commandRoute(LastCommandId + 1));
}
