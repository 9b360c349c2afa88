#pragma once

#include "document/DocumentFile.h"
#include "document/RecoveryKeeper.h"
#include "document/core/DocumentSettings.h"
#include "panes/PaneHost.h"
#include "panes/PrintLayout.h"
#include "platform/FontObject.h"
#include "toplevel/ToplevelHost.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>

class QMdiSubWindow;

namespace ombrexa {

class CInput;
class CMDIFrame;
class DirectCommand;
class COutput;
class CRichEdit;
class DocumentToplevel;
class Splitter;
class TypeAssist;

// A document window, owned by the frame's MDI area: one source text in its
// input pane, the dialogue with its toplevel in its output pane, the splitter
// between them, its own copy of the settings and a 5 ms tick that keeps
// colours, the status bar, the toplevel and the recovery copy up to date. Its
// file and its file commands are its DocumentFile's; its recovery copy is its
// RecoveryKeeper's.
class CChildFrame : public QWidget, public PaneHost, public ToplevelHost {
    Q_OBJECT
  public:
    // Creates the window in the frame's MDI area, shown maximised or normally.
    CChildFrame(CMDIFrame* frame, bool maximized);
    ~CChildFrame() override;

    static CChildFrame* fromSubWindow(QMdiSubWindow* window);
    // A new window, maximised as the front window is, or as the preferences
    // say when there is none.
    static CChildFrame* create(CMDIFrame* frame);

    // "&Nouveau": "Sans titre N", recording on, toplevel started at once when asked.
    // name: the untitled name it takes back (a recovered "Sans titre 2"); later
    // new documents are numbered past it. Empty: the run's next number.
    void setUpNewDocument(const QString& name = QString());

    DocumentFile& file() { return documentFile; }
    const DocumentFile& file() const { return documentFile; }
    RecoveryKeeper& recovery() { return recoveryKeeper; }

    // A document command (editing, files, the toplevel, printing); ids it does
    // not know are ignored.
    void onCommand(int id);
    // A setting the preferences have just taken, made this document's own.
    void applySetting(int id);
    // True refuses the close (Cancel). A modified document asks first.
    bool closeQuery();
    // Quitting: nothing left to save, the window hidden.
    void prepareForQuit();
    // The window became the active one: the menu shows its settings; the
    // preferences keep theirs.
    void activated();
    // Runs the tick soon, unless it is already due.
    void wake();
    void tick();

    bool usesFont(const FontRef& font) const;
    // A window that is neither maximised nor arranged opens three quarters of
    // the MDI area wide and high; Cascade sizes the windows from this too.
    QSize sizeHint() const override;
    bool isMaximizedWindow() const;
    QMdiSubWindow* subWindow() const { return window; }
    CInput& inputPane() { return *input; }
    COutput& outputPane() { return *output; }
    // "Commande directe", under the output pane.
    DirectCommand& commandLine() { return *directLine; }
    CRichEdit* focusPane() const { return focused; }
    Splitter& splitterOf() { return *splitter; }
    DocumentToplevel& toplevel() { return *session; }
    TypeAssist& typeAssist() { return *types; }
    // "Type à la position": the type at the caret in a tooltip there and in
    // the status bar, or that none is known.
    void showTypeAtCaret();
    // "Compléter": the completion list over the word before the caret.
    void complete();
    const DocumentSettings& documentSettings() const { return own; }
    // The encoding the text was read in, and will be written in.
    void setEncoding(TextEncoding encoding) { own.encoding = encoding; }
    bool isModified() const;
    // Whether this window is the front of the document list: the one whose
    // commands and settings the menu shows.
    bool isActiveDocument() const;

    // After the focus pane's caret moved: the copy and cut states and the
    // position in status part 0. Nothing when the caret has not moved since.
    void refreshCaretState();
    // Menu rule of an active document, from this document.
    void applyMenuState();
    // The pane's right-click menu: the menu bar's own actions, so each entry
    // is enabled and labelled as the menu bar's and runs through the frame.
    void paneContextMenu(CRichEdit* pane, QPoint globalPos) override;
    // Undo and redo items, and the state in status part 1.
    void setUndoLabels();
    // The file name, with "*" after it while the document is modified.
    QString titleText() const;
    // This window's title, then the main window's.
    void updateTitles();

    // "Im&primer..." (or its preview): the input pane's text with its colours,
    // in the input font, inside the page-setup margins.
    void print(bool preview);
    PrintJob printJob();

    // PaneHost.
    int tabSize() const override { return own.tabSize; }
    bool syntaxColouring() const override { return own.syntaxColouring; }
    QFont inputFont() const override;
    QFont outputFont() const override;
    std::vector<Colour> inputColourSlots() const override;
    // The input pane's colour slots of the dark or the light scheme.
    std::vector<Colour> inputColourSlots(bool dark) const;
    std::vector<Colour> outputColourSlots() const override;
    Colour selectionBackground() const override;
    bool darkMode() const override;
    void paneFocused(CRichEdit* pane) override;
    void undoLabelsChanged() override;
    void sendFromKeypad() override;
    void paneActivity() override;
    std::optional<TypingIndentation> typingIndentation() override;
    // The check's error or the type under the mouse, also shown in the status bar.
    std::u16string hoverTip(Pos position) override;

    // ToplevelHost.
    std::string documentPath() const override;
    ToplevelKind preferredToplevelKind() const override;
    Dialogs& dialogs() override;
    StartContext& startContext() override;
    void enableCommand(int id, bool enabled) override;
    OutputMode outputMode() const override { return own.outputMode; }
    void setOutputModeSetting(OutputMode mode) override;
    void showBusy(std::optional<int> seconds) override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    // Leaves the frame's list of documents, writing the preferences when it
    // was the last window, and ends the toplevel.
    void detach();
    void teardown();
    // The steps of the tick.
    void followSharedSettings();
    // The preferences' font (face, size, object) for that pane, which every
    // window shows.
    void takeInputFont();
    void takeOutputFont();
    void detectInputChange();
    void restyleInput();
    // Every range painted again in the pane's current colours, the visible ones now.
    void recolourInput();
    void restyleOutput();
    // "Inde&nter": the phrase under the caret, with the document's options.
    void indentPhrase();
    // "Indenter tout": the whole text, with the same indenter and options.
    void indentAll();
    // "Aller à la ligne...": the caret to the start of the line asked for.
    void goToLine();
    // Ctrl+L: from the command line to the input pane, from anywhere else to
    // the command line.
    void switchCommandLineFocus();
    // The indent commands through ocp-indent, for an OCaml document with that
    // choice on: all the text or the lines of the phrase under the caret.
    bool usesOcpIndent();
    void indentWithOcpIndent(bool all);
    // Where the caret stood when a message took the status bar's first part:
    // the position takes it back only once the caret moves from there.
    std::optional<std::pair<Pos, Pos>> messageCaret;
    // Caml Light 0 or OCaml 1, as the indent command chooses its indenter.
    ToplevelKind toplevelKind();
    void reapplyDefaults();
    void copyBarsBack();
    // The smallest window in which both panes show a few lines of a few
    // words, whichever way the bar lies.
    QSize usableMinimumSize() const;
    QString stateText() const;

    CMDIFrame* frame;
    QMdiSubWindow* window = nullptr;
    DocumentSettings own;
    FontRef inputFontObject;
    FontRef outputFontObject;
    std::unique_ptr<CInput> input;
    std::unique_ptr<COutput> output;
    // A child widget of the window, which the window's own end deletes.
    DirectCommand* directLine = nullptr;
    std::unique_ptr<Splitter> splitter;
    std::unique_ptr<DocumentToplevel> session;
    std::unique_ptr<TypeAssist> types;
    CRichEdit* focused = nullptr;
    QTimer timer;
    bool tornDown = false;
    bool shown = false;
    DocumentFile documentFile;
    RecoveryKeeper recoveryKeeper;
};

} // namespace ombrexa
