// The arguments of `ombrexa`, read before anything needs a display.
#include "app/core/CommandLine.h"

#include <gtest/gtest.h>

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
