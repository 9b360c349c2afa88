/*
 * Turns a RecoveryCopy into a file's bytes and back, and names, writes, lists, reads and claims
 * the copies' files in the recovery folder under a folder lock. The format is a magic line, then
 * four "name value" lines: path and title in lowercase hex, the encoding as a number and the
 * text's length in bytes. The text follows as UTF-16LE. RecoveryFolderLock is held around looking
 * through and claiming the copies, and claimRecoveryFile's rename never replaces a file, so a
 * given copy can be taken by only one instance.
 */
#include "document/core/RecoveryCopy.h"

#include "base/SafeWrite.h"
#include "base/SystemEnvironment.h"
#include "base/SystemFiles.h"
#include "base/SystemFolders.h"

#include <unistd.h>

#include <chrono>
#include <thread>

#include <algorithm>
#include <cerrno>
#include <charconv>

namespace ombrexa {

namespace {

// Any file not starting with this exact line, newline included, is refused by decodeRecoveryCopy.
constexpr std::string_view magic = "Ombrexa recovery 1\n";
constexpr std::string_view suffix = ".recup";
constexpr std::string_view temporaryMark = ".tmp";

// Two lowercase digits per byte, high nibble first: bytes 0x2F 0xC3 give "2fc3". This keeps a path
// holding spaces or newlines on one header line.
std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Accepts only lowercase digits in pairs: "2fc3" gives back 0x2F 0xC3, while "2F" or an odd length
// gives nothing.
std::optional<std::string> unhex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int value = 0;
        for (char c : text.substr(i, 2)) {
            value *= 16;
            if (c >= '0' && c <= '9')
                value += c - '0';
            else if (c >= 'a' && c <= 'f')
                value += c - 'a' + 10;
            else
                return std::nullopt;
        }
        out += static_cast<char>(value);
    }
    return out;
}

// Each code unit is written on its own, low byte first, so a lone surrogate or a zero unit passes
// unchanged: 0x00E9 gives 0xE9 0x00.
std::string utf16le(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char16_t unit : text) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
    return out;
}

// One "name value\n" line of the header, value as given.
bool takeField(std::string_view& bytes, std::string_view name, std::string_view& value) {
    // The name must be followed by a space, so "path" does not accept "pathx 1". The newline is
    // required, so a header cut inside a line fails.
    if (!bytes.starts_with(name) || bytes.size() <= name.size() || bytes[name.size()] != ' ')
        return false;
    const std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos) return false;
    value = bytes.substr(name.size() + 1, end - name.size() - 1);
    bytes.remove_prefix(end + 1);
    return true;
}

// from_chars takes no '+' sign and no spaces, and the end check refuses trailing characters, so
// "12 " and "12x" fail. A value out of Number's range fails through the error code.
template <typename Number> bool parseNumber(std::string_view text, Number& number) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size();
}

} // namespace

std::string encodeRecoveryCopy(const RecoveryCopy& copy) {
    std::string out(magic);
    out += "path " + hex(copy.path) + "\n";
    out += "title " + hex(utf16le(copy.title)) + "\n";
    out += "encoding " + std::to_string(int(copy.encoding)) + "\n";
    // The length is in bytes, two per code unit: 3 units give "text 6".
    out += "text " + std::to_string(copy.text.size() * 2) + "\n";
    out += utf16le(copy.text);
    return out;
}

std::optional<RecoveryCopy> decodeRecoveryCopy(std::string_view bytes) {
    if (!bytes.starts_with(magic)) return std::nullopt;
    bytes.remove_prefix(magic.size());
    std::string_view path, title, encoding, length;
    // The fields must come in this exact order; after them, bytes holds only the text.
    if (!takeField(bytes, "path", path) || !takeField(bytes, "title", title) ||
        !takeField(bytes, "encoding", encoding) || !takeField(bytes, "text", length))
        return std::nullopt;
    RecoveryCopy copy;
    std::size_t textBytes = 0;
    int encodingId = 0;
    const auto decodedPath = unhex(path);
    const auto titleBytes = unhex(title);
    // The text length must match exactly what is left, so a file cut short or with bytes appended
    // is refused: "text 6" followed by 5 bytes fails.
    if (!decodedPath || !titleBytes || titleBytes->size() % 2 != 0 ||
        !parseNumber(encoding, encodingId) || !parseNumber(length, textBytes) ||
        textBytes % 2 != 0 || textBytes != bytes.size())
        return std::nullopt;
    copy.path = *decodedPath;
    copy.encoding = TextEncoding(encodingId);
    // Rebuilds each unit from a low and a high byte; both inputs have already been checked to have
    // an even length.
    const auto units = [](std::string_view le) {
        std::u16string out;
        out.reserve(le.size() / 2);
        for (std::size_t i = 0; i + 1 < le.size(); i += 2)
            out += static_cast<char16_t>(static_cast<unsigned char>(le[i]) |
                                         static_cast<unsigned char>(le[i + 1]) << 8);
        return out;
    };
    copy.title = units(*titleBytes);
    copy.text = units(bytes);
    return copy;
}

std::string recoveryFolder(const std::string& settingsFolder) {
    std::string folder = settingsFolder;
    // Adds a slash only when one is missing: "/cfg" and "/cfg/" both give "/cfg/recovery".
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + "recovery";
}

// Instance 12 and document 3 give "12-3.recup".
std::string recoveryFileName(long instance, long document) {
    return std::to_string(instance) + "-" + std::to_string(document) + std::string(suffix);
}

// Splits at the first dash: "12-3.recup" gives 12. "12-3.recup.tmp", "-3.recup", "0-3.recup" and
// "12-x.recup" give nothing, since the instance must be positive and the document not negative.
std::optional<long> recoveryInstance(std::string_view fileName) {
    if (!fileName.ends_with(suffix)) return std::nullopt;
    fileName.remove_suffix(suffix.size());
    const std::size_t dash = fileName.find('-');
    long instance = 0, document = 0;
    if (dash == std::string_view::npos || !parseNumber(fileName.substr(0, dash), instance) ||
        !parseNumber(fileName.substr(dash + 1), document) || instance <= 0 || document < 0)
        return std::nullopt;
    return instance;
}

bool writeRecoveryFile(const std::string& folder, const std::string& fileName,
                       const std::string& bytes) {
    if (!makeOwnerOnlyFolder(folder)) return false;
    // The temporary is the target's name plus ".tmp", the form that listRecoveryFiles recognizes
    // as a write in progress.
    const std::string target = folder + "/" + fileName;
    return bool(writeFileSafely(target, bytes,
                                WriteOptions::ownerOnly(target + std::string(temporaryMark))));
}

std::vector<std::string> listRecoveryFiles(const std::string& folder) {
    std::vector<std::string> names;
    visitFolder(folder, [&names](std::string_view name) {
        // For a temporary, the callback answers true, asking for its removal, only when the
        // instance named in it has ended, checked by passing that instance number to
        // processHasEnded. Finished copies answer false and are kept by name.
        if (name.ends_with(std::string(suffix) + std::string(temporaryMark))) {
            // A running instance may be writing it this very moment.
            const auto writer = recoveryInstance(name.substr(0, name.size() - temporaryMark.size()));
            return writer && processHasEnded(*writer);
        }
        if (recoveryInstance(name)) names.emplace_back(name);
        return false;
    });
    // Sorted as strings, so "10-1.recup" comes before "9-1.recup".
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<OwnCopyFile> readOwnRecoveryFile(const std::string& folder,
                                               const std::string& fileName, std::size_t limit) {
    const std::string path = folder + "/" + fileName;
    // The checks below use the descriptor that was opened, not the path.
    const FileDescriptor fd(openForReading(path, LinkRule::DoNotFollow));
    if (fd.get() < 0) return std::nullopt;
    FileFacts facts;
    if (!readFileFacts(fd.get(), facts) || !facts.regular || !facts.ownedByUser ||
        facts.size > limit)
        return std::nullopt;
    OwnCopyFile file;
    file.written = facts.written;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        // A read cut short by a signal is retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        // The size is checked again while reading, because the file may have grown after its facts
        // were read.
        if (file.bytes.size() + std::size_t(n) > limit) return std::nullopt;
        file.bytes.append(buffer, std::size_t(n));
    }
    return file;
}

bool claimRecoveryFile(const std::string& folder, const std::string& from, const std::string& to) {
    const std::string source = folder + "/" + from;
    const std::string target = folder + "/" + to;
    // renameNoReplace gives 0 on success. If another instance claimed the source first, the source
    // is gone and the rename fails.
    return renameNoReplace(source, target) == 0;
}

RecoveryFolderLock::RecoveryFolderLock(const std::string& folder, int waitMs)
    : fd(openLockFile(folder + "/.lock")) {
    // Without a lock file the state stays Unavailable.
    if (fd.get() < 0) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        // Polls the non-blocking lock every 20 ms until waitMs has passed; the default of 2000
        // allows about a hundred tries.
        if (tryLockExclusive(fd.get()) == 0) {
            held = State::Held;
            return;
        }
        // Any other error, for example a file system offering no lock, leaves the state
        // Unavailable.
        if (errno != EWOULDBLOCK && errno != EINTR) return;
        if (std::chrono::steady_clock::now() >= deadline) {
            held = State::Busy;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace ombrexa
