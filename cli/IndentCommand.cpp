// `ombrexa-caml indent`: re-indents source files with the program's indenters (Caml Light
// phrase by phrase, OCaml item by item), writing the result to standard output or in place.
#include "cli/Commands.h"

#include "base/FileAccess.h"
#include "base/SafeWrite.h"
#include "base/TextCodec.h"
#include "base/Unicode.h"
#include "caml/IndenterChoice.h"
#include "caml/PhraseJoining.h"
#include "caml/PhraseScan.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <functional>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombrexa {

namespace {

struct IndentRequest {
    IndenterKind kind = IndenterKind::CamlLight;
    // As the preferences start: three spaces per level, both options off
    // unless asked for.
    IndentOptions options{3, false, false};
    bool inPlace = false;
    bool help = false;
    std::vector<std::string> files;
};

void message(const std::string& text) {
    std::fprintf(stderr, "ombrexa-caml indent : %s\n", text.c_str());
}

// Returns false (with a message) on a usage error.
bool parseArguments(const std::vector<std::string>& args, IndentRequest& request) {
    bool unitGiven = false, tabsGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--caml-light") {
            request.kind = IndenterKind::CamlLight;
        } else if (arg == "--ocaml") {
            request.kind = IndenterKind::OCaml;
        } else if (arg == "--tabs") {
            tabsGiven = true;
            request.options.indentUnit = 0;
        } else if (arg == "--unit") {
            int unit = 0;
            const std::string value = i + 1 < args.size() ? args[++i] : std::string();
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), unit);
            if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
                unit < 1 || unit > MaxIndentUnit) {
                message("--unit attend un nombre d'espaces de 1 à 16");
                return false;
            }
            unitGiven = true;
            request.options.indentUnit = unit;
        } else if (arg == "--indent-after-in") {
            request.options.indentAfterIn = true;
        } else if (arg == "--indent-filters") {
            request.options.indentFilters = true;
        } else if (arg == "-i") {
            request.inPlace = true;
        } else if (arg == "--help" || arg == "-h") {
            request.help = true;
            return true;
        } else if (arg == "--") {
            request.files.insert(request.files.end(), args.begin() + long(i) + 1, args.end());
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            message("option inconnue « " + arg + " »");
            return false;
        } else {
            request.files.push_back(arg);
        }
    }
    if (unitGiven && tabsGiven) {
        message("--unit et --tabs s'excluent");
        return false;
    }
    if (request.files.empty()) {
        message("aucun fichier");
        return false;
    }
    // Standard input has no file to write back to.
    if (request.inPlace) {
        for (const std::string& file : request.files)
            if (isStandardStream(file)) {
                message("-i ne peut réécrire l'entrée standard « - »");
                return false;
            }
    }
    return true;
}

// The encoding the file's text is read and written back in. Valid UTF-8 is
// taken for UTF-8 even with "\r\n" line ends: read as a single-byte page, an
// accented letter would become two characters and the indenter could put a
// blank between them.
TextEncoding fileEncoding(const std::string& bytes) {
    std::string probe = bytes;
    const TextEncoding detected = detectEncoding(probe, TextEncoding::Unix);
    if (detected == TextEncoding::Utf8) return TextEncoding::Utf8;
    std::string unixEnds = convertLineEnds(bytes, TextEncoding::Unix);
    return detectEncoding(unixEnds, TextEncoding::Unix) == TextEncoding::Utf8 ? TextEncoding::Utf8
                                                                              : detected;
}

// The text back to bytes with each line end exactly as it stands ("\r\n",
// "\r" or "\n"): only the runs between line ends go through the code page.
std::string encodeKeepingLineEnds(std::u16string_view text, TextEncoding encoding) {
    std::string bytes;
    bytes.reserve(text.size() + text.size() / 8);
    std::size_t runStart = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != u'\r' && text[i] != u'\n') continue;
        bytes += encodeText(text.substr(runStart, i - runStart), encoding);
        if (i < text.size()) bytes.push_back(static_cast<char>(text[i]));
        runStart = i + 1;
    }
    return bytes;
}

// Line and column (from 1) of position in text: "\r\n", "\r" and "\n" each end a line, a
// tab counts as one column, as compilers count them.
LineColumn placeOf(std::u16string_view text, std::size_t position) {
    return lineAndColumn(text.substr(0, position), 1);
}

// Re-indents text phrase by phrase, a phrase the indenter refuses joined with
// those that follow up to the one that closes what it left open. A phrase still
// refused, or the rest of one where the indenter stopped, stays as it was and is
// reported with its place. Returns the number of phrases reported.
std::size_t indentPhrases(std::u16string_view text, const IndentRequest& request,
                          const std::string& path, std::u16string& out) {
    std::vector<Pos> ends = terminatorEnds(text);
    if (ends.empty() || ends.back() < text.size()) ends.push_back(text.size());
    // Where each piece tried stopped, by its offset in text: a piece refused and
    // then taken whole with the pieces after it leaves no stop behind.
    std::map<Pos, Pos> stops;
    const PieceIndenter indent = [&](std::u16string_view piece) {
        IndentResult report = indentPieceReporting(request.kind, piece, request.options);
        const Pos offset = Pos(piece.data() - text.data());
        if (report.stoppedAt != std::u16string::npos)
            stops[offset] = offset + report.stoppedAt;
        else if (!report.text.empty())
            stops.erase(offset);
        return std::move(report.text);
    };
    std::size_t refused = 0;
    Pos start = 0;
    out.reserve(text.size() + text.size() / 4);
    for (std::size_t i = 0; i < ends.size();) {
        stops.clear();
        const JoinedPiece piece = indentJoining(text, start, std::span(ends).subspan(i), indent);
        if (!stops.empty()) {
            const LineColumn at = placeOf(text, stops.begin()->second);
            std::fprintf(stderr, "%s:%u:%u: %s\n", path.c_str(), at.line, at.column,
                         utf16ToUtf8(indentErrorText(at.line, at.column)).c_str());
            ++refused;
        }
        out += piece.result.empty() ? std::u16string(text.substr(start, piece.end - start))
                                    : piece.result;
        while (i < ends.size() && ends[i] <= piece.end)
            ++i;
        start = piece.end;
    }
    return refused;
}

bool writeAll(std::FILE* stream, const std::string& bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
}

// Re-indents an OCaml text item by item (a file needs no ";;"), each piece of the result
// handed to write as it is made. An item the indenter refuses stays as it was and is
// reported. Returns the number of refused items.
std::size_t indentOCamlItems(std::u16string_view text, const IndentRequest& request,
                             const std::string& path,
                             const std::function<void(std::u16string_view)>& write) {
    const std::vector<IndentRefusal> refused = indentOCamlText(text, request.options, write);
    for (const IndentRefusal& item : refused)
        std::fprintf(stderr, "%s:%zu:%zu: élément de la ligne %zu laissé tel quel (%s)\n",
                     path.c_str(), item.errorLine, item.errorColumn, item.line,
                     utf16ToUtf8(item.reason).c_str());
    return refused.size();
}

// Returns 0 when every phrase was indented and written, 1 otherwise.
int indentFile(const std::string& path, const IndentRequest& request) {
    std::string bytes;
    if (isStandardStream(path)) {
        if (!readStandardInput(bytes)) {
            message("lecture impossible de l'entrée standard");
            return 1;
        }
    } else if (const FileResult read = readRegularFile(path, bytes); !read) {
        message(path + " : " + utf16ToUtf8(reasonText(read.error)));
        return 1;
    }
    if (bytes.find('\0') != std::string::npos) {
        // The panes stop at a zero byte: such a file is not a source text.
        message(path + " : fichier binaire, laissé tel quel");
        return 1;
    }
    TextEncoding encoding = fileEncoding(bytes);
    std::u16string text = decodeBytes(bytes, encoding);
    if (text.empty() && !bytes.empty()) {
        encoding = TextEncoding::Unix;
        text = decodeBytes(bytes, TextEncoding::Unix);
    }

    if (request.kind == IndenterKind::OCaml && !request.inPlace) {
        // Written out as it is made: a large file is never held twice more.
        std::string().swap(bytes);
        bool written = true;
        const std::size_t refused =
            indentOCamlItems(text, request, path, [&](std::u16string_view piece) {
                written = written && writeAll(stdout, encodeKeepingLineEnds(piece, encoding));
            });
        if (!written) {
            message("écriture impossible sur la sortie standard");
            return 1;
        }
        return refused == 0 ? 0 : 1;
    }

    std::string result;
    std::size_t refused = 0;
    if (request.kind == IndenterKind::OCaml) {
        result.reserve(bytes.size() + bytes.size() / 8);
        refused = indentOCamlItems(text, request, path, [&](std::u16string_view piece) {
            result += encodeKeepingLineEnds(piece, encoding);
        });
    } else {
        std::u16string indented;
        refused = indentPhrases(text, request, path, indented);
        result = encodeKeepingLineEnds(indented, encoding);
    }

    if (!request.inPlace) {
        if (!writeAll(stdout, result)) {
            message("écriture impossible sur la sortie standard");
            return 1;
        }
    } else if (result != bytes) {
        // By the rules of the window's save: a command line run over a folder
        // must not rewrite a read-only file, cut a link or take a file over.
        if (const WriteResult written = writeFileSafely(path, result); !written) {
            for (const std::string& line : writeFailureLines(path, written, "le texte indenté"))
                message(line);
            return 1;
        }
    }
    return refused == 0 ? 0 : 1;
}

} // namespace

int runIndentCommand(const std::vector<std::string>& args) {
    IndentRequest request;
    if (!parseArguments(args, request)) {
        std::fputs(indentUsage, stderr);
        return 2;
    }
    if (request.help) {
        std::fputs(indentUsage, stdout);
        std::fputs("Réindente chaque phrase des fichiers et écrit le résultat sur la sortie\n"
                   "standard ; « - » lit l'entrée standard.\n"
                   "  --caml-light, --ocaml  l'indenteur (Caml Light par défaut)\n"
                   "  --unit N               espaces par niveau, de 1 à 16 (3 par défaut)\n"
                   "  --tabs                 des tabulations au lieu d'espaces\n"
                   "  --indent-after-in      indenter après in\n"
                   "  --indent-filters       indenter les filtres\n"
                   "  -i                     réécrire les fichiers en place\n"
                   "  -h, --help             afficher cette aide\n",
                   stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    int status = 0;
    withIndenterStack([&] {
        for (const std::string& path : request.files)
            status |= indentFile(path, request);
    });
    if (std::fflush(stdout) != 0) status = 1;
    return status;
}

} // namespace ombrexa
