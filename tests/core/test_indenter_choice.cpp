#include "caml/IndenterChoice.h"

#include <gtest/gtest.h>

using namespace ombrexa;

TEST(IndenterChoice, OCamlIndenterOnlyForOCamlDocumentsWithTheOptionOn) {
    struct Case {
        bool useOCamlIndenter;
        ToplevelKind toplevelKind;
        IndenterKind expected;
    };
    const Case cases[] = {
        {false, ToplevelKind::CamlLight, IndenterKind::CamlLight},
        {true, ToplevelKind::CamlLight, IndenterKind::CamlLight},
        {false, ToplevelKind::OCaml, IndenterKind::CamlLight},
        {true, ToplevelKind::OCaml, IndenterKind::OCaml},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseIndenter(c.useOCamlIndenter, c.toplevelKind), c.expected)
            << c.useOCamlIndenter << " " << int(c.toplevelKind);
}

TEST(IndenterChoice, TabIndentMeansOneTabPerLevelWhateverTheTabSize) {
    EXPECT_EQ(indentOptionsFrom(true, 5, false, true).indentUnit, 0);
    const IndentOptions spaces = indentOptionsFrom(false, 5, true, false);
    EXPECT_EQ(spaces.indentUnit, 5);
    EXPECT_TRUE(spaces.indentAfterIn);
    EXPECT_FALSE(spaces.indentFilters);
    // The Caml Light indenter through the choice, with one tab per level.
    EXPECT_EQ(runIndenter(IndenterKind::CamlLight, u"let x =\n1;;",
                          indentOptionsFrom(true, 5, false, false)),
              u"let x =\n\t1;;");
}
