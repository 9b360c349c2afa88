#include "toplevel/core/PhraseProtocol.h"

#include "base/TextCodec.h"
#include "base/Unicode.h"

#include <algorithm>
#include <cstddef>

namespace ombrexa {

namespace {

bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// True when text[i] opens a character literal: one character between two apostrophes or
// two backquotes.
template <typename Char> bool isCharacterLiteral(std::basic_string_view<Char> text, std::size_t i) {
    const Char c = text[i];
    return (c == '\'' || c == '`') && i + 2 < text.size() && text[i + 2] == c;
}

// Follows a string literal one character at a time; `inString` drops when it closes.
struct StringState {
    bool inString = false;
    bool escape = false;

    template <typename Char> void step(Char c) {
        if (escape)
            escape = false;
        else if (c == '\\')
            escape = true;
        else if (c == '"')
            inString = false;
    }
};

// Removes comments while it checks them; see checkPhrases. Reads and gives
// units of either width. The text is stripped where it stands: what is kept
// never runs ahead of what is read, so that a large text is not held twice.
template <typename Char> class CommentStripper {
  public:
    using View = std::basic_string_view<Char>;

    CommentStripper(std::basic_string<Char> owned, OffsetMap* kept)
        : buffer(std::move(owned)), text(buffer), kept(kept) {}

    // -1 when the text is sound, else checkPhrases' message.
    int run() {
        while (i < text.size()) {
            if (string.inString) {
                keep(1);
                string.step(text[i - 1]);
                continue;
            }
            if (!stepOutsideString()) return 1;
        }
        if (depth > 0) return string.inString ? 2 : 0;
        if (string.inString) return 3;
        if (keptZero) return 4;
        return -1;
    }

    // The text without its comments, once run() found it sound.
    std::basic_string<Char> take() {
        buffer.resize(written);
        return std::move(buffer);
    }

  private:
    // Moves n characters on, copying them to the result when outside comments.
    void keep(std::size_t n) {
        if (depth == 0) {
            const View units = text.substr(i, n);
            keptZero = keptZero || units.find(Char(0)) != View::npos;
            // written <= i: the units move back, if at all, over units already read.
            if (written != i) std::copy(units.begin(), units.end(), buffer.begin() + written);
            written += units.size();
            if (kept)
                for (std::size_t k = 0; k < n; ++k)
                    kept->push(i + k);
        }
        i += n;
    }

    // One lexical step outside strings; false on a "*)" with no comment open.
    bool stepOutsideString() {
        const Char c = text[i];
        const Char next = i + 1 < text.size() ? text[i + 1] : Char(0);
        if (isCharacterLiteral(text, i)) {
            keep(3);
        } else if (c == '"') {
            string.inString = true;
            keep(1);
        } else if (c == '(' && next == '*') {
            if (depth == 0) startsLine = written == 0 || buffer[written - 1] == '\n';
            ++depth;
            ++i; // the "*" is looked at again: in "(*)" it also closes the comment
        } else if (c == '*' && next == ')') {
            if (depth == 0) return false;
            --depth;
            i += 2;
            if (depth == 0 && startsLine && i < text.size() && text[i] == '\n') ++i;
        } else {
            keep(1);
        }
        return true;
    }

    std::basic_string<Char> buffer;
    View text; // the whole of buffer as it was given
    OffsetMap* kept;
    std::size_t written = 0; // the units kept, at the start of buffer
    std::size_t i = 0;
    StringState string;
    unsigned depth = 0;
    bool startsLine = false; // the outermost open comment began the text or a line
    // The toplevel's input ends a phrase at a zero byte: the rest would never
    // reach it, and the toplevel would wait for the end of the phrase forever.
    bool keptZero = false;
};

void appendUtf8(std::string& bytes, std::u16string_view character) {
    bytes += utf16ToUtf8(character);
}

// For each unit of `decoded` (the lenient UTF-8 decoding of the byte units of
// `units`), the index in `units` of the byte its character began at.
std::vector<std::size_t> sourceUnits(std::u16string_view units, std::u16string_view decoded) {
    std::vector<std::size_t> from;
    from.reserve(decoded.size());
    std::size_t at = 0;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const bool pair = decoded[i] >= 0xD800 && decoded[i] <= 0xDBFF && i + 1 < decoded.size();
        const std::u16string_view character = decoded.substr(i, pair ? 2 : 1);
        from.push_back(at);
        if (pair) {
            from.push_back(at);
            ++i;
        }
        // A malformed byte was decoded alone as U+FFFD; U+FFFD written out takes three.
        std::size_t length = utf16ToUtf8(character).size();
        if (character == u"\uFFFD" && narrowUnits(units.substr(at, 3)) != "\xEF\xBF\xBD")
            length = 1;
        at += length;
    }
    return from;
}

// Every CR LF and lone CR as one LF; origin.at(i) is the index in text of unit i.
template <typename Char>
std::basic_string<Char> toLfTracked(std::basic_string_view<Char> text, OffsetMap& origin) {
    std::basic_string<Char> out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        origin.push(i);
        if (text[i] != '\r') {
            out.push_back(text[i]);
            continue;
        }
        out.push_back('\n');
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return out;
}

} // namespace

std::u16string trimBlanks(std::u16string_view text) {
    std::size_t first = 0, last = text.size();
    while (first < last && isBlank(text[first]))
        ++first;
    while (last > first && isBlank(text[last - 1]))
        --last;
    return std::u16string(text.substr(first, last - first));
}

std::u16string toLf(std::u16string_view text) {
    return convertLineEnds(text, TextEncoding::Unix);
}

int countLf(std::u16string_view text) {
    int count = 0;
    for (char16_t c : text)
        if (c == u'\n') ++count;
    return count;
}

int continuationPromptSpaces(std::u16string_view text) {
    const int lineEnds = countLf(text) - (text.ends_with(u'\n') ? 1 : 0);
    return 2 * lineEnds;
}

CheckResult checkPhrases(std::u16string_view lfText, OffsetMap* kept) {
    if (kept) *kept = OffsetMap();
    CommentStripper<char16_t> stripper(std::u16string(lfText), kept);
    const int message = stripper.run();
    if (message >= 0) return {message, {}};
    return {-1, stripper.take()};
}

const char16_t* checkMessage(int message) {
    static const char16_t* const messages[] = {
        u"Commentaire inachevé",
        u"Marque de fin de commentaire inattendue",
        u"Chaîne inachevée dans un commentaire",
        u"Chaîne inachevée",
        u"Caractère nul dans le texte",
    };
    if (message < 0 || message > 4) return nullptr;
    return messages[message];
}

namespace {

// Calls `cut` with the position just after each ";;" standing outside strings
// and character literals, from `from` on, until it returns false: where
// splitPhrases cuts.
template <typename Char, typename Cut>
void forEachPhraseEnd(std::basic_string_view<Char> checkedText, Cut cut, std::size_t from = 0) {
    StringState string;
    bool semicolon = false;
    for (std::size_t i = from; i < checkedText.size();) {
        const Char c = checkedText[i];
        if (string.inString) {
            string.step(c);
            ++i;
            continue;
        }
        if (isCharacterLiteral(checkedText, i)) {
            semicolon = false;
            i += 3;
            continue;
        }
        ++i;
        if (c != ';') {
            semicolon = false;
            if (c == '"') string.inString = true;
            continue;
        }
        semicolon = !semicolon;
        if (!semicolon && !cut(i)) return;
    }
}

} // namespace

std::vector<std::u16string> splitPhrases(std::u16string_view checkedText) {
    std::vector<std::u16string> pieces;
    std::size_t pieceStart = 0;
    forEachPhraseEnd(checkedText, [&](std::size_t end) {
        std::u16string piece(checkedText.substr(pieceStart, end - pieceStart));
        piece.push_back(u'\n');
        pieces.push_back(std::move(piece));
        pieceStart = end;
        return true;
    });
    return pieces;
}

std::string encodeForToplevel(std::u16string_view text, bool scintillaBytes,
                              std::vector<std::size_t>* unitOfByte) {
    std::u16string decoded;
    std::vector<std::size_t> decodedFrom;
    if (scintillaBytes) {
        decoded = utf8ToUtf16(narrowUnits(text));
        if (unitOfByte) decodedFrom = sourceUnits(text, decoded);
        text = decoded;
    }
    std::string bytes;
    bytes.reserve(text.size());
    // Notes where the bytes added since the last call came from.
    const auto noteOrigin = [&](std::size_t i) {
        if (!unitOfByte) return;
        const std::size_t unit = scintillaBytes ? decodedFrom[i] : i;
        unitOfByte->resize(bytes.size(), unit);
    };
    if (unitOfByte) unitOfByte->clear();
    bool inString = false, escape = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == 0) break;
        if (c == u'"') {
            if (!(inString && escape)) inString = !inString;
            escape = false;
            bytes.push_back('"');
            noteOrigin(i);
            continue;
        }
        if (c == u'\\') {
            if (inString) escape = !escape;
            bytes.push_back('\\');
            noteOrigin(i);
            continue;
        }
        escape = false;
        const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() &&
                          text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        if (c >= 0x80 && inString) {
            appendUtf8(bytes, text.substr(i, pair ? 2 : 1));
        } else {
            // Outside strings the toplevel reads Latin-1. A character beyond it cannot be
            // sent; its low byte could be a zero that would cut the phrase short, or another
            // letter, so it goes as '?' and the toplevel reports it.
            bytes.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
        }
        noteOrigin(i);
        if (pair) ++i;
    }
    return bytes;
}

std::string tabsToSpaces(std::string_view bytes) {
    std::string out(bytes);
    bool inString = false;
    bool lineStart = false;
    for (char& b : out) {
        if (lineStart && (b == ' ' || b == '\t')) {
            b = ' ';
            continue;
        }
        lineStart = false;
        if (b == '"')
            inString = !inString;
        else if (b == '\n' && !inString)
            lineStart = true;
    }
    return out;
}

void OffsetMap::push(std::size_t offset) {
    if (runs.empty() || offset != runs.back().offset + (count - runs.back().position))
        runs.push_back({count, offset});
    ++count;
}

std::size_t OffsetMap::at(std::size_t position) const {
    // The last run starting at or before position.
    auto run = std::upper_bound(runs.begin(), runs.end(), position,
                                [](std::size_t p, const Run& r) { return p < r.position; });
    --run;
    return run->offset + (position - run->position);
}

void OffsetMap::truncate(std::size_t size) {
    if (size >= count) return;
    while (!runs.empty() && runs.back().position >= size)
        runs.pop_back();
    count = size;
}

template <typename Char> void PhraseCuts::noteUnits(std::basic_string_view<Char> checked) {
    phrases = 0;
    starts.clear();
    starts.reserve(1);
    starts.push_back(0);
    forEachPhraseEnd(checked, [&](std::size_t end) {
        if (++phrases % stride == 0) starts.push_back(end);
        return true;
    });
    // A start noted after the last phrase starts none.
    if (phrases % stride == 0) starts.truncate(phrases / stride);
}

void PhraseCuts::note(std::string_view checked) {
    noteUnits(checked);
}

void PhraseCuts::note(std::u16string_view checked) {
    noteUnits(checked);
}

template <typename Char>
std::pair<std::size_t, std::size_t> PhraseCuts::spanIn(std::basic_string_view<Char> checked,
                                                       std::size_t k) const {
    std::size_t start = std::size_t(starts[k / stride]), end = start;
    std::size_t skipped = k % stride;
    forEachPhraseEnd(
        checked,
        [&](std::size_t cut) {
            end = cut;
            if (skipped == 0) return false;
            --skipped;
            start = cut;
            return true;
        },
        start);
    return {start, end};
}

std::pair<std::size_t, std::size_t> PhraseCuts::span(std::string_view checked,
                                                     std::size_t k) const {
    return spanIn(checked, k);
}

std::pair<std::size_t, std::size_t> PhraseCuts::span(std::u16string_view checked,
                                                     std::size_t k) const {
    return spanIn(checked, k);
}

void PhraseCuts::truncate(std::size_t n) {
    if (n >= phrases) return;
    phrases = n;
    starts.truncate((n + stride - 1) / stride);
}

std::u16string QueuedPhrases::phrase(std::size_t k) const {
    std::u16string piece;
    text.read([&](auto units) {
        const auto [start, end] = cuts.span(units, k);
        const auto part = units.substr(start, end - start);
        piece.reserve(part.size() + 1);
        for (const auto unit : part)
            piece.push_back(PaneUnits::unitOf(unit));
    });
    piece.push_back(u'\n');
    return piece;
}

std::vector<std::size_t> QueuedPhrases::phraseOrigins(std::size_t k) const {
    const auto [start, end] = span(k);
    std::vector<std::size_t> origin;
    origin.reserve(end - start + 1);
    for (std::size_t i = start; i < end; ++i)
        origin.push_back(origins.at(i));
    // The appended line feed stands just after the ";;".
    origin.push_back(origin.empty() ? 0 : origin.back() + 1);
    return origin;
}

namespace {

template <typename Char> QueuedPhrases queueUnits(std::basic_string<Char> text) {
    QueuedPhrases queued;
    // The pane's own text has no CR with the Scintilla control; the text-edit
    // control's lone CR become LF one for one.
    OffsetMap lfOrigin, kept;
    const bool lineEndsAsTheyAre = text.find(Char('\r')) == text.npos;
    if (!lineEndsAsTheyAre) text = toLfTracked(std::basic_string_view<Char>(text), lfOrigin);
    CommentStripper<Char> stripper(std::move(text), &kept);
    queued.message = stripper.run();
    if (queued.message >= 0) return queued;
    std::basic_string<Char> checked = stripper.take();

    std::size_t used = 0;
    forEachPhraseEnd(std::basic_string_view<Char>(checked), [&](std::size_t end) {
        used = end;
        return true;
    });
    // Text after the last ";;" is no phrase. What is left over is given back
    // unless it is little: giving it back copies the text.
    checked.resize(used);
    if (checked.capacity() - used > used / 16) checked.shrink_to_fit();
    queued.cuts.note(std::basic_string_view<Char>(checked));
    if (lineEndsAsTheyAre) {
        kept.truncate(used);
        queued.origins = std::move(kept);
    } else {
        for (std::size_t i = 0; i < used; ++i)
            queued.origins.push(lfOrigin.at(kept.at(i)));
    }
    if constexpr (sizeof(Char) == 1)
        queued.text = PaneUnits::fromBytes(std::move(checked));
    else
        queued.text = PaneUnits(std::move(checked));
    return queued;
}

} // namespace

QueuedPhrases queuePhrases(const PaneUnits& text) {
    return text.read([](auto units) {
        return queueUnits(std::basic_string<typename decltype(units)::value_type>(units));
    });
}

QueuedPhrases queuePhrases(PaneUnits&& text) {
    return text.isNarrow() ? queueUnits(text.takeBytes()) : queueUnits(text.takeUnits());
}

} // namespace ombrexa
