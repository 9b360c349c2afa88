// The real executable answering --help, --version and a wrong option on a
// machine with no display at all.
#include "base/Version.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace ombrexa;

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
