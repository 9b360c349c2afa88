/*
 * Tests the manual helpers: reading the OCaml release from toplevel output, building manual
 * addresses from a release, and reading the installed release from a runtime header under a
 * prefix. Each test runs a table of cases where an empty string means no release was found. The
 * header test works in a temporary folder named after the process and removes it before and after.
 */
#include "toplevel/core/OnlineManuals.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace ombrexa;

namespace fs = std::filesystem;

// Expects major.minor, dropping the patch level and suffixes such as +flambda. A Caml Light
// banner, a bare major number or empty output gives "".
TEST(OnlineManuals, TheReleaseComesFromTheLastBanner) {
    const struct {
        std::u16string output;
        std::string release;
    } cases[] = {
        {u"        OCaml version 4.13.1\n\n# ", "4.13"},
        {u"OCaml version 5.2.0\nEnter #help;; for help.\n\n# ", "5.2"},
        {u"OCaml version 4.14.0+flambda\n# ", "4.14"},
        // A toplevel started again after the first one ended.
        {u"        OCaml version 4.02.3\n# Caml a quitté\u00A0!\n        OCaml version 4.13.1\n# ",
         "4.13"},
        // A phrase that merely mentions it does not hide the banner before it.
        {u"        OCaml version 4.13.1\n# \"OCaml version \";;\n- : string = \"OCaml version "
         u"\"\n# ",
         "4.13"},
        {u">       Caml Light version 0.82\n\n#", ""},
        {u"OCaml version 5\n# ", ""},
        {u"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(oCamlReleaseInBanner(c.output), c.release)
            << std::string(c.output.begin(), c.output.end());
}

TEST(OnlineManuals, AddressesOfTheManuals) {
    EXPECT_EQ(oCamlManualUrl("4.13"), "https://ocaml.org/manual/4.13/index.html");
    EXPECT_EQ(oCamlManualUrl("5.2"), "https://ocaml.org/manual/5.2/index.html");
    // An empty release gives the manual's root address rather than a per-release page.
    EXPECT_EQ(oCamlManualUrl(""), "https://ocaml.org/manual/");
    EXPECT_EQ(camlLightManualUrl, "https://caml.inria.fr/pub/docs/manual-caml-light/index.html");
}

TEST(OnlineManuals, TheInstalledReleaseIsReadFromTheRuntimeHeader) {
    const fs::path root =
        fs::temp_directory_path() / ("ombrexa-manuals-" + std::to_string(getpid()));
    // Clears anything left by an earlier run with the same process id.
    fs::remove_all(root);
    const fs::path header = root / "lib/ocaml/caml/version.h";
    fs::create_directories(header.parent_path());
    // The release comes from the MAJOR and MINOR defines, and CRLF line ends are accepted. A
    // header without MINOR, or an empty one, gives "".
    const struct {
        const char* text;
        std::string release;
    } cases[] = {
        {"#define OCAML_VERSION_MAJOR 4\n#define OCAML_VERSION_MINOR 13\n"
         "#define OCAML_VERSION_PATCHLEVEL 1\n#define OCAML_VERSION_STRING \"4.13.1\"\n",
         "4.13"},
        {"#define OCAML_VERSION_MAJOR 5\r\n#define OCAML_VERSION_MINOR 2\r\n", "5.2"},
        {"#define OCAML_VERSION_MAJOR 5\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        // Each case truncates and rewrites the same header file.
        std::ofstream(header, std::ios::binary) << c.text;
        EXPECT_EQ(installedOCamlRelease(root.string()), c.release) << c.text;
    }
    // A prefix with no header, and an empty root, both give "".
    EXPECT_EQ(installedOCamlRelease((root / "absent").string()), "");
    EXPECT_EQ(installedOCamlRelease(""), "");
    fs::remove_all(root);
}
