// The arguments of `ombrexa`, read before anything needs a display, and the
// real executable answering --help, --version and a wrong option on a machine
// with no display at all.
#include "app/core/CommandLine.h"
#include "base/Version.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace ombrexa;

namespace {

using Action = CommandLine::Action;
using Strings = std::vector<std::string>;

} // namespace

TEST(CommandLine, SeparatesOptionsFromFileNames) {
    struct Case {
        Strings args;
        Action action;
        Strings files;
        bool reset;
        Strings toolkit;
        std::string error;
    };
    const Case cases[] = {
        {{}, Action::Run, {}, false, {}, ""},
        {{"a.ml", "b.oml"}, Action::Run, {"a.ml", "b.oml"}, false, {}, ""},
        {{"--help"}, Action::Help, {}, false, {}, ""},
        {{"a.ml", "-h"}, Action::Help, {}, false, {}, ""},
        {{"--version"}, Action::Version, {}, false, {}, ""},
        // An option after a file name is still an option, never a file name.
        {{"a.ml", "--verbose"}, Action::UsageError, {}, false, {}, "option inconnue « --verbose »"},
        {{"-x"}, Action::UsageError, {}, false, {}, "option inconnue « -x »"},
        // After "--", everything is a file name, even what looks like an option.
        {{"--", "--help", "-x.ml"}, Action::Run, {"--help", "-x.ml"}, false, {}, ""},
        {{"a.ml", "--", "--", "b.ml"}, Action::Run, {"a.ml", "--", "b.ml"}, false, {}, ""},
        // A lone "-" is a name, not an option.
        {{"-"}, Action::Run, {"-"}, false, {}, ""},
        {{"init"}, Action::Run, {"init"}, true, {}, ""},
        {{"--", "init"}, Action::Run, {"init"}, false, {}, ""},
        {{"init", "a.ml"}, Action::Run, {"init", "a.ml"}, false, {}, ""},
        // The toolkit's own options go to it with their values, not to the files.
        {{"-style", "Fusion", "a.ml", "-platform=xcb"},
         Action::Run,
         {"a.ml"},
         false,
         {"-style", "Fusion", "-platform=xcb"},
         ""},
        {{"-platform"}, Action::UsageError, {}, false, {}, "l'option « -platform » attend une valeur"},
        {{"-platformx"}, Action::UsageError, {}, false, {}, "option inconnue « -platformx »"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args)
            shown += "[" + arg + "]";
        const CommandLine line = parseCommandLine(c.args);
        EXPECT_EQ(line.action, c.action) << shown;
        if (c.action != Action::Run) {
            EXPECT_EQ(line.error, c.error) << shown;
            continue;
        }
        EXPECT_EQ(line.files, c.files) << shown;
        EXPECT_EQ(line.resetAsked, c.reset) << shown;
        EXPECT_EQ(line.toolkitOptions, c.toolkit) << shown;
    }
}

// The executable itself, with no display and no platform named: before, every
// one of these started the toolkit, which aborted for want of a display.
TEST(CommandLine, TheProgramAnswersOnTheTerminalWithoutADisplay) {
    namespace fs = std::filesystem;
    const fs::path folder =
        fs::temp_directory_path() / ("ombrexa-command-line-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const auto read = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    struct Case {
        std::string args;
        int status;
        std::string out; // what standard output starts with
        std::string err;
    };
    const Case cases[] = {
        {"--help", 0, "Usage : ombrexa [OPTION...] [--] [FICHIER...]\n", ""},
        {"-h", 0, "Usage : ombrexa", ""},
        {"--version", 0, "ombrexa " + std::string(programVersion) + "\n", ""},
        {"a.ml --frobnicate", 2, "",
         "ombrexa : option inconnue « --frobnicate »\nEssayez « ombrexa --help ».\n"},
    };
    for (const Case& c : cases) {
        const fs::path out = folder / "out", err = folder / "err";
        const std::string command =
            "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME='" + folder.string() +
            "' '" OMBREXA_BIN_DIR "/ombrexa' " + c.args + " > '" + out.string() + "' 2> '" +
            err.string() + "' < /dev/null";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << c.args << ": ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), c.status) << c.args << "\n" << read(err);
        EXPECT_TRUE(read(out).starts_with(c.out)) << c.args << "\n" << read(out);
        EXPECT_EQ(read(err), c.err) << c.args;
    }
    // Nothing was started: no settings folder appeared in the home.
    EXPECT_FALSE(fs::exists(folder / ".local"));
    fs::remove_all(folder);
}
