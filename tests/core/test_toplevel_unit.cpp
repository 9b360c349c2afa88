// A document's phrases as one unit typed as the toplevel types them.

#include "caml/ToplevelUnit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ombrexa;

namespace {

// `what` names the case in failure messages, `text` is the input, and `unit` is the expected
// output.
struct UnitCase {
    const char* what;
    std::u16string text;
    std::u16string unit;
};

// Each phrase becomes "open struct … end" except `open`, `include`, directives and empty phrases.
// A name that merely begins with "open" is still wrapped. Leading comments and blanks stay before
// the wrapper. `;;` inside a string ends nothing, and an unterminated tail is still closed with "
// end".
TEST(ToplevelUnit, EachPhraseIsWrappedButThoseThatChangeWhatFollows) {
    const std::vector<UnitCase> cases = {
        {"empty", u"", u""},
        {"two definitions", u"type t = A;;\ntype t = B;;\n",
         u"open struct type t = A end;;\nopen struct type t = B end;;\n"},
        {"leading comment and blanks stay before", u"  (* (* a *) ;; *)\n let x = 1;;",
         u"  (* (* a *) ;; *)\n open struct let x = 1 end;;"},
        {"open and include stay as they are", u"open List;;\ninclude M;;\nopen! Printf;;",
         u"open List;;\ninclude M;;\nopen! Printf;;"},
        {"a name that begins with open is wrapped", u"opener 1;;",
         u"open struct opener 1 end;;"},
        {"directive stays", u"#use \"a.ml\";;\n1;;", u"#use \"a.ml\";;\nopen struct 1 end;;"},
        {"unterminated tail", u"let x = 1;;\nlet y = (",
         u"open struct let x = 1 end;;\nopen struct let y = ( end"},
        {"blank tail stays", u"1;;\n  (* fin *)\n", u"open struct 1 end;;\n  (* fin *)\n"},
        {"terminator in a string is no end", u"let s = \";;\";;",
         u"open struct let s = \";;\" end;;"},
        {"empty phrase", u";;;;", u";;;;"},
    };
    for (const UnitCase& c : cases) {
        std::vector<Pos> origin;
        const std::u16string unit = toplevelUnit(c.text, origin);
        EXPECT_EQ(unit, c.unit) << c.what;
        // One origin per UTF-16 unit, plus a final one equal to the text size, so the end position
        // maps as well.
        ASSERT_EQ(origin.size(), unit.size() + 1) << c.what;
        EXPECT_EQ(origin.back(), Pos(c.text.size())) << c.what;
        // Every unit copied from the text says where it came from, in order,
        // and the inserted ones stand for the text unit after them.
        Pos previous = 0;
        for (std::size_t k = 0; k < unit.size(); ++k) {
            ASSERT_GE(origin[k], previous) << c.what << " at " << k;
            previous = origin[k];
            // A unit equal to the text unit at its origin was copied. Any other unit must be a
            // space or a letter of "open struct"/"end". Only membership is checked here.
            if (origin[k] < Pos(c.text.size()) && unit[k] == c.text[origin[k]]) continue;
            const bool inserted = unit.compare(k, 1, u" ") == 0 ||
                                  std::u16string(u"open structend").find(unit[k]) !=
                                      std::u16string::npos;
            EXPECT_TRUE(inserted) << c.what << " at " << k;
        }
    }
}

} // namespace
