// The companion ombrexa-caml exporting source files as RTF.

#include "RtfFixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct TempFolder {
    TempFolder() {
        char name[] = "/tmp/ombrexa-rtf-XXXXXX";
        path = ::mkdtemp(name);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    std::string path;
};

// Runs ombrexa-caml with args; its exit status, and what it wrote on standard
// error (kept meanwhile in a file of this test's own, since tests run in parallel).
int runCompanion(const std::string& args, std::string& errors) {
    char name[] = "/tmp/ombrexa-rtf-stderr-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd >= 0) ::close(fd);
    const std::string errorsFile = name;
    const std::string command =
        std::string(OMBREXA_BIN_DIR) + "/ombrexa-caml rtf " + args + " 2>" + errorsFile;
    const int status = std::system(command.c_str());
    errors = readFile(errorsFile);
    std::remove(errorsFile.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(RtfCompanion, ExportsASourceFileBesideItOrWhereAsked) {
    TempFolder folder;
    const std::string source = folder.path + "/prog.ml";
    std::ofstream(source, std::ios::binary) << "let s = \"\\{}\"\nx";
    std::string errors;
    ASSERT_EQ(runCompanion(source, errors), 0) << errors;
    EXPECT_EQ(readFile(folder.path + "/prog.rtf"), fixture("escapes.rtf"));
    EXPECT_TRUE(errors.empty());

    // UTF-8 source, dark scheme, chosen output.
    const std::string utf8 = folder.path + "/accents.ml";
    std::ofstream(utf8, std::ios::binary) << "\"\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBD\"";
    ASSERT_EQ(runCompanion(utf8 + " -o " + folder.path + "/out.rtf", errors), 0) << errors;
    EXPECT_EQ(readFile(folder.path + "/out.rtf"), fixture("latin1-and-euro.rtf"));
    const std::string dark = folder.path + "/dark.ml";
    std::ofstream(dark, std::ios::binary) << "let x = 1";
    ASSERT_EQ(runCompanion("--dark " + dark, errors), 0) << errors;
    EXPECT_EQ(readFile(folder.path + "/dark.rtf"), fixture("dark.rtf"));
}

// A source of several pieces, read in pieces, gives the RTF its whole text
// gives through standard input, in each encoding the program detects.
TEST(RtfCompanion, ALargeSourceGivesTheSameRtfAsWhenReadWhole) {
    TempFolder folder;
    const std::string lines[] = {
        "let caf\xC3\xA9 = \"\xE2\x82\xAC\" (* ligne *);;\n",
        "let caf\xE9 = \"\x80\" (* ligne *);;\r\n",
        "let caf\x8E = 1 (* \x8F *);;\r\n",
        // A comment left open at the end of one piece runs into the next.
        "(* ouvert\nlet x = \"\xC3\xA9\" *) let y = 2;;\n",
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        std::string bytes;
        while (bytes.size() < 700000)
            bytes += line;
        const std::string source = folder.path + "/large.ml";
        std::ofstream(source, std::ios::binary) << bytes;
        std::string errors;
        ASSERT_EQ(runCompanion(source + " -o " + folder.path + "/pieces.rtf", errors), 0) << errors;
        ASSERT_EQ(runCompanion("- -o " + folder.path + "/whole.rtf < " + source, errors), 0)
            << errors;
        const std::string pieces = readFile(folder.path + "/pieces.rtf");
        EXPECT_GT(pieces.size(), bytes.size());
        EXPECT_TRUE(pieces == readFile(folder.path + "/whole.rtf"));
    }
}

TEST(RtfCompanion, FailuresSayWhyOnOneLineAndLeaveNoFile) {
    TempFolder folder;
    std::string errors;
    EXPECT_EQ(runCompanion(folder.path + "/absent.ml", errors), 1);
    EXPECT_EQ(errors, "ombrexa-caml rtf : impossible de lire « " + folder.path +
                          "/absent.ml » : Aucun fichier ou dossier de ce type\n");

    EXPECT_EQ(runCompanion(folder.path, errors), 1) << "a folder is not a source";
    EXPECT_NE(errors.find("impossible de lire"), std::string::npos);

    const std::string source = folder.path + "/a.ml";
    std::ofstream(source) << "let x = 1";
    EXPECT_EQ(runCompanion(source + " -o " + folder.path + "/missing/a.rtf", errors), 1);
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
    EXPECT_NE(errors.find("impossible d'écrire"), std::string::npos) << errors;

    // A folder in the output's place is refused, and nothing is left beside it.
    std::filesystem::create_directory(folder.path + "/taken.rtf");
    EXPECT_EQ(runCompanion(source + " -o " + folder.path + "/taken.rtf", errors), 1);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path))
        ++entries;
    EXPECT_EQ(entries, 2u) << "a.ml and the folder only";

    EXPECT_EQ(runCompanion("", errors), 2);
    EXPECT_EQ(errors, "ombrexa-caml rtf : fichier source manquant\n");
    EXPECT_EQ(runCompanion(source + " --bright", errors), 2);
    EXPECT_EQ(errors, "ombrexa-caml rtf : option inconnue « --bright »\n");
}

// The companion writes every character of the source: a zero byte is written
// and coloured as any other odd character (here compared with \x01), and the
// text after it follows; a UTF-8 byte-order mark is no character and is left out.
TEST(RtfCompanion, WritesEveryCharacterAndLeavesOutTheByteOrderMark) {
    TempFolder folder;
    const auto rtfOf = [&](const std::string& name, const std::string& bytes) {
        const std::string source = folder.path + "/" + name + ".ml";
        std::ofstream(source, std::ios::binary) << bytes;
        std::string errors;
        EXPECT_EQ(runCompanion(source, errors), 0) << errors;
        EXPECT_TRUE(errors.empty()) << errors;
        return readFile(folder.path + "/" + name + ".rtf");
    };
    std::string tail;
    for (int i = 0; i < 200; ++i)
        tail += "let x" + std::to_string(i) + " = \"caf\xC3\xA9\";;\n";
    const std::string withZero = rtfOf("zero", std::string("let s = \"a\0b\" in\n", 17) + tail);
    std::string withOddByte = rtfOf("odd", "let s = \"a\x01"
                                           "b\" in\n" +
                                               tail);
    ASSERT_EQ(std::count(withOddByte.begin(), withOddByte.end(), '\x01'), 1);
    std::replace(withOddByte.begin(), withOddByte.end(), '\x01', '\0');
    EXPECT_EQ(withZero, withOddByte);
    EXPECT_NE(withZero.find("x199"), std::string::npos);

    const std::string source = "let caf\xC3\xA9 = 1;;\n";
    EXPECT_EQ(rtfOf("marked", "\xEF\xBB\xBF" + source), rtfOf("plain", source));
}
