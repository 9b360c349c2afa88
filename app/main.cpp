#include "app/Startup.h"
#include "app/StartupWarmUp.h"
#include "app/core/CommandLine.h"

#include <QApplication>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using ombrexa::CommandLine;
    // Read before the application object exists: that one needs a display, and
    // --help must answer on a terminal without one.
    const CommandLine line =
        ombrexa::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (line.action) {
    case CommandLine::Action::Help:
        std::fputs(ombrexa::commandLineHelp().c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    case CommandLine::Action::Version:
        std::fputs(ombrexa::commandLineVersion().c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    case CommandLine::Action::UsageError:
        std::fprintf(stderr, "ombrexa : %s\nEssayez « ombrexa --help ».\n", line.error.c_str());
        return 2;
    case CommandLine::Action::Run:
        break;
    }
    // Before the application object: its own making takes the time this needs.
    const ombrexa::WarmUp early(ombrexa::warmUpBeforeApplication);
    // The toolkit sees its own options only: a file name such as "-style.ml"
    // after "--" must not be taken for one of them.
    std::vector<std::string> toolkitArgs{argv[0]};
    toolkitArgs.insert(toolkitArgs.end(), line.toolkitOptions.begin(), line.toolkitOptions.end());
    std::vector<char*> toolkitArgv;
    for (std::string& arg : toolkitArgs)
        toolkitArgv.push_back(arg.data());
    toolkitArgv.push_back(nullptr);
    int toolkitArgc = int(toolkitArgs.size());
    QApplication app(toolkitArgc, toolkitArgv.data());
    const ombrexa::WarmUp late(ombrexa::warmUpAfterApplication);
    return ombrexa::runOmbrexa(app, line);
}
