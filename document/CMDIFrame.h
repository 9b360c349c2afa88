#pragma once

#include "base/AppSettings.h"
#include "base/CommandHistory.h"
#include "base/Dialogs.h"
#include "document/core/MenuRules.h"
#include "panes/FindReplace.h"
#include "platform/FontObject.h"
#include "toplevel/core/Distributions.h"

#include <QIcon>
#include <QMainWindow>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QMdiArea;
class QPrinter;

class QAction;

namespace ombrexa {

class CChildFrame;
class RecoveryStore;

// Where the preferences file and the recovery copies go, each folder ending
// with "/". Without them both stay in the settings folder.
struct UserFolders {
    QString preferences;
    QString state;
};

// The generic MDI frame: what a document window needs of the main window. It
// holds the preferences, the list of open document windows (most recently
// activated first, so its front is the active window), the shared fonts and
// the RecoveryStore of the run, and it offers the menu and status-bar
// operations.
class CMDIFrame : public QMainWindow, public CommandUi, public FindReplaceHost {
    Q_OBJECT
  public:
    CMDIFrame(Dialogs& dialogs, std::optional<QString> settingsFolder,
              ToplevelKind defaultToplevelKind, std::optional<UserFolders> places = std::nullopt);
    ~CMDIFrame() override;

    virtual void prepareQuit() {}
    // Opens every queued path from front to back, then empties the queue.
    virtual void openQueued();
    virtual void openPath(const QString& path) { (void)path; }
    // True refuses quitting.
    virtual bool queryQuit() { return false; }
    // Moves the path to the front of the recent files, or takes it out.
    virtual void noteRecent(const QString& path, bool remove);
    virtual void rebuildRecentMenu() {}
    // The menu bar's action of a command, the one its toolbar button shares;
    // nullptr for a frame without a menu.
    virtual QAction* commandAction(int id) const {
        (void)id;
        return nullptr;
    }
    // The active document's busy sign: "Calcul en cours... N s" in the status
    // bar and the Interrompre button highlighted; nothing takes both away.
    virtual void showBusy(std::optional<int> seconds) { (void)seconds; }
    // "essai.ml* - Ombrexa" for the active document, maximised or not ("*"
    // while it is modified); "Ombrexa" with no document.
    void updateTitle();

    Dialogs& dialogs() { return dialogBoxes; }
    QMdiArea* mdiClient() const { return mdi; }
    CChildFrame* activeDocument() const { return documents.empty() ? nullptr : documents.front(); }
    const std::optional<QString>& settingsFolder() const { return folder; }
    // The lines of the command line, shared by every window and kept in the
    // settings folder between runs.
    CommandHistory& commandHistory() { return commands; }
    void saveCommandHistory();
    // The history's file; empty without a settings folder.
    QString commandHistoryPath() const;
    ToplevelKind defaultToplevelKind() const { return defaultKind; }
    // The preferences file; empty without a settings folder.
    QString preferencesPath() const;
    // The folder that holds the recovery folder; empty without a settings folder.
    QString stateFolder() const;
    // What starting a toplevel needs for the whole run, "Nouvelle distribution..."
    // request included.
    StartContext& startContext() { return toplevelStart; }

    // The find and replace dialogs of the run.
    FindReplace& findReplace() { return *finder; }
    // FindReplaceHost.
    CRichEdit* findTarget() override;
    void enableFindCommands(bool find, bool replace) override;
    // The outcome of a search or a replacement, where the caret's position
    // stands until the caret next moves.
    void showFindStatus(const std::u16string& text) override;
    CRichEdit* highlightTarget() override;
    void showMatchCount(const std::u16string& text) override { showFindStatus(text); }
    Dialogs& findDialogs() override { return dialogBoxes; }
    QWidget* findDialogOwner() override { return this; }

    // The printer chosen in "Mise en p&age...", with its paper; kept for the
    // run and copied into every print, whose own choices are not kept.
    QPrinter& pageSetupPrinter();
    // "Mise en p&age...": the margins in millimetres, kept in the preferences.
    void pageSetup();
    // The printing dialogs, separate so that tests can answer them. The print
    // dialog answers whether the user confirmed; the preview calls paint for
    // every rendering it needs.
    virtual bool runPageSetupDialog(QPrinter& printer);
    virtual bool runPrintDialog(QPrinter& printer);
    virtual void runPrintPreview(QPrinter& printer, const std::function<void(QPrinter&)>& paint);

    // Writes the preferences file; silent when it cannot.
    void writePreferences();
    // Sets the defaults, with the two default font objects.
    void setDefaultSettings();

    // Lets go of a font object: it stays while it is a default object or an
    // open window other than `leaving` uses it; otherwise the preferences'
    // reference to it is cleared, which releases it.
    void releaseFont(const FontRef& font, const CChildFrame* leaving);

    // Puts the window at the front of `documents`, where it stands once only:
    // the MDI area may activate a window before it is set up.
    void putFirst(CChildFrame* document);

    // The recovery copies of the run's documents.
    RecoveryStore& recovery() { return *recoveryStore; }

    AppSettings settings;
    FontRef inputFontObject;
    FontRef outputFontObject;
    std::deque<CChildFrame*> documents;
    std::deque<QString> dropQueue;
    int untitledCounter = 1;
    QIcon documentWindowIcon;
    bool resetPending = false;
    bool quitting = false;

  protected:
    // A maximised document window retitles the main window its own way; the
    // title is put back each time.
    bool event(QEvent* event) override;

    QMdiArea* mdi;

  private:
    Dialogs& dialogBoxes;
    std::unique_ptr<FindReplace> finder;
    std::unique_ptr<RecoveryStore> recoveryStore;
    std::unique_ptr<QPrinter> keptPrinter;
    std::optional<QString> folder;
    CommandHistory commands;
    std::optional<UserFolders> userFolders;
    ToplevelKind defaultKind;
    StartContext toplevelStart;
};

} // namespace ombrexa
