#pragma once

#include <string>
#include <string_view>

namespace ombrexa {

// The encodings of source files, numbered as their menu commands (the same number is kept
// in the preferences). Any other value behaves as Win.
//
//   Unix  ISO 8859-1        line end "\n"
//   Mac   Mac OS Roman      line end "\n"
//   Win   Windows-1252      line end "\r\n"
//   Utf8  UTF-8             line end "\n"
//
// No encoding writes or expects a byte-order mark.
enum class TextEncoding : int { Unix = 40058, Mac = 40059, Win = 40060, Utf8 = 40061 };

// Bytes of the encoding's code page to 16-bit text. Returns the empty text for empty input
// and when the bytes are rejected (only UTF-8 rejects: malformed, overlong or surrogate
// sequences); the single-byte pages map every byte. Zero bytes are characters like any
// other, so that a file comes back whole. Line ends are left as they are.
std::u16string decodeBytes(std::string_view bytes, TextEncoding encoding);

// 16-bit text to the encoding's bytes. Each unit the code page lacks becomes '?' (so a
// surrogate pair gives two of them, keeping one byte per unit); with UTF-8 a lone surrogate
// becomes U+FFFD. Zero units are kept; the result gets the encoding's line ends.
std::string encodeText(std::u16string_view text, TextEncoding encoding);

// Every "\r\n", lone "\r" and lone "\n" becomes "\r\n" for Win (and unknown values) and
// "\n" for the other encodings.
std::string convertLineEnds(std::string_view bytes, TextEncoding encoding);
std::u16string convertLineEnds(std::u16string_view text, TextEncoding encoding);

// Guesses the encoding of a file's bytes; `fallback` is the answer for empty bytes and for
// bytes without any byte of 0x80 or more. Whenever the bytes are not empty their line ends
// are rewritten to "\n" in place. Valid UTF-8 holding a carriage return is not taken for
// UTF-8: it is classified by its high bytes like the single-byte pages.
TextEncoding detectEncoding(std::string& bytes, TextEncoding fallback);

// What detectEncoding looks at, gathered a piece of a file at a time, so that
// a large file is judged without being held whole. Each piece must end at a
// line end ("\n") or at the end of the file: no "\r\n" and no UTF-8
// sequence then spans two pieces.
class EncodingEvidence {
  public:
    void add(std::string_view piece);
    // What detectEncoding would say of the whole file.
    TextEncoding detect(TextEncoding fallback) const;
    // The encoding the file is read with: the detected one, or `chosen`; as
    // decodeFileToUtf8 reads it, bytes UTF-8 rejects as ISO 8859-1.
    TextEncoding readAs(bool autoDetect, TextEncoding chosen) const;
    // The size of the file once decodeFileToUtf8 has made it UTF-8 with "\n"
    // line ends.
    std::size_t utf8Size(TextEncoding encoding) const;

  private:
    std::size_t total = 0;
    std::size_t counts[256] = {};
    std::size_t crlf = 0;
    bool strictUtf8 = true;
};

// A file's text as the load path needs it.
struct DecodedFile {
    std::u16string text;   // line ends as they stand in the (possibly normalised) bytes
    TextEncoding encoding; // the encoding the text was decoded with
};

// Takes all the bytes, zero bytes included, detects the encoding when `autoDetect` is set
// (then `encoding` is only the fallback) and decodes. Bytes that the chosen encoding rejects
// are never dropped: they are decoded as ISO 8859-1, one character per byte, and the
// encoding reported is Unix, so that saving the text again writes the same bytes back.
DecodedFile decodeFile(std::string bytes, bool autoDetect, TextEncoding encoding);
// A piece of a file (cut at a line end) decoded as decodeFile decodes the
// whole file once `encoding` is known (EncodingEvidence::readAs): its line
// ends made "\n".
std::u16string decodeFilePiece(std::string piece, TextEncoding encoding);

// The same file as UTF-8 bytes with "\n" line ends, the Scintilla control's own
// form, reached without a 16-bit copy of the text: the bytes of
// encodeText(decodeFile(bytes, autoDetect, encoding).text, Utf8), and its encoding.
struct DecodedBytes {
    std::string utf8;
    TextEncoding encoding;
};
DecodedBytes decodeFileToUtf8(std::string bytes, bool autoDetect, TextEncoding encoding);

// The byte text that the lexers read: exactly one byte per pane position, each line end a
// "\n"; a zero unit stays a zero byte.
// Text-edit convention (scintillaConvention false): each unit as ISO 8859-1, '?' above
// U+00FF, each "\r" a "\n".
// Scintilla convention: each unit narrowed to its byte; every two- or three-byte UTF-8
// sequence (lead 0xC0 to 0xEF and its continuation bytes) turns into as many letters "x",
// so that it reads as part of an identifier; other bytes stay.
std::string lexerText(std::u16string_view paneText, bool scintillaConvention);

// The upper-cased text after the last "."; the empty text when that "." is the first
// character; the whole path upper-cased when there is no "." at all. A "." in a folder name
// counts like any other. Upper-casing covers ASCII and the Latin-1 letters; other bytes of
// the UTF-8 version are kept as they are.
std::string fileExtension(std::string_view utf8path);
std::u16string fileExtension(std::u16string_view path);

// The Scintilla control hands its bytes over one per 16-bit unit, sign-extended:
// 0x80..0xFF become 0xFF80..0xFFFF. narrowUnits keeps the low 8 bits of each unit.
std::u16string widenBytes(std::string_view bytes);
std::string narrowUnits(std::u16string_view units);

} // namespace ombrexa
