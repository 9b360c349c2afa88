#include "app/Startup.h"

#include "app/CFrame.h"
#include "app/ExitSignals.h"
#include "app/JournalDialogs.h"
#include "app/SingleInstance.h"
#include "app/TestKeys.h"
#include "panes/EditorControl.h"
#include "platform/QtDialogs.h"
#include "platform/QtText.h"
#include "platform/SettingsFolder.h"
#include "platform/core/FileAccess.h"
#include "toplevel/core/Distributions.h"
#include "toplevel/core/ToplevelProcess.h"

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTranslator>

#include <cerrno>
#include <memory>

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

std::u16string settingsFolderMessage(const QString& folder, int error) {
    return fileFailureMessage(u"Impossible d'écrire dans le dossier des réglages", utf8(folder),
                              error) +
           u"\nOmbrexa fonctionne sans réglages enregistrés ni instance unique.";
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
    // The desktop entry it is installed with: the desktop ties the windows to it.
    app.setDesktopFileName(QStringLiteral("ombrexa"));
    installFrenchTranslations(app);
    ignoreBrokenPipes();

    const QStringList arguments = app.arguments();
    std::unique_ptr<JournalDialogs> journal = JournalDialogs::fromEnvironment();

    // A settings folder this user may not write leaves the program without
    // preferences and without the single instance, never without a window.
    std::optional<QString> folder = settingsFolder();
    std::u16string settingsProblem;
    const QString wanted = folder.value_or(settingsFolderPath());
    if (const int problem = wanted.isEmpty() ? ENOENT : settingsFolderProblem(wanted)) {
        settingsProblem = settingsFolderMessage(wanted, problem);
        folder.reset();
    }
    SingleInstance instance(folder.value_or(QString()));
    switch (instance.acquire()) {
    case SingleInstance::Lock::HeldByLiveInstance:
        if (arguments.size() > 1 && folder) SingleInstance::handOff(*folder, arguments.mid(1));
        return 0;
    case SingleInstance::Lock::Failed:
        settingsProblem = settingsFolderMessage(*folder, instance.lockError());
        folder.reset();
        break;
    case SingleInstance::Lock::Taken:
        break;
    }
    offerResetOnInit(arguments, folder, [&journal] {
        return journal ? journal->askYesNo(u"Rétablir les réglages d'origine ?")
                       : askResetWithoutOwner();
    });

    QtDialogs screenDialogs;
    Dialogs& dialogs = journal ? static_cast<Dialogs&>(*journal) : screenDialogs;
    CFrame frame(dialogs, folder, defaultToplevelKind(programFolder()));
    screenDialogs.setOwner(&frame);
    if (folder) instance.listen();
    QObject::connect(&instance, &SingleInstance::handOffReceived, &frame,
                     [&frame](unsigned long n) { frame.receiveHandOff(n); });
    if (journal)
        QObject::connect(frame.mdiClient(), &QMdiArea::subWindowActivated, &frame,
                         [&journal](QMdiSubWindow* window) {
                             if (window)
                                 journal->note(QStringLiteral("fenêtre: ") + window->windowTitle());
                         });
    if (!usesScintilla()) frame.removeSelectionColourItem();
    // Ended by a signal, the program keeps what was typed for the next start.
    // A signal may come while a question is open before the event loop runs:
    // leaving that question's loop must then end the program too.
    ExitSignals exitSignals;
    QObject::connect(&exitSignals, &ExitSignals::received, &frame, [&frame, &app](int) {
        frame.endBySignal();
        app.exit(0);
    });
    // Only the instance that holds the lock (it has the settings folder) looks
    // at the copies: another instance's are never offered.
    if (folder) frame.offerRecovery();
    for (qsizetype i = 1; i < arguments.size(); ++i)
        frame.openPath(arguments[i]);
    frame.show();
    if (!settingsProblem.empty()) dialogs.warnBox(settingsProblem);
    typeTestKeys(frame, journal.get());
    if (frame.keepRecoveryCopies) return 0;
    return app.exec();
}
