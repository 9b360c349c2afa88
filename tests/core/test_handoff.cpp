/*
 * Checks the hand-off text. formatHandOff ends each path with CR LF. parseHandOff reads the paths
 * back, splitting at CR, LF or CR LF and stopping at the first empty line. parseHandOffNumber
 * accepts only a plain positive decimal number below a bound.
 */
#include "app/core/HandOff.h"

#include <gtest/gtest.h>

using namespace ombrexa;

TEST(HandOff, PathsRoundTripInOrderAndStopAtAnEmptyLine) {
    const std::vector<std::string> paths = {"/home/élève/a.ml", "/tmp/b c.ml"};
    const std::string written = formatHandOff(paths);
    EXPECT_EQ(written, "/home/élève/a.ml\r\n/tmp/b c.ml\r\n");
    EXPECT_EQ(parseHandOff(written), paths);
    // The empty line after /a.ml ends the list, so /b.ml is not returned.
    EXPECT_EQ(parseHandOff("/a.ml\n\n/b.ml\n"), std::vector<std::string>{"/a.ml"});
    EXPECT_EQ(parseHandOff("/a.ml\r/b.ml"), (std::vector<std::string>{"/a.ml", "/b.ml"}));
    EXPECT_TRUE(parseHandOff("").empty());
}

TEST(HandOff, OnlyAPlainNumberIsANotification) {
    struct Case {
        std::string line;
        std::optional<unsigned long> n;
    };
    const std::vector<Case> cases = {
        {"1\n", 1},
        {"42", 42},
        {"1000000\n", 1000000},
        {"0\n", std::nullopt},
        {"-1\n", std::nullopt},
        {"../x\n", std::nullopt},
        {"1/../../etc\n", std::nullopt},
        {"", std::nullopt},
        {"12a\n", std::nullopt},
        {"99999999\n", std::nullopt},
        {" 3\n", std::nullopt},
    };
    // 1000000 is accepted and 99999999 refused, so the bound lies between them. A leading space or
    // a trailing letter also refuses the line.
    for (const auto& c : cases)
        EXPECT_EQ(parseHandOffNumber(c.line), c.n) << c.line;
}
