// The typing helper of the background check, with the real compiler's
// libraries: phrases typed as the toplevel types them, and a later text typed
// again only from what changed, with the same outcome as a fresh session.
#include "toplevel/core/TypeCheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>

using namespace ombrexa;

namespace ombrexa {
void PrintTo(const TypeSpan& span, std::ostream* out) {
    *out << '[' << span.start << ',' << span.end << ") " << span.type;
}
} // namespace ombrexa

namespace {

const std::string helper = OMBREXA_BIN_DIR "/ombrexa-typer";

// Skips the test where the helper was not built (no compiler libraries) or
// the compiler it reads the library of is missing.
#define REQUIRE_HELPER()                                                                           \
    do {                                                                                           \
        if (std::system("command -v ocamlc >/dev/null 2>&1") != 0)                                 \
            GTEST_SKIP() << "ocamlc is not installed";                                             \
        if (!std::filesystem::exists(helper))                                                      \
            GTEST_SKIP() << "the typing helper was not built (no OCaml compiler libraries)";       \
    } while (false)

std::string typeAt(const CheckOutcome& outcome, std::string_view text, std::string_view word) {
    const TypeSpan* span = innermostTypeAt(outcome.types, text.find(word));
    return span ? span->type : "<none>";
}

std::string errorText(const CheckOutcome& outcome, std::string_view text) {
    if (!outcome.error) return "<none>";
    return std::string(
        text.substr(outcome.error->start, outcome.error->end - outcome.error->start));
}

CheckOutcome checked(TypingSession& session, const std::string& text) {
    const std::atomic<bool> cancelled{false};
    std::optional<CheckOutcome> outcome = session.check(text, cancelled);
    EXPECT_TRUE(outcome) << text;
    return outcome ? std::move(*outcome) : CheckOutcome{};
}

TEST(TypingSession, typesPhrasesAsTheToplevelDoes) {
    REQUIRE_HELPER();
    struct Case {
        const char* text;
        const char* word; // whose type is looked at
        const char* type;
        const char* error; // the text the first error covers
    };
    const Case cases[] = {
        {"let f x = x + 1;;\nlet y = f 2;;\n", "y =", "int", "<none>"},
        // What a compiled file refuses and the toplevel takes: a value whose
        // type is not known yet, a type defined again.
        {"let r = ref [];;\nlet n = 1;;\n", "r =", "'_weak1 list ref", "<none>"},
        {"type t = A;;\nlet a = A;;\ntype t = B;;\nlet b = B;;\n", "b =", "t", "<none>"},
        // A later phrase fixes the weak type for those after it.
        {"let r = ref [];;\nr := [1];;\nlet s : string list = !r;;\n", "r :=", "int list ref",
         "!r"},
        // A ";;" inside a structure does not end the phrase.
        {"module M = struct let x = 1;; let y = x end;;\nlet z = M.y;;\n", "z =", "int", "<none>"},
        // Phrases without ";;" between them.
        {"let a = 1\nlet b = a + 1;;\n", "b =", "int", "<none>"},
        // A syntax error is the first error; the phrases after it are typed.
        {"let a = (;;\nlet b = 1.5;;\nlet c = 1 + \"x\";;\n", "b =", "float", ";;"},
        // A type error stops only its phrase.
        {"let a = 1 + \"x\";;\nlet b = 'c';;\n", "b =", "char", "\"x\""},
        // UTF-8 in strings: positions are bytes.
        {"let e = \"été\";;\nlet n = 1 + e;;\n", "n =", "<none>", "e"},
    };
    for (const Case& c : cases) {
        auto session = TypingSession::start(helper, "ocamlc");
        ASSERT_TRUE(session);
        const std::string text = c.text;
        const CheckOutcome outcome = checked(*session, text);
        EXPECT_EQ(typeAt(outcome, text, c.word), c.type) << text;
        // The last occurrence for an error text that shows twice.
        EXPECT_EQ(errorText(outcome, text), c.error) << text;
        if (outcome.error) {
            EXPECT_FALSE(outcome.error->message.empty()) << text;
        }
    }
}

// Each phrase in error is left out, as the toplevel leaves it out, and its
// error is given: the window marks the first one in the text not yet sent.
TEST(TypingSession, givesTheErrorOfEveryPhraseInErrorInOrder) {
    REQUIRE_HELPER();
    auto session = TypingSession::start(helper, "ocamlc");
    ASSERT_TRUE(session);
    const std::string text = "let a = 1 + \"x\";;\nlet b = a;;\nlet c = (;;\nlet d = 'd';;\n"
                             "let e = d + 1;;\n";
    const CheckOutcome outcome = checked(*session, text);
    ASSERT_TRUE(outcome.error);
    std::vector<std::string> covered{errorText(outcome, text)};
    for (const CheckError& later : outcome.laterErrors)
        covered.push_back(text.substr(later.start, later.end - later.start));
    // `a` was never defined, since its phrase was refused.
    EXPECT_EQ(covered, (std::vector<std::string>{"\"x\"", "a", ";;", "d"}));
    EXPECT_NE(outcome.laterErrors[0].message.find("Unbound value a"), std::string::npos);
}

// A session that has seen other texts before answers a text as a fresh one
// does: what it kept stands, and what it undid is gone, shared types included.
TEST(TypingSession, aLaterTextIsAnsweredAsByAFreshSession) {
    REQUIRE_HELPER();
    std::string longText;
    for (int k = 0; k < 300; ++k)
        longText += "let v" + std::to_string(k) + " = List.map (fun x -> x + " + std::to_string(k) +
                    ") [1];;\n";
    const std::vector<std::vector<std::string>> sequences = {
        // Typing on at the end, an error made and mended.
        {longText, longText + "let w = v1 @ [2];;\n", longText + "let w = v1 @ [\"2\"];;\n",
         longText + "let w = v1 @ [3];;\n"},
        // An edit near the start changes the types of every later phrase.
        {longText,
         "let v0 = 1.5;;\n" + longText.substr(longText.find('\n') + 1) + "let last = v0;;\n"},
        // The weak type fixed by the second phrase is fixed otherwise after an
        // edit of that phrase alone.
        {"let r = ref [];;\nr := [1];;\nlet s = !r;;\n",
         "let r = ref [];;\nr := [\"a\"];;\nlet s = !r;;\n",
         "let r = ref [];;\nr := [1.5];;\nlet s = !r;;\n"},
        // Text taken away, then put back: the phrase cut short by the end of
        // the text goes on.
        {longText, longText.substr(0, longText.size() / 2), longText},
    };
    for (const auto& sequence : sequences) {
        auto session = TypingSession::start(helper, "ocamlc");
        ASSERT_TRUE(session);
        for (const std::string& text : sequence) {
            const CheckOutcome later = checked(*session, text);
            auto fresh = TypingSession::start(helper, "ocamlc");
            ASSERT_TRUE(fresh);
            const CheckOutcome first = checked(*fresh, text);
            EXPECT_EQ(later.error, first.error) << text.substr(0, 200);
            EXPECT_EQ(later.laterErrors, first.laterErrors) << text.substr(0, 200);
            EXPECT_EQ(later.types, first.types) << text.substr(0, 200);
        }
    }
    auto session = TypingSession::start(helper, "ocamlc");
    for (const char* second : {"r := [\"a\"];;", "r := [1.5];;"}) {
        const std::string text = std::string("let r = ref [];;\n") + second + "\nlet s = !r;;\n";
        const CheckOutcome outcome = checked(*session, text);
        EXPECT_EQ(typeAt(outcome, text, "s ="), std::string(second).find('"') != std::string::npos
                                                    ? "string list"
                                                    : "float list");
    }
}

TEST(TypingSession, aCancelledCheckLeavesTheSessionUsable) {
    REQUIRE_HELPER();
    auto session = TypingSession::start(helper, "ocamlc");
    ASSERT_TRUE(session);
    std::string text;
    for (int k = 0; k < 3000; ++k)
        text += "let v" + std::to_string(k) + " = (" + std::to_string(k) + ", \"x\");;\n";
    std::atomic<bool> cancelled{false};
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        cancelled = true;
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(session->check(text, cancelled));
    canceller.join();
    EXPECT_FALSE(session->broken());
    // It gave up between two phrases, well before typing them all.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    const std::string more = text + "let last = v2999;;\n";
    const CheckOutcome outcome = checked(*session, more);
    EXPECT_EQ(typeAt(outcome, more, "last ="), "int * string");
    EXPECT_FALSE(outcome.error);
}

// A helper that cannot serve leaves the checks to the compiler.
TEST(TypingSession, aHelperThatFailsLeavesTheCheckToTheCompiler) {
    REQUIRE_HELPER();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("typer-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string silent = (folder / "silent").string();
    const std::string dying = (folder / "dying").string();
    std::ofstream(silent) << "#!/bin/sh\nexit 0\n";
    // Ready, then gone at the first text.
    std::ofstream(dying) << "#!/bin/sh\necho READY\nread request\nexit 1\n";
    for (const std::string& script : {silent, dying})
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    EXPECT_FALSE(TypingSession::start(silent, "ocamlc"));
    EXPECT_FALSE(TypingSession::start(folder.string() + "/missing", "ocamlc"));
    for (const std::string& program : {silent, dying, folder.string() + "/missing"}) {
        BackgroundCheck check("ocamlc", program);
        check.start("let a = 1;;\nlet b = a + \"x\";;\n");
        std::optional<CheckOutcome> outcome;
        for (int k = 0; k < 2000 && !outcome; ++k) {
            outcome = check.take();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(outcome) << program;
        EXPECT_TRUE(outcome->ran) << program;
        ASSERT_TRUE(outcome->error) << program;
        EXPECT_EQ(outcome->error->start, std::string("let a = 1;;\nlet b = a + ").size());
    }
    // One that never answers holds neither the check, which goes to the
    // compiler after a while, nor the closing of its window.
    const std::string mute = (folder / "mute").string();
    std::ofstream(mute) << "#!/bin/sh\nexec sleep 60\n";
    std::filesystem::permissions(mute, std::filesystem::perms::owner_all);
    const auto started = std::chrono::steady_clock::now();
    {
        BackgroundCheck check("ocamlc", mute);
        check.start("let a = 1;;\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    std::filesystem::remove_all(folder);
}

} // namespace
