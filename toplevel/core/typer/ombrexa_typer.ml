(* Types an OCaml text phrase by phrase, as the toplevel types it, and keeps
   what it learnt: the environment after each phrase and the types found in
   it. A later text that starts as the last one did is typed again only from
   the first phrase that changed, so that a keystroke near the end of a long
   document costs the phrases after it, not the whole text.

   Requests on standard input:
     "CHECK <n>\n" followed by n bytes of text (UTF-8, directives blanked)
     "STOP\n"      gives up the check under way
   Answers on standard output, one per request:
     "TYPES <k> <n>\n": the first k types of the last answer stay, and n
     bytes of annotations follow ("type(" blocks in the compiler's -annot
     layout, positions in bytes of the text), then possibly
     "ERROR <start> <end> <n>\n" and n bytes of message for each phrase in
     error, in order, then "END\n";
     or "CANCELLED\n" when a STOP came first (a STOP with nothing under way
     is answered so too).
   At start: "READY\n", or "UNUSABLE <n>\n" and a message when the standard
   library cannot be read (a compiler of another version). *)

(* Reading standard input by hand: a STOP must be seen between two phrases,
   and a channel's buffer would hide it from select. *)
let input_buffer = Buffer.create 65536
let chunk = Bytes.create 65536

let fill () =
  let n = Unix.read Unix.stdin chunk 0 (Bytes.length chunk) in
  if n = 0 then exit 0;
  Buffer.add_subbytes input_buffer chunk 0 n

let pending () =
  Buffer.length input_buffer > 0
  || (match Unix.select [ Unix.stdin ] [] [] 0.0 with
      | [], _, _ -> false
      | _ -> true)

let rec read_line () =
  match String.index_opt (Buffer.contents input_buffer) '\n' with
  | Some i ->
      let all = Buffer.contents input_buffer in
      Buffer.clear input_buffer;
      Buffer.add_substring input_buffer all (i + 1) (String.length all - i - 1);
      String.sub all 0 i
  | None ->
      fill ();
      read_line ()

let rec read_bytes n =
  if Buffer.length input_buffer >= n then begin
    let all = Buffer.contents input_buffer in
    Buffer.clear input_buffer;
    Buffer.add_substring input_buffer all n (String.length all - n);
    String.sub all 0 n
  end
  else begin
    fill ();
    read_bytes n
  end

let answer s =
  print_string s;
  flush stdout

(* A chunk is the text from the end of one ";;" to the end of the next (or to
   the end of the text): the lexer alone finds them, and one that is the same
   text at the same place as last time, after chunks that were all kept,
   parses and types as it did then. What typing a chunk did to shared types
   is undone from the snapshot taken before it. *)
type chunk = {
  id : int;
  start_byte : int;
  end_byte : int;
  start_line : int;
  snapshot : Btype.snapshot;
  env_after : Env.t;
  annotations : string;
  spans : int;
  error : (int * int * string) option;
  closed : bool;  (* ends with its ";;", not at the end of the text *)
}

let typed : chunk list ref = ref [] (* the last first *)
let typed_text = ref ""
let next_id = ref 0
(* The chunks whose types the other side holds, as the last answer gave them. *)
let delivered : int list ref = ref []

exception Cancelled

let common_prefix a b =
  let n = min (String.length a) (String.length b) in
  let i = ref 0 in
  while !i < n && String.unsafe_get a !i = String.unsafe_get b !i do incr i done;
  !i

let one_line s =
  let b = Buffer.create (String.length s) in
  let blank = ref false in
  String.iter
    (fun c ->
      if c = '\n' || c = ' ' || c = '\t' || c = '\r' then blank := true
      else begin
        if !blank && Buffer.length b > 0 then Buffer.add_char b ' ';
        blank := false;
        Buffer.add_char b c
      end)
    s;
  Buffer.contents b

(* The types of a typed phrase in the compiler's annotation layout, ordered by
   start, an enclosing span before what it encloses. *)
let annotate structures =
  let found = ref [] in
  let record (loc : Location.t) env ty =
    if not loc.loc_ghost then found := (loc.loc_start.pos_cnum, loc.loc_end.pos_cnum, env, ty) :: !found
  in
  let open Tast_iterator in
  let iterator =
    {
      default_iterator with
      expr =
        (fun it (e : Typedtree.expression) ->
          record e.exp_loc e.exp_env e.exp_type;
          default_iterator.expr it e);
      pat =
        (fun it (p : _ Typedtree.general_pattern) ->
          record p.pat_loc p.pat_env p.pat_type;
          default_iterator.pat it p);
    }
  in
  List.iter (fun str -> iterator.structure iterator str) structures;
  let spans =
    List.stable_sort (fun (s1, e1, _, _) (s2, e2, _, _) -> if s1 <> s2 then compare s1 s2 else compare e2 e1)
      (List.rev !found)
  in
  let b = Buffer.create 256 in
  let ppf = Format.formatter_of_buffer b in
  Format.pp_set_margin ppf 1_000_000;
  Printtyp.reset ();
  List.iter
    (fun (s, e, env, ty) ->
      Printf.bprintf b "\"\" 1 0 %d \"\" 1 0 %d\ntype(\n  " s e;
      Printtyp.mark_loops ty;
      Printtyp.wrap_printing_env ~error:false env (fun () -> Printtyp.type_sch ppf ty);
      Format.pp_print_flush ppf ();
      Buffer.add_string b "\n)\n")
    spans;
  (Buffer.contents b, List.length spans)

let initial_env = lazy (Compmisc.init_path (); Compmisc.initial_env ())

(* The text has no file name: a message that points elsewhere in it says
   "line 3, characters 0-10" alone. *)
let without_file_name message =
  let name = "File \"_none_\", " in
  let b = Buffer.create (String.length message) in
  let n = String.length name and i = ref 0 in
  while !i < String.length message do
    if !i + n <= String.length message && String.sub message !i n = name then i := !i + n
    else begin
      Buffer.add_char b message.[!i];
      incr i
    end
  done;
  Buffer.contents b

let error_text exn =
  match Location.error_of_exn exn with
  | Some (`Ok r) ->
      let message = without_file_name (Format.asprintf "%t" r.main.txt) in
      Some (r.main.loc.loc_start.pos_cnum, r.main.loc.loc_end.pos_cnum, one_line message)
  | _ -> None

let lexbuf_at text start_byte stop_byte start_line =
  let lexbuf = Lexing.from_string (String.sub text start_byte (stop_byte - start_byte)) in
  Location.init lexbuf "";
  lexbuf.lex_abs_pos <- start_byte;
  lexbuf.lex_curr_p <-
    { lexbuf.lex_curr_p with pos_cnum = start_byte; pos_bol = start_byte; pos_lnum = start_line };
  lexbuf

(* The chunks of the text from `from`: (start, end, line, closed) each. A lexical
   error (a comment or a string left open) makes the rest one chunk, which its
   parse then refuses. *)
let chunks_from text from line =
  let lexbuf = lexbuf_at text from (String.length text) line in
  Lexer.init ();
  let found = ref [] and start = ref from and start_line = ref line in
  (try
     let continue = ref true in
     while !continue do
       match Lexer.token lexbuf with
       | Parser.SEMISEMI ->
           let e = lexbuf.lex_curr_p.pos_cnum in
           found := (!start, e, !start_line, true) :: !found;
           start := e;
           start_line := lexbuf.lex_curr_p.pos_lnum
       | Parser.EOF -> continue := false
       | _ -> ()
     done
   with _ -> ());
  if !start < String.length text then
    found := (!start, String.length text, !start_line, false) :: !found;
  List.rev !found

let parse text (s, e, line) =
  let lexbuf = lexbuf_at text s e line in
  Lexer.init ();
  Parse.use_file lexbuf

let check text =
  let same = common_prefix text !typed_text in
  (* Kept: the chunks that end with a ";;" inside the text both share. One cut
     short by the end of the text may go on in the next. *)
  let rec keep = function
    | c :: older when c.end_byte > same || not c.closed ->
        Btype.backtrack c.snapshot;
        keep older
    | kept -> kept
  in
  typed := keep !typed;
  typed_text := text;
  let from, line, env0 =
    match !typed with
    | c :: _ -> (c.end_byte, c.start_line, c.env_after)
    | [] -> (0, 1, Lazy.force initial_env)
  in
  (* The line where the chunk after the kept ones starts: counted again from
     the last kept chunk's start. *)
  let line =
    let n = ref line in
    for i = (match !typed with c :: _ -> c.start_byte | [] -> 0) to from - 1 do
      if text.[i] = '\n' then incr n
    done;
    !n
  in
  let env = ref env0 in
  let add s e l closed snapshot ?error (annotations, spans) =
    incr next_id;
    typed :=
      { id = !next_id; start_byte = s; end_byte = e; start_line = l; snapshot;
        env_after = !env; annotations; spans; error; closed }
      :: !typed
  in
  (* A chunk in error is kept with its error and nothing else: the chunks
     after it are typed without it, as the toplevel would take them. *)
  let failed exn s e = match error_text exn with Some _ as found -> found | None -> Some (s, e, Printexc.to_string exn) in
  let rec type_chunks = function
    | [] -> ()
    | (s, e, l, closed) :: rest -> (
        if pending () then raise Cancelled;
        match parse text (s, e, l) with
        | exception exn -> (
            (* A ";;" inside a structure ends no phrase: the chunk goes on with
               the next one when its parse fails only at its end. *)
            let at_end =
              match Location.error_of_exn exn with
              | Some (`Ok r) -> r.main.loc.loc_start.pos_cnum >= e
              | _ -> false
            in
            match rest with
            | (_, e2, _, closed) :: rest when at_end -> type_chunks ((s, e2, l, closed) :: rest)
            | _ ->
                add s e l closed (Btype.snapshot ()) ?error:(failed exn s e) ("", 0);
                type_chunks rest)
        | phrases ->
            let snapshot = Btype.snapshot () in
            let before = !env in
            let structures = ref [] in
            let error = ref None in
            List.iter
              (fun (phrase : Parsetree.toplevel_phrase) ->
                match phrase with
                | Ptop_dir _ -> ()
                | Ptop_def _ when !error <> None -> ()
                | Ptop_def items -> (
                    Env.reset_cache_toplevel ();
                    Typecore.reset_delayed_checks ();
                    (* The compiler keeps each typed phrase for its .cmt file,
                       which is never written here: twice the memory. *)
                    Cmt_format.set_saved_types [];
                    match Typemod.type_toplevel_phrase !env items with
                    | str, _, _, env_after ->
                        Typecore.force_delayed_checks ();
                        structures := str :: !structures;
                        env := env_after
                    | exception exn -> error := failed exn s e))
              phrases;
            if !error <> None then begin
              (* What it did to shared types is undone; so is what it defined. *)
              Btype.backtrack snapshot;
              env := before;
              add s e l closed (Btype.snapshot ()) ?error:!error ("", 0)
            end
            else begin
              (* Types it cannot write are types it does not give. *)
              let types = try annotate (List.rev !structures) with _ -> ("", 0) in
              add s e l closed snapshot types
            end;
            type_chunks rest)
  in
  type_chunks (chunks_from text from line);
  Cmt_format.set_saved_types [];
  (* Only what the other side does not hold yet goes over. *)
  let chunks = List.rev !typed in
  let rec shared kept spans ds cs =
    match (ds, cs) with
    | d :: ds, c :: cs when d = c.id -> shared (kept + 1) (spans + c.spans) ds cs
    | _ -> (kept, spans)
  in
  let kept, kept_spans = shared 0 0 !delivered chunks in
  let b = Buffer.create 65536 in
  List.iteri (fun i c -> if i >= kept then Buffer.add_string b c.annotations) chunks;
  Printf.printf "TYPES %d %d\n" kept_spans (Buffer.length b);
  Buffer.output_buffer stdout b;
  (* Every phrase's error, in order: the first in the text not yet sent is
     the one shown, and the toplevel has the rest. *)
  List.iter
    (fun c ->
      match c.error with
      | Some (s, e, message) ->
          Printf.printf "ERROR %d %d %d\n%s" s e (String.length message) message
      | None -> ())
    chunks;
  answer "END\n";
  delivered := List.map (fun c -> c.id) chunks

let () =
  ignore (Warnings.parse_options false "-a");
  Clflags.color := Some Misc.Color.Never;
  (match Lazy.force initial_env with
   | _ -> answer "READY\n"
   | exception exn ->
       let message =
         match error_text exn with Some (_, _, m) -> m | None -> Printexc.to_string exn
       in
       Printf.printf "UNUSABLE %d\n%s" (String.length message) message;
       flush stdout;
       exit 1);
  while true do
    let line = read_line () in
    match String.split_on_char ' ' line with
    | [ "CHECK"; n ] -> (
        let text = read_bytes (int_of_string n) in
        try check text
        with Cancelled ->
          (* The STOP that cancelled it is its answer. *)
          let _ = read_line () in
          answer "CANCELLED\n")
    | [ "STOP" ] -> answer "CANCELLED\n"
    | _ -> ()
  done
