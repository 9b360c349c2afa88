#pragma once

#include "base/PaneTypes.h"
#include "caml/IndenterChoice.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombrexa {

// The words and brackets that close what a text leaves open ("(", "[", "[|",
// "{", begin, struct, sig, object, do), innermost last: ")", "end", "done"...
// Comments, strings and character literals open nothing; a closer with no
// opener of its kind is ignored.
std::vector<std::u16string> unclosedConstructs(std::u16string_view text);

// True when the line starting at lineStart starts a top-level item: it begins
// at column 0 with let, type, module, open, exception, external, class,
// include, val or a "#" directive. Only the line is read, so a comment or a
// string that spans lines can hide such a line from the scan or show one.
bool startsTopLevelItem(std::u16string_view text, Pos lineStart);
// The line starts in [from, to) that start a top-level item, in order.
std::vector<Pos> topLevelItemStarts(std::u16string_view text, Pos from, Pos to);

// Where a whole text is indented piece by piece: the end of each phrase (just
// after its ";;"), then in the unfinished text after the last ";;" the end of
// each top-level item (the start of the next one), and the end of the text.
std::vector<Pos> indentPieceEnds(std::u16string_view text);

// Rebuilds a piece of text; empty when the indenter refuses it.
using PieceIndenter = std::function<std::u16string(std::u16string_view piece)>;

// The chosen indenter over a piece, leaving the blanks after its last token
// (its final line ends) as they are.
std::u16string indentPiece(IndenterKind kind, std::u16string_view piece,
                           const IndentOptions& options);
// The same, saying where in the piece the indenter stopped, if it did.
IndentResult indentPieceReporting(IndenterKind kind, std::u16string_view piece,
                                  const IndentOptions& options);

struct JoinedPiece {
    Pos end = 0;          // where the piece indented (or refused) ends
    std::u16string result; // its rebuilt text; empty when refused
};

// Indents text[start, ends[0]). A piece the indenter refuses that leaves a
// construct open (a ";;" inside struct ... end splits it) is joined with the
// pieces that follow, up to the first that closes everything it left open,
// and that run is tried once more before giving up. ends are increasing and
// after start; the refused answer ends at ends[0].
JoinedPiece indentJoining(std::u16string_view text, Pos start, std::span<const Pos> ends,
                          const PieceIndenter& indent);

} // namespace ombrexa
