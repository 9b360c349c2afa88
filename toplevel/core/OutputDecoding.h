#pragma once

#include <string>
#include <string_view>

namespace ombrexa {

// Turns the bytes a toplevel wrote into text. Decimal escapes "\ddd" become the byte they
// name (value modulo 256), except one naming a zero byte, which stays as written so that no
// zero character enters the pane. UTF-8 byte-order marks are dropped. Every byte below 0x80
// is one character; a byte of 0x80 or more starts the shortest valid UTF-8 sequence of up
// to four bytes, or else stands alone as a Latin-1 character. Nothing is rejected; line ends
// are kept as written.
std::u16string decodeToplevelOutput(std::string_view bytes);

// Hides the spaces that follow a continuation prompt: removes leading spaces of `chunk`
// while `promptSpacesToSkip` is above 0, lowering it by one for each. The counter carries
// over from one chunk to the next; a chunk that starts with anything else leaves it alone.
std::string hidePromptSpaces(std::string_view chunk, int& promptSpacesToSkip);

// Length of the UTF-8 sequence begun but not finished at the end of bytes (a
// lead byte and fewer continuation bytes than it announces), or 0. Output read
// in pieces keeps that tail for the next piece, so that a character split
// between two reads is decoded whole.
std::size_t incompleteUtf8Length(std::string_view bytes);

// Length of the end of bytes, as the toplevel wrote them, that the next bytes
// may still change: an unfinished decimal escape, and before it the bytes of an
// unfinished UTF-8 sequence, written raw or as escapes. Output read in pieces
// keeps that tail for the next piece: decodeToplevelOutput of the pieces cut
// so gives the text of the whole, wherever the reads ended.
std::size_t unfinishedOutputLength(std::string_view bytes);

} // namespace ombrexa
