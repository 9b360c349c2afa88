/*
 * Finds which OCaml release's online manual to link to. It reads "MAJOR.MINOR" from the latest
 * banner in the pane's output, or from the installed runtime's version header, and builds the
 * manual's address from it. Each reader gives an empty string when it finds nothing, and
 * oCamlManualUrl turns that into the current manual's address.
 */
#include "toplevel/core/OnlineManuals.h"

#include <fstream>
#include <sstream>

namespace ombrexa {

namespace {

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// "MAJOR.MINOR" from the digits at `at`, or empty when they do not read so.
std::string releaseAt(std::u16string_view text, std::size_t at) {
    std::string release;
    int dots = 0;
    for (std::size_t i = at; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (isDigit(c)) {
            release += char(c);
        } else if (c == u'.' && !release.empty() && dots == 0) {
            release += '.';
            ++dots;
        } else {
            break;
        }
    }
    // Example: from "4.13.1" the loop stops at the second dot and gives "4.13"; "4" or "4." give
    // an empty string.
    if (dots == 0 || release.back() == '.') return {};
    return release;
}

// The number that follows `name` on its #define line, or -1.
int definedNumber(const std::string& header, const std::string& name) {
    std::istringstream lines(header);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string directive, defined;
        int value = -1;
        // A line with fewer than three words, or whose third word is not a number, fails the
        // extraction and is skipped.
        if (words >> directive >> defined >> value && directive == "#define" && defined == name)
            return value;
    }
    return -1;
}

} // namespace

std::string oCamlManualUrl(const std::string& release) {
    if (release.empty()) return "https://ocaml.org/manual/";
    return "https://ocaml.org/manual/" + release + "/index.html";
}

std::string oCamlReleaseInBanner(std::u16string_view outputText) {
    constexpr std::u16string_view banner = u"OCaml version ";
    for (std::size_t at = outputText.rfind(banner); at != std::u16string_view::npos;
         at = at == 0 ? std::u16string_view::npos : outputText.rfind(banner, at - 1)) {
        std::string release = releaseAt(outputText, at + banner.size());
        if (!release.empty()) return release;
    }
    return {};
}

std::string installedOCamlRelease(const std::string& installFolder) {
    if (installFolder.empty()) return {};
    std::ifstream file(installFolder + "/lib/ocaml/caml/version.h", std::ios::binary);
    if (!file) return {};
    std::stringstream content;
    content << file.rdbuf();
    const std::string header = content.str();
    const int major = definedNumber(header, "OCAML_VERSION_MAJOR");
    const int minor = definedNumber(header, "OCAML_VERSION_MINOR");
    // definedNumber gives -1 for a missing name, so a header that lacks either define yields an
    // empty release.
    if (major < 0 || minor < 0) return {};
    return std::to_string(major) + "." + std::to_string(minor);
}

} // namespace ombrexa
