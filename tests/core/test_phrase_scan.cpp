#include "caml/PhraseScan.h"

#include "base/Unicode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace ombrexa;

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

// Lines selected whole end at the start of the next line: they take the
// phrases they hold, not the one that begins there.
TEST(PhraseScanFindPhrase, ASelectionOfWholeLinesStopsAtItsLastTerminator) {
    struct Case {
        const char* name;
        std::u16string text;
        Pos start, end;
        Pos reach;
    };
    const std::vector<Case> cases = {
        {"two lines of three", u"let a = 1;;\nlet b = 2;;\nlet c = 3;;", 0, 24, 23},
        {"CR line ends", u"let a = 1;;\r\rlet b = 2;;", 0, 13, 11},
        {"blank lines and tabs", u"let a = 1;;\n \t\n\nlet b = 2;;", 0, 16, 11},
        {"a phrase going on below", u"let a =\n  1;;\nlet b = 2;;", 0, 8, 7},
        {"an end inside a line", u"let a = 1;;\nlet b = 2;;", 0, 14, 14},
        {"right after the terminator", u"let a = 1;;\nlet b = 2;;", 0, 11, 11},
        {"only blank lines selected", u"let a = 1;;\n\n\nlet b = 2;;", 12, 14, 14},
        {"a caret", u"let a = 1;;\nlet b = 2;;", 12, 12, 12},
        {"a long run of blanks", u"let a = 1;;" + std::u16string(1000, u' ') + u"\nlet b;;", 0,
         1012, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(selectionReach(c.text, c.start, c.end), c.reach);
    }
    // The phrases then taken: the two selected lines, not the third.
    const std::u16string text = cases[0].text;
    const PhraseBounds bounds = findPhrase(text, 0, selectionReach(text, 0, 24), false);
    EXPECT_EQ(bounds.phraseStart, 0u);
    EXPECT_EQ(bounds.phraseEnd, 23u);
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

namespace {

// The index after the edit must say what a scan of the whole new text says.
void expectSameAsFullScan(const TerminatorIndex& index, const std::u16string& text,
                          const std::string& label) {
    ASSERT_EQ(index.ends(), terminatorEnds(text)) << label;
    const Pos n = text.size();
    const Pos selections[][2] = {{0, 0}, {n / 3, n / 3},     {n / 2, n / 2 + 40},
                                 {n, n}, {n / 5, 4 * n / 5}, {n > 3 ? n - 3 : 0, n}};
    for (const auto& sel : selections) {
        for (bool previous : {false, true}) {
            const PhraseBounds want = findPhrase(text, sel[0], sel[1], previous);
            const PhraseBounds got = index.find(sel[0], sel[1], previous);
            const std::string where =
                label + " @" + std::to_string(sel[0]) + "-" + std::to_string(sel[1]);
            EXPECT_EQ(got.phraseStart, want.phraseStart) << where;
            EXPECT_EQ(got.phraseEnd, want.phraseEnd) << where;
            EXPECT_EQ(got.lastTerminatorEnd, want.lastTerminatorEnd) << where;
            EXPECT_EQ(got.tailPhrase, want.tailPhrase) << where;
        }
    }
}

std::u16string repeated(const std::u16string& piece, std::size_t times) {
    std::u16string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

} // namespace

// Edits whose effect reaches past the edited units: a quote or a comment
// opener that changes everything after it, a terminator made or split by the
// edit, a character literal formed or broken around it, a backslash that
// escapes the quote after it. The texts are long enough for the index to
// resume from saved states both before and after the edit.
TEST(PhraseScanTerminatorIndex, EditsThatChangeWhatFollowsGiveTheFullScanResult) {
    const std::u16string block = u"let x = \"a;;b\" (* ;; *) in f x;;\r";
    const std::u16string body = repeated(block, 200);
    const Pos middle = (body.size() / 2 / block.size()) * block.size();
    struct Case {
        const char* label;
        std::u16string before;
        Pos position, removed;
        std::u16string inserted;
        Pos spacing = 1024;
    };
    const Case cases[] = {
        {"quote opens a string to the end", body, middle, 0, u"\""},
        {"quote closed again", body.substr(0, middle) + u"\"" + body.substr(middle), middle, 1,
         u""},
        {"comment opened to the end", body, middle, 0, u"(*"},
        {"comment opener split", body.substr(0, middle) + u"(*" + body.substr(middle), middle + 1,
         0, u" "},
        {"terminator made from two semicolons", body, middle + 10, 0, u";"},
        {"terminator split", body, 30, 0, u" "},
        {"terminator removed", body, 30, 2, u""},
        {"third semicolon", body, 32, 0, u";"},
        {"character literal formed around a quote", u"x = '" + body, 5, 0, u"\"'"},
        {"character literal broken", u"x = '\"';;" + body, 6, 1, u""},
        {"backslash escapes the closing quote", body, 10, 0, u"\\"},
        {"edit at the very start", body, 0, 0, u"\""},
        {"edit at the very end", body, body.size(), 0, u"\"(*"},
        {"everything removed", body, 0, body.size(), u""},
        {"text into an empty one", u"", 0, 0, body},
        {"the whole text replaced by another", body, 0, body.size(),
         repeated(u"f (* ;; *) \"x;;\";;\n", 90)},
        {"whole blocks replaced", body, block.size() * 7, block.size() * 50,
         u"(* \" *) ;; \" ;; \""},
        // A state saved after every step: the steps before the edit looked into it.
        {"comment opener broken after its parenthesis", u"(*" + body, 1, 1, u" ", 1},
        {"character literal formed two units ahead", u"'\";;" + body, 2, 0, u"'", 1},
        // The rescan meets the old scan right where it completes a terminator
        // that the old scan did not have, and, undone, the other way round.
        {"terminator made where the scans meet", u"abc d;;", 0, 2, u";;", 1},
        // Terminators as far from the state saved before them as can be.
        {"the widest spacing", repeated(u"let x = 1;;\n", 12000), 70000, 3, u"\"",
         10 * TerminatorIndex::maxSpacing},
    };
    for (const Case& c : cases) {
        TerminatorIndex index(c.spacing);
        index.reset(c.before);
        std::u16string after = c.before;
        after.replace(c.position, c.removed, c.inserted);
        index.edit(after, c.position, c.removed, c.inserted.size());
        expectSameAsFullScan(index, after, c.label);
        // Undoing the edit brings the index back too.
        index.edit(c.before, c.position, c.inserted.size(), c.removed);
        expectSameAsFullScan(index, c.before, std::string(c.label) + " (undone)");
    }
}

// A file's terminators are counted before they are noted, whether the whole
// text comes at once or as an edit of all of it (a file read into an empty
// pane): the index holds them in 16 bits each, with no room to spare.
TEST(PhraseScanTerminatorIndex, AWholeTextTakesTheRoomOfItsTerminatorsOnly) {
    const std::u16string text = repeated(u"let x = \"a;;\" (* ;; *) ;;\n", 3000);
    TerminatorIndex scanned;
    scanned.reset(text);
    TerminatorIndex edited;
    edited.reset(u"let a = 1;;");
    edited.edit(text, 0, 11, text.size());
    for (const TerminatorIndex* index : {&scanned, &edited}) {
        expectSameAsFullScan(*index, text, "whole text");
        EXPECT_EQ(index->ends().size(), 3000u);
        EXPECT_EQ(index->footprint(), 3000u * sizeof(std::uint16_t));
    }
}

TEST(PhraseScanTerminatorIndex, RandomEditsGiveTheFullScanResult) {
    const std::vector<std::u16string> fragments = {
        u"let x = 1", u";;", u";",    u"\"", u"\\",  u"\\\"", u"(*", u"*)", u"(",  u"*",
        u")",         u"'",  u"'\"'", u"`",  u"`;`", u"';'",  u" ",  u"\r", u"\n", u"begin f x end",
        u"(*)",       u"é",
    };
    // States saved every few units put one right beside many edits, where a
    // step before it may have looked into the edited units.
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::mt19937 random(seed);
        const Pos spacing = seed % 3 == 0 ? 1024 : seed % 3;
        std::u16string text;
        while (text.size() < (spacing < 100 ? 600 : 5000))
            text += fragments[random() % fragments.size()];
        TerminatorIndex index(spacing);
        index.reset(text);
        for (int step = 0; step < 300; ++step) {
            const Pos at = random() % (text.size() + 1);
            const Pos removed =
                std::min<Pos>(text.size() - at, random() % 3 == 0 ? random() % 6 : 0);
            std::u16string inserted;
            if (random() % 4 != 0) inserted = fragments[random() % fragments.size()];
            // Now and then a long stretch, so that saved states fall inside the edit.
            if (random() % 40 == 0) {
                while (inserted.size() < 3000)
                    inserted += fragments[random() % fragments.size()];
            }
            text.replace(at, removed, inserted);
            index.edit(text, at, removed, inserted.size());
            expectSameAsFullScan(index, text,
                                 "seed " + std::to_string(seed) + " step " + std::to_string(step));
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

// A text read a stretch at a time gives the phrase the whole text gives, with
// strings, comments and terminators cut by the stretches' ends; the stretches
// follow each other, none past the end.
TEST(PhraseScanFindPhrase, ReadingInStretchesFindsWhatTheWholeTextGives) {
    const std::vector<std::u16string> fragments = {
        u"let x = 1", u";;", u";", u"\"a;;b\"", u"(* ;; *)", u"'\"'", u"`;`", u" ", u"\n", u"é",
    };
    std::mt19937 random(5);
    std::u16string text;
    while (text.size() < 100000)
        text += fragments[random() % fragments.size()];
    for (int round = 0; round < 20; ++round) {
        const Pos a = random() % (text.size() + 1);
        const Pos b = round % 2 == 0 ? a : random() % (text.size() + 1);
        const Pos selStart = std::min(a, b);
        const Pos selEnd = std::max(a, b);
        std::vector<std::pair<Pos, Pos>> reads;
        const TextRangeReader read = [&](Pos from, Pos to) {
            reads.push_back({from, to});
            return text.substr(from, to - from);
        };
        const PhraseBounds got = findPhrase(read, text.size(), selStart, selEnd, round % 3 == 0);
        const PhraseBounds want = findPhrase(text, selStart, selEnd, round % 3 == 0);
        SCOPED_TRACE(round);
        EXPECT_EQ(got.phraseStart, want.phraseStart);
        EXPECT_EQ(got.phraseEnd, want.phraseEnd);
        EXPECT_EQ(got.lastTerminatorEnd, want.lastTerminatorEnd);
        EXPECT_EQ(got.tailPhrase, want.tailPhrase);
        for (std::size_t i = 0; i < reads.size(); ++i) {
            EXPECT_LE(reads[i].second, text.size());
            EXPECT_LE(reads[i].second - reads[i].first, 64u * 1024) << "a stretch, not the text";
            if (i > 0) {
                EXPECT_GE(reads[i].first + 3, reads[i - 1].second);
            }
        }
    }
}
