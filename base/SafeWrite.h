#pragma once

#include "base/FileAccess.h"

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace ombrexa {

// The system calls behind every safe write. A test swaps in one that fails to
// see that a failed write leaves the old file alone; the defaults are the
// POSIX calls.
struct WriteCalls {
    ssize_t (*write)(int fd, const void* data, std::size_t size);
    int (*fsync)(int fd);
    int (*rename)(const char* from, const char* to);

    // The calls every write uses; changing them affects every later write.
    static WriteCalls& current();
    static WriteCalls system();
};

// Writes every byte to fd through the current calls, over short writes and
// interruptions; false, errno set, when a write fails or writes nothing.
bool writeAll(int fd, std::string_view bytes);

// The name of a temporary that a save of the file `fileName` writes beside it
// is this prefix and digits: ".NAME.ombrexa-DIGITS". isTemporaryName tells one
// by its name alone, so that what a stopped save left is swept.
std::string temporaryPrefixFor(std::string_view fileName);
bool isTemporaryName(std::string_view name);

// How the new file takes the place of what stands at its name.
enum class WriteRule {
    // A file of the user's (a source, an export). Written only where the user
    // may write: a file that is not a plain file, or that the user may not
    // write, is refused as opening it would be. A symbolic link is followed
    // to its target, except a link another user planted in a folder everyone
    // may write (/tmp). The old file's mode and owner stay; another owner's
    // file that the user may write is rewritten in place, since a rename
    // would hand it over to the user.
    Document,
    // A file of the program's own (preferences, recovery copies): readable by
    // its owner alone (0600), whatever stood at its name.
    OwnerOnly,
    // A file others pick up by its name: it appears whole and never replaces
    // a file. It takes the first free name of path followed by 1, 2, 3...;
    // 0600.
    Publish,
};

struct WriteOptions {
    WriteRule rule = WriteRule::Document;
    // The temporary file's name, in the target's folder. Empty: a name of its
    // own beside the target (".NAME.ombrexa-DIGITS"), after the ones earlier
    // writes of the same target left when they were killed are removed.
    // Given: whatever stands under that name is an earlier run's leftover and
    // is removed first.
    std::string temporary;
    // Forces the data and the rename to the disk before answering. A file
    // read and deleted within seconds needs no such wait.
    bool durable = true;

    static WriteOptions ownerOnly(std::string temporary) {
        return withRule(WriteRule::OwnerOnly, std::move(temporary));
    }
    static WriteOptions publishing(std::string temporary) {
        return withRule(WriteRule::Publish, std::move(temporary));
    }

  private:
    static WriteOptions withRule(WriteRule rule, std::string temporary) {
        WriteOptions options;
        options.rule = rule;
        options.temporary = std::move(temporary);
        return options;
    }
};

struct WriteResult : FileResult {
    // Publish: the number of the name the file took.
    unsigned long number = 0;
    // Document: set when another owner's file, rewritten in place, was left
    // half written; the new content is whole in this file beside it.
    std::string keptCopy;
};

// A temporary at least this many seconds old and held by no save is left over.
constexpr long leftoverTemporaryAge = 60;

// Removes the temporaries that saves killed half-way left in folder (empty:
// the current folder): our own plain files named ".NAME.ombrexa-DIGITS", held
// by no running save and not written for leftoverTemporaryAge seconds (an
// hour where the file system has no lock). Every save through a temporary
// beside its target sweeps its folder first; opening a file should too.
void sweepLeftoverTemporaries(const std::string& folder);

// Writes bytes into a temporary file beside path, which then takes path's
// place: at every moment path holds the old content or the new, whole. On
// failure the old file is left as it was and the temporary is gone, but for
// a rewrite in place that failed half-way (see keptCopy).
WriteResult writeFileSafely(const std::string& path, std::string_view bytes,
                            const WriteOptions& options = {});

// Content written as it is made, a block at a time, so that it never stands
// whole in memory: the producer hands each block to write, and answers false
// as soon as a write has (errno then says why).
using BlockWrite = std::function<bool(std::string_view block)>;
using ContentProducer = std::function<bool(const BlockWrite& write)>;

// The same safe write for content made as it is written.
WriteResult writeFileSafely(const std::string& path, const ContentProducer& content,
                            const WriteOptions& options = {});

} // namespace ombrexa
