#include "document/RecoveryKeeper.h"

#include "document/CChildFrame.h"
#include "document/DocumentFile.h"
#include "document/RecoveryStore.h"
#include "document/core/RecoveryCopy.h"
#include "panes/CInput.h"
#include "platform/QtText.h"

#include <unistd.h>

namespace ombrexa {

RecoveryKeeper::RecoveryKeeper(CChildFrame& document, RecoveryStore& store)
    : document(document), store(store), number(store.nextNumber()) {
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [this] { write(); });
}

std::string RecoveryKeeper::fileName() const {
    return recoveryFileName(long(::getpid()), number);
}

void RecoveryKeeper::follow() {
    if (store.folderPath().empty()) return;
    if (!document.isModified()) {
        if (written || timer.isActive()) remove();
        return;
    }
    const std::uint64_t edits = document.inputPane().editCount();
    if (edits == copiedEdits || edits == scheduledEdits) return;
    scheduledEdits = edits;
    // A few seconds after the typing stops; typing that never stops still
    // gets a copy now and then.
    if (!timer.isActive())
        pendingSince.start();
    else if (pendingSince.elapsed() > 10 * qint64(store.delay()))
        return;
    timer.start(store.delay());
}

void RecoveryKeeper::write() {
    timer.stop();
    scheduledEdits.reset();
    const std::string folder = store.folderPath();
    if (folder.empty()) return;
    if (!document.isModified()) {
        remove();
        return;
    }
    CInput& input = document.inputPane();
    const std::uint64_t edits = input.editCount();
    if (written && edits == copiedEdits) return;
    const DocumentFile& file = document.file();
    const RecoveryCopy copy{file.isNew() ? std::string() : utf8(file.path()),
                            u16(fileNamePart(file.path())), document.documentSettings().encoding,
                            input.getText()};
    // A copy that cannot be written is tried again with the next edit.
    if (writeRecoveryFile(folder, fileName(), encodeRecoveryCopy(copy))) {
        written = true;
        copiedEdits = edits;
    }
}

bool RecoveryKeeper::adopt(const std::string& claimedName) {
    const std::string folder = store.folderPath();
    if (folder.empty()) return false;
    if (written) ::unlink((folder + "/" + fileName()).c_str());
    // The name of a document that was never written cannot be taken.
    if (::rename((folder + "/" + claimedName).c_str(), (folder + "/" + fileName()).c_str()) != 0)
        return false;
    written = true;
    copiedEdits.reset(); // it holds the ended run's header: written again with the next look
    return true;
}

void RecoveryKeeper::remove() {
    // Once the program ends by a signal, every copy stays for the next start,
    // whatever the windows do on their way out.
    if (store.keepsCopies()) return;
    timer.stop();
    scheduledEdits.reset();
    copiedEdits.reset();
    if (!written) return;
    written = false;
    const std::string folder = store.folderPath();
    if (!folder.empty()) ::unlink((folder + "/" + fileName()).c_str());
}

void RecoveryKeeper::stop() {
    timer.stop();
}

} // namespace ombrexa
