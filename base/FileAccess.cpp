/*
 * Turns errno values and the program's own negative problem codes into French reason text, and
 * reads regular files through descriptors opened without blocking. Every reader first judges the
 * open descriptor with checkRegularFile, then drains it with readToEnd, which stops at a byte
 * limit even if the file grows meanwhile. readRegularFile gathers the whole file,
 * readRegularFileInPieces hands out line-ended pieces once per pass over the same descriptor, and
 * readTextFileInPieces uses two such passes to judge the encoding before the text is taken.
 * holdsOwnerOnly compares a file, never through a link, with given bytes.
 */
#include "base/FileAccess.h"

#include "base/FileDescriptor.h"
#include "base/SystemFiles.h"
#include "base/Unicode.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <unistd.h>

namespace ombrexa {

namespace {

struct Reason {
    int error;
    const char* text; // UTF-8
};

// The system's reasons users meet with files, in French whatever the locale.
constexpr Reason reasons[] = {
    {EACCES, "Permission non accordée"},
    {EPERM, "Opération non permise"},
    {ENOENT, "Aucun fichier ou dossier de ce type"},
    {ENOTDIR, "Un élément du chemin n'est pas un dossier"},
    {EISDIR, "C'est un dossier"},
    {ENOSPC, "Plus de place sur le disque"},
    {EROFS, "Système de fichiers en lecture seule"},
    {ENOMEM, "Mémoire insuffisante"},
    {EFBIG, "Fichier trop volumineux"},
    {ENAMETOOLONG, "Nom de fichier trop long"},
    {ELOOP, "Trop de niveaux de liens symboliques"},
    {EIO, "Erreur d'entrée-sortie"},
    {EMFILE, "Trop de fichiers ouverts"},
    {ENFILE, "Trop de fichiers ouverts dans le système"},
    {ETXTBSY, "Fichier en cours d'utilisation"},
    {EBUSY, "Périphérique ou ressource occupé"},
    {EXDEV, "Lien entre périphériques différents"},
    {EEXIST, "Le fichier existe"},
    {EINVAL, "Argument invalide"},
    {ENXIO, "Aucun périphérique ou adresse de ce type"},
    {EAGAIN, "Ressource temporairement indisponible"},
    {FileResult::NotARegularFile, "Ce n'est pas un fichier ordinaire"},
    {FileResult::TooLarge, "Fichier trop volumineux"},
    {FileResult::NotUtf8Text, "Le texte n'est pas de l'UTF-8 valide"},
    {FileResult::ForeignLink,
     "Lien symbolique d'un autre utilisateur dans un dossier partagé, non suivi"},
    {FileResult::HandOffRefused, "L'instance en cours n'a pas répondu"},
};

} // namespace

// The table is searched first, so its French text wins over the system's; then the system-specific
// text; a positive errno found in neither shows its number and strerror text, as in "Erreur
// système 999 (...)"; zero, unknown negatives and -6 (what FileResult::failure(0) gives) fall to
// "Erreur inconnue".
std::u16string reasonText(int error) {
    for (const Reason& r : reasons)
        if (r.error == error) return utf8ToUtf16(r.text);
    if (const char* text = systemReasonText(error)) return utf8ToUtf16(text);
    if (error > 0)
        return u"Erreur système " + utf8ToUtf16(std::to_string(error)) + u" (" +
               utf8ToUtf16(std::strerror(error)) + u")";
    return u"Erreur inconnue";
}

namespace {

// Whether a file opened for reading (or not: a negative descriptor) is a
// regular file of at most `limit` bytes; `info` says what it is.
FileResult checkRegularFile(int fd, std::size_t limit, FileFacts& info) {
    // errno here is still the one openForReading set, so this test must come before any other call
    // that could overwrite it.
    if (fd < 0) return FileResult::failure(errno);
    if (!readFileFacts(fd, info)) return FileResult::failure(errno);
    if (!info.regular) return FileResult::failure(FileResult::NotARegularFile);
    // Refuses an oversized file before a byte is read; readToEnd still counts, since the file may
    // grow after this check.
    if (info.size > limit) return FileResult::failure(FileResult::TooLarge);
    return FileResult::ok();
}

// Reads an open file to its end, handing each block read to `take`; at most
// `limit` bytes, even from a file that grows while it is read. Memory
// exhaustion in `take` becomes ENOMEM.
FileResult readToEnd(int fd, std::size_t limit,
                     const std::function<void(std::string_view block)>& take) {
    try {
        char buffer[65536];
        std::size_t read = 0;
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0) {
                // An interrupted read is retried, not reported.
                if (errno == EINTR) continue;
                return FileResult::failure(errno);
            }
            if (got == 0) return FileResult::ok();
            read += std::size_t(got);
            // The count is checked before `take`, so the block that crosses the limit is never
            // handed on: with limit 100 and blocks of 64, the first is taken and the second fails
            // with TooLarge.
            if (read > limit) return FileResult::failure(FileResult::TooLarge);
            take(std::string_view(buffer, std::size_t(got)));
        }
    } catch (const std::bad_alloc&) {
        return FileResult::failure(ENOMEM);
    } catch (const std::length_error&) {
        return FileResult::failure(ENOMEM);
    }
}

} // namespace

FileResult readRegularFileInPieces(const std::string& path, std::size_t pieceBytes, int passes,
                                   const std::function<void(int pass, std::string_view piece)>& consume,
                                   std::size_t limit) {
    // The descriptor is closed on every return, success or failure.
    FileDescriptor fd(openForReading(path));
    FileFacts info;
    if (FileResult checked = checkRegularFile(fd.get(), limit, info); !checked) return checked;
    std::string piece;
    for (int pass = 0; pass < passes; ++pass) {
        // Later passes rewind the same descriptor, so every pass reads the same open file even if
        // the path is replaced meanwhile.
        if (pass > 0 && ::lseek(fd.get(), 0, SEEK_SET) != 0) return FileResult::failure(errno);
        piece.clear();
        const FileResult read = readToEnd(fd.get(), limit, [&](std::string_view block) {
            piece += block;
            // Blocks pile up until at least pieceBytes, then are cut after the last newline; with
            // no newline yet the piece keeps growing. With pieceBytes 10 and "abc\ndefghijk" held,
            // "abc\n" is handed on and "defghijk" waits for the next block.
            if (piece.size() < pieceBytes) return;
            const std::size_t cut = piece.rfind('\n');
            if (cut == std::string::npos) return;
            consume(pass, std::string_view(piece).substr(0, cut + 1));
            piece.erase(0, cut + 1);
        });
        if (!read) return read;
        // The tail without a final newline is handed on after the pass; this call lies outside
        // readToEnd's try, so its memory failure is caught here.
        try {
            if (!piece.empty()) consume(pass, piece);
        } catch (const std::bad_alloc&) {
            return FileResult::failure(ENOMEM);
        }
    }
    return FileResult::ok();
}

FileResult
readTextFileInPieces(const std::string& path, std::size_t pieceBytes, bool autoDetect,
                     TextEncoding& encoding,
                     const std::function<void(TextEncoding readAs, std::size_t utf8Size)>& begin,
                     const std::function<void(std::string_view piece, TextEncoding readAs)>& take) {
    EncodingEvidence evidence;
    std::optional<TextEncoding> readAs;
    const FileResult read =
        readRegularFileInPieces(path, pieceBytes, 2, [&](int pass, std::string_view piece) {
            if (pass == 0) {
                evidence.add(piece);
                return;
            }
            // The encoding is fixed at the first piece of the second pass, so `begin` runs once,
            // before any `take`; an empty file reaches neither, and its encoding is judged after
            // the read.
            if (!readAs) {
                readAs = evidence.readAs(autoDetect, encoding);
                begin(*readAs, evidence.utf8Size(*readAs));
            }
            take(piece, *readAs);
        });
    // `encoding` is changed only on success.
    if (read) encoding = readAs ? *readAs : evidence.readAs(autoDetect, encoding);
    return read;
}

bool holdsOwnerOnly(const std::string& path, std::string_view bytes) {
    // A link is never taken for its target: the write judges links itself.
    const FileDescriptor fd(openForReading(path, LinkRule::DoNotFollow));
    FileFacts info;
    // The limit bytes.size() refuses a larger file up front; the size must then match exactly, and
    // the file must be the user's and owner-only.
    if (!checkRegularFile(fd.get(), bytes.size(), info) || info.size != bytes.size() ||
        !info.ownedByUser || !info.ownerOnly)
        return false;
    std::size_t seen = 0;
    bool same = true;
    // The same limit makes a file that grew since the check fail; the length test keeps substr
    // within `bytes`, and once `same` is false it stays false.
    const FileResult read = readToEnd(fd.get(), bytes.size(), [&](std::string_view block) {
        same = same && block.size() <= bytes.size() - seen &&
               block == bytes.substr(seen, block.size());
        seen += block.size();
    });
    // `seen` must reach the full size, which catches a file that shrank after its size was read.
    return read && same && seen == bytes.size();
}

FileResult readRegularFile(const std::string& path, std::string& bytes, std::size_t limit) {
    FileDescriptor fd(openForReading(path));
    FileFacts info;
    if (FileResult checked = checkRegularFile(fd.get(), limit, info); !checked) return checked;
    std::string result;
    const FileResult read = readToEnd(fd.get(), limit, [&](std::string_view block) {
        // Reserves once, at the first block, from the size already read; nothing is reserved for
        // an empty file.
        if (result.empty()) result.reserve(std::size_t(info.size));
        result += block;
    });
    // `bytes` is replaced only on success, so a failed read leaves the caller's string as it was.
    if (read) bytes = std::move(result);
    return read;
}

std::u16string fileFailureMessage(std::u16string_view headline, const std::string& utf8Path,
                                  int error) {
    return std::u16string(headline) + u"\n" + utf8ToUtf16(utf8Path) + u"\n" + reasonText(error);
}

} // namespace ombrexa
