#include "toplevel/core/PhraseProtocol.h"

#include "panes/core/TextCodec.h"
#include "platform/core/Unicode.h"

#include <algorithm>
#include <cstddef>

namespace {

bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// True when text[i] opens a character literal: one character between two apostrophes or
// two backquotes.
bool isCharacterLiteral(std::u16string_view text, std::size_t i) {
    const char16_t c = text[i];
    return (c == u'\'' || c == u'`') && i + 2 < text.size() && text[i + 2] == c;
}

// Follows a string literal one character at a time; `inString` drops when it closes.
struct StringState {
    bool inString = false;
    bool escape = false;

    void step(char16_t c) {
        if (escape)
            escape = false;
        else if (c == u'\\')
            escape = true;
        else if (c == u'"')
            inString = false;
    }
};

// Removes comments while it checks them; see checkPhrases.
class CommentStripper {
  public:
    CommentStripper(std::u16string_view text, OffsetMap* kept) : text(text), kept(kept) {
        out.reserve(text.size());
    }

    CheckResult run() {
        while (i < text.size()) {
            if (string.inString) {
                keep(1);
                string.step(text[i - 1]);
                continue;
            }
            if (!stepOutsideString()) return {1, {}};
        }
        if (depth > 0) return {string.inString ? 2 : 0, {}};
        if (string.inString) return {3, {}};
        return {-1, std::move(out)};
    }

  private:
    // Moves n characters on, copying them to the result when outside comments.
    void keep(std::size_t n) {
        if (depth == 0) {
            out.append(text.substr(i, n));
            if (kept)
                for (std::size_t k = 0; k < n; ++k)
                    kept->push(i + k);
        }
        i += n;
    }

    // One lexical step outside strings; false on a "*)" with no comment open.
    bool stepOutsideString() {
        const char16_t c = text[i];
        const char16_t next = i + 1 < text.size() ? text[i + 1] : u'\0';
        if (isCharacterLiteral(text, i)) {
            keep(3);
        } else if (c == u'"') {
            string.inString = true;
            keep(1);
        } else if (c == u'(' && next == u'*') {
            if (depth == 0) startsLine = out.empty() || out.back() == u'\n';
            ++depth;
            ++i; // the "*" is looked at again: in "(*)" it also closes the comment
        } else if (c == u'*' && next == u')') {
            if (depth == 0) return false;
            --depth;
            i += 2;
            if (depth == 0 && startsLine && i < text.size() && text[i] == u'\n') ++i;
        } else {
            keep(1);
        }
        return true;
    }

    std::u16string_view text;
    OffsetMap* kept;
    std::u16string out;
    std::size_t i = 0;
    StringState string;
    unsigned depth = 0;
    bool startsLine = false; // the outermost open comment began the text or a line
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
std::u16string toLfTracked(std::u16string_view text, OffsetMap& origin) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        origin.push(i);
        if (text[i] != u'\r') {
            out.push_back(text[i]);
            continue;
        }
        out.push_back(u'\n');
        if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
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
    return convertLineEnds(text, Unix);
}

int countLf(std::u16string_view text) {
    int count = 0;
    for (char16_t c : text)
        if (c == u'\n') ++count;
    return count;
}

CheckResult checkPhrases(std::u16string_view lfText, OffsetMap* kept) {
    if (kept) *kept = OffsetMap();
    return CommentStripper(lfText, kept).run();
}

const char16_t* checkMessage(int message) {
    static const char16_t* const messages[] = {
        u"Commentaire inachevé",
        u"Marque de fin de commentaire inattendue",
        u"Chaîne inachevée dans un commentaire",
        u"Chaîne inachevée",
    };
    if (message < 0 || message > 3) return nullptr;
    return messages[message];
}

namespace {

// Where splitPhrases cuts: just after each ";;" outside strings and character literals.
std::vector<std::size_t> phraseEnds(std::u16string_view checkedText) {
    std::vector<std::size_t> ends;
    StringState string;
    bool semicolon = false;
    for (std::size_t i = 0; i < checkedText.size();) {
        const char16_t c = checkedText[i];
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
        if (c != u';') {
            semicolon = false;
            if (c == u'"') string.inString = true;
            continue;
        }
        semicolon = !semicolon;
        if (!semicolon) ends.push_back(i);
    }
    return ends;
}

} // namespace

std::vector<std::u16string> splitPhrases(std::u16string_view checkedText) {
    std::vector<std::u16string> pieces;
    std::size_t pieceStart = 0;
    for (const std::size_t end : phraseEnds(checkedText)) {
        std::u16string piece(checkedText.substr(pieceStart, end - pieceStart));
        piece.push_back(u'\n');
        pieces.push_back(std::move(piece));
        pieceStart = end;
    }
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

std::u16string QueuedPhrases::phrase(std::size_t k) const {
    std::u16string piece = text.substr(start(k), end(k) - start(k));
    piece.push_back(u'\n');
    return piece;
}

std::vector<std::size_t> QueuedPhrases::phraseOrigins(std::size_t k) const {
    std::vector<std::size_t> origin;
    origin.reserve(end(k) - start(k) + 1);
    for (std::size_t i = start(k); i < end(k); ++i)
        origin.push_back(origins.at(i));
    // The appended line feed stands just after the ";;".
    origin.push_back(origin.empty() ? 0 : origin.back() + 1);
    return origin;
}

QueuedPhrases queuePhrases(std::u16string_view text) {
    QueuedPhrases queued;
    OffsetMap lfOrigin, kept;
    CheckResult checked;
    {
        const std::u16string lf = toLfTracked(text, lfOrigin);
        checked = checkPhrases(lf, &kept);
    }
    queued.message = checked.message;
    if (checked.message >= 0) return queued;
    queued.text = std::move(checked.text);
    queued.ends = phraseEnds(queued.text);
    // Text after the last ";;" is no phrase.
    const std::size_t used = queued.ends.empty() ? 0 : queued.ends.back();
    queued.text.resize(used);
    queued.text.shrink_to_fit();
    for (std::size_t i = 0; i < used; ++i)
        queued.origins.push(lfOrigin.at(kept.at(i)));
    return queued;
}
