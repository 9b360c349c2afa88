#include "caml/SyntaxColourer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace ombrexa;

namespace {

// A text and its colourer, edited the way the input pane's change detection
// reports edits, and what a control shows of it: a slot per byte, laid by
// painting, -1 where the control was never told one (new text has none).
struct Document {
    explicit Document(SyntaxColourer::Tuning tuning = {}) : colourer(text, tuning) {}

    ByteColourerText text{""};
    SyntaxColourer colourer;
    std::vector<int> screen;

    void replace(Pos at, Pos removed, const std::string& inserted, bool typing = true) {
        text.bytes.replace(at, removed, inserted);
        screen.erase(screen.begin() + at, screen.begin() + at + removed);
        screen.insert(screen.begin() + at, inserted.size(), -1);
        const bool shrunk = inserted.size() < removed;
        const Pos delta = shrunk ? removed - inserted.size() : inserted.size() - removed;
        colourer.update(at, at + removed, delta, shrunk, typing);
        colourer.noteCaret(at + inserted.size());
    }
    void type(Pos at, const std::string& typed) {
        for (std::size_t i = 0; i < typed.size(); ++i)
            replace(at + i, 0, typed.substr(i, 1));
    }
    std::size_t paint(Pos first, Pos last) {
        return colourer.paintVisible(first, last, [&](Pos start, Pos length, ColourSlot slot) {
            std::fill_n(screen.begin() + start, length, slot);
        });
    }
    std::string textOf(const ColourRange& r) const {
        return text.bytes.substr(r.start, r.end - r.start);
    }
};

// The slot of every byte, as a fresh colourer finds it.
std::vector<int> freshSlots(const std::string& bytes) {
    ByteColourerText text(bytes);
    SyntaxColourer colourer(text);
    if (!bytes.empty()) colourer.update(0, 0, bytes.size(), false);
    std::vector<int> slots(bytes.size(), -1);
    for (const ColouredRun& run : colourer.colouredRuns(0, bytes.size()))
        std::fill(slots.begin() + run.start, slots.begin() + run.end, run.slot);
    return slots;
}

// The view [first, last] of the document shows the colours a fresh colourer gives.
void expectShown(const Document& doc, Pos first, Pos last, const std::vector<int>& fresh,
                 const std::string& label) {
    last = std::min<Pos>(last, doc.text.bytes.size() - 1);
    for (Pos p = first; p <= last; ++p)
        ASSERT_EQ(doc.screen[p], fresh[p]) << label << ": at " << p;
}

// Small enough that a short text has a window, checkpoints and settling cut short.
constexpr SyntaxColourer::Tuning tiny{16, 24, 48, 12};

std::vector<ColourRange> freshRanges(const std::string& bytes) {
    ByteColourerText text(bytes);
    SyntaxColourer colourer(text);
    if (!bytes.empty()) colourer.update(0, 0, bytes.size(), false);
    return colourer.ranges();
}

void expectSameRanges(const std::vector<ColourRange>& got, const std::vector<ColourRange>& want,
                      const std::string& text) {
    // The first range that differs tells more than the counts.
    for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
        const ColourRange& g = got[i];
        const ColourRange& w = want[i];
        ASSERT_TRUE(g.start == w.start && g.end == w.end && g.kind == w.kind &&
                    g.inString == w.inString && g.commentDepth == w.commentDepth &&
                    g.slot == w.slot)
            << "range " << i << " [" << g.start << "," << g.end << ") kind " << int(g.kind)
            << " state " << g.inString << "/" << g.commentDepth << " slot " << g.slot << ", fresh ["
            << w.start << "," << w.end << ") kind " << int(w.kind) << " state " << w.inString << "/"
            << w.commentDepth << " slot " << w.slot << "\ntext: " << text;
    }
    ASSERT_EQ(got.size(), want.size()) << "text: " << text;
}

} // namespace

// Whatever edits came before, the ranges are those of a colourer built on the
// final text: kinds, string and comment states, slots.
TEST(SyntaxColourer, RandomEditsEndAsAFreshColouringWould) {
    const std::vector<std::string> fragments = {
        "let ",  "x",
        " = ",   "\"",
        "\"",    "(*",
        "*)",    "*",
        "(",     ")",
        "'",     "'a'",
        "\\",    "\\\"",
        "`",     " ",
        "\n",    ";;",
        "in ",   "begin",
        "end",   "if a then b else c",
        "-> ",   "[|",
        "|]",    "0x1F",
        "3.1e",  "'\\0",
        "'\\n'", "é",
        "\t",    ":=",
        "{<",    ">}",
        "match", "with",
        ".",
    };
    for (const SyntaxColourer::Tuning& tuning : {SyntaxColourer::Tuning{}, tiny}) {
        for (unsigned seed = 1; seed <= 40; ++seed) {
            std::mt19937 random(seed);
            Document doc(tuning);
            for (int step = 0; step < 150; ++step) {
                const std::size_t length = doc.text.bytes.size();
                const Pos at = length ? random() % (length + 1) : 0;
                const unsigned what = random() % 10;
                if (what < 3 && length > 0) {
                    const Pos removed = std::min<Pos>(length - at, random() % 6);
                    doc.replace(at, removed, "");
                } else if (what < 4 && length > 0) {
                    const Pos removed = std::min<Pos>(length - at, random() % 4);
                    doc.replace(at, removed, fragments[random() % fragments.size()]);
                } else {
                    doc.replace(at, 0, fragments[random() % fragments.size()]);
                }
                const std::string label = "seed " + std::to_string(seed) + " step " +
                                          std::to_string(step) + "\ntext: " + doc.text.bytes;
                // Now and then the view moves somewhere and is painted.
                if (random() % 3 == 0 && !doc.text.bytes.empty()) {
                    const Pos first = random() % doc.text.bytes.size();
                    const Pos last = first + random() % 40;
                    doc.paint(first, last);
                    expectShown(doc, first, last, freshSlots(doc.text.bytes), label);
                }
                expectSameRanges(doc.colourer.ranges(), freshRanges(doc.text.bytes), label);
                if (HasFatalFailure()) return;
            }
        }
    }
}

// A long text read in several windows: re-lexing must not cut a token at a
// window's end.
TEST(SyntaxColourer, EditsInALongTextMatchAFreshColouring) {
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += i % 7 == 0 ? "\"a (* b\" " : i % 5 == 0 ? "(* c *) " : "let x_long_name = '\\n';; ";
    Document doc;
    doc.replace(0, 0, text);
    expectSameRanges(doc.colourer.ranges(), freshRanges(doc.text.bytes), "long");
    std::mt19937 random(7);
    for (int step = 0; step < 60; ++step) {
        const Pos at = random() % doc.text.bytes.size();
        doc.replace(at, step % 3 == 0 ? 1 : 0, step % 2 ? "\"" : "(*");
    }
    expectSameRanges(doc.colourer.ranges(), freshRanges(doc.text.bytes), "long");
}

TEST(SyntaxColourer, SlotsFollowKindsStringsAndComments) {
    Document doc;
    doc.replace(0, 0, "let x = \"a *)\" (* b \"*)\" c *) 1.5 *) ;; f");
    std::vector<std::pair<std::string, int>> got;
    for (const ColourRange& r : doc.colourer.ranges())
        if (r.kind != Blank) got.push_back({doc.textOf(r), r.slot});
    const std::vector<std::pair<std::string, int>> want = {
        {"let", 4},
        {"x", 0},
        {"=", 6},
        {"\"", 2},
        {"a", 2},
        {"*)", 2}, // a closer inside a
                   // string is string text
        {"\"", 2},
        {"(*", 1},
        {"b", 1},
        {"\"", 1},
        {"*)", 1},
        {"\"", 1},
        {"c", 1},
        {"*)", 1},
        {"1.5", 3},
        {"*)", 1},
        {";;", 5},
        {"f", 0},
    };
    EXPECT_EQ(got, want);
}

// A zero byte inside a string is string text: the string ends at its closing
// quote and what follows is coloured as code again.
TEST(SyntaxColourer, AZeroByteInAStringLeavesTheRestAsCode) {
    const std::string text("let s = \"a\0b\" in\nlet t = 1;;", 27);
    const std::vector<int> slots = freshSlots(text);
    const std::size_t zero = text.find('\0');
    EXPECT_EQ(slots[zero], slots[zero - 1]) << "string text";
    const std::size_t secondLet = text.rfind("let");
    EXPECT_EQ(slots[secondLet], slots[0]) << "a keyword, not string text";
    EXPECT_EQ(slots[text.find('1')], freshSlots("1")[0]) << "a number";
}

TEST(SyntaxColourer, AQuoteOrACommentOpenerRecoloursEverythingAfterIt) {
    Document doc;
    doc.replace(0, 0, "let a = 1;;\nlet b = 2;;\n");
    doc.type(4, "\"");
    for (const ColourRange& r : doc.colourer.ranges())
        if (r.start >= 4) {
            EXPECT_EQ(r.slot, 2) << doc.textOf(r) << " at " << r.start;
        }
    doc.type(6, "\"");
    EXPECT_EQ(doc.colourer.rangeAt(14)->slot, 4) << "let is a keyword again";

    doc.replace(0, 0, "(*");
    for (const ColourRange& r : doc.colourer.ranges())
        EXPECT_EQ(r.slot, 1) << doc.textOf(r) << " at " << r.start;
    // A string inside the comment hides a closer until its own closing quote.
    Document hidden;
    hidden.replace(0, 0, "(* \" *) \" *) x");
    EXPECT_EQ(hidden.colourer.rangeAt(13)->commentDepth, 0);
    EXPECT_EQ(hidden.colourer.rangeAt(13)->slot, 0);
}

TEST(SyntaxColourer, TypingInsideAWordReLexesOnlyAroundIt) {
    Document doc;
    doc.replace(0, 0, "let first = 1;; let abc = 2;; let last = 3;;");
    std::size_t painted = doc.colourer.paintVisible(0, 100, [](Pos, Pos, ColourSlot) {});
    EXPECT_EQ(painted, doc.colourer.heldRangeCount());
    doc.type(22, "x"); // in "abc"
    EXPECT_EQ(doc.colourer.spanEnd() - doc.colourer.spanFirst(), 3u) << "blank, word, blank";
    std::vector<std::string> repainted;
    doc.colourer.paintVisible(0, 100, [&](Pos start, Pos length, ColourSlot) {
        repainted.push_back(doc.text.bytes.substr(start, length));
    });
    EXPECT_EQ(repainted, (std::vector<std::string>{" ", "abxc", " "}));
}

TEST(SyntaxColourer, PaintsOnlyDirtyRangesInView) {
    Document doc;
    doc.replace(0, 0, "a b c d e f");
    std::vector<Pos> starts;
    auto note = [&](Pos start, Pos, ColourSlot) { starts.push_back(start); };
    doc.colourer.paintVisible(4, 6, note);
    EXPECT_EQ(starts, (std::vector<Pos>{4, 5, 6}));
    starts.clear();
    doc.colourer.paintVisible(0, 10, note);
    EXPECT_EQ(starts, (std::vector<Pos>{0, 1, 2, 3, 7, 8, 9, 10})) << "the rest, once";
    starts.clear();
    doc.colourer.invalidateSpan(2, 5);
    doc.colourer.paintVisible(0, 10, note);
    EXPECT_EQ(starts, (std::vector<Pos>{2, 3, 4}));
    starts.clear();
    doc.colourer.reclassifyAll();
    doc.colourer.paintVisible(0, 10, note);
    EXPECT_EQ(starts.size(), 11u);
}

TEST(SyntaxColourer, ColouredRunsMergeSlotsAndCoverTheSpanOnce) {
    Document doc;
    doc.replace(0, 0, "let x = \"ab cd\" (* e *)\nf");
    const auto runs = doc.colourer.colouredRuns(1, 26);
    const std::vector<ColouredRun> want = {{1, 3, 4},  {3, 6, 0},   {6, 7, 6},   {7, 8, 0},
                                           {8, 15, 2}, {15, 16, 0}, {16, 23, 1}, {23, 25, 0}};
    ASSERT_EQ(runs.size(), want.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].start, want[i].start) << i;
        EXPECT_EQ(runs[i].end, want[i].end) << i;
        EXPECT_EQ(runs[i].slot, want[i].slot) << i;
    }
    EXPECT_TRUE(doc.colourer.colouredRuns(5, 5).empty());
}

TEST(SyntaxColourer, DeletingEverythingDiscardsTheRanges) {
    Document doc;
    doc.replace(0, 0, "let x = 1");
    doc.paint(0, 9);
    doc.replace(0, 9, "");
    EXPECT_EQ(doc.colourer.heldRangeCount(), 0u);
    EXPECT_TRUE(doc.colourer.ranges().empty());
    doc.replace(0, 0, "in");
    const std::vector<ColourRange> ranges = doc.colourer.ranges();
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].start, 0u);
    EXPECT_EQ(ranges[0].end, 2u);
    EXPECT_EQ(ranges[0].kind, KwIn);
}

// A closing symbol typed flashes its opener; pasted, indented, deleted or
// inside a string or a comment it flashes nothing.
TEST(SyntaxColourer, FlashesTheOpenerOfATypedCloser) {
    const struct Case {
        std::string before;
        std::string typed;
        bool typing;
        std::string opener; // empty: no flash
        Pos openerStart;
    } cases[] = {
        {"(a + b", ")", true, "(", 0},
        {"f (g (a) b", ")", true, "(", 2},
        {"if a then (if b then c) ", "else", true, "if", 0},
        {"if a then if b then c else d ", "else", true, "if", 0},
        {"if a then begin if b then c end ", "else", true, "if", 0},
        {"let x = 1 ", "in", true, "let", 0},
        {"let x = let y = 2 in y ", "in", true, "let", 0},
        {"begin a; ", "end", true, "begin", 0},
        {"for i = 1 to 2 do f i ", "done", true, "do", 15},
        {"match x ", "with", true, "match", 0},
        {"try x ", "with", true, "try", 0},
        {"[| 1; 2 ", "|]", true, "[|", 0},
        {"[ 1; 2 ", "]", true, "[", 0},
        {"{ a = 1 ", "}", true, "{", 0},
        {"[< 'a ", ">]", true, "[<", 0},
        {"{< x = 1 ", ">}", true, "{<", 0},
        {"(* a (* b *) c ", "*)", true, "(*", 0},
        {"(* \"", "*)", true, "(*", 0}, // a comment closer flashes whatever its state
        {"(a + b", ")", false, "", 0},  // pasted
        {"\"(a ", ")", true, "", 0},    // in a string
        {"(* (a ", ")", true, "", 0},   // in a comment
        {"a + b", ")", true, "", 0},    // no opener
        {"(a + b", "c", true, "", 0},   // not a closer
    };
    for (const Case& c : cases) {
        Document doc;
        doc.replace(0, 0, c.before, false);
        EXPECT_FALSE(doc.colourer.flashPending());
        if (c.typing)
            doc.type(c.before.size(), c.typed);
        else
            doc.replace(c.before.size(), 0, c.typed, false);
        const auto opener = doc.colourer.takeFlash();
        if (c.opener.empty()) {
            EXPECT_FALSE(opener) << c.before << c.typed;
            continue;
        }
        ASSERT_TRUE(opener) << c.before << c.typed;
        EXPECT_EQ(doc.textOf(*opener), c.opener) << c.before << c.typed;
        EXPECT_EQ(opener->start, c.openerStart) << c.before << c.typed;
        EXPECT_FALSE(doc.colourer.takeFlash()) << "once";
    }
    // A deletion that leaves a closer just before the caret flashes nothing.
    Document doc;
    doc.replace(0, 0, "(a)x", false);
    doc.replace(3, 1, "");
    EXPECT_FALSE(doc.colourer.flashPending());
}

namespace {

// A source of short phrases, as large files are.
std::string phrases(std::size_t size) {
    std::string text;
    text.reserve(size + 32);
    for (int i = 0; text.size() < size; ++i)
        text += "let x" + std::to_string(i) + " = " + std::to_string(i) + ";;\n";
    return text;
}

// Mixed source: strings holding comment delimiters, comments holding quotes.
std::string mixedSource(std::size_t size) {
    const std::string block = "let s = \"a (* b\" and c = '\\n' in (* \"q\" *) f [| 1; 2 |];;\n"
                              "begin if a then (b) else c end;; (* (* nested *) *) 0x1F\n";
    std::string text;
    while (text.size() < size)
        text += block;
    return text;
}

// The screen of [first, last] shows what a fresh colourer of the whole text gives.
void expectShownAsFresh(const Document& doc, Pos first, Pos last, const std::string& label) {
    ByteColourerText text(doc.text.bytes);
    SyntaxColourer fresh(text);
    fresh.update(0, 0, text.bytes.size(), false, false);
    last = std::min<Pos>(last, text.bytes.size() - 1);
    for (const ColouredRun& run : fresh.colouredRuns(first, last + 1))
        for (Pos p = run.start; p < run.end; ++p)
            ASSERT_EQ(doc.screen[p], run.slot) << label << ": at " << p;
}

} // namespace

// A large text is lexed where it is shown, not as a whole when it arrives; the
// colourer holds ranges only around the view and a few bytes per checkpoint,
// however far the view went.
TEST(SyntaxColourer, HoldsAWindowAroundTheViewNotTheWholeText) {
    Document doc;
    const std::string text = phrases(5 << 20);
    doc.replace(0, 0, text, false);
    EXPECT_EQ(doc.colourer.lexedEnd(), 0u) << "nothing lexed before it is shown";
    EXPECT_EQ(doc.colourer.heldBytes(), 0u);

    const Pos size = text.size();
    const Pos page = 600;
    doc.paint(0, page);
    expectShownAsFresh(doc, 0, page, "top");
    EXPECT_LT(doc.colourer.lexedEnd(), page + 2 * SyntaxColourer::Tuning{}.windowMargin);
    EXPECT_LT(doc.colourer.heldBytes(), size / 100) << "under 1% of the text with its top shown";

    // The view goes to the end and back, twice: what is held stays put.
    const Pos views[] = {size - page, size / 2, size / 3 + 7, 0, size - 1, size / 4};
    std::size_t heldAfterFirstTour = 0;
    for (int tour = 0; tour < 2; ++tour) {
        for (const Pos first : views) {
            doc.paint(first, first + page);
            expectShownAsFresh(doc, first, first + page, "view at " + std::to_string(first));
            ASSERT_LT(doc.colourer.heldBytes(), size / 50) << "view at " << first;
            ASSERT_LT(doc.colourer.heldRangeCount(), 4 * SyntaxColourer::Tuning{}.windowMargin)
                << "view at " << first;
        }
        if (tour == 0) heldAfterFirstTour = doc.colourer.heldBytes();
    }
    EXPECT_EQ(doc.colourer.lexedEnd(), size);
    EXPECT_LE(doc.colourer.heldBytes(), heldAfterFirstTour) << "no growth with what was visited";

    // Typing at the view moves nothing else.
    const Pos middle = size / 2;
    doc.paint(middle, middle + page);
    doc.type(middle + 10, "(* x *)");
    doc.paint(middle, middle + page);
    expectShownAsFresh(doc, middle, middle + page, "typed");
}

// An edit far above the view that opens or closes a comment or a string changes
// the colours of everything after it: the view shows them at its next paint,
// though the colourer stopped lexing well before the view when the edit came.
TEST(SyntaxColourer, ACommentOpenedFarAboveRecoloursWhatIsShown) {
    const struct Case {
        std::string opener;
        std::string closer;
    } cases[] = {{"(*", "*)"}, {"\"", "\""}};
    for (const Case& c : cases) {
        for (const Pos viewFromEnd : {Pos(700), Pos(60000)}) {
            Document doc;
            doc.replace(0, 0, mixedSource(200000), false);
            const Pos first = doc.text.bytes.size() - viewFromEnd;
            const Pos last = first + 600;
            doc.paint(first, last);
            const std::vector<int> before(doc.screen.begin() + first,
                                          doc.screen.begin() + last + 1);
            doc.replace(3, 0, c.opener, false);
            doc.paint(first + c.opener.size(), last + c.opener.size());
            expectShownAsFresh(doc, first + c.opener.size(), last + c.opener.size(),
                               c.opener + " opened");
            // Much of the view changed colour.
            std::size_t changed = 0;
            for (Pos p = 0; p < before.size(); ++p)
                changed += doc.screen[first + c.opener.size() + p] != before[p];
            EXPECT_GT(changed, 100u) << c.opener;
            doc.replace(5, 0, c.closer, false);
            const Pos moved = c.opener.size() + c.closer.size();
            doc.paint(first + moved, last + moved);
            expectShownAsFresh(doc, first + moved, last + moved, c.opener + " closed");
            // Typed as well, each character on its own.
            doc.type(2, c.opener);
            doc.paint(first, last);
            expectShownAsFresh(doc, first, last, c.opener + " typed");
            if (HasFatalFailure()) return;
            expectSameRanges(doc.colourer.ranges(), freshRanges(doc.text.bytes), c.opener);
        }
    }
}

// A closer typed at the view flashes an opener that lies far before the window,
// found by lexing back from the checkpoints.
TEST(SyntaxColourer, TheFlashFindsAnOpenerBeforeTheWindow) {
    const struct Case {
        std::string opener;
        std::string closer;
    } cases[] = {{"begin", "end"}, {"(", ")"}, {"(*", "*)"}, {"[|", "|]"}};
    for (const Case& c : cases) {
        Document doc;
        doc.replace(0, 0, "x " + c.opener + "\n" + phrases(100000), false);
        const Pos end = doc.text.bytes.size();
        doc.paint(end - 500, end);
        doc.type(end, c.closer);
        const auto opener = doc.colourer.takeFlash();
        ASSERT_TRUE(opener) << c.closer;
        EXPECT_EQ(opener->start, 2u) << c.closer;
        EXPECT_EQ(doc.textOf(*opener), c.opener);
    }
}

// Printing and exporting read the coloured runs of the whole text: they match a
// fresh colourer's after edits here and there, and reading them keeps nothing.
TEST(SyntaxColourer, ColouredRunsOverALongTextMatchAFreshColouring) {
    for (const SyntaxColourer::Tuning& tuning : {SyntaxColourer::Tuning{}, tiny}) {
        Document doc(tuning);
        doc.replace(0, 0, mixedSource(300000), false);
        const Pos size = doc.text.bytes.size();
        doc.paint(size / 2, size / 2 + 800);
        doc.type(size / 2 + 100, "\"");
        doc.replace(1000, 0, "(*", false);
        doc.type(size - 50, "(* ");
        doc.paint(size / 3, size / 3 + 800);
        const std::size_t held = doc.colourer.heldBytes();
        const Pos length = doc.text.bytes.size();
        ByteColourerText text(doc.text.bytes);
        SyntaxColourer fresh(text);
        fresh.update(0, 0, length, false, false);
        for (const auto& [from, to] : {std::pair<Pos, Pos>{0, length},
                                       {length / 3 - 5, length / 3 + 3000},
                                       {17, 5000},
                                       {length - 10, length}}) {
            const std::vector<ColouredRun> got = doc.colourer.colouredRuns(from, to);
            const std::vector<ColouredRun> want = fresh.colouredRuns(from, to);
            ASSERT_EQ(got.size(), want.size()) << from << ".." << to;
            for (std::size_t i = 0; i < got.size(); ++i)
                ASSERT_TRUE(got[i].start == want[i].start && got[i].end == want[i].end &&
                            got[i].slot == want[i].slot)
                    << from << ".." << to << ", run " << i;
        }
        EXPECT_EQ(doc.colourer.heldBytes(), held);
    }
}
