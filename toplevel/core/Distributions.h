#pragma once

#include "base/ToplevelKind.h"
#include "toplevel/core/ToplevelProcess.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ombrexa {

class Dialogs;

using EnvironmentVariable = std::pair<std::string, std::string>; // name, value

// How to start a toplevel from one installation. An empty argv with unknown false
// means the builder had nothing to offer (no folder); unknown means a folder was
// given but holds no toplevel: it is never started and counts as a failed start.
struct ToplevelCommand {
    std::vector<std::string> argv;
    bool unknown = false;
    std::vector<EnvironmentVariable> environment; // in the order they are set
    std::string cygwinRoot;                       // always empty on this system
};

// ---- Commands on this system. Paths are UTF-8. Building sets nothing: the
// variables go into the program's own environment with applyEnvironment.

// O/bin/ocamlrun O/bin/ocaml -I G -I L -I S, with L = O/lib/ocaml, S = L/stublibs and
// G = P/ocaml/linux. When O/bin/ocaml is a native executable rather than bytecode it
// is started directly, without ocamlrun. Empty for an empty O.
ToplevelCommand oCamlCommand(const std::string& installFolder, const std::string& programFolder);

// D/bin/camlrun D/lib/caml-light/camltop -stdlib D/lib/caml-light -lang fr, "unknown"
// when camltop is missing. Empty for an empty D.
ToplevelCommand camlLightCommand(const std::string& installFolder);

// Sets the command's variables in the program's own environment. Variables are
// never removed: later children inherit them all.
void applyEnvironment(const ToplevelCommand& command);

// PATH as the program found it at start, before any toplevel changed it.
const std::string& startupPath();

// Installation places to try, best first, without duplicates. The folder of the
// distribution file and a browsed folder come after these.
std::vector<std::string> oCamlCandidates(const std::string& programFolder,
                                         const std::string& pathEnvironment);
std::vector<std::string> camlLightCandidates(const std::string& programFolder);

// Caml Light (0) when a Caml Light installation stands in one of its places,
// OCaml (1) otherwise: most systems have no Caml Light.
ToplevelKind defaultToplevelKind(const std::string& programFolder);

// The manuals: the OCaml one at the first existing candidate, the Caml Light one
// only in the program's folder.
std::vector<std::string> oCamlManualCandidates(const std::string& programFolder);
std::string camlLightManual(const std::string& programFolder);

// ---- The distribution files "camlbase.txt" and "ocamlbase.txt" in the settings
// folder: one UTF-8 line, ended by CR LF. A missing file, or one whose line is not
// valid UTF-8, reads as empty. Failures to write or delete are silent.
std::string distributionFilePath(const std::string& settingsFolder, ToplevelKind kind);
std::string readDistributionFile(const std::string& settingsFolder, ToplevelKind kind);
void writeDistributionFile(const std::string& settingsFolder, const std::string& folder,
                           ToplevelKind kind);

// For each existing file, asks whether to abandon that distribution and deletes the
// file on Yes. True when at least one of the files existed, whatever the answers.
bool forgetDistributions(const std::string& settingsFolder, Dialogs& dialogs);

// ---- Starting a toplevel.

using Launcher = std::function<bool(ToplevelProcess&, const LaunchCommand&)>;

// What startToplevel needs from the program. The two flags live as long as the
// program: newDistributionRequested is set by "Nouvelle distribution..." and used
// up by the next start, browseCancelled tells whether the last browser was cancelled.
struct StartContext {
    std::string settingsFolder;
    std::string programFolder;
    Dialogs& dialogs;
    bool newDistributionRequested = false;
    bool browseCancelled = false;
    std::string pathEnvironment = startupPath(); // where the `ocaml` on PATH is looked for
    Launcher launcher = launch;
    std::function<void(const ToplevelCommand&)> setEnvironment = applyEnvironment;
};

// Finds and launches a toplevel of the kind: a new distribution when one was
// requested, then the remembered one, then the fixed places and a browsed folder.
// Null when nothing could be started (the caller reports it).
std::unique_ptr<ToplevelProcess> startToplevel(ToplevelKind kind, StartContext& context);

// Tries the fixed places, the remembered folder, then browsed folders until a launch
// succeeds or the browser is cancelled.
std::unique_ptr<ToplevelProcess> probeDistributions(ToplevelKind kind, StartContext& context);

// Shows the information box and the folder chooser; empty (and browseCancelled set)
// when the user cancelled.
std::string browseForDistribution(ToplevelKind kind, StartContext& context);

// ---- The Windows commands, as pure functions of what the caller read from the
// installation's files. Paths and command lines are UTF-8 here; a Windows build
// converts them to wide strings at the system call.

struct WindowsCommand {
    std::string commandLine; // empty: nothing to offer; "unknown": nothing found
    std::vector<EnvironmentVariable> environment;
    std::string cygwinRoot; // empty for a native toplevel
};

struct CygwinPath {
    std::string path;
    char driveLetter = 'c';
};

// Whether the executable's bytes mark an x64 program: the first "PE" at an even
// offset, two bytes skipped, then the machine type 0x8664 (little-endian). When the
// bytes end before that, the answer is native64 (the system's own width).
bool isPe64(std::string_view bytes, bool native64);
// Whether the bytes contain "cygwin1.dll".
bool isCygwinBuild(std::string_view bytes);
// D:\Caml\Prog -> /cygdrive/D/Caml/Prog with drive 'D'; without a drive only the
// backslashes turn, and the drive is 'c'.
CygwinPath cygwinPath(std::string_view folder);
// "D:\cygwin64" or "c:\cygwin".
std::string cygwinRoot(char driveLetter, bool is64);

// O: the installation folder; libOCamlExists: whether O\lib\ocaml exists; cygwin and
// is64: what isCygwinBuild and isPe64 said of O\bin\ocamlrun.exe.
WindowsCommand windowsOCamlCommandLine(const std::string& installFolder,
                                       const std::string& programFolder, bool cygwin, bool is64,
                                       bool libOCamlExists);
// The contents of ld.conf for a native OCaml in O.
std::string windowsLdConf(const std::string& installFolder, bool libOCamlExists);
// D: the installation folder; found: whether D\lib\caml-light\caml_all.exe exists;
// cygwin and is64 describe that file.
WindowsCommand windowsCamlLightCommandLine(const std::string& installFolder, bool found,
                                           bool cygwin, bool is64);
// The Caml Light placed in the program folder P, build of 64 or 32 bits; found:
// whether its Cygwin executable exists (a native one is not checked).
WindowsCommand windowsLocalCamlLightCommandLine(const std::string& programFolder, bool cygwin,
                                                int bits, bool found);

} // namespace ombrexa
