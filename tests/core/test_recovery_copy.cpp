/*
 * Tests the recovery copy of a document. encodeRecoveryCopy turns a RecoveryCopy of path, title,
 * encoding and UTF-16 text into bytes, and decodeRecoveryCopy gives it back, or nothing unless the
 * bytes are a whole copy. recoveryFileName puts an instance number and a second number in the
 * name, and recoveryInstance reads the instance back. Copies are written into the folder from
 * recoveryFolder, and listRecoveryFiles gives the finished ones.
 */
#include "document/core/RecoveryCopy.h"

#include "tests/core/OwnerOnlyCheck.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace ombrexa;

namespace fs = std::filesystem;

TEST(RecoveryCopy, EveryTextAndPathComesBackWhole) {
    // The cases hold a line break in a path and title, an empty path and text, a NUL and a lone
    // surrogate in the text, and text shaped like header lines; each must come back unchanged.
    const RecoveryCopy cases[] = {
        {"/home/élève/tp 1.ml", u"tp 1.ml", TextEncoding(40058), u"let x = \"é€\";;\n"},
        {"", u"Sans titre 3", TextEncoding(40061), u""},
        {"/tmp/line\nbreak.ml", u"line\nbreak.ml", TextEncoding(40059), u"a\r\nb\n"},
        {"/tmp/z.ml", u"z.ml", TextEncoding(40060), std::u16string(u"nul\0inside", 10)},
        {"/tmp/s.ml", u"s.ml", TextEncoding(40058), std::u16string{u'a', char16_t(0xD800), u'b'}},
        {"/tmp/ends-with-header.ml", u"x", TextEncoding(1), u"text 4\npath 00\n"},
    };
    for (const RecoveryCopy& copy : cases) {
        const std::string bytes = encodeRecoveryCopy(copy);
        const auto back = decodeRecoveryCopy(bytes);
        ASSERT_TRUE(back) << copy.path;
        EXPECT_EQ(back->path, copy.path);
        EXPECT_EQ(back->title, copy.title);
        EXPECT_EQ(back->encoding, copy.encoding);
        EXPECT_EQ(back->text, copy.text) << copy.path;
    }
}

TEST(RecoveryCopy, AnythingButAWholeCopyIsRefused) {
    const std::string whole =
        encodeRecoveryCopy({"/tmp/a.ml", u"a.ml", TextEncoding(40058), u"let a = 1;;"});
    // A copy with its text cut, or with bytes after the length the header gives, is refused, as is
    // any header line that does not parse.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"cut in the text", whole.substr(0, whole.size() - 1)},
        {"cut in the header", whole.substr(0, 30)},
        {"text longer than said", whole + "xx"},
        {"foreign file", "let a = 1;;\n"},
        {"bad hex", "Ombrexa recovery 1\npath 2g\ntitle \nencoding 1\ntext 0\n"},
        {"odd text length", "Ombrexa recovery 1\npath \ntitle \nencoding 1\ntext 1\nx"},
        {"bad number", "Ombrexa recovery 1\npath \ntitle \nencoding x\ntext 0\n"},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(decodeRecoveryCopy(c.bytes)) << c.name;
}

TEST(RecoveryCopy, FileNamesTellTheInstance) {
    EXPECT_EQ(recoveryInstance(recoveryFileName(4242, 3)), 4242);
    // Refused: a further suffix, a non-number instance, a single number, a leading minus, another
    // extension and the dot entries.
    for (const char* name :
         {"4242-3.recup.tmp", "x-3.recup", "4242.recup", "-1-2.recup", "4242-3.txt", ".", ".."})
        EXPECT_FALSE(recoveryInstance(name)) << name;
    EXPECT_EQ(recoveryFolder("/s/"), "/s/recovery");
    EXPECT_EQ(recoveryFolder("/s"), "/s/recovery");
}

TEST(RecoveryCopy, FilesAreWrittenWholeOwnerOnlyAndListedWithoutLeftovers) {
    const fs::path base =
        fs::temp_directory_path() / ("ombrexa-recovery-" + std::to_string(getpid()));
    fs::remove_all(base);
    fs::create_directories(base);
    const std::string folder = recoveryFolder(base.string());
    // Even with a umask of 0, the folder and file must come out owner-only. writeRecoveryFile
    // creates the recovery folder, which base lacked.
    const mode_t old = umask(0);
    ASSERT_TRUE(writeRecoveryFile(folder, recoveryFileName(7, 1), "first"));
    umask(old);
    ASSERT_TRUE(writeRecoveryFile(folder, recoveryFileName(7, 1), "second"));
    ASSERT_TRUE(writeRecoveryFile(folder, recoveryFileName(7, 0), "other"));
    std::ofstream(folder + "/" + recoveryFileName(9, 9) + ".tmp") << "cut short";
    std::ofstream(folder + "/notes.txt") << "not a copy";

    EXPECT_TRUE(reachableByOwnerAlone(folder));
    EXPECT_TRUE(reachableByOwnerAlone(folder + "/" + recoveryFileName(7, 1)));
    std::stringstream text;
    text << std::ifstream(folder + "/" + recoveryFileName(7, 1)).rdbuf();
    EXPECT_EQ(text.str(), "second");

    // Listing removes the .tmp leftover but leaves notes.txt, and gives the two copies in this
    // order.
    EXPECT_EQ(listRecoveryFiles(folder),
              (std::vector<std::string>{recoveryFileName(7, 0), recoveryFileName(7, 1)}));
    EXPECT_FALSE(fs::exists(folder + "/" + recoveryFileName(9, 9) + ".tmp"));
    EXPECT_TRUE(fs::exists(folder + "/notes.txt"));
    // A folder two levels deep that is missing is not created, so the write fails.
    EXPECT_FALSE(writeRecoveryFile(base.string() + "/missing/deeper", "1-1.recup", "x"));
    fs::remove_all(base);
}
