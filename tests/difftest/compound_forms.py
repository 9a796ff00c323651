"""Compound assignments and their long forms, as the language computes them: `x op= e` is
`x = x op e`, the operator computed in the type it takes when written out (a signed and an
unsigned operand in a type that holds both, a float operand in float arithmetic, a shift or a
rotate in the left operand's type) and the result converted into x. Shared by the differential
tester's forms family and the table of compound assignments (tests/compound), which write C
twins of the long form with these conversions spelled out.
"""

import qzgen

INTS = ("u8", "i8", "u16", "i16", "u32", "i32")
FLOATS = ("float", "double")
TYPES = INTS + FLOATS
INT_OPS = ("+", "-", "*", "/", "%", "&", "|", "^", "<<", ">>", "<:", ":>")
FLOAT_OPS = ("+", "-", "*", "/")
SHIFTS = ("<<", ">>", "<:", ":>")

# Values a place starts from, in the order tried: the first one whose case C defines is taken.
START = {"u8": (200, 7), "i8": (-100, 57), "u16": (50000, 1000), "i16": (-1000, 30000),
         "u32": (4000000000, 1000), "i32": (-100000, 2000000000), "float": (2.5, -6.25), "double": (-6.25, 2.5)}
# Values of the right side, as a variable and as a written number (whose type is its value's).
VARIABLE = {"u8": (200, 3), "i8": (-3, -100), "u16": (1000, 300), "i16": (-300, -2), "u32": (70000, 5),
            "i32": (-70000, -7), "float": (0.5, -2.5), "double": (-1.5, 0.75)}
WRITTEN = {"u8": (3, 200), "i8": (-2, -100), "u16": (300, 1000), "i16": (-300, -7), "u32": (70000, 100000),
           "i32": (-70000, -100000), "float": (0.5, -2.5), "double": (-1.5, 0.75)}
COUNTS = (3, 1, 7)


def bits(t):
    return 8 * qzgen.WIDTH[t]


def qz_number(value, t):
    """The qz text of a written number of type t."""
    if t in FLOATS:
        text = repr(float(value))
        return text + ("d" if t == "double" else "")
    return str(value)


def c_number(value, t):
    if t in FLOATS:
        return repr(float(value)) + ("" if t == "double" else "f")
    return "%dLL" % value


def operation_type(op, left, right):
    """The type `left op right` computes in (left and right: qzgen.Expr)."""
    if op in SHIFTS:
        return left.t
    if "double" in (left.t, right.t):
        return "double"
    if "float" in (left.t, right.t):
        return "float"
    return qzgen.mended_type(op, left, right)


def c_long_form(op, t, x, e, result_type):
    """C text of the value `x op e` computed in t and converted to the place's type."""
    if op in SHIFTS:
        u = "(u32)(%s)(%s)" % (qzgen.UNSIGNED_TWIN[t], x)
        w = bits(t)
        text = {"<<": "%s << %s" % (u, e), ">>": "(%s)(%s) >> %s" % (t, x, e),
                "<:": "(%s << %s) | (%s >> (%d - %s))" % (u, e, u, w, e),
                ":>": "(%s >> %s) | (%s << (%d - %s))" % (u, e, u, w, e)}[op]
        return "(%s)(%s)" % (result_type, text)
    if t in FLOATS:
        return "(%s)((%s)(%s) %s (%s)(%s))" % (result_type, t, x, op, t, e)
    if op in "+-*":
        # wraps in t's width as the language does, where C's int arithmetic could overflow
        return "(%s)(%s)((u32)(%s)(%s) %s (u32)(%s)(%s))" % (result_type, t, t, x, op, t, e)
    return "(%s)(%s)((%s)(%s) %s (%s)(%s))" % (result_type, t, t, x, op, t, e)


def defined(op, t, place, x, e):
    """Whether C defines `x op e` computed in t and converted into the place's type."""
    if op in SHIFTS:
        return 0 < e < bits(place) and (op in ("<<", ">>") or place in INTS)
    if t in FLOATS:
        # operands a float holds exactly, and no division by 0
        if (op == "/" and e == 0) or abs(x) >= 1 << 22 or abs(e) >= 1 << 22:
            return False
        value = {"+": x + e, "-": x - e, "*": x * e, "/": x / e if e else 0}[op]
        if place in FLOATS:
            return abs(value) < 1 << 24  # printed as 64 times the value, an i32
        lo, hi = qzgen.RANGE[place]
        # converted into an integer type that holds it, far from the ends
        return lo + 1 < value < hi - 1 and abs(value) < 1 << 22
    a, b = qzgen.wrap(x, t), qzgen.wrap(e, t)
    if op in "/%":
        return b != 0 and not (qzgen.SIGNED[t] and a == qzgen.RANGE[t][0] and b == -1)
    return True
