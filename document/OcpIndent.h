#pragma once

#include <QString>

#include <cstddef>
#include <string>

namespace ombrexa {

// The ocp-indent tool asked for the columns of some lines of an OCaml text.
struct OcpIndentAnswer {
    bool ok = false;
    std::string columns;  // its standard output: one number per line asked for
    std::u16string error; // for the status bar when not ok
};

// Runs ocp-indent found on the PATH, without a shell, on the whole text (UTF-8,
// '\n' line ends) for the lines firstLine..lastLine (0-based), in folder (where
// it looks for its .ocp-indent configuration; the current folder when empty).
// A run that outlasts timeoutMs is killed: the window waits for it.
OcpIndentAnswer runOcpIndent(const std::string& text, std::size_t firstLine, std::size_t lastLine,
                             const QString& folder, int timeoutMs = 5000);

} // namespace ombrexa
