/*
 * Checks parseAnswerDefinitions, which pulls each defined name and its type out of a toplevel's
 * answer text, over answers from both toplevels. It also checks AnswerTypes, which keeps those
 * pairs from one answer to the next. Each table row runs as its own named test, so a failure names
 * its case.
 */
#include "toplevel/core/AnswerTypes.h"

#include <gtest/gtest.h>

using namespace ombrexa;

namespace {

// expected lists the name/type pairs in answer order; an empty list means the answer defines
// nothing, as with anonymous values, exceptions and errors.
struct AnswerCase {
    const char* name;
    ToplevelKind kind;
    std::u16string answer;
    std::vector<DefinedName> expected;
};

class AnswerDefinitions : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerDefinitions, giveEachNameItsType) {
    EXPECT_EQ(parseAnswerDefinitions(GetParam().answer, GetParam().kind), GetParam().expected);
}

// The rows show the rules the parser keeps. OCaml needs the val prefix, while Caml Light lines
// have none. A leading prompt is skipped. A type wrapped over several lines is joined with single
// spaces. A value printed on the next line never reaches the type.
const AnswerCase answerCases[] = {
    {"OCamlFunction", ToplevelKind::OCaml, u"val fact : int -> int = <fun>\n# ",
     {{u"fact", u"int -> int"}}},
    {"CamlLightFunction", ToplevelKind::CamlLight, u"fact : int -> int = <fun>\n#",
     {{u"fact", u"int -> int"}}},
    {"AfterThePrompt", ToplevelKind::OCaml, u"# val x : int = 3\n", {{u"x", u"int"}}},
    {"AnonymousValuesAndMessages", ToplevelKind::OCaml,
     u"- : int = 3\nException: Not_found.\nError: Unbound value y\n", {}},
    {"CamlLightWithoutValPrefixOnlyForItsKind", ToplevelKind::OCaml, u"fact : int -> int = <fun>",
     {}},
    {"CamlLightErrorHeader", ToplevelKind::CamlLight,
     u"Entrée interactive:\n>let x = y;;\n>        ^\nL'identificateur y n'est pas défini.\n", {}},
    {"SeveralDefinitions", ToplevelKind::CamlLight,
     u"pair : int -> bool = <fun>\nimpair : int -> bool = <fun>\n",
     {{u"pair", u"int -> bool"}, {u"impair", u"int -> bool"}}},
    {"WrappedType", ToplevelKind::OCaml,
     u"val fold :\n  ('a -> 'b -> 'a) ->\n  'a -> 'b list -> 'a = <fun>\n",
     {{u"fold", u"('a -> 'b -> 'a) -> 'a -> 'b list -> 'a"}}},
    {"ValueOnTheNextLine", ToplevelKind::OCaml, u"val l : int list =\n  [1; 2; 3]\n",
     {{u"l", u"int list"}}},
    {"Operators", ToplevelKind::OCaml, u"val ( +! ) : int -> int -> int = <fun>\n",
     {{u"( +! )", u"int -> int -> int"}}},
    {"RecordTypeWithEquals", ToplevelKind::OCaml, u"val r : < x : int > = <obj>\n",
     {{u"r", u"< x : int >"}}},
};

// Uses each row's name as the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(Answers, AnswerDefinitions, ::testing::ValuesIn(answerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// f is recorded twice and keeps only the later type, while g from the first answer stays; an
// unknown name gives an empty string.
TEST(AnswerTypes, aLaterAnswerReplacesAnEarlierOneAndClearForgetsAll) {
    AnswerTypes types;
    types.record(u"val f : int -> int = <fun>\nval g : unit = ()\n", ToplevelKind::OCaml);
    types.record(u"val f : string -> string = <fun>\n", ToplevelKind::OCaml);
    EXPECT_EQ(types.typeOf(u"f"), u"string -> string");
    EXPECT_EQ(types.typeOf(u"g"), u"unit");
    EXPECT_EQ(types.typeOf(u"h"), u"");
    EXPECT_EQ(types.all().size(), 2u);
    types.clear();
    EXPECT_TRUE(types.empty());
    EXPECT_EQ(types.typeOf(u"f"), u"");
}

} // namespace
