/*
 * Reads the names and types that toplevel answers define, and keeps the latest type of each name.
 * parseAnswerDefinitions cuts the answer into lines, drops a leading prompt and, for OCaml, the
 * "val " word, then readDefinitionHead takes the name. typePart keeps the type up to the value's "
 * = ". AnswerTypes::record stores each result over any earlier entry of that name.
 */
#include "toplevel/core/AnswerTypes.h"

#include <cstddef>

namespace ombrexa {

namespace {

bool isIdentStart(char16_t c) {
    // Letters from 0xC0 up count as lowercase ones; a capital start is refused, so "Some : ..."
    // defines nothing.
    return (c >= u'a' && c <= u'z') || c == u'_' || c >= 0xC0;
}

bool isIdentChar(char16_t c) {
    return isIdentStart(c) || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'\'';
}

bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

// The answer cut into lines, without their line ends.
std::vector<std::u16string_view> linesOf(std::u16string_view text) {
    std::vector<std::u16string_view> lines;
    std::size_t start = 0;
    // The test is "<=" so that a text ending with a line end gives a last empty line: "a\n" gives
    // "a" and "".
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(u"\r\n", start);
        if (end == std::u16string_view::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        if (end == text.size()) break;
        start = end + 1;
        // A CR LF pair is one line end, not two.
        if (text[end] == u'\r' && start < text.size() && text[start] == u'\n') ++start;
    }
    return lines;
}

// The name at the start of `line` followed by " : ", and where its type starts;
// an operator is written "( +! )" by OCaml and "prefix +!" by Caml Light.
bool readDefinitionHead(std::u16string_view line, std::u16string& name, std::size_t& typeStart) {
    std::size_t i = 0;
    // The bracketed operator keeps its brackets as its name: "( +! ) : int" gives "( +! )".
    if (!line.empty() && line[0] == u'(') {
        const std::size_t close = line.find(u')');
        if (close == std::u16string_view::npos) return false;
        name = std::u16string(line.substr(0, close + 1));
        i = close + 1;
    } else if (line.substr(0, 7) == u"prefix ") {
        const std::size_t end = line.find(u' ', 7);
        if (end == std::u16string_view::npos) return false;
        name = std::u16string(line.substr(0, end));
        i = end;
    } else {
        if (line.empty() || !isIdentStart(line[0])) return false;
        while (i < line.size() && isIdentChar(line[i])) ++i;
        name = std::u16string(line.substr(0, i));
    }
    // " :" must be followed by a blank or the end of the line, which refuses "x :: l", and "- :
    // int" was already refused by its first character.
    if (line.substr(i, 2) != u" :") return false;
    i += 2;
    if (i < line.size() && !isBlank(line[i])) return false;
    typeStart = i;
    return true;
}

// The type part of a definition: up to " = " outside brackets, blanks made one.
std::u16string typePart(std::u16string_view text) {
    std::u16string type;
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // The "<" of "<fun>" and every bracket raise the depth, so an "=" inside brackets never
        // ends the type.
        if (c == u'(' || c == u'[' || c == u'<' || c == u'{') ++depth;
        if ((c == u')' || c == u']' || c == u'>' || c == u'}') && depth > 0) {
            // "->" is no closing bracket.
            if (!(c == u'>' && i > 0 && text[i - 1] == u'-')) --depth;
        }
        // Only an "=" standing alone between blanks, or at an end, ends the type, so "==" or "<="
        // inside it is kept.
        if (c == u'=' && depth == 0 && (i == 0 || isBlank(text[i - 1])) &&
            (i + 1 == text.size() || isBlank(text[i + 1])))
            break;
        // Leading blanks are dropped because type is still empty; each later run of blanks leaves
        // one space, and the trailing one is trimmed below.
        if (isBlank(c)) {
            if (!type.empty() && type.back() != u' ') type += u' ';
            continue;
        }
        type += c;
    }
    while (!type.empty() && type.back() == u' ') type.pop_back();
    return type;
}

} // namespace

// With "val fact : int -> int = <fun>", the head reads "fact" and the type starts at 6, so
// typePart(" int -> int = <fun>") gives "int -> int".
std::vector<DefinedName> parseAnswerDefinitions(std::u16string_view answer, ToplevelKind kind) {
    std::vector<DefinedName> names;
    const std::vector<std::u16string_view> lines = linesOf(answer);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        std::u16string_view line = lines[k];
        // An answer may follow the prompt on its line.
        if (!line.empty() && line[0] == u'#') {
            line.remove_prefix(1);
            if (!line.empty() && line[0] == u' ') line.remove_prefix(1);
        }
        if (kind == ToplevelKind::OCaml) {
            if (line.substr(0, 4) != u"val ") continue;
            line.remove_prefix(4);
        }
        std::u16string name;
        std::size_t typeStart = 0;
        if (!readDefinitionHead(line, name, typeStart)) continue;
        // A long type goes on over the indented lines that follow.
        std::u16string whole(line.substr(typeStart));
        // An indented line is joined only while no " = " has been seen and the text does not end
        // with "="; the value's own lines are left out.
        while (k + 1 < lines.size() && !lines[k + 1].empty() && isBlank(lines[k + 1][0]) &&
               whole.find(u" = ") == std::u16string::npos && whole.back() != u'=') {
            whole += u' ';
            whole += lines[++k];
        }
        std::u16string type = typePart(whole);
        // A head with no type after it defines nothing.
        if (!type.empty()) names.push_back({std::move(name), std::move(type)});
    }
    return names;
}

void AnswerTypes::record(std::u16string_view answer, ToplevelKind kind) {
    for (DefinedName& defined : parseAnswerDefinitions(answer, kind))
        types[std::move(defined.name)] = std::move(defined.type);
}

std::u16string AnswerTypes::typeOf(const std::u16string& name) const {
    const auto found = types.find(name);
    // A copy of the type is returned, empty for an unknown name.
    return found == types.end() ? std::u16string() : found->second;
}

std::vector<DefinedName> AnswerTypes::all() const {
    std::vector<DefinedName> names;
    names.reserve(types.size());
    for (const auto& [name, type] : types) names.push_back({name, type});
    return names;
}

} // namespace ombrexa
