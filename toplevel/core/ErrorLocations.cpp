#include "toplevel/core/ErrorLocations.h"

#include "toplevel/core/OutputDecoding.h"
#include "toplevel/core/PhraseProtocol.h"

#include <algorithm>
#include <iterator>

namespace ombrexa {

namespace {

bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

std::vector<std::u16string_view> splitLines(std::u16string_view text) {
    std::vector<std::u16string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\n' && text[i] != u'\r') continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::u16string_view trimLeft(std::u16string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    return s;
}

std::u16string_view trimRight(std::u16string_view s) {
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The line without the prompts the toplevel wrote before it: the answer's
// next message follows the prompt on its line ("# Line 1, ...", "#Entrée ...").
std::u16string_view afterPrompts(std::u16string_view line) {
    line = trimLeft(line);
    while (!line.empty() && line.front() == u'#')
        line = trimLeft(line.substr(1));
    return line;
}

// Reads a header such as "Lines 2-4, characters 6-9:" piece by piece.
class Reader {
  public:
    explicit Reader(std::u16string_view text) : text(text) {}

    bool literal(std::u16string_view word) {
        if (text.substr(i, word.size()) != word) return false;
        i += word.size();
        return true;
    }
    bool number(std::size_t& value) {
        const std::size_t start = i;
        value = 0;
        while (i < text.size() && isDigit(text[i]) && i - start < 9)
            value = value * 10 + (text[i++] - u'0');
        return i > start;
    }
    bool range(std::size_t& first, std::size_t& last) {
        return number(first) && literal(u"-") && number(last);
    }
    bool atEnd() const { return trimRight(text.substr(i)).empty(); }

  private:
    std::u16string_view text;
    std::size_t i = 0;
};

// OCaml's location header; fills the lines and columns of message.
bool readOCamlHeader(std::u16string_view line, LocatedMessage& message) {
    Reader reader(line);
    std::size_t first = 0, last = 0, start = 0, end = 0;
    if (reader.literal(u"File \"//toplevel//\", ")) {
        if (reader.literal(u"line ")) {
            if (!reader.number(first)) return false;
            last = first;
        } else if (!(reader.literal(u"lines ") && reader.range(first, last))) {
            return false;
        }
        if (!(reader.literal(u", characters ") && reader.range(start, end))) return false;
    } else if (reader.literal(u"Line ")) {
        if (!reader.number(first)) return false;
        last = first;
        if (!(reader.literal(u", characters ") && reader.range(start, end))) return false;
    } else if (reader.literal(u"Lines ")) {
        if (!(reader.range(first, last) && reader.literal(u", characters ") &&
              reader.range(start, end)))
            return false;
    } else if (reader.literal(u"Characters ")) {
        if (!reader.range(start, end)) return false;
    } else {
        return false;
    }
    if (!reader.literal(u":") || !reader.atEnd()) return false;
    if (first > last || (first == last && start > end)) return false;
    message.firstLine = static_cast<int>(first);
    message.lastLine = static_cast<int>(last);
    message.startColumn = start;
    message.endColumn = end;
    return true;
}

bool isCamlLightHeader(std::u16string_view line) {
    line = trimRight(line);
    return line == u"Entrée interactive:" || line == u"Toplevel input:";
}

bool isHeader(std::u16string_view line) {
    LocatedMessage unused;
    const std::u16string_view stripped = afterPrompts(line);
    return isCamlLightHeader(stripped) || readOCamlHeader(stripped, unused);
}

// "3 | text": OCaml's echo of a faulty line; the text goes to echoed.
bool readOCamlEcho(std::u16string_view line, std::u16string_view& echoed) {
    std::size_t i = 0;
    while (i < line.size() && line[i] == u' ')
        ++i;
    const std::size_t digits = i;
    while (i < line.size() && isDigit(line[i]))
        ++i;
    if (i == digits || line.substr(i, 2) != u" |") return false;
    i += 2;
    if (i < line.size() && line[i] == u' ') ++i;
    echoed = line.substr(i);
    return true;
}

bool isCaretLine(std::u16string_view line) {
    line = trimRight(trimLeft(line));
    return !line.empty() &&
           std::all_of(line.begin(), line.end(), [](char16_t c) { return c == u'^'; });
}

bool startsWith(std::u16string_view s, std::u16string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// A line that ends the message lines: nothing, the prompt, or the next message.
bool endsMessage(std::u16string_view line) {
    return trimRight(line).empty() || line.front() == u'#' || isHeader(line);
}

// The first line of what OCaml answers after a warning: a value, a type, a
// module, an exception raised...
bool startsAnswer(std::u16string_view line) {
    static constexpr std::u16string_view starts[] = {
        u"val ",    u"- : ",      u"type ",     u"exception ",  u"module ",
        u"class ",  u"external ", u"Exception:", u"Uncaught exception",
    };
    return std::any_of(std::begin(starts), std::end(starts),
                       [line](std::u16string_view start) { return startsWith(line, start); });
}

void addLine(std::u16string& text, std::u16string_view line) {
    if (!text.empty()) text += u'\n';
    text += trimRight(trimLeft(line));
}

// From the header at lines[at]: the echo, the carets and the message. Answers
// the line after the message, or `at` + 1 when no message could be read.
std::size_t readOCamlMessage(const std::vector<std::u16string_view>& lines, std::size_t at,
                             LocatedMessage& message, bool& complete) {
    complete = false;
    std::size_t i = at + 1;
    for (; i < lines.size(); ++i) {
        std::u16string_view echoed;
        if (readOCamlEcho(lines[i], echoed)) {
            message.echoed.emplace_back(echoed);
            continue;
        }
        if (isCaretLine(lines[i])) continue;
        break;
    }
    if (i == lines.size()) return at + 1;
    const std::u16string_view first = lines[i];
    if (startsWith(first, u"Error"))
        message.severity = MessageSeverity::Error;
    else if (startsWith(first, u"Warning") || startsWith(first, u"Alert"))
        message.severity = MessageSeverity::Warning;
    else
        return at + 1;
    addLine(message.text, first);
    // The message goes on over the lines that follow ("Hint: Did you mean
    // length?", a warning's example of an unmatched case) up to the prompt or
    // the next message; a warning also ends where the answer begins.
    const bool warning = message.severity == MessageSeverity::Warning;
    for (++i; i < lines.size() && !endsMessage(lines[i]); ++i) {
        if (warning && startsAnswer(lines[i])) break;
        addLine(message.text, lines[i]);
    }
    // The faulty lines are checked only when they are whole (one line, no dots).
    if (message.firstLine != message.lastLine) message.echoed.clear();
    complete = true;
    return i;
}

// The same for Caml Light's header.
std::size_t readCamlLightMessage(const std::vector<std::u16string_view>& lines, std::size_t at,
                                 LocatedMessage& message, bool& complete) {
    complete = false;
    std::vector<std::u16string_view> shown;
    std::size_t i = at + 1;
    for (; i < lines.size() && !lines[i].empty() && lines[i].front() == u'>'; ++i)
        shown.push_back(lines[i].substr(1));
    if (shown.empty()) return at + 1;

    if (shown.size() >= 2 && isCaretLine(shown.back())) {
        // One faulty line and the carets under it.
        const std::u16string_view carets = shown.back();
        if (shown.size() != 2) return at + 1;
        message.echoed.emplace_back(shown[0]);
        message.startColumn = carets.find(u'^');
        message.endColumn = carets.find_last_of(u'^') + 1;
    } else if (shown.size() >= 2) {
        // Several lines: dots before the span on the first, ".." after it on the last.
        std::u16string_view head = shown.front();
        std::size_t dots = 0;
        while (dots < head.size() && head[dots] == u'.')
            ++dots;
        std::u16string_view tail = shown.back();
        if (tail.size() < 2 || tail.substr(tail.size() - 2) != u"..") return at + 1;
        tail.remove_suffix(2);
        message.startColumn = dots;
        message.echoed.emplace_back(head.substr(dots));
        for (std::size_t k = 1; k + 1 < shown.size(); ++k)
            message.echoed.emplace_back(shown[k]);
        message.echoed.emplace_back(tail);
        message.endColumn = tail.size();
    } else {
        return at + 1;
    }

    if (i == lines.size() || endsMessage(lines[i]) || lines[i].front() == u'>') return at + 1;
    const std::u16string_view first = lines[i];
    const bool warning = startsWith(first, u"Attention") || startsWith(first, u"Warning");
    message.severity = warning ? MessageSeverity::Warning : MessageSeverity::Error;
    addLine(message.text, first);
    ++i;
    // A warning takes one line: the answer follows it. An error goes on to the prompt.
    if (!warning)
        for (; i < lines.size() && !endsMessage(lines[i]); ++i)
            addLine(message.text, lines[i]);
    complete = true;
    return i;
}

// Where each line of the bytes begins, and one more entry: the end.
std::vector<std::size_t> lineStarts(std::string_view bytes) {
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n') starts.push_back(i + 1);
    if (starts.back() != bytes.size() || bytes.empty()) starts.push_back(bytes.size());
    return starts;
}

struct PhraseLines {
    std::string_view bytes;
    std::vector<std::size_t> starts;

    explicit PhraseLines(std::string_view bytes) : bytes(bytes), starts(lineStarts(bytes)) {}

    std::size_t count() const { return starts.size() - 1; }
    // Line k (0-based) without its line feed.
    std::string_view line(std::size_t k) const {
        std::size_t end = starts[k + 1];
        if (end > starts[k] && bytes[end - 1] == '\n') --end;
        return bytes.substr(starts[k], end - starts[k]);
    }
    std::u16string text(std::size_t k) const { return decodeToplevelOutput(line(k)); }
};

// Bytes at the start of `line` that show as `shown`, or nothing.
std::optional<std::size_t> bytesShowing(std::string_view line, std::u16string_view shown) {
    for (std::size_t n = std::min(shown.size(), line.size()); n <= line.size(); ++n)
        if (decodeToplevelOutput(line.substr(0, n)) == shown) return n;
    return std::nullopt;
}

// The 0-based line where the echoed lines stand in the phrase, the first from
// startColumn on; the search starts at line `from`.
std::optional<std::size_t> findEchoed(const PhraseLines& lines, const LocatedMessage& message,
                                      std::size_t from) {
    const std::size_t n = message.echoed.size();
    for (std::size_t k = from; k + n <= lines.count(); ++k) {
        const std::string_view head = lines.line(k);
        if (n == 1) {
            if (lines.text(k) == message.echoed[0]) return k;
            continue;
        }
        if (head.size() < message.startColumn ||
            decodeToplevelOutput(head.substr(message.startColumn)) != message.echoed[0])
            continue;
        bool match = true;
        for (std::size_t j = 1; j + 1 < n && match; ++j)
            match = lines.text(k + j) == message.echoed[j];
        if (match && bytesShowing(lines.line(k + n - 1), message.echoed[n - 1])) return k;
    }
    return std::nullopt;
}

using ByteSpan = std::pair<std::size_t, std::size_t>;

std::optional<ByteSpan> checkedSpan(const PhraseLines& lines, std::size_t start, std::size_t end) {
    if (start > end || end > lines.bytes.size()) return std::nullopt;
    return ByteSpan{start, end};
}

std::optional<ByteSpan> locateByLines(const LocatedMessage& message, const PhraseLines& lines) {
    std::size_t first = static_cast<std::size_t>(message.firstLine) - 1;
    std::size_t last = static_cast<std::size_t>(message.lastLine) - 1;
    // A line number that does not show the echoed line is corrected by it, so
    // that a toplevel counting lines another way still marks the right ones.
    if (message.echoed.size() == 1 &&
        (first >= lines.count() || lines.text(first) != message.echoed[0])) {
        if (const auto found = findEchoed(lines, message, 0)) first = last = *found;
    }
    if (last >= lines.count()) return std::nullopt;
    const std::size_t start = lines.starts[first] + message.startColumn;
    const std::size_t end = lines.starts[last] + message.endColumn;
    if (message.startColumn > lines.line(first).size() ||
        message.endColumn > lines.line(last).size() + 1)
        return std::nullopt;
    return checkedSpan(lines, start, end);
}

} // namespace

std::vector<LocatedMessage> parseLocatedMessages(std::u16string_view answer) {
    const std::vector<std::u16string_view> lines = splitLines(answer);
    std::vector<LocatedMessage> messages;
    for (std::size_t i = 0; i < lines.size();) {
        const std::u16string_view line = afterPrompts(lines[i]);
        LocatedMessage message;
        bool complete = false;
        std::size_t next = i + 1;
        if (isCamlLightHeader(line))
            next = readCamlLightMessage(lines, i, message, complete);
        else if (readOCamlHeader(line, message))
            next = readOCamlMessage(lines, i, message, complete);
        if (complete) {
            message.firstAnswerLine = i;
            message.endAnswerLine = next;
            messages.push_back(std::move(message));
        }
        i = next;
    }
    return messages;
}

std::optional<std::pair<std::size_t, std::size_t>> locateInPhrase(const LocatedMessage& message,
                                                                  std::string_view bytes) {
    const PhraseLines lines(bytes);
    if (message.firstLine > 0) return locateByLines(message, lines);
    if (message.echoed.empty()) return checkedSpan(lines, message.startColumn, message.endColumn);

    const auto k = findEchoed(lines, message, 0);
    if (!k) return std::nullopt;
    const std::size_t n = message.echoed.size();
    const std::size_t start = lines.starts[*k] + message.startColumn;
    if (n == 1) return checkedSpan(lines, start, lines.starts[*k] + message.endColumn);
    const std::size_t lastLine = *k + n - 1;
    const auto endBytes = bytesShowing(lines.line(lastLine), message.echoed[n - 1]);
    return checkedSpan(lines, start, lines.starts[lastLine] + *endBytes);
}

namespace {

// Units of the character that starts at phrase[unit]: one UTF-8 sequence with
// Scintilla's byte units, a surrogate pair or one unit otherwise.
std::size_t characterUnits(std::u16string_view phrase, std::size_t unit, bool scintillaBytes) {
    const unsigned lead = phrase[unit] & 0xFF;
    std::size_t length = 1;
    if (scintillaBytes)
        length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    else if (phrase[unit] >= 0xD800 && phrase[unit] <= 0xDBFF)
        length = 2;
    return std::min(length, phrase.size() - unit);
}

} // namespace

WrittenPhrase writePhrase(std::u16string_view phrase, const std::vector<std::size_t>& origins,
                          bool scintillaBytes) {
    WrittenPhrase written;
    std::vector<std::size_t> unitOfByte;
    written.bytes = tabsToSpaces(encodeForToplevel(phrase, scintillaBytes, &unitOfByte));
    if (origins.size() != phrase.size()) return written;
    written.origin.reserve(unitOfByte.size());
    written.originEnd.reserve(unitOfByte.size());
    for (const std::size_t unit : unitOfByte) {
        const std::size_t units = characterUnits(phrase, unit, scintillaBytes);
        written.origin.push_back(origins[unit]);
        written.originEnd.push_back(origins[unit + units - 1] + 1);
    }
    return written;
}

std::optional<std::pair<std::size_t, std::size_t>> textSpanOf(const WrittenPhrase& phrase,
                                                              std::size_t start, std::size_t end) {
    const std::size_t size = phrase.origin.size();
    if (size == 0 || start > end || end > size) return std::nullopt;
    if (start == size) start = size - 1;
    if (end <= start) end = start + 1;
    return std::pair{phrase.origin[start],
                     std::max(phrase.originEnd[end - 1], phrase.origin[start])};
}

} // namespace ombrexa
