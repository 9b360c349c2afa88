#pragma once

#include "base/TextCodec.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace ombrexa {

// What became of a file operation: success, or why it failed. The reason is an
// errno value or one of the program's own problems below.
struct FileResult {
    // The program's own reasons, beside the system's (all negative).
    enum Problem : int {
        NotARegularFile = -1, // a folder, a pipe, a device, a socket
        TooLarge = -2,        // more than a document may hold
        NotUtf8Text = -3,     // the pane's bytes are not valid UTF-8
        ForeignLink = -4,     // a link another user planted in a shared folder
        HandOffRefused = -5,  // the running instance did not take the files
    };
    int error = 0;

    static FileResult ok() { return {}; }
    static FileResult failure(int reason) { return FileResult{reason == 0 ? -6 : reason}; }
    explicit operator bool() const { return error == 0; }
};

// The reason in French, for the line under a message ("Permission non accordée").
std::u16string reasonText(int error);

// The largest file a document opens: beyond it the text would not be usable
// and the memory would run short.
inline constexpr std::size_t MaxDocumentBytes = std::size_t(256) << 20;

// Reads a whole regular file, at most `limit` bytes. The file is opened
// without blocking and checked on the descriptor itself, so a pipe, a device
// or a link to one never stalls or floods the program. Memory exhaustion
// becomes ENOMEM. bytes is left as it was on failure.
FileResult readRegularFile(const std::string& path, std::string& bytes,
                           std::size_t limit = MaxDocumentBytes);

// The same file, read as readRegularFile reads it, handed to `consume` in
// pieces of about `pieceBytes` that each end at a line end ("\n") or at the
// end of the file (a longer line is a longer piece); the whole file once per
// pass, `passes` times, from the one open file. For a caller that needs the
// whole file seen before it takes it in, without holding it whole.
FileResult readRegularFileInPieces(const std::string& path, std::size_t pieceBytes, int passes,
                                   const std::function<void(int pass, std::string_view piece)>& consume,
                                   std::size_t limit = MaxDocumentBytes);

// A text file read as readRegularFileInPieces reads it, twice from the one
// open file: the first pass gathers the evidence of its encoding, the second
// hands it to `take` a piece at a time, after `begin` has been told the
// encoding it is read with (EncodingEvidence::readAs(autoDetect, encoding))
// and the size of its UTF-8 form. A large file is so judged and taken in
// without ever being held whole. On success `encoding` is the one it was read
// with.
FileResult
readTextFileInPieces(const std::string& path, std::size_t pieceBytes, bool autoDetect,
                     TextEncoding& encoding,
                     const std::function<void(TextEncoding readAs, std::size_t utf8Size)>& begin,
                     const std::function<void(std::string_view piece, TextEncoding readAs)>& take);

// Whether the file at `path` (not a link) is a regular file of the user's,
// readable and writable by its owner alone, that holds exactly `bytes`: a file
// that an owner-only write of those bytes would leave as it is.
bool holdsOwnerOnly(const std::string& path, std::string_view bytes);

// A failure message: the headline ("Impossible d'ouvrir le fichier!"), then the
// path and the reason on the lines below.
std::u16string fileFailureMessage(std::u16string_view headline, const std::string& utf8Path,
                                  int error);

} // namespace ombrexa
