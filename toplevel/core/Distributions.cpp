/*
 * Finds, launches and remembers an OCaml or Caml Light toplevel installation, and builds the
 * matching Windows command lines. startToplevel tries three sources in turn: a newly requested
 * distribution chosen through the dialogs, then the folder stored in the distribution file, then
 * probeDistributions over fixed candidate folders followed by browsed ones. Each attempt builds a
 * ToplevelCommand and applies its environment through context.setEnvironment. It then hands argv
 * to context.launcher and, on success, calls createMarker on the filled record. The StartContext
 * flags newDistributionRequested and browseCancelled carry state between these calls. The Windows
 * builders are pure functions of facts the caller already read from the installation.
 */
#include "toplevel/core/Distributions.h"

#include "base/FileAccess.h"

#include <sys/stat.h>
#include <unistd.h>

#include "base/Dialogs.h"
#include "base/SystemEnvironment.h"
#include "base/SystemFiles.h"
#include "base/Unicode.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace ombrexa {

namespace fs = std::filesystem;

namespace {

// Directories every toplevel needs on its PATH after its own bin folder.
constexpr const char* systemPath = ":/usr/local/bin:/usr/bin:/bin";

// Adds a slash only when the folder lacks a trailing one: join("/usr/", "bin") and join("/usr",
// "bin") both give "/usr/bin", while an empty folder gives "/bin".
std::string join(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// The error_code overload turns permission or I/O errors into false instead of an exception.
bool exists(const std::string& path) {
    std::error_code error;
    return fs::exists(path, error);
}

// Up to the first 4 KiB of a file; empty when it cannot be read.
std::string fileHead(const std::string& path) {
    // A negative descriptor means the file could not be opened; the empty answer then keeps the
    // ocamlrun form in startsByItself.
    const int fd = openForReading(path);
    if (fd < 0) return {};
    std::string head(4096, '\0');
    struct stat info {};
    ssize_t got = 0;
    // Only regular files are read, so a folder or device path yields an empty head; a single read
    // may return fewer than 4096 bytes.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        got = ::read(fd, head.data(), head.size());
    ::close(fd);
    // A failed read returns -1, which becomes an empty head rather than a huge resize.
    head.resize(got > 0 ? std::size_t(got) : 0);
    return head;
}

// Bytecode is started through ocamlrun, as its "#!" line would. A native
// executable, or a script for another interpreter, is started by itself. An
// unreadable or missing file keeps the ocamlrun form: that launch fails anyway.
bool startsByItself(const std::string& path) {
    // The magic is split into two literals because "\x7fELF" would make the hex escape swallow the
    // following "E", which is a hex digit.
    const std::string head = fileHead(path);
    if (head.starts_with("\x7f"
                         "ELF"))
        return true;
    if (!head.starts_with("#!")) return false;
    // Without a newline, find gives npos and substr keeps the whole head, so a long first line is
    // still searched within its first 4 KiB.
    const std::string firstLine = head.substr(0, head.find('\n'));
    return firstLine.find("ocamlrun") == std::string::npos;
}

// A folder as a key for spotting duplicates: "/usr/" and "/usr" are one place.
std::string normalFolder(const std::string& folder) {
    // lexically_normal folds "." and ".." but can keep a trailing separator, which the loop
    // strips; the size check leaves the root "/" intact.
    std::string normal = fs::path(folder).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

// Empty folders are dropped, for example when no ocaml is on PATH; among equivalent spellings the
// first added is kept.
void addUnique(std::vector<std::string>& folders, const std::string& folder) {
    if (folder.empty()) return;
    const std::string key = normalFolder(folder);
    for (const auto& f : folders)
        if (normalFolder(f) == key) return;
    folders.push_back(folder);
}

// The installation prefix of the first executable `ocaml` on the search path:
// the parent of the bin folder that holds it, links resolved. Empty when none.
std::string prefixOfOCamlOnPath(const std::string& pathEnvironment) {
    std::size_t start = 0;
    // Using <= lets a trailing colon, or an empty PATH, yield a final empty entry:
    // "/opt/bin::/usr/bin" gives "/opt/bin", "" and "/usr/bin", and the empty ones are skipped
    // below.
    while (start <= pathEnvironment.size()) {
        std::size_t end = pathEnvironment.find(':', start);
        if (end == std::string::npos) end = pathEnvironment.size();
        const std::string folder = pathEnvironment.substr(start, end - start);
        start = end + 1;
        // A relative entry names whatever the current folder happens to be.
        if (folder.empty() || folder.front() != '/') continue;
        const std::string candidate = join(folder, "ocaml");
        std::error_code error;
        // The candidate must be a regular file, links followed, and executable by this process, so
        // that only the first usable ocaml is reported, as a shell would find it.
        if (!fs::is_regular_file(candidate, error) || access(candidate.c_str(), X_OK) != 0)
            continue;
        // canonical resolves links, so a /usr/local/bin/ocaml linking to /opt/ocaml/bin/ocaml
        // reports /opt/ocaml; a dangling link sets error and is skipped.
        const fs::path real = fs::canonical(candidate, error);
        if (error) continue;
        // Two parents climb from ".../bin/ocaml" to the prefix above bin.
        return real.parent_path().parent_path().string();
    }
    return {};
}

std::u16string kindName(ToplevelKind kind) {
    return kind == ToplevelKind::OCaml ? u"OCaml" : u"Caml Light";
}

// Only OCaml needs the program folder, for its graphics include folder.
ToplevelCommand buildCommand(ToplevelKind kind, const std::string& folder,
                             const StartContext& context) {
    return kind == ToplevelKind::OCaml ? oCamlCommand(folder, context.programFolder)
                                       : camlLightCommand(folder);
}

// Empty means no folder was given; an unknown command is not empty, so the probe treats it as a
// failed launch and moves to the next place.
bool isEmpty(const ToplevelCommand& command) {
    return command.argv.empty() && !command.unknown;
}

bool tryLaunch(ToplevelProcess& record, const ToplevelCommand& command,
               const StartContext& context) {
    // Empty and unknown commands never reach the launcher, which fills record on success.
    if (command.argv.empty() || command.unknown) return false;
    return context.launcher(record, LaunchCommand{command.argv, context.programFolder, {}});
}

void removeFile(const std::string& path) {
    std::error_code error;
    fs::remove(path, error);
}

// Step 1 of a start: the user asked for another distribution. Answers the process
// launched from a browsed folder, or null to go on with the usual order.
std::unique_ptr<ToplevelProcess> startRequestedDistribution(ToplevelKind kind,
                                                            StartContext& context) {
    // The request is used up on entry, so declining or cancelling still clears it for later
    // starts.
    context.newDistributionRequested = false;
    if (!context.dialogs.askYesNo(u"Changer de distribution " + kindName(kind) + u"\u00A0?"))
        return nullptr;

    auto record = std::make_unique<ToplevelProcess>();
    // The chooser reopens after every folder that holds no toplevel or fails to launch, until a
    // launch succeeds or the user cancels.
    for (;;) {
        const std::string folder = browseForDistribution(kind, context);
        if (context.browseCancelled) break;
        const ToplevelCommand command = buildCommand(kind, folder, context);
        // The environment is set before launching so the child inherits it; earlier variables are
        // never removed.
        context.setEnvironment(command);
        if (tryLaunch(*record, command, context)) {
            // The folder is remembered only after a successful launch, so a bad choice never
            // replaces the stored one.
            writeDistributionFile(context.settingsFolder, folder, kind);
            createMarker(*record, command.cygwinRoot);
            return record;
        }
    }
    // After a cancel, answering No to keeping the current configuration deletes the file, so
    // startToplevel then goes straight to probing.
    if (!readDistributionFile(context.settingsFolder, kind).empty() &&
        !context.dialogs.askYesNo(u"Garder la configuration actuelle\u00A0?"))
        removeFile(distributionFilePath(context.settingsFolder, kind));
    return nullptr;
}

} // namespace

ToplevelCommand oCamlCommand(const std::string& installFolder, const std::string& programFolder) {
    if (installFolder.empty()) return {};
    const std::string bin = join(installFolder, "bin");
    const std::string library = join(installFolder, "lib/ocaml");
    const std::string stublibs = join(library, "stublibs");
    const std::string graphics = join(programFolder, "ocaml/linux");
    const std::string ocaml = join(bin, "ocaml");

    ToplevelCommand command;
    // ocamlrun is prepended for bytecode and also when ocaml cannot be read; for O=/usr the argv
    // starts "/usr/bin/ocamlrun /usr/bin/ocaml -I P/ocaml/linux -I /usr/lib/ocaml ...".
    if (!startsByItself(ocaml)) command.argv.push_back(join(bin, "ocamlrun"));
    command.argv.insert(command.argv.end(), {ocaml, "-I", graphics, "-I", library, "-I", stublibs});
    // Since OCaml 4.09 the Graphics library is a package of its own, which
    // Debian installs in a subfolder of the standard library: textbooks'
    // #load "graphics.cma";; finds it there only when it is searched.
    const std::string graphicsPackage = join(library, "graphics");
    std::error_code error;
    if (fs::is_directory(graphicsPackage, error))
        command.argv.insert(command.argv.end(), {"-I", graphicsPackage});
    // PATH gets the installation's bin first, then the fixed system folders; the user's own PATH
    // entries are not carried over.
    command.environment = {
        {"PATH", bin + systemPath}, {"OCAMLLIB", library}, {"CAML_LD_LIBRARY_PATH", stublibs}};
    return command;
}

ToplevelCommand camlLightCommand(const std::string& installFolder) {
    if (installFolder.empty()) return {};
    const std::string library = join(installFolder, "lib/caml-light");
    const std::string toplevel = join(library, "camltop");
    ToplevelCommand command;
    // Only camltop's presence is checked; unknown lets callers tell a folder without Caml Light
    // from no folder at all.
    if (!exists(toplevel)) {
        command.unknown = true;
        return command;
    }
    const std::string bin = join(installFolder, "bin");
    command.argv = {join(bin, "camlrun"), toplevel, "-stdlib", library, "-lang", "fr"};
    command.environment = {{"PATH", bin + systemPath}, {"CAMLLIGHTDIR", installFolder}};
    return command;
}

const std::string& startupPath() {
    // The static is initialised on the first call only, so later changes to PATH do not alter the
    // cached value.
    static const std::string path = [] {
        const char* value = std::getenv("PATH");
        return std::string(value ? value : "");
    }();
    return path;
}

void applyEnvironment(const ToplevelCommand& command) {
    // Calling before any change makes the first call capture the unmodified PATH.
    startupPath(); // keep the user's PATH before the first change
    for (const auto& [name, value] : command.environment)
        setEnvironmentVariable(name, value);
}

std::vector<std::string> oCamlCandidates(const std::string& programFolder,
                                         const std::string& pathEnvironment) {
    // Order is best first: the program's bundled OCaml, the prefix of the ocaml on PATH, then
    // /usr/local and /usr.
    std::vector<std::string> folders;
    addUnique(folders, join(programFolder, "ocaml"));
    addUnique(folders, prefixOfOCamlOnPath(pathEnvironment));
    addUnique(folders, "/usr/local");
    addUnique(folders, "/usr");
    return folders;
}

std::vector<std::string> camlLightCandidates(const std::string& programFolder) {
    std::vector<std::string> folders;
    addUnique(folders, join(programFolder, "caml-light"));
    addUnique(folders, "/usr/local");
    addUnique(folders, "/usr");
    return folders;
}

ToplevelKind defaultToplevelKind(const std::string& programFolder) {
    // Nothing is launched here; a candidate folder holding camltop is enough to choose Caml Light.
    for (const auto& folder : camlLightCandidates(programFolder))
        if (!camlLightCommand(folder).unknown) return ToplevelKind::CamlLight;
    return ToplevelKind::OCaml;
}

std::vector<std::string> oCamlManualCandidates(const std::string& programFolder) {
    return {join(programFolder, "doc/htmlman/index.html"),
            "/usr/share/doc/ocaml-doc/ocaml.html/index.html",
            "/usr/local/share/doc/ocaml-doc/ocaml.html/index.html"};
}

std::string camlLightManual(const std::string& programFolder) {
    return join(programFolder, "doc/man-caml/index.html");
}

std::string distributionFilePath(const std::string& settingsFolder, ToplevelKind kind) {
    return join(settingsFolder, kind == ToplevelKind::OCaml ? "ocamlbase.txt" : "camlbase.txt");
}

std::string readDistributionFile(const std::string& settingsFolder, ToplevelKind kind) {
    // A plain file only, and a small one: it holds one folder's path.
    std::string content;
    // The 64 KiB cap refuses oversized files; only the text before the first CR or LF counts, so a
    // file without an end of line still reads.
    if (!readRegularFile(distributionFilePath(settingsFolder, kind), content, 64 * 1024)) return {};
    std::string line = content.substr(0, content.find_first_of("\r\n"));
    if (!utf8ToUtf16Strict(line)) return {};
    return line;
}

void writeDistributionFile(const std::string& settingsFolder, const std::string& folder,
                           ToplevelKind kind) {
    std::error_code error;
    // Failures are ignored: when the folder cannot be made, the stream fails to open and nothing
    // is written.
    fs::create_directories(settingsFolder, error);
    std::ofstream file(distributionFilePath(settingsFolder, kind),
                       std::ios::binary | std::ios::trunc);
    // The CR LF ending is harmless on reading, which stops at the first CR.
    if (file) file << folder << "\r\n";
}

bool forgetDistributions(const std::string& settingsFolder, Dialogs& dialogs) {
    bool anyExisted = false;
    // Caml Light is asked about first; each file is kept or removed by its own answer.
    for (ToplevelKind kind : {ToplevelKind::CamlLight, ToplevelKind::OCaml}) {
        const std::string path = distributionFilePath(settingsFolder, kind);
        if (!exists(path)) continue;
        anyExisted = true;
        if (dialogs.askYesNo(u"Abandonner la distribution " + kindName(kind) + u" actuelle\u00A0?"))
            removeFile(path);
    }
    return anyExisted;
}

std::string browseForDistribution(ToplevelKind kind, StartContext& context) {
    // Cleared before every browse, so the flag always reflects this chooser; an empty folder from
    // the chooser counts as cancelling.
    context.browseCancelled = false;
    context.dialogs.infoBox(u"Le dialogue suivant devrait permettre de naviguer vers un dossier " +
                            kindName(kind) + u" valide ou d'annuler.");
    std::string folder = context.dialogs.chooseFolder(
        kind == ToplevelKind::OCaml ? u"Emplacement d'OCaml\u00A0?" : u"Emplacement de Caml Light\u00A0?");
    if (folder.empty()) context.browseCancelled = true;
    return folder;
}

std::unique_ptr<ToplevelProcess> startToplevel(ToplevelKind kind, StartContext& context) {
    if (context.newDistributionRequested) {
        if (auto process = startRequestedDistribution(kind, context)) return process;
        // Clears a cancel from step 1, so a later successful start does not report it.
        context.browseCancelled = false;
    }

    // Read again here because step 1 may just have deleted the file.
    const std::string remembered = readDistributionFile(context.settingsFolder, kind);
    if (!remembered.empty()) {
        const ToplevelCommand command = buildCommand(kind, remembered, context);
        context.setEnvironment(command);
        auto record = std::make_unique<ToplevelProcess>();
        if (tryLaunch(*record, command, context)) {
            createMarker(*record, command.cygwinRoot);
            return record;
        }
    }
    // The probe retries the remembered folder as its last fixed place before browsing.
    return probeDistributions(kind, context);
}

std::unique_ptr<ToplevelProcess> probeDistributions(ToplevelKind kind, StartContext& context) {
    std::vector<std::string> places =
        kind == ToplevelKind::OCaml
            ? oCamlCandidates(context.programFolder, context.pathEnvironment)
            : camlLightCandidates(context.programFolder);
    // The remembered folder, possibly empty, is the last fixed place, and browsedSlot is one past
    // it.
    places.push_back(readDistributionFile(context.settingsFolder, kind));
    const std::size_t browsedSlot = places.size();

    auto record = std::make_unique<ToplevelProcess>();
    // With places [P/ocaml, /usr/local, /usr, ""], each failed launch advances slot; the empty
    // last place jumps to browsedSlot. There, a failed launch keeps slot so the chooser reopens,
    // and a cancel returns null. addUnique never stores an empty folder, so only the remembered
    // place can be empty.
    for (std::size_t slot = 0;;) {
        const bool browsed = slot == browsedSlot;
        const std::string folder = browsed ? browseForDistribution(kind, context) : places[slot];
        const ToplevelCommand command = buildCommand(kind, folder, context);
        context.setEnvironment(command);
        if (isEmpty(command)) {
            if (browsed) return nullptr;
            slot = browsedSlot;
            continue;
        }
        if (tryLaunch(*record, command, context)) {
            // Fixed places are not written to the file; only a browsed folder that worked is
            // remembered.
            if (browsed) writeDistributionFile(context.settingsFolder, folder, kind);
            createMarker(*record, command.cygwinRoot);
            return record;
        }
        if (!browsed) ++slot;
    }
}

// ---- Windows commands

bool isPe64(std::string_view bytes, bool native64) {
    std::size_t at = 0;
    // Only even offsets are tried, so a "PE" starting at an odd offset is never found.
    for (;; at += 2) {
        if (at + 2 > bytes.size()) return native64;
        if (bytes[at] == 'P' && bytes[at + 1] == 'E') break;
    }
    if (at + 6 > bytes.size()) return native64;
    // The two bytes four past "PE" are read little-endian: "PE\0\0\x64\x86" gives 0x8664 and true,
    // while any other machine value gives false rather than native64.
    const unsigned machine = static_cast<unsigned char>(bytes[at + 4]) |
                             static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 5])) << 8;
    return machine == 0x8664;
}

bool isCygwinBuild(std::string_view bytes) {
    return bytes.find("cygwin1.dll") != std::string_view::npos;
}

CygwinPath cygwinPath(std::string_view folder) {
    CygwinPath result;
    result.path.assign(folder);
    for (char& c : result.path)
        if (c == '\\') c = '/';
    // "D:\Caml\Prog" becomes "/cygdrive/D/Caml/Prog" with drive 'D', keeping the letter's case;
    // "D:" alone is shorter than three and keeps drive 'c'.
    if (result.path.size() >= 3 && result.path[1] == ':') {
        result.driveLetter = result.path[0];
        result.path = "/cygdrive/" + result.path.substr(0, 1) + result.path.substr(2);
    }
    return result;
}

std::string cygwinRoot(char driveLetter, bool is64) {
    // cygwinRoot('D', true) gives "D:\cygwin64"; cygwinRoot('c', false) gives "c:\cygwin".
    return std::string(1, driveLetter) + ":\\cygwin" + (is64 ? "64" : "");
}

namespace {

const std::string windowsSystemFolders = "C:\\Windows\\System32;C:\\Windows";

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string windowsLibrary(const std::string& installFolder, bool libOCamlExists) {
    return installFolder + (libOCamlExists ? "\\lib\\ocaml" : "\\lib");
}

} // namespace

WindowsCommand windowsOCamlCommandLine(const std::string& installFolder,
                                       const std::string& programFolder, bool cygwin, bool is64,
                                       bool libOCamlExists) {
    if (installFolder.empty()) return {};
    const std::string& o = installFolder;
    const std::string graphics =
        programFolder + "\\ocaml\\windows" + (is64 ? "\\ocaml64" : "\\ocaml32");
    WindowsCommand command;
    if (cygwin) {
        const CygwinPath c = cygwinPath(o);
        const std::string root = cygwinRoot(c.driveLetter, is64);
        // The single-quoted bash line expands LIBGRAPHDIRPATH and OCAMLPATH from the environment
        // set below, so both must reach the child; they hold /cygdrive paths.
        command.commandLine = root + "\\bin\\bash.exe -c 'ocamlrun ocaml -I \"$LIBGRAPHDIRPATH\" "
                                     "-I \"$OCAMLPATH/lib/ocaml/stublibs\"'";
        command.environment = {{"OCAMLLIB", c.path + "/lib/ocaml"},
                               {"PATH", o + "\\bin;" + root + "\\bin;" + windowsSystemFolders},
                               {"CAML_LD_LIBRARY_PATH", c.path + "/lib/ocaml/stublibs"},
                               {"OCAMLPATH", c.path},
                               {"LIBGRAPHDIRPATH", cygwinPath(graphics).path}};
        command.cygwinRoot = root;
        return command;
    }
    // Only OCAMLLIB and the -I library folder follow libOCamlExists; stublibs is always
    // O\lib\stublibs.
    const std::string library = windowsLibrary(o, libOCamlExists);
    const std::string stublibs = o + "\\lib\\stublibs";
    // Every path is quoted so folders with spaces stay single arguments.
    command.commandLine = quoted(o + "\\bin\\ocamlrun.exe") + " " + quoted(o + "\\bin\\ocaml.exe") +
                          " -I " + quoted(graphics) + " -I " + quoted(library) + " -I " +
                          quoted(stublibs);
    command.environment = {{"PATH", o + "\\bin;" + windowsSystemFolders},
                           {"OCAMLLIB", library},
                           {"CAML_LD_LIBRARY_PATH", stublibs}};
    return command;
}

std::string windowsLdConf(const std::string& installFolder, bool libOCamlExists) {
    const std::string library = windowsLibrary(installFolder, libOCamlExists);
    // Two lines, stublibs then the library, joined by CR LF with no final line end.
    return library + "\\stublibs\r\n" + library;
}

WindowsCommand windowsCamlLightCommandLine(const std::string& installFolder, bool found,
                                           bool cygwin, bool is64) {
    if (installFolder.empty()) return {};
    // A folder without caml_all.exe gives the "unknown" command line with no environment.
    if (!found) return {"unknown", {}, {}};
    const std::string& d = installFolder;
    WindowsCommand command;
    if (cygwin) {
        const CygwinPath c = cygwinPath(d);
        const std::string root = cygwinRoot(c.driveLetter, is64);
        command.commandLine = root + "\\bin\\bash -c '\"$CAMLLIGHTDIR/lib/caml-light/caml_all\" "
                                     "-stdlib \"$CAMLLIGHTDIR/lib/caml-light\" -lang \"fr\"'";
        command.environment = {
            {"PATH", d + "\\caml-light\\bin;" + root + "\\bin;" + windowsSystemFolders},
            {"CAMLLIGHTDIR", c.path}};
        command.cygwinRoot = root;
        return command;
    }
    command.environment = {{"PATH", d + "\\bin;" + windowsSystemFolders}, {"CAMLLIGHTDIR", d}};
    command.commandLine = quoted(d + "\\lib\\caml-light\\caml_all.exe") + " -stdlib " +
                          quoted(d + "\\lib\\caml-light") + " -lang \"fr\"";
    return command;
}

WindowsCommand windowsLocalCamlLightCommandLine(const std::string& programFolder, bool cygwin,
                                                int bits, bool found) {
    const std::string& p = programFolder;
    // bits is spliced into the executable name: 64 gives camltoplevel64.exe natively, and bash
    // joins the quoted "...camltoplevel" with 64cygwin into camltoplevel64cygwin.
    const std::string n = std::to_string(bits);
    WindowsCommand command;
    if (cygwin) {
        // found is checked only for the Cygwin build; the native command is built regardless.
        if (!found) return {"unknown", {}, {}};
        const CygwinPath c = cygwinPath(p);
        const std::string root = cygwinRoot(c.driveLetter, bits == 64);
        command.commandLine = root + "\\bin\\bash.exe -c '\"" + c.path +
                              "/caml-light/bin/camltoplevel\"" + n + "cygwin -stdlib \"" + c.path +
                              "\"/caml-light/lib/caml-light -lang \"fr\"'";
        command.environment = {
            {"PATH", p + "\\caml-light\\bin;" + root + "\\bin;" + windowsSystemFolders},
            {"CAMLLIGHTDIR", c.path + "/caml-light"}};
        command.cygwinRoot = root;
        return command;
    }
    command.commandLine = quoted(p + "\\caml-light\\bin\\camltoplevel" + n + ".exe") + " -stdlib " +
                          quoted(p + "\\caml-light\\lib\\caml-light") + " -lang \"fr\"";
    command.environment = {{"PATH", p + "\\caml-light\\bin;" + windowsSystemFolders},
                           {"CAMLLIGHTDIR", p + "\\caml-light"}};
    return command;
}

} // namespace ombrexa
