/*
 * Checks the parts that feed completion in the editor: the names found in the document text, the
 * word and module path before the cursor, and the candidate set that filters and orders entries by
 * prefix. It also covers the values read from OCaml .mli files and Caml Light library images, and
 * the blanking of toplevel directives. Each test stands alone. The two that read an installed
 * library skip when its folder is absent.
 */
#include "caml/Completion.h"
#include "caml/DirectiveBlanking.h"
#include "caml/LibraryValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace ombrexa;

namespace {

// Keeps only the names, so a test can compare the order of results as one vector and leave types
// aside.
std::vector<std::u16string> namesOf(const std::vector<CompletionEntry>& entries) {
    std::vector<std::u16string> names;
    for (const auto& entry : entries) names.push_back(entry.name);
    return names;
}

TEST(DocumentIdentifiers, leaveOutKeywordsCommentsStringsAndNumbers) {
    const std::u16string text =
        u"let rec fact n = (* comment words *) if n = 0 then 1 else n * fact (n - 1);;\n"
        u"let s = \"string words\" ^ String.make 2 'c' and x1 = 0x1F in fact x1;;";
    // Keywords, the words inside the comment and the string, the char literal and the numbers are
    // all left out. The expectation also shows that the one-letter names n, s and x are not
    // reported, and that fact, used three times, appears once, in order of first use.
    EXPECT_EQ(identifiersOf(text, ToplevelKind::OCaml),
              (std::vector<std::u16string>{u"fact", u"String", u"make", u"x1"}));
    // "value" is a keyword of Caml Light only.
    EXPECT_EQ(identifiersOf(u"value where", ToplevelKind::OCaml),
              (std::vector<std::u16string>{u"value", u"where"}));
    // In Caml Light both value and where are keywords, so nothing is left.
    EXPECT_TRUE(identifiersOf(u"value where", ToplevelKind::CamlLight).empty());
}

TEST(CompletionPrefix, takesTheWordAndItsModulePath) {
    struct Case {
        std::u16string before;
        std::size_t start;
        std::u16string text;
    } cases[] = {
        {u"let x = fa", 8, u"fa"},
        {u"let x = List.ma", 8, u"List.ma"},
        {u"let x = List.", 8, u"List."},
        {u"let x = Hashtbl.Make.", 8, u"Hashtbl.Make."},
        {u"x.fie", 2, u"fie"}, // a record field: the value before is no module
        {u"let x = ", 8, u""},
        {u"f x'", 2, u"x'"},
        {u"(xs", 1, u"xs"},
    };
    // start is the offset in before where the completed text begins. For "let x = List.ma" it is
    // 8, just past "let x = ", and the module path belongs to the text. After a lower-case value
    // and a dot, as in "x.fie", only the field part is taken.
    for (const Case& c : cases) {
        const CompletionPrefix prefix = completionPrefixBefore(c.before);
        EXPECT_EQ(prefix.start, c.start);
        EXPECT_EQ(prefix.text, c.text);
    }
}

TEST(CompletionCandidates, filterByPrefixSameCaseFirstAndKeepTheKnownType) {
    CompletionCandidates candidates;
    candidates.add(u"fact");
    candidates.add(u"Failure");
    candidates.add(u"fact", u"int -> int");
    candidates.add(u"float_of_int", u"int -> float");
    candidates.add(u"List.map", u"('a -> 'b) -> 'a list -> 'b list");
    candidates.add(u"List.mem", u"'a -> 'a list -> bool");
    candidates.add(u"List");
    // fact was added twice but comes back once, with the type from the second add. Names matching
    // the prefix's case come before Failure, and dotted names like List.map do not match a prefix
    // without their module.
    const auto f = candidates.matching(u"f");
    EXPECT_EQ(namesOf(f), (std::vector<std::u16string>{u"fact", u"float_of_int", u"Failure"}));
    EXPECT_EQ(f[0].type, u"int -> int");
    EXPECT_EQ(namesOf(candidates.matching(u"Li")), std::vector<std::u16string>{u"List"});
    EXPECT_EQ(namesOf(candidates.matching(u"List.")),
              (std::vector<std::u16string>{u"List.map", u"List.mem"}));
    EXPECT_EQ(namesOf(candidates.matching(u"List.ma")), std::vector<std::u16string>{u"List.map"});
    EXPECT_TRUE(candidates.matching(u"zz").empty());
    // Adding after a look sorts again.
    candidates.add(u"fa");
    // The exact name fa is put ahead of the longer fact, and Failure still comes last.
    EXPECT_EQ(namesOf(candidates.matching(u"fa")), (std::vector<std::u16string>{u"fa", u"fact", u"Failure"}));
}

TEST(LibraryValues, mliDeclarationsWithWrappedTypesExternalsAndAttributes) {
    const std::string mli = "(** A module. *)\n"
                            "val length : 'a list -> int\n"
                            "(** The length. *)\n"
                            "\n"
                            "val fold_left :\n"
                            "  ('a -> 'b -> 'a) -> 'a -> 'b list -> 'a\n"
                            "(** Folds. *)\n"
                            "external ( = ) : 'a -> 'a -> bool = \"%equal\"\n"
                            "val old : int -> int\n"
                            "  [@@ocaml.deprecated \"Use new.\"]\n"
                            "module Inner : sig\n"
                            "  val hidden : int\n"
                            "end\n"
                            "type t = int\n";
    // The wrapped type of fold_left is joined onto one line, and the external keeps its type
    // without its primitive string. The attribute after old is dropped, and values inside the
    // nested module signature and the type declaration are not listed.
    EXPECT_EQ(mliValues(mli),
              (std::vector<CompletionEntry>{{u"length", u"'a list -> int"},
                                            {u"fold_left", u"('a -> 'b -> 'a) -> 'a -> 'b list -> 'a"},
                                            {u"( = )", u"'a -> 'a -> bool"},
                                            {u"old", u"int -> int"}}));
}

TEST(LibraryValues, theInstalledOCamlLibraryGivesStdlibAndModuleValues) {
    const std::string folder = "/usr/lib/ocaml";
    if (!std::filesystem::exists(folder + "/list.mli"))
        GTEST_SKIP() << "no OCaml standard library in " << folder;
    CompletionCandidates candidates;
    candidates.addAll(ocamlLibraryValues(folder));
    // Standard library module values come under their qualified name, with the type from the
    // interface.
    const auto map = candidates.matching(u"List.map");
    ASSERT_FALSE(map.empty());
    EXPECT_EQ(map[0].type, u"('a -> 'b) -> 'a list -> 'b list");
    const auto print = candidates.matching(u"print_endline");
    ASSERT_EQ(print.size(), 1u);
    EXPECT_EQ(print[0].type, u"string -> unit");
    EXPECT_TRUE(candidates.matching(u"Camlinternal").empty());
}

TEST(LibraryValues, theCamlLightLibraryGivesItsValueNames) {
    const std::string folder = "/work/shared/caml-light/lib/caml-light";
    if (!std::filesystem::exists(folder + "/list.zi"))
        GTEST_SKIP() << "no Caml Light installation in /work/shared/caml-light";
    CompletionCandidates candidates;
    candidates.addAll(camlLightLibraryValues(folder));
    for (const char16_t* name : {u"list_length", u"do_list", u"print_string", u"sub_string"}) {
        const auto found = candidates.matching(name);
        ASSERT_FALSE(found.empty());
        EXPECT_EQ(found[0].name, name);
    }
    // The modules' names and the types they mention are no values.
    EXPECT_TRUE(candidates.matching(u"builtin").empty());
    EXPECT_TRUE(candidates.matching(u"unit").empty());
}

TEST(LibraryValues, unreadableFoldersAndImagesGiveNothing) {
    EXPECT_TRUE(ocamlLibraryValues("/nonexistent/folder").empty());
    EXPECT_TRUE(camlLightLibraryValues("/nonexistent/folder").empty());
    // Input too short to be an interface image, or bytes that do not form one, give an empty list
    // rather than a failure.
    EXPECT_TRUE(camlLightInterfaceValues("short").empty());
    EXPECT_TRUE(camlLightInterfaceValues(std::string(64, '\xFD')).empty());
}

TEST(DirectiveBlanking, blanksDirectivesKeepingEveryPosition) {
    struct Case {
        std::string source;
        std::string expected;
    } cases[] = {
        {"#use \"a.ml\";;\nlet x = 1;;\n", "             \nlet x = 1;;\n"},
        {"  #load \"graphics.cma\";; let y = 2;;", std::string(24, ' ') + " let y = 2;;"},
        {"#directory \"+str\"\nlet z = 3", "                 \nlet z = 3"},
        // Not first on its line, in a comment or a string: left alone.
        {"let x = a #b;;", "let x = a #b;;"},
        {"(*\n#use \"x\";;\n*)", "(*\n#use \"x\";;\n*)"},
        {"let s = \"\n#x\";;", "let s = \"\n#x\";;"},
    };
    for (const Case& c : cases) {
        // Each directive that starts its line becomes spaces from # to its ;; or to the line end.
        // The size check shows nothing is added or removed, so every later offset stays put. In
        // the second case the 24 spaces cover the two leading spaces and the 22 characters of the
        // directive.
        const std::string blanked = blankDirectives(c.source);
        EXPECT_EQ(blanked, c.expected);
        EXPECT_EQ(blanked.size(), c.source.size());
    }
}

} // namespace
