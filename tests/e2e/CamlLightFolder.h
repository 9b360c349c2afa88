#pragma once

#include <QFileInfo>
#include <QString>

// The Caml Light installation the end-to-end tests run, beside the sources; the
// tests that need it skip, saying where it was looked for, when it is missing.
inline const QString camlLightFolder = QStringLiteral(OMBREXA_SOURCE_DIR "/../shared/caml-light");

inline bool camlLightPresent() {
    return QFileInfo::exists(camlLightFolder + QStringLiteral("/lib/caml-light/camltop"));
}
