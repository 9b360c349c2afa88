/*
 * Holds the usage texts and standard stream helpers the sub-commands share, and turns a failed
 * safe write into French message lines for standard error.
 */
#include "cli/Commands.h"

#include "base/Unicode.h"

#include <cstdio>

namespace ombrexa {

const char* const rtfUsage = "Usage : ombrexa-caml rtf FICHIER.ml [-o SORTIE.rtf] [--dark]\n";
const char* const indentUsage =
    "Usage : ombrexa-caml indent [--caml-light|--ocaml] [--unit N|--tabs]\n"
    "                            [--indent-after-in] [--indent-filters] [-i] FICHIER...\n";

bool readStandardInput(std::string& bytes) {
    char buffer[65536];
    std::size_t got = 0;
    // fread returns 0 both at end of input and on a read error, so ferror afterwards tells the two
    // apart.
    while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
        bytes.append(buffer, got);
    return !std::ferror(stdin);
}

bool writeStandardOutput(const std::string& bytes) {
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
    // fflush is called first, so it runs even when fwrite came up short, and both must succeed.
    return std::fflush(stdout) == 0 && written;
}

std::vector<std::string> writeFailureLines(const std::string& path, const WriteResult& written,
                                           const std::string& whole) {
    const std::string quoted = "« " + path + " »";
    std::vector<std::string> lines{"impossible d'écrire " + quoted + " : " +
                                   utf16ToUtf8(reasonText(written.error))};
    // The second line appears only when the write result names a kept copy.
    if (!written.keptCopy.empty())
        lines.push_back(quoted + " est resté écrit en partie ; " + whole + " entier est dans « " +
                        written.keptCopy + " »");
    return lines;
}

} // namespace ombrexa
