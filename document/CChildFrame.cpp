/*
 * A document window in the MDI area: an input pane and an output pane under a splitter, a one-line
 * command field below them, a toplevel session writing to both panes and a type assistant built on
 * the input and the session. The constructor copies the frame's settings into the window's own
 * copy, `own`, which later menu commands in applySetting change. Colours and fonts changed in the
 * frame's shared settings are pulled in on each tick. A single-shot timer drives all periodic
 * work: wake starts it after edits, focus changes, resizes and commands, and tick refreshes the
 * front window's caret state and services the recovery copy, the toplevel and the type assistant.
 * Closing runs closeQuery, then closeEvent, then detach, which sets tornDown so that later ticks,
 * wakes and mouse events do nothing; teardown then destroys the helpers in dependency order.
 */
#include "document/CChildFrame.h"
#include "document/TypeAssist.h"

#include "base/TextCodec.h"
#include "caml/IndenterChoice.h"
#include "caml/PhraseScan.h"
#include "caml/NumericIndentation.h"
#include "document/CMDIFrame.h"
#include "document/OcpIndent.h"
#include "document/RecoveryStore.h"
#include "document/Splitter.h"
#include "panes/CInput.h"
#include "panes/InputColourer.h"
#include "panes/core/UndoHistory.h"
#include "platform/QtText.h"
#include "resources/CommandIds.h"
#include "resources/CommandTable.h"
#include "toplevel/COutput.h"
#include "toplevel/DirectCommand.h"
#include "toplevel/DocumentToplevel.h"
#include "toplevel/core/Distributions.h"

#include <QCloseEvent>
#include <QDate>
#include <QLocale>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPrinter>
#include <QToolTip>

#include <algorithm>

namespace ombrexa {

namespace {

// Delay of the single-shot tick. wake only starts an idle timer, so every wake within these 5 ms
// shares one tick.
constexpr int TickMilliseconds = 5;

} // namespace

// The order of steps matters here. The font objects are chosen before setMinimumSize measures
// them. The sub-window exists before the panes are made, and both panes exist before the session
// that writes to them and the TypeAssist that takes them. A font object falls back to a default
// one when the frame has none.
CChildFrame::CChildFrame(CMDIFrame* frame, bool maximized)
    : frame(frame), documentFile(*this, *frame), recoveryKeeper(*this, frame->recovery()) {
    // The window keeps its own copy of the settings; most toggles in applySetting flip this copy
    // and leave the frame's settings as they are.
    own = DocumentSettings::copiedFrom(frame->settings);
    inputFontObject = frame->inputFontObject ? frame->inputFontObject : defaultFontObject(0);
    outputFontObject = frame->outputFontObject ? frame->outputFontObject : defaultFontObject(1);
    // Before the MDI area sizes the new window from the hints.
    setMinimumSize(usableMinimumSize());

    // WA_DeleteOnClose makes the sub-window delete itself, and with it this widget, once
    // closeEvent accepts the close.
    window = frame->mdiClient()->addSubWindow(this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowIcon(frame->documentWindowIcon);
    window->setWindowTitle(QStringLiteral("[Untitled]"));
    // The frame gives the window keys to every document window; the same keys
    // here as well would make both ambiguous, and neither would work.
    if (QMenu* menu = window->systemMenu())
        for (QAction* act : menu->actions())
            act->setShortcuts({});

    // Focus starts on the input pane, so menu state and caret refresh read the input until another
    // pane takes the focus.
    input = std::make_unique<CInput>(this, this);
    output = std::make_unique<COutput>(this, this);
    focused = input.get();
    // The names a screen reader gives the two panes.
    input->widget()->setAccessibleName(QStringLiteral("Entrée"));
    output->widget()->setAccessibleName(QStringLiteral("Sortie"));
    // The command field shares the frame's command history, and the frame saves that history on
    // every change. A submitted line goes straight to the session, and the wake that follows lets
    // the next tick service the reply.
    directLine = new DirectCommand(frame->commandHistory(), this);
    directLine->historyChanged = [frame] { frame->saveCommandHistory(); };
    directLine->submitted = [this](const std::u16string& line) {
        session->sendDirect(line);
        wake();
    };
    // The splitter starts from the bar positions and reference sizes held in own, which
    // copyBarsBack keeps in step with the last window resized.
    splitter = std::make_unique<Splitter>(this, input->widget(), output->widget(), own.paneLayout,
                                          own.barX, own.barRefWidth, own.barY, own.barRefHeight,
                                          own.verticalBar);
    splitter->setBelowSecond(directLine);
    input->setWordWrap(own.wrapInput);
    input->editorControl().setLineNumbers(frame->settings.lineNumbers);
    input->setBackground(frame->settings.colour(InputBackground));
    output->setWordWrap(own.wrapOutput);
    output->setBackground(frame->settings.colour(OutputBackground));
    // TypeAssist asks for the toplevel kind through a lambda rather than taking a value, so it
    // sees the kind current at each request, which changes once a toplevel runs.
    session = std::make_unique<DocumentToplevel>(*this, *input, *output);
    types = std::make_unique<TypeAssist>(*input, *session, startContext(),
                                         [this] { return toplevelKind(); });
    types->setCheckEnabled(frame->settings.backgroundCheck);

    // Single-shot: each tick runs once, and only a later wake schedules another. The wake below
    // schedules the first tick.
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, &CChildFrame::tick);
    wake();

    // The MDI area activates the window while showing it, before it takes its
    // maximised state: the activation that counts (it records whether new
    // windows open maximised) is the one after the window is shown.
    if (maximized)
        window->showMaximized();
    else
        window->show();
    // Until this flag is set, activated ignores calls, including the activation the MDI area makes
    // while showing the window.
    shown = true;
    // The activation made during show was ignored, so it is replayed here once the window has its
    // final maximised state.
    if (frame->mdiClient()->activeSubWindow() == window) activated();
}

CChildFrame::~CChildFrame() {
    teardown();
}

CChildFrame* CChildFrame::fromSubWindow(QMdiSubWindow* subWindow) {
    // Null both for a null sub-window and for one that holds some other kind of widget, which
    // qobject_cast rejects.
    return subWindow ? qobject_cast<CChildFrame*>(subWindow->widget()) : nullptr;
}

CChildFrame* CChildFrame::create(CMDIFrame* frame) {
    // A new window follows the front document's maximised state. With no document open, it follows
    // the saved setting.
    const bool maximized = frame->documents.empty() ? frame->settings.maximizeNewWindows
                                                    : frame->documents.front()->isMaximizedWindow();
    return new CChildFrame(frame, maximized);
}

// With no name, the window is named "Sans titre N" from the frame's counter, which then advances.
// A name given as "Sans titre 7" raises the counter to at least 8, so a later untitled window does
// not repeat it. A name that does not end in a number leaves the counter alone.
void CChildFrame::setUpNewDocument(const QString& name) {
    static const QString untitled = QStringLiteral("Sans titre ");
    if (name.isEmpty()) {
        documentFile.nameUntitled(untitled + QString::number(frame->untitledCounter++));
    } else {
        documentFile.nameUntitled(name);
        bool numbered = false;
        const int number = name.startsWith(untitled) ? name.mid(untitled.size()).toInt(&numbered) : 0;
        if (numbered && number >= frame->untitledCounter) frame->untitledCounter = number + 1;
    }
    input->history().resumeRecording();
    frame->putFirst(this);
    updateTitles();
    // With the "start at once" setting, the toplevel starts with the input's text as soon as the
    // document is set up.
    if (frame->settings.startAtOnce) session->startDocumentToplevel(input->getUnits(), 0);
    applyMenuState();
}

bool CChildFrame::isModified() const {
    return input->history().isModified();
}

bool CChildFrame::isMaximizedWindow() const {
    return window && window->isMaximized();
}

QSize CChildFrame::usableMinimumSize() const {
    // Room for 20 columns by 4 lines in the wider of the two fonts. For example, with a character
    // width of 8 and a line spacing of 16, each pane needs 20*8+12 = 172 by 4*16+12 = 76. The
    // window's minimum is therefore 348 by 156, two panes wide and two panes high plus 4.
    constexpr int lines = 4;
    constexpr int columns = 20;
    constexpr int paneMargins = 12; // frame, margins, room for the caret
    const QFontMetrics in(inputFontObject->font);
    const QFontMetrics out(outputFontObject->font);
    const int paneWidth =
        columns * std::max(in.averageCharWidth(), out.averageCharWidth()) + paneMargins;
    const int paneHeight = lines * std::max(in.lineSpacing(), out.lineSpacing()) + paneMargins;
    return {2 * paneWidth + 4, 2 * paneHeight + 4};
}

QSize CChildFrame::sizeHint() const {
    // Three quarters of the MDI viewport in each direction, never below the minimum size.
    const QSize area = frame->mdiClient()->viewport()->size();
    return QSize(area.width() * 3 / 4, area.height() * 3 / 4).expandedTo(minimumSize());
}

bool CChildFrame::usesFont(const FontRef& font) const {
    // A null font is used by no window. Otherwise this is true when either pane holds that same
    // font object.
    return font && (inputFontObject == font || outputFontObject == font);
}

// ---- Menu state and labels.

QString CChildFrame::stateText() const {
    // The path followed by one of three states: new file, unsaved, or saved.
    const QString& path = documentFile.path();
    if (documentFile.isNew()) return path + QStringLiteral(" (nouveau fichier)");
    return path +
           (isModified() ? QStringLiteral(" (non enregistré)") : QStringLiteral(" (enregistré)"));
}

// Updates the undo and redo labels, the state shown in status field 1 and the titles. The state
// text is built as stateText builds it, reading the history already in hand.
void CChildFrame::setUndoLabels() {
    const auto& history = input->history();
    applyUndoLabels(*frame, int(history.undoKind()), int(history.redoKind()));
    const QString& path = documentFile.path();
    QString state;
    if (documentFile.isNew())
        state = path + QStringLiteral(" (nouveau fichier)");
    else
        state = path + (history.isModified() ? QStringLiteral(" (non enregistré)")
                                                             : QStringLiteral(" (enregistré)"));
    frame->setStatusText(1, u16(state));
    updateTitles();
}

QString CChildFrame::titleText() const {
    // The trailing star marks unsaved changes, in the sub-window's title and, through updateTitle,
    // in the frame's.
    return documentFile.shownName() + (isModified() ? QStringLiteral("*") : QString());
}

void CChildFrame::updateTitles() {
    if (!window) return;
    const QString title = titleText();
    // The title is set only when it differs, and the frame's title is refreshed either way.
    if (window->windowTitle() != title) window->setWindowTitle(title);
    frame->updateTitle();
}

void CChildFrame::paneContextMenu(CRichEdit* pane, QPoint globalPos) {
    // The menu acts on the pane clicked, in this window: both become the
    // targets of the commands before their state is read.
    if (!isActiveDocument()) frame->mdiClient()->setActiveSubWindow(window);
    // If activating the window did not take effect, no menu is shown, since its commands would act
    // on another document.
    if (!isActiveDocument()) return;
    if (focused != pane) pane->focus();
    // The clicked pane becomes the command target before applyMenuState reads the selection and
    // pane state.
    focused = pane;
    applyMenuState();
    QMenu menu(pane->widget());
    const auto entries = pane == input.get() ? inputPaneMenuEntries() : outputPaneMenuEntries();
    for (int id : entries) {
        // An id of 0 in an entry list stands for a separator. Ids the frame has no action for are
        // skipped.
        if (id == 0) {
            menu.addSeparator();
        } else if (QAction* action = frame->commandAction(id)) {
            menu.addAction(action);
        }
    }
    if (!menu.isEmpty()) menu.exec(globalPos);
}

void CChildFrame::applyMenuState() {
    // Gathers everything the frame's document menus and status depend on into one view: history
    // kinds, the selection in the focused pane, toplevel and output state, and the window's own
    // settings.
    DocumentMenuView view;
    const auto& history = input->history();
    view.undoKind = int(history.undoKind());
    view.redoKind = int(history.redoKind());
    const auto [start, end] = focused->getSelection();
    view.selectionEmpty = start == end;
    view.inputPaneActive = focused == input.get();
    view.toplevelRunning = session->isRunning();
    view.outputEmpty = output->outputLength() == 0;
    view.outputMode = own.outputMode;
    view.tabIndent = own.tabIndent;
    view.indentAfterIn = own.indentAfterIn;
    view.indentFilters = own.indentFilters;
    view.useOCamlIndenter = own.useOCamlIndenter;
    view.useOcpIndent = own.useOcpIndent;
    view.paneLayout = own.paneLayout;
    view.wrapInput = own.wrapInput;
    view.wrapOutput = own.wrapOutput;
    view.syntaxColouring = own.syntaxColouring;
    view.encoding = own.encoding;
    view.autoEncoding = own.autoEncoding;
    view.verticalBar = own.verticalBar;
    view.positionText = focused->statusText();
    view.stateText = u16(stateText());
    applyDocumentMenuState(*frame, view);
}

// ---- Activation and the tick.

void CChildFrame::activated() {
    // Activation is ignored while quitting, after detach, and before the constructor has shown the
    // window.
    if (frame->quitting || tornDown || !shown) return;
    frame->putFirst(this);
    applyMenuState();
    updateTitles();
    frame->showBusy(session->busySeconds());
    focused->focus();
    // Dark mode may have changed while this window was in the background; both panes are restyled
    // now, and the snapshot records the mode they now show.
    if (own.darkModeSnapshot != frame->settings.darkMode) {
        restyleInput();
        restyleOutput();
        own.darkModeSnapshot = frame->settings.darkMode;
    }
    // The window's copy is never written back here: it may be older than a
    // setting changed in another window since, which would be lost.
    frame->settings.maximizeNewWindows = isMaximizedWindow();
    frame->writePreferences();
    wake();
}

void CChildFrame::restyleInput() {
    // Background and colours come first. Monochrome then overrides the token colours when
    // colouring is off, and only after that is the whole text recoloured and the phrase highlight
    // redrawn.
    input->setBackground(frame->settings.colour(InputBackground));
    input->loadColours();
    if (!own.syntaxColouring) input->useMonochrome();
    recolourInput();
    input->highlightPhrase();
}

void CChildFrame::recolourInput() {
    // Every region is invalidated, a recolour is requested and the view refreshed, so no old
    // colouring survives a colour or font change.
    input->syntaxColourer().invalidateAll();
    input->syntaxColourer().requestRecolour();
    input->syntaxColourer().refresh();
}

void CChildFrame::restyleOutput() {
    output->setBackground(frame->settings.colour(OutputBackground));
    output->loadColours();
    output->recolourOutput();
    output->repaint();
}

void CChildFrame::wake() {
    // An idle timer is started, a running one left alone, so a burst of wakes gives a single tick.
    // After detach nothing is scheduled.
    if (!tornDown && !timer.isActive()) timer.start(TickMilliseconds);
}

// The tick runs once after anything that may need it: an edit, a caret move or
// a scroll in a pane, a command, an activation, a resize. Idle, the window costs
// nothing. Its toplevel is serviced as its output arrives, whether the window
// is the front one or not.
void CChildFrame::tick() {
    if (tornDown) return;
    // Shared settings are followed first, so any restyle is done before this tick's recolouring.
    followSharedSettings();
    // Text changes and caret state are tracked only in the front window; the recovery copy,
    // toplevel and type assistant are serviced in every window.
    if (frame->activeDocument() == this) {
        detectInputChange();
        refreshCaretState();
    }
    recoveryKeeper.follow();
    session->serviceToplevel();
    types->follow();
}

// Colours and fonts chosen in any window reach every window.
void CChildFrame::followSharedSettings() {
    // Each check compares the frame's shared value with the window's copy. A differing selection
    // or matched-background colour is copied into own for the current mode, so the same check
    // passes on the next tick. The selection colour restyles both panes; the matched colour
    // restyles only the input.
    const AppSettings& app = frame->settings;
    if (frame->inputFontObject && frame->inputFontObject != inputFontObject) takeInputFont();
    if (frame->outputFontObject && frame->outputFontObject != outputFontObject) takeOutputFont();
    if (own.darkModeSnapshot != app.darkMode) {
        restyleInput();
        restyleOutput();
        own.darkModeSnapshot = app.darkMode;
    }
    if (input->background() != app.colour(InputBackground)) restyleInput();
    if (output->background() != app.colour(OutputBackground)) restyleOutput();
    if (app.colour(SelectionBackground) != own.colour(SelectionBackground, app.darkMode)) {
        own.colourOfMode(SelectionBackground, app.darkMode) = app.colour(SelectionBackground);
        restyleInput();
        restyleOutput();
    }
    if (app.colour(MatchedBackground) != own.colour(MatchedBackground, app.darkMode)) {
        own.colourOfMode(MatchedBackground, app.darkMode) = app.colour(MatchedBackground);
        restyleInput();
    }
}

void CChildFrame::detectInputChange() {
    // The change is detected before colouring is refreshed, so the colourer works on the current
    // text.
    input->detectChange();
    input->refreshColouring();
    // The occurrences the find dialog shows follow the text and the caret.
    frame->findReplace().refreshMatches();
}

void CChildFrame::refreshCaretState() {
    // The work is done only when a pane has flagged a caret move, and the flag is cleared at once.
    // Copy is enabled for a selection in either pane; Cut only for one in the input pane.
    if (!focused->caretMoved) return;
    focused->caretMoved = false;
    const auto [start, end] = focused->getSelection();
    frame->enableCommand(IdCopy, start != end);
    frame->enableCommand(IdCut, start != end && focused == input.get());
    // While the selection is still the one recorded when a message was shown, the message stays in
    // status field 0. Once the caret moves, the record is dropped and the position text replaces
    // the message.
    if (messageCaret == std::pair(start, end)) return;
    messageCaret.reset();
    frame->setStatusText(0, focused->statusText());
}

// ---- PaneHost.

QFont CChildFrame::inputFont() const {
    return inputFontObject->font;
}
QFont CChildFrame::outputFont() const {
    return outputFontObject->font;
}

std::vector<Colour> CChildFrame::inputColourSlots() const {
    return inputColourSlots(frame->settings.darkMode);
}

std::vector<Colour> CChildFrame::inputColourSlots(bool dark) const {
    // Ten slots in a fixed order: index 1 holds comments, 2 strings, 3 numbers, 4 keywords, 5
    // delimiters, 6 operators, 7 input commands, 8 input buffer. applySetting's loadColour calls
    // rely on these indices.
    std::vector<Colour> table;
    for (ColourRole role : {PlainText, Comments, Strings, Numbers, Keywords, Delimiters, Operators,
                            InputCommands, InputBuffer, MatchedBackground})
        table.push_back(own.colour(role, dark));
    return table;
}

std::vector<Colour> CChildFrame::outputColourSlots() const {
    const bool dark = frame->settings.darkMode;
    // Three output slots: plain text in white or black depending on dark mode, the output-commands
    // colour for the current mode, and a fixed third colour.
    return {dark ? Colour(0xFFFFFF) : Colour(0x000000), own.colour(OutputCommands, dark),
            Colour(0x0000FF)};
}

Colour CChildFrame::selectionBackground() const {
    return own.colour(SelectionBackground, frame->settings.darkMode);
}

bool CChildFrame::darkMode() const {
    return frame->settings.darkMode;
}

void CChildFrame::paneFocused(CRichEdit* pane) {
    focused = pane;
    // Marking the caret as moved makes the next tick refresh Copy, Cut and the position shown for
    // the newly focused pane.
    pane->caretMoved = true;
    wake();
}

void CChildFrame::paneActivity() {
    wake();
}

void CChildFrame::undoLabelsChanged() {
    // Only the front window owns the undo labels and status; a background window only updates its
    // title star.
    if (frame->activeDocument() == this)
        setUndoLabels();
    else
        updateTitles();
}

void CChildFrame::sendFromKeypad() {
    session->sendCommand();
}

// ---- ToplevelHost.

std::string CChildFrame::documentPath() const {
    return utf8(documentFile.path());
}
ToplevelKind CChildFrame::preferredToplevelKind() const {
    return frame->settings.toplevelKind;
}
Dialogs& CChildFrame::dialogs() {
    return frame->dialogs();
}
StartContext& CChildFrame::startContext() {
    return frame->startContext();
}
bool CChildFrame::isActiveDocument() const {
    return frame->activeDocument() == this;
}

void CChildFrame::enableCommand(int id, bool enabled) {
    // Commands enabled by the session reach the menus only while this window is in front.
    if (isActiveDocument()) frame->enableCommand(id, enabled);
}

void CChildFrame::setOutputModeSetting(OutputMode mode) {
    // The mode is always kept in own. The frame's setting and menu follow only for the front
    // window, so a background toplevel cannot change them.
    own.outputMode = mode;
    if (!isActiveDocument()) return;
    frame->settings.outputMode = mode;
    applyOutputModeState(*frame, mode);
}

void CChildFrame::showBusy(std::optional<int> seconds) {
    // A background window's busy time stays off the frame's indicator; activated shows it when the
    // window comes to the front.
    if (isActiveDocument()) frame->showBusy(seconds);
}

// ---- Commands.

void CChildFrame::onCommand(int id) {
    switch (id) {
    case IdInclude:
        documentFile.include();
        break;
    case IdSave:
        documentFile.save();
        break;
    case IdSaveAs:
        documentFile.saveAs();
        break;
    case IdSaveRtf:
        documentFile.saveRtf();
        break;
    case IdUndo:
    case IdRedo:
        if (id == IdUndo)
            input->history().undo();
        else
            input->history().redo();
        // After undo or redo, the labels, the saved state and the title star follow the history.
        setUndoLabels();
        frame->setStatusText(1, u16(stateText()));
        break;
    case IdCut:
        input->cutSelection();
        break;
    case IdCopy:
        // Copy takes from whichever pane has focus, while Cut and Paste always act on the input.
        if (focused == input.get())
            input->copySelection();
        else
            output->copyToClipboard();
        break;
    case IdPaste:
        input->pasteClipboard();
        break;
    case IdIndent:
        indentPhrase();
        break;
    case IdIndentAll:
        indentAll();
        break;
    case IdTypeAtCaret:
        showTypeAtCaret();
        break;
    case IdComplete:
        complete();
        break;
    case IdSelectAll:
        focused->selectAll();
        applyMenuState();
        break;
    case IdFind:
        frame->findReplace().openFindDialog();
        break;
    case IdReplace:
        frame->findReplace().openReplaceDialog();
        break;
    case IdPrint:
        print(false);
        break;
    case IdPrintPreview:
        print(true);
        break;
    case IdSend:
        session->sendCommand();
        break;
    case IdInterrupt:
        session->interruptToplevel();
        break;
    case IdStop:
        session->stopToplevel();
        break;
    case IdClearOutput:
        session->clearOutput();
        break;
    case IdNextError:
    case IdPreviousError:
        // Both commands share one handler, with the search direction chosen by the command id.
        input->goToErrorMark(id == IdNextError);
        break;
    case IdGoToLine:
        goToLine();
        break;
    case IdCommandLineFocus:
        switchCommandLineFocus();
        break;
    default:
        break;
    }
}

void CChildFrame::goToLine() {
    // Pending edits are detected first, so the line count reflects the current text.
    input->detectChange();
    const Pos last = input->lineFromPos(input->textLength()) + 1;
    const Pos current = input->lineFromPos(input->getSelection().second) + 1;
    const std::optional<int> chosen = dialogs().askLineNumber(int(current), int(last));
    if (!chosen) return;
    const Pos at = input->lineStart(std::clamp<Pos>(Pos(*chosen), 1, last) - 1);
    input->setSelection(at, at);
    input->focus();
    // Reporting the focus makes the next tick show the new caret position.
    paneFocused(input.get());
}

void CChildFrame::switchCommandLineFocus() {
    // Switches between the input pane and the command field. It does nothing when the field is
    // hidden with the output pane.
    if (directLine->hasFocus()) {
        input->focus();
        paneFocused(input.get());
        return;
    }
    // "Panneau d'entrée seul" hides the line with the output pane.
    if (!directLine->isVisible()) return;
    directLine->focusField();
}

bool CChildFrame::usesOcpIndent() {
    // ocp-indent is used only when chosen and when the document's toplevel kind is OCaml;
    // otherwise the built-in indenters run.
    return own.useOcpIndent && toplevelKind() == ToplevelKind::OCaml;
}

void CChildFrame::indentWithOcpIndent(bool all) {
    input->detectChange();
    const std::u16string text = input->getText();
    // Lines are counted by the first character of the input's newline sequence. For "\r\n" that is
    // '\r', which still marks one per line.
    const char16_t lineEnd = input->newline().front();
    std::optional<std::pair<std::size_t, std::size_t>> lines;
    if (all) {
        if (text.find_first_not_of(u" \t\r\n") != std::u16string::npos)
            lines = {0, std::size_t(std::count(text.begin(), text.end(), lineEnd))};
    } else {
        lines = input->indentLines();
    }
    if (!lines) return;
    const std::string path = documentPath();
    // ocp-indent runs in the document's folder; an untitled document has an empty path and passes
    // an empty folder.
    const QString folder = path.empty() ? QString() : QFileInfo(qpath(path)).absolutePath();
    const OcpIndentAnswer answer =
        runOcpIndent(numericIndentInput(text, lineEnd, input->usesBytes()), lines->first,
                     lines->second, folder);
    std::optional<std::u16string> result;
    if (answer.ok)
        result = applyNumericIndentation(text, lineEnd, lines->first, lines->second,
                                         answer.columns, {own.tabIndent, own.tabSize});
    // Either ocp-indent failed or its columns could not be applied. Its error, or a note that the
    // reply was unreadable, goes to status field 0, and messageCaret keeps it there until the
    // caret moves.
    if (!result) {
        // The caret's position would take the place of the message at the next tick.
        refreshCaretState();
        frame->setStatusText(0, answer.ok ? u"ocp-indent : réponse illisible" : answer.error);
        messageCaret = input->getSelection();
        return;
    }
    // Only the indentation is replaced, then the undo labels and saved state follow the new edit.
    input->replaceIndentation(*result);
    setUndoLabels();
    frame->setStatusText(1, u16(stateText()));
}

void CChildFrame::indentPhrase() {
    if (usesOcpIndent()) {
        indentWithOcpIndent(false);
        return;
    }
    const IndentOptions options =
        indentOptionsFrom(own.tabIndent, own.tabSize, own.indentAfterIn, own.indentFilters);
    input->indentPhrase(chooseIndenter(own.useOCamlIndenter, toplevelKind()), options);
    setUndoLabels();
    frame->setStatusText(1, u16(stateText()));
    // A refusal, or the rest of a phrase left as written: where the indenter stopped.
    if (input->indentStoppedAt != CInput::noIndentStop) {
        const LineColumn at = input->lineColumnAt(input->indentStoppedAt, own.tabSize);
        frame->setStatusText(1, indentErrorText(at.line, at.column));
    }
}

void CChildFrame::indentAll() {
    if (usesOcpIndent()) {
        indentWithOcpIndent(true);
        return;
    }
    const IndentOptions options =
        indentOptionsFrom(own.tabIndent, own.tabSize, own.indentAfterIn, own.indentFilters);
    // What could be indented is; the user hears of what could not.
    if (input->indentAll(chooseIndenter(own.useOCamlIndenter, toplevelKind()), options) ==
        CInput::IndentOutcome::Refused)
        dialogs().warnBox(u"erreur d'indentation");
    setUndoLabels();
    frame->setStatusText(1, u16(stateText()));
}

std::optional<TypingIndentation> CChildFrame::typingIndentation() {
    // No indentation while typing unless enabled. Otherwise the indenter and options used are the
    // same as for the indent commands.
    if (!own.indentWhileTyping) return std::nullopt;
    return TypingIndentation{
        chooseIndenter(own.useOCamlIndenter, toplevelKind()),
        indentOptionsFrom(own.tabIndent, own.tabSize, own.indentAfterIn, own.indentFilters)};
}

ToplevelKind CChildFrame::toplevelKind() {
    // An "oml" file always runs OCaml; otherwise the running toplevel's kind,
    // or the one the document would start.
    if (fileExtension(documentPath()) == "OML") return ToplevelKind::OCaml;
    return session->isRunning() ? session->documentKind : preferredToplevelKind();
}

void CChildFrame::applySetting(int id) {
    // Most cases flip the window's own copy. Cases carrying a value, such as tab size, colours and
    // encodings, read the new value from the frame's settings, storing colours for the current
    // mode.
    const AppSettings& app = frame->settings;
    const bool dark = app.darkMode;
    switch (id) {
    case IdTabIndent:
        own.tabIndent = !own.tabIndent;
        input->setUseTabs(own.tabIndent);
        // Tab stops depend on both the font size and the tab size, so both panes recompute them.
        input->setTabs(own.inputFont.size, own.tabSize);
        output->setTabs(own.outputFont.size, own.tabSize);
        break;
    case IdTabSize:
        own.tabSize = app.tabSize;
        own.indentWhileTyping = app.indentWhileTyping;
        input->setTabs(own.inputFont.size, own.tabSize);
        output->setTabs(own.outputFont.size, own.tabSize);
        break;
    case IdIndentAfterIn:
        own.indentAfterIn = !own.indentAfterIn;
        break;
    case IdIndentFilters:
        own.indentFilters = !own.indentFilters;
        break;
    case IdUseOCamlIndenter:
        own.useOCamlIndenter = !own.useOCamlIndenter;
        break;
    case IdOcpIndent:
        own.useOcpIndent = !own.useOcpIndent;
        break;
    case IdBarOrientation:
        own.verticalBar = !own.verticalBar;
        splitter->setOrientation(own.verticalBar);
        // The orientation changes the bar's coordinates, so they are recorded again.
        copyBarsBack();
        break;
    case IdInputOnly:
    case IdOutputOnly:
    case IdBothPanes:
        // The cast relies on PaneLayout's values being these same command ids.
        own.paneLayout = PaneLayout(id);
        splitter->setLayout(own.paneLayout);
        break;
    case IdInputFont:
        takeInputFont();
        break;
    case IdOutputFont:
        takeOutputFont();
        break;
    case IdWrapInput:
        own.wrapInput = !own.wrapInput;
        input->setWordWrap(own.wrapInput);
        break;
    case IdWrapOutput:
        own.wrapOutput = !own.wrapOutput;
        output->setWordWrap(own.wrapOutput);
        break;
    case IdSyntaxColouring:
        own.syntaxColouring = !own.syntaxColouring;
        if (own.syntaxColouring)
            input->loadColours();
        else
            input->useMonochrome();
        recolourInput();
        break;
    case IdDarkMode:
        restyleInput();
        restyleOutput();
        own.darkModeSnapshot = dark;
        break;
    case IdColourInputBuffer:
    case IdColourInputCommands: {
        const ColourRole role = id == IdColourInputBuffer ? InputBuffer : InputCommands;
        own.colourOfMode(role, dark) = app.colour(role);
        // Slot 8 holds the input buffer and slot 7 the input commands, as in inputColourSlots.
        input->loadColour(id == IdColourInputBuffer ? 8 : 7);
        input->highlightPhrase();
        break;
    }
    case IdColourOutputCommands:
        own.colourOfMode(OutputCommands, dark) = app.colour(OutputCommands);
        output->recolourOutput();
        break;
    case IdColourInputBackground:
        restyleInput();
        break;
    case IdColourOutputBackground:
        restyleOutput();
        break;
    case IdColourSelectionBackground:
        own.colourOfMode(SelectionBackground, dark) = app.colour(SelectionBackground);
        input->loadColours();
        output->loadColours();
        break;
    case IdColourMatchedBackground:
        own.colourOfMode(MatchedBackground, dark) = app.colour(MatchedBackground);
        input->loadColours();
        break;
    case IdColourNumbers:
    case IdColourKeywords:
    case IdColourDelimiters:
    case IdColourOperators:
    case IdColourStrings:
    case IdColourComments: {
        // slot is the index of the role in inputColourSlots; for example, Numbers is slot 3.
        static constexpr struct {
            int id;
            ColourRole role;
            int slot;
        } map[] = {{IdColourNumbers, Numbers, 3},       {IdColourKeywords, Keywords, 4},
                   {IdColourDelimiters, Delimiters, 5}, {IdColourOperators, Operators, 6},
                   {IdColourStrings, Strings, 2},       {IdColourComments, Comments, 1}};
        for (const auto& m : map)
            if (m.id == id) {
                own.colourOfMode(m.role, dark) = app.colour(m.role);
                // With syntax colouring off the token slots stay monochrome.
                if (own.syntaxColouring) input->loadColour(m.slot);
            }
        // Tokens are reclassified before the recolour, so every token takes its new colour.
        input->syntaxColourer().reclassifyAll();
        input->syntaxColourer().requestRecolour();
        input->syntaxColourer().refresh();
        break;
    }
    case IdEncodingUnix:
    case IdEncodingMac:
    case IdEncodingWin:
    case IdEncodingUtf8:
        own.encoding = app.encoding;
        break;
    case IdEncodingAuto:
        own.autoEncoding = app.autoEncoding;
        break;
    case IdOutputSimple:
    case IdOutputAbridged:
    case IdOutputComplete:
        // The output mode is changed only when it differs from the window's current one.
        if (id != int(own.outputMode)) output->setOutputMode(OutputMode(id));
        break;
    case IdDefaults:
        // reapplyDefaults clears resetPending, so once one window has applied the defaults, a
        // later IdDefaults does nothing until the flag is set again.
        if (frame->resetPending) reapplyDefaults();
        break;
    default:
        break;
    }
}

void CChildFrame::takeInputFont() {
    // Face and size are copied into own, and the frame's shared font object is taken when there is
    // one. The minimum size is measured again, and both panes' tabs are recomputed because they
    // depend on the font size.
    const AppSettings& app = frame->settings;
    own.inputFont.face = app.inputFont.face;
    own.inputFont.size = app.inputFont.size;
    if (frame->inputFontObject) inputFontObject = frame->inputFontObject;
    input->setFont(inputFontObject->font);
    setMinimumSize(usableMinimumSize());
    input->setTabs(own.inputFont.size, own.tabSize);
    output->setTabs(own.outputFont.size, own.tabSize);
    recolourInput();
    input->repaint();
    output->repaint();
}

void CChildFrame::takeOutputFont() {
    const AppSettings& app = frame->settings;
    own.outputFont.face = app.outputFont.face;
    own.outputFont.size = app.outputFont.size;
    if (frame->outputFontObject) outputFontObject = frame->outputFontObject;
    output->setFont(outputFontObject->font);
    setMinimumSize(usableMinimumSize());
    output->recolourOutput();
    input->setTabs(own.inputFont.size, own.tabSize);
    output->setTabs(own.outputFont.size, own.tabSize);
    input->repaint();
    output->repaint();
}

void CChildFrame::reapplyDefaults() {
    // Every setting returns to the frame's values except the output mode, which stays as it was.
    // The window is maximised with both panes shown, and each pane then gets fonts, colours, tabs
    // and wrapping again.
    const OutputMode oldMode = own.outputMode;
    own = DocumentSettings::copiedFrom(frame->settings);
    own.outputMode = oldMode;
    inputFontObject = frame->inputFontObject ? frame->inputFontObject : defaultFontObject(0);
    outputFontObject = frame->outputFontObject ? frame->outputFontObject : defaultFontObject(1);
    applyMenuState();
    window->showMaximized();
    own.paneLayout = PaneLayout::Both;
    splitter->setLayout(PaneLayout::Both);
    splitter->setOrientation(own.verticalBar);
    input->setWordWrap(own.wrapInput);
    input->setFont(inputFontObject->font);
    input->editorControl().setLineNumbers(frame->settings.lineNumbers);
    input->loadColours();
    if (!own.syntaxColouring) input->useMonochrome();
    input->setTabs(own.inputFont.size, own.tabSize);
    recolourInput();
    input->highlightPhrase();
    output->setWordWrap(own.wrapOutput);
    output->setFont(outputFontObject->font);
    setMinimumSize(usableMinimumSize());
    output->setTabs(own.outputFont.size, own.tabSize);
    // The output is switched only if the frame's mode differs from the one kept.
    if (frame->settings.outputMode != own.outputMode)
        output->setOutputMode(frame->settings.outputMode);
    output->recolourOutput();
    output->repaint();
    frame->resetPending = false;
}

// ---- Printing.

PrintJob CChildFrame::printJob() {
    // Paper is white whatever the screen shows: the dark scheme's pale colours
    // would hardly show on it.
    PrintJob job = input->printJob(input->printRuns(inputColourSlots(false)));
    // The job carries the input font, tab size and the frame's margins, with a header giving the
    // shown name and today's date in French long format.
    job.font = inputFont();
    job.tabSize = own.tabSize;
    const AppSettings& app = frame->settings;
    job.margins = {app.marginLeft, app.marginTop, app.marginRight, app.marginBottom};
    job.header.shown = app.printHeader;
    job.header.name = documentFile.shownName();
    job.header.date = QLocale(QLocale::French).toString(QDate::currentDate(), QLocale::LongFormat);
    return job;
}

void CChildFrame::print(bool preview) {
    const PrintJob job = printJob();
    QPrinter printer(QPrinter::HighResolution);
    const QPrinter& kept = frame->pageSetupPrinter();
    // The printer name is copied only when page setup chose one; the page layout is always copied.
    if (!kept.printerName().isEmpty()) printer.setPrinterName(kept.printerName());
    printer.setPageLayout(kept.pageLayout());
    // The margins are the job's, measured from the paper's edges.
    printer.setFullPage(true);
    if (preview) {
        // Full-page mode is set again on each preview target, so the job's margins are measured
        // from the paper's edges there too.
        frame->runPrintPreview(printer, [&job](QPrinter& target) {
            target.setFullPage(true);
            printPages(target, job);
        });
        return;
    }
    // A cancelled print dialog prints nothing. After the dialog, full-page mode is set again
    // before printing.
    if (!frame->runPrintDialog(printer)) return;
    printer.setFullPage(true);
    if (!printPages(printer, job)) dialogs().warnBox(u"Impossible d'imprimer le document\u00A0!");
}

// ---- Geometry and mouse, handed to the splitter.

void CChildFrame::copyBarsBack() {
    // A window squeezed below its usable size (minimised, or not yet laid
    // out) would leave every later window opening with a pane squeezed out.
    if (width() < minimumWidth() || height() < minimumHeight()) return;
    // The split is copied into own and into the frame's settings, so the next new window opens
    // with it.
    own.barX = splitter->barX();
    own.barRefWidth = splitter->refWidth();
    own.barY = splitter->barY();
    own.barRefHeight = splitter->refHeight();
    frame->settings.barX = own.barX;
    frame->settings.barRefWidth = own.barRefWidth;
    frame->settings.barY = own.barY;
    frame->settings.barRefHeight = own.barRefHeight;
}

void CChildFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A resize can arrive before the constructor has made the splitter.
    if (!splitter) return;
    splitter->resized();
    copyBarsBack();
    wake();
}

void CChildFrame::mousePressEvent(QMouseEvent* event) {
    if (tornDown) return;
    // Only the left button starts or ends a bar drag; a move passes whether the left button alone
    // is held.
    if (event->button() == Qt::LeftButton) splitter->buttonDown(event->position().toPoint());
}

void CChildFrame::mouseMoveEvent(QMouseEvent* event) {
    if (tornDown) return;
    splitter->mouseMoved(event->position().toPoint(), event->buttons() == Qt::LeftButton);
    copyBarsBack();
}

void CChildFrame::mouseReleaseEvent(QMouseEvent* event) {
    if (tornDown) return;
    if (event->button() == Qt::LeftButton) splitter->buttonUp();
}

// ---- Closing.

bool CChildFrame::closeQuery() {
    // Returns true to keep the window open. An unmodified document closes without a question.
    if (!isModified()) return false;
    frame->mdiClient()->setActiveSubWindow(window);
    const std::u16string question = u"Le fichier " + u16(documentFile.shownName()) +
                                    u" a changé\nEnregistrer les changements\u00A0?";
    switch (dialogs().askYesNoCancel(question)) {
    case Answer::Yes:
        // A failed or cancelled save keeps the window and its text: closing it
        // anyway would lose the user's work.
        return !documentFile.save();
    case Answer::No:
        // No: the history is cleared, so nothing is left to save.
        input->history().clearHistory();
        return false;
    case Answer::Cancel:
        return true;
    }
    return true;
}

void CChildFrame::closeEvent(QCloseEvent* event) {
    // While quitting, the window closes without asking.
    if (!frame->quitting && closeQuery()) {
        event->ignore();
        return;
    }
    input->history().clearHistory();
    // Closing the last document disables Find and Replace and destroys the find dialogs.
    if (frame->documents.size() <= 1) {
        frame->enableCommand(IdFind, false);
        frame->enableCommand(IdReplace, false);
        frame->findReplace().destroyDialogs();
    }
    event->accept();
    // The window object goes a moment later; the frame must not count it as
    // open in between.
    detach();
}

void CChildFrame::prepareForQuit() {
    input->history().clearHistory();
    if (window) window->hide();
}

void CChildFrame::detach() {
    // Runs once; later calls, such as from teardown after a close, return at once.
    if (tornDown) return;
    tornDown = true;
    timer.stop();
    // Saved, or closed without saving: the copy has served. A program ending
    // by a signal keeps it for the next start.
    recoveryKeeper.remove();
    recoveryKeeper.stop();
    auto& documents = frame->documents;
    // Decided before the erase below, which removes this window from the list.
    const bool wasOnly = documents.size() == 1 && documents.front() == this;
    if (wasOnly && !frame->quitting) {
        frame->writePreferences();
        applyNoDocumentState(*frame);
    }
    documents.erase(std::remove(documents.begin(), documents.end(), this), documents.end());
    if (!frame->quitting) frame->updateTitle();
    if (wasOnly && !frame->quitting) frame->showBusy(std::nullopt);
    // The fonts are released only while other documents remain.
    if (!documents.empty()) {
        frame->releaseFont(inputFontObject, this);
        frame->releaseFont(outputFontObject, this);
    }
    session->dismissToplevel();
}

void CChildFrame::teardown() {
    // TypeAssist goes before the session and the input it refers to, and the session goes before
    // the panes it writes to.
    detach();
    types.reset();
    session.reset();
    splitter.reset();
    input.reset();
    output.reset();
}

std::u16string CChildFrame::hoverTip(Pos position) {
    // Line breaks are flattened for the one-line status field, and messageCaret keeps the tip
    // there until the caret moves.
    std::u16string tip = types->hoverTip(position);
    if (tip.empty()) return tip;
    std::u16string line = tip;
    std::replace(line.begin(), line.end(), u'\n', u' ');
    frame->setStatusText(0, line);
    messageCaret = input->getSelection();
    return tip;
}

void CChildFrame::showTypeAtCaret() {
    const Pos caret = input->caretPos();
    std::u16string tip = types->typeAt(caret);
    // The caret just after a name stands on it too.
    if (tip.empty() && caret > 0) tip = types->typeAt(caret - 1);
    if (tip.empty()) tip = u"Aucun type connu à cette position";
    frame->setStatusText(0, tip);
    messageCaret = input->getSelection();
    // The tooltip appears at the caret, or at the pane's top-left corner when the caret has no
    // point on screen.
    const std::optional<QPoint> point = input->editorControl().pointOfPosition(caret);
    QToolTip::showText(point ? *point : input->widget()->mapToGlobal(QPoint(0, 0)),
                       QString::fromStdU16String(tip), input->widget());
}

void CChildFrame::complete() {
    // Pending edits are detected before candidates are asked for; an empty completion list is
    // reported in status field 0.
    input->detectChange();
    if (!input->openCompletion(types->completionCandidates()))
        frame->setStatusText(0, u"Aucune complétion");
}

} // namespace ombrexa
