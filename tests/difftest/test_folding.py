"""The folding family: its model's types and values against the language's rules and C, its
programs, and its reducer against a stand-in sweep."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import difftest  # noqa: E402
import folding_model as fm  # noqa: E402
import folding_reduce  # noqa: E402
import gen_folding  # noqa: E402
from folding_model import Binary, Cast, Cond, Num, Unary  # noqa: E402

FAKE_SWEEP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_sweep.py")


def enum(name, values):
    return gen_folding.SourceEnum(name, [("%s%s" % (name, "abcd"[i]), v, "dec") for i, v in enumerate(values)])


SPEED = enum("Speed", [0, 2, 5])          # u8: Speeda 0, Speedb 2, Speedc 5
FLAG = enum("Flag", [9, 0xF0, 0x0F])      # u8: Flaga 9 (a count), Flagb $F0, Flagc $0F
SLOPE = enum("Slope", [-1, 1])            # i8
WIDE = enum("Wide", [0xFFFFFFFF, 1])      # u32


def member(e, i):
    return e.member(i)


def neg(value):
    return fm.negative(value)


# (expression, type, the value a body holds, the number an array's size means)
RULES = [
    # a member computes in its enum's integer type; an array's size counts the number
    (lambda: Binary("*", member(SPEED, 2), Num(100)), "u8", 244, 500),
    (lambda: Unary("-", member(SPEED, 2)), "i16", -5, -5),
    (lambda: Cast("u32", Unary("~", member(SPEED, 1))), "u32", 0xFFFFFFFD, 0xFFFFFFFD),
    # a written number shifted by a member takes the type of what receives it
    (lambda: Binary("<<", Num(1), member(FLAG, 0)), "u8", 0, 512),
    (lambda: Binary("==", Binary("<<", Num(1), member(FLAG, 0)), Num(512)), "bool", 1, 1),
    (lambda: Binary("==", Binary("-", Binary("<<", Num(1), member(FLAG, 0)), Num(1)), Num(0x1FF)), "bool", 1, 1),
    (lambda: Unary("!", Binary("&", Binary("<<", Num(1), member(FLAG, 0)), Num(0xFF00))), "bool", 0, 0),
    # a complement takes the type of what receives it
    (lambda: Binary("==", Binary("&", Unary("~", member(SLOPE, 1)), Num(0xFFFF)), Num(0xFFFE)), "bool", 1, 1),
    (lambda: Binary("<", Unary("~", Cast("u8", Num(1))), Cast("i16", Num(0))), "bool", 1, 1),
    (lambda: Binary("&", Cond(Num(1), Unary("~", member(FLAG, 2)), Num(0)), Num(0xFF00)), "u16", 0xFF00, 0xFF00),
    # a conditional of an unsigned member and a negative number holds both
    (lambda: Binary("==", Cond(Num(1), member(FLAG, 1), neg(-1)), Num(240)), "bool", 1, 1),
    (lambda: Cond(Num(1), member(FLAG, 1), neg(-1)), "i16", 240, 240),
    (lambda: Cond(Num(0), member(SLOPE, 0), member(FLAG, 1)), "i16", 240, 240),
    # a cast or member against a number of the other sign: ordered by value, matched by bits
    (lambda: Binary(">", Cast("u8", Num(250)), neg(-1)), "bool", 1, 1),
    (lambda: Binary("==", Cast("u8", Num(250)), neg(-6)), "bool", 1, 1),
    (lambda: Binary("==", Binary("|", member(FLAG, 2), member(FLAG, 1)), neg(-1)), "bool", 1, 1),
    # both signs compute in the narrowest signed type holding both
    (lambda: Binary("+", Cast("u8", Num(200)), Cast("i8", neg(-1))), "i16", 199, 199),
    (lambda: Binary("+", member(SLOPE, 0), Num(1)), "i8", 0, 0),
    # a u32 beside a signed value computes and compares in i32
    (lambda: Binary("<", member(WIDE, 0), Cast("i8", Num(1))), "bool", 1, 1),
    # written numbers compute in the type their value needs
    (lambda: Binary("+", Binary(">>", neg(-8), Num(1)), Num(5)), "u8", 1, 1),
    (lambda: Binary("*", Binary("/", Num(960), Num(40)), Num(100)), "u16", 2400, 2400),
    (lambda: Binary("<", neg(-1), Num(4294967295)), "bool", 1, 1),
    # a left shift by a written count at least the width widens; a smaller one does not
    (lambda: Binary("<<", Cast("u8", Num(3)), Num(8)), "u16", 768, 768),
    (lambda: Binary("<<", Cast("u8", Num(3)), Num(20)), "u32", 3 << 20, 3 << 20),
    (lambda: Binary("<<", Cast("u8", Num(129)), Num(1)), "u8", 2, 258),
    # a comparison is 0 or 1 in arithmetic
    (lambda: Binary("-", Binary(">", member(SPEED, 2), member(SPEED, 1)), Binary("<", member(SPEED, 2), member(SPEED, 1))),
     "i8", 1, 1),
]


class Model(unittest.TestCase):
    def test_the_rules_of_numbers(self):
        for make, t, held, math in RULES:
            node = make()
            with self.subTest(node.text()):
                info = fm.analyse(node)[node]
                self.assertEqual((t, held, math), (info.t, info.held, info.math))

    def test_what_is_no_right_program_is_refused(self):
        cases = [
            Binary("/", member(SPEED, 1), Binary("-", member(SPEED, 1), Num(2))),    # by zero
            Binary("%", Num(5), Num(0)),
            Binary("/", Cast("i8", neg(-128)), Cast("i8", neg(-1))),               # least by -1
            Binary(">>", member(SPEED, 2), member(FLAG, 0)),                         # past the width
            Binary("<<", Cast("u16", Num(1)), Num(20)),                              # past 32 bits
            Binary("*", Num(100000), Num(100000)),                                   # written, past 32 bits
            Binary("==", member(SPEED, 0), member(FLAG, 0)),                         # two enums
            Unary("-", Binary("<", member(SPEED, 0), Num(3))),                       # `-` of a truth
        ]
        for node in cases:
            with self.subTest(node.text()):
                self.assertRaises(fm.Invalid, fm.analyse, node)

    def test_values_are_those_c_gives_on_the_models_types(self):
        """Every expression of a few programs, its parts converted to the model's types in a C
        program: the value C prints is the model's."""
        exprs = []
        for seed in range(1, 13):
            program = gen_folding.make_program(seed)
            exprs += [node for test in program.tests for node in (test.truth, test.expr)]
        lines = ["#include <stdio.h>", "#include <stdint.h>", "int main(void) {"]
        for node in exprs:
            lines.append('    printf("%%lld\\n", (long long)%s);' % c_text(node, fm.analyse(node)))
        lines += ["    return 0;", "}"]
        with tempfile.TemporaryDirectory() as tmp:
            src, exe = os.path.join(tmp, "values.c"), os.path.join(tmp, "values")
            with open(src, "w") as f:
                f.write("\n".join(lines) + "\n")
            subprocess.run([difftest.CC, "-O0", "-fwrapv", "-w", "-o", exe, src], check=True)
            printed = subprocess.run([exe], capture_output=True, text=True, check=True).stdout.split()
        self.assertEqual(len(exprs), len(printed))
        for node, value in zip(exprs, printed):
            self.assertEqual(fm.analyse(node)[node].held, int(value), node.text())


C_TYPE = {"i8": "int8_t", "u8": "uint8_t", "i16": "int16_t", "u16": "uint16_t", "i32": "int32_t",
          "u32": "uint32_t", "bool": "int"}


def c_text(node, analysis):
    """The node in C: each operand converted to the type the model says its operator computes
    in, each result to the node's own type; a left shift on 32 unsigned bits."""
    info = analysis[node]
    t = C_TYPE[info.t]
    kids = [c_text(kid, analysis) for kid in node.kids]
    if isinstance(node, (Num, fm.Member)) or info.written is not None:
        return "((%s)%dLL)" % (t, info.held)
    if isinstance(node, Cast):
        return "((%s)%s)" % (t, kids[0])
    if isinstance(node, Unary):
        if node.op == "!":
            return "(!%s)" % kids[0]
        return "((%s)(%s(%s)%s))" % (t, node.op, t, kids[0])
    if isinstance(node, Cond):
        return "((%s)(%s ? (%s)%s : (%s)%s))" % (t, kids[0], t, kids[1], t, kids[2])
    op = node.op
    if op in fm.LOGICAL:
        return "(%s %s %s)" % (kids[0], op, kids[1])
    if op in fm.COMPARISONS:
        cut = C_TYPE[info.cut] if info.cut else "long long"
        return "((%s)%s %s (%s)%s)" % (cut, kids[0], op, cut, kids[1])
    if op == "<<":
        return "((%s)((uint32_t)(%s)%s << %s))" % (t, t, kids[0], kids[1])
    if op == ">>":
        return "((%s)((%s)%s >> %s))" % (t, t, kids[0], kids[1])
    return "((%s)((%s)%s %s (%s)%s))" % (t, t, kids[0], op, t, kids[1])


class Programs(unittest.TestCase):
    def test_programs_are_right_and_reach_every_shape(self):
        seen = dict.fromkeys(("variable shift compared", "complement of a member", "unsigned member beside a "
                              "negative number", "edge cast", "binary number", "hex number", "value from an enum",
                              "value from an array size") + tuple("array as " + p for p in gen_folding.ARRAY_PLACES), 0)
        for seed in range(1, 121):
            program = gen_folding.make_program(seed)
            self.assertEqual(gen_folding.render(program), gen_folding.generate(seed), "seed %d" % seed)
            for test in program.tests:
                fm.analyse(test.truth)
                text = test.truth.text()
                for node in test.truth.walk():
                    kids = node.kids
                    if isinstance(node, Binary) and node.op == "<<" and isinstance(kids[1], fm.Member) and \
                            fm.analyse(kids[0])[kids[0]].written is not None:
                        seen["variable shift compared"] += 1
                    if isinstance(node, Unary) and node.op == "~" and isinstance(kids[0], fm.Member):
                        seen["complement of a member"] += 1
                    if isinstance(node, Cond) and any(isinstance(k, fm.Member) and not fm.SIGNED[k.enum.t]
                                                      for k in kids[1:]) and \
                            any(fm.analyse(k)[k].written is not None and fm.analyse(k)[k].written < 0 for k in kids[1:]):
                        seen["unsigned member beside a negative number"] += 1
                    if isinstance(node, Cast) and isinstance(kids[0], (Num, Unary)):
                        seen["edge cast"] += 1
                seen["binary number"] += "(%" in text or ")%" in text
                seen["hex number"] += "$" in text
                seen["array as " + test.array_place] += 1
                if test.value_check:
                    seen["value from an enum"] += test.value_check[2]
                    seen["value from an array size"] += test.value_check[3] is not None
        for shape, count in seen.items():
            self.assertGreater(count, 10, shape)

    def test_avoided_shapes_stay_out(self):
        for seed in range(1, 41):
            program = gen_folding.make_program(seed, gen_folding.SHAPE_TAGS)
            for test in program.tests:
                for node in test.truth.walk():
                    self.assertFalse(isinstance(node, Unary) and node.op == "~" and
                                     fm.analyse(node)[node].written is None, test.truth.text())
                    self.assertFalse(isinstance(node, Binary) and node.op == "<<" and
                                     isinstance(node.kids[1], fm.Member), test.truth.text())
                    self.assertFalse(isinstance(node, Cond) and any(isinstance(k, fm.Member) for k in node.kids[1:]) and
                                     not all(isinstance(k, fm.Member) for k in node.kids[1:]), test.truth.text())


class Reduce(unittest.TestCase):
    def test_the_first_line_that_differs_and_its_wrong_places(self):
        expected = "t0 size=2 enum=2 global=2 body=2\nv0 global=5 body=5\nt1 size=1 enum=1 global=1 body=1\n"
        cases = [
            (expected, None),
            (expected.replace("t1 size=1 enum=1", "t1 size=2 enum=2"), ("t1", ("enum", "size"))),
            (expected.replace("body=5", "body=-5"), ("v0", ("body",))),
            ("t0 size=2 enum=2 global=2 body=2\n", ("v0", ("missing",))),
        ]
        for got, difference in cases:
            self.assertEqual(difference, folding_reduce.first_difference(expected, got), got)

    def test_every_candidate_is_a_right_and_lighter_test(self):
        for seed in (3, 8):
            for test in gen_folding.make_program(seed).tests:
                for _, smaller in folding_reduce.candidates(test):
                    fm.analyse(smaller.truth)
                    self.assertLess(folding_reduce.weight(smaller.truth), folding_reduce.weight(test.truth))
                    self.assertEqual(test.k, smaller.k)
                    self.assertIn(smaller.expr.text(), smaller.truth.text())

    def test_keeps_the_test_that_differs_and_shrinks_it_to_the_part_that_does(self):
        seed = 1
        program = gen_folding.make_program(seed)
        # refused wherever an operator of a test has a given member on its right, as ` + E0a)`
        # (the enums' declarations never hold such a text)
        test, node = next((t, n) for t in program.tests for n in t.truth.walk()
                          if isinstance(n, Binary) and isinstance(n.kids[1], fm.Member))
        fault = " %s %s)" % (node.op, node.kids[1].name)
        work = tempfile.mkdtemp(prefix="difftest-folding-reduce-")
        self.addCleanup(shutil.rmtree, work, ignore_errors=True)
        old = {k: os.environ.get(k) for k in ("FAKE_SWEEP_FAULT", "FAKE_SWEEP_TEXT", "FAKE_SWEEP_BACKEND",
                                              "FAKE_SWEEP_VERDICT", "FAKE_SWEEP_RUNS")}
        self.addCleanup(lambda: [os.environ.pop(k, None) if v is None else os.environ.__setitem__(k, v)
                                 for k, v in old.items()])
        os.environ.update(FAKE_SWEEP_FAULT="", FAKE_SWEEP_TEXT=fault, FAKE_SWEEP_BACKEND="qz6502",
                          FAKE_SWEEP_VERDICT="sema: 'x%s' is refused" % fault, FAKE_SWEEP_RUNS=os.path.join(work, "runs"))
        args = argparse.Namespace(seed=seed, backend="qz6502", work=work, out=os.path.join(work, "out"), avoid="",
                                  sweep=FAKE_SWEEP, jobs=2, tree=difftest.TREE)
        self.assertEqual(0, folding_reduce.reduce(args))
        self.assertEqual(["out", "runs"], sorted(os.listdir(work)), "the scratch trees outlived the reduction")
        qz = difftest.read(os.path.join(work, "out", "seed%d_folding_qz6502.qz" % seed))
        kept = [line[len("// test "):] for line in qz.splitlines() if line.startswith("// test ")]
        # one test, down to the operator, a leaf on its left and the member on its right
        self.assertEqual(1, len(kept), qz)
        number, truth = kept[0].split(": ", 1)
        self.assertTrue(truth.startswith("(") and truth.endswith(fault) and " " not in truth[1:-len(fault)], truth)
        # the enums it does not name are gone
        self.assertEqual(1, qz.count("enum E"), qz)
        self.assertEqual("sema: %s\n" % folding_reduce.reducer.signature("'x%s' is refused" % fault),
                         difftest.read(os.path.join(work, "out", "seed%d_folding_qz6502.verdict" % seed)))


if __name__ == "__main__":
    unittest.main()
