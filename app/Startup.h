#pragma once

#include "app/core/CommandLine.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QApplication;

namespace ombrexa {

// The whole life of the process: single instance, the "init" question, the
// main frame, the files named on the command line and the message loop.
// line: the arguments as parseCommandLine read them, asking for a run.
// Returns the exit code.
int runOmbrexa(QApplication& app, const CommandLine& line);

// "init" alone after the program's name offers to delete the preferences file
// before anything reads it; ask answers the question. Returns whether the file
// was deleted.
bool offerResetOnInit(const QStringList& arguments, const std::optional<QString>& settingsFolder,
                      const std::function<bool()>& ask);

} // namespace ombrexa
