#include "app/Startup.h"

#include "app/CFrame.h"
#include "app/SingleInstance.h"
#include "panes/EditorControl.h"
#include "platform/QtDialogs.h"
#include "platform/QtText.h"
#include "platform/SettingsFolder.h"
#include "toplevel/core/Distributions.h"
#include "toplevel/core/ToplevelProcess.h"

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

namespace {

// The program speaks French whatever the system's language: the standard
// buttons too ("Oui", "Non", "Annuler").
void installFrenchTranslations(QApplication& app) {
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_fr"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(translator);
}

bool askResetWithoutOwner() {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Ombrexa"),
                    QStringLiteral("Rétablir les réglages d'origine ?"),
                    QMessageBox::Yes | QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace

bool offerResetOnInit(const QStringList& arguments, const std::optional<QString>& settingsFolder,
                      const std::function<bool()>& ask) {
    if (arguments.size() != 2 || arguments[1] != QStringLiteral("init")) return false;
    if (!ask() || !settingsFolder) return false;
    return QFile::remove(*settingsFolder + QString::fromStdString(preferencesFileName()));
}

int runOmbrexa(QApplication& app) {
    app.setApplicationName(QStringLiteral("Ombrexa"));
    installFrenchTranslations(app);
    ignoreBrokenPipes();

    const QStringList arguments = app.arguments();
    const std::optional<QString> folder = settingsFolder();
    SingleInstance instance(folder.value_or(QString()));
    if (!instance.acquire()) {
        if (arguments.size() > 1 && folder) SingleInstance::handOff(*folder, arguments.mid(1));
        return 0;
    }
    offerResetOnInit(arguments, folder, askResetWithoutOwner);

    QtDialogs dialogs;
    CFrame frame(dialogs, folder, defaultToplevelKind(programFolder()));
    dialogs.setOwner(&frame);
    instance.listen();
    QObject::connect(&instance, &SingleInstance::handOffReceived, &frame,
                     [&frame](unsigned long n) { frame.receiveHandOff(n); });
    if (!usesScintilla()) frame.removeSelectionColourItem();
    for (qsizetype i = 1; i < arguments.size(); ++i)
        frame.openPath(arguments[i]);
    frame.show();
    return app.exec();
}
