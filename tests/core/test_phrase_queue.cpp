#include "toplevel/core/PhraseQueue.h"

#include "base/TextCodec.h"
#include "base/Unicode.h"
#include "panes/core/ErrorMarks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <vector>

using namespace ombrexa;

namespace {

std::string shown(const std::u16string& text) {
    return utf16ToUtf8(text);
}

// Units the Scintilla control could hold, one byte each.
bool fitsBytes(const std::u16string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char16_t unit) { return unit < 0x80 || unit >= 0xFF80; });
}

} // namespace

// The queue holds each phrase as splitPhrases cuts it, whichever units the text
// has (ASCII and the Scintilla control's high bytes are kept a byte each, other
// units as they are), and says where each unit came from in the queued text.
// A text handed over a byte per unit queues as its 16-bit units do.
TEST(PhraseQueue, GivesBackEachPhraseAndWhereItsUnitsStood) {
    struct Case {
        const char* name;
        std::u16string text;
        std::vector<std::u16string> phrases;
    };
    const Case cases[] = {
        {"plain phrases, the tail dropped",
         u"let a = 1;;\nlet b = 2;; let c",
         {u"let a = 1;;\n", u"\nlet b = 2;;\n"}},
        {"comments and CR LF",
         u"(* x *)\r\nlet a = (* y *) 1;;\r\nlet s = \"(*\";;",
         {u"let a =  1;;\n", u"\nlet s = \"(*\";;\n"}},
        {"Scintilla bytes",
         widenBytes("let \xC3\xA9 = \"\xE2\x82\xAC\";;"),
         {widenBytes("let \xC3\xA9 = \"\xE2\x82\xAC\";;\n")}},
        {"text-edit units",
         u"let s = \"€é\";;\rlet t = 'é';;",
         {u"let s = \"€é\";;\n", u"\nlet t = 'é';;\n"}},
        {"Scintilla bytes, comments and CR LF",
         widenBytes("(* \xC3\xA9 *)\r\nlet \xC3\xA9 = (* \"*)\" *) \"\xC3\xA9\";;\r\n(* x *)"),
         {widenBytes("let \xC3\xA9 =  \"\xC3\xA9\";;\n")}},
        {"no terminator", u"let a = 1 (* ;; *)", {}},
        {"nothing", u"", {}},
    };
    for (const Case& c : cases)
        for (const bool bytes : {false, true}) {
            if (bytes && !fitsBytes(c.text)) continue;
            SCOPED_TRACE(std::string(c.name) + (bytes ? ", a byte per unit" : ""));
            PhraseQueue queue;
            queue.append(queuePhrases(u"let z = 0;;"), std::nullopt);
            const Pos paneStart = 100;
            queue.append(queuePhrases(bytes ? PaneUnits::fromBytes(narrowUnits(c.text)) : c.text),
                         paneStart);
            ASSERT_EQ(queue.size(), c.phrases.size() + 1);
            EXPECT_EQ(queue[0], u"let z = 0;;\n");
            EXPECT_FALSE(queue.source(0));
            const std::u16string lf = toLf(c.text);
            for (std::size_t k = 0; k < c.phrases.size(); ++k) {
                const std::u16string phrase = queue[k + 1];
                EXPECT_EQ(shown(phrase), shown(c.phrases[k]));
                const auto source = queue.source(k + 1);
                ASSERT_TRUE(source);
                EXPECT_EQ(source->base, paneStart);
                ASSERT_EQ(source->origins.size(), phrase.size());
                EXPECT_EQ(source->start, paneStart + source->origins.front());
                EXPECT_EQ(source->end, paneStart + source->origins.back());
                EXPECT_EQ(c.text.substr(source->end - paneStart - 2, 2), u";;");
                for (std::size_t j = 0; j + 1 < phrase.size(); ++j) {
                    const char16_t there = c.text[source->origins[j]];
                    EXPECT_TRUE(there == phrase[j] || (there == u'\r' && phrase[j] == u'\n'))
                        << "unit " << j << " of phrase " << k;
                }
            }
        }
}

// A long queuing keeps where only some of its phrases start and finds the
// others again: every phrase, wherever it stands among them, comes back as
// splitPhrases cuts it, with its source, also once the queue is cut short,
// and with strings, character literals and comments that hold ";;".
TEST(PhraseQueue, FindsEachPhraseOfALongQueuingAgain) {
    const std::u16string forms[] = {
        u"let a = 1;;",          u"let s = \";;\";;", u"let c = ';';;", u"(* ;; *) let b = 2;;",
        u"let t = \"\\\";;\";;", u"f\r\n  x;;;",      u"let d = `;`;;", u"(* \"*);;\" *)g;;",
    };
    std::u16string text;
    for (std::size_t k = 0; k < 5 * PhraseCuts::stride + 3; ++k)
        text += forms[k % std::size(forms)] + u"\n";
    text += u"let tail = 0";
    CheckResult checked = checkPhrases(toLf(text));
    ASSERT_EQ(checked.message, -1);
    const std::vector<std::u16string> expected = splitPhrases(checked.text);
    ASSERT_EQ(expected.size(), 5 * PhraseCuts::stride + 3);
    const std::size_t stride = PhraseCuts::stride;
    for (const bool bytes : {false, true})
        for (const std::size_t kept :
             {expected.size(), 2 * stride + 1, 2 * stride, stride - 1, std::size_t(1)}) {
            SCOPED_TRACE(std::string(bytes ? "a byte per unit" : "16-bit units") + ", " +
                         std::to_string(kept) + " kept");
            PhraseQueue queue;
            const Pos paneStart = 70000;
            queue.append(queuePhrases(bytes ? PaneUnits::fromBytes(narrowUnits(text)) : text),
                         paneStart);
            queue.truncate(kept);
            ASSERT_EQ(queue.size(), kept);
            Pos previousEnd = paneStart;
            for (std::size_t k = 0; k < kept; ++k) {
                ASSERT_EQ(shown(queue[k]), shown(expected[k])) << "phrase " << k;
                const auto source = queue.source(k);
                ASSERT_TRUE(source);
                // Each phrase starts where the one before ended, and its ";;"
                // stands at its end in the text.
                EXPECT_EQ(source->start, k == 0 ? paneStart : previousEnd) << "phrase " << k;
                EXPECT_EQ(text.substr(source->end - paneStart - 2, 2), u";;") << "phrase " << k;
                previousEnd = source->end;
            }
            // An edit just before a phrase in the middle moves it and those
            // after it, not those before.
            const std::size_t middle = kept / 2;
            const auto before = queue.source(middle);
            queue.followEdit(before->start, 0, 5);
            for (std::size_t k = 0; k < kept; ++k) {
                const auto source = queue.source(k);
                ASSERT_TRUE(source) << "phrase " << k;
                EXPECT_EQ(source->start >= before->start + 5, k >= middle) << "phrase " << k;
            }
        }
}

// Sources follow the edits of the pane as each phrase's would on its own: an
// edit before a phrase moves it, one after leaves it, one that touches it
// drops it. The queue follows them in groups, so each edit is checked against
// phrases followed one by one.
TEST(PhraseQueue, SourcesFollowEditsLikeEachPhraseAlone) {
    // Eight lines of 12 units: phrase k ends with the ";;" that ends at
    // 12k + 11 and starts at the line feed before its line (the first one at 0).
    std::u16string text;
    for (char digit = '0'; digit < '8'; ++digit)
        text += u"let " + std::u16string(1, char16_t(digit)) + u" = 1;;\n";
    struct Edit {
        Pos position, removed, added;
    };
    struct Case {
        const char* name;
        std::vector<Edit> edits;
        std::vector<std::size_t> dropped; // dropSource, before the edits
        std::size_t droppedBefore;        // dropSourcesBefore, before the edits
        std::size_t kept;                 // truncate, before the edits
    };
    const Case cases[] = {
        {"typing before every phrase", {{0, 0, 3}}, {}, 0, 8},
        {"typing inside the third phrase", {{26, 0, 1}}, {}, 0, 8},
        {"typing just after a phrase's \";;\"", {{35, 0, 2}}, {}, 0, 8},
        {"typing at a phrase's start", {{36, 0, 2}}, {}, 0, 8},
        {"deleting across two phrases", {{20, 10, 0}}, {}, 0, 8},
        {"deleting the line feed between two phrases", {{47, 1, 0}}, {}, 0, 8},
        {"replacing everything", {{0, 96, 4}}, {}, 0, 8},
        {"typing after every phrase", {{96, 0, 5}}, {}, 0, 8},
        {"several edits", {{5, 1, 0}, {50, 0, 7}, {0, 0, 1}, {70, 30, 2}}, {}, 0, 8},
        {"after dropping sources", {{40, 0, 1}, {10, 2, 0}}, {2, 5}, 1, 8},
        {"after a truncation", {{90, 0, 1}, {20, 1, 1}}, {}, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhraseQueue queue;
        queue.append(queuePhrases(text), Pos(0));
        struct Alone {
            Pos base, start, end;
        };
        std::map<std::size_t, Alone> alone;
        for (std::size_t k = 0; k < 8; ++k)
            alone[k] = {0, k == 0 ? 0 : 12 * k - 1, 12 * k + 11};
        queue.truncate(c.kept);
        alone.erase(alone.lower_bound(c.kept), alone.end());
        queue.dropSourcesBefore(c.droppedBefore);
        alone.erase(alone.begin(), alone.lower_bound(c.droppedBefore));
        for (const std::size_t k : c.dropped) {
            queue.dropSource(k);
            alone.erase(k);
        }
        for (const Edit& e : c.edits) {
            queue.followEdit(e.position, e.removed, e.added);
            for (auto it = alone.begin(); it != alone.end();) {
                const Pos before = it->second.start;
                if (!followEdit(it->second.start, it->second.end, e.position, e.removed, e.added)) {
                    it = alone.erase(it);
                    continue;
                }
                it->second.base += it->second.start - before;
                ++it;
            }
        }
        EXPECT_EQ(queue.size(), c.kept);
        for (std::size_t k = 0; k < 8; ++k) {
            const auto source = queue.source(k);
            const auto expected = alone.find(k);
            ASSERT_EQ(bool(source), expected != alone.end()) << "phrase " << k;
            if (!source) continue;
            EXPECT_EQ(source->base, expected->second.base) << "phrase " << k;
            EXPECT_EQ(source->start, expected->second.start) << "phrase " << k;
            EXPECT_EQ(source->end, expected->second.end) << "phrase " << k;
        }
    }
}
