#include "panes/core/PhraseScan.h"

#include "platform/core/Unicode.h"

#include <gtest/gtest.h>

#include <string>

TEST(PhraseScanFindPhrase, FindsThePhraseAroundTheCaretOrSelection) {
    struct Case {
        std::u16string text;
        Pos selStart, selEnd;
        Pos phraseStart, phraseEnd, lastTerminatorEnd;
        bool tailPhrase;
    };
    const std::u16string two = u"let x = 1;; let y = 2;;";
    const Case cases[] = {
        {two, 5, 5, 0, 11, 11, false},
        {two, 11, 11, 0, 11, 11, false}, // a caret just after ";;" takes the phrase it ends
        {two, 12, 12, 11, 23, 23, false},
        {two, 23, 23, 11, 23, 23, false},
        {two, 0, 0, 0, 11, 11, false},
        {two, 5, 15, 0, 23, 23, false}, // a selection takes every phrase it touches
        {u"a;; b;; c;;", 1, 5, 0, 7, 7, false},
        {u"a;; b", 1, 5, 0, 3, 3, false}, // reaching past the last terminator
        {u"let x = 1;; let y", 15, 15, 11, 17, 11, true},
        {u"let x = 1;;\r", 12, 12, 11, 12, 11, true},
        {u"let x = 1", 3, 3, 0, 9, 0, true},
        // Terminators inside strings and comments do not count.
        {u"let s = \";;\";;", 3, 3, 0, 14, 14, false},
        {u"(* ;; *) let x = 1", 0, 0, 0, 18, 0, true},
        {u"(* (* *) ;; *);; x", 0, 0, 0, 16, 16, false},
        {u"(* \"*)\" *);; x", 0, 0, 0, 12, 12, false},
        {u"\"a\\\";;\";;", 0, 0, 0, 9, 9, false},
        {u"\"a\\\\\";; b;;", 0, 0, 0, 7, 7, false},
        {u"(*) a;;", 0, 0, 0, 7, 7, false},
        // A character between two apostrophes or backquotes opens nothing.
        {u"let c = '\"';; let d = 1;;", 0, 0, 0, 13, 13, false},
        {u"`\"`;;x", 0, 0, 0, 5, 5, false},
        {u"let c = ';';; x", 0, 0, 0, 13, 13, false},
        // Anything between two semicolons cancels the first; line ends are characters.
        {u"a; ;b", 0, 0, 0, 5, 0, true},
        {u"a;\r;b;;", 0, 0, 0, 7, 7, false},
        {u"a;;\rb;;", 4, 4, 3, 7, 7, false},
        // A stray "*)" does not hide later terminators.
        {u"a *) b;; c", 0, 0, 0, 8, 8, false},
    };
    for (const auto& c : cases) {
        const PhraseBounds b = findPhrase(c.text, c.selStart, c.selEnd, false);
        const std::string label = utf16ToUtf8(c.text) + " @" + std::to_string(c.selStart) + "-" +
                                  std::to_string(c.selEnd);
        EXPECT_EQ(b.phraseStart, c.phraseStart) << label;
        EXPECT_EQ(b.phraseEnd, c.phraseEnd) << label;
        EXPECT_EQ(b.lastTerminatorEnd, c.lastTerminatorEnd) << label;
        EXPECT_EQ(b.tailPhrase, c.tailPhrase) << label;
    }
}

TEST(PhraseScanFindPhrase, EmptyTextKeepsThePreviousTailFlag) {
    for (bool previous : {false, true}) {
        const PhraseBounds b = findPhrase(u"", 0, 0, previous);
        EXPECT_EQ(b.phraseStart, 0u);
        EXPECT_EQ(b.phraseEnd, 0u);
        EXPECT_EQ(b.lastTerminatorEnd, 0u);
        EXPECT_EQ(b.tailPhrase, previous);
    }
}

TEST(PhraseScanLineAndColumn, CountsEveryLineEndKindAndTabsAsTabWidth) {
    struct Case {
        std::u16string text;
        int tabWidth;
        unsigned line, column;
    };
    const Case cases[] = {
        {u"", 4, 1, 1},           {u"abc", 4, 1, 4},   {u"x\r\ny\n\tab", 4, 3, 7},
        {u"x\ry\r\tab", 4, 3, 7}, {u"a\r\n", 8, 2, 1}, {u"\n\r", 8, 3, 1},
        {u"a\tb\t", 8, 1, 19},    {u"ab\t", 1, 1, 4},
    };
    for (const auto& c : cases) {
        const LineColumn lc = lineAndColumn(c.text, c.tabWidth);
        EXPECT_EQ(lc.line, c.line) << utf16ToUtf8(c.text);
        EXPECT_EQ(lc.column, c.column) << utf16ToUtf8(c.text);
    }
}
