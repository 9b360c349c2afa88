// ombrexa-caml rtf FICHIER.ml [-o SORTIE.rtf] [--dark]: the coloured RTF of a
// source file, as "Enregistrer au format RTF..." writes it from the program.
#include "base/AppSettings.h"
#include "cli/Commands.h"
#include "caml/RtfWriter.h"
#include "base/TextCodec.h"
#include "base/FileAccess.h"
#include "base/Unicode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace ombrexa {

namespace {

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

// Writes bytes to a temporary file beside path that then takes its place: an
// interrupted or failed write leaves no partial file. 0, or the errno value.
int writeReplacing(const std::string& path, const std::string& bytes) {
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::mt19937_64 random{std::random_device{}()};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = folder + ".ombrexa-rtf-" + std::to_string(random() % 1000000000);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return errno;
    }
    if (fd < 0) return EEXIST;
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    int error = 0;
    while (left > 0 && error == 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            error = written < 0 ? errno : EIO;
            break;
        }
        data += written;
        left -= std::size_t(written);
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
            error = EISDIR;
        else if (::rename(temporary.c_str(), path.c_str()) != 0)
            error = errno;
    }
    if (error != 0) ::unlink(temporary.c_str());
    return error;
}

} // namespace

int runRtfCommand(const std::vector<std::string>& args) {
    std::string source;
    std::string output;
    bool dark = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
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
    if (output.empty()) output = defaultOutput(source);

    std::string bytes;
    if (const FileResult read = readRegularFile(source, bytes); !read) {
        fail("impossible de lire « " + source + " » : " + reasonOf(read.error));
        return 1;
    }
    // Read as opening it in the program reads it: the encoding detected, with
    // the program's default encoding as the fallback.
    const DecodedFile file = decodeFile(std::move(bytes), true, AppSettings{}.encoding);

    const ColourScheme scheme =
        dark ? AppSettings::defaultDarkColours() : AppSettings::defaultLightColours();
    RtfStyle style;
    style.fontName = utf8ToUtf16(FontSpec{}.face);
    style.halfPoints = rtfHalfPoints(FontSpec{}.size);
    for (ColourRole role : {PlainText, Comments, Strings, Numbers, Keywords, Delimiters, Operators})
        style.colourTable.push_back(scheme[role]);
    style.colourCount = unsigned(style.colourTable.size());

    if (const int error = writeReplacing(output, rtfOfSource(file.text, style)); error != 0) {
        fail("impossible d'écrire « " + output + " » : " + reasonOf(error));
        return 1;
    }
    return 0;
}

} // namespace ombrexa
