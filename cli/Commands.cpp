#include "cli/Commands.h"

#include "base/Unicode.h"

namespace ombrexa {

std::vector<std::string> writeFailureLines(const std::string& path, const WriteResult& written,
                                           const std::string& whole) {
    const std::string quoted = "« " + path + " »";
    std::vector<std::string> lines{"impossible d'écrire " + quoted + " : " +
                                   utf16ToUtf8(reasonText(written.error))};
    if (!written.keptCopy.empty())
        lines.push_back(quoted + " est resté écrit en partie ; " + whole + " entier est dans « " +
                        written.keptCopy + " »");
    return lines;
}

} // namespace ombrexa
