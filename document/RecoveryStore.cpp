#include "document/RecoveryStore.h"

#include "base/FileAccess.h"
#include "document/CChildFrame.h"
#include "document/CMDIFrame.h"
#include "document/DocumentFile.h"
#include "document/RecoveryKeeper.h"
#include "document/core/RecoveryCopy.h"
#include "panes/CInput.h"
#include "panes/core/UndoHistory.h"
#include "platform/QtText.h"

#include <QFileInfo>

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

RecoveryStore::RecoveryStore(CMDIFrame& frame) : frame(frame) {}

std::string RecoveryStore::folderPath() const {
    return frame.settingsFolder() ? recoveryFolder(utf8(*frame.settingsFolder())) : std::string();
}

void RecoveryStore::writeAll() {
    for (CChildFrame* document : frame.documents)
        document->recovery().write();
}

void RecoveryStore::endBySignal() {
    // A second signal finds the documents emptied for the end: the copies
    // written for the first one are what counts.
    if (keep) return;
    writeAll();
    keep = true;
    frame.quitting = true;
    frame.prepareQuit();
}

void RecoveryStore::offer() {
    const std::string folder = folderPath();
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
        const bool wanted = frame.dialogs().askYesNo(
            u"Récupérer les modifications non enregistrées de " + shown + u"\u00A0?");
        // Ended by a signal while the question was open: the copy waits for the
        // next start, answered or not.
        if (keep) return;
        if (wanted) reopen(*copy);
        ::unlink(file.c_str());
    }
}

CChildFrame* RecoveryStore::reopen(const RecoveryCopy& copy) {
    const QString original = qpath(copy.path);
    CChildFrame* document = nullptr;
    if (!copy.path.empty() && QFileInfo(original).isFile()) {
        DocumentFile::open(&frame, original);
        CChildFrame* opened = frame.activeDocument();
        if (opened && opened->file().path() == original && !opened->file().isNew())
            document = opened;
    }
    if (!document) {
        document = CChildFrame::create(&frame);
        document->setUpNewDocument();
        if (!copy.path.empty()) document->file().placeAt(original);
    }
    document->setEncoding(copy.encoding);
    CInput& input = document->inputPane();
    auto& history = input.history();
    history.beginAction(UndoKind::Replace);
    input.replaceText(0, input.textLength(), copy.text);
    input.detectChange();
    history.beginAction(UndoKind::Typing);
    document->updateTitles();
    document->applyMenuState();
    document->recovery().write();
    return document;
}

} // namespace ombrexa
