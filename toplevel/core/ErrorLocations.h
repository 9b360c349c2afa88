#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ombrexa {

// Finding where a toplevel's error and warning messages point in the phrase
// that was written to it. Both toplevels count in the bytes of the phrase as
// written (after the line feed of the previous phrase, so that the phrase's
// first line is often the empty rest of the line that held the previous ";;").
//
// OCaml prints "Line 3, characters 2-3:" or "Lines 2-4, characters 6-9:"
// (older versions "Characters 8-9:", counted from the phrase's start), the
// faulty lines as "3 | text", a "^^^" line, then "Error: ..." or
// "Warning 8 [partial-match]: ...". Caml Light prints "Entrée interactive:"
// ("Toplevel input:" in English), the faulty line after ">", a line of "^"
// under the faulty bytes (a span over several lines is shown with dots instead:
// the first line's bytes before it and ".." after its last line), then the
// message; a warning begins with "Attention:" ("Warning:").

enum class MessageSeverity { Error, Warning };

struct LocatedMessage {
    MessageSeverity severity = MessageSeverity::Error;
    // OCaml: the 1-based lines of the phrase as written; 0 when the toplevel
    // names no line (Caml Light, and OCaml's absolute "Characters a-b:").
    int firstLine = 0;
    int lastLine = 0;
    // Bytes into firstLine and into lastLine (from the phrase's start when
    // firstLine is 0 and echoed is empty).
    std::size_t startColumn = 0;
    std::size_t endColumn = 0;
    // The faulty lines as the toplevel echoed them, without the dots of a
    // span over several lines; the first begins at startColumn. Used to find
    // the lines in the phrase when no line number is given, and to check one.
    std::vector<std::u16string> echoed;
    // The message as shown to the user: its lines, their leading blanks removed.
    std::u16string text;
    // The lines of the answer the message takes, [firstAnswerLine, endAnswerLine).
    std::size_t firstAnswerLine = 0;
    std::size_t endAnswerLine = 0;
};

// Every located message in the text of one answer (lines ending with LF, CR
// or CR LF). A message whose location or text is missing (an answer cut at
// either end) is left out; text without locations gives nothing.
std::vector<LocatedMessage> parseLocatedMessages(std::u16string_view answer);

// The bytes [start, end) of the phrase as written that the message points at,
// or nothing when it points outside them or its echoed lines are not found.
// `bytes` is exactly what was written, line feeds as LF.
std::optional<std::pair<std::size_t, std::size_t>> locateInPhrase(const LocatedMessage& message,
                                                                  std::string_view bytes);

// One phrase as written to the toplevel (encodeForToplevel, then tabsToSpaces),
// with where each byte came from: the character that gave byte b spans
// [origin[b], originEnd[b]) of the text the phrase was queued from, as
// queuePhrases' origins tell. Without origins both stay empty.
struct WrittenPhrase {
    std::string bytes;
    std::vector<std::size_t> origin;
    std::vector<std::size_t> originEnd;
};
WrittenPhrase writePhrase(std::u16string_view phrase, const std::vector<std::size_t>& origins,
                          bool scintillaBytes);

// The span of the queued-from text that gave the bytes [start, end); a span of
// no byte becomes the character at start, so that it can still be seen.
std::optional<std::pair<std::size_t, std::size_t>> textSpanOf(const WrittenPhrase& phrase,
                                                              std::size_t start, std::size_t end);

} // namespace ombrexa
