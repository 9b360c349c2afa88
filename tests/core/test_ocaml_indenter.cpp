/*
 * Tests the OCaml indenter. indentOCaml returns the whole text indented, or an empty string when
 * it does not parse. indentOCamlText indents item by item, leaves each refused item as it was and
 * reports it with its line, error position and reason, and can also pass the result to a callback
 * in pieces. expectIndents checks each result and then checks that indenting the result again
 * changes nothing. Other tests compare the compiler's parsed program before and after indenting
 * when ocamlc is present, push nesting to very deep levels, and check that units beyond ASCII come
 * back unchanged.
 */
#include "caml/Indenters.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace ombrexa;

namespace {

// Each char becomes one unit, so ASCII test text survives the trip through wide and then narrow.
std::u16string wide(const std::string& text) {
    return {text.begin(), text.end()};
}

// Each unit is cut back to a char, which keeps only its low byte.
std::string narrow(const std::u16string& text) {
    return {text.begin(), text.end()};
}

struct Case {
    std::string input;
    std::string expected; // empty: the text does not parse
};

// Unit n, with indent after "in" on and filters off unless asked; a unit of 0 asks for tabs.
IndentOptions spaces(int n, bool afterIn = true, bool filters = false) {
    return {n, afterIn, filters};
}

// An empty expected result marks a refused text, so the second pass, which checks that output is
// already indented, runs only for accepted ones.
void expectIndents(const Case* begin, const Case* end, const IndentOptions& options) {
    for (const Case* c = begin; c != end; ++c) {
        EXPECT_EQ(narrow(indentOCaml(wide(c->input), options)), c->expected) << c->input;
        // What comes out is already indented.
        if (!c->expected.empty()) {
            // Indenting the expected text must give it back, so a second run never changes a file
            // the indenter already wrote.
            EXPECT_EQ(narrow(indentOCaml(wide(c->expected), options)), c->expected) << c->input;
        }
    }
}

TEST(OCamlIndenter, IndentsStructuresAndPhrases) {
    // Spacing is made uniform too: "(+)" and "(+ )" become "( + )", "( )" becomes "()", and extra
    // blanks inside a phrase shrink to one. Line ends, CR or CRLF, are kept, and the empty text
    // gives the empty result.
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
    // With unit 2, some continuations sit deeper than one unit: the body after "fun x ->" is four
    // spaces in, and record fields under "let r = {" are four or, after "{r with", six.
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
    // With filters on, the "|" cases go one unit under match and two under "type t =".
    const Case filters[] = {
        {"match x with\n| A -> 1\n| B -> 2;;", "match x with\n  | A -> 1\n  | B -> 2;;"},
        {"type t =\n| A\n| B;;", "type t =\n    | A\n    | B;;"},
    };
    expectIndents(std::begin(filters), std::end(filters), spaces(2, true, true));
    // With both options off, type cases go one unit in and the body after "let ... in" stays at
    // the column of the let.
    const Case plain[] = {
        {"type t =\n| A\n| B;;", "type t =\n  | A\n  | B;;"},
        {"let x = 1 in\nx;;", "let x = 1 in\nx;;"},
    };
    expectIndents(std::begin(plain), std::end(plain), spaces(2, false, false));
    // Unit 0 writes tabs: items inside the struct get two, and its "end" gets one.
    const Case tabs[] = {
        {"let x =\n1;;", "let x =\n\t1;;"},
        {"module M = struct\nlet x = 1\nend;;", "module M = struct\n\t\tlet x = 1\n\tend;;"},
    };
    expectIndents(std::begin(tabs), std::end(tabs), spaces(0));
    const Case four[] = {{"let x =\n1;;", "let x =\n    1;;"}};
    expectIndents(std::begin(four), std::end(four), spaces(4));
}

TEST(OCamlIndenter, IndentsTheOCamlOfToday) {
    // Quoted strings, attributes, extension nodes, binding operators, local opens, locally
    // abstract types, GADTs, first-class modules and extensible types.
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
    // Each of these must come back as the empty string; a phrase ending without its ";;" counts as
    // not parsing.
    const Case cases[] = {
        {"let x = 1 end;;", ""}, {"let x = ;;", ""},
        {"let x = (1;;", ""},    {"module M = struct let x = 1;;", ""},
        {"sig end;;", ""},       {"f x", ""}, // an expression needs its ";;"
        {"let x = \"open", ""},
    };
    expectIndents(std::begin(cases), std::end(cases), spaces(2));
}

// What the OCaml parser itself prints of a set of files (ocamlc -dsource), all in one run of
// the compiler, or "" when there is no compiler.
std::string parsedSource(const std::filesystem::path& folder, const std::vector<std::string>& names) {
    // When "command -v" finds no ocamlc, the empty result tells the caller to skip rather than
    // fail.
    if (std::system("command -v ocamlc > /dev/null 2>&1") != 0) return {};
    // The folder is quoted for the shell. -stop-after parsing with -dsource prints the program as
    // read, and all files go through one compiler run into parsed.txt, errors included.
    std::string command = "cd '" + folder.string() + "' && ocamlc -nopervasives -stop-after parsing -dsource";
    for (const std::string& name : names)
        command += " " + name;
    command += " > parsed.txt 2>&1";
    // A failed run gives a non-empty text that will not match, so the comparison fails instead of
    // skipping.
    if (std::system(command.c_str()) != 0) return "ocamlc failed";
    std::ifstream in(folder / "parsed.txt");
    // The whole of parsed.txt is read into one string, in the same file order for both folders.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Construct {
    std::string input;
    std::string expected;
    bool interface; // read by the compiler as an .mli
};

// The constructs of OCaml 4.14 and 5: each is indented, the result is indented already, and
// the compiler reads the same program from the result as from the input.
TEST(OCamlIndenter, IndentsEveryConstructKeepingItsMeaning) {
    // Each row holds the input, its expected indentation, and whether the compiler must read it as
    // an interface.
    const Construct cases[] = {
        {"let f x : a -> b =\nx",
         "let f x: a -> b =\n  x", false},
        {"class c : F(X).t ->\nobject end",
         "class c: F (X).t ->\n    object end", true},
        {"class type ct = object\ninherit X.Make(G).t\nend",
         "class type ct = object\n    inherit X.Make (G).t\n  end", true},
        {"type t = |",
         "type t = |", false},
        {"let x = a #= b\nlet y = o##m",
         "let x = a #= b\nlet y = o ## m", false},
        {"module M = struct\nlet x = 1;;\nlet y = 2\nend",
         "module M = struct\n    let x = 1;;\n    let y = 2\n  end", false},
        {"let x = a.!(1)",
         "let x = a.!(1)", false},
        {"let f = function\n| A -> .\n| B -> 1",
         "let f = function\n  | A -> .\n  | B -> 1", false},
        {"let r =\nlet* x = a\nand* y = b in\nx + y",
         "let r =\n  let* x = a\n  and* y = b in\n    x + y", false},
        {"let f x =\nx [@@inline]\n[@@@warning \"-32\"]",
         "let f x =\n  x [@@inline]\n[@@@warning \"-32\"]", false},
        {"let x =\n[%ext f 1] + {%sql|select 1|}",
         "let x =\n  [%ext f 1] + {%sql|select 1|}", false},
        {"let x = M.(a + b)\nlet y = M.[a; b]\nlet z = M.{ a = 1 }",
         "let x = M.(a + b)\nlet y = M.[a; b]\nlet z = M.{a = 1}", false},
        {"let m = (module M : S)\nlet f (module N : S) = N.x",
         "let m = (module M: S)\nlet f (module N: S) = N.x", false},
        {"type _ t =\n| A : int t\n| B : 'a -> 'a t",
         "type _ t =\n  | A: int t\n  | B: 'a -> 'a t", false},
        {"let f : 'a. 'a -> 'a =\nfun x -> x",
         "let f: 'a. 'a -> 'a =\n  fun x -> x", false},
        {"type nonrec t = t\nexternal f : int -> int = \"f\"",
         "type nonrec t = t\nexternal f: int -> int = \"f\"", false},
        {"let o = object\nmethod! m = 1\nval! x = 2\nmethod private n = 3\nend",
         "let o = object\n    method! m = 1\n    val! x = 2\n    method private n = 3\n  end", false},
        {"let f ?(x = 1) ~y ?z () =\nx + y",
         "let f ?(x = 1) ~y ?z () =\n  x + y", false},
        {"let f = function\n| A when c -> 1\n| _ -> 2",
         "let f = function\n  | A when c -> 1\n  | _ -> 2", false},
        {"let f x =\nmatch g x with\n| exception Not_found -> 0\n| y -> y",
         "let f x =\n  match g x with\n  | exception Not_found -> 0\n  | y -> y", false},
        {"let r = { s with\na = 1 }",
         "let r = {s with\n      a = 1}", false},
        {"let l = lazy (f x)\nlet () = assert false",
         "let l = lazy (f x)\nlet () = assert false", false},
        {"let x = a.%{1}\nlet () = a.%{1} <- 2",
         "let x = a.%{1}\nlet () = a.%{1} <- 2", false},
        {"let ( let* ) x f =\nf x",
         "let ( let* ) x f =\n  f x", false},
        {"module type S = sig\ntype t := int\nmodule M := N\nend",
         "module type S = sig\n    type t := int\n    module M := N\n  end", false},
        {"let f (type a) (x : a) =\nx\nlet g : type a. a -> a = fun x -> x",
         "let f (type a) (x: a) =\n  x\nlet g: type a. a -> a = fun x -> x", false},
        {"type t = ..\ntype t += A of int",
         "type t = ..\ntype t += A of int", false},
        {"let x =\nlet%lwt y = z in\ny",
         "let x =\n  let%lwt y = z in\n    y", false},
        {"let x = begin[@attr]\n1 end",
         "let x = begin [@attr]\n    1 end", false},
        {"let f = fun x : int ->\nx",
         "let f = fun x: int ->\n      x", false},
        {"let x = {foo|bar|foo}",
         "let x = {foo|bar|foo}", false},
        {"let rec f : 'a. 'a -> 'a = fun x -> x\nand g x = x",
         "let rec f: 'a. 'a -> 'a = fun x -> x\nand g x = x", false},
        {"let x = (x : int :> int)",
         "let x = (x: int :> int)", false},
        {"type t = [< `A | `B > `A ]",
         "type t = [< `A | `B > `A]", false},
        {"class c = object (self : 'a)\ninherit d as super\nmethod! m = super#m\nend",
         "class c = object (self: 'a)\n    inherit d as super\n    method! m = super#m\n  end", false},
        {"let x =\nlet open! M in\nlet module N = F (M) in\nlet exception E in\nN.x",
         "let x =\n  let open! M in\n    let module N = F (M) in\n      let exception E in\n        N.x", false},
    };
    namespace fs = std::filesystem;
    // The process id in the folder name keeps concurrent runs from sharing files. "in" holds the
    // inputs and "out" the results under the same names.
    const fs::path root = fs::temp_directory_path() / ("ombrexa_constructs_" + std::to_string(::getpid()));
    fs::create_directories(root / "in");
    fs::create_directories(root / "out");
    std::vector<std::string> names;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Construct& c = cases[i];
        const std::string result = narrow(indentOCaml(wide(c.input), spaces(2)));
        EXPECT_EQ(result, c.expected) << c.input;
        EXPECT_EQ(narrow(indentOCaml(wide(result), spaces(2))), result) << c.input;
        // Files are named m0, m1 and so on, with .mli for interfaces, so both folders list the
        // same names in the same order.
        const std::string name = "m" + std::to_string(i) + (c.interface ? ".mli" : ".ml");
        std::ofstream(root / "in" / name) << c.input << "\n";
        std::ofstream(root / "out" / name) << result << "\n";
        names.push_back(name);
    }
    const std::string before = parsedSource(root / "in", names);
    // The folder is removed before GTEST_SKIP because the skip leaves the test at once.
    if (before.empty()) {
        fs::remove_all(root);
        GTEST_SKIP() << "no ocamlc to compare the parsed programs (setup-deps installs it)";
    }
    // Equal compiler output for both folders means the indenter changed only layout, never what
    // the compiler reads.
    EXPECT_EQ(parsedSource(root / "out", names), before);
    fs::remove_all(root);
}

// Nesting far beyond any program gives up cleanly instead of exhausting the stack.
TEST(OCamlIndenter, RefusesVeryDeepNestingWithoutCrashing) {
    // A hundred thousand levels of each construct.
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
        "type t = " + repeat("(", depth) + "int" + repeat(") list", depth) + ";;",
    };
    // Default options are enough, since each deep text must be refused whole with an empty result.
    for (const std::string& text : texts)
        EXPECT_EQ(indentOCaml(wide(text), {}), u"") << text.substr(0, 40);
    // Structures cost the parser least: this many on one line are still read.
    const std::string modules = "module M = " + repeat("struct module M = ", depth) + "struct end" +
                                repeat(" end", depth) + ";;";
    // A hundred thousand nested structures on one line come back unchanged.
    EXPECT_EQ(narrow(indentOCaml(wide(modules), {})), modules);
    // The same constructs nested forty deep are indented.
    EXPECT_NE(indentOCaml(wide("let x = " + repeat("(", 40) + "1" + repeat(")", 40) + ";;"), {}),
              u"");
}

std::string repeated(const std::string& s, int n) {
    std::string all;
    for (int i = 0; i < n; ++i)
        all += s;
    return all;
}

// Ten thousand levels of each construct: on one line they are indented; over as many lines,
// each deeper than the last, the text is refused with the level and the line it reached.
TEST(OCamlIndenter, ReadsTenThousandLevelsAndRefusesLinesIndentedBeyondReason) {
    const int n = 10000;
    // Ten thousand levels on a single line: each text is already in its final form, so it must
    // come back as it went in.
    const std::string flat[] = {
        "let x = " + repeated("(", n) + "1" + repeated(")", n) + ";;",
        "let x = " + repeated("[", n) + "1" + repeated("]", n) + ";;",
        "let x = " + repeated("let x = 1 in ", n) + "1;;",
        "let x = " + repeated("match x with A -> ", n) + "1;;",
        "let x = " + repeated("if c then ", n) + "1;;",
        "let x = " + repeated("fun x -> ", n) + "1;;",
        "let x = " + repeated("begin ", n) + "1" + repeated(" end", n) + ";;",
    };
    for (const std::string& text : flat)
        EXPECT_EQ(narrow(indentOCaml(wide(text), spaces(2))), text) << text.substr(0, 40);
    // A chain of "let ... in" stays at one level however long it is.
    const std::string chain = "let f () =\n" + repeated("let x = g 1 in\n", n) + "x;;";
    // With indent after "in" off, each of the ten thousand lets stays at two spaces and the final
    // "x" too.
    EXPECT_EQ(narrow(indentOCaml(wide(chain), spaces(2, false))),
              "let f () =\n" + repeated("  let x = g 1 in\n", n) + "  x;;");
    // Each level starts a new line, so indenting would push lines ever further right.
    const std::string deep[] = {
        "let x =\n" + repeated("f (\n", n) + "1" + repeated(")", n) + ";;",
        "let f x =\n" + repeated("match x with\n| A ->\n", n) + "0" + repeated("\n| _ -> 1", n) + ";;",
        "let v =\n" + repeated("if c then\n", n) + "0" + repeated("\nelse 1", n) + ";;",
        "module M = struct\n" + repeated("module M = struct\n", n) + "let x = 1\n" +
            repeated("end\n", n) + "end;;",
    };
    // Each deep text is one item, reported as refused at its first line, with the text returned
    // unchanged.
    for (const std::string& text : deep) {
        const IndentedText result = indentOCamlText(wide(text), spaces(2));
        EXPECT_EQ(narrow(result.text), text);
        ASSERT_EQ(result.refused.size(), 1u) << text.substr(0, 40);
        EXPECT_EQ(result.refused[0].line, 1u);
        EXPECT_GT(result.refused[0].errorLine, 500u);
        // rfind with position 0 checks that the reason starts with this text, which reports
        // reaching level 1001.
        EXPECT_EQ(result.refused[0].reason.rfind(u"imbrication trop profonde : niveau 1001 atteint", 0), 0u);
    }
}

// A whole file: an item the indenter cannot read costs only itself. It stays as it was and
// is reported with its line; the items around it are indented.
TEST(OCamlIndenter, IndentsAWholeTextItemByItem) {
    const std::string text = "(* head *)\n"
                             "let a =\n1\n"
                             "let b = (1 +)\n"       // refused: an operator without its operand
                             "type t =\nA\n"
                             "let c x =\nx;;\n"
                             "print_int 1;;\n"
                             "module M = struct\nlet x = 1;;\nlet y = 2\nend\n"
                             "let d = [1;\n2\n";     // refused: the bracket never closes
    const IndentedText result = indentOCamlText(wide(text), spaces(2));
    EXPECT_EQ(narrow(result.text), "(* head *)\n"
                                   "let a =\n  1\n"
                                   "let b = (1 +)\n"
                                   "type t =\n    A\n"
                                   "let c x =\n  x;;\n"
                                   "print_int 1;;\n"
                                   "module M = struct\n    let x = 1;;\n    let y = 2\n  end\n"
                                   "let d = [1;\n2\n");
    ASSERT_EQ(result.refused.size(), 2u);
    EXPECT_EQ(result.refused[0].line, 4u);
    EXPECT_EQ(result.refused[0].errorLine, 4u);
    EXPECT_EQ(result.refused[0].errorColumn, 13u); // the ")" of "(1 +)"
    EXPECT_EQ(result.refused[0].reason, u"construction non reconnue à la ligne 4, colonne 13");
    EXPECT_EQ(result.refused[1].line, 14u);
    // What the indenter accepts whole comes out as indentOCaml gives it, pieces or not.
    const std::string good = repeated("let f x =\nmatch x with\n| A -> 1\n| B -> 2\n", 5000);
    const IndentedText whole = indentOCamlText(wide(good), spaces(2));
    EXPECT_TRUE(whole.refused.empty());
    EXPECT_EQ(whole.text, indentOCaml(wide(good), spaces(2)));
    std::u16string pieces;
    // With a callback, the indented text goes to the callback in pieces and the refused list is
    // returned; joined, the pieces must equal the whole result.
    const auto refused = indentOCamlText(wide(good), spaces(2),
                                         [&](std::u16string_view piece) { pieces += piece; });
    EXPECT_TRUE(refused.empty());
    EXPECT_EQ(pieces, whole.text);
}

} // namespace

// The text comes as the pane holds it: wide characters from the text-edit control, or the
// Scintilla control's UTF-8 bytes one per unit, sign-extended. Every unit comes back as it was.
TEST(OCamlIndenter, KeepsEveryUnitThePaneHandsOver) {
    // Units beyond ASCII, in an identifier and in a string, pass through unchanged.
    const std::u16string wideText = u"let caf\u00e9 = \"\u03bb\u2192\" in\ncaf\u00e9;;";
    EXPECT_EQ(indentOCaml(wideText, spaces(2)),
              u"let caf\u00e9 = \"\u03bb\u2192\" in\n  caf\u00e9;;");
    // "é" in UTF-8 (C3 A9) as the Scintilla control hands it over.
    const std::u16string bytes = u"let s = \"caf\xFFC3\xFFA9\" in\rs;;";
    // With "\r" line ends, each byte unit 0xFFC3 and 0xFFA9 stays in place while the next line
    // gets its two spaces.
    EXPECT_EQ(indentOCaml(bytes, spaces(2)), u"let s = \"caf\xFFC3\xFFA9\" in\r  s;;");
}
