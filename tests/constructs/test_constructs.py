#!/usr/bin/env python3
"""The construct table's reader and judge, on small tables and on work directories laid out as
the sweep leaves them (no compiler runs here)."""

import os
import sys
import tempfile
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import constructs  # noqa: E402


def table(text):
    f = tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False)
    f.write(textwrap.dedent(text))
    f.close()
    try:
        return constructs.parse_table(f.name)
    finally:
        os.remove(f.name)


class TableReading(unittest.TestCase):
    def test_types_expand_with_their_own_outputs_and_marks(self):
        programs = table("""\
            === binary -
            types: u8 i8
            main:
                $T a = 1;
                out_$T(a - 2);
            expect u8: 255
            expect i8: -1

            === wrong
            main:
                u8 x = y;  //!
            expect: error
            """)
        by_name = {p.name: p for p in programs}
        self.assertEqual(sorted(by_name), ["construct_binary_minus_i8", "construct_binary_minus_u8",
                                           "construct_wrong"])
        self.assertEqual(by_name["construct_binary_minus_u8"].output, "255\n")
        self.assertIn("    u8 a = 1;\n    out_u8(a - 2);\n", by_name["construct_binary_minus_u8"].text)
        wrong = by_name["construct_wrong"]
        self.assertTrue(wrong.expect_error)
        self.assertIn("//qzc-flags: expect=sema-error", wrong.text)
        self.assertIn("//!", wrong.text.splitlines()[wrong.error_line - 1])

    def test_malformed_tables_are_refused(self):
        cases = {
            "a type without an outcome": """\
                === a
                types: u8 i8
                main:
                    out_$T(1);
                expect u8: 1
                """,
            "an error without its mark": """\
                === a
                main:
                    u8 x = y;
                expect: error
                """,
            "two entries of one name": """\
                === a b
                expect: 1
                === a.b
                expect: 1
                """,
            "an unknown key": """\
                === a
                expects: 1
                """,
        }
        for what, text in cases.items():
            with self.subTest(what):
                with self.assertRaises(constructs.TableError):
                    table(text)


class NameContexts(unittest.TestCase):
    ROW = """\
        === sum
        types: u8
        contexts: operands constant names
        main:
            out_$T($V(3) + $V(4));
            out_u8(9);
        expect: 7 9
        """

    def test_each_operand_is_a_variable_hiding_an_outer_one_of_another_type(self):
        programs = {p.context: p for p in table(self.ROW)}
        self.assertEqual(["block_over_global", "constant", "counter_over_local", "parameter_over_field"],
                         sorted(programs))
        block = programs["block_over_global"].text
        self.assertIn("i16 hidden1 = 77;\n", block)  # the global, of another type than u8
        self.assertIn("        u8 hidden1 = 3;\n        u8 hidden2 = 4;\n        out_u8(hidden1 + hidden2);\n", block)
        self.assertIn("    if (hidden2 != 77) {\n", block)  # after the block the global is its own
        field = programs["parameter_over_field"].text
        self.assertIn("    i16 hidden1;\n", field)
        self.assertIn("    void line2(u8 hidden1, u8 hidden2) {\n        out_u8(hidden1 + hidden2);\n", field)
        self.assertIn("    host.line2(3, 4);\n    if (host.hidden1 != 77) {\n", field)
        counter = programs["counter_over_local"].text
        self.assertIn("    i16 hidden1 = 77;\n", counter)
        self.assertIn("    for (u8 hidden1 = 3; once != 0; once = 0) {\n"
                      "        for (u8 hidden2 = 4; once != 0; once = 0) {\n"
                      "            out_u8(hidden1 + hidden2);\n", counter)
        for p in programs.values():
            self.assertEqual("7\n9\n", p.output)
            self.assertIn("    out_u8(9);\n", p.text)  # a line without operands stays as it is

    def test_contexts_and_axes_can_be_left_out(self):
        f = tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False)
        f.write(textwrap.dedent(self.ROW))
        f.close()
        try:
            self.assertEqual(["constant"], [p.context for p in constructs.parse_table(f.name, ["names"])])
            self.assertEqual(["constant", "block_over_global", "parameter_over_field"],
                             [p.context for p in constructs.parse_table(f.name, ["counter_over_local"])])
        finally:
            os.remove(f.name)

    def test_a_context_of_another_axis_is_refused(self):
        with self.assertRaises(constructs.TableError):
            table("""\
                === a
                contexts: names constant
                expect: 1
                """)


class Judging(unittest.TestCase):
    """Work directories as the sweep writes them, judged against their rows."""

    def setUp(self):
        self.root = tempfile.mkdtemp()
        self.right, self.wrong = table("""\
            === right
            main:
                out_u8(1);
            expect: 1

            === wrong
            main:
                u8 a = 1;
                u8 x = y;  //!
            expect: error
            """)

    def leave(self, program, log, diagnostics=""):
        work = os.path.join(self.root, "build", "corpus", program.name)
        os.makedirs(work, exist_ok=True)
        with open(os.path.join(work, "log.txt"), "w") as f:
            f.write(log + "\n")
        with open(os.path.join(work, "diagnostics.txt"), "w") as f:
            f.write(diagnostics)
        for output in ("stdout.txt", "fixture.xex", "stdout-6502.txt"):
            open(os.path.join(work, output), "w").close()

    def error_at(self, program, line):
        where = "tests/fixtures/%s.qz:%d:12: error: Undefined identifier 'y'\n" % (program.name, line)
        return "== arm64 front end ==\n%s== qz6502 front end ==\n%s" % (where, where)

    def judge(self, program):
        # the sweep's progress line for each program, which a judged run must have
        with open(os.path.join(self.root, "sweep.log"), "w") as f:
            for k, p in enumerate((self.right, self.wrong), 1):
                f.write("[%4d/2] %s pass\n" % (k, p.name))
        return constructs.judge(self.root, program, {})

    def test_a_refusal_at_the_marked_line_is_right(self):
        self.leave(self.wrong, "both backends pass", self.error_at(self.wrong, self.wrong.error_line))
        self.assertIsNone(self.judge(self.wrong))

    def test_a_refusal_on_one_backend_only_is_wrong(self):
        where = "tests/fixtures/%s.qz:%d:12: error: x\n" % (self.wrong.name, self.wrong.error_line)
        self.leave(self.wrong, "both backends pass", "== arm64 front end ==\n" + where)
        self.assertIn("qz6502: refused, but not at line", self.judge(self.wrong))

    def test_a_refusal_at_another_line_is_wrong(self):
        self.leave(self.wrong, "both backends pass", self.error_at(self.wrong, self.wrong.error_line - 1))
        self.assertIn("not at line %d" % self.wrong.error_line, self.judge(self.wrong))

    def test_a_wrong_program_that_compiles_is_wrong(self):
        self.leave(self.wrong, "arm64=sema / qz6502=sema")
        self.assertIn("not refused", self.judge(self.wrong))

    def test_an_abandoned_function_is_wrong_even_when_the_output_matches(self):
        note = "tests/fixtures/%s.qz:3:5: note: ABANDON|lowering: unhandled\n" % self.right.name
        self.leave(self.right, "both backends pass", "== arm64 front end ==\n" + note)
        self.assertIn("abandoned", self.judge(self.right))

    def test_a_wrong_output_on_one_backend_is_wrong(self):
        self.leave(self.right, "arm64=pass / qz6502=runtime: oracle mismatch at line 1: expected '1' got '0'")
        why = self.judge(self.right)
        self.assertIn("qz6502: runtime", why)
        self.assertNotIn("arm64", why)


if __name__ == "__main__":
    unittest.main()
