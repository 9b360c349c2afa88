/*
 * Reads the arguments after the program's name in one pass. Plain arguments, and everything after
 * "--", are files; --help and --version end the reading at once; the three toolkit options are
 * gathered with their values; any other argument starting with a dash is a usage error. The help
 * and version texts are fixed strings.
 */
#include "app/core/CommandLine.h"

#include "base/Version.h"

#include <array>
#include <string_view>

namespace ombrexa {

namespace {

// The toolkit's options a desktop user may give any Qt program; each takes a
// value, as the next argument or after "=".
constexpr std::array<std::string_view, 3> toolkitOptionsWithValue{"-platform", "-style",
                                                                 "-display"};

// The option must match exactly or be followed by "=": "-style=fusion" matches, while "-stylex"
// and "-styl" do not.
bool isToolkitOption(std::string_view arg) {
    for (std::string_view option : toolkitOptionsWithValue)
        if (arg == option || (arg.starts_with(option) && arg.size() > option.size() &&
                              arg[option.size()] == '='))
            return true;
    return false;
}

CommandLine usageError(std::string message) {
    CommandLine line;
    line.action = CommandLine::Action::UsageError;
    line.error = std::move(message);
    return line;
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An argument shorter than two characters, or not starting with '-', is a file, so a lone
        // "-" is a file name.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            line.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            // Returning here drops the files already read and never looks at later arguments, e.g.
            // "--help --bad" gives Help.
            line.action = CommandLine::Action::Help;
            return line;
        } else if (arg == "--version" || arg == "-v") {
            line.action = CommandLine::Action::Version;
            return line;
        } else if (isToolkitOption(arg)) {
            line.toolkitOptions.push_back(arg);
            // With "=" the value is already inside the argument; otherwise the next argument is
            // the value whatever it looks like, e.g. "-style --" takes "--" as the value.
            if (arg.find('=') != std::string::npos) continue;
            if (i + 1 >= args.size())
                return usageError("l'option « " + arg + " » attend une valeur");
            line.toolkitOptions.push_back(args[++i]);
        } else {
            return usageError("option inconnue « " + arg + " »");
        }
    }
    // "init" also stays in files, since it is recognised only after the loop, and only when it is
    // the single argument.
    line.resetAsked = !optionsEnded && args.size() == 1 && args[0] == "init";
    return line;
}

std::string commandLineHelp() {
    return "Usage : ombrexa [OPTION...] [--] [FICHIER...]\n"
           "        ombrexa init\n"
           "Interface graphique pour les toplevels Caml Light et OCaml.\n"
           "\n"
           "Ouvre les fichiers sources (.ml, .mli, .oml) donnés ; si Ombrexa tourne déjà,\n"
           "les lui confie.\n"
           "\n"
           "  -h, --help          affiche cette aide et quitte\n"
           "  -v, --version       affiche la version et quitte\n"
           "  --                  la suite n'est faite que de noms de fichiers\n"
           "  -platform, -style, -display VALEUR\n"
           "                      options de Qt, transmises telles quelles\n"
           "  init                seul argument : propose de rétablir les réglages d'origine\n"
           "\n"
           "Voir aussi ombrexa(1) et ombrexa-caml(1).\n";
}

std::string commandLineVersion() {
    return "ombrexa " + std::string(programVersion) + "\n";
}

} // namespace ombrexa
