#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <string>

// The Caml Light installation the end-to-end tests run, beside the sources; the
// tests that need it skip, saying where it was looked for, when it is missing.
inline const QString camlLightFolder = QStringLiteral(OMBREXA_SOURCE_DIR "/../shared/caml-light");

inline bool camlLightPresent() {
    return QFileInfo::exists(camlLightFolder + QStringLiteral("/lib/caml-light/camltop"));
}

// What a test that needs the installation says when it skips.
inline std::string camlLightMissing() {
    return "Caml Light is not at " + camlLightFolder.toStdString() +
           " (the toplevel kept beside the project): skipped";
}

// Has a program whose settings folder is settingsFolder try this installation
// first: the remembered distribution is the one tried first. False when the
// file cannot be written.
inline bool rememberCamlLight(const QString& settingsFolder) {
    QFile base(settingsFolder + QStringLiteral("/camlbase.txt"));
    if (!base.open(QIODevice::WriteOnly)) return false;
    return base.write(QDir(camlLightFolder).canonicalPath().toUtf8() + "\r\n") > 0;
}
