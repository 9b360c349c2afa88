// Recovery copies of the documents not yet saved, and getting them back at
// the next start after a crash, a power loss or an end by signal.

#include "document/CChildFrame.h"
#include "document/CMDIFrame.h"
#include "document/core/RecoveryCopy.h"
#include "panes/CInput.h"
#include "panes/core/UndoHistory.h"
#include "platform/QtText.h"
#include "base/FileAccess.h"

#include <QFileInfo>
#include <QMdiArea>

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace ombrexa {

namespace {

// A copy's text is at most a document's; its header is small.
constexpr std::size_t MaxCopyBytes = 2 * MaxDocumentBytes + 64 * 1024;

std::string ownExecutable(long pid) {
    char target[4096];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    return n > 0 ? std::string(target, std::size_t(n)) : std::string();
}

// A copy still belongs to an instance that runs this very program: it is that
// instance's to keep, never to be offered here.
bool heldByRunningInstance(long instance) {
    if (instance == ::getpid()) return true;
    if (::kill(pid_t(instance), 0) != 0 && errno == ESRCH) return false;
    const std::string theirs = ownExecutable(instance);
    return !theirs.empty() && theirs == ownExecutable(::getpid());
}

} // namespace

// ---- The frame

std::string CMDIFrame::recoveryFolderPath() const {
    return settingsFolder() ? recoveryFolder(utf8(*settingsFolder())) : std::string();
}

void CMDIFrame::writeRecoveryCopies() {
    for (CChildFrame* document : documents)
        document->writeRecoveryCopy();
}

void CMDIFrame::endBySignal() {
    // A second signal finds the documents emptied for the end: the copies
    // written for the first one are what counts.
    if (keepRecoveryCopies) return;
    writeRecoveryCopies();
    keepRecoveryCopies = true;
    quitting = true;
    prepareQuit();
}

void CMDIFrame::offerRecovery() {
    const std::string folder = recoveryFolderPath();
    if (folder.empty()) return;
    for (const std::string& name : listRecoveryFiles(folder)) {
        if (heldByRunningInstance(*recoveryInstance(name))) continue;
        const std::string file = folder + "/" + name;
        std::string bytes;
        if (!readRegularFile(file, bytes, MaxCopyBytes)) continue;
        // A damaged copy is left where it is: it may still be read by hand.
        const std::optional<RecoveryCopy> copy = decodeRecoveryCopy(bytes);
        if (!copy) continue;
        const std::u16string shown = copy->path.empty() ? copy->title : u16(qpath(copy->path));
        const bool wanted =
            dialogs().askYesNo(u"Récupérer les modifications non enregistrées de " + shown + u" ?");
        // Ended by a signal while the question was open: the copy waits for the
        // next start, answered or not.
        if (keepRecoveryCopies) return;
        if (wanted) CChildFrame::recover(this, *copy);
        ::unlink(file.c_str());
    }
}

// ---- The document

std::string CChildFrame::recoveryFileName() const {
    return ombrexa::recoveryFileName(long(::getpid()), recoveryNumber);
}

CChildFrame* CChildFrame::recover(CMDIFrame* frame, const RecoveryCopy& copy) {
    const QString original = qpath(copy.path);
    CChildFrame* document = nullptr;
    if (!copy.path.empty() && QFileInfo(original).isFile()) {
        openFile(frame, original);
        CChildFrame* opened = frame->activeDocument();
        if (opened && opened->path == original && !opened->isNew) document = opened;
    }
    if (!document) {
        const bool maximized = frame->documents.empty()
                                   ? frame->settings.maximizeNewWindows
                                   : frame->documents.front()->isMaximizedWindow();
        document = new CChildFrame(frame, maximized);
        document->setUpNewDocument();
        if (!copy.path.empty()) {
            document->isNew = false;
            document->path = original;
        }
    }
    document->own.encoding = copy.encoding;
    CInput& input = *document->input;
    auto& history = input.history();
    history.beginAction(UndoKind::Replace);
    input.replaceText(0, input.textLength(), copy.text);
    input.detectChange();
    history.beginAction(UndoKind::Typing);
    document->updateTitles();
    document->applyMenuState();
    document->writeRecoveryCopy();
    return document;
}

void CChildFrame::followRecoveryCopy() {
    if (frame->recoveryFolderPath().empty()) return;
    if (!isModified()) {
        if (recoveryWritten || recoveryTimer.isActive()) removeRecoveryCopy();
        return;
    }
    const std::uint64_t edits = input->editCount();
    if (edits == recoveryCopiedEdits || edits == recoveryScheduledEdits) return;
    recoveryScheduledEdits = edits;
    // A few seconds after the typing stops; typing that never stops still
    // gets a copy now and then.
    if (!recoveryTimer.isActive())
        recoveryPendingSince.start();
    else if (recoveryPendingSince.elapsed() > 10 * qint64(frame->recoveryDelay))
        return;
    recoveryTimer.start(frame->recoveryDelay);
}

void CChildFrame::writeRecoveryCopy() {
    recoveryTimer.stop();
    recoveryScheduledEdits.reset();
    const std::string folder = frame->recoveryFolderPath();
    if (folder.empty()) return;
    if (!isModified()) {
        removeRecoveryCopy();
        return;
    }
    const std::uint64_t edits = input->editCount();
    if (recoveryWritten && edits == recoveryCopiedEdits) return;
    const RecoveryCopy copy{isNew ? std::string() : utf8(path), u16(fileNamePart(path)),
                            own.encoding, input->getText()};
    // A copy that cannot be written is tried again with the next edit.
    if (writeRecoveryFile(folder, recoveryFileName(), encodeRecoveryCopy(copy))) {
        recoveryWritten = true;
        recoveryCopiedEdits = edits;
    }
}

void CChildFrame::removeRecoveryCopy() {
    // Once the program ends by a signal, every copy stays for the next start,
    // whatever the windows do on their way out.
    if (frame->keepRecoveryCopies) return;
    recoveryTimer.stop();
    recoveryScheduledEdits.reset();
    recoveryCopiedEdits.reset();
    if (!recoveryWritten) return;
    recoveryWritten = false;
    const std::string folder = frame->recoveryFolderPath();
    if (!folder.empty()) ::unlink((folder + "/" + recoveryFileName()).c_str());
}

} // namespace ombrexa
