// The pieces the indenters are given: what a text leaves open, where the
// top-level items of the unfinished text start, a refused phrase joined with
// those that follow up to the one that closes it, and the column the
// indenter gives one line.

#include "caml/LineIndentation.h"
#include "caml/PhraseJoining.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ombrexa;

TEST(UnclosedConstructs, ListsTheClosersInnermostLast) {
    struct Case {
        std::u16string_view text;
        std::vector<std::u16string> closers;
    };
    const Case cases[] = {
        {u"let x = 1", {}},
        {u"module M = struct let x = (1", {u"end", u")"}},
        {u"let a = [| 1; [2", {u"|]", u"]"}},
        {u"for i = 1 to 3 do begin f i end", {u"done"}},
        {u"sig val x : int end", {}},
        {u"let o = object method m = { x", {u"end", u"}"}},
        // Comments, strings and characters open nothing; a type variable is no character.
        {u"(* ( begin \"*)\" *) let s = \"(\" and c = '(' and d = '\\'' in", {}},
        {u"let f (x : 'a) = (", {u")"}},
        // A stray closer is ignored; a closer takes what was opened inside it.
        {u") end let x = (begin", {u")", u"end"}},
        {u"(begin [1 )", {}},
        // Words that only contain an opener open nothing.
        {u"let structure = do_it begin_at", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        EXPECT_EQ(unclosedConstructs(c.text), c.closers);
    }
}

TEST(TopLevelItems, StartAtColumnZeroWithTheirWords) {
    const std::u16string text = u"let a = 1\n  let b = 2 in\nlet_x\ntype t = A\r"
                                u"#open \"x\";;\nmodule M = struct end\nopen List\n(* let *)\n"
                                u"exception E\nlettre\nval v : int\n";
    std::vector<Pos> starts = topLevelItemStarts(text, 0, text.size());
    std::vector<std::u16string_view> words;
    for (Pos p : starts)
        words.push_back(std::u16string_view(text).substr(p, 4));
    EXPECT_EQ(words, (std::vector<std::u16string_view>{u"let ", u"type", u"#ope", u"modu", u"open",
                                                        u"exce", u"val "}));
    // From the middle of a line, that line's start is no item start.
    EXPECT_FALSE(startsTopLevelItem(text, 1));
    EXPECT_EQ(topLevelItemStarts(text, 1, text.size()).front(), starts[1]);
}

TEST(IndentPieces, PhrasesThenTheItemsOfTheUnfinishedText) {
    const std::u16string text = u"let a = 1;;\nlet b =\n2\n\nlet c = 3\ntype t = int";
    const std::vector<Pos> ends = indentPieceEnds(text);
    EXPECT_EQ(ends, (std::vector<Pos>{11, 23, 33, Pos(text.size())}));
    // No ";;" and one item: the whole text.
    EXPECT_EQ(indentPieceEnds(u"let x =\n  1\n"), (std::vector<Pos>{12}));
}

namespace {

// An indenter that takes a piece only when its brackets and struct ... end
// balance, marking the pieces it was given.
struct BalancedIndenter {
    std::vector<std::u16string> asked;
    std::u16string operator()(std::u16string_view piece) {
        asked.emplace_back(piece);
        if (!unclosedConstructs(piece).empty() || piece.find(u"end;;") == 0) return {};
        return u"<" + std::u16string(piece) + u">";
    }
};

} // namespace

TEST(IndentJoining, ARefusedPhraseIsJoinedUpToTheOneThatClosesIt) {
    struct Case {
        const char* name;
        std::u16string_view text;
        Pos end;                 // where the indented run ends
        std::u16string_view result; // empty for refused
        std::size_t attempts;
    };
    const Case cases[] = {
        {"taken alone", u"let x = 1;;let y = 2;;", 11, u"<let x = 1;;>", 1},
        {"joined up to its end", u"module M = struct let x = 1;; let y = 2;; end;;let z = 3;;",
         47, u"<module M = struct let x = 1;; let y = 2;; end;;>", 2},
        {"never closed: refused after one try", u"let x = (1;;let y = 2;;", 12, u"", 1},
        {"refused alone though nothing is open", u"end;;let y = 2;;", 5, u"", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BalancedIndenter indenter;
        const std::vector<Pos> ends = indentPieceEnds(c.text);
        const JoinedPiece piece =
            indentJoining(c.text, 0, ends, [&](std::u16string_view p) { return indenter(p); });
        EXPECT_EQ(piece.end, c.end);
        EXPECT_EQ(piece.result, c.result);
        EXPECT_EQ(indenter.asked.size(), c.attempts);
    }
}

TEST(IndentJoining, TheOCamlIndenterTakesAStructSplitByTerminators) {
    const std::u16string text = u"module M = struct\nlet x = 1;;\nlet y = 2\nend;;\nlet z =\n1;;";
    const IndentOptions options{2, true, false};
    const std::vector<Pos> ends = indentPieceEnds(text);
    const JoinedPiece piece = indentJoining(text, 0, ends, [&](std::u16string_view p) {
        return indentPiece(IndenterKind::OCaml, p, options);
    });
    EXPECT_EQ(piece.end, text.find(u"end;;") + 5);
    EXPECT_EQ(piece.result, u"module M = struct\n    let x = 1;;\n    let y = 2\n  end;;");
    // The blanks after the last token are left as they are.
    EXPECT_EQ(indentPiece(IndenterKind::CamlLight, u"let x =\n1\n\n", options), u"let x =\n  1\n\n");
}

TEST(LineIndentation, TheColumnOfALineFromTheTextBeforeIt) {
    struct Case {
        const char* name;
        IndenterKind kind;
        std::u16string_view before;
        std::u16string_view line;
        std::optional<std::u16string> blanks;
    };
    const IndenterKind light = IndenterKind::CamlLight, ocaml = IndenterKind::OCaml;
    const Case cases[] = {
        {"new line of a definition", light, u"let f x =\n", u"", u"  "},
        {"new line of a definition (OCaml)", ocaml, u"let f x =\n", u"", u"  "},
        // The OCaml indenter refuses "match x with x": a case stands in.
        {"new line after with (OCaml)", ocaml, u"let f x =\n  match x with\n", u"", u"  "},
        {"a bar goes under the match", light, u"let f x =\n  match x with\n  | 0 -> 1\n", u"|",
         u"  "},
        {"else under its if", ocaml, u"let f x =\n  if x then 1\n", u"else", u"  "},
        {"end under its begin", light, u"let f x =\n  begin\n    g x\n", u"end", u"  "},
        {"first line of a phrase", light, u"", u"", u""},
        {"on a \\r line end", light, u"let f x =\r", u"", u"  "},
        {"broken beyond repair", ocaml, u"let x =\n   ] 1 =\n", u"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lineIndentation(c.kind, IndentOptions{2, true, false}, c.before, c.line),
                  c.blanks);
    }
    // Tabs when the unit is a tab.
    EXPECT_EQ(lineIndentation(light, IndentOptions{0, true, false}, u"let f x =\n", u""), u"\t");
}
