"""Random qz programs of floats and doubles, with C twins.

A double literal keeps 48 bits of fraction in the target's image, so the doubles here are
multiples of 1/1024 well inside that: sums, differences and products of them are exact in both
formats and their lines must match the twin's exactly. A quotient or a Math function is rounded
to 48 bits on the 6502: such lines begin with "d " and agree to DOUBLE_RELATIVE. The 6502's
float is its own 5-byte format, so a float result may differ from the host's IEEE single in its
last bits: such lines begin with "f " and the tester compares their numbers with FLOAT_TOLERANCE
(relative, with an absolute floor for printing's six decimals). A float converted to an integer
is converted from a value both formats hold exactly (a multiple of 1/4), and its integer line is
exact. Conversions stay inside the target type, where the languages agree.

Three shapes reach what the values above never do: NaN and infinities in every comparison (a
NaN is unordered: only "!=" holds), literals whose digits are not exact in binary (0.3d, 0.29,
twenty significant digits) scaled to an integer, and integers at each type's edges converted to
a float and back. A scaled literal's integer depends on which side of the integer the product
falls; the generator keeps only the lines where the value nearest the text, in each format, and
each format's rounding of the product (modelled below) fall on the same side, so a line that
differs means a literal that is not the value nearest its text.
"""

import random
import struct
from fractions import Fraction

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
SHAPES = ("float_ops", "double_ops", "to_int", "from_int", "math", "compare", "unordered", "inexact_literal",
          "int_edges")
INT_RANGE = {"u8": (0, 255), "i8": (-128, 127), "u16": (0, 65535), "i16": (-32768, 32767),
             "u32": (0, 4294967295), "i32": (-2147483648, 2147483647)}
COMPARISONS = ("<", "<=", ">", ">=", "==", "!=")
# Significant bits of each format: the 6502's float and double, the IEEE single and double.
TARGET_FLOAT_BITS, TARGET_DOUBLE_BITS, SINGLE_BITS = 25, 49, 24
MATH = ("sin", "cos", "tan", "atan", "sqrt", "exp", "ln")
C_MATH = {"ln": "log"}


def nearest(value, bits):
    """The number of `bits` significant bits nearest a positive Fraction (a tie to the even one)."""
    exponent = value.numerator.bit_length() - value.denominator.bit_length()
    while Fraction(2) ** exponent > value:
        exponent -= 1
    while Fraction(2) ** (exponent + 1) <= value:
        exponent += 1
    scale = Fraction(2) ** (exponent - bits + 1)
    return round(value / scale) * scale


def single(value):
    """The IEEE single nearest a double."""
    return struct.unpack("f", struct.pack("f", value))[0]


def scaled_literal(text, factor, is_double):
    """(the 6502's, C's) value of `literal * factor` truncated to an integer. The 6502's runtime
    multiplies the two values as host doubles and rounds the product to its format."""
    exact = Fraction(text)
    if is_double:
        target = nearest(Fraction(float(nearest(exact, TARGET_DOUBLE_BITS)) * factor), TARGET_DOUBLE_BITS)
        c = float(exact) * factor
    else:
        target = nearest(Fraction(float(nearest(exact, TARGET_FLOAT_BITS)) * factor), TARGET_FLOAT_BITS)
        c = single(float(nearest(exact, SINGLE_BITS)) * factor)
    return int(target), int(c)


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

    def unordered(self):
        """Every comparison with NaN and infinity operands, as values and as branch conditions."""
        kind = self.rng.choice(["float", "double"])
        q, c = ("d", "") if kind == "double" else ("", "f")
        self.both("%s z = 0.0%s;" % (kind, q), "%s z = 0.0%s;" % (kind, c))
        self.both("%s qnan = z / z;" % kind)
        self.both("%s pinf = 1.0%s / z;" % (kind, q), "%s pinf = 1.0%s / z;" % (kind, c))
        number = self.quarter(-50, 50)
        self.both("%s num = %r%s;" % (kind, number, q), "%s num = %r%s;" % (kind, number, c))
        operands = ["qnan", "pinf", "(z - pinf)", "num"]
        for _ in range(2):
            a, b = self.rng.choice(operands[:3]), self.rng.choice(operands)
            if self.rng.random() < 0.5:
                a, b = b, a
            for op in COMPARISONS:
                self.both('Stdio.printf("%%u\\n", (u16)(%s %s %s));' % (a, op, b),
                          'printf("%%u\\n", (unsigned)(%s %s %s));' % (a, op, b))
            op = self.rng.choice(COMPARISONS)
            self.both('if (%s %s %s) { Stdio.printf("taken\\n"); } else { Stdio.printf("not taken\\n"); }' % (a, op, b),
                      'if (%s %s %s) { printf("taken\\n"); } else { printf("not taken\\n"); }' % (a, op, b))

    def inexact_literal(self):
        """Literals whose digits binary cannot hold, scaled to integers and printed."""
        is_double = self.rng.random() < 0.7
        digits = self.rng.choice([1, 2, 20] if is_double else [1, 2, 7])
        text = "0." + "".join(str(self.rng.randint(0, 9)) for _ in range(digits - 1)) + str(self.rng.randint(1, 9))
        factor = 10.0 ** min(digits, 9)
        target, c = scaled_literal(text, factor, is_double)
        q, cs, kind = ("d", "", "double") if is_double else ("", "f", "float")
        if is_double:
            self.double_line("%s%s" % (text, q), text, rounded=True)
        else:
            self.float_line(text, text + cs)
        if target == c:
            self.both('Stdio.printf("%%lu\\n", (u32)(%s%s * %r%s));' % (text, q, factor, q),
                      'printf("%%lu\\n", (unsigned long)(u32)(%s%s * %r%s));' % (text, cs, factor, cs))
        self.both("%s v = %s%s;" % (kind, text, q), "%s v = %s%s;" % (kind, text, cs))
        if target == c:
            self.both('Stdio.printf("%%lu\\n", (u32)(v * %r%s));' % (factor, q),
                      'printf("%%lu\\n", (unsigned long)(u32)(v * %r%s));' % (factor, cs))

    def int_edges(self):
        """An integer type's edges through a double (and a float where a single holds them), and
        doubles just inside its range back to it."""
        t = self.rng.choice(list(INT_RANGE))
        lo, hi = INT_RANGE[t]
        qf, qc, cf, cc = INT_FORMAT[t]
        for k, n in enumerate(self.rng.sample([lo, lo + 1, hi - 1, hi], 2)):
            literal = "%d%s" % (n, "u" if t == "u32" else "")
            self.both("%s n%d = %d;" % (t, k, n), "%s n%d = %s;" % (t, k, literal))
            self.both('Stdio.printf("%s\\n", %s(%s)(double)n%d);' % (qf, qc, t, k),
                      'printf("%s\\n", %s(%s)(double)n%d);' % (cf, cc, t, k))
            if abs(n) <= 1 << 24 or n == lo:
                self.both('Stdio.printf("%s\\n", %s(%s)(float)n%d);' % (qf, qc, t, k),
                          'printf("%s\\n", %s(%s)(float)n%d);' % (cf, cc, t, k))
        for k, x in enumerate((hi + 0.75, lo - 0.75 if lo < 0 else -0.75)):
            self.both("double x%d = %rd;" % (k, x), "double x%d = %r;" % (k, x))
            self.both('Stdio.printf("%s\\n", %s(%s)x%d);' % (qf, qc, t, k),
                      'printf("%s\\n", %s(%s)x%d);' % (cf, cc, t, k))

    def generate(self):
        shapes = [s for s in SHAPES if s not in self.avoid]
        return self.steps_program(shapes, ["#use Stdio", "#use Math"], [C_HEAD])


def generate(seed, avoid=()):
    return FloatGenerator(seed, avoid).generate()
