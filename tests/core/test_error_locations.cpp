/*
 * Feeds real toplevel answers to parseLocatedMessages, maps each message onto the bytes of its
 * phrase with locateInPhrase, and checks the marked bytes, the severity and the message text. A
 * second part writes queued phrases with writePhrase and maps byte ranges of the written text back
 * to positions in the input pane with textSpanOf. The last two tests drive ErrorMarks. They check
 * how marks shift or drop when the text is edited, how next and previous go round them, and which
 * mark the caret finds.
 */
#include "base/TextCodec.h"
#include "base/Unicode.h"
#include "panes/core/ErrorMarks.h"
#include "toplevel/core/ErrorLocations.h"
#include "toplevel/core/PhraseProtocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ombrexa;

namespace {

// One mark as the test sees it. Only the first line of the message is compared, so the rest of a
// long message does not affect these cases.
struct Expected {
    bool warning;
    std::string marked;       // the bytes of the phrase the message points at
    std::u16string firstLine; // the first line of the message
};

// With no line feed, find gives npos, and npos as a length keeps the whole text.
std::u16string firstLineOf(const std::u16string& text) {
    return text.substr(0, text.find(u'\n'));
}

} // namespace

// Answers copied from the real toplevels (OCaml 4.13.1 over pipes, Caml Light
// 0.82 with -lang fr), each with the bytes of the phrase that was written, as
// the program writes them: after the line feed of the previous phrase.
TEST(ErrorLocations, FindsTheFaultyBytesInRealAnswers) {
    struct Case {
        const char* name;
        std::u16string answer;
        std::string phrase;
        std::vector<Expected> expected;
    };
    const std::u16string typeError = u"Error: This expression has type string but an expression "
                                     u"was expected of type";
    const Case cases[] = {
        {"ocaml, one line, after the rest of the previous line",
         u"  Line 2, characters 12-15:\n2 | let y = 1 + \"a\";;\n                ^^^\n" +
             typeError + u"\n         int\n# ",
         "\nlet y = 1 + \"a\";;\n",
         {{false, "\"a\"", typeError}}},
        {"ocaml, a warning over two lines, then the answer",
         u"      Lines 3-4, characters 8-10:\n3 | ........function\n4 |   | 0 -> 1..\n"
         u"Warning 8 [partial-match]: this pattern-matching is not exhaustive.\n"
         u"Here is an example of a case that is not matched:\n1\nval f : int -> int = <fun>\n# ",
         "\n\nlet f = function\n  | 0 -> 1;;\n",
         {{true, "function\n  | 0 -> 1",
           u"Warning 8 [partial-match]: this pattern-matching is not exhaustive."}}},
        {"ocaml, on the last line of a phrase of several",
         u"      Line 4, characters 2-5:\n4 |   \"b\";;\n      ^^^\n" + typeError +
             u"\n         int\n# ",
         "\nlet g x =\n  x +\n  \"b\";;\n",
         {{false, "\"b\"", typeError}}},
        {"ocaml, columns count bytes: letters in UTF-8 inside a string",
         u"  Line 2, characters 18-19:\n2 | let s = \"été\" ^ 1;;\n                      ^\n"
         u"Error: This expression has type int but an expression was expected of type\n"
         u"         string\n# ",
         "\nlet s = \"\xC3\xA9t\xC3\xA9\" ^ 1;;\n",
         {{false, "1",
           u"Error: This expression has type int but an expression was expected of type"}}},
        {"ocaml, a tab kept on a line's inside",
         u"    Line 3, characters 7-10:\n3 |  \t 1 + \"a\";;\n           ^^^\n" + typeError +
             u"\n         int\n# ",
         "\n\tlet t =\n \t 1 + \"a\";;\n",
         {{false, "\"a\"", typeError}}},
        {"ocaml, a syntax error on the terminator",
         u"  Line 2, characters 11-13:\n2 | let z = 1 +;;\n               ^^\nError: Syntax "
         u"error\n# ",
         "\nlet z = 1 +;;\n",
         {{false, ";;", u"Error: Syntax error"}}},
        {"ocaml, several messages for one phrase",
         u"    Line 3, characters 2-21:\n3 |   match x with 0 -> 1;;\n      ^^^^^^^^^^^^^^^^^^^\n"
         u"Warning 8 [partial-match]: this pattern-matching is not exhaustive.\n"
         u"Here is an example of a case that is not matched:\n1\nLine 2, characters 6-7:\n"
         u"2 |   let y = 1 in\n          ^\nWarning 26 [unused-var]: unused variable y.\n"
         u"val f : int -> int = <fun>\n# ",
         "let f x =\n  let y = 1 in\n  match x with 0 -> 1;;\n",
         {{true, "match x with 0 -> 1",
           u"Warning 8 [partial-match]: this pattern-matching is not exhaustive."},
          {true, "y", u"Warning 26 [unused-var]: unused variable y."}}},
        {"ocaml before 4.08: characters from the phrase's start, no echo over pipes",
         u"Characters 13-16:\n" + typeError + u"\n         int\n# ",
         "\nlet y = 1 + \"a\";;\n",
         {{false, "\"a\"", typeError}}},
        {"ocaml, the pane's limit cut the first message: only the whole one counts",
         u"       ^^^\nError: This expression has type string but\n# Line 2, characters 8-9:\n"
         u"2 | let b = c;;\n            ^\nError: Unbound value c\n# ",
         "\nlet b = c;;\n",
         {{false, "c", u"Error: Unbound value c"}}},
        {"ocaml, an answer without locations", u"val x : int = 1\n# ", "let x = 1;;\n", {}},
        {"caml light, one line",
         u"Entrée interactive:\n>let y = 1 + \"a\";;\n>            ^^^\nCette expression est de "
         u"type "
         u"string,\nmais est utilisée avec le type int.\n#",
         "\nlet y = 1 + \"a\";;\n",
         {{false, "\"a\"", u"Cette expression est de type string,"}}},
        {"caml light, a warning over two lines, then the answer",
         u"Entrée interactive:\n>........function\n>  | 0 -> 1..\nAttention: ce filtrage n'est pas "
         u"exhaustif.\nf : int -> int = <fun>\n#",
         "\n\nlet f = function\n  | 0 -> 1;;\n",
         {{true, "function\n  | 0 -> 1", u"Attention: ce filtrage n'est pas exhaustif."}}},
        {"caml light, found by the echoed line: no line number is given",
         u"Entrée interactive:\n>  \"b\";;\n>  ^^^\nCette expression est de type string,\nmais est "
         u"utilisée avec le type int.\n#",
         "\nlet g x =\n  x +\n  \"b\";;\n",
         {{false, "\"b\"", u"Cette expression est de type string,"}}},
        {"caml light, UTF-8 inside a string: the carets count bytes",
         u"Entrée interactive:\n>let s = \"été\" ^ 1;;\n>                  ^\nCette expression est "
         u"de "
         u"type int,\nmais est utilisée avec le type string.\n#",
         "\nlet s = \"\xC3\xA9t\xC3\xA9\" ^ 1;;\n",
         {{false, "1", u"Cette expression est de type int,"}}},
        {"caml light, the carets' line copies the tabs",
         u"Entrée interactive:\n> \t 1 + \"a\";;\n> \t     ^^^\nCette expression est de type "
         u"string,\nmais est utilisée avec le type int.\n#",
         "\n\tlet t =\n \t 1 + \"a\";;\n",
         {{false, "\"a\"", u"Cette expression est de type string,"}}},
        {"caml light, a syntax error",
         u"#Entrée interactive:\n>let z = 1 +;;\n>           ^^\nErreur de syntaxe.\n#",
         "\nlet z = 1 +;;\n",
         {{false, ";;", u"Erreur de syntaxe."}}},
        {"caml light, the pane's limit cut the echo: nothing is guessed",
         u">            ^^^\nCette expression est de type string,\n#",
         "\nlet y = 1 + \"a\";;\n",
         {}},
        {"caml light, an echoed line that is not in the phrase",
         u"Entrée interactive:\n>let q = 2;;\n>        ^\nErreur de syntaxe.\n#",
         "\nlet y = 1;;\n",
         {}},
        {"caml light in English",
         u"Toplevel input:\n>let z = 1 +;;\n>           ^^\nSyntax error.\n#",
         "\nlet z = 1 +;;\n",
         {{false, ";;", u"Syntax error."}}},
    };
    // A message whose place cannot be found in the phrase is skipped. A case expecting nothing
    // therefore checks that nothing was guessed, as with a cut echo or an echoed line that is
    // absent from the phrase.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Expected> found;
        for (const LocatedMessage& message : parseLocatedMessages(c.answer)) {
            const auto span = locateInPhrase(message, c.phrase);
            if (!span) continue;
            found.push_back({message.severity == MessageSeverity::Warning,
                             c.phrase.substr(span->first, span->second - span->first),
                             firstLineOf(message.text)});
        }
        // Items are compared one by one only when the counts agree, so a wrong count never indexes
        // past the shorter vector.
        EXPECT_EQ(found.size(), c.expected.size());
        if (found.size() != c.expected.size()) continue;
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].warning, c.expected[i].warning) << i;
            EXPECT_EQ(found[i].marked, c.expected[i].marked) << i;
            EXPECT_EQ(utf16ToUtf8(found[i].firstLine), utf16ToUtf8(c.expected[i].firstLine)) << i;
        }
    }
}

TEST(ErrorLocations, MessagesKeepTheirLinesOfTheAnswerAndTheirWholeText) {
    const std::u16string answer =
        u"x : int = 1\n#Entrée interactive:\n>let z = 1 + \"a\";;\n>            ^^^\n"
        u"Cette expression est de type string,\nmais est utilisée avec le type int.\n#";
    const auto messages = parseLocatedMessages(answer);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].firstAnswerLine, 1u);
    EXPECT_EQ(messages[0].endAnswerLine, 6u);
    EXPECT_EQ(messages[0].text,
              u"Cette expression est de type string,\nmais est utilisée avec le type int.");
    // CR line ends, as the text-edit control holds them, read the same.
    std::u16string cr = answer;
    // Every line feed becomes a carriage return, including the one ending the earlier answer. The
    // parsed text must still join its two lines with a line feed.
    for (char16_t& c : cr)
        if (c == u'\n') c = u'\r';
    const auto again = parseLocatedMessages(cr);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].text, messages[0].text);
}

// The whole message, as OCaml 4.13 writes it: the hint after an error, the
// example of an unmatched case after a warning, up to the answer or the prompt.
TEST(ErrorLocations, OCamlMessagesKeepTheirHintsAndExamples) {
    // A message's text runs up to the next located message, a val answer or the prompt.
    // Continuation lines lose their leading spaces, as "int" shows in the third case.
    struct Case {
        const char* name;
        const char16_t* answer;
        std::vector<std::u16string> texts;
    };
    const std::vector<Case> cases = {
        {"hint after an error",
         u"Line 1, characters 8-19:\n1 | let x = List.lenght [];;\n            ^^^^^^^^^^^\n"
         u"Error: Unbound value List.lenght\nHint: Did you mean length?\n# ",
         {u"Error: Unbound value List.lenght\nHint: Did you mean length?"}},
        {"example after a warning, then the answer",
         u"Line 1, characters 8-24:\n1 | let f = function [] -> 0;;\n            "
         u"^^^^^^^^^^^^^^^^\nWarning 8 [partial-match]: this pattern-matching is not "
         u"exhaustive.\nHere is an example of a case that is not matched:\n_::_\n"
         u"val f : 'a list -> int = <fun>\n# ",
         {u"Warning 8 [partial-match]: this pattern-matching is not exhaustive.\n"
          u"Here is an example of a case that is not matched:\n_::_"}},
        {"indented continuation",
         u"  Line 2, characters 6-9:\n2 |   1 + \"a\";;\n          ^^^\nError: This expression "
         u"has type string but an expression was expected of type\n         int\n# ",
         {u"Error: This expression has type string but an expression was expected of type\n"
          u"int"}},
        {"a warning, then the next one",
         u"Line 1, characters 4-5:\n1 | let x = let y = 1 in 2;;\n        ^\n"
         u"Warning 26 [unused-var]: unused variable y.\n"
         u"Line 1, characters 4-5:\n1 | let x = let y = 1 in 2;;\n        ^\n"
         u"Warning 32: second.\nval x : int = 2\n# ",
         {u"Warning 26 [unused-var]: unused variable y.", u"Warning 32: second."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::u16string> texts;
        for (const LocatedMessage& message : parseLocatedMessages(c.answer))
            texts.push_back(message.text);
        EXPECT_EQ(texts, c.texts);
    }
}

// Where each byte written came from in the input pane: comments removed, line
// ends, the line feed after ";;", tabs turned into spaces and letters written
// in UTF-8 all map back to the pane's own positions.
TEST(ErrorLocations, BytesWrittenMapBackToThePanePositions) {
    struct Case {
        const char* name;
        std::u16string pane; // the text sent, in the control's convention
        bool scintilla;
        std::string faulty;      // bytes of the second phrase as written to find
        std::u16string expected; // what the pane holds there
    };
    // The comments are not written, so the faulty bytes sit at a smaller offset than in the pane,
    // and the span must still land on the pane's own text. In the text-edit cases é is one unit in
    // the pane but two bytes written. In the last case the written bytes differ from the pane's
    // two bytes, yet the span covers both.
    const Case cases[] = {
        {"a comment before the fault", u"let a = 1;;\r(* note *) let b = (* x *) 1 + \"a\";;",
         false, "\"a\"", u"\"a\""},
        {"a comment alone on its line", u"let a = 1;;\n(* c *)\nlet b =\n\t1 + \"a\";;", true,
         "1 + \"a\"", u"1 + \"a\""},
        {"a letter in a string, text-edit control", u"let a = 1;;\rlet b = \"é\" ^ 1;;", false,
         "\"\xC3\xA9\"", u"\"é\""},
        {"a letter in a string, Scintilla bytes",
         widenBytes("let a = 1;;\nlet b = \"\xC3\xA9\" ^ 1;;"), true, "\"\xC3\xA9\"",
         widenBytes("\"\xC3\xA9\"")},
        {"a letter outside strings, Scintilla bytes", widenBytes("let a = 1;;\nlet \xC3\xA9 = b;;"),
         true, "\xE9 = b", widenBytes("\xC3\xA9 = b")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QueuedPhrases queued = queuePhrases(c.pane);
        // Queuing must succeed with no message and give two phrases; phrase 1 is the one after let
        // a = 1;;.
        ASSERT_EQ(queued.message, -1);
        ASSERT_EQ(queued.count(), 2u);
        const WrittenPhrase written =
            writePhrase(queued.phrase(1), queued.phraseOrigins(1), c.scintilla);
        // In these cases the origins given to writePhrase leave the bytes as encodeForToplevel and
        // tabsToSpaces make them.
        EXPECT_EQ(written.bytes, tabsToSpaces(encodeForToplevel(queued.phrase(1), c.scintilla)));
        const std::size_t at = written.bytes.find(c.faulty);
        ASSERT_NE(at, std::string::npos) << written.bytes;
        // textSpanOf takes a half-open byte range of the written text and gives the half-open
        // range of pane positions it came from, or nothing.
        const auto span = textSpanOf(written, at, at + c.faulty.size());
        ASSERT_TRUE(span);
        EXPECT_EQ(span->first, c.pane.find(c.expected));
        EXPECT_EQ(utf16ToUtf8(c.pane.substr(span->first, span->second - span->first)),
                  utf16ToUtf8(c.expected));
    }
}

// The mark [10, 15) shifts by added minus removed when the edit ends at or before its start:
// typing 3 at 2 gives [13, 18), and deleting 5 at 5 gives [5, 10). Typing at its end or after
// leaves it alone. An edit reaching inside it drops it, and noteEdit then returns true.
TEST(ErrorMarks, FollowEditsBeforeAndDropThoseTouched) {
    struct Case {
        const char* name;
        Pos position, removed, added;
        bool kept;
        Pos start, end; // the mark [10, 15) afterwards
    };
    const Case cases[] = {
        {"typing before", 2, 0, 3, true, 13, 18},
        {"deleting before, up to its start", 5, 5, 0, true, 5, 10},
        {"typing at its start", 10, 0, 1, true, 11, 16},
        {"typing at its end", 15, 0, 2, true, 10, 15},
        {"typing after", 20, 1, 4, true, 10, 15},
        {"typing inside", 12, 0, 1, false, 0, 0},
        {"deleting across its start", 8, 3, 0, false, 0, 0},
        {"replacing its last character", 14, 1, 1, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ErrorMarks marks;
        marks.add({10, 15, false, u"Erreur"});
        marks.add({30, 31, true, u"Attention"});
        const bool dropped = marks.noteEdit(c.position, c.removed, c.added);
        EXPECT_EQ(dropped, !c.kept);
        if (c.kept) {
            ASSERT_EQ(marks.all().size(), 2u);
            EXPECT_EQ(marks.all()[0].start, c.start);
            EXPECT_EQ(marks.all()[0].end, c.end);
        } else {
            ASSERT_EQ(marks.all().size(), 1u);
            // The mark left is the warning at 30, so the one dropped is the error that was
            // touched.
            EXPECT_TRUE(marks.all()[0].warning);
        }
    }
}

// next and previous go by start whatever the order of add. Adding the same span again replaces its
// message instead of adding a mark.
TEST(ErrorMarks, NextAndPreviousGoRoundAndTheCaretNamesItsMark) {
    ErrorMarks marks;
    marks.add({40, 42, true, u"w"});
    marks.add({10, 15, false, u"e"});
    marks.add({10, 15, false, u"e again"}); // the same span replaces
    ASSERT_EQ(marks.all().size(), 2u);
    EXPECT_EQ(marks.next(0)->start, 10u);
    // next looks strictly after the position and wraps from the last mark to the first. previous
    // looks strictly before and wraps to the last.
    EXPECT_EQ(marks.next(10)->start, 40u);
    EXPECT_EQ(marks.next(40)->start, 10u);
    EXPECT_EQ(marks.previous(41)->start, 40u);
    EXPECT_EQ(marks.previous(40)->start, 10u);
    EXPECT_EQ(marks.previous(10)->start, 40u);
    // at counts the end position as inside, so a caret just after the mark, at 15, names it, and
    // 16 names none.
    EXPECT_EQ(marks.at(15)->message, u"e again");
    EXPECT_EQ(marks.at(16), nullptr);
    // removeOverlapping returns true when it removed a mark; [14, 20) overlaps only [10, 15).
    EXPECT_TRUE(marks.removeOverlapping(14, 20));
    EXPECT_EQ(marks.all().size(), 1u);
    // With no marks, next gives nullptr instead of wrapping.
    EXPECT_EQ(ErrorMarks().next(3), nullptr);
}
