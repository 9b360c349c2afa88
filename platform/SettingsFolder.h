#pragma once

#include <QString>

#include <optional>

namespace ombrexa {

// The per-user folder of the program's own files (preferences, distribution
// and hand-off files), ending with "/". Created on demand, owner-only;
// nullopt when there is no such place or it cannot be created.
std::optional<QString> settingsFolder();

// Where the settings folder is, whether or not it exists (empty when the
// system gives no place for it).
QString settingsFolderPath();

// Why the program cannot keep its files in the folder (an errno value, or 0
// when it can): the folder is missing, or this user may not write in it.
int settingsFolderProblem(const QString& folder);

} // namespace ombrexa
