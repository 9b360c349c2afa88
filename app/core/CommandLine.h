#pragma once

#include <string>
#include <vector>

namespace ombrexa {

// What the arguments of `ombrexa` ask for, read before anything needs a
// display: --help and --version answer on the terminal even where no window
// can open, and a running instance is handed file names only, never an option.
struct CommandLine {
    enum class Action { Run, Help, Version, UsageError };
    Action action = Action::Run;
    // The source files to open, in the order given; "--" ends the options, so
    // a file whose name starts with "-" follows it.
    std::vector<std::string> files;
    // "init" alone (not after "--"): offer to reset the preferences.
    bool resetAsked = false;
    // The toolkit's own options (-platform, -style, -display) with their
    // values, passed on to it as they came.
    std::vector<std::string> toolkitOptions;
    // For UsageError: the French line that says what is wrong.
    std::string error;
};

// args: the arguments after the program's name.
CommandLine parseCommandLine(const std::vector<std::string>& args);

// The text of --help (French, ends with a line feed).
std::string commandLineHelp();
// The line of --version.
std::string commandLineVersion();

} // namespace ombrexa
