// ombrexa-caml: the Caml language services of Ombrexa from the command line,
// so that a whole folder of sources can be exported or re-indented in a loop.
#include "base/Version.h"
#include "cli/Commands.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Writes the usage summary to the stream given: stdout when it was asked for with --help or -h,
// stderr when it goes with an error exit.
void printUsage(std::FILE* out) {
    std::fputs("Usage : ombrexa-caml rtf FICHIER.ml [-o SORTIE.rtf] [--dark]\n"
               "        ombrexa-caml indent [--caml-light|--ocaml] [--unit N|--tabs]\n"
               "                            [--indent-after-in] [--indent-filters] [-i] FICHIER...\n"
               "        ombrexa-caml --version\n"
               "« - » comme fichier : l'entrée standard. Détails : ombrexa-caml COMMANDE --help\n",
               out);
}

} // namespace

// The first argument names the subcommand and every later one is handed to it unchanged. No
// argument, or an unknown command, exits with 2 after printing the usage on stderr.
int main(int argc, char** argv) {
    if (argc < 2) {
        printUsage(stderr);
        return 2;
    }
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "rtf") return ombrexa::runRtfCommand(args);
    if (command == "indent") return ombrexa::runIndentCommand(args);
    if (command == "--help" || command == "-h") {
        printUsage(stdout);
        // A failed flush, such as a closed pipe, turns the exit code to 1, so output that was lost
        // is still reported.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (command == "--version") {
        // %.*s prints programVersion by its size, so its characters need no terminating null.
        std::printf("ombrexa-caml %.*s\n", int(ombrexa::programVersion.size()),
                    ombrexa::programVersion.data());
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    std::fprintf(stderr, "ombrexa-caml : commande inconnue « %s »\n", command.c_str());
    printUsage(stderr);
    return 2;
}
