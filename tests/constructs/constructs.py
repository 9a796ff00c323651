#!/usr/bin/env python3
"""The construct table: every construct the parser accepts, with each operand type the analysis
lets through, as tiny programs that must end in one of two states on both backends.

  constructs.py run [--table FILE] [--jobs N] [--work DIR] [--sweep PATH] [--only TEXT] [--tree DIR]
                    [--leave-out CONTEXT,...]
      expands the table into programs (one per row and type), sweeps them through both backends
      in scratch trees, and fails unless every program either prints what its row expects on
      both backends, or is refused by the analysis with an error at the line its row marks.
  constructs.py list [--table FILE]
      prints the expanded rows, one program name a line, without running anything.

The table (constructs.txt beside this file) is data: one entry a construct, each with the types
it is tried with. Its format:

    === NAME                      starts an entry; the NAME says which construct it tries
    types: u8 i16 float ...       the types $T stands for (one program each); none: one program
    top:                          declarations outside main (indented lines follow)
    main:                         the body of main (indented lines follow)
    expect: 3 -1 true             the output, one printed value a word, each ending a line
    expect u8 i8: 253 -3          the output for the types named (overrides the line above)
    expect: error                 the program is wrong: the analysis refuses it at the line
                                  that carries the mark //!
    expect float: error           only those types are refused
    contexts: operands            one program for each kind of operand: every $V(x) in main is
                                  the value x of type $T as a constant, a variable, a call's
                                  result, a struct field and an array element
    contexts: targets             one program for each kind of store target: $P is a place of
                                  type $P_TYPE (the row's `place:`, else $T) that is a local, a
                                  parameter, a global, a struct field, an array element, a
                                  place reached through `@p`, or a tuple target (each line
                                  `$P = value;` is then a tuple assignment)
    contexts: targets local global   only the contexts named
    contexts: names               one program for each way a name hides another: every $V(x) in
                                  main is the value x of type $T in a variable that hides an
                                  outer one of another type of its name (a block local over a
                                  global, a parameter over an instance variable, a for counter
                                  over a local)
    contexts: operands names      the contexts of both axes
    place: Obj@                   the type of $P (else $T)

Every row whose `top:` declares a class, struct, enum or protocol, that does not expect an error
and that has no $P or $V of a context, is also tried in the context `declared_after_use` (the axis `order`): those declarations move
behind main, in reverse order, so that main and every function and method of `top` use each type
before its declaration. A type's meaning never depends on where it is declared.

Every context of a row must print the same: one meaning written several ways gives one result.

In the code, $T is the row's type and out_$T(x) prints x as that type (out_u8 .. out_i32,
out_bool, out_float, out_double print one value and a line feed). A third state fails the run
with the row named: a wrong output on either backend, a refusal of a right program, a wrong
program that compiles, an error at another line than the mark, a backend that crashes or an
abandoned function.
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "difftest"))
import difftest  # noqa: E402  (scratch trees and the sweep's verdicts)

TABLE = os.path.join(HERE, "constructs.txt")
ERROR_MARK = "//!"

PRELUDE = """#use Stdio
void out_u8(u8 v) { Stdio.printf("%u\\n", v); }
void out_i8(i8 v) { Stdio.printf("%d\\n", v); }
void out_u16(u16 v) { Stdio.printf("%u\\n", v); }
void out_i16(i16 v) { Stdio.printf("%d\\n", v); }
void out_u32(u32 v) { Stdio.printf("%lu\\n", v); }
void out_i32(i32 v) { Stdio.printf("%ld\\n", v); }
void out_bool(bool v) { if (v) { Stdio.printf("true\\n"); } else { Stdio.printf("false\\n"); } }
void out_float(float v) { Stdio.printf("%f\\n", v); }
void out_double(double v) { Stdio.printf("%lf\\n", v); }
"""


class TableError(Exception):
    """The table itself is malformed: a fault of the table, reported with its line."""


class Entry:
    def __init__(self, name, line):
        self.name = name
        self.line = line
        self.types = [None]
        self.top = []
        self.main = []
        self.expect = {}  # type or None (every type) -> list of output words, or "error"
        self.contexts = [(None, None)]  # (axis, context): the row is tried in each
        self.place = "$T"


OPERAND_CONTEXTS = ("constant", "variable", "call", "field", "element")
TARGET_CONTEXTS = ("local", "parameter", "global", "field", "element", "at", "tuple")
NAME_CONTEXTS = ("block_over_global", "parameter_over_field", "counter_over_local")
AXES = {"operands": OPERAND_CONTEXTS, "targets": TARGET_CONTEXTS, "names": NAME_CONTEXTS}
ORDER_CONTEXT = "declared_after_use"
TYPE_DECLARATION = re.compile(r"^(class|struct|enum|protocol)\b")


def declarations(lines):
    """The top-level declarations of `lines`: each starts at a line in column 0 (a comment in
    column 0 joins the declaration that follows it) and takes the indented lines and the closing
    brace after it."""
    blocks, pending = [], []
    for line in lines:
        if line.startswith("//"):
            pending.append(line)
        elif line and not line[0].isspace() and not line.startswith("}"):
            blocks.append(pending + [line])
            pending = []
        elif blocks:
            blocks[-1].append(line)
        else:
            pending.append(line)
    if pending:
        blocks.append(pending)
    return blocks


def declares_a_type(lines):
    return any(TYPE_DECLARATION.match(line) for line in lines)


def split_types_out(lines):
    """(the declarations of `lines` that are not types, the type declarations in reverse order)."""
    blocks = declarations(lines)
    types = [b for b in blocks if declares_a_type([l for l in b if not l.startswith("//")])]
    rest = [b for b in blocks if b not in types]
    return sum(rest, []), sum(reversed(types), [])
OPERAND = re.compile(r"\$V\(([^()]*)\)")
TUPLE_STORE = re.compile(r"^\$P = (.*);(\s*//!)?$")


def operand_context(context, main):
    """(top lines, lines before main's body, main's body) with each $V(x) in `context`."""
    top, before = [], []
    if context == "call":
        top = ["$T given($T v) {", "    return v;", "}"]
    if context == "field":
        top = ["struct OperandBox {", "    u8 pad;", "    $T f;", "}"]
    count = [0]

    def operand(match):
        x = match.group(1)
        count[0] += 1
        k = count[0]
        if context == "constant":
            return x
        if context == "variable":
            before.append("$T ov%d = %s;" % (k, x))
            return "ov%d" % k
        if context == "call":
            return "given(%s)" % x
        if context == "field":
            before.extend(["OperandBox ob%d;" % k, "ob%d.f = %s;" % (k, x)])
            return "ob%d.f" % k
        before.extend(["$T oe%d[3];" % k, "oe%d[1] = %s;" % (k, x)])
        return "oe%d[1]" % k

    body = [OPERAND.sub(operand, line) for line in main]
    return top, before, body


def other_type(type_name):
    """A type other than the row's for the hidden outer variable, so that a use reaching it
    shows: its value and its width differ."""
    return "i16" if type_name == "u8" else "u8"


def names_context(context, type_name, main):
    """(top lines, lines before main's body, main's body, parameter or None) with each $V(x) a
    variable of type $T whose name hides an outer variable of another type holding 77. Each line
    of main with operands gets a scope of its own (a block, a method, a nest of for loops), so
    that no scope holds more than the operands of one line; after it, the outer variables must
    still hold 77 (a line is printed where one does not)."""
    outer = other_type(type_name)
    top, before, body, count = [], [], [], [0]
    if context == "parameter_over_field":
        top = ["class NameHost {"]
        before = ["NameHost@ host = new NameHost();"]
        methods, fields = [], []

    def kept(place):
        return ["if (%s != 77) {" % place, '    Stdio.printf("the outer %s changed\\n");' % place, "}"]

    for line in main:
        values = []

        def operand(match):
            values.append(match.group(1))
            count[0] += 1
            return "hidden%d" % count[0]

        used = OPERAND.sub(operand, line)
        names = ["hidden%d" % (count[0] - len(values) + k + 1) for k in range(len(values))]
        if not values:
            body.append(line)
        elif context == "block_over_global":
            top += ["%s %s = 77;" % (outer, n) for n in names]
            body += ["{"] + ["    $T %s = %s;" % (n, x) for n, x in zip(names, values)] + ["    " + used, "}"]
            body += sum((kept(n) for n in names), [])
        elif context == "parameter_over_field":
            fields += names
            methods += ["    void line%d(%s) {" % (count[0], ", ".join("$T %s" % n for n in names)),
                        "        " + used, "    }"]
            body.append("host.line%d(%s);" % (count[0], ", ".join(values)))
            body += sum((kept("host." + n) for n in names), [])
        else:
            # each loop runs once: the innermost clears the flag, and each loop's step clears it again
            before += ["%s %s = 77;" % (outer, n) for n in names]
            body.append("once = 1;")
            for k, (n, x) in enumerate(zip(names, values)):
                body.append("    " * k + "for ($T %s = %s; once != 0; once = 0) {" % (n, x))
            body.append("    " * len(names) + used)
            body += ["    " * k + "}" for k in reversed(range(len(names)))]
            body += sum((kept(n) for n in names), [])
    if context == "parameter_over_field":
        top += ["    %s %s;" % (outer, n) for n in fields]
        top += ["    void init() {"] + ["        %s = 77;" % n for n in fields] + ["    }"] + methods + ["}"]
    if context == "counter_over_local":
        before.append("u8 once = 0;")
    return top, before, body, None


def target_context(context, place, main):
    """(top lines, lines before main's body, main's body, parameter or None) with $P a place
    of type `place` in `context`."""
    top, before, parameter = [], [], None
    if context == "local":
        before, name = ["%s tl = 0;" % place], "tl"
    elif context == "parameter":
        parameter, name = "%s tparam" % place, "tparam"
    elif context == "global":
        top, name = ["%s tglobal;" % place], "tglobal"
    elif context == "field":
        top = ["struct TargetBox {", "    u8 pad;", "    %s f;" % place, "}"]
        before, name = ["TargetBox tbox;"], "tbox.f"
    elif context == "element":
        before, name = ["%s telems[3];" % place], "telems[1]"
    elif context == "at":
        top = ["%s tpointee;" % place]
        before = ["%s@ tp = &tpointee;" % place]
        name = "(@tp)"
    else:
        top = ["%s, u8 pairOf(%s v) {" % (place, place), "    return v, 1;", "}"]
        before, name = ["%s tu = 0;" % place, "u8 tx = 0;"], "tu"
    body = []
    for line in main:
        stored = TUPLE_STORE.match(line)
        if context == "tuple" and stored:
            line = "(tu, tx) = pairOf(%s);%s" % (stored.group(1), stored.group(2) or "")
        elif context == "at" and line.startswith("$P"):
            # a statement cannot begin with a bracket that is not a tuple
            line = "@tp" + line[2:]
        body.append(line.replace("$P", name))
    return top, before, body, parameter


# Operators spelled as words, longest first, so that program names stay readable and distinct.
SPELLINGS = [("<<=", " shl_assign "), (">>=", " shr_assign "), ("->", " arrow "), ("++", " inc "),
             ("--", " dec "), ("<<", " shl "), (">>", " shr "), ("<:", " rol "), (":>", " ror "),
             ("==", " eq "), ("!=", " ne "), ("<=", " le "), (">=", " ge "), ("&&", " andand "),
             ("||", " oror "), ("+=", " plus_assign "), ("...", " to "), ("..", " until "),
             ("+", " plus "), ("-", " minus "), ("*", " times "), ("/", " div "), ("%", " mod "),
             ("&", " and "), ("|", " or "), ("^", " xor "), ("~", " tilde "), ("!", " not "),
             ("<", " lt "), (">", " gt "), ("=", " assign "), ("@", " at "), ("?", " ternary ")]


def spelled(name):
    for symbol, word in SPELLINGS:
        name = name.replace(symbol, word)
    return re.sub(r"[^A-Za-z0-9]+", "_", name).strip("_").lower()


class Program:
    """One row of the table with one type: a fixture name, its text and what it must do."""

    def __init__(self, entry, type_name, axis=None, context=None):
        self.entry = entry
        self.type = type_name
        self.axis, self.context = axis, context
        suffix = ("_" + type_name if type_name else "") + ("_in_" + context if context else "")
        self.name = "construct_" + spelled(entry.name) + suffix
        expect = entry.expect.get(type_name, entry.expect.get(None))
        if expect is None:
            raise TableError("line %d: entry '%s' says nothing of what type %s does" %
                             (entry.line, entry.name, type_name))
        self.expect_error = expect == "error"
        self.output = "" if self.expect_error else "".join(word + "\n" for word in expect)
        self.text, self.error_line = self.render()

    def label(self):
        shown = [x for x in (self.type, self.context) if x]
        return self.entry.name + (" [%s]" % ", ".join(shown) if shown else "")

    def substitute(self, line):
        return line.replace("$T", self.type) if self.type else line

    def contexts(self):
        """(top lines, lines before main's body, main's body, parameter of the body or None)."""
        if self.axis == "operands":
            return operand_context(self.context, self.entry.main) + (None,)
        if self.axis == "targets":
            return target_context(self.context, self.entry.place, self.entry.main)
        if self.axis == "names":
            return names_context(self.context, self.type, self.entry.main)
        return [], [], self.entry.main, None

    def render(self):
        head = ["// construct table: %s" % self.label()]
        if self.expect_error:
            head.append("//qzc-flags: expect=sema-error")
        lines = head + PRELUDE.rstrip("\n").split("\n")
        top, before, body, parameter = self.contexts()
        after = []
        if self.axis == "order":
            top, after = split_types_out(self.entry.top + top)
        else:
            top = self.entry.top + top
        lines += [self.substitute(l) for l in top]
        if parameter:
            # a parameter is a store target only inside a function that takes it
            lines.append("void body(%s) {" % self.substitute(parameter))
        else:
            lines.append("void main() {")
        lines += ["    " + self.substitute(l) for l in before + body]
        lines.append("}")
        if parameter:
            lines += ["void main() {", "    body(0);", "}"]
        lines += [self.substitute(l) for l in after]
        marked = [i + 1 for i, l in enumerate(lines) if ERROR_MARK in l]
        if self.expect_error and len(marked) != 1:
            raise TableError("line %d: entry '%s' expects an error but marks %d lines with %s" %
                             (self.entry.line, self.entry.name, len(marked), ERROR_MARK))
        return "\n".join(lines) + "\n", (marked[0] if self.expect_error else None)


def parse_contexts(words, number, line):
    """[(axis, context)] of a contexts line: axes, each optionally followed by some of its own
    contexts (else all of them)."""
    chosen = []
    if not words or words[0] not in AXES:
        words = [""]
    for word in words:
        if word in AXES:
            chosen.append((word, []))
        elif chosen and word in AXES[chosen[-1][0]]:
            chosen[-1][1].append(word)
        else:
            raise TableError("line %d: contexts are %s, each optionally followed by some of its own: %s" %
                             (number, ", ".join("'%s'" % a for a in AXES), line))
    return [(axis, c) for axis, some in chosen for c in some or AXES[axis]]


def parse_table(path, leave_out=()):
    entries = []
    section = None
    with open(path) as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if line.startswith("=== "):
                entries.append(Entry(line[4:].strip(), number))
                section = None
                continue
            if section and (line.startswith("    ") or not line.strip()):
                if line.strip():
                    getattr(entries[-1], section).append(line[4:])
                continue
            if not line.strip() or line.startswith("#"):
                section = None
                continue
            if not entries:
                raise TableError("line %d: text before the first entry" % number)
            entry = entries[-1]
            key, colon, value = line.partition(":")
            words = key.split()
            if not colon or not words:
                raise TableError("line %d: not a 'key: value' line: %s" % (number, line))
            if words[0] == "types":
                entry.types = value.split() or [None]
                section = None
            elif words[0] in ("top", "main"):
                section = words[0]
            elif words[0] == "contexts":
                entry.contexts = parse_contexts(value.split(), number, line)
                section = None
            elif words[0] == "place":
                entry.place = value.strip()
                section = None
            elif words[0] == "expect":
                value = value.strip()
                outcome = "error" if value == "error" else value.split()
                for type_name in words[1:] or [None]:
                    entry.expect[type_name] = outcome
                section = None
            else:
                raise TableError("line %d: unknown key '%s'" % (number, words[0]))
    programs = [Program(e, t, axis, c) for e in entries for t in e.types for axis, c in e.contexts
                if axis not in leave_out and c not in leave_out]
    if "order" not in leave_out and ORDER_CONTEXT not in leave_out:
        # a row written for a context ($P, $V) needs that context's text: it stays out of this axis
        programs += [Program(e, t, "order", ORDER_CONTEXT) for e in entries for t in e.types
                     if declares_a_type(e.top) and e.expect.get(t, e.expect.get(None)) != "error"
                     and not any("$P" in l or "$V(" in l for l in e.top + e.main)]
    names = {}
    for p in programs:
        if p.name in names:
            raise TableError("entries '%s' and '%s' give the same program name %s" %
                             (names[p.name].label(), p.label(), p.name))
        names[p.name] = p
    return programs


# -- judging -------------------------------------------------------------------------------------

def diagnostics_sections(text):
    """backend -> its front end's diagnostics, from diagnostics.txt."""
    parts = re.split(r"^== (.+?) front end ==\n", text, flags=re.M)
    # one section serves both backends when their front ends said the same
    return {backend: body for names, body in zip(parts[1::2], parts[2::2]) for backend in names.split(" and ")}


def judge(root, program, messages):
    """None when the program ended in one of its two allowed states, else why not."""
    work = os.path.join(root, "build", "corpus", program.name)
    diagnostics = difftest.read(os.path.join(work, "diagnostics.txt"))
    if "ABANDON|" in diagnostics:
        note = next(l for l in diagnostics.splitlines() if "ABANDON|" in l)
        return "a function was abandoned: " + note.strip()
    if program.expect_error:
        # with the refusal expected, the sweep's pass on a backend means the analysis refused it
        log = difftest.read(os.path.join(work, "log.txt")).strip()
        if log != "both backends pass":
            return "not refused by the analysis on both backends: %s" % (log or "(no verdict)")
        where = "tests/fixtures/%s.qz:%d:" % (program.name, program.error_line)
        sections = diagnostics_sections(diagnostics)
        for backend in difftest.BACKENDS:
            errors = [l for l in sections.get(backend, "").splitlines() if ": error: " in l]
            if not any(l.startswith(where) for l in errors):
                return "%s: refused, but not at line %d: %s" % (
                    backend, program.error_line, errors[0] if errors else "(no error line)")
        return None
    verdicts = difftest.backend_verdicts(root, program.name, messages)
    failed = {b: v for b, v in verdicts.items() if v[0] != "pass"}
    if failed:
        errors = [l for l in diagnostics.splitlines() if ": error: " in l]
        detail = errors[0] if errors else "; ".join("%s: %s %s" % (b, v[0], v[1][:200])
                                                  for b, v in sorted(failed.items()))
        return "expected %r: %s" % (program.output, detail)
    return None


# -- running -------------------------------------------------------------------------------------

def run_shard(root, programs, sweep_binary, tree):
    fixtures = difftest.make_scratch(root, tree)
    for p in programs:
        with open(os.path.join(fixtures, p.name + ".qz"), "w") as f:
            f.write(p.text)
        if not p.expect_error:
            with open(os.path.join(fixtures, p.name + ".expected.out"), "w") as f:
                f.write(p.output)
    status = difftest.sweep(root, sweep_binary)
    if status != 0:
        raise difftest.TesterFault("the sweep in %s ended with status %d (see its sweep.log)" % (root, status))
    messages = difftest.sweep_messages(root)
    results = []
    for p in programs:
        # a refusal runs nothing, so only a program that must run can lack its run's output
        fault = None if p.expect_error else difftest.tester_fault(root, p.name, messages)
        if fault:
            raise difftest.TesterFault("%s: %s" % (p.name, fault))
        results.append((p, judge(root, p, messages)))
    return results


def run(args):
    programs = parse_table(args.table, [a for a in args.leave_out.split(",") if a])
    if args.only:
        programs = [p for p in programs if args.only in p.name]
    if not programs:
        print("constructs: no row to run")
        return 2
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    jobs = max(1, min(args.jobs, len(programs)))
    shards = difftest.deal(programs, jobs)
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        done = pool.map(lambda k: run_shard(os.path.join(work, "shard%d" % k), shards[k], args.sweep, args.tree),
                        range(len(shards)))
        results = [r for shard in done for r in shard]
    wrong = [(p, why) for p, why in results if why]
    report = ["%s (%s): %s" % (p.label(), p.name, why) for p, why in sorted(wrong, key=lambda r: r[0].name)]
    with open(os.path.join(work, "report.txt"), "w") as f:
        f.write("".join(line + "\n" for line in report))
    for line in report:
        print("constructs: FAIL " + line)
    refused = sum(1 for p, why in results if p.expect_error and not why)
    print("constructs: %d rows, %d run right, %d refused at their line, %d wrong (programs in %s)" %
          (len(results), len(results) - refused - len(wrong), refused, len(wrong), work))
    print("%d passed, %d failed" % (len(results) - len(wrong), len(wrong)))
    return 1 if wrong else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    r = sub.add_parser("run")
    r.add_argument("--table", default=TABLE)
    r.add_argument("--jobs", type=int, default=difftest.available_cores(),
                   help="sweeps at once (default: the cores this process may use)")
    r.add_argument("--work", default=os.path.join("build", "constructs"))
    r.add_argument("--sweep", default=difftest.DEFAULT_SWEEP)
    r.add_argument("--only", default="", help="run only the programs whose name holds this text")
    r.add_argument("--leave-out", default="", metavar="CONTEXT,...",
                   help="leave out the programs of these contexts or axes of contexts (names, or "
                        "counter_over_local alone: for a compiler that binds names by their spelling)")
    r.add_argument("--tree", default=difftest.TREE,
                   help="the tree whose support/ and bin/osx (qza, qzs) the programs run with")
    l = sub.add_parser("list")
    l.add_argument("--table", default=TABLE)
    args = parser.parse_args()
    try:
        if args.command == "list":
            for p in parse_table(args.table):
                print("%s%s" % (p.name, "  (error at line %d)" % p.error_line if p.expect_error else ""))
            return 0
        return run(args)
    except TableError as e:
        print("constructs: the table is malformed: %s" % e)
        return 2
    except difftest.TesterFault as e:
        print("constructs: the tester could not judge the rows: %s" % e)
        return 2


if __name__ == "__main__":
    sys.exit(main())
