/*
 * Reads the values of a standard library for completion: for OCaml from the .mli source
 * interfaces, line by line, each value with its declared type; for Caml Light from the compiled
 * .zi interfaces, by scanning their heap image for strings, names only. Both library readers list
 * a folder's files in name order through filesByName, read each file whole as bytes, and widen it
 * byte by byte into UTF-16 entries. The shown code keeps no cache: each call reads the folder
 * again.
 */
#include "caml/LibraryValues.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unordered_set>

namespace ombrexa {

namespace {

// Each byte becomes one UTF-16 unit of the same value, with no UTF-8 decoding, so a non-ASCII byte
// in an interface shows as the Latin-1 character of that value.
std::u16string widened(std::string_view text) {
    std::u16string wide;
    wide.reserve(text.size());
    for (const char c : text) wide += char16_t(static_cast<unsigned char>(c));
    return wide;
}

bool isIdentChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '\'';
}

// A lowercase letter or underscore first, then identifier characters only: "map" and "_x" pass,
// while "Some" and "(+)" fail and are dropped by camlLightInterfaceValues.
bool isValueName(std::string_view name) {
    if (name.empty() || !((name[0] >= 'a' && name[0] <= 'z') || name[0] == '_')) return false;
    return std::all_of(name.begin(), name.end(), isIdentChar);
}

// Binary mode keeps "\r\n" as written, and the type reader treats '\r' as a blank; a file that
// cannot be opened reads as an empty string, which yields no values.
std::string readWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The type of a declaration, its lines joined: up to an attribute, a
// primitive's " = ", or the end.
std::string declaredType(std::string_view text) {
    std::string type;
    bool blank = false;
    // Runs of blanks, line breaks included, collapse to one space, and leading and trailing blanks
    // vanish because a space is added only before a following character: "int ->\n  int" gives
    // "int -> int".
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (text.substr(i, 2) == "[@") break;
        // Only "= \"" after a space ends the type, so an external's primitive string is cut off
        // while any other "=" stays in the type.
        if (c == '=' && i > 0 && text[i - 1] == ' ' && text.substr(i, 3) == "= \"") break;
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
            blank = true;
            continue;
        }
        if (blank && !type.empty()) type += ' ';
        blank = false;
        type += c;
    }
    return type;
}

// The files of the folder that end with the extension, in the order of their
// names; none when the folder cannot be read.
std::vector<std::filesystem::path> filesByName(const std::string& folder,
                                                std::string_view extension) {
    std::error_code error;
    std::vector<std::filesystem::path> files;
    // With the error code a folder that cannot be read gives an empty iteration instead of an
    // exception; the sort makes the order independent of the directory's own listing order.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().extension() == extension) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

std::vector<CompletionEntry> mliValues(std::string_view mli) {
    std::vector<CompletionEntry> values;
    std::size_t lineStart = 0;
    // Lines that do not start with "val " or "external " at column 0 are skipped, which leaves out
    // declarations nested in signatures, since those are indented.
    while (lineStart < mli.size()) {
        std::size_t lineEnd = mli.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = mli.size();
        const std::string_view line = mli.substr(lineStart, lineEnd - lineStart);
        std::size_t head = 0;
        if (line.starts_with("val "))
            head = 4;
        else if (line.starts_with("external "))
            head = 9;
        if (head == 0) {
            lineStart = lineEnd + 1;
            continue;
        }
        // The declaration runs on over the indented lines after it.
        std::size_t end = lineEnd;
        // Each following line that starts with a space or tab continues the declaration, so a type
        // split over several lines is gathered; the first unindented line ends it.
        while (end + 1 < mli.size() && (mli[end + 1] == ' ' || mli[end + 1] == '\t')) {
            const std::size_t next = mli.find('\n', end + 1);
            const std::string_view nextLine = mli.substr(end + 1, next == std::string_view::npos
                                                                       ? std::string_view::npos
                                                                       : next - end - 1);
            // An indented line whose first non-blank text is "(*" is a comment under the
            // declaration; it ends the declaration so its words do not leak into the type.
            if (nextLine.find("(*") != std::string_view::npos &&
                nextLine.find_first_not_of(" \t") == nextLine.find("(*"))
                break;
            end = next == std::string_view::npos ? mli.size() : next;
        }
        const std::string_view declaration = mli.substr(lineStart + head, end - lineStart - head);
        std::size_t nameEnd = 0;
        std::string name;
        // A parenthesised operator name such as "( +! )" is taken whole, up to its ")"; an
        // unclosed one leaves the name empty and the declaration is dropped.
        if (declaration.starts_with("(")) {
            nameEnd = declaration.find(')');
            if (nameEnd != std::string_view::npos) name = std::string(declaration.substr(0, ++nameEnd));
        } else {
            while (nameEnd < declaration.size() && isIdentChar(declaration[nameEnd])) ++nameEnd;
            name = std::string(declaration.substr(0, nameEnd));
        }
        const std::size_t colon = declaration.find(':', nameEnd);
        // Only blanks may stand between the name and its colon, so a line such as "val f x" with
        // no colon right after the name adds nothing. For "val length : 'a list -> int" the entry
        // is "length" with type "'a list -> int".
        if (!name.empty() && colon != std::string_view::npos &&
            declaration.substr(nameEnd, colon - nameEnd).find_first_not_of(' ') ==
                std::string_view::npos)
            values.push_back({widened(name), widened(declaredType(declaration.substr(colon + 1)))});
        lineStart = end + 1;
    }
    return values;
}

std::vector<CompletionEntry> ocamlLibraryValues(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<CompletionEntry> entries;
    for (const fs::path& file : filesByName(folder, ".mli")) {
        // The module's name is its file's stem, "list" for list.mli.
        std::string module = file.stem().string();
        // The compiler's own modules and the library's inner ones are no
        // learner's business.
        if (module.starts_with("camlinternal") || module.starts_with("stdlib__") ||
            module.empty() || !(module[0] >= 'a' && module[0] <= 'z'))
            continue;
        const std::vector<CompletionEntry> values = mliValues(readWhole(file));
        // Stdlib's values are added unqualified, without a module prefix or a module entry.
        if (module == "stdlib") {
            entries.insert(entries.end(), values.begin(), values.end());
            continue;
        }
        // The first letter is capitalised by arithmetic, which the 'a' to 'z' check above keeps
        // valid: "list" gives an entry "List" without a type, then "List.map", "List.iter" and the
        // rest with their types.
        module[0] = char(module[0] - 'a' + 'A');
        const std::u16string prefix = widened(module) + u".";
        entries.push_back({widened(module), {}});
        for (const CompletionEntry& value : values)
            entries.push_back({prefix + value.name, value.type});
    }
    return entries;
}

std::vector<std::u16string> camlLightInterfaceValues(std::string_view zi) {
    // The interface is an image of the compiler's heap: 8-byte words, each
    // block after a header word whose low byte is its tag (253 for a string)
    // and whose bits from the 11th on are its size in words; a string's last
    // byte says how many bytes of padding come before it.
    std::vector<std::string> strings;
    constexpr std::size_t word = 8;
    // Every 8-byte word from offset 16 on is tried as a header; a match must be a string block of
    // 1 to 16 words that fits inside the file.
    for (std::size_t offset = 16; offset + word <= zi.size(); offset += word) {
        std::uint64_t header = 0;
        std::memcpy(&header, zi.data() + offset, word);
        const std::uint64_t size = header >> 10;
        if ((header & 0xFF) != 0xFD || size < 1 || size > 16) continue;
        if (offset + word + size * word > zi.size()) continue;
        const std::string_view bytes = zi.substr(offset + word, size * word);
        // With one word whose last byte is 4, the string is the first 8 - 1 - 4 = 3 bytes; a count
        // that leaves no room in the block means it is not taken as a string.
        const std::size_t padding = static_cast<unsigned char>(bytes.back());
        if (padding >= bytes.size()) continue;
        strings.emplace_back(bytes.substr(0, bytes.size() - 1 - padding));
        // The string's words are skipped so that its bytes are never read as a header; the loop
        // step then moves past the header word itself.
        offset += size * word;
    }
    std::vector<std::u16string> values;
    if (strings.empty()) return values;
    // The first string is taken as the module's name; it and "builtin" are marked as seen in
    // advance, so meeting either again ends the list, as does any other repeated string.
    std::unordered_set<std::string> seen{strings[0], "builtin"};
    for (std::size_t k = 1; k < strings.size(); ++k) {
        if (!seen.insert(strings[k]).second) break;
        // A string that fails isValueName is not listed, but it has already been recorded as seen,
        // so a later repeat of it still ends the list.
        if (isValueName(strings[k])) values.push_back(widened(strings[k]));
    }
    return values;
}

std::vector<CompletionEntry> camlLightLibraryValues(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<CompletionEntry> entries;
    for (const fs::path& file : filesByName(folder, ".zi"))
        for (std::u16string& name : camlLightInterfaceValues(readWhole(file)))
            entries.push_back({std::move(name), {}});
    return entries;
}

} // namespace ombrexa
