/*
 * Gives document windows the main window's shared services: the command-history file, find and
 * replace aimed at the active document, the kept page-setup printer and the print dialogs, the
 * main title, the queue of dropped paths, the preference paths and font release. The active
 * document is the front of `documents`, so the find hooks and updateTitle read it there, and
 * putFirst keeps that order. Without a settings folder the paths are empty and loading, saving and
 * writing do nothing. Margins go from the settings into the kept printer before the page-setup
 * dialog, and come back as whole millimetres only when it is accepted.
 */
#include "document/CMDIFrame.h"

#include "document/CChildFrame.h"
#include "document/RecoveryStore.h"
#include "panes/CInput.h"
#include "platform/QtText.h"
#include "platform/SettingsFolder.h"
#include "resources/CommandIds.h"
#include "toplevel/core/ToplevelProcess.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QEvent>
#include <QMdiArea>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace ombrexa {

// toplevelStart is built from `folder`, which works only because `folder` is declared, and so
// initialised, before it.
CMDIFrame::CMDIFrame(Dialogs& dialogs, std::optional<QString> settingsFolder,
                     ToplevelKind defaultToplevelKind, std::optional<UserFolders> places)
    : mdi(new QMdiArea(this)), dialogBoxes(dialogs), finder(std::make_unique<FindReplace>(*this)),
      recoveryStore(std::make_unique<RecoveryStore>(*this)), folder(std::move(settingsFolder)),
      userFolders(std::move(places)),
      defaultKind(defaultToplevelKind), toplevelStart{folder ? utf8(*folder) : std::string(),
                                                      programFolder(), dialogs} {
    setDefaultSettings();
    // The history is read only when there is a settings folder, after the defaults are in place.
    if (folder) commands.load(utf8(commandHistoryPath()));
}

CMDIFrame::~CMDIFrame() = default;

QString CMDIFrame::commandHistoryPath() const {
    return folder ? *folder + QStringLiteral("commandes.txt") : QString();
}

void CMDIFrame::saveCommandHistory() {
    // Like the preferences: a history that cannot be written is left out
    // without a word.
    if (folder) commands.save(utf8(commandHistoryPath()));
}

CRichEdit* CMDIFrame::findTarget() {
    // Searches run in the front document's focused pane, while highlightTarget always gives its
    // input pane.
    CChildFrame* document = activeDocument();
    return document ? document->focusPane() : nullptr;
}

CRichEdit* CMDIFrame::highlightTarget() {
    CChildFrame* document = activeDocument();
    return document ? &document->inputPane() : nullptr;
}

void CMDIFrame::showFindStatus(const std::u16string& text) {
    // The search has just moved the caret: its state is taken now, or the
    // next tick would put the position over the outcome at once.
    if (CChildFrame* document = activeDocument()) document->refreshCaretState();
    setStatusText(0, text);
}

void CMDIFrame::enableFindCommands(bool find, bool replace) {
    enableCommand(IdFind, find);
    enableCommand(IdReplace, replace);
}

QPrinter& CMDIFrame::pageSetupPrinter() {
    // Made on first use at high resolution and kept for the run, so the paper chosen once is used
    // again by later prints.
    if (!keptPrinter) keptPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *keptPrinter;
}

void CMDIFrame::pageSetup() {
    QPrinter& printer = pageSetupPrinter();
    QPageLayout layout = printer.pageLayout();
    layout.setUnits(QPageLayout::Millimeter);
    // Margins the printer cannot reach are still shown as they are kept.
    layout.setMode(QPageLayout::FullPageMode);
    layout.setMargins(QMarginsF(settings.marginLeft, settings.marginTop, settings.marginRight,
                                settings.marginBottom));
    printer.setPageLayout(layout);
    if (!runPageSetupDialog(printer)) return;
    // Whole millimetres, cut as the dialog's hundredths would be.
    const QMarginsF chosen = printer.pageLayout().margins(QPageLayout::Millimeter);
    // For 12.7 mm, llround gives 1270, and integer division by 100 gives 12. For 12.999 mm it
    // gives 1300, so 13.
    auto whole = [](double mm) { return int(std::llround(mm * 100) / 100); };
    settings.marginLeft = whole(chosen.left());
    settings.marginTop = whole(chosen.top());
    settings.marginRight = whole(chosen.right());
    settings.marginBottom = whole(chosen.bottom());
}

bool CMDIFrame::runPageSetupDialog(QPrinter& printer) {
    QPageSetupDialog dialog(&printer, this);
    // The page's own lines are the program's: a box of ours under Qt's page
    // settings, above its buttons.
    auto* header = new QCheckBox(
        QStringLiteral("En-tête et pied de page (nom du fichier, page N / M, date)"), &dialog);
    header->setChecked(settings.printHeader);
    // The box goes before the layout's last item; max keeps index 0 for an empty layout. If the
    // layout is not a box layout, the box never shows and printHeader is written back unchanged.
    if (auto* column = qobject_cast<QBoxLayout*>(dialog.layout()))
        column->insertWidget(std::max(0, column->count() - 1), header);
    // Cancel leaves printHeader as it was, and pageSetup then keeps the old margins.
    if (dialog.exec() != QDialog::Accepted) return false;
    settings.printHeader = header->isChecked();
    return true;
}

bool CMDIFrame::runPrintDialog(QPrinter& printer) {
    QPrintDialog dialog(&printer, this);
    // With selection, page range and current page turned off, the dialog offers whole-document
    // printing only.
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
    return dialog.exec() == QDialog::Accepted;
}

void CMDIFrame::runPrintPreview(QPrinter& printer, const std::function<void(QPrinter&)>& paint) {
    QPrintPreviewDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Aperçu avant impression"));
    // paint is captured by reference. The modal dialog is destroyed before this method returns, so
    // every call happens while paint still exists.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
            [&paint](QPrinter* target) { paint(*target); });
    dialog.exec();
}

void CMDIFrame::updateTitle() {
    // While quitting, the title is the bare program name, even if windows remain.
    const CChildFrame* document = quitting ? nullptr : activeDocument();
    const QString title =
        document ? document->titleText() + QStringLiteral(" - Ombrexa") : QStringLiteral("Ombrexa");
    // setWindowTitle raises WindowTitleChange, which calls updateTitle again through event(); the
    // comparison ends that loop.
    if (windowTitle() != title) setWindowTitle(title);
}

bool CMDIFrame::event(QEvent* event) {
    // The base class runs first, so a maximised window's own retitling is overwritten afterwards.
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::WindowTitleChange) updateTitle();
    return handled;
}

void CMDIFrame::openQueued() {
    while (!dropQueue.empty()) {
        const QString path = dropQueue.front();
        // The path is popped before it is opened, so a path queued during openPath is opened in
        // the same loop.
        dropQueue.pop_front();
        openPath(path);
    }
}

void CMDIFrame::noteRecent(const QString& path, bool remove) {
    noteRecentPath(settings.recentFiles, utf8(path), remove);
    rebuildRecentMenu();
}

QString CMDIFrame::preferencesPath() const {
    if (!folder) return {};
    // The preferences file goes in its own folder when one is given; otherwise it goes in the
    // settings folder.
    const QString& place = userFolders ? userFolders->preferences : *folder;
    return place + QString::fromStdString(preferencesFileName());
}

QString CMDIFrame::stateFolder() const {
    if (!folder) return {};
    return userFolders ? userFolders->state : *folder;
}

void CMDIFrame::writePreferences() {
    if (!folder) return;
    // The folder is made when first needed; a file that cannot be written is
    // left out without a word, as the settings folder's own problems are
    // told once at the start.
    if (userFolders && makeOwnFolder(userFolders->preferences) != 0) return;
    writePreferencesFile(utf8(preferencesPath()), settings);
}

void CMDIFrame::setDefaultSettings() {
    ombrexa::setDefaults(settings, defaultKind);
    inputFontObject = defaultFontObject(0);
    outputFontObject = defaultFontObject(1);
}

void CMDIFrame::putFirst(CChildFrame* document) {
    // A window already in the list is moved, not added twice: putFirst(C) turns [A,B,C] into
    // [C,A,B].
    documents.erase(std::remove(documents.begin(), documents.end(), document), documents.end());
    documents.push_front(document);
}

void CMDIFrame::releaseFont(const FontRef& font, const CChildFrame* leaving) {
    // A null or default font object is never released.
    if (!font || font->isDefault) return;
    // The window that is leaving still reports using the font, so it is left out of the check.
    const bool usedElsewhere = std::any_of(documents.begin(), documents.end(), [&](CChildFrame* d) {
        return d != leaving && d->usesFont(font);
    });
    if (usedElsewhere) return;
    // Only a reference equal to this font is cleared; the other one is kept.
    if (inputFontObject == font) inputFontObject.reset();
    if (outputFontObject == font) outputFontObject.reset();
}

} // namespace ombrexa
