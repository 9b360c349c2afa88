/*
 * Checks how a toplevel is found and started for OCaml and Caml Light. The tests cover the command
 * lines and environments built for Windows installations, native or under Cygwin, the Cygwin path
 * and executable-inspection helpers, and the commands built from a folder on this system. They
 * also cover the one-line distribution files kept per kind in the settings folder, and
 * startToplevel's order of attempts and questions. ScriptedDialogs plays the user from queued
 * answers and records every message in order, so a test can compare the exact dialog sequence.
 * StartContext's setEnvironment and launcher callbacks take the place of a real process, and
 * installFolderOf turns each launch into the folder it tried.
 */
#include "toplevel/core/Distributions.h"

#include "base/Dialogs.h"
#include "base/SystemEnvironment.h"
#include "base/Unicode.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace ombrexa;

namespace fs = std::filesystem;

namespace {

// Reads the whole file as raw bytes, with no line-end translation, so the CRLF written by
// writeDistributionFile can be checked. A file that cannot be opened reads as an empty string.
std::string readBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Answers the questions from a script and writes down everything it was shown,
// as "kind:text" entries in order.
class ScriptedDialogs : public Dialogs {
  public:
    // Consumed from the front, one per askYesNo; once the queue is empty every further question is
    // answered no.
    std::deque<bool> answers;
    std::deque<std::string> folders; // chooseFolder answers; empty: cancelled
    // Every message shown or question asked, oldest first, as "kind:text" with the text converted
    // to UTF-8, so expectations are plain byte strings.
    std::vector<std::string> shown;

    void warnBox(const std::u16string& text) override { note("warn", text); }
    void infoBox(const std::u16string& text) override { note("info", text); }
    // The question is recorded before the answer is taken, so it is listed even when the queue is
    // empty.
    bool askYesNo(const std::u16string& text) override {
        note("ask", text);
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // Three-way questions always get Cancel.
    Answer askYesNoCancel(const std::u16string& text) override {
        note("ask3", text);
        return Answer::Cancel;
    }
    void aboutBox(const std::u16string& text) override { note("about", text); }
    RecoveryChoice chooseRecoveries(const std::vector<RecoveryOffer>&) override { return {}; }
    std::string chooseOpenFile(const FileDialogSpec&) override { return {}; }
    std::string chooseSaveFile(const FileDialogSpec&) override { return {}; }
    // The chooser's title is recorded even when no folder is left to give.
    std::string chooseFolder(const std::u16string& title) override {
        note("folder", title);
        if (folders.empty()) return {};
        std::string folder = folders.front();
        folders.pop_front();
        return folder;
    }

  private:
    void note(const char* kind, const std::u16string& text) {
        shown.push_back(std::string(kind) + ":" + utf16ToUtf8(text));
    }
};

// Exact texts expected when OCaml must be browsed: the explanation shown first, then the chooser's
// title. Both are in French, with a no-break space before the question mark, so any change of
// wording breaks the start tests.
const std::string oCamlInfo = "info:Le dialogue suivant devrait permettre de naviguer vers un "
                              "dossier OCaml valide ou d'annuler.";
const std::string oCamlChooser = "folder:Emplacement d'OCaml\u00A0?";

// The installation folder an OCaml argument vector starts: the one whose
// bin/ocaml it names, with or without ocamlrun in front.
std::string installFolderOf(const std::vector<std::string>& argv) {
    // Every argument is searched, because ocamlrun may come first. The 10 characters cut are
    // "/bin/ocaml", so "/opt/good/bin/ocaml" gives "/opt/good".
    for (const auto& argument : argv)
        if (argument.ends_with("/bin/ocaml")) return argument.substr(0, argument.size() - 10);
    // A Caml Light command starts with camlrun and then the toplevel file, so only argv[1] is
    // checked. The 23 characters cut are "/lib/caml-light/camltop".
    if (argv.size() > 1 && argv[1].ends_with("/lib/caml-light/camltop"))
        return argv[1].substr(0, argv[1].size() - 23);
    // "?" names no folder in any case's working list, so an unrecognised command counts as a
    // failed launch.
    return "?";
}

} // namespace

// ---- Windows commands

TEST(WindowsCommands, BuildTheCommandLinesAndEnvironmentsOfEachInstallation) {
    // Every expected PATH ends with these folders. They come after the installation's own bin and,
    // under Cygwin, the Cygwin bin folder.
    const std::string systemFolders = R"(C:\Windows\System32;C:\Windows)";
    struct Case {
        const char* name;
        WindowsCommand command;
        std::string commandLine;
        std::vector<EnvironmentVariable> environment;
        std::string cygwinRoot;
    };
    // As the case names show, the OCaml builder takes the installation, the program folder,
    // whether it is a Cygwin build, whether it is 64-bit and whether lib\ocaml exists; the
    // program's ocaml64 or ocaml32 folder follows the width. Under Cygwin the command runs through
    // bash, with paths passed in variables as /cygdrive paths, and the Cygwin root sits on the
    // installation's drive, or on c: for a UNC path. A missing required file gives "unknown", an
    // empty folder gives an empty command line, and both come with no environment.
    const Case cases[] = {
        {"native OCaml, 64 bits",
         windowsOCamlCommandLine(R"(C:\OCaml)", R"(C:\Prog)", false, true, true),
         R"("C:\OCaml\bin\ocamlrun.exe" "C:\OCaml\bin\ocaml.exe" -I "C:\Prog\ocaml\windows\ocaml64" -I "C:\OCaml\lib\ocaml" -I "C:\OCaml\lib\stublibs")",
         {{"PATH", R"(C:\OCaml\bin;)" + systemFolders},
          {"OCAMLLIB", R"(C:\OCaml\lib\ocaml)"},
          {"CAML_LD_LIBRARY_PATH", R"(C:\OCaml\lib\stublibs)"}},
         ""},
        {"native OCaml, 32 bits, without lib\\ocaml",
         windowsOCamlCommandLine(R"(C:\OCaml)", R"(C:\Prog)", false, false, false),
         R"("C:\OCaml\bin\ocamlrun.exe" "C:\OCaml\bin\ocaml.exe" -I "C:\Prog\ocaml\windows\ocaml32" -I "C:\OCaml\lib" -I "C:\OCaml\lib\stublibs")",
         {{"PATH", R"(C:\OCaml\bin;)" + systemFolders},
          {"OCAMLLIB", R"(C:\OCaml\lib)"},
          {"CAML_LD_LIBRARY_PATH", R"(C:\OCaml\lib\stublibs)"}},
         ""},
        {"Cygwin OCaml on drive E:",
         windowsOCamlCommandLine(R"(E:\ocaml)", R"(D:\Prog)", true, true, true),
         R"(E:\cygwin64\bin\bash.exe -c 'ocamlrun ocaml -I "$LIBGRAPHDIRPATH" -I "$OCAMLPATH/lib/ocaml/stublibs"')",
         {{"OCAMLLIB", "/cygdrive/E/ocaml/lib/ocaml"},
          {"PATH", R"(E:\ocaml\bin;E:\cygwin64\bin;)" + systemFolders},
          {"CAML_LD_LIBRARY_PATH", "/cygdrive/E/ocaml/lib/ocaml/stublibs"},
          {"OCAMLPATH", "/cygdrive/E/ocaml"},
          {"LIBGRAPHDIRPATH", "/cygdrive/D/Prog/ocaml/windows/ocaml64"}},
         R"(E:\cygwin64)"},
        {"Cygwin OCaml, 32 bits, without a drive letter",
         windowsOCamlCommandLine(R"(\\server\ocaml)", R"(C:\Prog)", true, false, true),
         R"(c:\cygwin\bin\bash.exe -c 'ocamlrun ocaml -I "$LIBGRAPHDIRPATH" -I "$OCAMLPATH/lib/ocaml/stublibs"')",
         {{"OCAMLLIB", "//server/ocaml/lib/ocaml"},
          {"PATH", R"(\\server\ocaml\bin;c:\cygwin\bin;)" + systemFolders},
          {"CAML_LD_LIBRARY_PATH", "//server/ocaml/lib/ocaml/stublibs"},
          {"OCAMLPATH", "//server/ocaml"},
          {"LIBGRAPHDIRPATH", "/cygdrive/C/Prog/ocaml/windows/ocaml32"}},
         R"(c:\cygwin)"},
        {"native Caml Light",
         windowsCamlLightCommandLine(R"(C:\caml)", true, false, true),
         R"("C:\caml\lib\caml-light\caml_all.exe" -stdlib "C:\caml\lib\caml-light" -lang "fr")",
         {{"PATH", R"(C:\caml\bin;)" + systemFolders}, {"CAMLLIGHTDIR", R"(C:\caml)"}},
         ""},
        {"Cygwin Caml Light, 32 bits",
         windowsCamlLightCommandLine(R"(E:\caml)", true, true, false),
         R"(E:\cygwin\bin\bash -c '"$CAMLLIGHTDIR/lib/caml-light/caml_all" -stdlib "$CAMLLIGHTDIR/lib/caml-light" -lang "fr"')",
         {{"PATH", R"(E:\caml\caml-light\bin;E:\cygwin\bin;)" + systemFolders},
          {"CAMLLIGHTDIR", "/cygdrive/E/caml"}},
         R"(E:\cygwin)"},
        {"local Cygwin Caml Light, 64 bits",
         windowsLocalCamlLightCommandLine(R"(D:\Prog)", true, 64, true),
         R"(D:\cygwin64\bin\bash.exe -c '"/cygdrive/D/Prog/caml-light/bin/camltoplevel"64cygwin -stdlib "/cygdrive/D/Prog"/caml-light/lib/caml-light -lang "fr"')",
         {{"PATH", R"(D:\Prog\caml-light\bin;D:\cygwin64\bin;)" + systemFolders},
          {"CAMLLIGHTDIR", "/cygdrive/D/Prog/caml-light"}},
         R"(D:\cygwin64)"},
        {"local Cygwin Caml Light, 32 bits",
         windowsLocalCamlLightCommandLine(R"(D:\Prog)", true, 32, true),
         R"(D:\cygwin\bin\bash.exe -c '"/cygdrive/D/Prog/caml-light/bin/camltoplevel"32cygwin -stdlib "/cygdrive/D/Prog"/caml-light/lib/caml-light -lang "fr"')",
         {{"PATH", R"(D:\Prog\caml-light\bin;D:\cygwin\bin;)" + systemFolders},
          {"CAMLLIGHTDIR", "/cygdrive/D/Prog/caml-light"}},
         R"(D:\cygwin)"},
        {"local native Caml Light, 32 bits, never checked",
         windowsLocalCamlLightCommandLine(R"(C:\Prog)", false, 32, false),
         R"("C:\Prog\caml-light\bin\camltoplevel32.exe" -stdlib "C:\Prog\caml-light\lib\caml-light" -lang "fr")",
         {{"PATH", R"(C:\Prog\caml-light\bin;)" + systemFolders},
          {"CAMLLIGHTDIR", R"(C:\Prog\caml-light)"}},
         ""},
        {"Caml Light folder without caml_all.exe",
         windowsCamlLightCommandLine(R"(C:\caml)", false, false, true),
         "unknown",
         {},
         ""},
        {"local Cygwin Caml Light missing",
         windowsLocalCamlLightCommandLine(R"(C:\P)", true, 64, false),
         "unknown",
         {},
         ""},
        {"no OCaml folder",
         windowsOCamlCommandLine("", R"(C:\Prog)", false, true, true),
         "",
         {},
         ""},
        {"no Caml Light folder", windowsCamlLightCommandLine("", true, false, true), "", {}, ""},
    };
    // All three fields are compared for each case, with the case name in any failure message.
    for (const auto& c : cases) {
        EXPECT_EQ(c.command.commandLine, c.commandLine) << c.name;
        EXPECT_EQ(c.command.environment, c.environment) << c.name;
        EXPECT_EQ(c.command.cygwinRoot, c.cygwinRoot) << c.name;
    }
}

TEST(WindowsCommands, LdConfNamesTheStublibsThenTheLibraryFolder) {
    // The stublibs folder comes first, separated from the library folder by CRLF, with no line end
    // after it. The flag picks lib\ocaml over plain lib, as in the command lines.
    EXPECT_EQ(windowsLdConf(R"(C:\OCaml)", true),
              "C:\\OCaml\\lib\\ocaml\\stublibs\r\nC:\\OCaml\\lib\\ocaml");
    EXPECT_EQ(windowsLdConf(R"(C:\OCaml)", false), "C:\\OCaml\\lib\\stublibs\r\nC:\\OCaml\\lib");
}

TEST(WindowsCommands, CygwinPathsAndRoots) {
    struct Case {
        std::string folder, path;
        char drive;
    };
    const Case cases[] = {
        {R"(D:\Caml\Prog)", "/cygdrive/D/Caml/Prog", 'D'},
        {"e:/mixed\\slashes", "/cygdrive/e/mixed/slashes", 'e'},
        {R"(C:\)", "/cygdrive/C/", 'C'},
        {"C:", "C:", 'c'},
        {R"(\\server\share)", "//server/share", 'c'},
        {R"(relative\folder)", "relative/folder", 'c'},
        {"ab:c", "ab:c", 'c'},
        {"", "", 'c'},
        {"D:\\\xc3\xa9l\xc3\xa8ve", "/cygdrive/D/\xc3\xa9l\xc3\xa8ve", 'D'},
    };
    // A drive-letter path becomes /cygdrive/ plus the letter, its case kept, with every backslash
    // turned into a slash. A UNC path becomes //server/share. Without a drive letter followed by
    // more path (a bare "C:", a relative folder, "ab:c", an empty string), only the slashes are
    // turned and the drive letter defaults to 'c'. UTF-8 bytes pass through untouched.
    for (const auto& c : cases) {
        const CygwinPath result = cygwinPath(c.folder);
        EXPECT_EQ(result.path, c.path) << c.folder;
        EXPECT_EQ(result.driveLetter, c.drive) << c.folder;
    }
    // The root is the drive letter as given, plus cygwin64 for 64 bits or cygwin otherwise.
    EXPECT_EQ(cygwinRoot('D', true), R"(D:\cygwin64)");
    EXPECT_EQ(cygwinRoot('c', false), R"(c:\cygwin)");
}

TEST(WindowsCommands, ExecutableBytesTellTheWidthAndTheCygwinBuild) {
    using namespace std::string_literals;
    // Sixteen bytes starting with MZ, so a signature appended after it sits at offset 16, an even
    // offset.
    const std::string stub = "MZ\x90\0"s + std::string(12, '\0');
    struct Case {
        const char* name;
        std::string bytes;
        bool native64;
        bool expected;
    };
    // Only a "PE\0\0" signature at an even offset is looked at, and the first one found decides,
    // using the two machine bytes after it. When there is no such signature, or the bytes end
    // before its machine field, the result is native64, the width given for the system. An empty
    // buffer gives native64 as well.
    const Case cases[] = {
        {"x64 machine", stub + "PE\0\0\x64\x86\x06\0"s, false, true},
        {"i386 machine", stub + "PE\0\0\x4c\x01\x06\0"s, true, false},
        {"first even PE wins", stub + "PE\0\0\x4c\x01"s + "PE\0\0\x64\x86"s, true, false},
        {"PE at an odd offset is not seen", "x"s + "PE\0\0\x64\x86\0"s, false, false},
        {"odd offset, system width", "x"s + "PE\0\0\x64\x86\0"s, true, true},
        {"ends after PE", stub + "PE\0\0\x64"s, false, false},
        {"ends after PE, system width", stub + "PE\0\0\x64"s, true, true},
        {"empty", "", true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isPe64(c.bytes, c.native64), c.expected) << c.name;

    // The name cygwin1.dll is searched for anywhere in the bytes and with its case, so the
    // upper-case form and a truncated name do not match.
    EXPECT_TRUE(isCygwinBuild("\0\0cygwin1.dll\0"s));
    EXPECT_TRUE(isCygwinBuild("cygwin1.dll"));
    EXPECT_FALSE(isCygwinBuild("\0CYGWIN1.DLL\0"s));
    EXPECT_FALSE(isCygwinBuild("cygwin1.dl"));
    EXPECT_FALSE(isCygwinBuild(""));
}

// ---- Commands on this system

TEST(LinuxCommands, OCamlRunsBytecodeThroughOcamlrunAndNativeCodeDirectly) {
    TempFolder folder("distributions", "ocaml");
    const std::string program = "/opt/ombrexa";
    // Three installations get different bin/ocaml files: one whose first line names an ocamlrun
    // interpreter, one starting with an ELF header, and a plain shell script. A fourth
    // installation has no file.
    writeBytes(folder / "bytecode/bin/ocaml", "#!/somewhere/bin/ocamlrun\nT\0\0\0");
    writeBytes(folder / "native/bin/ocaml", "\x7f"
                                            "ELF\x02\x01\x01");
    writeBytes(folder / "script/bin/ocaml", "#!/bin/sh\nexec true\n");
    struct Case {
        std::string install;
        bool throughOcamlrun;
    };
    const Case cases[] = {
        {folder / "bytecode", true},
        {folder / "native", false},
        {folder / "script", false},
        {folder / "missing", true},
    };
    // Only the ocamlrun script and the missing file get ocamlrun put first; the ELF binary and the
    // other script are run directly. The program's ocaml/linux folder, the library and its
    // stublibs are searched in every case, and the environment is the same each time.
    for (const auto& c : cases) {
        const ToplevelCommand command = oCamlCommand(c.install, program);
        std::vector<std::string> expected = {
            c.install + "/bin/ocaml", "-I", "/opt/ombrexa/ocaml/linux",       "-I",
            c.install + "/lib/ocaml", "-I", c.install + "/lib/ocaml/stublibs"};
        if (c.throughOcamlrun) expected.insert(expected.begin(), c.install + "/bin/ocamlrun");
        EXPECT_EQ(command.argv, expected) << c.install;
        EXPECT_FALSE(command.unknown);
        EXPECT_EQ(command.cygwinRoot, "");
        const std::vector<EnvironmentVariable> environment = {
            {"PATH", c.install + "/bin:/usr/local/bin:/usr/bin:/bin"},
            {"OCAMLLIB", c.install + "/lib/ocaml"},
            {"CAML_LD_LIBRARY_PATH", c.install + "/lib/ocaml/stublibs"}};
        EXPECT_EQ(command.environment, environment) << c.install;
    }
    // An empty installation gives no arguments yet is not marked unknown, unlike a folder that
    // lacks what it needs.
    const ToplevelCommand none = oCamlCommand("", program);
    EXPECT_TRUE(none.argv.empty());
    EXPECT_FALSE(none.unknown);
}

// The Graphics package in its own subfolder of the standard library, as
// Debian installs it, is searched last; a file of that name is no folder.
TEST(LinuxCommands, OCamlSearchesTheGraphicsSubfolderWhenThereIsOne) {
    TempFolder folder("distributions", "ocaml-graphics");
    writeBytes(folder / "with/lib/ocaml/graphics/graphics.cma", "cma");
    writeBytes(folder / "file/lib/ocaml/graphics", "not a folder");
    // The last two arguments are -I and lib/ocaml/graphics only where that path is a folder; the
    // regular file of that name and the absent one add nothing.
    for (const char* name : {"with", "file", "without"}) {
        const std::string install = folder / name;
        const std::vector<std::string> argv = oCamlCommand(install, "/opt/ombrexa").argv;
        ASSERT_GE(argv.size(), 2u);
        const bool searched = argv[argv.size() - 2] == "-I" &&
                              argv.back() == install + "/lib/ocaml/graphics";
        EXPECT_EQ(searched, std::string(name) == "with") << name;
    }
}

// The toplevel file lib/caml-light/camltop is required and is run through bin/camlrun from the
// same installation, in French, with CAMLLIGHTDIR naming the installation. A folder without that
// file is unknown, with no arguments or environment; an empty folder is not unknown.
TEST(LinuxCommands, CamlLightNeedsItsToplevelFile) {
    TempFolder folder("distributions", "caml-light");
    const std::string d = folder.path.string();
    writeBytes(folder / "lib/caml-light/camltop", "bytecode");
    const ToplevelCommand found = camlLightCommand(d);
    EXPECT_EQ(found.argv,
              (std::vector<std::string>{d + "/bin/camlrun", d + "/lib/caml-light/camltop",
                                        "-stdlib", d + "/lib/caml-light", "-lang", "fr"}));
    EXPECT_FALSE(found.unknown);
    EXPECT_EQ(found.environment,
              (std::vector<EnvironmentVariable>{{"PATH", d + "/bin:/usr/local/bin:/usr/bin:/bin"},
                                                {"CAMLLIGHTDIR", d}}));

    const ToplevelCommand missing = camlLightCommand(folder / "nothing");
    EXPECT_TRUE(missing.unknown);
    EXPECT_TRUE(missing.argv.empty());
    EXPECT_TRUE(missing.environment.empty());

    const ToplevelCommand none = camlLightCommand("");
    EXPECT_FALSE(none.unknown);
    EXPECT_TRUE(none.argv.empty());
}

TEST(LinuxCommands, EnvironmentGoesIntoTheProgramAndStartupPathIsKept) {
    // applyEnvironment changes this process's variables, but startupPath still returns the value
    // read before, so the PATH found at start survives the change. PATH is restored and the test
    // variable removed at the end, so later tests see the environment they started with.
    const std::string before = startupPath();
    const char* path = std::getenv("PATH");
    const std::string savedPath = path ? path : "";
    ToplevelCommand command;
    command.environment = {{"OMBREXA_TEST_LIBRARY", "/x/lib"}, {"PATH", "/x/bin:/bin"}};
    applyEnvironment(command);
    EXPECT_STREQ(std::getenv("OMBREXA_TEST_LIBRARY"), "/x/lib");
    EXPECT_STREQ(std::getenv("PATH"), "/x/bin:/bin");
    EXPECT_EQ(startupPath(), before);
    setEnvironmentVariable("PATH", savedPath);
    removeEnvironmentVariable("OMBREXA_TEST_LIBRARY");
}

TEST(LinuxCommands, DefaultKindIsCamlLightOnlyWhereCamlLightIsInstalled) {
    TempFolder folder("distributions", "default-kind");
    // A Caml Light toplevel in /usr/local or /usr would make Caml Light the default whatever the
    // program folder holds, so the test only runs without one.
    const std::string program = folder.path.string();
    for (const char* place : {"/usr/local", "/usr"})
        if (!camlLightCommand(place).unknown) GTEST_SKIP() << "Caml Light installed in " << place;
    // Without a toplevel under the program folder the default is OCaml; writing
    // caml-light/lib/caml-light/camltop there switches it to Caml Light.
    EXPECT_EQ(defaultToplevelKind(program), ToplevelKind::OCaml);
    writeBytes(folder / "caml-light/lib/caml-light/camltop", "bytecode");
    EXPECT_EQ(defaultToplevelKind(program), ToplevelKind::CamlLight);
}

// ---- Distribution files

TEST(DistributionFiles, RoundTripOneUtf8LineEndedByCrLf) {
    TempFolder folder("distributions", "files");
    // The settings folder does not exist yet; writing the file creates it.
    const std::string settings = folder / "not/yet/made";
    const std::string installed = "/home/\xc3\xa9l\xc3\xa8ve/OCaml 4.14 \xe2\x82\xac";
    writeDistributionFile(settings, installed, ToplevelKind::OCaml);
    // OCaml uses ocamlbase.txt and Caml Light uses camlbase.txt. The path is written as UTF-8
    // followed by CRLF, and reading gives it back without the line end.
    EXPECT_EQ(readBytes(settings + "/ocamlbase.txt"), installed + "\r\n");
    EXPECT_EQ(readDistributionFile(settings, ToplevelKind::OCaml), installed);
    EXPECT_EQ(readDistributionFile(settings, ToplevelKind::CamlLight), "")
        << "each kind has its own file";

    // A second write replaces the content rather than adding a line.
    writeDistributionFile(settings, "/usr/local", ToplevelKind::CamlLight);
    writeDistributionFile(settings, "/opt/caml", ToplevelKind::CamlLight);
    EXPECT_EQ(readBytes(settings + "/camlbase.txt"), "/opt/caml\r\n") << "content replaced";
}

TEST(DistributionFiles, ReadingStopsAtTheFirstLineEndAndRejectsInvalidUtf8) {
    TempFolder folder("distributions", "reading");
    const std::string settings = folder.path.string();
    struct Case {
        std::string bytes, expected;
    };
    // Only the first line is read, ending at CR, LF or the end of the file, so an empty first line
    // gives an empty path. A first line that is not valid UTF-8, including one cut inside a
    // multibyte sequence, also gives an empty path. Invalid bytes after the line end are never
    // checked.
    const Case cases[] = {
        {"/opt/ocaml\r\n/second\r\n", "/opt/ocaml"},
        {"/opt/ocaml\n", "/opt/ocaml"},
        {"/opt/ocaml\rrest", "/opt/ocaml"},
        {"/opt/ocaml", "/opt/ocaml"},
        {"\r\n/opt/ocaml", ""},
        {"/opt/caf\xc3", ""},
        {"/opt/\xff\xfe", ""},
        {"/opt/\xc0\xaf", ""},
        {"/opt/ok\n\xff", "/opt/ok"},
    };
    for (const auto& c : cases) {
        writeBytes(settings + "/ocamlbase.txt", c.bytes);
        EXPECT_EQ(readDistributionFile(settings, ToplevelKind::OCaml), c.expected) << c.bytes;
    }
    // A missing file reads as an empty path as well.
    fs::remove(settings + "/ocamlbase.txt");
    EXPECT_EQ(readDistributionFile(settings, ToplevelKind::OCaml), "");
}

TEST(DistributionFiles, ForgettingAsksForEachExistingFile) {
    struct Case {
        const char* name;
        bool camlExists, oCamlExists;
        std::deque<bool> answers;
        bool result;
        std::vector<std::string> questions;
        bool camlLeft, oCamlLeft;
    };
    const std::string camlQuestion = "ask:Abandonner la distribution Caml Light actuelle\u00A0?";
    const std::string oCamlQuestion = "ask:Abandonner la distribution OCaml actuelle\u00A0?";
    // Caml Light is asked about before OCaml, and only for files that exist; yes deletes the file
    // and no keeps it. The result is true whenever at least one question was asked, whatever the
    // answers, and false when there was nothing to ask.
    const Case cases[] = {
        {"none", false, false, {}, false, {}, false, false},
        {"both, yes then no",
         true,
         true,
         {true, false},
         true,
         {camlQuestion, oCamlQuestion},
         false,
         true},
        {"OCaml only, no", false, true, {false}, true, {oCamlQuestion}, false, true},
        {"Caml Light only, yes", true, false, {true}, true, {camlQuestion}, false, false},
    };
    for (const auto& c : cases) {
        TempFolder folder("distributions", "forget");
        const std::string settings = folder.path.string();
        if (c.camlExists) writeDistributionFile(settings, "/opt/caml", ToplevelKind::CamlLight);
        if (c.oCamlExists) writeDistributionFile(settings, "/opt/ocaml", ToplevelKind::OCaml);
        ScriptedDialogs dialogs;
        dialogs.answers = c.answers;
        EXPECT_EQ(forgetDistributions(settings, dialogs), c.result) << c.name;
        EXPECT_EQ(dialogs.shown, c.questions) << c.name;
        EXPECT_EQ(fs::exists(settings + "/camlbase.txt"), c.camlLeft) << c.name;
        EXPECT_EQ(fs::exists(settings + "/ocamlbase.txt"), c.oCamlLeft) << c.name;
    }
}

// ---- Starting a toplevel

TEST(StartToplevel, TriesTheDistributionsInOrderAndRemembersABrowsedOne) {
    TempFolder folder("distributions", "start");
    const std::string program = folder / "prog";
    const std::string keep = "ask:Garder la configuration actuelle\u00A0?";
    const std::string change = "ask:Changer de distribution OCaml\u00A0?";
    struct Case {
        const char* name;
        bool requested;
        std::string remembered;           // distribution file before, empty: none
        std::deque<bool> answers;         // yes/no questions
        std::deque<std::string> browsed;  // folder chooser answers, empty: cancel
        std::vector<std::string> working; // folders whose launch succeeds
        std::vector<std::string> attempts;
        std::vector<std::string> shown;
        bool started;
        std::string rememberedAfter;
    };
    // Places tried in order when nothing is remembered: the program's own ocaml folder, then
    // /usr/local, then /usr.
    const std::vector<std::string> fixed = {program + "/ocaml", "/usr/local", "/usr"};
    auto then = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Traced through the cases: a remembered folder is tried first and, if it fails, again after
    // the fixed places. When all fail, the explanation and chooser are shown, and each browsed
    // folder is tried, with the chooser coming back until one starts or the browse is cancelled. A
    // browsed folder that starts replaces the distribution file, while a remembered one that fails
    // stays in it. With a new distribution requested, the change question comes first: no keeps
    // the old folder, and yes goes straight to browsing. After a cancelled browse, the keep
    // question decides between trying the old folder and deleting its file before the fixed
    // places.
    const Case cases[] = {
        {"nothing anywhere, browser cancelled",
         false,
         "",
         {},
         {},
         {},
         fixed,
         {oCamlInfo, oCamlChooser},
         false,
         ""},
        {"first fixed place works",
         false,
         "",
         {},
         {},
         {program + "/ocaml"},
         {program + "/ocaml"},
         {},
         true,
         ""},
        {"browsed until one works, then remembered",
         false,
         "",
         {},
         {"/opt/bad", "/opt/good"},
         {"/opt/good"},
         then(fixed, {"/opt/bad", "/opt/good"}),
         {oCamlInfo, oCamlChooser, oCamlInfo, oCamlChooser},
         true,
         "/opt/good"},
        {"remembered folder first",
         false,
         "/opt/good",
         {},
         {},
         {"/opt/good"},
         {"/opt/good"},
         {},
         true,
         "/opt/good"},
        {"remembered folder tried again in its place",
         false,
         "/opt/gone",
         {},
         {},
         {},
         then({"/opt/gone"}, then(fixed, {"/opt/gone"})),
         {oCamlInfo, oCamlChooser},
         false,
         "/opt/gone"},
        {"new distribution chosen",
         true,
         "/opt/old",
         {true},
         {"/opt/new"},
         {"/opt/new", "/opt/old"},
         {"/opt/new"},
         {change, oCamlInfo, oCamlChooser},
         true,
         "/opt/new"},
        {"new distribution cancelled, old one dropped",
         true,
         "/opt/old",
         {true, false},
         {},
         {"/usr"},
         fixed,
         {change, oCamlInfo, oCamlChooser, keep},
         true,
         ""},
        {"new distribution cancelled, old one kept",
         true,
         "/opt/old",
         {true, true},
         {},
         {"/opt/old"},
         {"/opt/old"},
         {change, oCamlInfo, oCamlChooser, keep},
         true,
         "/opt/old"},
        {"new distribution declined",
         true,
         "/opt/old",
         {false},
         {},
         {"/opt/old"},
         {"/opt/old"},
         {change},
         true,
         "/opt/old"},
    };
    for (const auto& c : cases) {
        const std::string settings = folder / "settings";
        // Each case starts with no settings folder, so a file written by one case cannot reach the
        // next.
        fs::remove_all(settings);
        if (!c.remembered.empty())
            writeDistributionFile(settings, c.remembered, ToplevelKind::OCaml);

        ScriptedDialogs dialogs;
        dialogs.answers = c.answers;
        dialogs.folders = c.browsed;
        std::vector<std::string> attempts;
        std::vector<std::string> lastEnvironmentArgv;
        StartContext context{settings, program, dialogs};
        context.newDistributionRequested = c.requested;
        context.pathEnvironment = "";
        // Records the arguments of the environment just set, so the launcher can check that the
        // same command's environment was applied before each launch.
        context.setEnvironment = [&](const ToplevelCommand& command) {
            lastEnvironmentArgv = command.argv;
        };
        // Stands in for starting the process: it records the folder each command would start and
        // reports success only for folders in the case's working list. The working folder must be
        // the program folder.
        context.launcher = [&](ToplevelProcess&, const LaunchCommand& command) {
            EXPECT_EQ(command.argv, lastEnvironmentArgv) << "environment set before the launch";
            EXPECT_EQ(command.workingFolder, program);
            attempts.push_back(installFolderOf(command.argv));
            return std::find(c.working.begin(), c.working.end(), attempts.back()) !=
                   c.working.end();
        };

        const auto process = startToplevel(ToplevelKind::OCaml, context);
        EXPECT_EQ(process != nullptr, c.started) << c.name;
        EXPECT_EQ(attempts, c.attempts) << c.name;
        EXPECT_EQ(dialogs.shown, c.shown) << c.name;
        EXPECT_EQ(readDistributionFile(settings, ToplevelKind::OCaml), c.rememberedAfter) << c.name;
        // After every run the request for a new distribution is cleared, and browseCancelled is
        // set exactly when nothing started. A cancelled browse followed by a start from a fixed
        // place leaves it false, as the "old one dropped" case shows.
        EXPECT_FALSE(context.newDistributionRequested) << c.name;
        EXPECT_EQ(context.browseCancelled, !c.started) << c.name;
        if (process) {
            EXPECT_EQ(process->markerPath, "") << c.name;
        }
    }
}

TEST(StartToplevel, CamlLightSkipsPlacesWithoutAToplevel) {
    TempFolder folder("distributions", "start-caml-light");
    const std::string program = folder / "prog";
    // Only the program's own caml-light folder holds a toplevel; /usr/local and /usr hold none,
    // since the test is skipped otherwise.
    writeBytes(program + "/caml-light/lib/caml-light/camltop", "bytecode");
    for (const char* place : {"/usr/local", "/usr"})
        if (!camlLightCommand(place).unknown) GTEST_SKIP() << "Caml Light installed in " << place;

    ScriptedDialogs dialogs;
    // The first browsed folder has no toplevel, so it is never launched and the chooser comes
    // back. The empty answer then ends the browse, and "ignored" is never taken.
    dialogs.folders = {folder / "empty", "", "ignored"};
    std::vector<std::string> attempts;
    StartContext context{folder / "settings", program, dialogs};
    context.setEnvironment = [](const ToplevelCommand&) {};
    context.launcher = [&](ToplevelProcess&, const LaunchCommand& command) {
        attempts.push_back(installFolderOf(command.argv));
        return false;
    };
    EXPECT_EQ(startToplevel(ToplevelKind::CamlLight, context), nullptr);
    // Only the program's folder is launched: Caml Light places without a toplevel file are passed
    // over rather than tried.
    EXPECT_EQ(attempts, std::vector<std::string>{program + "/caml-light"});
    const std::string info = "info:Le dialogue suivant devrait permettre de naviguer vers un "
                             "dossier Caml Light valide ou d'annuler.";
    const std::string chooser = "folder:Emplacement de Caml Light\u00A0?";
    EXPECT_EQ(dialogs.shown, (std::vector<std::string>{info, chooser, info, chooser}))
        << "a browsed folder without a toplevel asks again";
    EXPECT_TRUE(context.browseCancelled);
}
