#!/usr/bin/env python3
"""What calls cost of the 6502's 256-byte hardware stack, measured by running programs.

  stack_costs.py [--sweep PATH] [--tree DIR] [--work DIR] [--jobs N]

Two kinds of run, on the 6502 alone (the arm64 backend has no such stack):

- Painting: a probe function fills the free part of the stack page with a pattern, makes one
  call and finds the lowest byte the call changed; the bytes it took, less its arguments and
  return address, are its cost. Each probe runs with two patterns, so that a pushed byte equal
  to the pattern cannot hide. Every Stdio.printf conversion must cost at most 40 bytes, each of
  putU16, putI16, putStr and putLine at most 16.
- Depth: a chain of calls with printf or putU16 at the bottom, a recursion of a function, of a
  method with two parameters and of a virtual call with an object argument, and a chain of
  `init`s through `super.init`, at every depth from 1 up, each program printing what it means
  to print; the deepest depth that passes is what the chain reaches, and every deeper one must
  stop with the simulator's hardware stack overflow. fib's calls double with every level, so it
  runs at every depth up to FIB_TRIED and fib(500), whose first calls go straight down, must stop
  with the overflow after the number of levels the README states.

- A cycle of calls: a recursive-descent parser (expr -> sum -> term -> atom -> expr) painted at
  one and two brackets gives what one trip round the cycle takes, which the code generator's note
  at `expr` must state too; parsed at every bracket depth from 1 up, it gives the deepest that runs.
- The frame budget: u32 accumulators that a loop carries round a call, next to a u16 parameter,
  at every count near the edge; the most that compile is the README's figure, and one more must be
  refused by the 119-byte budget.
- Inline assembly beside qz code: a recursion whose levels keep a local that two blocks name,
  and the same recursion in qz alone, each painted one level apart (bytes a level) and run with
  `qzs -c` at two depths (cycles a level, the difference divided by the levels between).

The README's stack paragraph states these figures; each is read from its sentence and must be
what the runs measured, so the README cannot drift from the code.
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "difftest"))
import difftest  # noqa: E402  (scratch trees and running the sweep)

PRINTF_BOUND = 40
HELPER_BOUND = 16
PATTERNS = (0x5A, 0xA5)

HEADER = "//qzc-flags: target=qz6502\n//qzc-link: print_helpers\n#use Stdio\n"

# -- painting ------------------------------------------------------------------------------------

STRUCT_RESULT = "struct Big {\n    u8[%d] bytes;\n}\n\nBig big;\n\nBig made() {\n    Big b;\n    b.bytes[%d] = 7;\n    return b;\n}\n"
STRUCT_ARGUMENT = "struct Big {\n    u8[%d] bytes;\n}\n\nBig big;\nu8 got;\n\nvoid last(Big b) {\n    got = b.bytes[%d];\n}\n"

# name -> (declarations, the call, bytes of its arguments, what it prints, bound)
PAINTED = {
    # The harness's _putc pushes nothing: a probe that measures anything but 0 for it is wrong.
    "calibration": ("", "_putc(65);", 1, "A", 0),
    "printf_d": ("", 'Stdio.printf("%d", -32768);', 3, "-32768", PRINTF_BOUND),
    "printf_u": ("", 'Stdio.printf("%u", 65535);', 3, "65535", PRINTF_BOUND),
    "printf_x": ("", 'Stdio.printf("%x", 48879);', 3, "beef", PRINTF_BOUND),
    "printf_ld": ("", 'Stdio.printf("%ld", (i32)-2147483648);', 3, "-2147483648", PRINTF_BOUND),
    "printf_lu": ("", 'Stdio.printf("%lu", (u32)4294967295);', 3, "4294967295", PRINTF_BOUND),
    "printf_lx": ("", 'Stdio.printf("%lx", (u32)4275878552);', 3, "fedcba98", PRINTF_BOUND),
    "printf_c": ("", 'Stdio.printf("%c", (u8)65);', 3, "A", PRINTF_BOUND),
    "printf_s": ("", 'Stdio.printf("%s", "text");', 3, "text", PRINTF_BOUND),
    "printf_f": ("", 'Stdio.printf("%f", (float)-2.5);', 3, "-2.500000", PRINTF_BOUND),
    "printf_lf": ("", 'Stdio.printf("%lf", (double)1.25);', 3, "1.2500000000", PRINTF_BOUND),
    "printf_percent": ("", 'Stdio.printf("%%");', 3, "%", PRINTF_BOUND),
    "printf_unknown": ("", 'Stdio.printf("%q %2u", 1, 2);', 3, "%q %2u", PRINTF_BOUND),
    "printf_mixed": ("", 'Stdio.printf("%d %u %x %ld %s %c", -1, 2, 255, (i32)-70000, "s", (u8)66);', 3,
                     "-1 2 ff -70000 s B", PRINTF_BOUND),
    "putU16": ("", "putU16(65535);", 2, "65535", HELPER_BOUND),
    "putI16": ("", "putI16(-32768);", 2, "-32768", HELPER_BOUND),
    "putStr": ("", 'putStr("text");', 3, "text", HELPER_BOUND),
    "putLine": ("", 'putLine("text");', 3, "text\n", HELPER_BOUND),
    # A struct argument is the 3-byte address of its bytes, whatever its size: the two must cost
    # alike, each no more than a small function's frame.
    "struct_argument": (STRUCT_ARGUMENT % (200, 199), "last(big);", 3, "", PRINTF_BOUND),
    "struct_argument_small": (STRUCT_ARGUMENT % (20, 19), "last(big);", 3, "", PRINTF_BOUND),
    # A struct wider than the staging bytes comes back through a room in main memory: its size
    # must not show on the stack either.
    "struct_result": (STRUCT_RESULT % (200, 199), "big = made();", 0, "", PRINTF_BOUND),
    "struct_result_small": (STRUCT_RESULT % (20, 19), "big = made();", 0, "", PRINTF_BOUND),
}

# Costs the README states a level of, from two probes one level apart.
CLASSES = """
class Counter {
    u16 steps;
    u16 down(u16 n, u16 k) {
        if (n == 0) {
            return k;
        }
        return down(n - 1, k + 1);
    }
}

class Shape {
    u16 visit(Shape@ other, u16 n) {
        return n;
    }
}

class Walker : Shape {
    u16 visit(Shape@ other, u16 n) {
        if (n == 0) {
            return 0;
        }
        return other.visit(other, n - 1) + 1;
    }
}

class Base {
    u16 a;
    void init(u16 v) {
        a = v;
    }
}

class Mid : Base {
    void init(u16 v) {
        super.init(v);
    }
}

class Top : Mid {
    void init(u16 v) {
        super.init(v);
    }
}

void hop1(u16 v) {
    result = v;
}

void hop2(u16 v) {
    hop1(v + 1);
}

u16 fib(u16 n) {
    if (n < 2) {
        return n;
    }
    return fib(n - 1) + fib(n - 2);
}

Counter@ counter;
Shape@ walker;
Base@ made;
u16 result;
"""

LEVELS = {
    # name -> (the call at one level, at the next)
    "chain": ("hop1(1);", "hop2(1);"),
    "function": ("result = fib(3);", "result = fib(4);"),
    "method": ("result = counter.down(3, 0);", "result = counter.down(4, 0);"),
    "virtual": ("result = walker.visit(walker, 3);", "result = walker.visit(walker, 4);"),
    "init": ("made = new Mid(1);", "made = new Top(1);"),
}

SETUP = "    counter = new Counter();\n    walker = new Walker();\n"

# A recursive-descent parser of +, * and brackets: one bracket is one trip round its cycle of calls.
PARSER = """
u8 text[64];
u16 at;
u16 parsed;

u16 atom() {
    if (text[at] == 40) {
        at = at + 1;
        u16 inner = expr();
        at = at + 1;
        return inner;
    }
    u16 digit = text[at] - 48;
    at = at + 1;
    return digit;
}

u16 term() {
    u16 value = atom();
    while (text[at] == 42) {
        at = at + 1;
        value = value * atom();
    }
    return value;
}

u16 sum() {
    u16 value = term();
    while (text[at] == 43) {
        at = at + 1;
        value = value + term();
    }
    return value;
}

u16 expr() {
    return sum();
}

u16 parse(u8 depth) {
    u16 k = 0;
    for (u8 i = 0; i < depth; i++) {
        text[k] = 40;
        k++;
    }
    text[k] = 50;
    k++;
    for (u8 i = 0; i < depth; i++) {
        text[k] = 41;
        k++;
    }
    text[k] = 0;
    at = 0;
    return expr();
}
"""
CYCLE_NOTE = r"note: each trip round the cycle of calls expr -> sum -> term -> atom -> expr takes (\d+) bytes"


def parser_program(depth):
    return HEADER + PARSER + "void main() {\n    putU16(parse(%d));\n    newline();\n}\n" % depth


# u32 accumulators a loop carries round a call, next to its u16 counter and a u16 parameter.
FRAME_COUNTS = range(24, 33)
FRAME_SENTENCE = r"measured: (\d+) u32 values that a loop carries round a call compile next to a u16 parameter"


def accumulators_program(count):
    lines = [HEADER, "u32 ticks;\nvoid tick(u16 i) {\n    ticks = ticks + i;\n}\nu32 many(u16 n) {"]
    lines += ["    u32 a%d = 0;" % k for k in range(count)]
    lines.append("    for (u16 i = 0; i < n; i++) {\n        tick(i);")
    lines += ["        a%d = a%d + (u32)i * %d;" % (k, k, k + 1) for k in range(count)]
    lines.append("    }\n    return %s;\n}" % " + ".join("a%d" % k for k in range(count)))
    lines.append("void main() {\n    putU16((u16)many(3));\n    newline();\n}\n")
    return "\n".join(lines)


def accumulators_prints(count):
    return "%d\n" % (3 * count * (count + 1) // 2 % 65536)


def painted_program(declarations, call, pattern, setup=""):
    return HEADER + """u8 stackTop;
u8 stackLow;
%s
void probe() {
    asm {
        TSX
        STX stackTop
        LDA #$%02X
    .paint:
        DEX
        STA $0100,X
        CPX #0
        BNE .paint
    }
    %s
    asm {
        LDX #0
    .scan:
        LDA $0100,X
        CMP #$%02X
        BNE .found
        INX
        JMP .scan
    .found:
        STX stackLow
    }
}

void main() {
%s    probe();
    putLine("|");
    putU16(stackTop - stackLow + 1);
    newline();
}
""" % (declarations, pattern, call, pattern, setup)


# A recursion whose levels each keep a u8 local two blocks name (one adds 1 before the recursive
# call, the other takes 1 away after it), and the same recursion in qz alone.
ASM_RECURSION = """
u16 result;

u16 blockSum(u8 n) {
    if (n == 0) {
        return 0;
    }
    u8 x = n;
    asm {
        INC x
    }
    u16 below = blockSum(n - 1);
    asm {
        DEC x
    }
    return below + x;
}

u16 plainSum(u8 n) {
    if (n == 0) {
        return 0;
    }
    u8 x = n;
    x = x + 1;
    u16 below = plainSum(n - 1);
    x = x - 1;
    return below + x;
}
"""
ASM_SUMS = ("blockSum", "plainSum")
ASM_DEPTHS = (5, 15)
ASM_SENTENCES = {
    ("blockSum", "bytes"): r"two blocks name \(one adds 1 to it before the recursive call, the other takes 1 away "
                           r"after\) takes (\d+) bytes of hardware stack",
    ("blockSum", "cycles"): r"takes \d+ bytes of hardware stack and (\d+) cycles a level, against",
    ("plainSum", "bytes"): r"cycles a level, against (\d+) bytes and",
    ("plainSum", "cycles"): r"cycles a level, against \d+ bytes and (\d+) cycles for the same recursion",
}


def asm_recursion_program(call):
    return HEADER + ASM_RECURSION + "void main() {\n    %s\n    putLine(\"ok\");\n}\n" % call


# -- depth ---------------------------------------------------------------------------------------

# name -> (the innermost function's body printing v, what it prints for v, deepest depth tried)
CHAINS = {
    "chain_printf": ('Stdio.printf("%d %u\\n", v, v);', lambda v: "%d %d\n" % (v, v), 70),
    "chain_putU16": ("putU16(v);\n    newline();", lambda v: "%d\n" % v, 70),
}


def chain_program(bottom, depth):
    """main -> level<depth> -> ... -> level1, each a small function passing v + 1 on."""
    lines = [HEADER, "void level1(u16 v) {\n    %s\n}\n" % bottom]
    for k in range(2, depth + 1):
        lines.append("void level%d(u16 v) {\n    level%d(v + 1);\n}\n" % (k, k - 1))
    lines.append("void main() {\n    level%d(1);\n    putLine(\"done\");\n}\n" % depth)
    return "\n".join(lines)


def fib(n):
    """fib(n) computed iteratively (the program's u16 result wraps; callers take it mod 65536)."""
    a, b = 0, 1
    for _ in range(n):
        a, b = b, a + b
    return a


def init_chain_program(depth):
    """new Init<depth>(1): each init passes v + 1 to super.init, down to Init1's."""
    lines = [HEADER, "class Init1 {\n    u16 got;\n    void init(u16 v) {\n        got = v;\n    }\n}\n"]
    for k in range(2, depth + 1):
        lines.append("class Init%d : Init%d {\n    void init(u16 v) {\n        super.init(v + 1);\n    }\n}\n"
                     % (k, k - 1))
    lines.append("void main() {\n    Init1@ made = new Init%d(1);\n    putU16(made.got);\n    newline();\n}\n" % depth)
    return "\n".join(lines)


def recursion_program(setup, call, n):
    return HEADER + CLASSES + "void main() {\n%s    putU16(%s);\n    newline();\n}\n" % (setup, call % n)


# fib's calls double with every level, so its runs stop being quick long before its stack runs out:
# fib runs at every depth up to FIB_TRIED, and fib(500), whose first calls go straight down,
# must stop with the overflow; the sweep's message counts the levels of fib then active.
FIB_TRIED = 30
FIB_OVERFLOW = "sc_fib_overflow"
FIB_LEVELS = r"`fib\(500\)` stops with the overflow when `fib` has called itself (\d+) times"

# Recursions and chains run at every depth from 1 up: name -> (the program at a depth, what it
# prints there, deepest depth tried, the README's sentence stating the deepest that runs).
DEPTHS = {
    "fib": (lambda n: recursion_program("", "fib(%d)", n), lambda n: "%d\n" % (fib(n) % 65536), FIB_TRIED,
            r"from `main` `fib\((\d+)\)` runs"),
    "method": (lambda n: recursion_program("    counter = new Counter();\n", "counter.down(%d, 0)", n),
               lambda n: "%d\n" % n, 40, r"`counter\.down\((\d+), 0\)` runs"),
    "virtual": (lambda n: recursion_program("    walker = new Walker();\n", "walker.visit(walker, %d)", n),
                lambda n: "%d\n" % n, 40, r"`walker\.visit\(walker, (\d+)\)` runs"),
    "init_chain": (init_chain_program, lambda n: "%d\n" % n, 40, r"`new` of the last of a chain of (\d+) such classes runs"),
    "parser": (parser_program, lambda n: "2\n", 30, r"parses (\d+) nested brackets"),
}


# -- running -------------------------------------------------------------------------------------

# The image each program was built into, by name, for the runs that count cycles.
IMAGES = {}


def run_shard(root, programs, sweep_binary, tree):
    """Sweeps {name: (text, expected output or None)} in a scratch tree; name -> (log, stdout)."""
    fixtures = difftest.make_scratch(root, tree)
    shutil.copy(os.path.join(tree, "tests", "fixtures", "print_helpers.qz"), fixtures)
    for name, (text, expected) in programs.items():
        with open(os.path.join(fixtures, name + ".qz"), "w") as f:
            f.write(text)
        if expected is not None:
            with open(os.path.join(fixtures, name + ".expected.out"), "w") as f:
                f.write(expected)
    difftest.sweep(root, sweep_binary, name_filter="sc_", backend="qz6502")
    results = {}
    for name in programs:
        out = os.path.join(root, "build", "corpus", name)
        IMAGES[name] = os.path.join(out, "fixture.xex")
        results[name] = (difftest.read(os.path.join(out, "log.txt")).strip(),
                         difftest.read(os.path.join(out, "stdout-6502.txt")),
                         difftest.read(os.path.join(out, "diagnostics.txt")))
    return results


def run_all(programs, args):
    names = sorted(programs)
    shards = [names[k::args.jobs] for k in range(args.jobs)]
    shutil.rmtree(args.work, ignore_errors=True)
    results = {}
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = [pool.submit(run_shard, os.path.join(args.work, "shard%d" % k),
                               {n: programs[n] for n in shard}, args.sweep, args.tree)
                   for k, shard in enumerate(shards) if shard]
        for future in futures:
            results.update(future.result())
    return results


def passed(log):
    return log.startswith("qz6502 passes")


def overflowed(log):
    return "hardware stack overflow" in log


class Checker:
    def __init__(self, readme):
        self.readme = " ".join(readme.split())  # a sentence may break across lines anywhere
        self.faults = []

    def fault(self, text):
        self.faults.append(text)

    def readme_states(self, pattern, measured, what):
        """The README's figure in the sentence matched by pattern must be the measured one."""
        found = re.search(pattern, self.readme)
        if not found:
            self.fault("README: no sentence matching %r (%s, measured %s)" % (pattern, what, measured))
        elif int(found.group(1)) != measured:
            self.fault("README states %s for %s; the runs measured %s" % (found.group(1), what, measured))


def painted_cost(results, name, output, arg_bytes):
    """Bytes the probe's call took beyond its arguments and return address (the larger of the two
    patterns' measures), or a text saying why there is none."""
    costs = []
    for k in range(len(PATTERNS)):
        log, stdout, _ = results["sc_%s_%d" % (name, k)]
        printed, _, touched = stdout.partition("|\n")
        if not passed(log) or printed != output:
            return "did not run right (%s; printed %r, expected %r)" % (log, printed, output)
        costs.append(int(touched) - arg_bytes - 2)
    return max(costs)


def cycles_of(name, tree):
    """The cycles qzs counts for a whole run of the program's image on the qz machine, or a text."""
    run = subprocess.run([os.path.join(tree, "bin", "osx", "qzs"), "-m", "qz", "-c", "-d", IMAGES.get(name, "")],
                         capture_output=True, text=True)
    found = re.search(r"qzs: cycles: (\d+)", run.stderr)
    if run.returncode != 0 or not found:
        return "qzs did not count the cycles of %s: %s" % (name, run.stderr.strip())
    return int(found.group(1))


def deepest(results, prefix, tried):
    """The deepest passing depth when 1..d pass and every deeper one overflows, else a text."""
    verdicts = [results["%s_%d" % (prefix, d)][0] for d in range(1, tried + 1)]
    depth = 0
    while depth < tried and passed(verdicts[depth]):
        depth += 1
    if depth == 0 or depth == tried:
        return "passes up to depth %d of the %d tried" % (depth, tried)
    wrong = [d + 1 for d in range(depth, tried) if not overflowed(verdicts[d])]
    if wrong:
        return "depth %d passes, but depth %d ends otherwise than with the overflow: %s" % (
            depth, wrong[0], verdicts[wrong[0] - 1])
    return depth


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sweep", default=difftest.DEFAULT_SWEEP)
    parser.add_argument("--tree", default=difftest.TREE)
    parser.add_argument("--work", default=os.path.join(difftest.TREE, "build", "stack_costs"))
    parser.add_argument("--jobs", type=int, default=min(4, difftest.available_cores()))
    args = parser.parse_args()
    args.work = os.path.abspath(args.work)
    args.sweep = os.path.abspath(args.sweep)

    programs = {}
    for name, (declarations, call, _, output, _) in PAINTED.items():
        for k, pattern in enumerate(PATTERNS):
            programs["sc_%s_%d" % (name, k)] = (painted_program(declarations, call, pattern), None)
    for name, calls in LEVELS.items():
        for level, call in enumerate(calls):
            for k, pattern in enumerate(PATTERNS):
                programs["sc_level_%s_%d_%d" % (name, level, k)] = (
                    painted_program(CLASSES, call, pattern, SETUP), None)
    for level in range(2):
        for k, pattern in enumerate(PATTERNS):
            programs["sc_level_cycle_%d_%d" % (level, k)] = (
                painted_program(PARSER, "parsed = parse(%d);" % (level + 1), pattern), None)
    for count in FRAME_COUNTS:
        programs["sc_frame_%d" % count] = (accumulators_program(count), accumulators_prints(count))
    for name in ASM_SUMS:
        for depth in ASM_DEPTHS:
            programs["sc_asm_%s_%d" % (name, depth)] = (
                asm_recursion_program("result = %s(%d);" % (name, depth)), "ok\n")
        for level in range(2):
            for k, pattern in enumerate(PATTERNS):
                programs["sc_asm_level_%s_%d_%d" % (name, level, k)] = (
                    painted_program(ASM_RECURSION, "result = %s(%d);" % (name, level + 1), pattern), None)
    for name, (bottom, prints, tried) in CHAINS.items():
        for depth in range(1, tried + 1):
            programs["sc_%s_%d" % (name, depth)] = (chain_program(bottom, depth), prints(depth) + "done\n")
    for name, (program, prints, tried, _) in DEPTHS.items():
        for n in range(1, tried + 1):
            programs["sc_%s_%d" % (name, n)] = (program(n), prints(n))

    programs[FIB_OVERFLOW] = (recursion_program("", "fib(%d)", 500), None)
    results = run_all(programs, args)
    with open(os.path.join(args.tree, "README.md")) as f:
        check = Checker(f.read())

    for name, (_, _, arg_bytes, output, bound) in PAINTED.items():
        cost = painted_cost(results, name, output, arg_bytes)
        print("%-16s %s bytes" % (name, cost))
        if isinstance(cost, str):
            check.fault("%s: %s" % (name, cost))
        elif name == "calibration" and cost != 0:
            check.fault("the probe measures %d bytes for _putc, which pushes nothing" % cost)
        elif cost > bound:
            check.fault("%s takes %d bytes of hardware stack, more than %d" % (name, cost, bound))
    printf_costs = [c for n, c in ((n, painted_cost(results, n, v[3], v[2])) for n, v in PAINTED.items())
                    if n.startswith("printf_") and isinstance(c, int)]
    if printf_costs:
        check.readme_states(r"a `Stdio\.printf` conversion takes at most (\d+) bytes", max(printf_costs),
                            "the costliest printf conversion")
    check.readme_states(r"`putU16` takes (\d+) bytes", painted_cost(results, "putU16", "65535", 2), "putU16")
    struct_costs = [painted_cost(results, n, "", 3) for n in ("struct_argument", "struct_argument_small")]
    if struct_costs[0] != struct_costs[1]:
        check.fault("a 200-byte struct argument costs %s, a 20-byte one %s: the cost follows the size" % tuple(struct_costs))
    check.readme_states(r"a 200-byte struct argument takes (\d+) bytes? beyond its address", struct_costs[0],
                        "a struct argument")
    result_costs = [painted_cost(results, n, "", 0) for n in ("struct_result", "struct_result_small")]
    if result_costs[0] != result_costs[1]:
        check.fault("a 200-byte struct result costs %s, a 20-byte one %s: the cost follows the size" % tuple(result_costs))
    check.readme_states(r"a function that returns a 200-byte struct takes (\d+) bytes beyond its return address",
                        result_costs[0], "a struct result")
    helper_costs = [painted_cost(results, n, PAINTED[n][3], PAINTED[n][2]) for n in ("putI16", "putStr", "putLine")]
    if all(isinstance(c, int) for c in helper_costs):
        check.readme_states(r"`putI16`, `putStr` and `putLine` at most (\d+)\)", max(helper_costs),
                            "the costliest of putI16, putStr and putLine")

    level_sentences = {
        "chain": r"a small function that passes a `u16` on takes (\d+) bytes a level",
        "function": r"a call of `u16 fib\(u16 n\)` takes (\d+) bytes a level",
        "method": r"a method call with two `u16` parameters takes (\d+) bytes a level",
        "virtual": r"a virtual call with an object argument takes (\d+) bytes a level",
        "init": r"each `super\.init` of an `init` chain takes (\d+) bytes more",
    }
    for name in LEVELS:
        touched = []
        for level in range(2):
            logs = [results["sc_level_%s_%d_%d" % (name, level, k)] for k in range(len(PATTERNS))]
            if not all(passed(log) for log, _, _ in logs):
                check.fault("level probe %s did not run: %s" % (name, logs[0][0]))
                break
            touched.append(max(int(out.partition("|\n")[2]) for _, out, _ in logs))
        if len(touched) == 2:
            print("%-16s %d bytes a level" % (name, touched[1] - touched[0]))
            check.readme_states(level_sentences[name], touched[1] - touched[0], "a level of " + name)

    # One bracket more is one trip round the parser's cycle of calls: the note must say so.
    touched = []
    for level in range(2):
        logs = [results["sc_level_cycle_%d_%d" % (level, k)] for k in range(len(PATTERNS))]
        if not all(passed(log) for log, _, _ in logs):
            check.fault("the parser's level probe did not run: %s" % logs[0][0])
            break
        touched.append(max(int(out.partition("|\n")[2]) for _, out, _ in logs))
    if len(touched) == 2:
        trip = touched[1] - touched[0]
        print("%-16s %d bytes a trip" % ("cycle", trip))
        check.readme_states(r"takes (\d+) bytes per bracket level", trip, "a trip round the parser's cycle")
        note = re.search(CYCLE_NOTE, results["sc_level_cycle_0_0"][2])
        if not note:
            check.fault("no note of the parser's cycle: %s" % results["sc_level_cycle_0_0"][2])
        elif int(note.group(1)) != trip:
            check.fault("the note says a trip round the parser's cycle takes %s bytes; the runs measured %d" % (
                note.group(1), trip))

    # Blocks beside qz code: bytes a level painted one level apart, cycles a level between two depths.
    for name in ASM_SUMS:
        touched = []
        for level in range(2):
            logs = [results["sc_asm_level_%s_%d_%d" % (name, level, k)] for k in range(len(PATTERNS))]
            if not all(passed(log) for log, _, _ in logs):
                check.fault("level probe of %s did not run: %s" % (name, logs[0][0]))
                break
            touched.append(max(int(out.partition("|\n")[2]) for _, out, _ in logs))
        runs = ["sc_asm_%s_%d" % (name, depth) for depth in ASM_DEPTHS]
        bad = [results[run][0] for run in runs if not passed(results[run][0])]
        counted = [cycles_of(run, args.tree) for run in runs] if not bad else []
        if bad or any(isinstance(c, str) for c in counted):
            check.fault("%s did not run: %s" % (name, bad[0] if bad else [c for c in counted if isinstance(c, str)][0]))
            continue
        cycles = (counted[1] - counted[0]) // (ASM_DEPTHS[1] - ASM_DEPTHS[0])
        print("%-16s %s bytes and %d cycles a level" % (name, touched[1] - touched[0] if len(touched) == 2 else "?",
                                                        cycles))
        if len(touched) == 2:
            check.readme_states(ASM_SENTENCES[(name, "bytes")], touched[1] - touched[0], "a level of " + name)
        check.readme_states(ASM_SENTENCES[(name, "cycles")], cycles, "the cycles of a level of " + name)

    # The most accumulators that compile; one more is refused by the frame budget.
    fitting = [n for n in FRAME_COUNTS if passed(results["sc_frame_%d" % n][0])]
    most = max(fitting) if fitting else None
    print("%-16s %s" % ("frame", "%s accumulators fit" % most))
    if most is None or most == FRAME_COUNTS[-1] or fitting != list(range(FRAME_COUNTS[0], most + 1)):
        check.fault("accumulators fit at the counts %s of those tried, %s" % (fitting, list(FRAME_COUNTS)))
    elif "exceeds 119-byte budget" not in results["sc_frame_%d" % (most + 1)][0]:
        check.fault("%d accumulators are not refused by the frame budget: %s" % (
            most + 1, results["sc_frame_%d" % (most + 1)][0]))
    else:
        check.readme_states(FRAME_SENTENCE, most, "the accumulators a loop carries that fit the frame")

    chain_sentences = {
        "chain_printf": r"with `Stdio\.printf` at the bottom, (\d+) calls deep",
        "chain_putU16": r"with `putU16` at the bottom, (\d+) calls deep",
    }
    for name, (_, _, tried) in CHAINS.items():
        depth = deepest(results, "sc_" + name, tried)
        print("%-16s %s" % (name, depth))
        if isinstance(depth, str):
            check.fault("%s: %s" % (name, depth))
        else:
            check.readme_states(chain_sentences[name], depth, name)
    fib_log = results[FIB_OVERFLOW][0]
    fib_levels = re.search(r"called from 'fib' \([^)]*\) (\d+) times", fib_log)
    if not overflowed(fib_log) or not fib_levels:
        check.fault("fib(500) did not stop with the overflow: %s" % fib_log)
    else:
        print("%-16s %s levels" % ("fib_overflow", fib_levels.group(1)))
        check.readme_states(FIB_LEVELS, int(fib_levels.group(1)), "the levels of fib(500) at the overflow")
    for name, (_, _, tried, sentence) in DEPTHS.items():
        if name == "fib":
            verdicts = [results["sc_fib_%d" % n][0] for n in range(1, tried + 1)]
            failing = [n + 1 for n, verdict in enumerate(verdicts) if not passed(verdict)]
            print("%-16s %s" % (name, "fails at %s" % failing if failing else "runs up to %d" % tried))
            if failing:
                check.fault("fib(%d) does not run: %s" % (failing[0], verdicts[failing[0] - 1]))
            else:
                check.readme_states(sentence, tried, "the deepest fib tried")
            continue
        depth = deepest(results, "sc_" + name, tried)
        print("%-16s %s" % (name, depth))
        if isinstance(depth, str):
            check.fault("%s: %s" % (name, depth))
        else:
            check.readme_states(sentence, depth, "the deepest " + name)

    for text in check.faults:
        print("FAULT: " + text)
    return 1 if check.faults else 0


if __name__ == "__main__":
    sys.exit(main())
