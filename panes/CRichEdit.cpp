#include "panes/CRichEdit.h"

#include "caml/PhraseScan.h"
#include "base/TextCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QString>
#include <QWidget>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

namespace ombrexa {

// ---------------------------------------------------------------------------
// Files

namespace {

ssize_t systemWrite(int fd, const void* data, std::size_t size) {
    return ::write(fd, data, size);
}

int systemFsync(int fd) {
    return ::fsync(fd);
}

int systemRename(const char* from, const char* to) {
    return ::rename(from, to);
}

// Closes on destruction; release() hands the descriptor back.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd = -1) noexcept : fd(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const noexcept { return fd; }
    // The result of close: false when the data may not have reached the file.
    bool close() noexcept {
        const int old = fd;
        fd = -1;
        return old < 0 || ::close(old) == 0;
    }

  private:
    void reset() noexcept {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    int fd;
};

// A temporary file that is removed unless kept.
class TemporaryName {
  public:
    explicit TemporaryName(std::string path) : path(std::move(path)) {}
    ~TemporaryName() {
        if (!kept) ::unlink(path.c_str());
    }
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;
    void keep() { kept = true; }
    const std::string& name() const { return path; }

  private:
    std::string path;
    bool kept = false;
};

bool writeAll(int fd, const std::string& bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = PaneFileCalls::current().write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

std::string folderPart(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string namePart(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string temporaryPrefix(const std::string& target) {
    return "." + namePart(target) + ".ombrexa-";
}

// Opens a new file next to target, with a name no other file has.
FileDescriptor createTemporaryBeside(const std::string& target, mode_t mode, std::string& name) {
    static std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folderPart(target) + temporaryPrefix(target) + std::to_string(random() % 1000000000);
        const int fd =
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0) return FileDescriptor(fd);
        if (errno != EEXIST) break;
    }
    return FileDescriptor();
}

// A save killed half-way leaves its temporary file behind (as large as the
// text); the next save of the same file takes those away. Only our own plain
// files with exactly that name pattern go.
void removeLeftoverTemporaries(const std::string& target) {
    const std::string folder = folderPart(target);
    const std::string prefix = temporaryPrefix(target);
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        if (name.find_first_not_of("0123456789", prefix.size()) != std::string::npos) continue;
        struct stat info {};
        const std::string path = folder + name;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != ::geteuid())
            continue;
        ::unlink(path.c_str());
    }
    ::closedir(dir);
}

// Follows a symbolic link only where the kernel's protected-symlinks rule
// would: in a folder that is sticky and writable by everyone (/tmp), the link
// must belong to the user or to the folder's owner; otherwise anyone could
// plant a link there that makes the save rewrite another of the user's files.
bool linkMayBeFollowed(const std::string& link, const struct stat& linkInfo) {
    const std::string folder = folderPart(link);
    struct stat folderInfo {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &folderInfo) != 0) return false;
    const bool shared = (folderInfo.st_mode & S_ISVTX) && (folderInfo.st_mode & S_IWOTH);
    if (!shared) return true;
    return linkInfo.st_uid == ::geteuid() || linkInfo.st_uid == folderInfo.st_uid;
}

// Rewrites a file in place: for a file of another owner that we may write,
// which a rename would hand over to us with our permissions. The new text is
// already safe in the temporary file, which stays until this is done.
FileResult rewriteInPlace(const std::string& target, const std::string& bytes) {
    FileDescriptor fd(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) return FileResult::failure(errno);
    if (!writeAll(fd.get(), bytes)) return FileResult::failure(errno ? errno : EIO);
    if (::ftruncate(fd.get(), off_t(bytes.size())) != 0) return FileResult::failure(errno);
    if (PaneFileCalls::current().fsync(fd.get()) != 0) return FileResult::failure(errno);
    if (!fd.close()) return FileResult::failure(errno);
    return FileResult::ok();
}

void syncFolderOf(const std::string& path) {
    const std::string folder = folderPart(path).empty() ? "." : folderPart(path);
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) ::fsync(fd.get());
}

} // namespace

PaneFileCalls PaneFileCalls::system() {
    return {systemWrite, systemFsync, systemRename};
}

PaneFileCalls& PaneFileCalls::current() {
    static PaneFileCalls calls = system();
    return calls;
}

FileResult readWholeFile(const QString& path, std::string& bytes) {
    return readRegularFile(QFile::encodeName(path).toStdString(), bytes);
}

FileResult writeFileAtomically(const QString& path, const std::string& bytes) {
    std::string target = QFile::encodeName(path).toStdString();

    struct stat linkInfo {};
    if (::lstat(target.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
        if (!linkMayBeFollowed(target, linkInfo))
            return FileResult::failure(FileResult::ForeignLink);
        // Replacing a link would cut it; its target is the file the user means.
        if (char* real = ::realpath(target.c_str(), nullptr)) {
            target = real;
            ::free(real);
        }
    }

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) return FileResult::failure(FileResult::NotARegularFile);
    // The rename below would replace a file the user may not write (read-only,
    // 0444) without a word: such a file is refused as writing it would be.
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return FileResult::failure(errno);

    removeLeftoverTemporaries(target);
    std::string name;
    FileDescriptor fd = createTemporaryBeside(target, exists ? (old.st_mode & 07777) : 0666, name);
    if (fd.get() < 0) return FileResult::failure(errno);
    TemporaryName temporary(name);
    bool sameOwner = true;
    if (exists) {
        // The umask applied at creation: give the exact old mode back, and the old
        // owner when we may.
        if (::fchmod(fd.get(), old.st_mode & 07777) != 0) return FileResult::failure(errno);
        sameOwner = ::fchown(fd.get(), old.st_uid, old.st_gid) == 0 || old.st_uid == ::geteuid();
    }
    if (!writeAll(fd.get(), bytes)) return FileResult::failure(errno ? errno : EIO);
    if (PaneFileCalls::current().fsync(fd.get()) != 0) return FileResult::failure(errno);
    if (!fd.close()) return FileResult::failure(errno);
    if (!sameOwner) return rewriteInPlace(target, bytes);
    if (PaneFileCalls::current().rename(name.c_str(), target.c_str()) != 0)
        return FileResult::failure(errno);
    temporary.keep();
    syncFolderOf(target);
    return FileResult::ok();
}

// ---------------------------------------------------------------------------
// The pane

CRichEdit::CRichEdit(PaneHost* host, QWidget* parent)
    : CRichEdit(host, createEditorControl(parent)) {}

CRichEdit::CRichEdit(PaneHost* host, std::unique_ptr<EditorControl> ready)
    : host(host), control(ready ? std::move(ready) : createTextEditControl(nullptr)) {
    control->setEvents(this);
    control->setActivityListener([this] {
        if (this->host) this->host->paneActivity();
    });
}

CRichEdit::~CRichEdit() {
    if (control) control->setActivityListener(nullptr);
    if (control) control->setEvents(nullptr);
}

std::u16string CRichEdit::statusText() {
    return {};
}

void CRichEdit::setSelection(Pos start, Pos end) {
    control->setSelection(start, end);
}

void CRichEdit::onChar(char16_t) {}
void CRichEdit::onKeypadEnter() {}
void CRichEdit::onKeyDown() {}
void CRichEdit::onKeyUp() {}
void CRichEdit::onLeftButtonUp(bool) {}
void CRichEdit::onEnter() {}

void CRichEdit::onFocusIn() {
    if (host) host->paneFocused(this);
}

void CRichEdit::replaceSelectionFromDialog(const std::u16string&) {}

bool CRichEdit::replaceFromDialog(const std::u16string&, const std::u16string&, unsigned) {
    return true;
}

void CRichEdit::replaceAllFromDialog(const std::u16string&, const std::u16string&, unsigned) {}

void CRichEdit::aboutToReplace(Pos, Pos) {}

void CRichEdit::replaceText(Pos start, Pos length, const std::u16string& text) {
    replaceRange(start, length, text, 0);
}

std::u16string CRichEdit::getText() {
    return control->getText();
}

PaneUnits CRichEdit::getUnits() {
    if (usesBytes()) return PaneUnits::fromBytes(control->getTextBytes());
    return control->getText();
}

std::u16string CRichEdit::getTextRange(Pos start, Pos length) {
    return control->getTextRange(start, length);
}

std::u16string CRichEdit::textBeforeCaret() {
    return control->getTextRange(0, control->caretPos());
}

Pos CRichEdit::textLength() {
    return control->textLength();
}

Pos CRichEdit::caretPos() {
    return control->caretPos();
}

std::pair<Pos, Pos> CRichEdit::getSelection() {
    return control->getSelection();
}

void CRichEdit::selectAll() {
    control->selectAll();
}

Pos CRichEdit::lineFromPos(Pos position) {
    return control->lineFromPos(position);
}

Pos CRichEdit::lineStart(Pos line) {
    return control->lineStart(line);
}

void CRichEdit::replaceRange(Pos start, Pos length, const std::u16string& text, Colour colour) {
    control->replaceRange(start, length, text, colour);
    // Scintilla gives the new text a style of the first group, without highlight.
    if (usesBytes()) textColourChanged(start, text.size());
}

void CRichEdit::replaceRangeBytes(Pos start, Pos length, std::string bytes, Colour colour) {
    const Pos size = bytes.size();
    control->replaceRangeBytes(start, length, std::move(bytes), colour);
    textColourChanged(start, size);
}

void CRichEdit::replaceSelection(const std::u16string& text) {
    const auto [start, end] = getSelection();
    replaceRange(start, end - start, text, 0);
}

void CRichEdit::cutToClipboard() {
    control->cutToClipboard();
}

void CRichEdit::copyToClipboard() {
    control->copyToClipboard();
}

void CRichEdit::pasteFromClipboard() {
    control->pasteFromClipboard();
}

void CRichEdit::setReadOnly(bool on) {
    control->setReadOnly(on);
}

void CRichEdit::freezeRedraw() {
    control->freezeRedraw();
}

void CRichEdit::thawRedraw() {
    control->thawRedraw();
}

void CRichEdit::repaint() {
    control->repaint();
}

void CRichEdit::setFont(const QFont& font) {
    control->setFont(font);
}

void CRichEdit::setTabs(int pointSize, int tabWidth) {
    control->setTabs(pointSize, tabWidth);
}

void CRichEdit::setUseTabs(bool on) {
    control->setUseTabs(on);
}

void CRichEdit::setWordWrap(bool on) {
    control->setWordWrap(on);
}

void CRichEdit::setBackground(Colour colour) {
    backgroundColour = colour;
    control->setBackground(colour);
}

void CRichEdit::applyColours() {
    control->applyColours(colourTable, colourCount, selectionBackground);
}

std::vector<Colour> CRichEdit::schemeColours() const {
    return colourTable;
}

void CRichEdit::loadColours() {
    std::vector<Colour> scheme = schemeColours();
    scheme.resize(colourTable.size(), 0);
    colourTable = std::move(scheme);
    if (host) selectionBackground = host->selectionBackground();
    applyColours();
}

void CRichEdit::loadColour(unsigned slot) {
    const std::vector<Colour> scheme = schemeColours();
    if (slot >= colourTable.size() || slot >= scheme.size()) return;
    colourTable[slot] = scheme[slot];
    applyColours();
}

void CRichEdit::useMonochrome() {
    const Colour plain = host && host->darkMode() ? 0xFFFFFF : 0x000000;
    std::fill_n(colourTable.begin(), std::min<std::size_t>(colourCount, colourTable.size()), plain);
    applyColours();
}

void CRichEdit::setTextColour(Pos start, Pos length, Colour colour) {
    const std::uint64_t before = control->editCount();
    control->setTextColour(start, length, colour);
    if (usesBytes()) textColourChanged(start, length);
    formattingDone(before);
}

void CRichEdit::setBackColour(Pos start, Pos length, Colour colour) {
    const std::uint64_t before = control->editCount();
    control->setBackColour(start, length, colour);
    formattingDone(before);
}

void CRichEdit::clearBackColour(Pos start, Pos length) {
    const std::uint64_t before = control->editCount();
    control->clearBackColour(start, length);
    formattingDone(before);
}

void CRichEdit::textColourChanged(Pos, Pos) {}

void CRichEdit::formattingDone(std::uint64_t) {}

void CRichEdit::focus() {
    control->focus();
}

QWidget* CRichEdit::widget() {
    return control->widget();
}

std::u16string CRichEdit::newline() const {
    return control->newline();
}

bool CRichEdit::usesBytes() const {
    return control->usesBytes();
}

std::u16string CRichEdit::paneTextOf(std::u16string text) const {
    if (usesBytes()) return widenBytes(encodeText(text, TextEncoding::Utf8));
    // The text-edit control makes one "\r" of every "\r\n", "\r" and "\n" itself.
    return text;
}

FileResult CRichEdit::loadFile(const QString& path, bool autoDetect, TextEncoding& encoding) {
    std::string bytes;
    if (FileResult read = readWholeFile(path, bytes); !read) return read;
    if (usesBytes()) {
        // Straight to the control's UTF-8, without a 16-bit copy on the way.
        DecodedBytes file = decodeFileToUtf8(std::move(bytes), autoDetect, encoding);
        encoding = file.encoding;
        replaceRangeBytes(0, 0, std::move(file.utf8), 0);
        return FileResult::ok();
    }
    DecodedFile file = decodeFile(std::move(bytes), autoDetect, encoding);
    encoding = file.encoding;
    replaceRange(0, 0, paneTextOf(std::move(file.text)), 0);
    return FileResult::ok();
}

FileResult CRichEdit::appendFile(const QString& path, TextEncoding encoding) {
    std::string bytes;
    if (FileResult read = readWholeFile(path, bytes); !read) return read;
    if (usesBytes()) {
        replaceRangeBytes(textLength(), 0, decodeFileToUtf8(std::move(bytes), true, encoding).utf8,
                          0);
        return FileResult::ok();
    }
    DecodedFile file = decodeFile(std::move(bytes), true, encoding);
    replaceRange(textLength(), 0, paneTextOf(std::move(file.text)), 0);
    return FileResult::ok();
}

FileResult CRichEdit::saveFile(const QString& path, TextEncoding encoding) {
    const std::u16string text = getText();
    std::string bytes;
    if (usesBytes()) {
        const std::string utf8 = narrowUnits(text);
        const std::u16string decoded = decodeBytes(utf8, TextEncoding::Utf8);
        // Bytes that are not UTF-8 would decode to nothing and wipe the file.
        if (decoded.empty() && !utf8.empty()) return FileResult::failure(FileResult::NotUtf8Text);
        bytes = encodeText(decoded, encoding);
    } else {
        bytes = encodeText(text, encoding);
    }
    return writeFileAtomically(path, bytes);
}

std::u16string CRichEdit::caretPositionText(int tabWidth) {
    const Pos caret = caretPos();
    const Pos line = lineFromPos(caret);
    const Pos start = std::min(lineStart(line), caret);
    std::u16string before = getTextRange(start, caret - start);
    if (usesBytes()) {
        std::u16string decoded = decodeBytes(narrowUnits(before), TextEncoding::Utf8);
        if (!decoded.empty() || before.empty()) before = std::move(decoded);
    }
    const LineColumn at = lineAndColumn(before, tabWidth);
    return u"Ligne " + QString::number(qulonglong(line) + 1).toStdU16String() + u" Colonne " +
           QString::number(at.column).toStdU16String();
}

} // namespace ombrexa
