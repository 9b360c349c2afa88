#pragma once

#include "base/FileDescriptor.h"
#include "base/TextCodec.h"

#include <ctime>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrexa {

// What the program keeps of a modified document while it is not saved, so that a
// crash, a power loss or an end by signal does not lose it: the text, where it
// came from and how it was to be saved.
struct RecoveryCopy {
    std::string path;     // UTF-8; the file the text belongs to, empty when it has none
    std::u16string title; // the window's name ("Sans titre 2", or the file name)
    TextEncoding encoding = TextEncoding::Unix; // the encoding command the document saves with
    std::u16string text;  // exactly as the input pane holds it, any code unit included
};

// The bytes of a copy's file: a short header, then the text as UTF-16LE, so that
// nothing the pane can hold (a zero, a lone surrogate) is lost on the way.
std::string encodeRecoveryCopy(const RecoveryCopy& copy);
// Nothing for bytes that are not a whole copy (cut short, foreign, damaged).
std::optional<RecoveryCopy> decodeRecoveryCopy(std::string_view bytes);

// The copies live in one owner-only folder of the settings folder, one file each,
// named after the instance that wrote it and the document's number in that run.
std::string recoveryFolder(const std::string& settingsFolder);
std::string recoveryFileName(long instance, long document);
// The instance that wrote a copy's file, or nothing for a name that is no copy's.
std::optional<long> recoveryInstance(std::string_view fileName);

// Writes the file whole or not at all: a temporary beside it, owner-only, synced,
// then renamed over it. The folder is created owner-only when missing. False on
// failure (errno set), the earlier copy, if any, kept.
bool writeRecoveryFile(const std::string& folder, const std::string& fileName,
                       const std::string& bytes);
// The copies' file names in the folder, in their names' order; the temporaries
// of a write cut short by an instance that has ended are removed on the way.
std::vector<std::string> listRecoveryFiles(const std::string& folder);

// A copy's bytes as its owner wrote them. Only a plain file of this user is
// read, opened without following a link and judged by what was opened, so a
// link or a file someone else put in the folder never passes for a copy.
struct OwnCopyFile {
    std::string bytes;
    std::time_t written = 0; // when it was last written
};
std::optional<OwnCopyFile> readOwnRecoveryFile(const std::string& folder,
                                               const std::string& fileName, std::size_t limit);

// Moves a copy to a name of this instance's, which no other instance offers
// while this one runs; never replaces a file. False (errno set) when the copy
// is gone, taken by another instance meanwhile, or cannot be moved.
bool claimRecoveryFile(const std::string& folder, const std::string& from, const std::string& to);

// The exclusive lock of the recovery folder (flock on its ".lock" file), held
// while an instance looks through the copies and claims them: two instances
// started together never offer the same copy. Busy when another instance holds
// it for longer than waitMs; Unavailable when the folder is missing or the file
// system offers no lock (the claims alone keep the copies apart then).
class RecoveryFolderLock {
  public:
    enum class State { Held, Busy, Unavailable };
    explicit RecoveryFolderLock(const std::string& folder, int waitMs = 2000);
    State state() const { return held; }

  private:
    FileDescriptor fd;
    State held = State::Unavailable;
};

} // namespace ombrexa
