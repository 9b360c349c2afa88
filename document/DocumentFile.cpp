#include "document/DocumentFile.h"

#include "base/FreedMemory.h"
#include "base/SafeWrite.h"
#include "base/TextCodec.h"
#include "document/CChildFrame.h"
#include "document/CMDIFrame.h"
#include "document/RecoveryKeeper.h"
#include "panes/CInput.h"
#include "panes/core/UndoHistory.h"
#include "platform/QtText.h"
#include "toplevel/DocumentToplevel.h"

#include <QFileInfo>
#include <QMdiArea>

#include <cerrno>

namespace ombrexa {

namespace {

std::string extensionOf(const QString& path) {
    return fileExtension(utf8(path));
}

constexpr int MaxDialogName = 260;

// From this length on, the memory freed while a text was opened is handed back
// to the system.
constexpr Pos largeText = 1 << 20;

FileDialogSpec sourceDialog(std::u16string description) {
    return FileDialogSpec{
        {{std::move(description), u"*.ml;*.oml;*.mli"}, {u"Tous les fichiers (*.*)", u"*"}}, u"ml", {}};
}

} // namespace

FileDialogSpec openSourceDialog() {
    return sourceDialog(u"Fichiers sources Caml (*.ml;*.oml;*.mli)");
}

DocumentFile::DocumentFile(CChildFrame& document, CMDIFrame& frame)
    : document(document), frame(frame) {}

void DocumentFile::nameUntitled(const QString& name) {
    if (name != filePath) windowNumber = 1;
    untitled = true;
    filePath = name;
}

void DocumentFile::placeAt(const QString& path) {
    if (path != filePath) windowNumber = 1;
    untitled = false;
    filePath = path;
}

QString DocumentFile::shownName() const {
    const QString name = fileNamePart(filePath);
    return windowNumber > 1 ? name + QStringLiteral(" (%1)").arg(windowNumber) : name;
}

void DocumentFile::open(CMDIFrame* frame, const QString& path) {
    for (CChildFrame* document : frame->documents)
        if (document->file().path() == path && !document->file().isNew()) {
            frame->mdiClient()->setActiveSubWindow(document->subWindow());
            frame->noteRecent(path, false);
            return;
        }

    CChildFrame* document = CChildFrame::create(frame);
    bool zeroBytes = false;
    if (const FileResult loaded = document->file().loadFrom(path, &zeroBytes); !loaded) {
        document->setUpNewDocument();
        frame->dialogs().warnBox(
            fileFailureMessage(u"Impossible d'ouvrir le fichier\u00A0!", utf8(path), loaded.error));
        frame->noteRecent(path, true);
        return;
    }
    frame->noteRecent(path, false);
    // Zero bytes are no part of a source text: say so, the file being kept
    // byte for byte all the same.
    if (zeroBytes)
        frame->dialogs().warnBox(u"Ce fichier semble binaire (il contient des octets nuls)\u00A0:\n" +
                                 u16(path) +
                                 u"\nIl est ouvert tel quel et sera enregistré octet pour octet.");
}

FileResult DocumentFile::loadFrom(const QString& path, bool* zeroBytes) {
    CInput& input = document.inputPane();
    const DocumentSettings& own = document.documentSettings();
    TextEncoding encoding = own.encoding;
    if (FileResult loaded = input.loadFile(path, own.autoEncoding, encoding); !loaded)
        return loaded;
    document.setEncoding(encoding);
    frame.settings.encoding = encoding;
    placeAt(path);
    // What saves killed half-way left beside it (up to a text's size each)
    // goes now rather than with the next save of that very file.
    sweepLeftoverTemporaries(utf8(QFileInfo(path).absolutePath()));
    frame.putFirst(&document);
    document.updateTitles();
    // Read where the text lies: a copy of a large text would double it for a
    // moment.
    if (zeroBytes) *zeroBytes = input.containsZeroUnit();
    // The phrases queued keep a copy of their own, a byte per unit with the
    // Scintilla control.
    if (frame.settings.startAtOnce && extensionOf(filePath) != "MLI")
        document.toplevel().startDocumentToplevel(input.getUnits(), 0);
    input.detectChange();
    input.refreshColouring();
    input.history().snapshotSelection();
    input.history().resumeRecording();
    document.applyMenuState();
    frame.setStatusText(1, u16(filePath + QStringLiteral(" (enregistré)")));
    // The copies of a large text taken on the way are freed by now.
    if (input.textLength() >= largeText) releaseFreedMemory();
    return FileResult::ok();
}

void DocumentFile::include() {
    const std::string chosen = frame.dialogs().chooseOpenFile(openSourceDialog());
    if (chosen.empty()) return;
    CInput& input = document.inputPane();
    auto& history = input.history();
    history.beginAction(UndoKind::Include);
    const Pos before = input.textLength();
    if (const FileResult appended =
            input.appendFile(qpath(chosen), document.documentSettings().encoding);
        !appended) {
        history.beginAction(UndoKind::Typing);
        frame.dialogs().warnBox(
            fileFailureMessage(u"Impossible d'ouvrir le fichier\u00A0!", chosen, appended.error));
        return;
    }
    input.detectChange();
    history.beginAction(UndoKind::Typing);
    DocumentToplevel& session = document.toplevel();
    if (session.isRunning()) {
        const Pos after = input.textLength();
        session.enqueuePhrases(input.getTextRange(before, after - before), before);
    }
    const Pos end = input.textLength();
    input.setSelection(end, end);
}

bool DocumentFile::writeTo(const QString& path) {
    const FileResult written =
        document.inputPane().saveFile(path, document.documentSettings().encoding);
    if (written) return true;
    std::u16string message =
        fileFailureMessage(u"Impossible d'enregistrer le fichier\u00A0!", utf8(path), written.error);
    if (written.error == EACCES || written.error == EPERM || written.error == EROFS)
        message += u"\nUtilisez « Enregistrer sous... » pour l'enregistrer ailleurs.";
    frame.dialogs().warnBox(message);
    return false;
}

void DocumentFile::saved() {
    document.recovery().remove();
    frame.setStatusText(1, u16(filePath));
    CInput& input = document.inputPane();
    input.history().clearHistory();
    input.history().resumeRecording();
    document.setUndoLabels();
}

bool DocumentFile::save() {
    if (untitled) return saveAs();
    if (!writeTo(filePath)) return false;
    saved();
    return true;
}

bool DocumentFile::saveAs() {
    FileDialogSpec spec = openSourceDialog();
    spec.initialName = utf8(fileNamePart(filePath));
    if (spec.initialName.size() >= MaxDialogName) return false;
    DocumentToplevel& session = document.toplevel();
    std::string chosen;
    for (;;) {
        chosen = frame.dialogs().chooseSaveFile(spec);
        if (chosen.empty()) return false;
        const bool needsOCaml = fileExtension(chosen) == "OML" && extensionOf(filePath) != "OML";
        if (!needsOCaml || (session.isRunning() && session.documentKind == ToplevelKind::OCaml))
            break;
        frame.dialogs().warnBox(
            u"L'extension oml ne peut être choisie en l'absence de processus OCaml actif\u00A0!");
    }
    const QString chosenPath = qpath(chosen);
    if (!writeTo(chosenPath)) return false;
    placeAt(chosenPath);
    saved();
    frame.noteRecent(filePath, false);
    return true;
}

void DocumentFile::saveRtf() {
    FileDialogSpec spec{
        {{u"Fichiers RTF (*.rtf)", u"*.rtf"}, {u"Tous les fichiers (*.*)", u"*"}}, u"rtf", {}};
    // The file name without its extension: the part up to its last ".".
    QString name = fileNamePart(filePath);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) name.truncate(dot);
    spec.initialName = utf8(name);
    if (spec.initialName.size() >= MaxDialogName) return;
    const std::string chosen = frame.dialogs().chooseSaveFile(spec);
    if (chosen.empty()) return;
    // A file that cannot be written is said so; the old file, if any, stays whole.
    const FileResult written = document.inputPane().exportRtf(qpath(chosen));
    if (!written)
        frame.dialogs().warnBox(
            fileFailureMessage(u"Impossible d'enregistrer le fichier RTF\u00A0!", chosen, written.error));
}

} // namespace ombrexa
