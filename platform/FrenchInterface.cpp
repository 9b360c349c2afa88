#include "platform/FrenchInterface.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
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

// The size and date columns of the file dialog's model, written again in the
// default locale; the other columns and roles pass through.
class FrenchFileDetails : public QIdentityProxyModel {
  public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || (index.column() != 1 && index.column() != 3))
            return QIdentityProxyModel::data(index, role);
        const QFileInfo info = files->fileInfo(mapToSource(index));
        if (index.column() == 3)
            return QLocale().toString(info.lastModified(), QLocale::ShortFormat);
        if (info.isDir()) return QIdentityProxyModel::data(index, role);
        return QLocale().formattedDataSize(info.size());
    }
};

} // namespace

void showFrenchFileDetails(QFileDialog& dialog) {
    // The dialog drawn by Qt, the only one whose model can be reached.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new FrenchFileDetails(&dialog));
}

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
