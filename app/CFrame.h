#pragma once

#include "document/CMDIFrame.h"

#include <QColor>
#include <QFont>
#include <QStringList>

#include <map>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QToolBar;
class QUrl;

namespace ombrexa {

struct CommandRoute;
// The application's main window: the menu built from the command table, the
// toolbar, the status bar, the MDI area, the preferences and the frame's part
// of the commands. The route table (app/core/CommandRoute.h) says for each
// command whether it is the frame's, the active document's, or a setting that
// the preferences take first and the active document after.
class CFrame : public CMDIFrame {
    Q_OBJECT
  public:
    CFrame(Dialogs& dialogs, std::optional<QString> settingsFolder,
           ToplevelKind defaultToplevelKind, std::optional<UserFolders> places = std::nullopt);
    ~CFrame() override;

    // Runs a command as the menu, an accelerator or the toolbar does.
    void dispatchCommand(int id);

    void openPath(const QString& path) override;
    bool queryQuit() override;
    void prepareQuit() override;
    void rebuildRecentMenu() override;

    // CommandUi.
    void enableCommand(int id, bool enabled) override;
    void checkCommand(int id, bool checked) override;
    void setCommandText(int id, const std::u16string& text, bool enabled) override;
    void setStatusText(int part, const std::u16string& text) override;
    void showBusy(std::optional<int> seconds) override;
    // The busy sign's text ("" when none) and whether Interrompre is highlighted.
    QString busyText() const;
    bool interruptHighlighted() const;

    // The paths a second start handed over: the window comes back if it was
    // minimised, and each path opens in order.
    void openHandedPaths(const QStringList& paths);

    // Without the Scintilla control the selection colour has no use.
    void removeSelectionColourItem();

    // Creates a new untitled document window ("&Nouveau").
    CChildFrame* newDocument();

    QAction* action(int id) const;
    QAction* commandAction(int id) const override { return action(id); }
    QMenu* popup(int index) const;
    QToolBar* toolBar() const { return tools; }
    QString statusText(int part) const;
    void layoutBars();

  signals:
    // The quit is asked for: the questions about modified documents follow.
    void quitAsking();
    // A question of the quit was cancelled: the program goes on.
    void quitCancelled();
    // The quit goes ahead: every document agreed to close.
    void quitStarted();

  protected:
    // The appearance dialogs, separate so that tests can answer them.
    virtual std::optional<QFont> chooseFont(const QFont& initial);
    // The indentation dialog: the spaces per tab and "Indenter en tapant".
    struct IndentationChoice {
        int tabSize;
        bool indentWhileTyping;
    };
    virtual std::optional<IndentationChoice> chooseTabSize(IndentationChoice current);
    virtual std::optional<Colour> chooseColour(Colour initial, const QString& title);
    // Opens a manual in the user's browser; false when nothing could open it.
    virtual bool openUrl(const QUrl& url);
    // How long the opener is waited for before its page counts as open.
    int browserWaitMilliseconds = 3000;

    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void buildMenu();
    void buildWindowKeys();
    // A window brought to the front by the keyboard or by an arrangement takes
    // the typing in its input pane, as one chosen from the Fenêtre list does:
    // the MDI area would hand the focus to whichever pane comes first.
    void focusActiveInput();
    // The language of the active document (its running toplevel's, else the
    // one a start would choose); the preferences' without a document.
    bool activeLanguageIsOCaml();
    // Puts "F1" beside the manual that F1 opens.
    void showManualKey();
    void buildToolBar();
    void buildStatusBar();
    void rebuildWindowMenu();
    void storeFrameRect();
    void runCommand(int id, const CommandRoute& route);
    // The commands of the main window alone.
    void frameCommand(int id);
    // The preferences' part of a setting.
    void changeSetting(int id);
    void toggleSetting(bool& field, int id);
    void chooseFontFor(bool input);
    void chooseColourFor(int id);
    void resetPreferences();
    void showAbout();
    void openDocumentation(bool ocaml);
    // The OCaml release whose manual to show: the active window's toplevel's,
    // else the installation's that a start would use; empty when unknown.
    std::string oCamlReleaseForManual();

    std::map<int, QAction*> actions;
    std::vector<QMenu*> popups;
    QAction* quitAction = nullptr;
    std::vector<QAction*> recentActions;
    QAction* recentSeparator = nullptr;
    QToolBar* tools = nullptr;
    QLabel* statusParts[2] = {nullptr, nullptr};
    QLabel* busyPart = nullptr;
};

// "Couleur des mots-clés": the title of the colour dialog of a Couleurs command.
QString colourDialogTitle(int id);
// "Envoyer (Ctrl+Entrée)" for "&Envoyer\tCtrl+Entrée": a menu text as a
// toolbar tooltip, without its mnemonic mark, its dots and its tab.
QString toolTipOfMenuText(const QString& menuText);

} // namespace ombrexa
