/*
 * Runs every case through the same steps: write the preferences, alter the file through the case's
 * before step, plant a .tmp leftover, note the inode, then write again with the same or extended
 * settings. A surviving leftover and an unchanged inode show that the second write was skipped; a
 * vanished leftover shows that it ran. In every case, the final bytes must equal
 * formatPreferences, and the file that path resolves to must be owner-only.
 */
#include "base/AppSettings.h"
#include "tests/core/OwnerOnlyCheck.h"
#include "tests/core/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

using namespace ombrexa;

namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Gives the inode of the file that path resolves to (stat follows a symlink), or 0 when stat
// fails.
ino_t inodeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

} // namespace

// The program writes its preferences after many commands and at every start,
// mostly unchanged; a file that already holds them owner-only is left alone,
// anything else is written as before. A leftover of an earlier write beside
// the file tells them apart: a write removes it first, a file left alone keeps
// it.
TEST(PreferencesFile, IsLeftAloneOnlyWhenItHoldsTheSamePreferencesOwnerOnly) {
    // before alters the freshly written file, changedSettings adds a recent file before the second
    // write, and leftAlone says whether that write must be skipped.
    struct Case {
        const char* what;
        std::function<void(const std::string& path, const std::string& folder)> before;
        bool changedSettings;
        bool leftAlone;
    };
    const Case cases[] = {
        {"the same preferences", [](const std::string&, const std::string&) {}, false, true},
        {"other preferences", [](const std::string&, const std::string&) {}, true, false},
        {"the same preferences, readable by others",
         [](const std::string& path, const std::string&) { ::chmod(path.c_str(), 0644); }, false,
         false},
        {"the same bytes but one",
         [](const std::string& path, const std::string&) {
             std::string text = contents(path);
             // Flips the lowest bit of the middle byte, which keeps the length and the mode but
             // changes the content.
             text[text.size() / 2] ^= 1;
             std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
         },
         false, false},
        {"a link to a file holding the same preferences",
         [](const std::string& path, const std::string& folder) {
             // Moves the preferences to target.txt and makes path a symlink to it, so the bytes
             // match but path is no longer a regular file.
             const std::string target = folder + "/target.txt";
             std::filesystem::rename(path, target);
             std::filesystem::create_symlink(target, path);
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempFolder folder("prefs-unchanged", "case");
        const std::string path = folder / preferencesFileName();
        AppSettings settings;
        setDefaults(settings, ToplevelKind::OCaml);
        settings.recentFiles = {"/home/someone/td1.ml"};
        ASSERT_TRUE(writePreferencesFile(path, settings));
        c.before(path, folder.path.string());
        // Planted after before runs, so only the second write can remove it.
        const std::string leftover = path + ".tmp";
        std::ofstream(leftover) << "an earlier write, killed";
        const ino_t inode = inodeOf(path);

        if (c.changedSettings) settings.recentFiles.push_back("/home/someone/td2.ml");
        ASSERT_TRUE(writePreferencesFile(path, settings));

        EXPECT_EQ(std::filesystem::exists(leftover), c.leftAlone);
        // An unchanged inode shows that the file was not replaced by a new one.
        if (c.leftAlone) EXPECT_EQ(inodeOf(path), inode);
        EXPECT_EQ(contents(path), formatPreferences(settings));
        // canonical resolves any link, so the mode checked is that of the file actually reached.
        EXPECT_TRUE(reachableByOwnerAlone(std::filesystem::canonical(path).string()));
    }
}
