#include "base/AppSettings.h"

#include "base/FileAccess.h"
#include "base/SafeWrite.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrexa {

ColourScheme AppSettings::defaultLightColours() {
    ColourScheme c{};
    c[PlainText] = rgb(0, 0, 0);
    c[Comments] = rgb(127, 127, 127);
    c[Strings] = rgb(150, 100, 50);
    c[Numbers] = rgb(0, 0, 255);
    c[Keywords] = rgb(127, 0, 127);
    c[Delimiters] = rgb(255, 0, 0);
    c[Operators] = rgb(35, 110, 35);
    c[InputCommands] = rgb(190, 255, 210);
    c[InputBuffer] = rgb(250, 250, 230);
    c[OutputCommands] = rgb(0, 0, 255);
    c[InputBackground] = rgb(255, 255, 255);
    c[OutputBackground] = rgb(255, 255, 255);
    c[SelectionBackground] = rgb(130, 190, 255);
    c[MatchedBackground] = rgb(0, 0, 255);
    return c;
}

ColourScheme AppSettings::defaultDarkColours() {
    ColourScheme c{};
    c[PlainText] = rgb(255, 255, 255);
    c[Comments] = rgb(110, 110, 110);
    c[Strings] = rgb(200, 130, 60);
    c[Numbers] = rgb(0, 130, 255);
    c[Keywords] = rgb(250, 95, 250);
    c[Delimiters] = rgb(255, 0, 0);
    c[Operators] = rgb(70, 230, 70);
    c[InputCommands] = rgb(20, 50, 20);
    c[InputBuffer] = rgb(50, 50, 50);
    c[OutputCommands] = rgb(0, 130, 255);
    c[InputBackground] = rgb(0, 0, 0);
    c[OutputBackground] = rgb(0, 0, 0);
    c[SelectionBackground] = rgb(0, 90, 90);
    c[MatchedBackground] = rgb(0, 0, 255);
    return c;
}

void setDefaults(AppSettings& settings, ToplevelKind defaultKind) {
    auto recent = std::move(settings.recentFiles);
    settings = AppSettings{};
    settings.toplevelKind = defaultKind;
    settings.recentFiles = std::move(recent);
}

namespace {

// The ten roles of lines 30-39 (light) and 40-49 (dark), in file order.
constexpr ColourRole textRolesInFileOrder[] = {
    Comments, Delimiters,    Keywords,       Numbers,     Operators,
    Strings,  InputCommands, OutputCommands, InputBuffer, PlainText};
constexpr ColourRole backgroundRoles[] = {InputBackground, OutputBackground, SelectionBackground,
                                          MatchedBackground};

// One numeric field of the file, bound to its place in the settings. Bools and
// ints are signed decimal, colours unsigned decimal. An Int field is an int or
// one of the choices kept as an enumeration over int (their numbers are the
// file's), read and written through its bytes.
//
// A hand-edited or damaged file can hold any number: an int is brought into
// [low, high], and a choice outside them keeps the value already there (the
// default), since the nearest number would be a different choice, not a
// nearer one.
struct NumberField {
    enum Kind { Bool, Int, Choice, Col } kind;
    void* target;
    int low = std::numeric_limits<int>::min();
    int high = std::numeric_limits<int>::max();
};

// Window positions and sizes in pixels, bar positions included: beyond any
// screen, and small enough that no sum or product of two of them overflows.
constexpr int MaxScreenCoordinate = 32767;
// Page margins in millimetres: more than this leaves no room on a page.
constexpr int MaxMarginMillimetres = 100;
// What tab sizes the preferences dialog offers.
constexpr int MinTabSize = 1;
constexpr int MaxTabSize = 8;
// A colour is three bytes; the file's fourth one means nothing.
constexpr Colour ColourBits = 0xFFFFFF;

static_assert(sizeof(PaneLayout) == sizeof(int) && sizeof(OutputMode) == sizeof(int) &&
              sizeof(TextEncoding) == sizeof(int) && sizeof(ToplevelKind) == sizeof(int));

int intAt(const void* target) {
    int value = 0;
    std::memcpy(&value, target, sizeof value);
    return value;
}

void setIntAt(void* target, int value) {
    std::memcpy(target, &value, sizeof value);
}

std::vector<NumberField> fieldsBeforeFaces(AppSettings& s) {
    using F = NumberField;
    constexpr int far = MaxScreenCoordinate;
    return {{F::Bool, &s.tabIndent},
            {F::Bool, &s.indentAfterIn},
            {F::Bool, &s.indentFilters},
            {F::Bool, &s.useOCamlIndenter},
            {F::Int, &s.tabSize, MinTabSize, MaxTabSize},
            {F::Int, &s.frameX, -far, far},
            {F::Int, &s.frameY, -far, far},
            {F::Int, &s.frameWidth, 0, far},
            {F::Int, &s.frameHeight, 0, far},
            {F::Bool, &s.cascaded},
            {F::Bool, &s.verticalBar},
            {F::Int, &s.barX, 0, far},
            {F::Int, &s.barRefWidth, 0, far},
            {F::Int, &s.barY, 0, far},
            {F::Int, &s.barRefHeight, 0, far},
            {F::Int, &s.inputFont.size, MinFontSize, MaxFontSize},
            {F::Bool, &s.inputFont.bold},
            {F::Bool, &s.inputFont.italic},
            {F::Int, &s.outputFont.size, MinFontSize, MaxFontSize},
            {F::Bool, &s.outputFont.bold},
            {F::Bool, &s.outputFont.italic}};
}

std::vector<NumberField> fieldsAfterFaces(AppSettings& s) {
    using F = NumberField;
    std::vector<NumberField> f = {
        {F::Bool, &s.wrapInput},
        {F::Bool, &s.wrapOutput},
        {F::Choice, &s.paneLayout, int(PaneLayout::InputOnly), int(PaneLayout::Both)},
        {F::Choice, &s.outputMode, int(OutputMode::Simple), int(OutputMode::Complete)},
        {F::Bool, &s.darkMode},
        {F::Bool, &s.syntaxColouring}};
    for (ColourRole r : textRolesInFileOrder)
        f.push_back({F::Col, &s.light[r]});
    for (ColourRole r : textRolesInFileOrder)
        f.push_back({F::Col, &s.dark[r]});
    constexpr int margin = MaxMarginMillimetres;
    const std::vector<NumberField> rest = {
        {F::Choice, &s.encoding, int(TextEncoding::Unix), int(TextEncoding::Utf8)},
        {F::Bool, &s.autoEncoding},
        {F::Choice, &s.toplevelKind, int(ToplevelKind::CamlLight), int(ToplevelKind::OCaml)},
        {F::Bool, &s.startAtOnce},
        {F::Bool, &s.showToolbar},
        {F::Bool, &s.showStatusBar},
        {F::Bool, &s.maximizeNewWindows},
        {F::Int, &s.marginLeft, 0, margin},
        {F::Int, &s.marginRight, 0, margin},
        {F::Int, &s.marginTop, 0, margin},
        {F::Int, &s.marginBottom, 0, margin}};
    f.insert(f.end(), rest.begin(), rest.end());
    for (ColourRole r : backgroundRoles)
        f.push_back({F::Col, &s.light[r]});
    for (ColourRole r : backgroundRoles)
        f.push_back({F::Col, &s.dark[r]});
    return f;
}

void writeField(std::string& out, const NumberField& f) {
    switch (f.kind) {
    case NumberField::Bool:
        out += *static_cast<bool*>(f.target) ? "1" : "0";
        break;
    case NumberField::Int:
    case NumberField::Choice:
        out += std::to_string(intAt(f.target));
        break;
    case NumberField::Col:
        out += std::to_string(*static_cast<Colour*>(f.target));
        break;
    }
    out += "\r\n";
}

// A reader with the habits of formatted input: numbers skip the blanks and
// line ends before them; a whole line is taken as it stands.
class Scanner {
  public:
    explicit Scanner(std::string_view text) : text(text) {}

    std::optional<long long> number(bool isUnsigned) {
        while (pos < text.size() && isBlank(text[pos]))
            ++pos;
        std::size_t start = pos;
        if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) ++pos;
        const std::size_t digits = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
            ++pos;
        if (pos == digits) return std::nullopt;
        long long value = 0;
        std::string_view token = text.substr(start, pos - start);
        if (token.front() == '+') token.remove_prefix(1);
        auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
        if (ec != std::errc{} || end != token.data() + token.size()) return std::nullopt;
        const long long low = isUnsigned
                                  ? -static_cast<long long>(std::numeric_limits<unsigned>::max())
                                  : std::numeric_limits<int>::min();
        const long long high =
            isUnsigned ? std::numeric_limits<unsigned>::max() : std::numeric_limits<int>::max();
        if (value < low || value > high) return std::nullopt;
        return value;
    }

    // Consumes what is left of the current line and its line end.
    void endOfLine() {
        while (pos < text.size() && text[pos] != '\n' && text[pos] != '\r')
            ++pos;
        if (pos < text.size() && text[pos] == '\r') ++pos;
        if (pos < text.size() && text[pos] == '\n') ++pos;
    }

    // The characters up to the next CR or LF (consumed) or the end.
    std::string line(std::size_t maxBytes) {
        std::size_t start = pos;
        while (pos < text.size() && text[pos] != '\n' && text[pos] != '\r')
            ++pos;
        std::string result(text.substr(start, std::min(pos - start, maxBytes)));
        if (pos < text.size() && text[pos] == '\r') ++pos;
        if (pos < text.size() && text[pos] == '\n') ++pos;
        return result;
    }

    bool atEnd() const { return pos >= text.size(); }

  private:
    static bool isBlank(char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    }
    std::string_view text;
    std::size_t pos = 0;
};

bool readFields(Scanner& in, const std::vector<NumberField>& fields) {
    for (const auto& f : fields) {
        auto value = in.number(f.kind == NumberField::Col);
        if (!value) return false;
        switch (f.kind) {
        case NumberField::Bool:
            *static_cast<bool*>(f.target) = *value != 0;
            break;
        case NumberField::Int:
            setIntAt(f.target, static_cast<int>(std::clamp<long long>(*value, f.low, f.high)));
            break;
        case NumberField::Choice:
            if (*value >= f.low && *value <= f.high) setIntAt(f.target, static_cast<int>(*value));
            break;
        case NumberField::Col:
            *static_cast<Colour*>(f.target) = static_cast<Colour>(*value) & ColourBits;
            break;
        }
    }
    return true;
}

constexpr std::size_t MaxFaceBytes = 255;

constexpr std::string_view indentWhileTypingKey = "indentWhileTyping";
constexpr std::string_view ocpIndentKey = "ocpIndent";
constexpr std::string_view lineNumbersKey = "lineNumbers";
constexpr std::string_view printHeaderKey = "printHeader";
constexpr std::string_view backgroundCheckKey = "backgroundCheck";

} // namespace

std::string formatPreferences(const AppSettings& settings) {
    AppSettings& s = const_cast<AppSettings&>(settings); // fields are only read here
    std::string out;
    for (const auto& f : fieldsBeforeFaces(s))
        writeField(out, f);
    out += s.inputFont.face.substr(0, MaxFaceBytes) + "\r\n";
    out += s.outputFont.face.substr(0, MaxFaceBytes) + "\r\n";
    for (const auto& f : fieldsAfterFaces(s))
        writeField(out, f);
    out += std::to_string(s.recentFiles.size()) + "\r\n";
    for (const auto& path : s.recentFiles)
        out += path + "\r\n";
    out += std::string(indentWhileTypingKey) + "=" + (s.indentWhileTyping ? "1" : "0") + "\r\n";
    out += std::string(ocpIndentKey) + "=" + (s.useOcpIndent ? "1" : "0") + "\r\n";
    out += std::string(lineNumbersKey) + "=" + (s.lineNumbers ? "1" : "0") + "\r\n";
    out += std::string(printHeaderKey) + "=" + (s.printHeader ? "1" : "0") + "\r\n";
    out += std::string(backgroundCheckKey) + "=" + (s.backgroundCheck ? "1" : "0") + "\r\n";
    return out;
}

void parsePreferences(std::string_view text, AppSettings& settings) {
    Scanner in(text);
    if (!readFields(in, fieldsBeforeFaces(settings))) {
        settings.inputFont.face.clear();
        settings.outputFont.face.clear();
        return;
    }
    in.endOfLine();
    settings.inputFont.face = in.line(MaxFaceBytes);
    settings.outputFont.face = in.line(MaxFaceBytes);
    if (!readFields(in, fieldsAfterFaces(settings))) return;
    auto count = in.number(false);
    if (!count) return;
    in.endOfLine();
    for (long long i = 0; i < std::min<long long>(*count, MaxRecentFiles) && !in.atEnd(); ++i)
        settings.recentFiles.push_back(in.line(std::string::npos));
    // The named lines; a name this version does not know is skipped.
    while (!in.atEnd()) {
        const std::string line = in.line(std::string::npos);
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string_view name = std::string_view(line).substr(0, equals);
        const std::string_view value = std::string_view(line).substr(equals + 1);
        if (name == indentWhileTypingKey && (value == "0" || value == "1"))
            settings.indentWhileTyping = value == "1";
        if (name == ocpIndentKey && (value == "0" || value == "1"))
            settings.useOcpIndent = value == "1";
        if (name == lineNumbersKey && (value == "0" || value == "1"))
            settings.lineNumbers = value == "1";
        if (name == printHeaderKey && (value == "0" || value == "1"))
            settings.printHeader = value == "1";
        if (name == backgroundCheckKey && (value == "0" || value == "1"))
            settings.backgroundCheck = value == "1";
    }
}

bool readPreferencesFile(const std::string& path, AppSettings& settings) {
    // Only a plain file of modest size: a pipe or a device in its place must
    // neither hang the start nor fill the memory.
    constexpr std::size_t MaxPreferencesBytes = 1 << 20;
    std::string content;
    if (!readRegularFile(path, content, MaxPreferencesBytes)) return false;
    parsePreferences(content, settings);
    return true;
}

bool writePreferencesFile(const std::string& path, const AppSettings& settings) {
    // Written beside the file and then renamed over it, so that a full disk or
    // a crash in the middle never leaves a truncated preferences file. The
    // recent paths are nobody else's business: owner-only. A file that holds
    // these very preferences already is left alone: the program writes them
    // after many commands and at every start, most often unchanged, and each
    // write waits for the disk twice.
    const std::string text = formatPreferences(settings);
    if (holdsOwnerOnly(path, text)) return true;
    return bool(writeFileSafely(path, text, WriteOptions::ownerOnly(path + ".tmp")));
}

std::string preferencesFileName() {
    return "Ombrexa7_2.txt";
}

void noteRecentPath(std::vector<std::string>& recent, const std::string& path, bool remove) {
    // One path per line in the file: a path holding a line break would break
    // the list, so it stays out of it.
    if (!remove && path.find_first_of("\r\n") != std::string::npos) return;
    auto it = std::find(recent.begin(), recent.end(), path);
    if (it != recent.end()) {
        recent.erase(it);
    } else if (!remove && recent.size() >= MaxRecentFiles) {
        recent.pop_back();
    }
    if (!remove) recent.insert(recent.begin(), path);
}

ScreenRect clampFrameRect(ScreenRect saved, ScreenRect screen) {
    constexpr int smallest = 200;
    const auto clamp = [](long long v, long long low, long long high) {
        return int(std::max(low, std::min(v, high)));
    };
    ScreenRect r;
    r.width = clamp(saved.width, std::min(smallest, screen.width), screen.width);
    r.height = clamp(saved.height, std::min(smallest, screen.height), screen.height);
    r.x = clamp(saved.x, screen.x, (long long)screen.x + screen.width - r.width);
    r.y = clamp(saved.y, screen.y, (long long)screen.y + screen.height - r.height);
    return r;
}

} // namespace ombrexa
