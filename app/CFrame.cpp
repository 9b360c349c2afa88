/*
 * Builds and runs the application's main window. The constructor creates the menus from the
 * command table, the window-only keys, a toolbar that reuses the menu's QActions and the status
 * bar, then reads the preferences file and fits the frame to the primary screen. Each menu item,
 * toolbar button and key ends in dispatchCommand, which looks up the command's route and hands it
 * to the frame's own switch, to the settings switch (after the active document writes its view
 * back) and then to the active document. The settings struct is the shared state: commands change
 * it, writePreferences stores it, and move and resize events keep its frame rectangle current. A
 * quit asks the documents in turn through queryQuit, and prepareQuit then sets quitting so that a
 * later close event is accepted at once.
 */
#include "app/CFrame.h"

#include "app/TabSizeDialog.h"
#include "app/ToolbarIcons.h"
#include "app/core/CommandRoute.h"
#include "base/TextCodec.h"
#include "base/Unicode.h"
#include "base/Version.h"
#include "document/CChildFrame.h"
#include "document/TypeAssist.h"
#include "panes/CInput.h"
#include "platform/QtText.h"
#include "resources/CommandTable.h"
#include "toplevel/COutput.h"
#include "toplevel/DocumentToplevel.h"
#include "toplevel/core/Distributions.h"
#include "toplevel/core/OnlineManuals.h"
#include "toplevel/core/ToplevelProcess.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDialog>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

namespace ombrexa {

namespace {

// The explicit size lets a view that is not null-terminated convert correctly.
QString menuText(std::string_view utf8Text) {
    return QString::fromUtf8(utf8Text.data(), qsizetype(utf8Text.size()));
}

// The Fenêtre menu's window list uses data values from this number up. rebuildWindowMenu removes
// every action whose data reaches it, so that menu's fixed items must carry smaller data. An
// action with no data reads as 0.
constexpr int WindowListFirstId = 50000;

// The item's text with the keys it also answers to after its own, in the
// menu's words: "Rétablir la frappe\tCtrl+Y" becomes "Rétablir la frappe\tCtrl+Y,
// Ctrl+Maj+Z", "&Quitter" becomes "&Quitter\tCtrl+Q".
QString withAlsoKeys(const QString& text, int id) {
    // An id missing from the table, or an item with no extra keys, returns the text unchanged.
    const MenuItemSpec* item = findMenuItem(id);
    if (!item || item->alsoKeys.empty()) return text;
    QString keys = menuText(item->alsoKeys);
    // The table separates keys with "; " and writes Shift. The menu shows them separated by commas
    // and with the French Maj.
    keys.replace(QStringLiteral("; "), QStringLiteral(", "))
        .replace(QStringLiteral("Shift+"), QStringLiteral("Maj+"));
    // If the text already has a key after its tab, the other keys follow after a comma. If it has
    // none, a tab comes first, so Qt shows the keys in its key column.
    return text + (text.contains(u'\t') ? QStringLiteral(", ") : QStringLiteral("\t")) + keys;
}

// What a screen reader says for a command's button: the item's text without
// its key, its mnemonic and its ellipsis ("Im&primer...\tCtrl+P" is "Imprimer").
QString accessibleCommandName(int id) {
    // An unknown id gives an empty name.
    const MenuItemSpec* item = findMenuItem(id);
    if (!item) return {};
    // Only the part before the tab is kept, which drops the key.
    QString text = menuText(item->text).section(u'\t', 0, 0).trimmed();
    // A doubled ampersand stands for a literal one. It is parked as \x01 while the single mnemonic
    // marks are removed, then put back, so "A&&B" is spoken as "A&B".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(u'&').replace(u'\x01', u'&');
    // Every trailing dot is removed, so "..." goes as a whole. The final trim then removes any
    // space left before the dots.
    while (text.endsWith(u'.'))
        text.chop(1);
    return text.trimmed();
}

// "Aide" names the manual that F1 opens: the one of the active document's
// language.
constexpr std::string_view manualKeyText = "\tF1";

} // namespace

// The order of the build calls matters. The toolbar looks each button's QAction up in actions,
// which buildMenu fills, and rebuildRecentMenu inserts its items before quitAction, which
// buildMenu sets.
CFrame::CFrame(Dialogs& dialogs, std::optional<QString> settingsFolder,
               ToplevelKind defaultToplevelKind, std::optional<UserFolders> places)
    : CMDIFrame(dialogs, std::move(settingsFolder), defaultToplevelKind, std::move(places)) {
    setWindowTitle(QStringLiteral("Ombrexa"));
    setWindowIcon(applicationIcon());
    documentWindowIcon = documentIcon();
    resize(800, 600);
    mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdi);
    buildMenu();
    buildWindowKeys();
    buildToolBar();
    buildStatusBar();
    setAcceptDrops(true);
    // Whenever a document window comes to the front inside the area, its document is told. When
    // fromSubWindow finds no document, nothing is called.
    connect(mdi, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* window) {
        if (auto* document = CChildFrame::fromSubWindow(window)) document->activated();
    });

    // The base frame has set the defaults; the file overrides them.
    if (auto path = preferencesPath(); !path.isEmpty()) {
        // The file is read into the settings that the base frame filled, and only when a
        // preferences path exists.
        readPreferencesFile(utf8(path), settings);
        // The font objects are rebuilt from the specs just read. An empty FontSpec, equal to its
        // default value, falls back to defaultFontObject, with 0 for input and 1 for output.
        inputFontObject = makeFontObject(settings.inputFont);
        outputFontObject = makeFontObject(settings.outputFont);
        if (settings.inputFont == FontSpec{}) inputFontObject = defaultFontObject(0);
        if (settings.outputFont == FontSpec{}) outputFontObject = defaultFontObject(1);
    }
    // Fills Fichier with the recent files just read. This rebuild also writes the preferences.
    rebuildRecentMenu();

    applyInitialMenuState(*this, settings);
    untitledCounter = 1;
    // The saved rectangle is fitted by clampFrameRect into the primary screen's usable area. With
    // no primary screen, the stored values stand.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        const ScreenRect usable = clampFrameRect(
            {settings.frameX, settings.frameY, settings.frameWidth, settings.frameHeight},
            {area.x(), area.y(), area.width(), area.height()});
        settings.frameX = usable.x;
        settings.frameY = usable.y;
        settings.frameWidth = usable.width;
        settings.frameHeight = usable.height;
    }
    // These replace the 800 by 600 size set before the menus were built.
    move(settings.frameX, settings.frameY);
    resize(settings.frameWidth, settings.frameHeight);
    // Shows or hides the toolbar and the status bar as the preferences say.
    layoutBars();
}

CFrame::~CFrame() {
    // Document windows go before the frame's own members they refer to.
    quitting = true;
    // The quitting flag is the one prepareQuit sets. It is raised before the subwindows are
    // deleted.
    for (auto* window : mdi->subWindowList())
        delete window;
}

// The popups keep the table's order, and later code reaches them by index: 0 is Fichier for the
// recent files, 8 holds the window list and 9 the manuals.
void CFrame::buildMenu() {
    const auto specs = menuPopups();
    for (std::size_t p = 0; p < specs.size(); ++p) {
        QMenu* menu = menuBar()->addMenu(menuText(specs[p].title));
        popups.push_back(menu);
        for (const auto& item : specs[p].items) {
            // An id of 0 marks a separator in the table.
            if (item.id == 0) {
                menu->addSeparator();
                continue;
            }
            auto* act = new QAction(withAlsoKeys(menuText(item.text), item.id), this);
            QList<QKeySequence> keys;
            // The main key comes first. For Envoyer, Ctrl with the keypad's Enter (Qt::Key_Enter)
            // follows, since the main Return key is a different key. The table's extra keys come
            // last.
            if (!item.key.empty()) keys << QKeySequence(menuText(item.key));
            if (item.id == IdSend) keys << QKeySequence(Qt::CTRL | Qt::Key_Enter);
            // An empty alsoKeys string gives an empty list and adds nothing.
            keys << QKeySequence::listFromString(menuText(item.alsoKeys));
            if (!keys.isEmpty()) act->setShortcuts(keys);
            if (!item.help.empty()) act->setStatusTip(menuText(item.help));
            // Only items marked initiallyChecked become checkable here. checkCommand makes other
            // items checkable the first time it is called for them.
            act->setEnabled(item.initiallyEnabled);
            if (item.initiallyChecked) {
                act->setCheckable(true);
                act->setChecked(true);
            }
            const int id = item.id;
            // The id is captured by value, so dispatchCommand learns which command ran.
            connect(act, &QAction::triggered, this, [this, id] { dispatchCommand(id); });
            menu->addAction(act);
            // Later lookups by id, from action() and from the toolbar, go through this map. If an
            // id appeared twice, the map would keep only its last action.
            actions[id] = act;
            // Kept so that the recent files can be inserted just above Quitter.
            if (id == IdQuit) quitAction = act;
        }
    }
    // The window list and the F1 mark on the manuals are rebuilt each time their menu opens,
    // because they depend on the windows and on the active document at that moment.
    connect(popups[8], &QMenu::aboutToShow, this, &CFrame::rebuildWindowMenu);
    connect(popups[9], &QMenu::aboutToShow, this, &CFrame::showManualKey);
}

// The keys of the document windows, which no menu item shows: Ctrl+F4 and
// Ctrl+W close the active one as "&Fermer" does, Ctrl+F6 and Ctrl+Shift+F6 (or
// Ctrl+Tab and Ctrl+Shift+Tab) go to the next and the previous one, F3 and
// Shift+F3 find the last search's text again forward and backward, F1 opens
// the manual of the active document's language.
void CFrame::buildWindowKeys() {
    // Each group of keys becomes a hidden action added to the frame itself. Its WindowShortcut
    // context makes the keys work from any widget inside the frame, the document panes included.
    auto addKeys = [this](QList<QKeySequence> keys, auto work) {
        auto* act = new QAction(this);
        act->setShortcuts(keys);
        act->setShortcutContext(Qt::WindowShortcut);
        addAction(act);
        connect(act, &QAction::triggered, this, work);
    };
    addKeys({QKeySequence(Qt::CTRL | Qt::Key_F4), QKeySequence(Qt::CTRL | Qt::Key_W)},
            [this] { dispatchCommand(IdClose); });
    // After the switch, the input pane takes the focus, as focusActiveInput explains.
    addKeys({QKeySequence(Qt::CTRL | Qt::Key_F6), QKeySequence(Qt::CTRL | Qt::Key_Tab)}, [this] {
        mdi->activateNextSubWindow();
        focusActiveInput();
    });
    // Shift+Tab reaches Qt as Backtab.
    addKeys({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6),
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)},
            [this] {
                mdi->activatePreviousSubWindow();
                focusActiveInput();
            });
    // true searches forward, false backward.
    addKeys({QKeySequence(Qt::Key_F3)}, [this] { findReplace().findAgain(true); });
    addKeys({QKeySequence(Qt::SHIFT | Qt::Key_F3)}, [this] { findReplace().findAgain(false); });
    addKeys({QKeySequence(Qt::Key_F1)}, [this] {
        dispatchCommand(activeLanguageIsOCaml() ? IdDocOCaml : IdDocCamlLight);
    });
}

// With no document, the answer is the preferences' language. With a running toplevel, it is the
// kind that toplevel runs. Otherwise it is true for an OML extension or a document that prefers
// OCaml, so an unstarted document with the OML extension answers true even if it prefers Caml
// Light.
bool CFrame::activeLanguageIsOCaml() {
    CChildFrame* document = activeDocument();
    if (!document) return settings.toplevelKind == ToplevelKind::OCaml;
    DocumentToplevel& session = document->toplevel();
    if (session.isRunning()) return session.documentKind == ToplevelKind::OCaml;
    return fileExtension(document->documentPath()) == "OML" ||
           document->preferredToplevelKind() == ToplevelKind::OCaml;
}

// Both manual items get the table's text again, and only the one F1 opens gets the tab and F1. The
// other item loses any F1 from an earlier opening. With OCaml active, IdDocOCaml compares true to
// true and gets the key, while IdDocCamlLight compares false to true and does not.
void CFrame::showManualKey() {
    const bool ocaml = activeLanguageIsOCaml();
    for (int id : {IdDocCamlLight, IdDocOCaml}) {
        QAction* act = action(id);
        const MenuItemSpec* item = findMenuItem(id);
        // An item with no action or no table entry is skipped.
        if (!act || !item) continue;
        const bool opensOnF1 = (id == IdDocOCaml) == ocaml;
        act->setText(menuText(item->text) +
                     (opensOnF1 ? menuText(manualKeyText) : QString()));
    }
}

void CFrame::focusActiveInput() {
    if (CChildFrame* document = activeDocument()) document->inputPane().focus();
}

void CFrame::buildToolBar() {
    tools = addToolBar(QStringLiteral("Barre d'outils"));
    tools->setMovable(false);
    tools->setIconSize(QSize(20, 16));
    // The desktop's button colour, painted by the widget rather than fixed in
    // a style sheet, so that a dark theme (or a change of theme) gets a dark
    // toolbar.
    tools->setBackgroundRole(QPalette::Button);
    tools->setAutoFillBackground(true);
    tools->setAccessibleName(QStringLiteral("Barre d'outils"));
    tools->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The toolbar shares the menu's QActions, so enabling, checking and triggering stay the same
    // in both. An id of 0 adds a separator. actions.at throws for an id that has no menu action,
    // so every toolbar entry must also be a menu item.
    for (int id : toolbarEntries()) {
        if (id == 0) {
            tools->addSeparator();
            continue;
        }
        QAction* act = actions.at(id);
        act->setIcon(toolbarIcon(id));
        // Qt's own tooltip keeps the tab before the key; the text of some
        // items changes with the state.
        const auto followText = [act] {
            const QString tip = toolTipOfMenuText(act->text());
            if (act->toolTip() != tip) act->setToolTip(tip);
        };
        followText();
        // The connection's context is the action itself, so the connection ends with the action.
        connect(act, &QAction::changed, act, followText);
        tools->addAction(act);
        // The button shows a picture only: a screen reader says the command.
        if (QWidget* button = tools->widgetForAction(act))
            button->setAccessibleName(accessibleCommandName(id));
    }
}

// "&Envoyer\tCtrl+Entrée" splits at the tab into "&Envoyer" and "Ctrl+Entrée". The mark goes,
// giving "Envoyer (Ctrl+Entrée)". A text without a tab gives the bare name.
QString toolTipOfMenuText(const QString& menuText) {
    const qsizetype tab = menuText.indexOf(u'\t');
    QString name = tab < 0 ? menuText : menuText.left(tab);
    // The ampersands are handled as in accessibleCommandName: "&&" survives as one literal "&".
    name.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    name.remove(u'&');
    name.replace(u'\x01', u'&');
    // Only one "..." is removed here, whereas the spoken name drops every trailing dot.
    if (name.endsWith(QStringLiteral("..."))) name.chop(3);
    name = name.trimmed();
    const QString key = tab < 0 ? QString() : menuText.mid(tab + 1).trimmed();
    return key.isEmpty() ? name : name + QStringLiteral(" (") + key + u')';
}

void CFrame::buildStatusBar() {
    statusParts[0] = new QLabel(this);
    // The position part keeps its 200 pixels, and widens when its text needs
    // more (a line number of six digits, a mark's message) rather than cut it.
    statusParts[0]->setMinimumWidth(200);
    // The message part has stretch factor 1, so it takes the bar's spare width.
    statusParts[1] = new QLabel(this);
    statusBar()->addWidget(statusParts[0]);
    statusBar()->addWidget(statusParts[1], 1);
    // As a permanent widget, the busy sign sits at the right end, and temporary messages do not
    // cover it.
    busyPart = new QLabel(this);
    busyPart->setAccessibleName(QStringLiteral("Calcul en cours"));
    statusBar()->addPermanentWidget(busyPart);
    statusBar()->setSizeGripEnabled(true);
}

// With no value, the sign is cleared and the Interrompre button loses its style. With a value such
// as 12, the label reads "Calcul en cours... 12 s" and the button is highlighted. Whether the
// style sheet is empty is the highlight's state, which interruptHighlighted reads, and each branch
// sets the style only when it would change.
void CFrame::showBusy(std::optional<int> seconds) {
    // Without a toolbar, or without a button for Interrompre, only the label changes.
    QWidget* button = tools ? tools->widgetForAction(action(IdInterrupt)) : nullptr;
    if (!seconds) {
        busyPart->clear();
        if (button && !button->styleSheet().isEmpty()) button->setStyleSheet(QString());
        return;
    }
    busyPart->setText(QStringLiteral("Calcul en cours... %1 s").arg(*seconds));
    // The button that ends the wait stands out while it lasts.
    if (button && button->styleSheet().isEmpty())
        button->setStyleSheet(QStringLiteral(
            "QToolButton { background-color: #FFD54F; border: 1px solid #C77700; border-radius: 3px; }"));
}

QString CFrame::busyText() const {
    return busyPart->text();
}

bool CFrame::interruptHighlighted() const {
    QWidget* button = tools ? tools->widgetForAction(action(IdInterrupt)) : nullptr;
    return button && !button->styleSheet().isEmpty();
}

// Returns nullptr for an id with no action, such as one removed by removeSelectionColourItem.
QAction* CFrame::action(int id) const {
    auto it = actions.find(id);
    return it == actions.end() ? nullptr : it->second;
}

// An index out of range gives nullptr.
QMenu* CFrame::popup(int index) const {
    return index >= 0 && index < int(popups.size()) ? popups[index] : nullptr;
}

// part is 0 or 1, the two labels that buildStatusBar made.
QString CFrame::statusText(int part) const {
    return statusParts[part]->text();
}

void CFrame::enableCommand(int id, bool enabled) {
    if (auto* act = action(id)) act->setEnabled(enabled);
}

// The action is made checkable first, so a command built without a check mark can be checked
// later.
void CFrame::checkCommand(int id, bool checked) {
    auto* act = action(id);
    if (!act) return;
    act->setCheckable(true);
    act->setChecked(checked);
}

// The extra keys are appended to the new text, as buildMenu does.
void CFrame::setCommandText(int id, const std::u16string& text, bool enabled) {
    enableCommand(id, enabled);
    if (auto* act = action(id)) act->setText(withAlsoKeys(qs(text), id));
}

void CFrame::setStatusText(int part, const std::u16string& text) {
    // Any other part number is ignored.
    if (part == 0 || part == 1) statusParts[part]->setText(qs(text));
}

void CFrame::layoutBars() {
    tools->setVisible(settings.showToolbar);
    statusBar()->setVisible(settings.showStatusBar);
}

// The action leaves its menu and the map before it goes, so action() then returns nullptr for it.
// deleteLater defers the deletion to the event loop.
void CFrame::removeSelectionColourItem() {
    if (auto* act = action(IdColourSelectionBackground)) {
        // commandPopup gives the index of the popup that holds the command.
        popups[commandPopup(IdColourSelectionBackground)]->removeAction(act);
        actions.erase(IdColourSelectionBackground);
        act->deleteLater();
    }
}

// The old recent items and their separator are removed first, so a rebuild never doubles them.
void CFrame::rebuildRecentMenu() {
    QMenu* file = popups[0];
    for (auto* act : recentActions) {
        file->removeAction(act);
        act->deleteLater();
    }
    recentActions.clear();
    if (recentSeparator) {
        file->removeAction(recentSeparator);
        recentSeparator->deleteLater();
        recentSeparator = nullptr;
    }
    // At most MaxRecentFiles entries are shown, however long the list is.
    const std::size_t count = std::min(settings.recentFiles.size(), MaxRecentFiles);
    for (std::size_t i = 0; i < count; ++i) {
        auto* act = new QAction(fileNamePart(qpath(settings.recentFiles[i])), this);
        // Ids follow the list's order: the first file gets IdRecentFirst, the third IdRecentFirst
        // + 2. frameCommand maps them back to indexes in recentFiles.
        const int id = IdRecentFirst + int(i);
        act->setData(id);
        connect(act, &QAction::triggered, this, [this, id] { dispatchCommand(id); });
        // Each item is inserted just before Quitter, so the list keeps its order. The separator,
        // inserted last in the same place, falls between the files and Quitter.
        file->insertAction(quitAction, act);
        recentActions.push_back(act);
    }
    if (count > 0) {
        recentSeparator = new QAction(this);
        recentSeparator->setSeparator(true);
        file->insertAction(quitAction, recentSeparator);
    }
    // Every rebuild also writes the preferences.
    writePreferences();
}

void CFrame::rebuildWindowMenu() {
    QMenu* menu = popups[8];
    for (QAction* act : menu->actions())
        if (act->data().toInt() >= WindowListFirstId) {
            menu->removeAction(act);
            act->deleteLater();
        }
    // Creation order keeps a window's number when another window is activated.
    const auto windows = mdi->subWindowList(QMdiArea::CreationOrder);
    if (windows.isEmpty()) return;
    // The separator carries the first list id, so the next rebuild removes it along with the list.
    auto* separator = menu->addSeparator();
    separator->setData(WindowListFirstId);
    int n = 0;
    for (QMdiSubWindow* window : windows) {
        // Numbers start at 1 and act as mnemonics: the third window reads "&3" followed by its
        // title.
        auto* act = menu->addAction(QStringLiteral("&%1 %2").arg(n + 1).arg(window->windowTitle()));
        act->setData(WindowListFirstId + n);
        act->setCheckable(true);
        act->setChecked(window == mdi->activeSubWindow());
        // The subwindow pointer is captured. The list is rebuilt each time the menu opens, so it
        // names the windows that exist at that moment.
        connect(act, &QAction::triggered, this,
                [this, window] { mdi->setActiveSubWindow(window); });
        ++n;
    }
}

// An id without a route runs nothing, but the documents are still woken.
void CFrame::dispatchCommand(int id) {
    if (const std::optional<CommandRoute> route = commandRoute(id)) runCommand(id, *route);
    // A command may change what every window follows (colours, the scheme).
    for (CChildFrame* document : documents)
        document->wake();
}

// A setting runs in three steps. First the active document writes its view of the setting into the
// preferences, then changeSetting changes them, and then the active document applies the result. A
// toggle therefore flips the value shown in the active window.
void CFrame::runCommand(int id, const CommandRoute& route) {
    if (route.role == CommandRole::Frame) frameCommand(id);
    if (route.role == CommandRole::Setting) {
        // A toggle or a chooser starts from what the active window shows,
        // which another window may have changed in the preferences since.
        if (CChildFrame* document = activeDocument())
            document->documentSettings().writeBackSetting(id, settings);
        changeSetting(id);
    }
    // The route decides whether the change is written to the file at once.
    if (route.writesPreferences) writePreferences();
    // The frame's part may have closed or opened windows: look the active one up again.
    CChildFrame* document = activeDocument();
    if (!document) return;
    if (route.role == CommandRole::Document) document->onCommand(id);
    if (route.role == CommandRole::Setting) document->applySetting(id);
}

// Flips the field and shows its new value as the command's check mark.
void CFrame::toggleSetting(bool& field, int id) {
    field = !field;
    checkCommand(id, field);
}

void CFrame::frameCommand(int id) {
    switch (id) {
    case IdNew:
        newDocument();
        break;
    case IdOpen:
        // An empty result opens nothing.
        if (const std::string chosen = dialogs().chooseOpenFile(openSourceDialog());
            !chosen.empty())
            openPath(qpath(chosen));
        break;
    case IdClose:
        // The MDI window, not only its contents, as its close box does.
        if (CChildFrame* document = activeDocument()) document->subWindow()->close();
        break;
    // Goes through closeEvent, which asks each document in turn.
    case IdQuit:
        close();
        break;
    case IdPageSetup:
        // The margins go to the file with the next write.
        pageSetup();
        break;
    case IdToolbar:
        toggleSetting(settings.showToolbar, id);
        layoutBars();
        break;
    case IdStatusBar:
        toggleSetting(settings.showStatusBar, id);
        layoutBars();
        break;
    case IdLineNumbers:
        toggleSetting(settings.lineNumbers, id);
        for (CChildFrame* document : documents)
            document->inputPane().editorControl().setLineNumbers(settings.lineNumbers);
        break;
    case IdBackgroundCheck:
        toggleSetting(settings.backgroundCheck, id);
        for (CChildFrame* document : documents)
            document->typeAssist().setCheckEnabled(settings.backgroundCheck);
        break;
    case IdNewDistribution:
        // The answer is only recorded in startContext.
        startContext().newDistributionRequested = dialogs().askYesNo(
            u"Choisir une nouvelle distribution Caml Light ou OCaml la prochaine fois\u00A0?");
        break;
    case IdCamlLight:
    case IdOCaml:
        // The two language items act as a radio pair: the chosen one is checked and the other
        // unchecked.
        settings.toplevelKind = id == IdOCaml ? ToplevelKind::OCaml : ToplevelKind::CamlLight;
        checkCommand(IdCamlLight, id == IdCamlLight);
        checkCommand(IdOCaml, id == IdOCaml);
        break;
    case IdDeferredStart:
        // The item stands for deferred start, so its check mark is the opposite of startAtOnce.
        settings.startAtOnce = !settings.startAtOnce;
        checkCommand(id, !settings.startAtOnce);
        break;
    // After an arrangement, new windows stop opening maximised and the chosen arrangement is
    // remembered.
    case IdCascade:
        mdi->cascadeSubWindows();
        focusActiveInput();
        settings.maximizeNewWindows = false;
        settings.cascaded = true;
        break;
    case IdTile:
        mdi->tileSubWindows();
        focusActiveInput();
        settings.maximizeNewWindows = false;
        settings.cascaded = false;
        break;
    case IdDocCamlLight:
    case IdDocOCaml:
        openDocumentation(id == IdDocOCaml);
        break;
    case IdAbout:
        showAbout();
        break;
    default:
        // Recent-file ids map back to indexes, and an index past the list's end opens nothing.
        if (id >= IdRecentFirst && id <= IdRecentLast) {
            const std::size_t index = std::size_t(id - IdRecentFirst);
            if (index < settings.recentFiles.size()) openPath(qpath(settings.recentFiles[index]));
        }
        break;
    }
}

void CFrame::changeSetting(int id) {
    switch (id) {
    case IdTabIndent:
        toggleSetting(settings.tabIndent, id);
        break;
    case IdTabSize:
        // Both values change only when the dialog is accepted.
        if (auto chosen = chooseTabSize({settings.tabSize, settings.indentWhileTyping})) {
            settings.tabSize = chosen->tabSize;
            settings.indentWhileTyping = chosen->indentWhileTyping;
        }
        break;
    case IdIndentAfterIn:
        toggleSetting(settings.indentAfterIn, id);
        break;
    case IdIndentFilters:
        toggleSetting(settings.indentFilters, id);
        break;
    case IdUseOCamlIndenter:
        toggleSetting(settings.useOCamlIndenter, id);
        break;
    case IdOcpIndent:
        toggleSetting(settings.useOcpIndent, id);
        break;
    case IdBarOrientation:
        // This item shows the orientation in its text rather than with a check mark.
        settings.verticalBar = !settings.verticalBar;
        setCommandText(id, barOrientationText(settings.verticalBar), true);
        break;
    case IdInputOnly:
    case IdOutputOnly:
    case IdBothPanes:
        // The command ids are cast straight to PaneLayout values. The loop that follows treats
        // IdInputOnly to IdBothPanes as consecutive and checks only the chosen id.
        settings.paneLayout = PaneLayout(id);
        for (int other = IdInputOnly; other <= IdBothPanes; ++other)
            checkCommand(other, other == id);
        break;
    case IdInputFont:
        chooseFontFor(true);
        break;
    case IdOutputFont:
        chooseFontFor(false);
        break;
    case IdWrapInput:
        toggleSetting(settings.wrapInput, id);
        break;
    case IdWrapOutput:
        toggleSetting(settings.wrapOutput, id);
        break;
    case IdSyntaxColouring:
        toggleSetting(settings.syntaxColouring, id);
        break;
    case IdDarkMode:
        toggleSetting(settings.darkMode, id);
        break;
    case IdEncodingUnix:
    case IdEncodingMac:
    case IdEncodingWin:
    case IdEncodingUtf8:
        // The id is cast straight to TextEncoding, so the command ids and the enum's values must
        // match.
        settings.encoding = TextEncoding(id);
        applyEncodingState(*this, settings.encoding, settings.autoEncoding);
        break;
    case IdEncodingAuto:
        settings.autoEncoding = !settings.autoEncoding;
        applyEncodingState(*this, settings.encoding, settings.autoEncoding);
        break;
    case IdOutputSimple:
    case IdOutputAbridged:
    case IdOutputComplete:
        // The id is cast to OutputMode in the same way, so the ids and the enum's values must
        // match.
        settings.outputMode = OutputMode(id);
        applyOutputModeState(*this, settings.outputMode);
        break;
    case IdDefaults:
        resetPreferences();
        break;
    default:
        // The colour commands are the id range from IdColourInputBuffer to IdColourComments.
        if (id >= IdColourInputBuffer && id <= IdColourComments) chooseColourFor(id);
        break;
    }
}

void CFrame::chooseFontFor(bool input) {
    FontRef& object = input ? inputFontObject : outputFontObject;
    // Without a font object, no dialog opens.
    if (!object) return;
    // The dialog lists the faces installed, not the names that stand for them
    // ("Courier New" drawn with a metric-compatible face): open it on the face
    // actually drawn, and keep the name when the user keeps that face.
    QFont initial = object->font;
    initial.setFamily(QFontInfo(object->font).family());
    auto chosen = chooseFont(initial);
    if (!chosen) return;
    // If the user keeps the face the dialog opened on, the stored name is put back, so a name such
    // as "Courier New" stays in the preferences rather than the face drawn for it.
    if (chosen->family() == initial.family()) chosen->setFamily(object->font.family());
    FontRef made = makeFontObject(*chosen);
    // The new object is made before the old one is released and replaced.
    releaseFont(object, nullptr);
    object = made;
    (input ? settings.inputFont : settings.outputFont) = made->spec;
}

// The title of the colour dialog names what it colours.
QString colourDialogTitle(int id) {
    // Any id outside the colour commands gets the plain title.
    switch (id) {
    case IdColourInputBuffer:
        return QStringLiteral("Couleur du tampon d'entrée");
    case IdColourInputCommands:
        return QStringLiteral("Couleur des commandes en entrée");
    case IdColourOutputCommands:
        return QStringLiteral("Couleur des commandes en sortie");
    case IdColourInputBackground:
        return QStringLiteral("Couleur du fond en entrée");
    case IdColourOutputBackground:
        return QStringLiteral("Couleur du fond en sortie");
    case IdColourSelectionBackground:
        return QStringLiteral("Couleur du fond de la sélection");
    case IdColourMatchedBackground:
        return QStringLiteral("Couleur du fond des symboles appariés");
    case IdColourNumbers:
        return QStringLiteral("Couleur des nombres");
    case IdColourKeywords:
        return QStringLiteral("Couleur des mots-clés");
    case IdColourDelimiters:
        return QStringLiteral("Couleur des délimiteurs");
    case IdColourOperators:
        return QStringLiteral("Couleur des opérateurs");
    case IdColourStrings:
        return QStringLiteral("Couleur des chaînes");
    case IdColourComments:
        return QStringLiteral("Couleur des commentaires");
    default:
        return QStringLiteral("Couleur");
    }
}

void CFrame::chooseColourFor(int id) {
    // An id with no colour role falls back to the colour of Comments.
    Colour& colour = settings.colourOfMode(colourRoleOfCommand(id).value_or(Comments));
    // Cancelling leaves the colour unchanged.
    if (auto chosen = chooseColour(colour, colourDialogTitle(id))) colour = *chosen;
}

std::optional<QFont> CFrame::chooseFont(const QFont& initial) {
    bool ok = false;
    // ok stays false when the user cancels.
    QFont font = QFontDialog::getFont(&ok, initial, this);
    return ok ? std::optional<QFont>(font) : std::nullopt;
}

std::optional<CFrame::IndentationChoice> CFrame::chooseTabSize(IndentationChoice current) {
    TabSizeDialog dialog(current.tabSize, this);
    auto* typing = dialog.addCheckBox(QStringLiteral("Indenter en tapant"));
    typing->setChecked(current.indentWhileTyping);
    // A rejected dialog changes nothing, including the indentation while typing.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return IndentationChoice{dialog.value(), typing->isChecked()};
}

std::optional<Colour> CFrame::chooseColour(Colour initial, const QString& title) {
    // A Colour holds red in its low byte, green in the next and blue in the third, so 0x00FF8000
    // opens as red 0, green 0x80, blue 0xFF.
    QColor chosen = QColorDialog::getColor(
        QColor(int(initial & 0xFF), int((initial >> 8) & 0xFF), int((initial >> 16) & 0xFF)), this,
        title);
    // QColorDialog returns an invalid colour when the user cancels.
    if (!chosen.isValid()) return std::nullopt;
    return rgb(unsigned(chosen.red()), unsigned(chosen.green()), unsigned(chosen.blue()));
}

void CFrame::resetPreferences() {
    // forgetDistributions runs before the question. When it reports a distribution, the question
    // asks about the "autres" settings.
    const bool hadDistribution =
        settingsFolder() ? forgetDistributions(utf8(*settingsFolder()), dialogs()) : false;
    const std::u16string question = std::u16string(u"Rétablir les ") +
                                    (hadDistribution ? u"autres " : u"") + u"réglages d'origine\u00A0?";
    if (!dialogs().askYesNo(question)) return;
    setDefaultSettings();
    // A maximised or minimised frame is first brought back to normal, so that the move and resize
    // apply to the visible window.
    if (isMaximized() || isMinimized()) showNormal();
    move(settings.frameX, settings.frameY);
    resize(settings.frameWidth, settings.frameHeight);
    settings.frameX = 50;
    settings.frameY = 50;
    settings.frameWidth = 800;
    settings.frameHeight = 600;
    applyInitialMenuState(*this, settings);
    layoutBars();
    resetPending = true;
    writePreferences();
}

void CFrame::showAbout() {
    dialogs().aboutBox(u"Ombrexa " + utf8ToUtf16(programVersion) +
                       u", interface graphique interactive pour Caml\u00A0Light et\u00A0OCaml\n"
                       u"Réalisé par l'équipe Ombrexa, 2026");
}

// The desktop services say yes as soon as xdg-open starts, whether or not it
// finds a browser ("no method available"): its exit status is what tells. A
// browser that keeps it waiting has the page open.
bool CFrame::openUrl(const QUrl& url) {
    // The process belongs to the frame and is deleted on each path. It goes at once when it fails
    // to start or ends in time, and through deleteLater when it ends after the wait.
    auto* opener = new QProcess(this);
    opener->setProgram(QStringLiteral("xdg-open"));
    opener->setArguments({url.toString(QUrl::FullyEncoded)});
    opener->setProcessChannelMode(QProcess::ForwardedChannels);
    opener->start();
    // Both waits last browserWaitMilliseconds each, 3000 unless changed.
    if (!opener->waitForStarted(browserWaitMilliseconds)) {
        delete opener;
        return false;
    }
    // A process still running after the wait counts as a page opened.
    if (!opener->waitForFinished(browserWaitMilliseconds)) {
        connect(opener, &QProcess::finished, opener, &QObject::deleteLater);
        return true;
    }
    // A crash or a nonzero exit code counts as failure.
    const bool opened = opener->exitStatus() == QProcess::NormalExit && opener->exitCode() == 0;
    delete opener;
    return opened;
}

void CFrame::openDocumentation(bool ocaml) {
    const std::string program = programFolder();
    const std::vector<std::string> candidates =
        ocaml ? oCamlManualCandidates(program) : std::vector<std::string>{camlLightManual(program)};
    // Local candidates come first, and each is tried only if its file exists. The first one that
    // opens ends the search.
    for (const auto& candidate : candidates) {
        if (!QFileInfo::exists(qpath(candidate))) continue;
        if (openUrl(QUrl::fromLocalFile(qpath(candidate)))) return;
    }
    // No manual is installed, the usual case here: the one on the web.
    const std::string online =
        ocaml ? oCamlManualUrl(oCamlReleaseForManual()) : std::string(camlLightManualUrl);
    const QString address = QString::fromStdString(online);
    // Short enough for the address to show whole in the status bar.
    if (openUrl(QUrl(address))) {
        setStatusText(1, u16(QStringLiteral("Manuel en ligne ouvert\u00A0: ") + address));
        return;
    }
    // On failure the address goes to the status bar and into a warning, where it can be copied.
    setStatusText(1, u16(QStringLiteral("Impossible d'ouvrir le manuel en ligne\u00A0: ") + address));
    // The address, to be copied into a browser by hand.
    dialogs().warnBox(u"Aucun navigateur n'a pu ouvrir le manuel en ligne.\n"
                      u"Son adresse, à copier dans un navigateur\u00A0:\n" +
                      u16(address));
}

// The release is looked for in this order: the banner of an OCaml toplevel running in the active
// window, then the distribution file in the settings folder, then each candidate folder. The first
// release that is not empty is returned.
std::string CFrame::oCamlReleaseForManual() {
    if (CChildFrame* document = activeDocument()) {
        DocumentToplevel& session = document->toplevel();
        if (session.documentKind == ToplevelKind::OCaml && session.isRunning()) {
            const std::string release = oCamlReleaseInBanner(document->outputPane().getText());
            if (!release.empty()) return release;
        }
    }
    std::vector<std::string> folders;
    if (settingsFolder())
        folders.push_back(readDistributionFile(utf8(*settingsFolder()), ToplevelKind::OCaml));
    for (const auto& folder : oCamlCandidates(programFolder(), startupPath()))
        folders.push_back(folder);
    for (const auto& folder : folders)
        if (std::string release = installedOCamlRelease(folder); !release.empty()) return release;
    return {};
}

CChildFrame* CFrame::newDocument() {
    CChildFrame* document = CChildFrame::create(this);
    document->setUpNewDocument();
    return document;
}

void CFrame::openPath(const QString& path) {
    // The file commands fill this in; until then only the extension rule holds.
    const std::string extension = fileExtension(utf8(path));
    // Any other extension opens nothing and shows no message.
    if (extension != "ML" && extension != "OML" && extension != "MLI") return;
    // The path is made absolute before the document opens it.
    DocumentFile::open(this, QFileInfo(path).absoluteFilePath());
}

// Returns true when the quit is cancelled and false when every document agreed. The preferences
// are written before any question, so they are kept either way.
bool CFrame::queryQuit() {
    writePreferences();
    emit quitAsking();
    // The loop works on a copy, so it walks a fixed list even if documents changes while a
    // question is open.
    const std::vector<CChildFrame*> order(documents.begin(), documents.end());
    for (CChildFrame* document : order)
        if (document->closeQuery()) {
            emit quitCancelled();
            return true;
        }
    return false;
}

void CFrame::prepareQuit() {
    quitting = true;
    emit quitStarted();
    for (CChildFrame* document : documents)
        document->prepareForQuit();
}

void CFrame::closeEvent(QCloseEvent* event) {
    // Once quitting is set, a close is accepted without asking again.
    if (quitting) {
        event->accept();
        return;
    }
    // If a document refused, the event is ignored and the window stays open.
    if (queryQuit()) {
        event->ignore();
        return;
    }
    prepareQuit();
    event->accept();
}

void CFrame::storeFrameRect() {
    // A minimised or maximised frame keeps the last normal rectangle in the settings.
    if (isMinimized() || isMaximized()) return;
    settings.frameX = x();
    settings.frameY = y();
    settings.frameWidth = width();
    settings.frameHeight = height();
}

void CFrame::moveEvent(QMoveEvent* event) {
    CMDIFrame::moveEvent(event);
    storeFrameRect();
}

void CFrame::resizeEvent(QResizeEvent* event) {
    CMDIFrame::resizeEvent(event);
    storeFrameRect();
}

void CFrame::changeEvent(QEvent* event) {
    CMDIFrame::changeEvent(event);
    // When the frame itself becomes the active window, its active document is told again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        if (auto* document = CChildFrame::fromSubWindow(mdi->activeSubWindow()))
            document->activated();
}

void CFrame::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags that carry URLs are accepted.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CFrame::dropEvent(QDropEvent* event) {
    // Each local file is pushed to the front of dropQueue, so the last one dropped ends up first.
    // URLs that are not local files are skipped.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) dropQueue.push_front(url.toLocalFile());
    event->acceptProposedAction();
    openQueued();
}

void CFrame::openHandedPaths(const QStringList& paths) {
    // A minimised frame is brought back before the paths open.
    if (isMinimized()) showNormal();
    for (const QString& path : paths)
        openPath(path);
}

} // namespace ombrexa
