#include "base/FileAccess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string_view>
#include <vector>

using namespace ombrexa;

namespace fs = std::filesystem;

namespace {

struct FileAccess : ::testing::Test {
    fs::path folder;
    void SetUp() override {
        char name[] = "/tmp/ombrexa-files-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        folder = name;
    }
    void TearDown() override { fs::remove_all(folder); }
    std::string path(const char* name) const { return (folder / name).string(); }
};

} // namespace

TEST_F(FileAccess, ReadsRegularFilesOnlyAndWithinTheLimit) {
    std::ofstream(path("plain.ml"), std::ios::binary) << std::string("let x\0y", 7);
    ASSERT_EQ(::mkfifo(path("pipe.ml").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", path("zero.ml"));
    fs::create_directory(path("folder.ml"));
    std::ofstream(path("big.ml"), std::ios::binary) << std::string(100, 'a');

    struct Case {
        const char* name;
        std::size_t limit;
        int error;
        std::string bytes;
    };
    const std::vector<Case> cases{
        {"plain.ml", 1000, 0, std::string("let x\0y", 7)},
        {"pipe.ml", 1000, FileResult::NotARegularFile, "kept"},
        {"zero.ml", 1000, FileResult::NotARegularFile, "kept"},
        {"folder.ml", 1000, FileResult::NotARegularFile, "kept"},
        {"big.ml", 99, FileResult::TooLarge, "kept"},
        {"big.ml", 100, 0, std::string(100, 'a')},
        {"missing.ml", 1000, ENOENT, "kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.limit));
        std::string bytes = "kept";
        const FileResult result = readRegularFile(path(c.name), bytes, c.limit);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(bool(result), c.error == 0);
        EXPECT_EQ(bytes, c.bytes);
        // Read in pieces, the same files are refused for the same reasons.
        std::string pieces;
        const FileResult inPieces = readRegularFileInPieces(
            path(c.name), 8, 1, [&](int, std::string_view piece) { pieces += piece; }, c.limit);
        EXPECT_EQ(inPieces.error, c.error);
        EXPECT_EQ(pieces, c.error == 0 ? c.bytes : "");
    }
}

// Each pass hands the whole file over, in pieces that end at a line end (a
// longer line is a longer piece) or at the end of the file.
TEST_F(FileAccess, PiecesEndAtLineEndsAndEachPassHasTheWholeFile) {
    const std::string lines = "une\r\ndeux\ntrois tr\xC3\xA8s longue\n\nquatre";
    std::ofstream(path("lines.ml"), std::ios::binary) << lines;
    for (const std::size_t pieceBytes : {std::size_t(1), std::size_t(6), std::size_t(1000)}) {
        SCOPED_TRACE(pieceBytes);
        std::vector<std::string> passes[2];
        const FileResult result = readRegularFileInPieces(
            path("lines.ml"), pieceBytes, 2,
            [&](int pass, std::string_view piece) { passes[pass].emplace_back(piece); });
        ASSERT_TRUE(result);
        for (const std::vector<std::string>& pieces : passes) {
            std::string whole;
            for (std::size_t k = 0; k < pieces.size(); ++k) {
                whole += pieces[k];
                EXPECT_FALSE(pieces[k].empty());
                if (k + 1 < pieces.size()) {
                    EXPECT_EQ(pieces[k].back(), '\n') << pieces[k];
                }
            }
            EXPECT_EQ(whole, lines);
        }
        // A piece runs to the last line end of what was read; one larger
        // than the file holds it whole.
        EXPECT_EQ(passes[0].size(), pieceBytes == 1000 ? 1u : 2u);
    }
}

// Running short of memory while reading is a failure to report, never the
// end of the program: a child with little address space reads a file larger
// than it can hold.
TEST_F(FileAccess, MemoryExhaustionIsReportedNotFatal) {
    const std::string big = path("big.ml");
    {
        std::ofstream(big, std::ios::binary).put('a');
        fs::resize_file(big, 200u << 20); // sparse
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{96u << 20, 96u << 20};
        ::setrlimit(RLIMIT_AS, &limit);
        std::string bytes;
        const FileResult result = readRegularFile(big, bytes, std::size_t(1) << 30);
        ::_exit(result.error == ENOMEM ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(FileMessages, HeadlinePathAndReasonInFrench) {
    EXPECT_EQ(fileFailureMessage(u"Impossible d'enregistrer le fichier!", "/home/é/a.ml", EACCES),
              u"Impossible d'enregistrer le fichier!\n/home/é/a.ml\nPermission non accordée");
    EXPECT_EQ(reasonText(ENOSPC), u"Plus de place sur le disque");
    EXPECT_EQ(reasonText(EROFS), u"Système de fichiers en lecture seule");
    EXPECT_EQ(reasonText(FileResult::NotARegularFile), u"Ce n'est pas un fichier ordinaire");
    // An error without a French text still says something specific.
    EXPECT_NE(reasonText(ECHILD).find(u"10"), std::u16string::npos);
}
