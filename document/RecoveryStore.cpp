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

#include <QDateTime>
#include <QFileInfo>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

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
    const QString state = frame.stateFolder();
    return state.isEmpty() ? std::string() : recoveryFolder(utf8(state));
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

namespace {

// The start of a copy's text for the list: its first few lines, each cut short.
std::u16string firstLines(const std::u16string& text) {
    constexpr std::size_t lines = 3;
    constexpr std::size_t width = 80;
    std::u16string out;
    std::size_t taken = 0;
    std::size_t at = 0;
    while (at < text.size() && taken < lines) {
        std::size_t end = text.find_first_of(u"\r\n", at);
        if (end == std::u16string::npos) end = text.size();
        if (end > at) {
            if (taken > 0) out += u'\n';
            out += text.substr(at, std::min(end - at, width));
            if (end - at > width) out += u'…';
            ++taken;
        }
        at = end + 1;
    }
    return out;
}

std::u16string shownDate(std::time_t written) {
    return u16(QDateTime::fromSecsSinceEpoch(qint64(written))
                   .toString(QStringLiteral("dd/MM/yyyy HH:mm")));
}

} // namespace

void RecoveryStore::offer() {
    const std::string folder = folderPath();
    if (folder.empty()) return;
    struct Found {
        std::string claimed; // its name now, one of this instance's
        RecoveryCopy copy;
        RecoveryOffer offer;
    };
    std::vector<Found> found;
    {
        // Held while the copies are looked through and claimed: an instance
        // started at the same time waits, then finds them claimed.
        const RecoveryFolderLock lock(folder);
        if (lock.state() == RecoveryFolderLock::State::Busy) return;
        for (const std::string& name : listRecoveryFiles(folder)) {
            if (heldByRunningInstance(*recoveryInstance(name))) continue;
            const std::optional<OwnCopyFile> file =
                readOwnRecoveryFile(folder, name, MaxCopyBytes);
            if (!file) continue;
            // A damaged copy is left where it is: it may still be read by hand.
            std::optional<RecoveryCopy> copy = decodeRecoveryCopy(file->bytes);
            if (!copy) continue;
            const std::string claimed = recoveryFileName(long(::getpid()), nextNumber());
            if (!claimRecoveryFile(folder, name, claimed)) continue;
            RecoveryOffer offer{copy->path.empty() ? copy->title : u16(qpath(copy->path)),
                                shownDate(file->written), firstLines(copy->text)};
            found.push_back({claimed, std::move(*copy), std::move(offer)});
        }
    }
    if (found.empty()) return;
    std::vector<RecoveryOffer> offers;
    for (const Found& f : found)
        offers.push_back(f.offer);
    const RecoveryChoice choice = frame.dialogs().chooseRecoveries(offers);
    // Ended by a signal while the dialog was open: the copies wait for the
    // next start, answered or not.
    if (keep) return;
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (i >= choice.chosen.size() || !choice.chosen[i]) continue;
        switch (choice.action) {
        case RecoveryChoice::Action::Recover:
            reopen(found[i].copy, found[i].claimed);
            break;
        case RecoveryChoice::Action::Discard:
            ::unlink((folder + "/" + found[i].claimed).c_str());
            break;
        case RecoveryChoice::Action::Ignore:
            break;
        }
    }
}

CChildFrame* RecoveryStore::reopen(const RecoveryCopy& copy, const std::string& claimed) {
    const QString original = qpath(copy.path);
    CChildFrame* document = CChildFrame::create(&frame);
    bool overFile = false;
    if (!copy.path.empty() && QFileInfo(original).isFile())
        overFile = bool(document->file().loadFrom(original));
    if (!overFile) {
        // Named at once, so that no untitled number is spent on it.
        document->setUpNewDocument(copy.path.empty() ? qs(copy.title) : original);
        if (!copy.path.empty()) document->file().placeAt(original);
    }
    // Another window holds the same file already (a second copy of it): this
    // one is told apart by its number.
    int sameFile = 1;
    for (const CChildFrame* other : frame.documents)
        if (other != document && other->file().path() == document->file().path() &&
            other->file().isNew() == document->file().isNew())
            ++sameFile;
    document->file().setWindowNumber(sameFile);
    document->setEncoding(copy.encoding);
    CInput& input = document->inputPane();
    auto& history = input.history();
    history.beginAction(UndoKind::Replace);
    input.replaceText(0, input.textLength(), copy.text);
    input.detectChange();
    history.beginAction(UndoKind::Typing);
    // Undone back to before the copy, the text is still not the file's: no
    // file, or a file that is gone. Only a text read from its file is.
    if (!overFile) history.markStartUnsaved();
    // The copy stays on disk as this document's own until its text is saved
    // or closed unsaved; it is refreshed with the window's name.
    document->recovery().adopt(claimed);
    document->updateTitles();
    document->applyMenuState();
    document->recovery().write();
    return document;
}

} // namespace ombrexa
