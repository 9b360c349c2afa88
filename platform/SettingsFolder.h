#pragma once

#include <QString>

#include <optional>

// The per-user folder of the program's own files (preferences, distribution
// and hand-off files), ending with "/". Created on demand; nullopt when there
// is no such place or it cannot be created.
std::optional<QString> settingsFolder();
