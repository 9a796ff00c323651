"""Random qz programs of floats and doubles, with C twins.

A double literal keeps 48 bits of fraction in the target's image, so the doubles here are
multiples of 1/1024 well inside that: sums, differences and products of them are exact in both
formats and their lines must match the twin's exactly. A quotient or a Math function is rounded
to 48 bits on the 6502: such lines begin with "d " and agree to DOUBLE_RELATIVE. The 6502's float is its own 5-byte format, so a float result may differ from the host's
IEEE single in its last bits: such lines begin with "f " and the tester compares their numbers
with FLOAT_TOLERANCE (relative, with an absolute floor for printing's six decimals). A float
converted to an integer is converted from a value both formats hold exactly (a multiple of 1/4),
and its integer line is exact. Conversions stay inside the target type, where the languages
agree.
"""

import random

from twin_text import StepTwins, c_head

FLOAT_RELATIVE = 2.0 ** -20
FLOAT_ABSOLUTE = 2e-6
DOUBLE_RELATIVE = 2.0 ** -46

C_HEAD = c_head("math.h")

# Values at and next to each integer type's edges that a float holds exactly.
EDGES = {"u8": [0.0, 0.25, 254.75, 255.5], "i8": [-128.0, -127.75, 126.5, 127.75],
         "u16": [0.5, 65534.25, 65535.75], "i16": [-32768.0, -32767.5, 32766.25, 32767.75],
         "u32": [0.75, 4294967040.0, 4194303.75], "i32": [-2147483648.0, -4194303.75, 2147483520.0, 8388607.5]}
INT_FORMAT = {"u8": ("%u", "(u16)", "%u", "(unsigned)"), "i8": ("%d", "(i16)", "%d", "(int)"),
              "u16": ("%u", "", "%u", "(unsigned)"), "i16": ("%d", "", "%d", "(int)"),
              "u32": ("%lu", "", "%lu", "(unsigned long)"), "i32": ("%ld", "", "%ld", "(long)")}
INT_VALUES = {"u8": [0, 1, 255], "i8": [-128, -1, 127], "u16": [0, 65535, 40000], "i16": [-32768, 32767, -1],
              "u32": [0, 4294967295, 3000000000], "i32": [-2147483647, 2147483647, -1]}
SHAPES = ("float_ops", "double_ops", "to_int", "from_int", "math", "compare")
MATH = ("sin", "cos", "tan", "atan", "sqrt", "exp", "ln")
C_MATH = {"ln": "log"}


def tolerance(line):
    """(relative, absolute) of a line that may differ in its last bits, or None."""
    if line.startswith("f "):
        return FLOAT_RELATIVE, FLOAT_ABSOLUTE
    if line.startswith("d "):
        return DOUBLE_RELATIVE, 2e-10
    return None


def float_lines_agree(expected, got):
    """Whether two outputs agree: every line equal, but float lines within the tolerance."""
    a, b = expected.splitlines(), got.splitlines()
    if len(a) != len(b):
        return False
    for x, y in zip(a, b):
        if x == y:
            continue
        allowed = tolerance(x)
        if allowed is None or x[:2] != y[:2]:
            return False
        try:
            u, v = float(x[2:]), float(y[2:])
        except ValueError:
            return False
        if abs(u - v) > max(allowed[1], allowed[0] * abs(u)):
            return False
    return True


class FloatGenerator(StepTwins):
    def __init__(self, seed, avoid=()):
        self.rng = random.Random(seed * 15485863 + 11)
        self.avoid = set(avoid)

    def quarter(self, lo, hi):
        return self.rng.randint(int(lo * 4), int(hi * 4)) / 4.0

    def float_line(self, qz_expr, c_expr):
        self.both('Stdio.printf("f %%f\\n", %s);' % qz_expr, 'printf("f %%f\\n", (double)(float)(%s));' % c_expr)

    def double_line(self, qz_expr, c_expr, rounded=False):
        mark = "d " if rounded else ""
        self.both('Stdio.printf("%s%%lf\\n", %s);' % (mark, qz_expr), 'printf("%s%%.10f\\n", (double)(%s));' % (mark, c_expr))

    def float_ops(self):
        a, b = self.quarter(-1000, 1000), self.quarter(-100, 100) or 1.5
        self.both("float a = %r;" % a, "float a = %rf;" % a)
        self.both("float b = %r;" % b, "float b = %rf;" % b)
        for op in "+-*/":
            self.float_line("a %s b" % op, "a %s b" % op)
        self.float_line("a * b + a / b - 1.5", "a * b + a / b - 1.5f")

    def double_ops(self):
        a = self.rng.randint(-2 ** 26, 2 ** 26) / 1024.0
        b = self.rng.randint(-2 ** 16, 2 ** 16) / 1024.0 or 2.0
        self.both("double a = %rd;" % a, "double a = %r;" % a)
        self.both("double b = %rd;" % b, "double b = %r;" % b)
        for op in "+-*/":
            self.double_line("a %s b" % op, "a %s b" % op, rounded=op == "/")

    def to_int(self):
        t = self.rng.choice(list(EDGES))
        v = self.rng.choice(EDGES[t])
        qf, qc, cf, cc = INT_FORMAT[t]
        kind = self.rng.choice(["float", "double"]) if abs(v) < 16777216 or v == int(v) else "double"
        suffix = "d" if kind == "double" else ""
        csuffix = "" if kind == "double" else "f"
        self.both("%s x = %r%s;" % (kind, v, suffix), "%s x = %r%s;" % (kind, v, csuffix))
        self.both('Stdio.printf("%s\\n", %s(%s)x);' % (qf, qc, t), 'printf("%s\\n", %s(%s)x);' % (cf, cc, t))

    def from_int(self):
        t = self.rng.choice(list(INT_VALUES))
        v = self.rng.choice(INT_VALUES[t])
        self.both("%s n = %d;" % (t, v), "%s n = %d%s;" % (t, v, "u" if t == "u32" else ""))
        self.double_line("(double)n", "(double)n")
        self.float_line("(float)n", "(float)n")

    def math(self):
        name = self.rng.choice(MATH)
        x = self.quarter(0.25, 3.0)
        c_name = C_MATH.get(name, name)
        self.double_line("_qm_%s(%rd)" % (name, x), "%s(%r)" % (c_name, x), rounded=True)
        self.float_line("_qm_%sf(%r)" % (name, x), "%sf(%rf)" % (c_name, x))

    def compare(self):
        a, b = self.quarter(-50, 50), self.quarter(-50, 50)
        self.both("float a = %r;" % a, "float a = %rf;" % a)
        self.both("double b = %rd;" % b, "double b = %r;" % b)
        for op in ("<", "<=", "==", "!=", ">", ">="):
            self.both('Stdio.printf("%%u\\n", (u16)(a %s (float)b));' % op,
                      'printf("%%u\\n", (unsigned)(a %s (float)b));' % op)

    def generate(self):
        shapes = [s for s in SHAPES if s not in self.avoid]
        return self.steps_program(shapes, ["#use Stdio", "#use Math"], [C_HEAD])


def generate(seed, avoid=()):
    return FloatGenerator(seed, avoid).generate()
