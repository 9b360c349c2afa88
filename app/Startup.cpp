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
void installFrenchTranslations(QApplication& app)
{
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(translator);
}

void offerReset(const std::optional<QString>& folder)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Ombrexa"),
                    QStringLiteral("Rétablir les réglages d'origine ?"), QMessageBox::Yes | QMessageBox::No);
    if (box.exec() != QMessageBox::Yes || !folder) return;
    QFile::remove(*folder + QString::fromStdString(preferencesFileName()));
}

} // namespace

int runOmbrexa(QApplication& app)
{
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
    if (arguments.size() == 2 && arguments[1] == QStringLiteral("init")) offerReset(folder);

    QtDialogs dialogs;
    CFrame frame(dialogs, folder, defaultToplevelKind(programFolder()));
    dialogs.setOwner(&frame);
    instance.listen();
    QObject::connect(&instance, &SingleInstance::handOffReceived, &frame,
                     [&frame](unsigned long n) { frame.receiveHandOff(n); });
    if (!usesScintilla()) frame.removeSelectionColourItem();
    for (qsizetype i = 1; i < arguments.size(); ++i) frame.openPath(arguments[i]);
    frame.show();
    return app.exec();
}
