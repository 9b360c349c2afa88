/*
 * Runs the built ombrexa-caml command through the shell on files in a fresh temporary folder, and
 * reads its output, errors and exit status back from files. The cases check several things.
 * Indenting keeps each file's bytes and line ends, follows the options and rewrites in place
 * without changing permissions. What an indenter leaves alone is reported with status 1, and bad
 * usage is refused with status 2. Run as an unprivileged user, the command writes only where that
 * user may.
 */
#include "base/FileAccess.h"
#include "base/Unicode.h"
#include "tests/support/UnprivilegedWrites.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// `ombrexa-caml indent` run as users run it, on files in a folder of its own.
struct IndentCli : ::testing::Test {
    fs::path folder;

    void SetUp() override {
        // The process id and test name give each test of each run its own folder, and remove_all
        // clears anything an earlier run left there.
        folder = fs::temp_directory_path() /
                 ("ombrexa-indent-cli-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string write(const std::string& name, const std::string& bytes) {
        const fs::path path = folder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    struct Run {
        int status;
        std::string out;
        std::string err;
    };
    // Each run of indent goes through runCommandLine with no user, so it runs as the test
    // process's own user.
    Run run(const std::string& arguments) { return runCommandLine("indent " + arguments); }
    // `ombrexa-caml` with the arguments after it, run as the user given.
    Run runCommandLine(const std::string& arguments, const TestUser* user = nullptr) {
        const fs::path out = folder / "stdout", err = folder / "stderr";
        // Both streams go to files in the folder instead of pipes, so they are read only after the
        // command has ended.
        std::string command = std::string("'") + OMBREXA_BIN_DIR + "/ombrexa-caml' " + arguments +
                              " > '" + out.string() + "' 2> '" + err.string() + "'";
        // setpriv sets the real and effective user and group ids and clears the supplementary
        // groups, so permissions are checked as that user alone.
        if (user)
            command = "setpriv --reuid=" + std::to_string(user->uid) +
                      " --regid=" + std::to_string(user->gid) + " --clear-groups -- " + command;
        const int status = std::system(command.c_str());
        // A command ended by a signal gives status -1, which no case expects.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read(out), read(err)};
    }
    std::string quoted(const std::string& path) { return "'" + path + "'"; }
};

} // namespace

TEST_F(IndentCli, KeepsEncodingAndLineEndsByteForByte) {
    struct Case {
        const char* what;
        std::string input;
        std::string expected;
    };
    // With no options the expected output indents continued lines by three spaces. The non-ASCII
    // bytes of each encoding pass through unchanged, and text after the last ;; is indented too.
    const Case cases[] = {
        {"Latin-1 with CRLF and text after the last ;;",
         "(* caf\xe9 *)\r\nlet caf\xe9 x =\r\nx + 1;;\r\n\r\nlet y =\r\n  \"\xe9t\xe9\"\r\n",
         "(* caf\xe9 *)\r\nlet caf\xe9 x =\r\n   x + 1;;\r\n\r\nlet y =\r\n   \"\xe9t\xe9\"\r\n"},
        {"UTF-8 with mixed line ends", "let caf\xc3\xa9 =\n1;;\r\nlet l = [\r\n2 ] ;;",
         "let caf\xc3\xa9 =\n   1;;\r\nlet l = [\r\n      2];;"},
        {"Mac Roman", "let \x8e = (* \x8e *)\r1;;\r", "let \x8e = (* \x8e *)\r   1;;\r"},
        {"no final line end", "let x =\n1", "let x =\n   1"},
        {"blank lines and trailing blanks at the end", "x;;\n  \n\t\n", "x;;\n  \n\t\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Run r = run(quoted(write("a.ml", c.input)));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.expected);
        EXPECT_EQ(r.err, "");
    }
}

// A file that mixes CR LF, CR and LF keeps each line end as it stands, with
// either indenter, even inside one phrase: the result is the one of the same
// file with LF line ends, with the file's own line ends put back.
TEST_F(IndentCli, KeepsEachLineEndOfAMixedFile) {
    // Lists the line ends in order, taking CR LF as one end so that its LF is not counted again.
    const auto lineEnds = [](const std::string& text) {
        std::vector<std::string> ends;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n') ends.push_back("\n");
            if (text[i] != '\r') continue;
            const bool pair = i + 1 < text.size() && text[i + 1] == '\n';
            ends.push_back(pair ? "\r\n" : "\r");
            i += pair ? 1 : 0;
        }
        return ends;
    };
    // Turns CR LF and a lone CR into LF, giving the plain file that the mixed file's result is
    // compared against.
    const auto withLf = [](std::string text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
            out.push_back(text[i] == '\r' ? '\n' : text[i]);
        }
        return out;
    };
    // Mixes all three kinds of line end, several inside one phrase, including two CRs in a row
    // before a ;; on a line of its own.
    const std::string input =
        "let f x =\r\nlet y = x in\ry\n+ 1;;\r\n\nlet g =\n1\r\r;;\nlet h =\r2;;\r\n";
    for (const char* indenter : {"--caml-light", "--ocaml"}) {
        SCOPED_TRACE(indenter);
        const Run mixed = run(std::string(indenter) + " --unit 2 " + quoted(write("a.ml", input)));
        const Run plain =
            run(std::string(indenter) + " --unit 2 " + quoted(write("b.ml", withLf(input))));
        EXPECT_EQ(mixed.status, 0) << mixed.err;
        EXPECT_EQ(lineEnds(mixed.out), lineEnds(input));
        // The mixed output turned to LF must equal the plain file's output. The next check makes
        // sure indenting changed something, so the two cannot match by both being left as written.
        EXPECT_EQ(withLf(mixed.out), plain.out);
        EXPECT_NE(plain.out, withLf(input)) << "the phrases were indented";
    }
}

TEST_F(IndentCli, AppliesTheOptions) {
    const std::string file = write("a.ml", "let f x =\nmatch x with\n| 0 ->\nlet y = 1 in\ny;;\n");
    struct Case {
        const char* options;
        std::string expected;
    };
    // --unit 2 gives two spaces a level. --tabs gives a tab a level, and --indent-after-in adds
    // one after let ... in. With --indent-filters, Caml Light puts the | case one level under
    // match and its body two levels further.
    const Case cases[] = {
        {"--unit 2", "let f x =\n  match x with\n  | 0 ->\n    let y = 1 in\n    y;;\n"},
        {"--tabs --indent-after-in",
         "let f x =\n\tmatch x with\n\t| 0 ->\n\t\tlet y = 1 in\n\t\t\ty;;\n"},
        {"--caml-light --unit 4 --indent-filters",
         "let f x =\n    match x with\n        | 0 ->\n                let y = 1 in\n"
         "                y;;\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const Run r = run(std::string(c.options) + " " + quoted(file));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.expected);
    }
}

TEST_F(IndentCli, RewritesInPlaceKeepingThePermissions) {
    const std::string file = write("a.ml", "let x =\r\n1;;\r\n");
    ::chmod(file.c_str(), 0640);
    const std::string other = write("b.ml", "let y =\n   2;;\n");
    // -i rewrites each file and prints nothing. b.ml is already indented by three and stays the
    // same. Afterwards the folder holds the two files plus stdout and stderr, four entries in all.
    const Run r = run("-i --unit 3 " + quoted(file) + " " + quoted(other));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read(file), "let x =\r\n   1;;\r\n");
    EXPECT_EQ(read(other), "let y =\n   2;;\n");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mode 0640 set before the run must survive the rewrite.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // Nothing left beside the files.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 4);
}

// What an indenter could not do stays as it was written, and the place where it stopped is
// said after the file's name, line and column, with exit status 1.
TEST_F(IndentCli, WhatTheIndenterCannotDoIsKeptAndItsPlaceReported) {
    std::string deep = "let d =\n";
    for (int i = 0; i < 300; ++i)
        deep += "(";
    deep += "1";
    for (int i = 0; i < 300; ++i)
        deep += ")";
    deep += ";;";
    struct Case {
        const char* what;
        std::string options;
        std::string input;
        std::string output;
        std::string report;
    };
    const Case cases[] = {
        // The OCaml indenter refuses an unbalanced "end": that item stays as it
        // is and is reported with its line; the other items are indented.
        {"an item refused", "--ocaml --unit 2",
         "let x =\n1;;\n\nlet y =\n  2 end  ;;\nlet z =\n3;;\n",
         "let x =\n  1;;\n\nlet y =\n  2 end  ;;\nlet z =\n  3;;\n",
         ":5:5: élément de la ligne 4 laissé tel quel (construction non reconnue à la ligne 5, colonne 5)\n"},
        // The Caml Light indenter stops at the 257th bracket.
        {"a phrase too deep", "--caml-light --unit 2", "let x =\n1;;\n" + deep + "\nlet z =\n3;;\n",
         "let x =\n  1;;\nlet d =\n  " + deep.substr(8) + "\nlet z =\n  3;;\n",
         ":4:257: erreur d'indentation ligne 4, colonne 257\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = write("a.ml", c.input);
        const Run r = run(c.options + " " + quoted(file));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.output);
        // The report follows the file's path directly, as path:line:column: text.
        EXPECT_EQ(r.err, file + c.report);
    }
}

TEST_F(IndentCli, AStructSplitByTerminatorsIsIndentedAsOnePhrase) {
    // Alone, "module M = struct let x = 1;;" and "let y = 2 end;;" both fail to parse.
    const std::string file =
        write("m.ml", "module M = struct\nlet x = 1;;\nlet y = 2\nend;;\nlet z =\n1;;\n");
    const Run r = run("--ocaml --unit 2 " + quoted(file));
    EXPECT_EQ(r.status, 0) << r.err;
    // The inner items are indented two levels and end one level, as in one phrase across the ;;.
    EXPECT_EQ(r.out, "module M = struct\n    let x = 1;;\n    let y = 2\n  end;;\nlet z =\n  1;;\n");
    EXPECT_EQ(r.err, "");
}

// A file without ";;": a construct the indenter cannot read costs only its own item, with
// the line where it stands, on standard output and in place alike.
TEST_F(IndentCli, AnOCamlItemTheIndenterRefusesCostsOnlyItself) {
    const std::string text = "let x =\n1\n\nlet y = (2 +)\nlet z =\n3\n"
                             "module M = struct\nlet a = 1;;\nlet b = 2\nend\n";
    const std::string indented = "let x =\n  1\n\nlet y = (2 +)\nlet z =\n  3\n"
                                 "module M = struct\n    let a = 1;;\n    let b = 2\n  end\n";
    const std::string file = write("a.ml", text);
    const Run r = run("--ocaml --unit 2 " + quoted(file));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, indented);
    EXPECT_NE(r.err.find(file + ":4:13: élément de la ligne 4 laissé tel quel "
                                  "(construction non reconnue à la ligne 4, colonne 13)"),
              std::string::npos)
        << r.err;
    // Rewriting in place gives the same text and the same status 1.
    const Run inPlace = run("--ocaml --unit 2 -i " + quoted(file));
    EXPECT_EQ(inPlace.status, 1);
    EXPECT_EQ(read(file), indented);
}

TEST_F(IndentCli, RefusesBadUsageAndUnreadableFiles) {
    const std::string file = write("a.ml", "x;;\n");
    struct Case {
        std::string arguments;
        int status;
    };
    // Usage errors exit with 2: no file, a unit of 0, 17, a negative value, a value too large or
    // not a number, --unit with no value, --tabs beside --unit, or an unknown option. A missing
    // file, a folder or a file holding a NUL byte exits with 1.
    const Case cases[] = {
        {"", 2},
        {"--unit 0 " + quoted(file), 2},
        {"--unit 17 " + quoted(file), 2},
        {"--unit -3 " + quoted(file), 2},
        {"--unit 2147483647 " + quoted(file), 2},
        {"--unit 99999999999 " + quoted(file), 2},
        {"--unit x " + quoted(file), 2},
        {"--unit", 2},
        {"--tabs --unit 2 " + quoted(file), 2},
        {"--frobnicate " + quoted(file), 2},
        {quoted((folder / "missing.ml").string()), 1},
        {quoted(folder.string()), 1},
        {quoted(write("nul.ml", std::string("let x =\n1;;\0", 13))), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Run r = run(c.arguments);
        EXPECT_EQ(r.status, c.status);
        EXPECT_FALSE(r.err.empty());
    }
    // The refused file with its NUL byte is left byte for byte as it was.
    EXPECT_EQ(read(folder / "nul.ml"), std::string("let x =\n1;;\0", 13));
}

// Rewriting a file in place and exporting onto one follow the rules of the
// window's save: they once rewrote a read-only file, cut a link off its
// target and took another user's file over, all with exit status 0.
TEST_F(IndentCli, WritesOnlyWhereTheUserMayKeepingLinksOwnersAndModes) {
    using namespace unprivileged;
    std::string why;
    const std::optional<TestUser> user = unprivilegedUser(why);
    // Without a usable unprivileged user the test is skipped, with the reason unprivilegedUser
    // gave.
    if (!user) GTEST_SKIP() << why;
    // The other user runs the command inside this folder, so it must be readable and searchable by
    // all.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    const std::string source = write("source.ml", oldText);
    ASSERT_EQ(::chmod(source.c_str(), 0644), 0);
    // This export, made as the test's own user, gives the bytes each successful export by the
    // other user must produce.
    const Run reference = runCommandLine("rtf " + quoted(source) + " -o " +
                                         quoted((folder / "reference.rtf").string()));
    ASSERT_EQ(reference.status, 0) << reference.err;

    struct Command {
        const char* name;
        std::string (*arguments)(const std::string& target, const std::string& source);
        std::string newBytes;
    };
    const Command commands[] = {
        {"indent",
         [](const std::string& target, const std::string&) { return "indent -i '" + target + "'"; },
         "let x =\n   1;;\n"},
        {"rtf",
         [](const std::string& target, const std::string& source) {
             return "rtf '" + source + "' -o '" + target + "'";
         },
         read(folder / "reference.rtf")},
    };
    // Numbers a fresh subfolder for each case of each command, so no case sees another's files.
    int place = 0;
    for (const Command& command : commands) {
        for (const WriteCase& c : writeCases()) {
            SCOPED_TRACE(std::string(command.name) + ", " + c.what);
            const fs::path target = c.layOut(folder / std::to_string(++place), *user);
            const Scene before = sceneOf(target);
            const Run r = runCommandLine(command.arguments(target.string(), source), &*user);
            // expectOutcome compares the target before and after with what the case allows, given
            // the bytes a successful write puts there.
            expectOutcome(c, before, sceneOf(target), command.newBytes);
            if (c.error == 0) {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(r.err, "");
            } else {
                // A refused write exits with 1, and the error names the command, the target and
                // the French reason for the case's error.
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(r.err, "ombrexa-caml " + std::string(command.name) +
                                     " : impossible d'écrire « " + target.string() + " » : " +
                                     ombrexa::utf16ToUtf8(ombrexa::reasonText(c.error)) + "\n");
            }
        }
    }
}
