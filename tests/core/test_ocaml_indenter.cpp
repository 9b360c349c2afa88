#include "caml/Indenters.h"

#include <gtest/gtest.h>

#include <string>

using namespace ombrexa;

namespace {

std::u16string wide(const std::string& text) {
    return {text.begin(), text.end()};
}

std::string narrow(const std::u16string& text) {
    return {text.begin(), text.end()};
}

struct Case {
    std::string input;
    std::string expected; // empty: the text does not parse
};

IndentOptions spaces(int n, bool afterIn = true, bool filters = false) {
    return {n, afterIn, filters};
}

void expectIndents(const Case* begin, const Case* end, const IndentOptions& options) {
    for (const Case* c = begin; c != end; ++c) {
        EXPECT_EQ(narrow(indentOCaml(wide(c->input), options)), c->expected) << c->input;
        // What comes out is already indented.
        if (!c->expected.empty()) {
            EXPECT_EQ(narrow(indentOCaml(wide(c->expected), options)), c->expected) << c->input;
        }
    }
}

TEST(OCamlIndenter, IndentsStructuresAndPhrases) {
    const Case cases[] = {
        {"let f x =\nx + 1;;", "let f x =\n  x + 1;;"},
        {"module M = struct\nlet x = 1\nend;;", "module M = struct\n    let x = 1\n  end;;"},
        {"let x = 1\nlet y = 2", "let x = 1\nlet y = 2"},
        {";;\nlet x = 1;;\nlet y = 2;;", ";;\nlet x = 1;;\nlet y = 2;;"},
        {"let x = ( + ) and y = (+) and z = (+ ) and t = ( * );;",
         "let x = ( + ) and y = ( + ) and z = ( + ) and t = ( * );;"},
        {"f ( );;", "f ();;"},
        {"type t = 'a list;;", "type t = 'a list;;"},
        {"  let   x=1 ;;", "let x = 1;;"},
        {"module type S = sig\nval x : int\ntype t\nend;;",
         "module type S = sig\n    val x: int\n    type t\n  end;;"},
        {"module F (X : S) = struct\nend;;", "module F (X: S) = struct\n  end;;"},
        {"open List\nlet x = 1;;", "open List\nlet x = 1;;"},
        {"exception E of int * string;;", "exception E of int * string;;"},
        {"external f : int -> int = \"f\";;", "external f: int -> int = \"f\";;"},
        {"class c x = object\nval v = x\nmethod m = v\nend;;",
         "class c x = object\n    val v = x\n    method m = v\n  end;;"},
        {"#use \"f.ml\";;", "#use \"f.ml\";;"},
        {"let x = 1\n\n\n(* c *)\nlet y = 2\n", "let x = 1\n\n\n  (* c *)\nlet y = 2\n"},
        {"let x = 1;;\r\nlet y =\r\n2;;", "let x = 1;;\r\nlet y =\r\n  2;;"},
        {"let x = 1;;\rlet y =\r2;;", "let x = 1;;\rlet y =\r  2;;"},
        {"", ""},
    };
    expectIndents(std::begin(cases), std::end(cases), spaces(2));
}

TEST(OCamlIndenter, IndentsExpressions) {
    const Case cases[] = {
        {"let x =\n1 +\n2;;", "let x =\n  1 +\n  2;;"},
        {"f\nx;;", "f\n  x;;"},
        {"match x with\n| A -> 1\n| B -> 2;;", "match x with\n| A -> 1\n| B -> 2;;"},
        {"if c then (\nx\n) else if d then\ny\nelse\nz;;",
         "if c then (\n  x\n) else if d then\n  y\nelse\n  z;;"},
        {"let r = { r with\na = 1;\nb = 2 };;", "let r = {r with\n      a = 1;\n      b = 2};;"},
        {"let r = {\na = 1;\nb = 2 };;", "let r = {\n    a = 1;\n    b = 2};;"},
        {"let a = [|\n1;\n2\n|];;", "let a = [|\n  1;\n  2\n|];;"},
        {"while true do\nf ();\ndone;;", "while true do\n  f ();\ndone;;"},
        {"let x = 1 in\nx;;", "let x = 1 in\n  x;;"},
        {"fun x ->\nx;;", "fun x ->\n    x;;"},
        {"for i = 0 to n do\nf i\ndone;;", "for i = 0 to n do\n  f i\ndone;;"},
        {"try f x with\n| E -> 0;;", "try f x with\n| E -> 0;;"},
        {"begin\nf x;\ng y\nend;;", "begin\n  f x;\n  g y\nend;;"},
        {"let l = [\n1;\n2];;", "let l = [\n    1;\n    2];;"},
        {"x.a <- 1;\ny;;", "x.a <- 1;\ny;;"},
        {"v <- 1;\ny;;", "v <- 1;\ny;;"},
        {"assert (x > 0);\ny;;", "assert (x > 0);\ny;;"},
        {"a.(i).(j)\n<- 0;;", "a.(i).(j)\n  <- 0;;"},
        {"o#m\n1;;", "o#m\n  1;;"},
        {"!r + - 1;;", "!r + - 1;;"},
        {"f ~x ~y:2 ?z:(Some 3) ();;", "f ~x ~y:2 ?z:(Some 3) ();;"},
        {"let f ~x ?(y = 1) ?z:(w = 2) () = x;;", "let f ~x ?(y = 1) ?z:(w = 2) () = x;;"},
        {"a, b :: c;;", "a, b :: c;;"},
    };
    expectIndents(std::begin(cases), std::end(cases), spaces(2));
}

TEST(OCamlIndenter, FollowsTheIndentationOptions) {
    const Case filters[] = {
        {"match x with\n| A -> 1\n| B -> 2;;", "match x with\n  | A -> 1\n  | B -> 2;;"},
        {"type t =\n| A\n| B;;", "type t =\n    | A\n    | B;;"},
    };
    expectIndents(std::begin(filters), std::end(filters), spaces(2, true, true));
    const Case plain[] = {
        {"type t =\n| A\n| B;;", "type t =\n  | A\n  | B;;"},
        {"let x = 1 in\nx;;", "let x = 1 in\nx;;"},
    };
    expectIndents(std::begin(plain), std::end(plain), spaces(2, false, false));
    const Case tabs[] = {
        {"let x =\n1;;", "let x =\n\t1;;"},
        {"module M = struct\nlet x = 1\nend;;", "module M = struct\n\t\tlet x = 1\n\tend;;"},
    };
    expectIndents(std::begin(tabs), std::end(tabs), spaces(0));
    const Case four[] = {{"let x =\n1;;", "let x =\n    1;;"}};
    expectIndents(std::begin(four), std::end(four), spaces(4));
}

TEST(OCamlIndenter, IndentsTheOCamlOfToday) {
    const Case cases[] = {
        {"let s = {|a \"b|} ^ {id|x|}|id};;", "let s = {|a \"b|} ^ {id|x|}|id};;"},
        {"let f x = x [@@inline]\n[@@@warning \"-32\"]\nlet g = [%e 1];;",
         "let f x = x [@@inline]\n[@@@warning \"-32\"]\nlet g = [%e 1];;"},
        {"[%%ext let x = 1];;", "[%%ext let x = 1];;"},
        {"let%lwt x = f () in\ng x;;", "let%lwt x = f () in\n  g x;;"},
        {"let* x = f ()\nand+ y = g () in\nx + y;;", "let* x = f ()\nand+ y = g () in\n  x + y;;"},
        {"let v = M.(x + y) and w = M.[1; 2] and u = M.{ a = 1 };;",
         "let v = M.(x + y) and w = M.[1; 2] and u = M.{a = 1};;"},
        {"let open! M in\nx;;", "let open! M in\n  x;;"},
        {"let f (type a) (x : a) = x;;", "let f (type a) (x: a) = x;;"},
        {"let id : 'a. 'a -> 'a = fun x -> x;;", "let id: 'a. 'a -> 'a = fun x -> x;;"},
        {"let f : type a. a t -> a = fun _ -> x;;", "let f: type a. a t -> a = fun _ -> x;;"},
        {"type _ t =\n| A : int -> int t\n| B : 'a. 'a -> 'a t;;",
         "type _ t =\n  | A: int -> int t\n  | B: 'a. 'a -> 'a t;;"},
        {"let m = (module M : S) in\nlet module N = (val m : S) in\nN.x;;",
         "let m = (module M: S) in\n  let module N = (val m: S) in\n    N.x;;"},
        {"match f x with\n| exception Not_found -> 0\n| v -> v;;",
         "match f x with\n| exception Not_found -> 0\n| v -> v;;"},
        {"module type T = module type of M;;", "module type T = module type of M;;"},
        {"external f : int -> int = \"f\" [@@noalloc];;",
         "external f: int -> int = \"f\" [@@noalloc];;"},
        {"val f : x:int -> ?y:int -> unit;;", "val f: x:int -> ?y:int -> unit;;"},
        {"type t = [ `A | `B of int ];;", "type t = [`A | `B of int];;"},
        {"type 'a t = 'a list = [] | (::) of 'a * 'a list;;",
         "type 'a t = 'a list = [] | (::) of 'a * 'a list;;"},
        {"type t = ..\ntype t += A of int;;", "type t = ..\ntype t += A of int;;"},
        {"type !+'a t;;", "type !+'a t;;"},
        {"type r = { mutable x : int; y : 'a. 'a -> 'a };;",
         "type r = {mutable x: int; y: 'a. 'a -> 'a};;"},
        {"module F (X : S) : T with type t = X.t = struct\nend;;",
         "module F (X: S): T with type t = X.t = struct\n  end;;"},
        {"let x = 1L + 0x1p-3;;", "let x = 1L + 0x1p-3;;"},
        {"let ( let* ) = bind;;", "let ( let* ) = bind;;"},
    };
    expectIndents(std::begin(cases), std::end(cases), spaces(2));
}

TEST(OCamlIndenter, RefusesWhatDoesNotParse) {
    const Case cases[] = {
        {"let x = 1 end;;", ""}, {"let x = ;;", ""},
        {"let x = (1;;", ""},    {"module M = struct let x = 1;;", ""},
        {"sig end;;", ""},       {"f x", ""}, // an expression needs its ";;"
        {"let x = \"open", ""},
    };
    expectIndents(std::begin(cases), std::end(cases), spaces(2));
}

// Nesting far beyond any program gives up cleanly instead of exhausting the stack.
TEST(OCamlIndenter, RefusesVeryDeepNestingWithoutCrashing) {
    const int depth = 100000;
    const auto repeat = [](const std::string& s, int n) {
        std::string all;
        for (int i = 0; i < n; ++i)
            all += s;
        return all;
    };
    const std::string texts[] = {
        "let x = " + repeat("(", depth) + "1" + repeat(")", depth) + ";;",
        "let x = " + repeat("[", depth) + "1" + repeat("]", depth) + ";;",
        "let x = " + repeat("begin ", depth) + "1" + repeat(" end", depth) + ";;",
        "let x = " + repeat("fun x -> ", depth) + "1;;",
        "let x = " + repeat("let x = 1 in ", depth) + "1;;",
        "module M = " + repeat("struct module M = ", depth) + "struct end" + repeat(" end", depth) +
            ";;",
        "type t = " + repeat("(", depth) + "int" + repeat(") list", depth) + ";;",
    };
    for (const std::string& text : texts)
        EXPECT_EQ(indentOCaml(wide(text), {}), u"") << text.substr(0, 40);
    // The same constructs nested forty deep are indented.
    EXPECT_NE(indentOCaml(wide("let x = " + repeat("(", 40) + "1" + repeat(")", 40) + ";;"), {}),
              u"");
}

} // namespace

// The text comes as the pane holds it: wide characters from the text-edit control, or the
// Scintilla control's UTF-8 bytes one per unit, sign-extended. Every unit comes back as it was.
TEST(OCamlIndenter, KeepsEveryUnitThePaneHandsOver) {
    const std::u16string wideText = u"let caf\u00e9 = \"\u03bb\u2192\" in\ncaf\u00e9;;";
    EXPECT_EQ(indentOCaml(wideText, spaces(2)),
              u"let caf\u00e9 = \"\u03bb\u2192\" in\n  caf\u00e9;;");
    // "é" in UTF-8 (C3 A9) as the Scintilla control hands it over.
    const std::u16string bytes = u"let s = \"caf\xFFC3\xFFA9\" in\rs;;";
    EXPECT_EQ(indentOCaml(bytes, spaces(2)), u"let s = \"caf\xFFC3\xFFA9\" in\r  s;;");
}
