#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <cstdint>
#include <optional>
#include <string>

namespace ombrexa {

class CChildFrame;
class RecoveryStore;

// One document's recovery copy, owned by its window: after an edit it
// schedules the copy for when the typing stops (or now and then while it does
// not), writes it in the frame's RecoveryStore folder, and removes it once the
// document is saved, closed or undone back to its saved text.
class RecoveryKeeper {
  public:
    RecoveryKeeper(CChildFrame& document, RecoveryStore& store);

    // Called by the window's tick: schedules the copy after an edit, or removes
    // it once the document is no longer modified.
    void follow();
    // The copy written now, or removed when the document is not modified.
    void write();
    // A copy an ended run left (claimed by this instance under claimedName)
    // becomes this document's own: it stays on disk, under this document's
    // name, until the text is saved or closed unsaved. False when it could not
    // be moved; it is then left where it is, for the next start.
    bool adopt(const std::string& claimedName);
    // The copy removed, unless the program ends by a signal: it is kept then.
    void remove();
    // No copy is written from now on; the one on disk stays as it is.
    void stop();
    // The copy's file name in the recovery folder.
    std::string fileName() const;

  private:
    CChildFrame& document;
    RecoveryStore& store;
    QTimer timer;
    QElapsedTimer pendingSince;
    long number;
    bool written = false;
    std::optional<std::uint64_t> scheduledEdits; // the edit count the timer waits for
    std::optional<std::uint64_t> copiedEdits;    // the edit count the copy holds
};

} // namespace ombrexa
