/*
 * Tests the type check: reading `.annot` type blocks into spans and finding the innermost span at
 * a byte, and reading compiler output into the first error located in the source. It also runs
 * `checkText` with the real `ocamlc`, skipping where that is absent, and drives `BackgroundCheck`,
 * where a new start cancels the run under way and `take` gives each outcome once. All positions
 * are byte offsets into the checked text.
 */
#include "toplevel/core/TypeCheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

using namespace ombrexa;

namespace {

// `command -v` runs through the shell, which returns 0 only when `ocamlc` is on the path.
bool haveOcamlc() {
    return std::system("command -v ocamlc >/dev/null 2>&1") == 0;
}

// Each location gives file, line, line-start offset and byte offset, so "a.ml" 1 0 8 … 1 0 9
// becomes `{8, 9}`. Spans come out ordered by start. `ident` and `call` blocks yield nothing.
// Multi-line types are joined with single spaces, and escaped quotes in file names are read
// through.
TEST(AnnotTypes, typeBlocksInOrderWithTheEnclosingSpanFirst) {
    const std::string annot = "\"a.ml\" 1 0 8 \"a.ml\" 1 0 9\n"
                              "type(\n  int\n)\n"
                              "ident(\n  def x \"a.ml\" 2 10 10 \"a.ml\" 0 0 -1\n)\n"
                              "\"a.ml\" 1 0 4 \"a.ml\" 1 0 5\n"
                              "type(\n  int\n)\n"
                              "\"a.ml\" 1 0 0 \"a.ml\" 1 0 9\n"
                              "call(\n  stack\n)\n"
                              "\"my \\\"odd\\\" file.ml\" 1 0 0 \"a.ml\" 1 0 9\n"
                              "type(\n  ('a -> 'b) ->\n  'a list -> 'b list\n)\n"
                              "\"a.ml\" 1 0 3 broken\n"
                              "type(\n  lost\n)\n";
    const std::vector<TypeSpan> types = parseAnnotTypes(annot);
    // The last block's location is unreadable: the type of the block before
    // does not stand for it.
    EXPECT_EQ(types, (std::vector<TypeSpan>{{0, 9, "('a -> 'b) -> 'a list -> 'b list"},
                                            {4, 5, "int"},
                                            {8, 9, "int"}}));
    // At 4 both `{0,9}` and `{4,5}` contain the byte, and the narrower span wins. The end is
    // inclusive, so 5 still falls in `{4,5}`. At 10, past every span, the answer is null.
    EXPECT_EQ(innermostTypeAt(types, 4)->type, "int");
    EXPECT_EQ(innermostTypeAt(types, 5)->type, "int"); // just after the name
    EXPECT_EQ(innermostTypeAt(types, 6)->type, "('a -> 'b) -> 'a list -> 'b list");
    EXPECT_EQ(innermostTypeAt(types, 10), nullptr);
    EXPECT_TRUE(parseAnnotTypes("").empty());
}

TEST(CheckErrors, locateTheFirstErrorInTheSource) {
    const std::string source = "let a = 1;;\nlet x = 1 + \"a\";;\nlet y =\n  (1 +\n  2;;\n";
    struct Case {
        std::string output;
        std::optional<CheckError> expected;
    } cases[] = {
        {"File \"/tmp/x/c.ml\", line 2, characters 12-15:\n"
         "Error: This expression has type string but an expression was expected of type\n"
         "         int\n",
         CheckError{24, 27,
                    "This expression has type string but an expression was expected of type int"}},
        // The default style shows the line under the location.
        {"File \"c.ml\", line 2, characters 12-15:\n2 | let x = 1 + \"a\";;\n"
         "                ^^^\nError: Unbound value z\n",
         CheckError{24, 27, "Unbound value z"}},
        {"File \"c.ml\", lines 4-5, characters 2-5:\nError: Syntax error: ')' expected\n"
         "File \"c.ml\", line 4, characters 2-3:\n  This '(' might be unmatched\n",
         CheckError{40, 50, "Syntax error: ')' expected"}},
        // A warning before the error is passed over.
        {"File \"c.ml\", line 1, characters 4-5:\nWarning 32: unused value a.\n"
         "File \"c.ml\", line 2, characters 8-9:\nError: boom\n",
         CheckError{20, 21, "boom"}},
        {"File \"c.ml\", line 1, characters 4-5:\nWarning 32: unused value a.\n", std::nullopt},
        {"", std::nullopt},
        // A location past the text is kept within it.
        {"File \"c.ml\", line 40, characters 0-3:\nError: far\n",
         CheckError{source.size(), source.size(), "far"}},
    };
    for (const Case& c : cases) EXPECT_EQ(parseCheckError(c.output, source), c.expected) << c.output;
}

// A compiler that cannot be started gives an outcome with `ran` false rather than an error.
TEST(CheckText, theRealCompilerGivesTypesAndTheFirstError) {
    if (!haveOcamlc()) GTEST_SKIP() << "ocamlc is not installed";
    std::atomic<bool> cancelled{false};
    const std::string good = "let fact n = if n = 0 then 1 else n * 2;;\nlet s = string_of_int (fact 3);;\n";
    CheckOutcome outcome = checkText("ocamlc", good, cancelled);
    ASSERT_TRUE(outcome.ran);
    EXPECT_FALSE(outcome.error);
    ASSERT_NE(innermostTypeAt(outcome.types, good.find("fact")), nullptr);
    EXPECT_EQ(innermostTypeAt(outcome.types, good.find("fact"))->type, "int -> int");
    EXPECT_EQ(innermostTypeAt(outcome.types, good.find("s ="))->type, "string");

    const std::string bad = "let x = 1;;\nlet y = x + \"a\";;\n";
    outcome = checkText("ocamlc", bad, cancelled);
    ASSERT_TRUE(outcome.ran);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->start, bad.find("\"a\""));
    EXPECT_NE(outcome.error->message.find("type string"), std::string::npos);

    const CheckOutcome missing = checkText("/nonexistent/ocamlc", good, cancelled);
    EXPECT_FALSE(missing.ran);
}

// Starting a toplevel sets OCAMLLIB to its installation's library in the
// program's environment; the compiler still reads its own.
TEST(CheckText, theCompilerKeepsItsOwnLibraryWhateverTheToplevelSet) {
    // `OCAMLLIB` and `CAMLLIB` are pointed at a missing folder, and the check must still type
    // `List.length`.
    if (!haveOcamlc()) GTEST_SKIP() << "ocamlc is not installed";
    ::setenv("OCAMLLIB", "/nonexistent/lib/ocaml", 1);
    ::setenv("CAMLLIB", "/nonexistent/lib/ocaml", 1);
    std::atomic<bool> cancelled{false};
    const CheckOutcome outcome = checkText("ocamlc", "let n = List.length [1];;\n", cancelled);
    ::unsetenv("OCAMLLIB");
    ::unsetenv("CAMLLIB");
    ASSERT_TRUE(outcome.ran);
    EXPECT_FALSE(outcome.error) << outcome.error->message;
    ASSERT_NE(innermostTypeAt(outcome.types, 4), nullptr);
    EXPECT_EQ(innermostTypeAt(outcome.types, 4)->type, "int");
}

// `TMPDIR` points at a fresh folder. A completed run and a run cancelled before it starts, which
// reports `ran` false, must both leave that folder empty.
TEST(CheckText, leavesNoTemporaryFolderBehind) {
    if (!haveOcamlc()) GTEST_SKIP() << "ocamlc is not installed";
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("check-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ::setenv("TMPDIR", folder.c_str(), 1);
    std::atomic<bool> cancelled{false};
    EXPECT_TRUE(checkText("ocamlc", "let x = 1;;\n", cancelled).ran);
    cancelled = true;
    EXPECT_FALSE(checkText("ocamlc", "let x = 1;;\n", cancelled).ran);
    ::unsetenv("TMPDIR");
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    std::filesystem::remove_all(folder);
}

// The second start cancels the first run, counted once. The outcome taken belongs to the second
// text, which has no error, unlike the first. `take` is polled every 10 ms for up to 1000 tries,
// and after `cancel` nothing runs and nothing is left to take.
TEST(BackgroundCheck, aNewStartCancelsTheRunUnderWayAndGivesOnlyTheLastOutcome) {
    if (!haveOcamlc()) GTEST_SKIP() << "ocamlc is not installed";
    BackgroundCheck check("ocamlc");
    check.start("let a = 1 + \"first\";;\n");
    EXPECT_TRUE(check.running());
    check.start("let b = 2;;\n");
    EXPECT_EQ(check.cancelledRuns(), 1u);
    std::optional<CheckOutcome> outcome;
    for (int k = 0; k < 1000 && !outcome; ++k) {
        outcome = check.take();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->ran);
    EXPECT_FALSE(outcome->error);
    EXPECT_FALSE(check.take()); // given once
    check.start("let c = 3;;\n");
    check.cancel();
    EXPECT_FALSE(check.running());
    EXPECT_FALSE(check.take());
}

} // namespace
