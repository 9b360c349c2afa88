#pragma once

#include <string>

namespace ombrexa {

class CChildFrame;
class CMDIFrame;
struct RecoveryCopy;

// The run's side of the recovery copies, owned by the frame: each modified
// document keeps its text in a file of the settings folder a few seconds after
// the typing stops, until it is saved or closed (each document's RecoveryKeeper
// does that). The store says where the copies go and how soon, numbers the
// documents within the run, writes them all when the program is about to end,
// and offers at the start the copies an ended run left behind.
class RecoveryStore {
  public:
    explicit RecoveryStore(CMDIFrame& frame);

    // The folder, empty without a settings folder: no copies are kept then.
    std::string folderPath() const;
    // How long after the last edit a document's copy is written, in milliseconds.
    int delay() const { return writeDelay; }
    void setDelay(int milliseconds) { writeDelay = milliseconds; }
    // A number for a new document's copy, unique within the run.
    long nextNumber() { return counter++; }
    // Set once the program ends by a signal: closing windows keeps their copies.
    bool keepsCopies() const { return keep; }

    // Writes every modified document's copy now: the program is about to end.
    void writeAll();
    // The program ends at the request of a signal (SIGTERM, SIGHUP, SIGINT): the
    // copies are written at once and kept for the next start, and the windows go
    // without a question. The caller then leaves the event loop.
    void endBySignal();
    // At the start: the copies runs that have ended left behind, in one
    // dialog. Each copy recovered opens in a window of its own as a modified
    // document, under its file's path when it had one, and its copy stays on
    // disk until the text is saved or closed unsaved; a copy discarded is
    // deleted; the others are kept and offered again at the next start.
    // Only plain files of this user count as copies.
    void offer();

  private:
    // Opens a copy's text as a modified document in a new window: over its
    // file, as one undoable replacement, when the file is still there; under
    // the file's path all the same when it is not, so that saving puts the
    // text back in place; under its untitled name, number included, when it
    // had no file.
    // claimed: the copy's file, which the document takes over.
    CChildFrame* reopen(const RecoveryCopy& copy, const std::string& claimed);

    CMDIFrame& frame;
    int writeDelay = 2000;
    long counter = 0;
    bool keep = false;
};

} // namespace ombrexa
