#include "panes/core/ChangedSpan.h"

#include "base/Unicode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace ombrexa;

void PrintTo(const ChangedSpan& span, std::ostream* os) {
    *os << "[" << span.start << ", " << span.oldEnd << ") -> [" << span.start << ", " << span.newEnd
        << ")";
}

namespace {

// The text as edits leave it, and where the edits fell: one flag per gap
// between two units of the current text (|text| + 1 gaps). An edit flags every
// gap from its position to the end of what it inserted, and the gaps inside
// what it removed disappear with it. The flagged gaps then run from the first
// position that may differ to the end of what changed.
struct EditModel {
    std::string original;
    std::string text;
    std::vector<bool> touched;

    explicit EditModel(std::string start)
        : original(start), text(std::move(start)), touched(text.size() + 1, false) {}

    void edit(std::size_t position, std::size_t removed, const std::string& inserted) {
        if (removed == 0 && inserted.empty()) return; // no edit at all
        text.replace(position, removed, inserted);
        std::vector<bool> gaps(touched.begin(), touched.begin() + position);
        gaps.insert(gaps.end(), inserted.size() + 1, true);
        gaps.insert(gaps.end(), touched.begin() + position + removed + 1, touched.end());
        touched = std::move(gaps);
    }

    std::optional<ChangedSpan> expected() const {
        const auto first = std::find(touched.begin(), touched.end(), true);
        if (first == touched.end()) return std::nullopt;
        const auto last = std::find(touched.rbegin(), touched.rend(), true);
        const Pos newEnd = Pos(touched.rend() - last) - 1;
        return ChangedSpan{Pos(first - touched.begin()), newEnd + original.size() - text.size(),
                           newEnd};
    }

    // The next look starts from the text as it stands.
    void restart() {
        original = text;
        touched.assign(text.size() + 1, false);
    }
};

// Outside the span the two texts are equal, unit for unit.
void expectCovers(const ChangedSpan& span, const std::string& before, const std::string& after) {
    ASSERT_LE(span.start, span.oldEnd);
    ASSERT_LE(span.start, span.newEnd);
    ASSERT_LE(span.oldEnd, before.size());
    ASSERT_EQ(before.size() - span.oldEnd, after.size() - span.newEnd);
    EXPECT_EQ(before.substr(0, span.start), after.substr(0, span.start));
    EXPECT_EQ(before.substr(span.oldEnd), after.substr(span.newEnd));
}

TEST(ChangedSpan, MergedChangesCoverExactlyWhereTheEditsFell) {
    struct Edit {
        std::size_t position, removed;
        const char* inserted;
    };
    struct Case {
        const char* name;
        std::vector<Edit> edits;
        ChangedSpan span;
    };
    // On "0123456789".
    const std::vector<Case> cases{
        {"one insertion", {{3, 0, "ab"}}, {3, 3, 5}},
        {"typing on", {{3, 0, "a"}, {4, 0, "b"}, {5, 0, "c"}}, {3, 3, 6}},
        {"backspacing past the start",
         {{5, 0, "ab"}, {6, 1, ""}, {5, 1, ""}, {4, 1, ""}},
         {4, 5, 4}},
        {"later edit before", {{6, 1, "xyz"}, {1, 2, ""}}, {1, 7, 7}},
        {"later edit after", {{1, 2, ""}, {6, 1, "xyz"}}, {1, 9, 9}},
        {"later edit over the end", {{2, 2, "abcd"}, {5, 3, "Z"}}, {2, 6, 6}},
        {"later edit over everything", {{4, 1, "q"}, {0, 10, "new"}}, {0, 10, 3}},
        {"insert then delete it", {{5, 0, "abc"}, {5, 3, ""}}, {5, 5, 5}},
        {"at the very end", {{10, 0, "!"}, {11, 0, "?"}}, {10, 10, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditModel model("0123456789");
        std::optional<ChangedSpan> span;
        for (const Edit& e : c.edits) {
            span = mergeChange(span, e.position, e.removed, std::string(e.inserted).size());
            model.edit(e.position, e.removed, e.inserted);
        }
        EXPECT_EQ(span, c.span);
        EXPECT_EQ(span, model.expected());
        expectCovers(*span, model.original, model.text);
    }
}

TEST(ChangedSpan, RandomEditSequencesMatchTheModel) {
    std::mt19937 random(20240611);
    auto below = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n)(random);
    };
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        std::string start;
        for (std::size_t i = below(30); i > 0; --i)
            start.push_back(char('a' + below(2)));
        EditModel model(start);
        ChangedSpanTracker tracker(start.size());
        const TextRangeReader readModel = [&](Pos from, Pos to) {
            EXPECT_LE(from, to);
            EXPECT_LE(to, model.text.size());
            return std::u16string(model.text.begin() + from, model.text.begin() + to);
        };
        SpanTextTracker textTracker;
        // What the text tracker saw: the start as one insertion, taken.
        textTracker.noteBefore(0, 0, start.size(), start.size(), readModel);
        textTracker.take();
        // The old text handed over is what the span held at the previous take.
        auto expectOldText = [&](const std::optional<TakenChange>& change,
                                 const std::optional<ChangedSpan>& span) {
            ASSERT_EQ(change.has_value(), span.has_value());
            if (!change) return;
            EXPECT_EQ(change->span, *span);
            ASSERT_TRUE(change->oldText);
            EXPECT_EQ(utf16ToUtf8(*change->oldText),
                      model.original.substr(span->start, span->oldEnd - span->start));
        };
        std::optional<ChangedSpan> merged;
        for (int step = below(12); step > 0; --step) {
            // Small alphabets and short texts: edits fall next to, inside and
            // over each other.
            const std::size_t position = below(model.text.size());
            const std::size_t removed =
                below(std::min<std::size_t>(model.text.size() - position, 6));
            std::string inserted;
            for (std::size_t i = below(4); i > 0; --i)
                inserted.push_back(char('a' + below(2)));
            // The text tracker is told first, reading the text as it stands.
            textTracker.noteBefore(position, removed, inserted.size(),
                                   model.text.size() - removed + inserted.size(), readModel);
            model.edit(position, removed, inserted);
            if (removed != 0 || !inserted.empty())
                merged = mergeChange(merged, position, removed, inserted.size());
            tracker.note(position, removed, inserted.size(), model.text.size());
            if (below(3) == 0) {
                // The text at the take, read back in one piece or two.
                const std::size_t cut = below(model.original.size());
                ASSERT_EQ(
                    utf16ToUtf8(textTracker.textAtTake(0, cut, readModel) +
                                textTracker.textAtTake(cut, model.original.size() + 2, readModel)),
                    model.original);
            }
            if (below(4) == 0) {
                const std::optional<ChangedSpan> taken = tracker.take();
                ASSERT_EQ(taken, model.expected());
                ASSERT_EQ(taken, merged);
                if (taken) expectCovers(*taken, model.original, model.text);
                expectOldText(textTracker.take(), taken);
                model.restart();
                merged.reset();
            }
        }
        const std::optional<ChangedSpan> taken = tracker.take();
        ASSERT_EQ(taken, model.expected());
        if (taken) expectCovers(*taken, model.original, model.text);
        expectOldText(textTracker.take(), taken);
        EXPECT_EQ(tracker.take(), std::nullopt) << "taken once";
        EXPECT_EQ(textTracker.take(), std::nullopt) << "taken once";
    }
}

TEST(SpanTextTracker, AReportThatDoesNotFitLeavesTheOldTextUnknownUntilTheNextTake) {
    std::u16string text = u"let x = 1;;";
    const TextRangeReader read = [&](Pos from, Pos to) { return text.substr(from, to - from); };
    SpanTextTracker tracker;
    tracker.noteBefore(0, 0, text.size(), text.size(), read);
    ASSERT_EQ(tracker.take()->oldText, u"");
    tracker.noteBefore(4, 1, 1, text.size(), read);
    text[4] = u'y';
    tracker.noteBefore(40, 1, 0, text.size() - 1, read); // past the end
    const std::optional<TakenChange> lost = tracker.take();
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->span, (ChangedSpan{0, 11, 10}));
    EXPECT_EQ(lost->oldText, std::nullopt);
    // Tracking starts afresh from the text as it stands.
    tracker.noteBefore(0, 3, 0, 7, [&](Pos from, Pos to) {
        return std::u16string(u"let y = 1;").substr(from, to - from);
    });
    const std::optional<TakenChange> next = tracker.take();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->span, (ChangedSpan{0, 3, 0}));
    EXPECT_EQ(next->oldText, u"let");
}

TEST(ChangedSpanTracker, ReportsThatDoNotFitTheTextAreTrimmedOrGiveTheWholeText) {
    struct Report {
        Pos position, removed, added, lengthAfter;
    };
    struct Case {
        const char* name;
        Pos length;
        std::vector<Report> reports;
        std::optional<ChangedSpan> span;
    };
    const std::vector<Case> cases{
        {"nothing changed", 8, {{3, 0, 0, 8}}, std::nullopt},
        {"the end of the last line counted on both sides", 0, {{0, 1, 6, 5}}, ChangedSpan{0, 0, 5}},
        {"the end of the last line counted in a whole replacement",
         8,
         {{0, 9, 4, 3}},
         ChangedSpan{0, 8, 3}},
        {"a format change over the whole text", 8, {{0, 9, 9, 8}}, ChangedSpan{0, 8, 8}},
        {"a change past the end", 8, {{9, 0, 2, 10}}, ChangedSpan{0, 8, 10}},
        {"a missed change", 8, {{2, 1, 1, 8}, {4, 0, 3, 12}}, ChangedSpan{0, 8, 12}},
        {"good reports after a missed one",
         8,
         {{2, 1, 1, 8}, {4, 0, 3, 12}, {0, 2, 0, 10}},
         ChangedSpan{0, 8, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChangedSpanTracker tracker(c.length);
        for (const Report& r : c.reports)
            tracker.note(r.position, r.removed, r.added, r.lengthAfter);
        EXPECT_EQ(tracker.take(), c.span);
        // Trusted again from the text as it stands.
        const Pos now = c.reports.back().lengthAfter;
        tracker.note(now, 0, 1, now + 1);
        EXPECT_EQ(tracker.take(), (ChangedSpan{now, now, now + 1}));
    }
}

// The whole-text comparison, unit by unit.
TrimmedChange trimWholeTexts(const std::u16string& before, const std::u16string& after) {
    TrimmedChange trim;
    while (trim.prefix < before.size() && trim.prefix < after.size() &&
           before[trim.prefix] == after[trim.prefix])
        ++trim.prefix;
    const std::size_t limit = std::min(before.size(), after.size()) - trim.prefix;
    while (trim.suffix < limit &&
           before[before.size() - 1 - trim.suffix] == after[after.size() - 1 - trim.suffix])
        ++trim.suffix;
    return trim;
}

// trimChange gives the whole-text trim from the span's two middles, reading
// the text now past the span no further than the comparison goes (and a
// stretch beyond).
void expectSameTrim(const std::u16string& before, const std::u16string& after,
                    const ChangedSpan& span) {
    const std::u16string oldText = before.substr(span.start, span.oldEnd - span.start);
    std::size_t unitsRead = 0;
    const TextRangeReader readNow = [&](Pos from, Pos to) {
        EXPECT_LE(from, to);
        EXPECT_LE(to, after.size());
        unitsRead += to - from;
        return after.substr(from, to - from);
    };
    const TrimmedChange got = trimChange(span, oldText, after.size(), readNow);
    const TrimmedChange expected = trimWholeTexts(before, after);
    EXPECT_EQ(got.prefix, expected.prefix);
    EXPECT_EQ(got.suffix, expected.suffix);
    // What the two comparisons walked, read about twice over in doubling
    // stretches; nothing more of the span, however long.
    const std::size_t tail = after.size() - span.newEnd;
    const std::size_t walked = got.prefix - span.start + (got.suffix - std::min(got.suffix, tail));
    EXPECT_LE(unitsRead, 8 * walked + 64) << "read past the comparison";
    const auto whole = [&](Pos from, Pos to) { return after.substr(from, to - from); };
    EXPECT_EQ(oldTextRange(span, oldText, got.prefix, before.size() - got.suffix, whole),
              before.substr(got.prefix, before.size() - got.suffix - got.prefix));
}

TEST(TrimmedChange, SpanGivesTheSameTrimAsTheWholeTexts) {
    struct Case {
        std::u16string before;
        std::u16string after;
        ChangedSpan span;
    };
    const std::u16string run(600, u'a');
    const std::vector<Case> cases{
        {u"let x = 1", u"let y = 1", {4, 5, 5}},
        // The texts agree past the span: a unit typed into a run of the same
        // unit is found at the end of the run.
        {u"aaaa", u"aaaaa", {1, 1, 2}},
        {u"abab", u"ab", {0, 2, 0}},
        {u"xaaaab", u"xaaab", {1, 2, 1}},
        // Across compare blocks.
        {run, run + u"a", {3, 3, 4}},
        {u"b" + run, u"b" + run.substr(1), {300, 301, 300}},
        // A span wider than the change, and a span over nothing that changed.
        {u"abcdef", u"abXdef", {0, 6, 6}},
        {u"abcdef", u"abcdef", {2, 4, 4}},
        {u"", u"new", {0, 0, 3}},
        {u"old", u"", {0, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf16ToUtf8(c.before) + " -> " + utf16ToUtf8(c.after));
        expectSameTrim(c.before, c.after, c.span);
    }
}

TEST(TrimmedChange, RandomEditsGiveTheSameTrimAsTheWholeTexts) {
    std::mt19937 random(777);
    auto below = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n)(random);
    };
    auto word = [&](std::size_t length) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i)
            text.push_back(char('a' + below(1 + below(2))));
        return text;
    };
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE(round);
        EditModel model(word(below(round % 50 == 0 ? 700 : 25)));
        for (int step = 1 + below(3); step > 0; --step) {
            const std::size_t position = below(model.text.size());
            model.edit(position, below(std::min<std::size_t>(model.text.size() - position, 5)),
                       word(below(3)));
        }
        std::optional<ChangedSpan> span = model.expected();
        if (!span) continue;
        // A control may report more than what it changed.
        const std::size_t wider = below(span->start);
        const std::size_t further = below(model.original.size() - span->oldEnd);
        span = ChangedSpan{span->start - wider, span->oldEnd + further, span->newEnd + further};
        const std::u16string before(model.original.begin(), model.original.end());
        const std::u16string after(model.text.begin(), model.text.end());
        expectSameTrim(before, after, *span);
        if (HasFailure()) return;
    }
}

} // namespace
