// Where the toplevels are looked for on Linux: the places, and the links and
// executable bits met on the way.
#include "toplevel/core/Distributions.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace ombrexa;

namespace fs = std::filesystem;

// In every case below, the list starts with the program's own ocaml folder and ends with
// /usr/local and /usr. Between them comes the installation prefix of the first executable ocaml on
// the path, reached through a link, unless it is the program's own.
TEST(LinuxCommands, CandidatePlacesInOrderWithoutDuplicates) {
    TempFolder folder("distributions", "candidates");
    const std::string program = folder / "prog";
    writeBytes(folder / "opt/ocaml-5/bin/ocaml", "#!/bin/sh\n");
    fs::permissions(folder / "opt/ocaml-5/bin/ocaml", fs::perms::owner_all);
    fs::create_directories(folder / "links");
    fs::create_symlink(folder / "opt/ocaml-5/bin/ocaml", folder / "links/ocaml");
    writeBytes(folder / "plain/ocaml", "not executable");
    writeBytes(program + "/ocaml/bin/ocaml", "#!/bin/sh\n");
    fs::permissions(program + "/ocaml/bin/ocaml", fs::perms::owner_all);
    // canonical gives the folder's real path, so the expected prefix matches what following the
    // link yields even if the temporary folder sits under a link.
    const std::string prefix = fs::canonical(folder.path).string() + "/opt/ocaml-5";

    struct Case {
        const char* name;
        std::string pathEnvironment;
        std::vector<std::string> expected;
    };
    // The first case adds nothing because plain/ocaml has no execute bit. The second passes over a
    // relative entry and an empty one before the link.
    const Case cases[] = {
        {"no ocaml on the path",
         "/no/such:" + folder / "plain",
         {program + "/ocaml", "/usr/local", "/usr"}},
        {"link resolved to its installation",
         "relative/bin::" + folder / "links",
         {program + "/ocaml", prefix, "/usr/local", "/usr"}},
        {"first one on the path",
         folder / "links" + ":" + program + "/ocaml/bin",
         {program + "/ocaml", prefix, "/usr/local", "/usr"}},
        {"same as the program's own",
         program + "/ocaml/bin/",
         {program + "/ocaml", "/usr/local", "/usr"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(oCamlCandidates(program, c.pathEnvironment), c.expected) << c.name;

    EXPECT_EQ(camlLightCandidates(program),
              (std::vector<std::string>{program + "/caml-light", "/usr/local", "/usr"}));
    EXPECT_EQ(oCamlManualCandidates(program).front(), program + "/doc/htmlman/index.html");
    EXPECT_EQ(camlLightManual(program), program + "/doc/man-caml/index.html");
}
