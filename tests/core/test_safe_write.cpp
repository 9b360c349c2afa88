#include "base/SafeWrite.h"
#include "tests/support/BrokenWrites.h"
#include "tests/support/UnprivilegedWrites.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace ombrexa;

namespace {

namespace fs = std::filesystem;

struct SafeWrite : ::testing::Test {
    fs::path folder;

    void SetUp() override {
        char name[] = "/tmp/ombrexa-safe-write-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        folder = name;
    }
    void TearDown() override {
        WriteCalls::current() = WriteCalls::system();
        fs::remove_all(folder);
    }

    std::string path(const std::string& name) const { return (folder / name).string(); }
    void put(const std::string& name, const std::string& bytes) {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string bytesOf(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        if (!in) return "<none>";
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

} // namespace

// Whatever call fails, under whichever rule, the old file stays as it was and
// no temporary is left beside it.
TEST_F(SafeWrite, AFailedCallLeavesTheOldFileAndNoTemporary) {
    struct Rule {
        const char* name;
        WriteOptions options;
    };
    const std::vector<Rule> rules{
        {"document", WriteOptions{}},
        {"owner only", WriteOptions::ownerOnly(path("f.ml.tmp"))},
    };
    for (const Rule& rule : rules) {
        for (const WriteFailure& failure : writeFailures()) {
            SCOPED_TRACE(std::string(rule.name) + ", " + failure.name);
            put("f.ml", "old text\n");
            WriteCalls::current() = WriteCalls::system();
            failure.breakCall(WriteCalls::current());
            const WriteResult result = writeFileSafely(path("f.ml"), "new text\n", rule.options);
            WriteCalls::current() = WriteCalls::system();
            EXPECT_FALSE(result);
            EXPECT_GT(result.error, 0) << "the system's reason is passed on";
            EXPECT_EQ(bytesOf("f.ml"), "old text\n");
            EXPECT_EQ(entries(), std::vector<std::string>{"f.ml"});
        }
        SCOPED_TRACE(rule.name);
        EXPECT_TRUE(writeFileSafely(path("f.ml"), "new text\n", rule.options));
        EXPECT_EQ(bytesOf("f.ml"), "new text\n");
        EXPECT_EQ(entries(), std::vector<std::string>{"f.ml"});
    }
}

// A published file takes the first free number and never replaces a file that
// holds it already; the leftover of an earlier run under the temporary's name
// does not stop it.
TEST_F(SafeWrite, PublishingTakesTheFirstFreeNumberAndReplacesNothing) {
    put("1", "first");
    put("3", "third");
    put(".part", "left by a run that was stopped");
    const WriteOptions options = WriteOptions::publishing(path(".part"));
    const std::string stem = folder.string() + "/";

    const WriteResult second = writeFileSafely(stem, "second", options);
    ASSERT_TRUE(second);
    EXPECT_EQ(second.number, 2u);
    const WriteResult fourth = writeFileSafely(stem, "fourth", options);
    ASSERT_TRUE(fourth);
    EXPECT_EQ(fourth.number, 4u);

    EXPECT_EQ(entries(), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(bytesOf("1"), "first");
    EXPECT_EQ(bytesOf("2"), "second");
    EXPECT_EQ(bytesOf("3"), "third");
    EXPECT_EQ(bytesOf("4"), "fourth");
    struct stat info {};
    ASSERT_EQ(::stat(path("2").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// Another owner's file is rewritten in place. When that fails half-way the
// file is damaged, and the temporary is the one whole copy of the new text:
// it stays, under a name the next save does not sweep away, and the result
// names it.
TEST_F(SafeWrite, AFailedRewriteInPlaceKeepsTheWholeNewText) {
    std::string why;
    const std::optional<TestUser> user = unprivilegedUser(why);
    if (!user) GTEST_SKIP() << why;
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    put("f.ml", "let old_text = 1;;\n");
    ASSERT_EQ(::chmod(path("f.ml").c_str(), 0666), 0);
    static const std::string newText = "let new_text = 2;;\n";

    const int error = runAsUser(*user, [&] {
        // The temporary takes the text in one call; the file itself gets half
        // of it, then the disk is full.
        WriteCalls::current().write = [](int fd, const void* data, std::size_t size) -> ssize_t {
            static int calls = 0;
            if (++calls == 1) return ::write(fd, data, size);
            if (calls == 2) return ::write(fd, data, size / 2);
            errno = ENOSPC;
            return -1;
        };
        const WriteResult result = writeFileSafely(path("f.ml"), newText);
        std::ifstream kept(result.keptCopy, std::ios::binary);
        const std::string keptText{std::istreambuf_iterator<char>(kept),
                                   std::istreambuf_iterator<char>()};
        return keptText == newText ? result.error : -1;
    });
    EXPECT_EQ(error, ENOSPC) << "the failure is reported and the result names the copy";
    const std::vector<std::string> names = entries();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "f.ml");
    EXPECT_EQ(names[1].rfind("f.ml.ombrexa-", 0), 0u) << names[1];
    EXPECT_EQ(bytesOf(names[1]), newText);

    // The next save of the file leaves the copy alone.
    EXPECT_EQ(runAsUser(*user, [&] { return writeFileSafely(path("f.ml"), newText).error; }), 0);
    EXPECT_EQ(bytesOf("f.ml"), newText);
    EXPECT_EQ(entries(), names);
}
