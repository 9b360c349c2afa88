// ombrexa-caml rtf FICHIER.ml [-o SORTIE.rtf] [--dark]: the coloured RTF of a
// source file, as "Enregistrer au format RTF..." writes it from the program.
#include "base/AppSettings.h"
#include "base/FileAccess.h"
#include "base/SafeWrite.h"
#include "base/TextCodec.h"
#include "base/Unicode.h"
#include "caml/RtfWriter.h"
#include "cli/Commands.h"

#include <cstdio>
#include <string>
#include <vector>

namespace ombrexa {

namespace {

// A source file decoded without its bytes and its characters both held
// whole, its encoding detected as opening it in the program detects it.
FileResult readSourceInPieces(const std::string& path, DecodedFile& file) {
    constexpr std::size_t pieceBytes = std::size_t(256) << 10;
    file.encoding = AppSettings{}.encoding;
    return readTextFileInPieces(
        path, pieceBytes, true, file.encoding,
        // As many characters as UTF-8 bytes at most: room taken once, never
        // grown by copies.
        [&](TextEncoding, std::size_t utf8Size) { file.text.reserve(utf8Size); },
        [&](std::string_view piece, TextEncoding readAs) {
            file.text += decodeFilePiece(std::string(piece), readAs);
        });
}

void fail(const std::string& message) {
    std::fprintf(stderr, "ombrexa-caml rtf : %s\n", message.c_str());
}

std::string reasonOf(int error) {
    return utf16ToUtf8(reasonText(error));
}

// The output beside the source: its name up to the last "." of the file name,
// then ".rtf".
std::string defaultOutput(const std::string& source) {
    const auto slash = source.rfind('/');
    const auto dot = source.rfind('.');
    const bool dotInName = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (dotInName ? source.substr(0, dot) : source) + ".rtf";
}

} // namespace

int runRtfCommand(const std::vector<std::string>& args) {
    std::string source;
    std::string output;
    bool dark = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(rtfUsage, stdout);
            std::fputs("Écrit le source coloré au format RTF, à côté du source par défaut.\n"
                       "« - » comme source lit l'entrée standard ; « -o - » écrit sur la\n"
                       "sortie standard, où va aussi le RTF d'un source lu sur l'entrée standard.\n"
                       "  -o SORTIE   le fichier RTF à écrire\n"
                       "  --dark      les couleurs du mode sombre\n"
                       "  -h, --help  afficher cette aide\n",
                       stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (arg == "--dark") {
            dark = true;
        } else if (arg == "-o") {
            if (i + 1 >= args.size()) {
                fail("l'option -o attend un nom de fichier");
                return 2;
            }
            output = args[++i];
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            fail("option inconnue « " + arg + " »");
            return 2;
        } else if (source.empty()) {
            source = arg;
        } else {
            fail("un seul fichier source à la fois (« " + arg + " » en trop)");
            return 2;
        }
    }
    if (source.empty()) {
        fail("fichier source manquant");
        return 2;
    }
    // Read from a pipe, the source has no name to put the output beside.
    if (output.empty()) output = isStandardStream(source) ? "-" : defaultOutput(source);

    // Read as opening it in the program reads it: the encoding detected, with
    // the program's default encoding as the fallback.
    DecodedFile file;
    if (isStandardStream(source)) {
        std::string bytes;
        if (!readStandardInput(bytes)) {
            fail("lecture impossible de l'entrée standard");
            return 1;
        }
        file = decodeFile(std::move(bytes), true, AppSettings{}.encoding);
    } else if (const FileResult read = readSourceInPieces(source, file); !read) {
        fail("impossible de lire « " + source + " » : " + reasonOf(read.error));
        return 1;
    }
    // A UTF-8 byte-order mark only marks the encoding: it is no character of
    // the source, and the program does not show it either.
    if (file.text.starts_with(u'\uFEFF')) file.text.erase(0, 1);

    const ColourScheme scheme =
        dark ? AppSettings::defaultDarkColours() : AppSettings::defaultLightColours();
    RtfStyle style;
    style.fontName = utf8ToUtf16(FontSpec{}.face);
    style.halfPoints = rtfHalfPoints(FontSpec{}.size);
    for (ColourRole role : {PlainText, Comments, Strings, Numbers, Keywords, Delimiters, Operators})
        style.colourTable.push_back(scheme[role]);
    style.colourCount = unsigned(style.colourTable.size());

    if (isStandardStream(output)) {
        // Block by block, as to a file: the document never stands whole in memory.
        const bool written = writeRtfOfSource(file.text, style, [](std::string_view block) {
            return std::fwrite(block.data(), 1, block.size(), stdout) == block.size();
        });
        if (!written || std::fflush(stdout) != 0) {
            fail("écriture impossible sur la sortie standard");
            return 1;
        }
        return 0;
    }
    // As "Enregistrer au format RTF..." writes it: never a partial file, and
    // only a file the user may write, through a link, keeping its owner and mode.
    // The document goes to the file as it is made, so that it never stands
    // whole in memory beside the source.
    const auto content = [&](const BlockWrite& write) {
        return writeRtfOfSource(file.text, style, write);
    };
    if (const WriteResult written = writeFileSafely(output, content); !written) {
        for (const std::string& line : writeFailureLines(output, written, "le RTF"))
            fail(line);
        return 1;
    }
    return 0;
}

} // namespace ombrexa
