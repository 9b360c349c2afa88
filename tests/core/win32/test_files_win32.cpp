// The Windows file layer: the safe write (owner-only, atomic, published under
// the first free number), reading plain files only, locks and moves that never
// replace. The POSIX counterparts are test_safe_write.cpp and
// test_file_access.cpp.
#include "base/FileAccess.h"
#include "base/SafeWrite.h"
#include "base/SystemFiles.h"
#include "base/SystemFolders.h"
#include "base/FileDescriptor.h"
#include "tests/core/OwnerOnlyCheck.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace ombrexa;

namespace fs = std::filesystem;

namespace {

// Each test works in its own folder, named by process id and test name, cleared first of anything
// a previous run left.
struct WindowsFiles : ::testing::Test {
    fs::path folder;
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("ombrexa-files-" + std::to_string(GetCurrentProcessId()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ignored;
        // The read-only file made by one test gets write permission back so remove_all can delete
        // it; errors are ignored so teardown never throws.
        fs::permissions(folder / "readonly.ml", fs::perms::owner_all, ignored);
        fs::remove_all(folder, ignored);
    }
    // UTF-8, as the program holds paths (a path's string() is the code page's).
    std::string path(const std::string& name) const {
        // Built from the UTF-8 form of the folder and joined with a backslash, so non-ASCII names
        // reach the code under test as UTF-8.
        const std::u8string base = folder.u8string();
        return std::string(base.begin(), base.end()) + "\\" + name;
    }
    std::string read(const std::string& name) const {
        std::ostringstream all;
        all << std::ifstream(folder / name, std::ios::binary).rdbuf();
        return all.str();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder))
        {
            // The names as the program holds them: UTF-8.
            const std::u8string name = entry.path().filename().u8string();
            found.emplace_back(name.begin(), name.end());
        }
        // Sorted so comparisons do not depend on directory order.
        std::sort(found.begin(), found.end());
        return found;
    }
};

// A rename hook that always fails with EACCES, installed in WriteCalls to make the final move of a
// safe write fail.
int failingRename(const char*, const char*) {
    errno = EACCES;
    return -1;
}

} // namespace

TEST_F(WindowsFiles, SafeWritesReplaceWholeOwnerOnlyAndLeaveNoTemporary) {
    std::ofstream(folder / "prefs.txt", std::ios::binary) << "old";
    ASSERT_TRUE(writeFileSafely(path("prefs.txt"), "new\r\n", WriteOptions::ownerOnly({})));
    EXPECT_EQ(read("prefs.txt"), "new\r\n");
    // The ownerOnly options leave the file reachable by the user alone.
    EXPECT_TRUE(reachableByOwnerAlone(path("prefs.txt")));
    // A user's document, written where the name is "é" in wide characters.
    ASSERT_TRUE(writeFileSafely(path("\xC3\xA9l\xC3\xA8ve.ml"), "let x = 1;;"));
    // The listing gives the name back byte for byte, so the UTF-8 path came through the
    // wide-character file calls intact.
    EXPECT_EQ(names(), (std::vector<std::string>{"prefs.txt", "\xC3\xA9l\xC3\xA8ve.ml"}));
    // It takes the folder's rules, which let others read it.
    EXPECT_FALSE(reachableByOwnerAlone(path("\xC3\xA9l\xC3\xA8ve.ml")));

    // The move fails: the old file stays whole and the temporary goes.
    const WriteCalls saved = WriteCalls::current();
    WriteCalls::current().rename = failingRename;
    const WriteResult failed = writeFileSafely(path("prefs.txt"), "lost");
    WriteCalls::current() = saved;
    EXPECT_EQ(failed.error, EACCES);
    EXPECT_EQ(read("prefs.txt"), "new\r\n");
    // Still two names: the temporary written before the failed move was removed.
    EXPECT_EQ(names().size(), 2u);
}

TEST_F(WindowsFiles, DocumentsAreRefusedWhereWritingWouldBe) {
    std::ofstream(folder / "readonly.ml") << "kept";
    fs::permissions(folder / "readonly.ml", fs::perms::owner_read | fs::perms::group_read |
                                                fs::perms::others_read);
    fs::create_directory(folder / "folder.ml");
    // A read-only document is refused with EACCES and keeps its contents; a folder under a
    // document's name is refused as not a regular file.
    EXPECT_EQ(writeFileSafely(path("readonly.ml"), "x").error, EACCES);
    EXPECT_EQ(read("readonly.ml"), "kept");
    EXPECT_EQ(writeFileSafely(path("folder.ml"), "x").error, FileResult::NotARegularFile);
    // Neither refusal left a temporary behind.
    EXPECT_EQ(names(), (std::vector<std::string>{"folder.ml", "readonly.ml"}));
}

TEST_F(WindowsFiles, PublishingTakesTheFirstFreeNumberAndReplacesNothing) {
    std::ofstream(folder / "handoff1") << "someone else's";
    // handoff1 is taken, so the first publish gets 2 and the second 3; the taken name is never
    // replaced.
    const WriteResult first = writeFileSafely(path("handoff"), "a", WriteOptions::publishing(path("handoff.tmp")));
    const WriteResult second = writeFileSafely(path("handoff"), "b", WriteOptions::publishing(path("handoff.tmp")));
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(first.number, 2u);
    EXPECT_EQ(second.number, 3u);
    EXPECT_EQ(read("handoff1"), "someone else's");
    EXPECT_EQ(read("handoff2"), "a");
    EXPECT_EQ(read("handoff3"), "b");
    EXPECT_TRUE(reachableByOwnerAlone(path("handoff2")));
}

TEST_F(WindowsFiles, ReadsRegularFilesOnlyAndWithinTheLimit) {
    std::ofstream(folder / "plain.ml", std::ios::binary) << std::string("let x\0y\r\n", 9);
    fs::create_directory(folder / "folder.ml");
    std::ofstream(folder / "big.ml", std::ios::binary) << std::string(100, 'a');
    struct Case {
        const char* name;
        std::size_t limit;
        int error;
        std::string bytes;
    };
    // The limit is inclusive: 100 bytes pass a limit of 100 and fail one of 99. Every failure
    // leaves the output string as it was; the NUL and CRLF of plain.ml come back unchanged.
    const Case cases[] = {
        {"plain.ml", 1000, 0, std::string("let x\0y\r\n", 9)},
        {"folder.ml", 1000, FileResult::NotARegularFile, "kept"},
        {"big.ml", 99, FileResult::TooLarge, "kept"},
        {"big.ml", 100, 0, std::string(100, 'a')},
        {"missing.ml", 1000, ENOENT, "kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.limit));
        std::string bytes = "kept";
        EXPECT_EQ(readRegularFile(path(c.name), bytes, c.limit).error, c.error);
        EXPECT_EQ(bytes, c.bytes);
    }
}

TEST_F(WindowsFiles, LocksAndMovesNeverTakeWhatAnotherHolds) {
    FileDescriptor first(openLockFile(path(".lock")));
    // Two descriptors on one lock file: while the first holds the exclusive lock the second fails
    // with EWOULDBLOCK, and closing the first frees it.
    FileDescriptor second(openLockFile(path(".lock")));
    ASSERT_GE(first.get(), 0);
    ASSERT_GE(second.get(), 0);
    EXPECT_EQ(tryLockExclusive(first.get()), 0);
    EXPECT_EQ(tryLockExclusive(second.get()), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    first.close();
    EXPECT_EQ(tryLockExclusive(second.get()), 0);

    std::ofstream(folder / "a") << "a";
    std::ofstream(folder / "b") << "b";
    // renameNoReplace refuses an existing target with EEXIST and leaves it intact, then moves to a
    // free name.
    EXPECT_EQ(renameNoReplace(path("a"), path("b")), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(read("b"), "b");
    EXPECT_EQ(renameNoReplace(path("a"), path("c")), 0);
    EXPECT_EQ(read("c"), "a");

    FileDescriptor own(openForReading(path("c")));
    FileFacts facts;
    ASSERT_TRUE(readFileFacts(own.get(), facts));
    EXPECT_TRUE(facts.regular);
    EXPECT_TRUE(facts.ownedByUser);
    EXPECT_EQ(facts.size, 1u);

    const std::string owned = path("owned");
    ASSERT_TRUE(makeOwnerOnlyFolder(owned));
    // Asking again for a folder already there still succeeds.
    ASSERT_TRUE(makeOwnerOnlyFolder(owned)); // standing there already
    EXPECT_TRUE(reachableByOwnerAlone(owned));
}
