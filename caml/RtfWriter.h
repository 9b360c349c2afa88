#pragma once

#include "base/PaneTypes.h"
#include "caml/SyntaxColourer.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrexa {

// A piece of text in one colour slot, as the RTF writer takes it: characters,
// not pane positions.
struct RtfPiece {
    std::u16string text;
    ColourSlot slot;
};

struct RtfStyle {
    std::u16string fontName;
    // Font size in half-points (even).
    int halfPoints = 20;
    // The pane's colour table, indexed by slot; entries 1 to colourCount - 1
    // become RTF colours 2 to colourCount. Slot 0 is always written black.
    std::vector<Colour> colourTable;
    unsigned colourCount = 7;
};

// The half-points of a font of pointSize points: twentieths of a point cut to
// tenths, an odd value rounded up to even.
int rtfHalfPoints(double pointSize);

// The pieces of a pane's text for the runs of its colourer. With the byte
// convention (Scintilla) each run's units are bytes of UTF-8, decoded here (as
// ISO 8859-1 when they are not UTF-8); runs never split a character, since the
// lexer reads a multi-byte character as letters or stray bytes of one token's
// state.
std::vector<RtfPiece> rtfPieces(std::u16string_view paneText, const std::vector<ColouredRun>& runs,
                                bool byteConvention);

// Where an RTF document goes as it is written, a block at a time; false stops
// the writing (the sink's own failure).
using RtfSink = std::function<bool(std::string_view bytes)>;

// An RTF document written as a stream: the header at once, then the pieces as
// they are added, each block handed to the sink once it has grown to about
// blockSize bytes, and the rest by finish. The bytes are those of rtfDocument
// for the same pieces, however they are cut.
class RtfStream {
  public:
    static constexpr std::size_t blockSize = 64 * 1024;

    RtfStream(const RtfStyle& style, RtfSink sink);
    // False once the sink has refused a block; nothing more is written then.
    bool add(std::u16string_view text, ColourSlot slot);
    // The closing words, and what is left of the last block.
    bool finish();

  private:
    bool flushIfFull();

    RtfSink sink;
    std::string block;
    int halfPoints;
    bool first = true;
    bool failed = false;
    ColourSlot previous = -1;
};

// The whole RTF file, as the bytes to write (ISO 8859-1, "\n" line ends, no
// byte-order mark). A line end ("\r" or "\n") becomes \par and a line feed; \, {
// and } are escaped; a character above U+00FF becomes \uc1\uN* with N signed.
std::string rtfDocument(const std::vector<RtfPiece>& pieces, const RtfStyle& style);

// A source text (characters, any line ends) coloured afresh, as RTF: what the
// command-line companion writes.
std::string rtfOfSource(std::u16string_view text, const RtfStyle& style);
// The same, written to the sink a block at a time: it holds no copy of the
// text, nor of its runs, nor of the document. False when the sink refused.
bool writeRtfOfSource(std::u16string_view text, const RtfStyle& style, const RtfSink& sink);

} // namespace ombrexa
