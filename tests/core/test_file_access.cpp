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
