#include "base/SafeWrite.h"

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
    struct Failure {
        const char* name;
        void (*breakCall)(WriteCalls&);
    };
    const std::vector<Failure> failures{
        {"write fails halfway",
         [](WriteCalls& calls) {
             calls.write = [](int fd, const void* data, std::size_t size) -> ssize_t {
                 if (size > 1) return ::write(fd, data, size / 2);
                 errno = ENOSPC;
                 return -1;
             };
         }},
        {"fsync fails",
         [](WriteCalls& calls) {
             calls.fsync = [](int) {
                 errno = EIO;
                 return -1;
             };
         }},
        {"rename fails",
         [](WriteCalls& calls) {
             calls.rename = [](const char*, const char*) {
                 errno = EXDEV;
                 return -1;
             };
         }},
    };
    for (const Rule& rule : rules) {
        for (const Failure& failure : failures) {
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
