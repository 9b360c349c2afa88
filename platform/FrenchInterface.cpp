#include "platform/FrenchInterface.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

#include <cstring>

namespace ombrexa {

namespace {

struct Gap {
    const char* context;
    const char* source;
    const char* french;
};

// Qt 6's file dialog takes the type of a file from its icon provider.
constexpr Gap gaps[] = {
    {"QAbstractFileIconProvider", "Folder", "Dossier"},
    {"QAbstractFileIconProvider", "File", "Fichier"},
    {"QAbstractFileIconProvider", "Drive", "Lecteur"},
    {"QAbstractFileIconProvider", "%1 File", "Fichier %1"},
    {"QFileSystemModel", "Folder", "Dossier"},
};

} // namespace

QString FrenchGaps::translate(const char* context, const char* sourceText, const char*,
                              int) const {
    if (!context || !sourceText) return {};
    for (const Gap& gap : gaps)
        if (std::strcmp(context, gap.context) == 0 && std::strcmp(sourceText, gap.source) == 0)
            return QString::fromUtf8(gap.french);
    return {};
}

void installFrenchInterface(QCoreApplication& app) {
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    // The translator installed last is asked first: Qt's translation, then
    // the gaps it leaves.
    app.installTranslator(new FrenchGaps(&app));
    auto* qt = new QTranslator(&app);
    if (qt->load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(qt);
}

} // namespace ombrexa
