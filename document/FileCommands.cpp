// Opening, including and saving source files in a document window.

#include "document/CChildFrame.h"

#include "document/CMDIFrame.h"
#include "panes/CInput.h"
#include "base/TextCodec.h"
#include "panes/core/UndoHistory.h"
#include "platform/QtText.h"
#include "base/FreedMemory.h"
#include "toplevel/DocumentToplevel.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <cerrno>

namespace ombrexa {

namespace {

std::string extensionOf(const QString& path) {
    return fileExtension(utf8(path));
}

// A suggested name of this many UTF-8 bytes or more makes saveAs and saveRtf give up before any
// dialog is shown.
constexpr int MaxDialogName = 260;

// From this length on, the memory freed while a text was opened is handed back
// to the system.
constexpr Pos largeText = 1 << 20;

// The first filter lists the Caml extensions under the given description and the second takes any
// file; "ml" is the default extension and no name is suggested.
FileDialogSpec sourceDialog(std::u16string description) {
    return FileDialogSpec{
        {{std::move(description), u"*.ml;*.oml;*.mli"}, {u"All Files (*.*)", u"*"}}, u"ml", {}};
}

} // namespace

FileDialogSpec openSourceDialog() {
    return sourceDialog(u"Fichiers sources caml (*.ml;*.oml;*.mli)");
}

// A window is reused only when it holds this very path as a real file; an untitled window whose
// name happens to match does not count.
void CChildFrame::openFile(CMDIFrame* frame, const QString& filePath) {
    for (CChildFrame* document : frame->documents)
        if (document->path == filePath && !document->isNew) {
            frame->mdiClient()->setActiveSubWindow(document->window);
            frame->noteRecent(filePath, false);
            return;
        }

    // The new window takes the state of the first listed window when there is one, else the
    // maximizeNewWindows preference.
    const bool maximized = frame->documents.empty() ? frame->settings.maximizeNewWindows
                                                    : frame->documents.front()->isMaximizedWindow();
    auto* document = new CChildFrame(frame, maximized);
    bool zeroBytes = false;
    // A failed read keeps the new window as an untitled document, and the path is noted as failing
    // in the recent list.
    if (const FileResult loaded = document->loadFrom(filePath, &zeroBytes); !loaded) {
        document->setUpNewDocument();
        frame->dialogs().warnBox(
            fileFailureMessage(u"Impossible d'ouvrir le fichier!", utf8(filePath), loaded.error));
        frame->noteRecent(filePath, true);
        return;
    }
    frame->noteRecent(filePath, false);
    // Zero bytes are no part of a source text: say so, the file being kept
    // byte for byte all the same.
    if (zeroBytes)
        frame->dialogs().warnBox(u"Ce fichier semble binaire (il contient des octets nuls) :\n" +
                                 u16(filePath) +
                                 u"\nIl est ouvert tel quel et sera enregistré octet pour octet.");
}

FileResult CChildFrame::loadFrom(const QString& filePath, bool* zeroBytes) {
    // The document's encoding is the starting guess; loadFile may change it when autoEncoding is
    // on, and the result goes to both the document and the frame settings.
    TextEncoding encoding = own.encoding;
    if (FileResult loaded = input->loadFile(filePath, own.autoEncoding, encoding); !loaded)
        return loaded;
    own.encoding = encoding;
    frame->settings.encoding = encoding;
    isNew = false;
    path = filePath;
    frame->putFirst(this);
    updateTitles();
    {
        // The text is read once, a byte per unit with the Scintilla control.
        PaneUnits text = input->getUnits();
        // The zero check runs before the toplevel start, because the text is moved into it there.
        if (zeroBytes)
            *zeroBytes = text.read([](auto units) { return units.find('\0') != units.npos; });
        // Interface files, whose extension fileExtension gives as "MLI", never start a toplevel
        // here.
        if (frame->settings.startAtOnce && extensionOf(path) != "MLI")
            session->startDocumentToplevel(std::move(text), 0);
    }
    input->detectChange();
    input->refreshColouring();
    input->history().snapshotSelection();
    input->history().resumeRecording();
    applyMenuState();
    frame->setStatusText(1, u16(path + QStringLiteral("  (enregistré)")));
    // The copies of a large text taken on the way are freed by now.
    if (input->textLength() >= largeText) releaseFreedMemory();
    return FileResult::ok();
}

void CChildFrame::include() {
    const std::string chosen = dialogs().chooseOpenFile(openSourceDialog());
    if (chosen.empty()) return;
    auto& history = input->history();
    // Appending inside an Include action keeps the whole file one undo step; both paths then begin
    // a Typing action, so later typing is not merged into it.
    history.beginAction(UndoKind::Include);
    // With 100 units before and a 40-unit file, the range 100..140 is sent to the toplevel with
    // 100 as its place in the text.
    const Pos before = input->textLength();
    if (const FileResult appended = input->appendFile(qpath(chosen), own.encoding); !appended) {
        history.beginAction(UndoKind::Typing);
        dialogs().warnBox(
            fileFailureMessage(u"Impossible d'ouvrir le fichier!", chosen, appended.error));
        return;
    }
    input->detectChange();
    history.beginAction(UndoKind::Typing);
    if (session->isRunning()) {
        const Pos after = input->textLength();
        session->enqueuePhrases(input->getTextRange(before, after - before), before);
    }
    const Pos end = input->textLength();
    input->setSelection(end, end);
}

bool CChildFrame::writeTo(const QString& filePath) {
    const FileResult saved = input->saveFile(filePath, own.encoding);
    if (saved) return true;
    std::u16string message =
        fileFailureMessage(u"Impossible d'enregistrer le fichier!", utf8(filePath), saved.error);
    // Only refused or read-only writes add the hint to save elsewhere.
    if (saved.error == EACCES || saved.error == EPERM || saved.error == EROFS)
        message += u"\nUtilisez « Enregistrer sous... » pour l'enregistrer ailleurs.";
    dialogs().warnBox(message);
    return false;
}

bool CChildFrame::save() {
    // An untitled document has no path to write to, so it asks for one.
    if (isNew) return saveAs();
    if (!writeTo(path)) return false;
    // Once written, the recovery copy is dropped and the undo history cleared, so undo cannot step
    // back past the save.
    removeRecoveryCopy();
    frame->setStatusText(1, u16(path));
    input->history().clearHistory();
    input->history().resumeRecording();
    setUndoLabels();
    return true;
}

bool CChildFrame::saveAs() {
    FileDialogSpec spec = sourceDialog(u"Caml Source Files (*.ml;*.oml;*.mli)");
    spec.initialName = utf8(fileNamePart(path));
    if (spec.initialName.size() >= MaxDialogName) return false;
    std::string chosen;
    for (;;) {
        chosen = dialogs().chooseSaveFile(spec);
        if (chosen.empty()) return false;
        // Choosing .oml for a file not already .oml needs a running OCaml toplevel; otherwise the
        // warning is shown and the dialog opens again until a name passes or the dialog is
        // cancelled.
        const bool needsOCaml = fileExtension(chosen) == "OML" && extensionOf(path) != "OML";
        if (!needsOCaml || (session->isRunning() && session->documentKind == ToplevelKind::OCaml)) break;
        dialogs().warnBox(
            u"L'extension oml ne peut être choisie en l'absence de processus ocaml actif!");
    }
    const QString chosenPath = qpath(chosen);
    if (!writeTo(chosenPath)) return false;
    // The same steps as save follow, and the document also takes the new path, stops being
    // untitled and is noted in the recent list.
    removeRecoveryCopy();
    isNew = false;
    path = chosenPath;
    frame->setStatusText(1, u16(path));
    input->history().clearHistory();
    input->history().resumeRecording();
    setUndoLabels();
    frame->noteRecent(path, false);
    return true;
}

void CChildFrame::saveRtf() {
    FileDialogSpec spec{
        {{u"Fichiers rtf (*.rtf)", u"*.rtf"}, {u"All Files (*.*)", u"*"}}, u"rtf", {}};
    // The file name without its extension: the part up to its last ".".
    QString name = fileNamePart(path);
    // "prog.ml" becomes "prog" and "a.b.ml" becomes "a.b"; a name with no dot stays whole.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) name.truncate(dot);
    spec.initialName = utf8(name);
    if (spec.initialName.size() >= MaxDialogName) return;
    const std::string chosen = dialogs().chooseSaveFile(spec);
    if (chosen.empty()) return;
    // A file that cannot be written is said so; the old file, if any, stays whole.
    const FileResult written = input->exportRtf(qpath(chosen));
    if (!written)
        dialogs().warnBox(
            fileFailureMessage(u"Impossible d'enregistrer le fichier RTF!", chosen, written.error));
}

} // namespace ombrexa
