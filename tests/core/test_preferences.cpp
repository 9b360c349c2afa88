/*
 * Tests the preferences text format. formatPreferences writes an AppSettings as CRLF lines:
 * positional values first, then a count of recent paths and the paths, then name=value lines.
 * parsePreferences reads such text back into an AppSettings that already holds the defaults. The
 * helpers split and rebuild that text by line, so a test can damage a single value and see which
 * fields are read and which keep their defaults. Other tests cover the file on disk, the
 * recent-path list kept by noteRecentPath, and the limits that clampFrameRect and parsing put on
 * sizes, positions and choices.
 */
#include "base/AppSettings.h"
#include "tests/core/OwnerOnlyCheck.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace ombrexa;

namespace {

// Splits on CRLF only, so LF-only text stays one entry. A final CRLF yields no empty trailing
// entry, because the loop stops once pos reaches the end: "a\r\nb\r\n" gives {"a", "b"}.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) {
            out.push_back(text.substr(pos));
            break;
        }
        out.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return out;
}

// Starting point for most tests, both to write from and to parse into, so a field the parser skips
// still shows its default.
AppSettings defaults() {
    AppSettings s;
    setDefaults(s, ToplevelKind::CamlLight);
    return s;
}

// lineNumber counts from 1, as in the file, and at() throws for a number past the last line,
// failing the test. Every line, the last one too, is rejoined with CRLF.
std::string replaceLine(const std::string& text, std::size_t lineNumber, const std::string& value) {
    auto all = lines(text);
    all.at(lineNumber - 1) = value;
    std::string out;
    for (const auto& l : all)
        out += l + "\r\n";
    return out;
}

} // namespace

TEST(PreferencesFile, DefaultsWriteSeventyFourCrLfLinesWithTheKnownValues) {
    const std::string text = formatPreferences(defaults());
    const auto l = lines(text);
    // With no recent paths, the defaults take 69 lines up to and including the zero path count,
    // then the five named lines.
    ASSERT_EQ(l.size(), 74u);
    // lines() gives the same entries whether or not the text ends in CRLF, so the count alone
    // would not show the final line break.
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    const std::vector<std::pair<std::size_t, std::string>> expected = {
        {1, "0"},
        {2, "1"},
        {3, "0"},
        {4, "1"}, // the OCaml indenter for OCaml documents
        {5, "3"},
        {6, "50"},
        {8, "800"},
        {12, "400"},
        {15, "600"},
        {16, "10"},
        {22, "Courier New"},
        {23, "Courier New"},
        {26, "40036"},
        {27, "40072"},
        {30, "8355711"},  // light comments
        {39, "0"},        // light plain text
        {40, "7237230"},  // dark comments
        {49, "16777215"}, // dark plain text
        {50, "40058"},
        {51, "1"},
        {52, "0"},
        {53, "1"},
        {57, "10"},
        {61, "16777215"},
        {63, "16760450"},
        {65, "0"},
        {67, "5921280"},
        {68, "16711680"},
        {69, "0"},
        {70, "indentWhileTyping=1"},
        {71, "ocpIndent=0"},
        {72, "lineNumbers=1"},
        {73, "printHeader=1"},
        {74, "backgroundCheck=1"}};
    // Lines not listed here are left unchecked by this test; the round-trip test compares the
    // whole text.
    for (const auto& [line, value] : expected)
        EXPECT_EQ(l[line - 1], value) << "line " << line;
}

TEST(PreferencesFile, EveryFieldSurvivesARoundTrip) {
    // Each field is moved off its default. A field that is written but not read, or read into the
    // wrong place, then makes the reformatted text differ.
    AppSettings s = defaults();
    s.tabIndent = true;
    s.indentAfterIn = false;
    s.indentFilters = true;
    s.useOCamlIndenter = false; // a stored "off" stays off under the "on" default
    s.useOcpIndent = true;
    s.indentWhileTyping = false;
    s.lineNumbers = false;
    s.printHeader = false;
    s.backgroundCheck = false;
    s.tabSize = 7;
    s.frameX = -3;
    s.frameY = 12;
    s.frameWidth = 1024;
    s.frameHeight = 700;
    s.cascaded = false;
    s.verticalBar = false;
    s.barX = 123;
    s.barRefWidth = 456;
    s.barY = 78;
    s.barRefHeight = 910;
    // Non-ASCII face and path names check that bytes outside ASCII pass through unchanged.
    s.inputFont = {"DéjàVu Sans Mono", 12, true, true};
    s.outputFont = {"Liberation Mono", 9, false, true};
    s.wrapInput = true;
    s.wrapOutput = true;
    s.paneLayout = PaneLayout::InputOnly;
    s.outputMode = OutputMode::Complete;
    s.darkMode = true;
    s.syntaxColouring = false;
    // Every role gets its own value in each scheme, so two roles swapped in writing or reading
    // would show.
    for (int r = 0; r < ColourRoleCount; ++r) {
        s.light[r] = Colour(0x010203u * unsigned(r + 1));
        s.dark[r] = Colour(0xFFFFFFu - unsigned(r));
    }
    s.encoding = TextEncoding::Utf8;
    s.autoEncoding = false;
    s.toplevelKind = ToplevelKind::OCaml;
    s.startAtOnce = false;
    s.showToolbar = false;
    s.showStatusBar = false;
    s.maximizeNewWindows = false;
    s.marginLeft = 25;
    s.marginRight = 11;
    s.marginTop = 12;
    s.marginBottom = 13;
    s.recentFiles = {"/home/élève/tp1.ml", "/tmp/b.mli"};

    // Reads into fresh defaults rather than into s, so a field left unread keeps a value unlike
    // the one written.
    AppSettings read = defaults();
    parsePreferences(formatPreferences(s), read);
    // Comparing the formatted text checks every written field at once. The comparisons after it
    // check the fonts, paths and colours as values themselves.
    EXPECT_EQ(formatPreferences(read), formatPreferences(s));
    EXPECT_EQ(read.inputFont, s.inputFont);
    EXPECT_EQ(read.recentFiles, s.recentFiles);
    EXPECT_EQ(read.light, s.light);
    EXPECT_EQ(read.dark, s.dark);
}

TEST(PreferencesFile, LfLineEndsAreAccepted) {
    AppSettings s = defaults();
    s.tabSize = 5;
    s.recentFiles = {"/a.ml"};
    std::string text = formatPreferences(s);
    std::string lf;
    // Removes every CR, leaving LF line ends; the paths hold no CR, so nothing else changes.
    for (char c : text)
        if (c != '\r') lf += c;
    AppSettings read = defaults();
    parsePreferences(lf, read);
    // Formatting again writes CRLF, so equality with the original shows each LF-ended value was
    // read.
    EXPECT_EQ(formatPreferences(read), text);
}

TEST(PreferencesFile, TenRecentPathsLoadOnlyTheFirstEight) {
    AppSettings s = defaults();
    std::string text = formatPreferences(s);
    // The default path count is "0" on the line just before the first named line. The cut keeps
    // the positional lines and drops the count, the paths and the named lines.
    text = text.substr(0, text.find("0\r\nindentWhileTyping")); // drop the count and after
    text += "10\r\n";
    for (int i = 0; i < 10; ++i)
        text += "/p" + std::to_string(i) + ".ml\r\n";
    AppSettings read = defaults();
    parsePreferences(text, read);
    // Ten paths are listed, but only the first eight are kept, in file order: /p0.ml to /p7.ml.
    ASSERT_EQ(read.recentFiles.size(), 8u);
    EXPECT_EQ(read.recentFiles.front(), "/p0.ml");
    EXPECT_EQ(read.recentFiles.back(), "/p7.ml");
}

TEST(PreferencesFile, AValueThatDoesNotParseLeavesTheLaterFieldsAtTheirDefaults) {
    AppSettings s = defaults();
    s.tabSize = 6;       // line 5, before the failure
    s.wrapOutput = true; // line 25, after it
    s.encoding = TextEncoding::Utf8;
    s.recentFiles = {"/x.ml"};
    std::string text = replaceLine(formatPreferences(s), 24, "oui");
    AppSettings read = defaults();
    parsePreferences(text, read);
    EXPECT_EQ(read.tabSize, 6);
    EXPECT_EQ(read.inputFont.face, "Courier New");
    EXPECT_FALSE(read.wrapOutput);
    EXPECT_EQ(read.encoding, TextEncoding::Unix);
    EXPECT_TRUE(read.recentFiles.empty());

    // Before the faces: the faces not yet read become empty.
    AppSettings early = defaults();
    parsePreferences(replaceLine(formatPreferences(s), 3, "x"), early);
    EXPECT_EQ(early.tabSize, 3);
    EXPECT_TRUE(early.inputFont.face.empty());
    EXPECT_TRUE(early.outputFont.face.empty());
}

TEST(PreferencesFile, WritingReplacesTheFileWholeAndReadingFindsIt) {
    const auto folder = std::filesystem::temp_directory_path() / "ombrexa-prefs-test";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / preferencesFileName()).string();
    AppSettings s = defaults();
    s.recentFiles = {"/1.ml", "/2.ml", "/3.ml"};
    // Writes three paths first, then one. Reading back only "/4.ml" shows the second write
    // replaces the file rather than adding to it.
    ASSERT_TRUE(writePreferencesFile(path, s));
    s.recentFiles = {"/4.ml"};
    ASSERT_TRUE(writePreferencesFile(path, s));
    AppSettings read = defaults();
    ASSERT_TRUE(readPreferencesFile(path, read));
    EXPECT_EQ(read.recentFiles, std::vector<std::string>{"/4.ml"});
    // A missing file gives false. Writing does not create missing folders, so a path inside one
    // fails.
    EXPECT_FALSE(readPreferencesFile((folder / "missing.txt").string(), read));
    EXPECT_FALSE(writePreferencesFile((folder / "no" / "such" / "dir.txt").string(), s));
    std::filesystem::remove_all(folder);
}

TEST(RecentFiles, KeepsEightMostRecentWithoutDuplicates) {
    std::vector<std::string> recent;
    // A third argument of false adds the path at the front. Nine additions into a list capped at
    // eight drop the oldest, /f1.ml.
    for (int i = 1; i <= 9; ++i)
        noteRecentPath(recent, "/f" + std::to_string(i) + ".ml", false);
    ASSERT_EQ(recent.size(), 8u);
    EXPECT_EQ(recent.front(), "/f9.ml");
    EXPECT_EQ(recent.back(), "/f2.ml");

    // A path already listed moves to the front instead of being added twice, so the size stays
    // eight.
    noteRecentPath(recent, "/f5.ml", false);
    EXPECT_EQ(recent.front(), "/f5.ml");
    EXPECT_EQ(recent.size(), 8u);
    EXPECT_EQ(std::count(recent.begin(), recent.end(), "/f5.ml"), 1);

    noteRecentPath(recent, "/F5.ml", false); // letter case counts
    EXPECT_EQ(recent[0], "/F5.ml");
    EXPECT_EQ(recent[1], "/f5.ml");

    // A third argument of true removes the path, leaving seven. Removing a path not listed leaves
    // the list at seven.
    noteRecentPath(recent, "/f5.ml", true);
    EXPECT_EQ(std::count(recent.begin(), recent.end(), "/f5.ml"), 0);
    noteRecentPath(recent, "/absent.ml", true);
    EXPECT_EQ(recent.size(), 7u);
}

// One path per line: a path with a line break would turn into two entries, the
// second any path the name's author wished.
TEST(RecentFiles, PathsWithLineBreaksStayOut) {
    std::vector<std::string> recent{"/a.ml"};
    // Each path holds LF, CR or both. Each is refused, and the list is left as it was.
    for (const char* path : {"/x\n/etc/passwd.ml", "/x\r.ml", "/x\r\n.ml"}) {
        noteRecentPath(recent, path, false);
        EXPECT_EQ(recent, std::vector<std::string>{"/a.ml"}) << path;
    }
    // Starts from a default-constructed AppSettings rather than defaults(); the two paths still
    // come back in order, newest first.
    AppSettings s;
    s.recentFiles = recent;
    noteRecentPath(s.recentFiles, "/b.ml", false);
    AppSettings back;
    parsePreferences(formatPreferences(s), back);
    EXPECT_EQ(back.recentFiles, (std::vector<std::string>{"/b.ml", "/a.ml"}));
}

TEST(PreferencesFile, IsCreatedOwnerOnly) {
    const std::filesystem::path name =
        std::filesystem::temp_directory_path() / ("ombrexa-prefs-" + std::to_string(getpid()));
    std::filesystem::create_directories(name);
    const std::string path = (name / "Ombrexa7_2.txt").string();
    // A umask of 022 alone would leave the file readable by group and others, so passing with it
    // shows writePreferencesFile limits access itself. The old mask is put back after the write.
    const mode_t old = ::umask(022);
    AppSettings s;
    s.recentFiles = {"/home/someone/secret-project.ml"};
    ASSERT_TRUE(writePreferencesFile(path, s));
    ::umask(old);
    EXPECT_TRUE(reachableByOwnerAlone(path));
    std::filesystem::remove_all(name);
}

// Numbers from a damaged or hand-edited file never give an unusable window.
TEST(FrameGeometry, SavedRectanglesAreMadeUsableOnTheScreen) {
    // Going by the cases, the screen is at x 0 and y 30, 1280 wide and 870 high. An 800 by 600
    // rectangle far right and down is moved to x 1280-800 = 480 and y 30+870-600 = 300.
    const ScreenRect screen{0, 30, 1280, 870};
    struct Case {
        const char* name;
        ScreenRect saved, expected;
    };
    // Sizes beyond the screen shrink to it, and negative or too-small sizes become 200 by 200. In
    // "all extremes" the width is cut to 1280, which puts x at 0; y is raised to the top at 30,
    // and the height of 5 grows to 200.
    const std::vector<Case> cases{
        {"ordinary", {50, 50, 800, 600}, {50, 50, 800, 600}},
        {"huge size", {50, 50, 2147483647, 2147483647}, {0, 30, 1280, 870}},
        {"far right and down", {100000, 100000, 800, 600}, {480, 300, 800, 600}},
        {"far left and up", {-5000, -5000, 800, 600}, {0, 30, 800, 600}},
        {"negative size", {10, 40, -2147483647 - 1, -1}, {10, 40, 200, 200}},
        {"all extremes", {2147483647, -2147483647 - 1, 2147483647, 5}, {0, 30, 1280, 200}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clampFrameRect(c.saved, screen), c.expected) << c.name;
    // A screen smaller than the smallest size gives the whole screen.
    EXPECT_EQ(clampFrameRect({5, 5, 10, 10}, {0, 0, 150, 100}), (ScreenRect{0, 0, 150, 100}));
}

TEST(FrameGeometry, FontSizesAreKeptBetweenOneAndFourHundredPoints) {
    // Sizes are clamped into 1 to 400 on reading: 0 and -7 give 1, while 401 and the largest int
    // give 400.
    for (auto [size, expected] :
         {std::pair{0, 1}, {-7, 1}, {12, 12}, {400, 400}, {401, 400}, {2147483647, 400}}) {
        AppSettings written;
        written.inputFont.size = size;
        written.outputFont.size = size;
        AppSettings read;
        parsePreferences(formatPreferences(written), read);
        EXPECT_EQ(read.inputFont.size, expected) << size;
        EXPECT_EQ(read.outputFont.size, expected) << size;
    }
}

// A hand-edited or damaged file can hold any number: each is read back within
// what the program can use (a tab size of two thousand million once made the
// indent command run out of memory), and a choice it does not know keeps its
// default.
TEST(PreferencesFile, NumbersOutOfTheirRangeAreBroughtBackIntoIt) {
    struct Case {
        std::size_t line;
        const char* written;
        const char* read;
    };
    const Case cases[] = {
        {5, "2147483647", "8"}, // tab size
        {5, "1000000", "8"},
        {5, "0", "1"},
        {5, "-4", "1"},
        {5, "8", "8"},
        {6, "-2147483648", "-32767"}, // frame x
        {6, "-3", "-3"},
        {8, "2147483647", "32767"},  // frame width
        {9, "-600", "0"},            // frame height
        {12, "2147483647", "32767"}, // bar x
        {13, "-1", "0"},             // bar reference width
        {15, "99999999", "32767"},   // bar reference height
        {16, "2147483647", "400"},   // input font size
        {19, "-5", "1"},             // output font size
        {26, "40035", "40035"},      // pane layout
        {26, "40037", "40036"},
        {26, "-1", "40036"},
        {27, "40071", "40071"}, // output mode
        {27, "0", "40072"},
        {30, "4294967295", "16777215"}, // light comments colour
        {30, "33554687", "255"},
        {50, "40061", "40061"}, // encoding
        {50, "40062", "40058"},
        {52, "1", "1"}, // toplevel kind
        {52, "7", "0"},
        {57, "-10", "0"},          // left margin
        {60, "2147483647", "100"}, // bottom margin
        {60, "100", "100"},
        {68, "-1", "16777215"}, // dark matched background
    };
    AppSettings written = defaults();
    written.maximizeNewWindows = false; // line 56, to see the reading go on
    const std::string text = formatPreferences(written);
    for (const Case& c : cases) {
        SCOPED_TRACE("line " + std::to_string(c.line) + ": " + c.written);
        AppSettings read = defaults();
        // Each case starts from fresh defaults and the unchanged text with one line replaced, so
        // the cases do not affect one another.
        parsePreferences(replaceLine(text, c.line, c.written), read);
        const auto l = lines(formatPreferences(read));
        EXPECT_EQ(l.at(c.line - 1), c.read);
        // The reading goes on past a number brought back.
        EXPECT_FALSE(read.maximizeNewWindows);
    }
}

TEST(PreferencesFile, NamedLinesAfterThePathsKeepTheFileReadableBothWays) {
    AppSettings s = defaults();
    s.indentWhileTyping = false;
    s.useOcpIndent = true;
    s.lineNumbers = false;
    s.printHeader = false;
    s.backgroundCheck = false;
    // A path holding '=' is still read as a path, since the path lines come by position before the
    // named lines.
    s.recentFiles = {"/a=b/c.ml"};
    const std::string text = formatPreferences(s);
    // A file of an older version, which ends with the paths: the default stays.
    AppSettings old = defaults();
    // Text cut just before the first named line stands for a file that ends with the paths, so
    // every named setting keeps its default.
    parsePreferences(text.substr(0, text.find("indentWhileTyping")), old);
    EXPECT_TRUE(old.indentWhileTyping);
    EXPECT_FALSE(old.useOcpIndent) << "an older file keeps the built-in OCaml indenter";
    EXPECT_TRUE(old.lineNumbers) << "an older file shows the line numbers";
    EXPECT_TRUE(old.printHeader);
    EXPECT_TRUE(old.backgroundCheck) << "an older file checks before sending";
    EXPECT_EQ(old.recentFiles, s.recentFiles);
    // This version's file reads back whole.
    AppSettings again = defaults();
    parsePreferences(text, again);
    EXPECT_FALSE(again.indentWhileTyping);
    EXPECT_TRUE(again.useOcpIndent);
    EXPECT_FALSE(again.lineNumbers);
    EXPECT_FALSE(again.printHeader);
    EXPECT_FALSE(again.backgroundCheck);
    // Names this version does not know, a value that is no choice and lines
    // without a name are skipped; the known name is read wherever it stands.
    AppSettings read = defaults();
    // An unknown name, a value of 7 that is no choice, and a line without '=' are passed over. The
    // later indentWhileTyping=0 is read, and ocpIndent=yes is refused, so useOcpIndent keeps its
    // default of false.
    parsePreferences(text.substr(0, text.find("indentWhileTyping")) +
                         "laterPreference=4\r\nindentWhileTyping=7\r\nno name\r\n"
                         "indentWhileTyping=0\r\nocpIndent=yes\r\n",
                     read);
    EXPECT_FALSE(read.indentWhileTyping);
    EXPECT_FALSE(read.useOcpIndent);
    EXPECT_EQ(read.recentFiles, s.recentFiles);
}
