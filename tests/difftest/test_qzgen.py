"""The generator's own typing against the language's tables, and twins that build and agree."""
import os
import re
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compound_forms  # noqa: E402
import difftest  # noqa: E402
import families  # noqa: E402
import gen_floats  # noqa: E402
import gen_forms  # noqa: E402
import gen_names  # noqa: E402
import gen_objects  # noqa: E402
import qzgen  # noqa: E402

# Rows: the first operand; columns: the second (i8, u8, i16, u16, i32, u32).
WIDENING = """
i8  i8  i16 i16 i32 i32
i8  u8  i16 u16 i32 u32
i16 i16 i16 i16 i32 i32
i16 u16 i16 u16 i32 u32
i32 i32 i32 i32 i32 i32
i32 u32 i32 u32 i32 u32
"""


class Typing(unittest.TestCase):
    def test_widening_follows_the_language_table(self):
        rows = [line.split() for line in WIDENING.strip().splitlines()]
        for a, row in zip(qzgen.INT_TYPES, rows):
            for b, expected in zip(qzgen.INT_TYPES, row):
                self.assertEqual(expected, qzgen.widen(a, b), (a, b))

    def test_signed_and_unsigned_operands_compare_by_value(self):
        g = qzgen.Generator(1)
        var = lambda t: qzgen.Expr("v", "v", t)
        cases = [
            ("<", var("i8"), var("u8"), ("i16", None)), ("<", var("u8"), var("i8"), ("i16", None)),
            ("<", var("i8"), var("u16"), ("i32", None)), ("<", var("i16"), var("u16"), ("i32", None)),
            ("<", var("i16"), var("u8"), ("i16", None)), ("<", var("u8"), var("u16"), ("u16", None)),
            # No wider type on either backend: the comparison stays in i32 (and is warned of).
            ("<", var("i32"), var("u32"), ("i32", None)), ("<", var("i8"), var("u32"), ("i32", None)),
            # A written number beyond the signed operand's type fixes the result, either side.
            ("<", var("i8"), g.literal(200), (None, 1)), (">", g.literal(200), var("i8"), (None, 1)),
            ("==", var("i8"), g.literal(255), (None, 0)), (">=", var("i16"), g.literal(40000), (None, 0)),
            ("<", var("i8"), g.literal(100), ("i8", None)),
            # A negative written number against an unsigned operand is its bit pattern.
            ("==", var("u8"), g.literal(-1), ("i8", None)), ("==", var("u16"), g.literal(-1), ("i16", None)),
        ]
        for op, a, b, expected in cases:
            self.assertEqual(expected, qzgen.compared_as(op, a, b), (a.qz, op, b.qz, a.t, b.t))

    def test_literals_are_typed_by_value(self):
        cases = [(255, "u8"), (256, "u16"), (65535, "u16"), (65536, "u32"), (-1, "i8"), (-128, "i8"),
                 (-129, "i16"), (-32768, "i16"), (-32769, "i32")]
        for value, expected in cases:
            self.assertEqual(expected, qzgen.literal_type(value), value)


class WrittenNumbers(unittest.TestCase):
    """An operator over written numbers means the value of the arithmetic, typed by that value;
    the twin's C text must print that value, whatever C's own typing of the parts would give."""

    def folded(self):
        g = qzgen.Generator(1)
        lit, bin_, neg = g.literal, g.binary, lambda op, e: g.fold("(%s(%s))" % (op, e.qz),
                                                                       -e.written if op == "-" else ~e.written)
        return [
            (bin_("*", lit(52), lit(-4)), -208, "i16"),
            (bin_("+", lit(-18212), lit(4294967294)), 4294949082, "u32"),
            (g.fold("(-128 << 4)", qzgen.fold_value("<<", -128, 4)), -2048, "i16"),
            (bin_("-", lit(0), lit(200)), -200, "i16"),
            (neg("-", bin_("-", lit(0), lit(200))), 200, "u8"),
            (neg("~", bin_("-", lit(0), lit(1000))), 999, "u16"),
            (neg("-", lit(-128)), 128, "u8"),
            (bin_("*", neg("-", bin_("+", lit(100), lit(100))), lit(200)), -40000, "i32"),
            (bin_("/", lit(-7), lit(2)), -3, "i8"),
            (bin_("%", lit(-7), lit(2)), -1, "i8"),
            (bin_("*", lit(4294967295), lit(4294967295)), 1, "i32"),
            (g.comparison_of("<", lit(-1), lit(4294967295)), 1, "u8"),
            (g.comparison_of(">=", lit(-1), lit(4294967295)), 0, "u8"),
        ]

    def test_the_twin_prints_the_value_the_numbers_mean(self):
        cases = self.folded()
        lines = ['printf("%%lld\\n", (long long)%s);' % e.c for e, _, _ in cases]
        c = qzgen.C_PRELUDE + "int main(void) {\n" + "\n".join(lines) + "\nreturn 0;\n}\n"
        with tempfile.TemporaryDirectory() as tmp:
            out, why = difftest.run_twin(c, tmp)
        self.assertIsNone(why)
        self.assertEqual(len(cases), len(out.split()))
        for (e, value, t), printed in zip(cases, out.split()):
            self.assertEqual((value, t), (int(printed), e.t), e.qz)


class MendedNumbers(unittest.TestCase):
    """The twins' rules where numbers mean what their operands hold, and the rules before them
    that the avoid tag mended_numbers keeps."""

    def test_a_signed_and_an_unsigned_operand_compute_in_a_type_that_holds_both(self):
        cases = [("u8", "i8", "i16"), ("i8", "u8", "i16"), ("u8", "i16", "i16"), ("u16", "i8", "i32"),
                 ("u16", "i16", "i32"), ("u32", "i8", "i32"), ("u32", "i32", "i32"), ("u8", "u16", "u16"),
                 ("i8", "i16", "i16")]
        for a, b, expected in cases:
            self.assertEqual(expected, qzgen.mixed_type(a, b), (a, b))

    def test_an_ordering_against_a_written_negative_number_is_by_value(self):
        g = qzgen.Generator(1)
        var = lambda t: qzgen.Expr("v", "v", t)
        cases = [("<", var("u8"), g.literal(-10), (None, 0)), (">", var("u8"), g.literal(-1), (None, 1)),
                 (">=", g.literal(-1), var("u16"), (None, 0)), ("==", var("u8"), g.literal(-1), ("i8", None))]
        for op, a, b, expected in cases:
            self.assertEqual(expected, qzgen.compared_as(op, a, b), (a.qz, op, b.qz))
        self.assertEqual(("i8", None), qzgen.compared_as("<", var("u8"), g.literal(-10), mended=False))

    def test_the_twin_prints_the_value_the_mended_rules_give(self):
        g, old = qzgen.Generator(1), qzgen.Generator(1, [qzgen.MENDED_NUMBERS])
        u8 = lambda v: qzgen.Expr("x", "((u8)%d)" % v, "u8")
        u16 = lambda v: qzgen.Expr("w", "((u16)%d)" % v, "u16")
        i8 = lambda v: qzgen.Expr("m", "((i8)%d)" % v, "i8")
        cases = [
            (g.binary("+", u8(200), i8(-1)), 199, "i16"),
            (old.binary("+", u8(200), i8(-1)), -57, "i8"),
            (g.binary("/", u16(50000), i8(2)), 25000, "i32"),
            (g.unsigned_unary("-", u8(5)), -5, "i16"),
            (g.unsigned_unary("-", u16(1000)), -1000, "i32"),
            # a complement widened into a wider operand is the complement of the widened value
            (g.binary("&", u16(0x1234), g.unsigned_unary("~", u8(4))), 0x1230, "u16"),
            # beside an operand of its own width it is the complement in its own type
            (g.binary("+", g.unsigned_unary("~", u8(4)), u8(1)), 252, "u8"),
            (g.binary("+", g.unsigned_unary("~", u8(4)), i8(1)), 252, "i16"),
        ]
        lines = ['printf("%%lld\\n", (long long)%s);' % e.c for e, _, _ in cases]
        c = qzgen.C_PRELUDE + "int main(void) {\n" + "\n".join(lines) + "\nreturn 0;\n}\n"
        with tempfile.TemporaryDirectory() as tmp:
            out, why = difftest.run_twin(c, tmp)
        self.assertIsNone(why)
        for (e, value, t), printed in zip(cases, out.split()):
            self.assertEqual((value, t), (int(printed), e.t), e.qz)

    def test_the_tag_keeps_the_programs_before_the_mended_rules(self):
        for seed in (1, 2, 3):
            mended = qzgen.generate(seed).render()
            old = qzgen.generate(seed, [qzgen.MENDED_NUMBERS]).render()
            self.assertNotEqual(mended, old, seed)
            qz, _, _ = families.generate("forms", seed, [qzgen.MENDED_NUMBERS])
            for shape in gen_forms.NUMBER_SHAPES:
                self.assertNotIn("// %s\n" % shape, qz)


class CompoundForms(unittest.TestCase):
    """`x op= e` means `x = x op e`: the twin's long form computes the operator in the type it
    takes written out and only then converts into the place."""

    def test_the_twin_computes_the_long_form(self):
        lit = lambda v: qzgen.Expr(str(v), str(v), qzgen.literal_type(v), written=v)
        var = lambda t: qzgen.Expr("r", "r", t)
        # (place type, start, operator, right side, right side's C text, the value stored)
        cases = [("u16", 1000, "/", lit(-2), "-2", 65036), ("u8", 200, "/", var("i8"), "(i8)-3", 190),
                 ("u16", 1000, "%", lit(-7), "-7", 6), ("i8", -100, "/", var("u8"), "(u8)200", 0),
                 ("u16", 50000, "/", lit(70000), "70000", 0), ("u8", 200, "%", lit(300), "300", 200),
                 ("u32", 1000, "/", lit(-2), "-2", 4294966796), ("i16", 7, "*", var("float"), "0.5f", 3),
                 ("u8", 129, "<:", var("u16"), "(u16)1", 3), ("i16", -2, ":>", var("u32"), "(u32)1", 32767),
                 ("u8", 200, "+", lit(1000), "1000", 176)]
        lines = []
        for place, start, op, right, c_right, _ in cases:
            t = compound_forms.operation_type(op, var(place), right)
            value = compound_forms.c_long_form(op, t, "(%s)%d" % (place, start), c_right, place)
            lines.append('printf("%%lld\\n", (long long)%s);' % value)
        c = qzgen.C_PRELUDE + "int main(void) {\n" + "\n".join(lines) + "\nreturn 0;\n}\n"
        with tempfile.TemporaryDirectory() as tmp:
            out, why = difftest.run_twin(c, tmp)
        self.assertIsNone(why)
        self.assertEqual([case[-1] for case in cases], [int(v) for v in out.split()])

    def test_the_forms_family_reaches_every_operator_and_pair_of_types(self):
        g = gen_forms.FormsGenerator(1)
        ops, pairs, negative = set(), set(), set()
        for _ in range(3000):
            picked = g.compound_pick()
            if not picked:
                continue
            left, right, op, how, x, e, _ = picked
            ops.add(op)
            if how == "variable":
                pairs.add((left, right))
            elif e < 0:
                negative.add(op)
        self.assertEqual(set(compound_forms.INT_OPS), ops)
        self.assertEqual({(a, b) for a in compound_forms.TYPES for b in compound_forms.TYPES}, pairs)
        self.assertEqual(set(compound_forms.FLOAT_OPS + ("%", "&", "|", "^")), negative)


class Twins(unittest.TestCase):
    def test_twins_build_and_agree_at_both_levels(self):
        for seed in (1, 2):
            qz, c = qzgen.generate(seed).render()
            self.assertIn("void main()", qz)
            with tempfile.TemporaryDirectory() as tmp:
                expected, why = difftest.run_twin(c, tmp)
            self.assertIsNone(why, seed)
            self.assertTrue(expected.endswith("\n"), seed)

    def test_a_twin_whose_levels_agree_is_still_discarded_when_UBSan_traps(self):
        """Reading past an array prints the same at -O0 and -O2 here; only UBSan tells."""
        c = ("#include <stdio.h>\nint main(void) {\n    int a[2] = {1, 2};\n    volatile int i = 2;\n"
             "    printf(\"%d\\n\", a[i] & 0);\n    return 0;\n}\n")
        with tempfile.TemporaryDirectory() as tmp:
            self.assertEqual(("0\n", None), difftest.run_twin(c, tmp, ("-O0", "-O2")))
            expected, why = difftest.run_twin(c, tmp)
        self.assertIsNone(expected)
        self.assertTrue(why.startswith(difftest.UB_TRAPPED), why)

    def test_qz_and_c_bodies_stay_line_aligned(self):
        program = qzgen.generate(7)
        for qz_line, c_line in program.body:
            self.assertEqual(qz_line.count("{"), c_line.count("{"))


CALL = re.compile(r"\b((?:fn|part)\d+)\(([^,)]*)")


def call_sites(program):
    """caller -> [(callee, the recursion depth it asks for)], read from the program text."""
    funcs = {f.name: f for f in program.funcs}
    sites = {f.name: [] for f in program.funcs}
    for f in program.funcs:
        for qz, _ in program.body[f.start + 1:f.end]:
            for callee, first in CALL.findall(qz):
                if callee != f.name:  # the recursion itself is counted by the depth asked for
                    recursive = "depth" in [p[0] for p in funcs[callee].params]
                    sites[f.name].append((callee, int(first) if recursive else 0))
    return sites


def worst_stack(program):
    """The deepest the hardware stack may grow from main: each call site's callee, as deep as
    it is asked to recurse, under the caller's own frame."""
    funcs, sites = {f.name: f for f in program.funcs}, call_sites(program)

    def stack(name, depth):
        below = max([stack(callee, d) for callee, d in sites[name]] or [0])
        return funcs[name].cost * (depth + 1) + below

    return stack("main", 0)


class MachineLimits(unittest.TestCase):
    """Programs must fit the 6502 machine, or a part of every run never tests that backend."""

    @classmethod
    def setUpClass(cls):
        every = {seed: qzgen.generate(seed) for seed in range(1, 201)}
        cls.programs = {seed: p for seed, p in every.items() if not p.near_limits}
        cls.near = {seed: p for seed, p in every.items() if p.near_limits}

    def test_call_chains_stay_inside_the_stack_budget_and_recursion_still_goes_deep(self):
        deepest = 0
        for seed, program in self.programs.items():
            self.assertLessEqual(worst_stack(program), qzgen.STACK_BUDGET, seed)
            deepest = max([deepest] + [d for sites in call_sites(program).values() for _, d in sites])
        self.assertGreaterEqual(deepest, 3)

    def test_one_program_in_ten_goes_near_the_limits(self):
        """Near the limits: call chains past the ordinary budget, or a main many times the
        ordinary size; the other programs are the same whether or not the share exists."""
        self.assertEqual(sorted(self.near), list(range(10, 201, 10)))
        kinds = {p.near_limits for p in self.near.values()}
        self.assertEqual({"stack", "main"}, kinds)
        stack = [worst_stack(p) for p in self.near.values() if p.near_limits == "stack"]
        self.assertTrue(all(s <= max(qzgen.NEAR_STACK_BUDGETS) for s in stack), stack)
        self.assertGreaterEqual(sum(1 for s in stack if s > qzgen.STACK_BUDGET), len(stack) // 4, stack)
        self.assertGreater(max(stack), 240, stack)
        for seed, program in self.near.items():
            if program.near_limits == "main":
                main = program.funcs[-1]
                chars = sum(len(q.strip()) for q, _ in program.body[main.start:main.end])
                self.assertGreater(chars, 2 * qzgen.MAIN.code_chars, seed)

    def test_statements_keep_to_the_expression_limit_the_frame_bound_assumes(self):
        # The temporaries a frame is allowed follow the function's expression limit: a
        # statement far beyond it (a guarded divisor repeated three times, an index within an
        # index) once took a frame to its bound. A call has a sized expression per argument.
        call = re.compile(r"\b(fn|part)\d+\(")
        for seed, program in self.programs.items():
            for f in program.funcs:
                for qz, _ in program.body[f.start + 1:f.end]:
                    if not call.search(qz):
                        self.assertLessEqual(len(qz.strip()), 2 * f.bounds.expr_limit + 40, (seed, f.name, qz))

    def test_functions_fit_a_code_bank_and_main_stays_small(self):
        for seed, program in self.programs.items():
            for f in program.funcs:
                chars = sum(len(q.strip()) for q, _ in program.body[f.start:f.end])
                # the last statement may run over the bound by one statement and its state mixes
                limit = f.shape.code_chars + (800 if f.shape.kind in ("main", "part") else 500)
                self.assertLessEqual(chars, limit, (seed, f.name))
            self.assertEqual("main", program.funcs[-1].name)


class Mix(unittest.TestCase):
    """No construct of the generator's list may fade out of the programs when its weights or
    bounds change: each shows in a share of 200 programs (a pointer to a local once showed in 3)."""

    CONSTRUCTS = [
        ("division", r"\) / \("), ("remainder", r" % "), ("shift left", r" <<=? "), ("shift right", r" >>=? "),
        ("compound assignment", r"[-+*&|^/%]= "), ("postfix value", r"= \w+(\+\+|--);|= (\+\+|--)\w+;"),
        ("cast", r"\((i8|u8|i16|u16|i32|u32)\)\("), ("ternary", r" \? "), ("comparison as a value", r"mix\(\(.* (<|>|<=|>=|==|!=) "),
        ("if/else", r"\} else \{"), ("while", r"\bwhile \("), ("for", r"\bfor \("),
        ("break", r"\bbreak;"), ("continue", r"\bcontinue;"),
        ("local array", r"^\s+(i8|u8|i16|u16|i32|u32) a\d+\["), ("local struct", r"^\s+S[12] s\d+;"),
        ("nested struct field", r"\.n\d+\."), ("global initialised by a cast", r"^(i8|u8|i16|u16|i32|u32) g\d+ = \("),
        ("pointer to a local passed", r"&v\d+\b"), ("pointer to a global passed", r"&g\d+\b"),
        ("pointer to a field passed", r"&g?s\d+\.\w"), ("pointer to an element passed", r"&g?a\d+\["),
        ("struct pointer passed", r"&g?s\d+[,)]"), ("read or write through a pointer", r"@p\d+"),
        ("field through a struct pointer", r"->"), ("recursion", r"\(\(depth - 1\)"),
        ("function of seven parameters", r"^\w+ fn\d+\(([^,)]+, ){6}[^,)]+\) \{"),
    ]

    def test_every_construct_shows_in_a_share_of_the_programs(self):
        texts = [qzgen.generate(seed).render()[0] for seed in range(1, 201)]
        for name, pattern in self.CONSTRUCTS:
            showing = sum(1 for text in texts if re.search(pattern, text, re.M))
            self.assertGreaterEqual(showing, 15, name)


class TesterSoundness(unittest.TestCase):
    """A sweep that could not really compile and run a program must never read as a pass."""

    def scratch(self, tmp, sweep_log, files=("stdout.txt", "fixture.xex", "stdout-6502.txt")):
        work = os.path.join(tmp, "build", "corpus", "p")
        os.makedirs(work)
        with open(os.path.join(work, "log.txt"), "w") as f:
            f.write("both backends pass\n")
        for name in files:
            open(os.path.join(work, name), "w").close()
        with open(os.path.join(tmp, "sweep.log"), "w") as f:
            f.write(sweep_log)

    def test_only_a_real_run_passes(self):
        verdict_line = "[   1/1] p                          pass\n"
        cases = [
            ("a real run", verdict_line, ("stdout.txt", "fixture.xex", "stdout-6502.txt"), "pass"),
            ("support files missing", "qzc_corpus_sweep: cannot load qz.lnk: cannot open\n" + verdict_line,
             ("stdout.txt", "fixture.xex", "stdout-6502.txt"), "tester fault"),
            ("no verdict line", "", ("stdout.txt", "fixture.xex", "stdout-6502.txt"), "tester fault"),
            ("6502 never ran", verdict_line, ("stdout.txt",), "tester fault"),
        ]
        for what, log, files, expected in cases:
            with tempfile.TemporaryDirectory() as tmp:
                self.scratch(tmp, log, files)
                verdicts = difftest.backend_verdicts(tmp, "p")
                self.assertEqual({b: expected for b in difftest.BACKENDS},
                                 {b: v[2] for b, v in verdicts.items()}, what)

    def test_a_one_backend_pass_counts_for_that_backend_alone(self):
        verdict_line = "[   1/1] p                          pass\n"
        cases = [
            ("arm64 passes (qz6502 not run)", ("stdout.txt",), {"arm64": "pass", "qz6502": "not run"}),
            ("qz6502 passes (arm64 not run)", ("fixture.xex", "stdout-6502.txt"),
             {"arm64": "not run", "qz6502": "pass"}),
            ("qz6502 passes (arm64 not run)", ("stdout.txt",), {"arm64": "tester fault", "qz6502": "tester fault"}),
            # A program scoped to one backend that fails there: the other is not run, not differing.
            ("arm64=runtime: oracle mismatch at line 1: expected '9' got '-6'", ("stdout.txt",),
             {"arm64": "differs", "qz6502": "not run"}),
            ("qz6502=sema: Array 'far' does not fit", (), {"arm64": "not run", "qz6502": "differs"}),
        ]
        for log, files, expected in cases:
            with tempfile.TemporaryDirectory() as tmp:
                self.scratch(tmp, verdict_line, files)
                with open(os.path.join(tmp, "build", "corpus", "p", "log.txt"), "w") as f:
                    f.write(log + "\n")
                verdicts = difftest.backend_verdicts(tmp, "p")
                self.assertEqual(expected, {b: v[2] for b, v in verdicts.items()}, (log, files))

    def test_a_scratch_tree_without_support_files_is_refused(self):
        with tempfile.TemporaryDirectory() as tmp:
            os.symlink(os.path.join(tmp, "nowhere"), os.path.join(tmp, "support"))
            with self.assertRaises(difftest.TesterFault):
                difftest.make_scratch(tmp)

class Families(unittest.TestCase):
    def test_twins_of_every_family_build_and_agree(self):
        for family in ("pointers", "loops", "floats", "forms"):
            for seed in (1, 2):
                qz, c, modelled = families.generate(family, seed)
                self.assertIsNone(modelled)
                self.assertIn("void main()", qz)
                with tempfile.TemporaryDirectory() as tmp:
                    expected, why = difftest.run_twin(c, tmp)
                self.assertIsNone(why, (family, seed))
                self.assertTrue(expected, (family, seed))

    def test_the_object_model_ends_with_nothing_live_and_counts_what_globals_hold(self):
        for seed in range(1, 30):
            qz, c, expected = families.generate("objects", seed)
            self.assertIsNone(c)
            self.assertTrue(expected.endswith("end 0\n"), seed)
            self.assertEqual(qz.count("    step"), expected.count("live "), seed)
        model = gen_objects.Model()
        shared = gen_objects.Object(1, False)
        model.g = [shared, shared]
        model.holder = {"s": shared}
        model.slots[2] = gen_objects.Object(2, True)
        self.assertEqual(3, model.live())  # one object held thrice, one in a slot, the holder

    def test_the_object_models_weak_places_read_0_once_nothing_strong_reaches_their_object(self):
        model = gen_objects.Model()
        kept, shared, dropped = (gen_objects.Object(k, False) for k in (1, 2, 3))
        model.g = [kept, None]
        model.crowd = shared
        model.holder = {"s": None, "w": dropped}
        model.weak.update({"gw": kept, "ws[0]": shared, "ws[1]": dropped})
        model.settle()
        self.assertEqual((kept, shared, None, None), (model.weak["gw"], model.weak["ws[0]"],
                                                      model.weak["ws[1]"], model.holder["w"]))
        self.assertEqual(3, model.live())  # the crowd's object counts once, however many hold it

    def test_the_names_model_is_the_same_with_the_names_apart(self):
        # hiding a name changes nothing a reader expects: the model keeps one variable per
        # declaration, so the steps with their inner declarations named apart print the same
        for seed in range(1, 30):
            qz, c, expected = families.generate("names", seed)
            apart, _, apart_expected = families.generate("names", seed, avoid=("hiding",))
            self.assertIsNone(c)
            self.assertTrue(expected.endswith("end 0\n"), seed)
            self.assertEqual(expected, apart_expected, seed)
            self.assertNotEqual(qz, apart, seed)

    def test_the_names_model_reads_each_outer_variable_again_after_its_inner_scope(self):
        # Against a compiler that keeps one variable per spelling, the expected output must differ
        # wherever that reading would change the outer variable: the outer name is read again
        # after every inner scope, else the family checks only what precedes the inner scopes.
        changed = 0
        for seed in range(1, 60):
            qz, expected = gen_names.generate(seed)
            spelled, by_spelling, changes = gen_names.generate_by_spelling(seed)
            self.assertEqual(qz, spelled, seed)
            differing = sum(a != b for a, b in zip(expected.splitlines(), by_spelling.splitlines()))
            self.assertGreaterEqual(differing, changes, seed)
            changed += changes
        self.assertGreater(changed, 30)

    def test_the_object_family_reaches_deallocs_delegating_inits_and_long_weak_structures(self):
        shapes = ("dealloc_touch", "dealloc_weak_self", "weak_ring", "init_delegate", "super_branches")
        made_below = ("Twice2", "Twice3", "Pairing2", "Pairing3")
        written = set()
        for seed in range(1, 80):
            qz, _, _ = families.generate("objects", seed)
            written |= {shape for shape in shapes if "// %s\n" % shape in qz}
            # objects of the delegating classes' subclasses, whose inits take the same parameters
            written |= {made for made in made_below if "new %s(" % made in qz}
        self.assertEqual(set(shapes) | set(made_below), written)

    def test_the_hand_on_seeds_of_the_test_suite_make_the_delegating_subclasses(self):
        # difftest_objects_hand_on_seeds runs these seeds for the objects of subclasses whose
        # inits take their parent's parameters: a change of the generator must keep them there
        for seed, made in ((20, "Twice3"), (43, "Pairing2"), (72, "Pairing3")):
            qz, _, _ = families.generate("objects", seed)
            self.assertIn("new %s(" % made, qz, "seed %d: choose seeds that make %s" % (seed, made))

    def test_avoided_shapes_stay_out(self):
        for seed in range(1, 30):
            qz, _, _ = families.generate("objects", seed, avoid=("null_return", "tuple_global"))
            self.assertNotIn("// null_return", qz)
            self.assertNotIn("// tuple_global", qz)

    def test_float_lines_agree_within_their_tolerance_and_other_lines_exactly(self):
        agree = gen_floats.float_lines_agree
        self.assertTrue(agree("f 1000.000000\n7\n", "f 1000.000488\n7\n"))
        self.assertFalse(agree("f 1000.000000\n7\n", "f 1000.010000\n7\n"))
        self.assertFalse(agree("f 1.0\n7\n", "f 1.0\n8\n"))
        self.assertFalse(agree("1000.000000\n", "1000.000488\n"), "an unmarked line is exact")
        self.assertTrue(agree("d 538939.3152551873\n", "d 538939.3152551856\n"))
        self.assertFalse(agree("d 538939.3152551873\n", "f 538939.3152551873\n"))
        self.assertFalse(agree("f 1\n", "f 1\nf 1\n"))


if __name__ == "__main__":
    unittest.main()
