// `ombrexa-caml` in a pipe: "-" reads standard input, "-o -" writes standard
// output, and --version and each sub-command's --help answer without error.
#include "base/Version.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh folder named after the process; it is removed first in case an earlier
// run left one, and removed again afterwards.
struct CamlCliStreams : ::testing::Test {
    fs::path folder;

    void SetUp() override {
        folder = fs::temp_directory_path() / ("ombrexa-cli-streams-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Writes the bytes into the test folder and returns the full path, ready to pass as an
    // argument or as input.
    std::string write(const std::string& name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return (folder / name).string();
    }

    struct Run {
        int status;
        std::string out;
        std::string err;
    };
    // Runs in the test's folder, so that a file named "-" would be seen there.
    Run run(const std::string& arguments, const std::string& input = "/dev/null") {
        // Output and errors go to files in the folder and are read back once the command ends.
        // Input defaults to /dev/null, so a command that reads standard input unasked sees it
        // empty.
        const fs::path out = folder / "stdout.txt", err = folder / "stderr.txt";
        // Every path is wrapped in single quotes for the shell; the binary's folder joins the
        // literal by string concatenation.
        const std::string command = "cd '" + folder.string() + "' && '" OMBREXA_BIN_DIR
                                    "/ombrexa-caml' " + arguments + " < '" + input + "' > '" +
                                    out.string() + "' 2> '" + err.string() + "'";
        const int status = std::system(command.c_str());
        // status is the exit code, or -1 when the process did not exit normally, as when a signal
        // kills it.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read(out), read(err)};
    }
};

} // namespace

TEST_F(CamlCliStreams, VersionAndHelpOfEachCommand) {
    struct Case {
        std::string args;
        std::string out; // what standard output starts with
    };
    // The bare --help prints the rtf usage first. No a.ml exists here, so a zero status with an
    // empty error stream shows that -h is answered wherever it stands, without the file being
    // reported.
    const Case cases[] = {
        {"--version", "ombrexa-caml " + std::string(ombrexa::programVersion) + "\n"},
        {"--help", "Usage : ombrexa-caml rtf"},
        {"indent --help", "Usage : ombrexa-caml indent"},
        {"indent --ocaml -h a.ml", "Usage : ombrexa-caml indent"},
        {"rtf --help", "Usage : ombrexa-caml rtf"},
        {"rtf a.ml -h", "Usage : ombrexa-caml rtf"},
    };
    for (const Case& c : cases) {
        const Run r = run(c.args);
        EXPECT_EQ(r.status, 0) << c.args << "\n" << r.err;
        EXPECT_TRUE(r.out.starts_with(c.out)) << c.args << "\n" << r.out;
        EXPECT_EQ(r.err, "") << c.args;
    }
    // The help names every option the command takes.
    const std::string indentHelp = run("indent --help").out;
    for (const char* option : {"--caml-light", "--ocaml", "--unit", "--tabs", "--indent-after-in",
                               "--indent-filters", "-i"})
        EXPECT_NE(indentHelp.find(option), std::string::npos) << option;
    EXPECT_NE(run("rtf --help").out.find("--dark"), std::string::npos);
}

TEST_F(CamlCliStreams, RtfReadsStandardInputAndWritesStandardOutput) {
    // The comment holds the byte 0xE9, so the comparison covers a byte outside ASCII passing
    // through the pipe.
    const std::string source = "(* caf\xe9 *)\nlet x = \"a\" ^ \"b\";;\n";
    const std::string path = write("source.ml", source);
    // The reference is made from the named file into a named output, and every piped run must
    // match it byte for byte.
    ASSERT_EQ(run("rtf source.ml -o reference.rtf").status, 0);
    const std::string reference = read(folder / "reference.rtf");
    ASSERT_TRUE(reference.starts_with("{\\rtf1"));

    struct Case {
        std::string args;
        bool fromStandardInput;
    };
    const Case cases[] = {
        {"rtf source.ml -o -", false},
        {"rtf - -o -", true},
        // Read from a pipe, the source has no name to write beside: standard output.
        {"rtf -", true},
        {"rtf -o - -", true},
    };
    for (const Case& c : cases) {
        // Runs that name source.ml get /dev/null as input, so reading standard input by mistake
        // would give a different output.
        const Run r = run(c.args, c.fromStandardInput ? path : "/dev/null");
        EXPECT_EQ(r.status, 0) << c.args << "\n" << r.err;
        EXPECT_EQ(r.out, reference) << c.args;
        EXPECT_EQ(r.err, "") << c.args;
        // The command runs inside the folder, so a dash taken as a file name would appear here.
        EXPECT_FALSE(fs::exists(folder / "-")) << c.args << " wrote a file named \"-\"";
        EXPECT_FALSE(fs::exists(folder / "-.rtf")) << c.args;
    }
    // The dark scheme reaches standard output too.
    const Run dark = run("rtf --dark - -o -", path);
    ASSERT_EQ(run("rtf --dark source.ml -o dark.rtf").status, 0);
    EXPECT_EQ(dark.out, read(folder / "dark.rtf"));
}

TEST_F(CamlCliStreams, IndentReadsStandardInputAmongFiles) {
    write("a.ml", "let a =\n1;;\n");
    // The piped text ends with CRLF, which the output keeps.
    const std::string piped = write("piped.ml", "let p = [\n2 ] ;;\r\n");
    const Run alone = run("indent -", piped);
    EXPECT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(alone.out, "let p = [\n      2];;\r\n");

    // In the order given, standard input between two files.
    const Run mixed = run("indent a.ml - a.ml", piped);
    EXPECT_EQ(mixed.status, 0) << mixed.err;
    EXPECT_EQ(mixed.out, "let a =\n   1;;\n" + alone.out + "let a =\n   1;;\n");

    // Standard input has nowhere to be written back to: refused, nothing read.
    const Run inPlace = run("indent -i a.ml -", piped);
    EXPECT_EQ(inPlace.status, 2);
    EXPECT_EQ(inPlace.out, "");
    EXPECT_NE(inPlace.err.find("-i ne peut réécrire l'entrée standard"), std::string::npos)
        << inPlace.err;
    EXPECT_EQ(read(folder / "a.ml"), "let a =\n1;;\n");
}
