#include "app/Startup.h"

#include "app/CFrame.h"
#include "app/ExitSignals.h"
#include "app/JournalDialogs.h"
#include "app/SingleInstance.h"
#include "app/TestKeys.h"
#include "base/FileAccess.h"
#include "document/RecoveryStore.h"
#include "document/core/RecoveryCopy.h"
#include "panes/EditorControl.h"
#include "platform/FrenchInterface.h"
#include "platform/QtDialogs.h"
#include "platform/QtText.h"
#include "platform/SettingsFolder.h"
#include "toplevel/core/Distributions.h"
#include "toplevel/core/ToplevelProcess.h"

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>

#include <cerrno>
#include <memory>

namespace ombrexa {

namespace {

bool askResetWithoutOwner() {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Ombrexa"),
                    QStringLiteral("Rétablir les réglages d'origine\u00A0?"),
                    QMessageBox::Yes | QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

std::u16string settingsFolderMessage(const QString& folder, int error) {
    return fileFailureMessage(u"Impossible d'écrire dans le dossier des réglages", utf8(folder),
                              error) +
           u"\nOmbrexa fonctionne sans réglages enregistrés ni instance unique.";
}

} // namespace

bool offerResetOnInit(const QStringList& arguments, const std::optional<QString>& preferencesFolder,
                      const std::function<bool()>& ask) {
    if (arguments.size() != 2 || arguments[1] != QStringLiteral("init")) return false;
    if (!ask() || !preferencesFolder) return false;
    return QFile::remove(*preferencesFolder + QString::fromStdString(preferencesFileName()));
}

UserFolders userFoldersTakenOver(const QString& settingsFolder, bool takeRecovery) {
    UserFolders places{preferencesFolderPath(), stateFolderPath()};
    // No place of their own: they stay where they were.
    if (places.preferences.isEmpty()) places.preferences = settingsFolder;
    if (places.state.isEmpty()) places.state = settingsFolder;
    const QString name = QString::fromStdString(preferencesFileName());
    if (places.preferences != settingsFolder && makeOwnFolder(places.preferences) == 0)
        copyFileOnce(settingsFolder + name, places.preferences + name);
    if (places.state != settingsFolder && makeOwnFolder(places.state) == 0 && takeRecovery)
        moveFilesOnce(qpath(recoveryFolder(utf8(settingsFolder))),
                      qpath(recoveryFolder(utf8(places.state))));
    return places;
}

void refuseHandOffsWhileQuitting(CFrame& frame, SingleInstance& instance) {
    QObject::connect(&frame, &CFrame::quitAsking, &instance, &SingleInstance::stopListening);
    QObject::connect(&frame, &CFrame::quitCancelled, &instance, [&instance] { instance.listen(); });
}

int runOmbrexa(QApplication& app, const CommandLine& line) {
    app.setApplicationName(QStringLiteral("Ombrexa"));
    // The desktop entry it is installed with: the desktop ties the windows to it.
    app.setDesktopFileName(QStringLiteral("ombrexa"));
    // French whatever the system's language: the standard buttons too ("Oui",
    // "Non", "Annuler"), and the dates and units of Qt's dialogs.
    installFrenchInterface(app);
    ignoreBrokenPipes();
    becomeReaperOfLastResort();

    std::unique_ptr<JournalDialogs> journal = JournalDialogs::fromEnvironment();

    // A settings folder this user may not write leaves the program without
    // preferences and without the single instance, never without a window.
    int notMade = 0;
    std::optional<QString> folder = settingsFolder(&notMade);
    std::u16string settingsProblem;
    const QString wanted = folder.value_or(settingsFolderPath());
    const int problem = wanted.isEmpty() ? ENOENT
                        : !folder        ? notMade
                                         : settingsFolderProblem(wanted);
    if (problem != 0) {
        settingsProblem = settingsFolderMessage(wanted, problem);
        folder.reset();
    }
    // Without a settings folder there is no hand-off either: this process runs
    // alone, as the message says.
    SingleInstance instance(folder.value_or(QString()));
    // Only file names go on from here, to this instance or to the running one.
    QStringList files;
    for (const std::string& file : line.files)
        files.append(QString::fromLocal8Bit(file));
    bool alone = !folder; // no lock of ours: this process answers no second start
    if (folder) {
        switch (instance.acquire()) {
        case SingleInstance::Lock::HeldByLiveInstance: {
            if (files.isEmpty()) return 0;
            int error = 0;
            switch (instance.handOff(files, error)) {
            case SingleInstance::HandOff::Delivered:
                return 0;
            case SingleInstance::HandOff::TookOver:
                files.clear(); // our own hand-off file is taken when we listen
                break;
            case SingleInstance::HandOff::Failed:
                // Never lose the files: open them here.
                settingsProblem =
                    u"Les fichiers n'ont pas pu être remis à l'instance d'Ombrexa déjà lancée (" +
                    reasonText(error) + u")\u00A0: ils sont ouverts dans cette fenêtre.";
                alone = true;
                break;
            }
            break;
        }
        case SingleInstance::Lock::Failed:
            settingsProblem = u"Ombrexa fonctionne sans instance unique (" +
                              reasonText(instance.lockError()) +
                              u")\u00A0: un second lancement ouvrira sa propre fenêtre.";
            alone = true;
            break;
        case SingleInstance::Lock::Taken:
            break;
        }
    }

    // Paths handed over before the frame exists (during the "init" question,
    // or left by second starts while no instance listened) wait for it.
    QStringList early;
    CFrame* ready = nullptr;
    QObject::connect(&instance, &SingleInstance::pathsReceived, &instance,
                     [&early, &ready](const QStringList& paths) {
                         if (ready)
                             ready->openHandedPaths(paths);
                         else
                             early += paths;
                     });
    if (!alone) instance.listen();
    std::optional<UserFolders> places;
    if (folder) places = userFoldersTakenOver(*folder, !alone);
    const QStringList initAlone{app.applicationFilePath(), QStringLiteral("init")};
    offerResetOnInit(line.resetAsked ? initAlone : QStringList(),
                     places ? std::optional<QString>(places->preferences) : std::nullopt,
                     [&journal] {
                         return journal ? journal->askYesNo(u"Rétablir les réglages d'origine\u00A0?")
                                        : askResetWithoutOwner();
                     });

    QtDialogs screenDialogs;
    Dialogs& dialogs = journal ? static_cast<Dialogs&>(*journal) : screenDialogs;
    CFrame frame(dialogs, folder, defaultToplevelKind(programFolder()), places);
    screenDialogs.setOwner(&frame);
    if (!alone) refuseHandOffsWhileQuitting(frame, instance);
    QObject::connect(&frame, &CFrame::quitStarted, &instance, &SingleInstance::stopListening);
    if (journal)
        QObject::connect(frame.mdiClient(), &QMdiArea::subWindowActivated, &frame,
                         [&journal](QMdiSubWindow* window) {
                             // A window opened while the frame shows is
                             // activated before its file gives it its title.
                             if (window)
                                 QTimer::singleShot(0, window, [&journal, window] {
                                     journal->note(QStringLiteral("fenêtre: ") +
                                                   window->windowTitle());
                                 });
                         });
    if (!usesScintilla()) frame.removeSelectionColourItem();
    // Ended by a signal, the program keeps what was typed for the next start.
    // A signal may come while a question is open before the event loop runs:
    // leaving that question's loop must then end the program too.
    ExitSignals exitSignals;
    QObject::connect(&exitSignals, &ExitSignals::received, &frame, [&frame, &app](int) {
        frame.recovery().endBySignal();
        app.exit(0);
    });
    // Every start looks at the copies, the single instance or not: a running
    // instance's copies are never offered, and the recovery folder's own lock
    // and claims keep two starts from offering the same copy.
    if (folder) frame.recovery().offer();
    for (const QString& file : files)
        frame.openPath(file);
    frame.openHandedPaths(early);
    ready = &frame;
    frame.show();
    if (!settingsProblem.empty()) dialogs.warnBox(settingsProblem);
    typeTestKeys(frame, journal.get());
    if (frame.recovery().keepsCopies()) return 0;
    const int code = app.exec();
    ready = nullptr;
    instance.stopListening();
    endOrphans();
    return code;
}

} // namespace ombrexa
