/*
 * Checks how an indenter is picked and set up. chooseIndenter picks the OCaml indenter only for an
 * OCaml toplevel with the option on. indentOptionsFrom turns the preference values into
 * IndentOptions, and runIndenter runs the chosen indenter on a text. The last test shows that
 * units of 16, 17 and 1000 all write sixteen spaces a level in both indenters, while a negative
 * unit writes a tab.
 */
#include "caml/IndenterChoice.h"

#include <gtest/gtest.h>

using namespace ombrexa;

// The four rows pair each option value with each of the two toplevel kinds used here, and only one
// row gives the OCaml indenter.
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
    // The message prints the option and the kind as an integer, so a failing row can be told
    // apart.
    for (const Case& c : cases)
        EXPECT_EQ(chooseIndenter(c.useOCamlIndenter, c.toplevelKind), c.expected)
            << c.useOCamlIndenter << " " << int(c.toplevelKind);
}

TEST(IndenterChoice, TabIndentMeansOneTabPerLevelWhateverTheTabSize) {
    // The arguments run tab indent, tab size, indent after "in", filters: with tab indent on, the
    // size 5 is dropped and the unit is 0, which the runIndenter case below shows as one tab per
    // level.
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

// Both indenters write at most MaxIndentUnit spaces per level: a unit from a
// damaged preferences file once asked for gigabytes per line.
TEST(IndenterChoice, TheIndentationUnitIsBounded) {
    // Sixteen spaces is the most either indenter is expected to write for one level.
    const std::u16string sixteen(16, u' ');
    struct Case {
        int unit;
        std::u16string expected;
    };
    const Case cases[] = {
        {16, u"let x =\n" + sixteen + u"1;;"},
        {17, u"let x =\n" + sixteen + u"1;;"},
        {1000, u"let x =\n" + sixteen + u"1;;"},
        {-5, u"let x =\n\t1;;"},
    };
    // Every case runs through both indenters with indent-after-in and filters off, so only the
    // unit differs.
    for (const IndenterKind kind : {IndenterKind::CamlLight, IndenterKind::OCaml})
        for (const Case& c : cases)
            EXPECT_EQ(runIndenter(kind, u"let x =\n1;;", IndentOptions{c.unit, false, false}),
                      c.expected)
                << int(kind) << " unit " << c.unit;
    // Nested: no more than sixteen spaces a level.
    const std::u16string nested = runIndenter(IndenterKind::OCaml, u"let x =\nlet y =\n1 in\ny;;",
                                              IndentOptions{100, false, false});
    // With unit 100 the inner "1 in" sits two levels deep, so it gets 32 spaces: sixteen for each
    // level, not 200.
    EXPECT_EQ(nested, u"let x =\n" + sixteen + u"let y =\n" + sixteen + sixteen + u"1 in\n" +
                          sixteen + u"y;;");
}
