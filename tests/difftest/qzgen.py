"""Random qz programs with C twins of the same meaning.

generate(seed) gives a Program: a qz text and a C text built side by side from one random
choice per construct. The statement lines of both are kept aligned (line i of the qz body is
line i of the C body), so the reducer can delete a statement, or a whole block, from both at
once.

The twin follows qz's typing, not C's: every qz expression has a qz type (a literal's type
follows its value, an arithmetic result is the widened type of its operands, a shift keeps its
left operand's type, a compound assignment computes in its target's type), and the C text of an
expression converts each operand to that type before the operator and the result after it, so
C's promotion of narrow operands to int never shows. An operator over written numbers (a
literal, a negated or complemented one, or such an operator nested) is folded by the value it
means and typed by that value as a literal is (`-128 << 4` is the i16 -2048, `-1 < 4294967295`
is true); the twin writes that value (see fold). A comparison of a signed with an unsigned
operand is made by value, save a negative written number against an unsigned operand, which is
its bit pattern (see compared_as). Signed overflow wraps (the twin is built
with -fwrapv); left shifts are done on the unsigned twin of the type; divisors are guarded
against zero and, for signed division, against -1; indices are reduced into range; nothing is
read before it is written.

Every program must fit the 6502 machine, or the run would not test that backend with it. main
stays small in the unbanked region: the statement groups are parts, functions main calls, each
in a code bank of its own. Each function's code is bounded to fit one 16 KB bank, and each
function's frame on the 256-byte hardware stack is bounded before its body is written, so the
functions it calls, and how deep a recursive one may go, are chosen to fit what is left of the
stack below it (see Shape and frame_bound).

One seed in NEAR_LIMITS_EVERY is generated near the machine's limits on purpose (see
near_limits): its call chains may fill the hardware stack, or its main grows to a large share of
the unbanked region. The 6502 may refuse such a program (a stack overflow, code that does not
fit); what it does run must still be right.
"""

import random

INT_TYPES = ["i8", "u8", "i16", "u16", "i32", "u32"]
MENDED_NUMBERS = "mended_numbers"
WIDTH = {"i8": 1, "u8": 1, "i16": 2, "u16": 2, "i32": 4, "u32": 4}
SIGNED = {"i8": True, "u8": False, "i16": True, "u16": False, "i32": True, "u32": False}
UNSIGNED_TWIN = {"i8": "u8", "u8": "u8", "i16": "u16", "u16": "u16", "i32": "u32", "u32": "u32"}
SIGNED_OF_WIDTH = {1: "i8", 2: "i16", 4: "i32"}
SMALLER = {"i8": "i8", "u8": "u8", "i16": "i8", "u16": "u8", "i32": "i16", "u32": "u16"}
MIN_OF = {"i8": -128, "i16": -32768, "i32": -2147483648}

C_PRELUDE = """#include <stdint.h>
#include <stdio.h>
typedef int8_t i8;
typedef uint8_t u8;
typedef int16_t i16;
typedef uint16_t u16;
typedef int32_t i32;
typedef uint32_t u32;
static void _putc(u8 c) { putchar(c); }
"""


def widen(a, b):
    """The result type of arithmetic on a and b (the integer rows of the language's table)."""
    if not SIGNED[a] and not SIGNED[b]:
        return a if WIDTH[a] >= WIDTH[b] else b
    return SIGNED_OF_WIDTH[max(WIDTH[a], WIDTH[b])]


def signed_holding(value):
    return "i8" if -128 <= value <= 127 else "i16" if -32768 <= value <= 32767 else "i32"


def mended_type(op, a, b):
    """The type an arithmetic or bit operator over the expressions a and b computes in where
    numbers mean what their operands hold. A comparison (boolean) is 0 or 1: two of them compute
    in i8, one with a written number in the signed type holding that number, one with a variable
    in the variable's type. A signed and an unsigned operand compute in the narrowest signed type
    holding both, a written number holding only its own value (`i8 y + 1` stays an i8), and a
    negative written number in & | ^ with an unsigned operand at least as wide is a mask in the
    unsigned type."""
    if a.boolean or b.boolean:
        if a.boolean and b.boolean:
            return "i8"
        n = b if a.boolean else a
        return signed_holding(n.written) if n.written is not None else n.t
    if SIGNED[a.t] == SIGNED[b.t]:
        return widen(a.t, b.t)
    u, sg = (b, a) if SIGNED[a.t] else (a, b)
    if op in ("&", "|", "^") and WIDTH[u.t] >= WIDTH[sg.t] and \
            any(e.written is not None and e.written < 0 for e in (a, b)):
        return u.t
    ra = (a.written, a.written) if a.written is not None else RANGE[a.t]
    rb = (b.written, b.written) if b.written is not None else RANGE[b.t]
    w = widen(a.t, b.t)
    for t in (w, "i16", "i32"):
        if WIDTH[t] >= WIDTH[w] and holds(t, *ra, *rb):
            return t
    return "i32"


def mixed_type(a, b):
    """The type arithmetic on a and b computes in where numbers mean what their operands hold: a
    signed and an unsigned operand compute in the narrowest signed type that holds both (i32 at
    most, for u32 with a signed operand)."""
    if SIGNED[a] == SIGNED[b]:
        return widen(a, b)
    for t in ("i16", "i32"):
        if WIDTH[t] >= max(WIDTH[a], WIDTH[b]) and holds(t, *RANGE[a], *RANGE[b]):
            return t
    return "i32"


RANGE = {t: (-(1 << (8 * WIDTH[t] - 1)), (1 << (8 * WIDTH[t] - 1)) - 1) if SIGNED[t] else (0, (1 << (8 * WIDTH[t])) - 1)
         for t in INT_TYPES}


def holds(t, *values):
    lo, hi = RANGE[t]
    return all(lo <= v <= hi for v in values)


ORDERING = ("<", ">", "<=", ">=")


def compared_as(op, a, b, mended=True):
    """How the language compares a and b, which are not both written numbers: (type, None), or
    (None, result) where a written number fixes it. A signed and an unsigned operand compare by
    value, in the narrowest of the widened type, i16 and i32 that holds both (a 32-bit pair has
    none and is compared in i32); a written number beyond the signed operand's type gives the
    result its value gives, and a negative one against an unsigned operand is its bit pattern for
    `==` and `!=`; for an ordering it is its value (before the mended rules, its bit pattern too)."""
    t = widen(a.t, b.t)
    if SIGNED[a.t] == SIGNED[b.t]:
        return t, None
    if (a.written is None) != (b.written is None):
        c = a.written if a.written is not None else b.written
        if c < 0 and mended and op in ORDERING:
            # by value: the unsigned operand lies above every negative number; == and != keep
            # comparing the bit pattern
            return None, fold_value(op, 0, c) if b.written is not None else fold_value(op, c, 0)
        if c < 0 or holds(t, c):
            return t, None
        # c lies beyond every value of the signed operand, 0 among them.
        return None, fold_value(op, c, 0) if a.written is not None else fold_value(op, 0, c)
    for candidate in (t, "i16", "i32"):
        if holds(candidate, *RANGE[a.t], *RANGE[b.t]):
            return candidate, None
    return t, None


def literal_type(value):
    if value >= 0:
        return "u8" if value <= 255 else "u16" if value <= 65535 else "u32"
    return "i8" if value >= -128 else "i16" if value >= -32768 else "i32"


def wrap(value, t):
    bits = 8 * WIDTH[t]
    value &= (1 << bits) - 1
    if SIGNED[t] and value >= 1 << (bits - 1):
        value -= 1 << bits
    return value


def wrap64(value):
    value &= (1 << 64) - 1
    return value - (1 << 64) if value >= 1 << 63 else value


def c_div(a, b):
    """a / b as C divides integers: cut toward zero."""
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q


def c_binary(op, a, b):
    """a op b as C computes it on integers wide enough for the result: a division cut toward
    zero, a remainder of the dividend's sign, a right shift keeping the sign, a comparison 0 or 1."""
    if op == "+":
        return a + b
    if op == "-":
        return a - b
    if op == "*":
        return a * b
    if op == "/":
        return c_div(a, b)
    if op == "%":
        return a - b * c_div(a, b)
    if op == "&":
        return a & b
    if op == "|":
        return a | b
    if op == "^":
        return a ^ b
    if op == "<<":
        return a << b
    if op == ">>":
        return a >> b
    return int({"==": a == b, "!=": a != b, "<": a < b, ">": a > b, "<=": a <= b, ">=": a >= b}[op])


def fold_value(op, a, b):
    """a op b as the compiler folds written numbers: in 64-bit two's complement, a right shift
    keeping the sign, a division truncating; comparisons give 0 or 1."""
    if op in ("<", ">", "<=", ">=", "==", "!="):
        return int({"<": a < b, ">": a > b, "<=": a <= b, ">=": a >= b, "==": a == b, "!=": a != b}[op])
    if op == "/":
        q = abs(a) // abs(b)
        return wrap64(q if (a < 0) == (b < 0) else -q)
    if op == "%":
        r = abs(a) % abs(b)
        return r if a >= 0 else -r
    if op == "<<":
        return wrap64(a << (b & 63))
    if op == ">>":
        return a >> (b & 63)
    return wrap64({"+": a + b, "-": a - b, "*": a * b, "&": a & b, "|": a | b, "^": a ^ b}[op])


class Expr:
    """qz text, C text, qz type; literal marks a non-negative written number, written holds the
    value the compiler gives a written number or an operator folded over written numbers."""


    def __init__(self, qz, c, t, literal=False, written=None, complement=False, boolean=False):
        self.qz, self.c, self.t, self.literal, self.written = qz, c, t, literal, written
        # complement: `~` of an unsigned value narrower than 32 bits, whose C text is the
        # complement of the value widened to i32, so that converted to any wider type it is the
        # complement of the widened value; boolean: a comparison used as a number (0 or 1, i8)
        self.complement, self.boolean = complement, boolean


class Var:
    """A named scalar place: a local, a parameter or a global."""

    def __init__(self, name, t, writable=True, pinned=False, local=False):
        self.name, self.t, self.writable, self.pinned = name, t, writable, pinned
        self.local = local


class Arr:
    def __init__(self, name, t, n):
        self.name, self.t, self.n = name, t, n


class Struct:
    def __init__(self, name, fields):
        self.name, self.fields = name, fields  # fields: list of (name, type or Struct)

    def leaves(self, prefix=""):
        """Every scalar field as (access path, type)."""
        out = []
        for name, t in self.fields:
            if isinstance(t, Struct):
                out += t.leaves(prefix + name + ".")
            else:
                out.append((prefix + name, t))
        return out

    def width(self):
        return sum(t.width() if isinstance(t, Struct) else WIDTH[t] for _, t in self.fields)


class Func:
    def __init__(self, name, params, ret, shape):
        self.name, self.params, self.ret = name, params, ret  # params: list of (name, kind, type)
        self.shape = shape
        self.cost = 0  # bytes of hardware stack one activation takes at most
        self.callee_chain = 0  # the most the calls it makes take below its frame
        self.max_depth = 0  # for a recursive function, the deepest call any caller may make
        self.start = self.end = 0  # its lines in the program's body

    def chain(self, depth=0):
        """The stack a call takes, with everything it calls (depth levels of recursion below it)."""
        return self.cost * (depth + 1) + self.callee_chain

    def deepest_within(self, room):
        """The deepest recursion a call may ask for when room bytes are left, or None."""
        if self.chain(0) > room:
            return None
        if "depth" not in [p[0] for p in self.params]:
            return 0
        return min(self.max_depth, (room - self.callee_chain) // self.cost - 1)


class Program:
    def __init__(self, seed, qz_head, c_head, body, funcs, near_limits=None):
        self.seed = seed
        self.near_limits = near_limits  # None, or which limit it goes near: "stack" or "main"
        self.qz_head, self.c_head = qz_head, c_head
        self.body = body  # list of (qz line, C line)
        self.funcs = funcs  # every generated function, main last

    def render(self, body=None):
        body = self.body if body is None else body
        qz = self.qz_head + "".join(q + "\n" for q, _ in body)
        c = self.c_head + "".join(c + "\n" for _, c in body)
        return qz, c


class Shape:
    """What one kind of function may hold. Each function draws its own bounds from the choices:
    the bytes of declared locals, the depth of its expressions and the most argument bytes of a
    call it makes bound its frame on the hardware stack before a line of it is written, so the
    callees it may use are known; the code it may hold (in characters of qz text, about 6.5
    bytes of 6502 code each) keeps it inside one 16 KB code bank, or main inside the unbanked
    region it shares with the runtime."""

    def __init__(self, kind, local_bytes, expr_depth, call_bytes, code_chars, statements, temporaries):
        self.kind, self.local_bytes, self.expr_depth, self.call_bytes = kind, local_bytes, expr_depth, call_bytes
        self.code_chars, self.statements, self.temporaries = code_chars, statements, temporaries


class Bounds:
    def __init__(self, shape, local_bytes, expr_depth, call_bytes):
        self.local_bytes, self.expr_depth, self.call_bytes = local_bytes, expr_depth, call_bytes
        self.expr_limit = EXPR_LIMIT[expr_depth]
        self.temporaries = shape.temporaries[expr_depth]


# main stays small: the statement groups it used to hold are parts, functions of their own that
# main calls, each placed in a code bank. Some functions draw large frames (many locals, deep
# expressions, calls of seven arguments) and so call only short chains; others draw small ones
# and reach deep. Recursive functions keep small frames so recursion can go deep; a lean one
# is small enough to recurse through most of the stack.
#
# The hardware stack is 256 bytes. A call takes its arguments, the return address, two bytes a
# cross-bank call keeps, the 7 bytes the prologue reserves and the frame. The frame holds a copy
# of each parameter, the locals, the arguments of a call while they are worked out, and the
# temporaries of expressions and statements (the code keeps intermediate values, and a pointer
# to each global it reads, in frame bytes): measured on the frames of generated programs, the
# temporaries take at most the last argument of Shape, by expression depth, beyond the rest,
# and CALL_OVERHEAD keeps 4 bytes more for what a larger sample may show. Each shape's
# temporaries lie at least 8 bytes above the most measured on 2400 frames of fresh seeds (a
# recursive frame once came within 2 bytes of a tighter bound). Call chains from
# main, main included, stay within STACK_BUDGET; the 36 bytes left hold the harness's call of
# main and the deepest runtime call below a function (mix: its argument, return address, bank
# bytes, prologue and a 19-byte frame, then its multiplication).
STACK_BUDGET = 220
CALL_OVERHEAD = 2 + 2 + 7 + 4
BIG_TEMPORARIES = {1: 30, 2: 32, 3: 36}
MAIN = Shape("main", (4, 8), (1,), (8, 24, 24), 500, (1, 3), BIG_TEMPORARIES)
PART = Shape("part", (0, 12, 24, 40), (1, 2, 3, 3), (8, 16, 28), 1800, (3, 6), BIG_TEMPORARIES)
PLAIN = Shape("plain", (4, 12, 24, 40), (1, 2, 3, 3), (0, 8, 16, 28), 1800, (2, 8), BIG_TEMPORARIES)
RECURSIVE = Shape("recursive", (8, 12), (1, 2), (0, 8), 1000, (1, 4), {1: 26, 2: 30})
LEAN = Shape("lean", (0,), (0,), (0,), 300, (0, 1), {0: 20})
EXPR_LIMIT = {0: 40, 1: 100, 2: 200, 3: 400}
NEST_RESERVE = 500
MAX_RECURSION = 12

# Near the limits: call chains from main are bounded by one of NEAR_STACK_BUDGETS, main calls
# each recursive function as deep as that allows, and recursion may go as deep as the room
# allows; or main holds a few thousand characters of statements, against the unbanked region it
# shares with the runtime and the data. The frame bounds are pessimistic (measured: about twice
# what the deepest chains take), so the budgets lie beyond the stack's 256 bytes. Measured on
# 22 programs of the stack kind, 7 overflowed and the rest ran; of 9 mains, those of 3490
# characters and more did not fit, nor one of 3289, and the rest (2617 to 3344) ran.
NEAR_LIMITS_EVERY = 10
NEAR_STACK_BUDGETS = (384, 448, 512, 576)
NEAR_RECURSION = 60
NEAR_MAIN_CHARS = (2000, 3000, 4000)


def near_limits(seed):
    """Whether the seed's program goes near the 6502's limits: one seed in NEAR_LIMITS_EVERY. The
    other seeds' programs do not depend on this share."""
    return seed % NEAR_LIMITS_EVERY == 0


def argument_bytes(params):
    return sum(WIDTH[t] if kind == "val" else 3 for _, kind, t in params)


def frame_bound(params, local_bytes, call_bytes, temporaries):
    return CALL_OVERHEAD + 2 * argument_bytes(params) + local_bytes + call_bytes + temporaries


class Generator:
    def __init__(self, seed, avoid=()):
        self.avoid = set(avoid)
        # The twins model the rules by which numbers mean what their operands hold (mixed
        # signedness, `-` and `~` of unsigned values, comparisons as numbers, ordering against
        # written negative numbers, written numbers shifted by a variable count into a wider
        # target); the avoid tag MENDED_NUMBERS keeps the rules before them and their programs.
        self.mended = MENDED_NUMBERS not in self.avoid
        self.shape, self.local_bytes, self.code_chars = PLAIN, 0, 0
        self.bounds = Bounds(PLAIN, 40, 3, 28)
        self.rng = random.Random(seed)
        self.seed = seed
        self.stack_budget, self.max_recursion, self.main_shape = STACK_BUDGET, MAX_RECURSION, MAIN
        self.near = None
        if near_limits(seed):
            # drawn from a generator of its own: the program's own draws start as for any seed
            near = random.Random(-seed)
            self.near = near.choice(["stack", "main"])
            if self.near == "stack":
                self.stack_budget, self.max_recursion = near.choice(NEAR_STACK_BUDGETS), NEAR_RECURSION
            else:
                self.main_shape = Shape("main", MAIN.local_bytes, MAIN.expr_depth, MAIN.call_bytes,
                                        near.choice(NEAR_MAIN_CHARS), (60, 160), BIG_TEMPORARIES)
        self.counter = 0
        self.body = []
        self.indent = 0

    # -- small helpers ----------------------------------------------------------------------

    def fresh(self, prefix):
        self.counter += 1
        return "%s%d" % (prefix, self.counter)

    def chance(self, p):
        return self.rng.random() < p

    def emit(self, qz, c=None):
        pad = "    " * self.indent
        self.body.append((pad + qz, pad + (qz if c is None else c)))
        self.code_chars += len(qz)

    def code_left(self, reserve=0):
        return self.code_chars + reserve < self.shape.code_chars

    def pick_type(self):
        return self.rng.choice(INT_TYPES)

    def value_for(self, t):
        """An interesting value of type t."""
        bits = 8 * WIDTH[t]
        lo = MIN_OF[t] if SIGNED[t] else 0
        hi = (1 << (bits - 1)) - 1 if SIGNED[t] else (1 << bits) - 1
        r = self.rng.random()
        if r < 0.25:
            return self.rng.choice([lo, hi, 0, 1, lo + 1, hi - 1, -1 if SIGNED[t] else 2])
        if r < 0.6:
            return self.rng.randint(max(lo, -20), min(hi, 20))
        return self.rng.randint(lo, hi)

    def literal(self, value):
        """A literal written as the language reads it: a minus in front is a unary negation."""
        if value >= 0:
            t = literal_type(value)
            return Expr(str(value), "((%s)%dU)" % (t, value) if t == "u32" else "((%s)%d)" % (t, value), t, True,
                        value)
        return Expr("-%d" % -value, self.folded_c(value), literal_type(value), written=value)

    @staticmethod
    def folded_c(value):
        """The C text of a folded value, typed by its value and held in that type."""
        t = literal_type(value)
        return "((%s)(%dLL))" % (t, wrap(value, t))

    def fold(self, qz, value):
        """An operator over written numbers: the value it means, typed and held as the compiler
        holds it (within 32 bits)."""
        t = literal_type(value)
        return Expr(qz, self.folded_c(value), t, written=wrap(value, t))

    def cast(self, e, t):
        e = self.settled(e)
        return Expr("(%s)(%s)" % (t, e.qz), "((%s)(%s))" % (t, e.c), t)

    def arith(self, op, a, b):
        """The type an operator on the expressions a and b computes in."""
        return mended_type(op, a, b) if self.mended else widen(a.t, b.t)

    @staticmethod
    def settled(e):
        """A complement as a value of its own type: `(~x + 0)` is the complement in x's type, so
        that no reader wonders whether a cast, a negation or an operand of its own width widens
        the value before or after complementing it."""
        if not e.complement:
            return e
        return Expr("(%s + 0)" % e.qz, "((%s)((%s)%s + 0))" % (e.t, e.t, e.c), e.t)

    def numeric(self, e, other):
        """A comparison meeting a u32 operand is cast to u32 first: no signed type holds both."""
        return self.cast(e, "u32") if e.boolean and other.t == "u32" else e

    # -- expressions (free of side effects, so the order C evaluates them in never matters) -----

    def leaf(self, scope):
        r = self.rng.random()
        if r < 0.55 and scope.scalars:
            v = self.rng.choice(scope.scalars)
            return Expr(v.name, v.name, v.t)
        if r < 0.7 and scope.arrays:
            a = self.rng.choice(scope.arrays)
            idx = self.index_expr(scope, a.n)
            return Expr("%s[%s]" % (a.name, idx.qz), "%s[%s]" % (a.name, idx.c), a.t)
        if r < 0.8 and scope.struct_leaves:
            path_qz, path_c, t = self.rng.choice(scope.struct_leaves)
            return Expr(path_qz, path_c, t)
        if r < 0.85 and scope.pointers:
            name, t = self.rng.choice(scope.pointers)
            return Expr("@%s" % name, "(*%s)" % name, t)
        return self.literal(self.value_for(self.pick_type()))

    def index_expr(self, scope, n):
        """A u8 or u16 index below n: a loop counter already in range, or any value reduced."""
        loops = [v for v in scope.loop_counters if v[1] <= n]
        if loops and self.chance(0.4):
            name = self.rng.choice(loops)[0]
            return Expr(name, name, "u8")
        t = self.rng.choice(["u8", "u16"])
        inner = self.cast(self.expr(scope, self.inner_depth()), t)
        return Expr("(%s %% %d)" % (inner.qz, n), "((%s)(%s %% %d))" % (t, inner.c, n), t)

    def binary(self, op, a, b):
        if a.written is not None and b.written is not None:
            return self.fold("(%s %s %s)" % (a.qz, op, b.qz), fold_value(op, a.written, b.written))
        a, b = self.numeric(a, b), self.numeric(b, a)
        # a complement widened into a wider operand is the complement of the widened value
        if WIDTH[b.t] <= WIDTH[a.t]:
            a = self.settled(a)
        if WIDTH[a.t] <= WIDTH[b.t]:
            b = self.settled(b)
        t = self.arith(op, a, b)
        # `&`, `|` and `^` of two truths are a truth
        truth = self.mended and a.boolean and b.boolean and op in ("&", "|", "^")
        return Expr("(%s %s %s)" % (a.qz, op, b.qz), "((%s)((%s)%s %s (%s)%s))" % (t, t, a.c, op, t, b.c), t,
                    boolean=truth)

    def guarded_divisor(self, a, b):
        """b, replaced by 7 where its value in the division's type is 0 (or -1 when signed)."""
        b = self.settled(self.numeric(b, a))
        # the guard `(c ? 7 : b)` is no written number: b's type, or i8 (holding 7) for a truth
        guard = Expr("", "", "i8" if self.mended and b.boolean else b.t)
        t = self.arith("/", self.numeric(a, b), guard)
        conv = "(%s)(%s)" % (t, b.qz)
        cond_qz = "(%s == 0)" % conv
        cond_c = "(((%s)(%s)) == 0)" % (t, b.c)
        if SIGNED[t]:
            cond_qz = "(%s || (%s == -1))" % (cond_qz, conv)
            cond_c = "(%s || (((%s)(%s)) == (%s)-1))" % (cond_c, t, b.c, t)
        # The guard keeps b's own type (7 widened with any integer type gives that type).
        return Expr("(%s ? 7 : %s)" % (cond_qz, b.qz), "((%s)(%s ? 7 : %s))" % (guard.t, cond_c, b.c), guard.t)

    @staticmethod
    def shift_c(op, ac, t, cc):
        if op == "<<":  # on the unsigned twin, where C leaves no shift undefined
            return "((%s)((%s)%s << %s))" % (t, UNSIGNED_TWIN[t], ac, cc)
        return "((%s)((%s)%s >> %s))" % (t, t, ac, cc)

    def shift(self, op, a, scope):
        """a shifted by a u8 count below its width; the result keeps a's type."""
        if a.literal or a.boolean:
            # a literal shifted by a literal would be typed by its value; a comparison is shifted
            # as the u8 it is cast to
            a = self.cast(a, "u8" if a.boolean else a.t)
        cq, cc = self.shift_count(scope, a.t)
        if a.written is not None and cq.isdigit():
            return self.fold("(%s %s %s)" % (a.qz, op, cq), fold_value(op, a.written, int(cq)))
        if self.mended and a.written is not None and op == "<<":
            # a written number shifted by a variable computes in what receives it; the forms
            # family tries those receivers, here the number is cast to its own type
            a = self.cast(a, a.t)
        return Expr("(%s %s %s)" % (a.qz, op, cq), self.shift_c(op, a.c, a.t, cc), a.t)

    def expr(self, scope, depth):
        if depth <= 0 or self.chance(0.3):
            return self.leaf(scope)
        r = self.rng.random()
        if r < 0.45:
            a, b = self.expr(scope, depth - 1), self.expr(scope, depth - 1)
            if a.literal and b.literal:
                a = self.cast(a, a.t)  # two literals would be typed by their folded value
            op = self.rng.choice(["+", "-", "*", "&", "|", "^", "/", "%", "+", "-"])
            if op in "/%":
                b = self.guarded_divisor(a, b)
            return self.binary(op, a, b)
        if r < 0.55:
            return self.shift(self.rng.choice(["<<", ">>"]), self.expr(scope, depth - 1), scope)
        if r < 0.68:
            return self.cast(self.expr(scope, depth - 1), self.pick_type())
        if r < 0.76:
            a = self.expr(scope, depth - 1)
            if a.literal:
                a = self.cast(a, a.t)
            op = self.rng.choice(["-", "~"])
            # the operand in parentheses: a minus before a negative literal would read as --
            if a.written is not None:
                return self.fold("(%s(%s))" % (op, a.qz), -a.written if op == "-" else ~a.written)
            if self.mended and not SIGNED[a.t]:
                return self.unsigned_unary(op, self.settled(a))
            return Expr("(%s(%s))" % (op, a.qz), "((%s)(%s(%s)%s))" % (a.t, op, a.t, a.c), a.t)
        if r < 0.88:
            cond = self.cond(scope, depth - 1)
            a, b = self.expr(scope, depth - 1), self.expr(scope, depth - 1)
            a, b = self.settled(self.numeric(a, b)), self.settled(self.numeric(b, a))
            t = self.arith("+", a, b)
            return Expr("(%s ? %s : %s)" % (cond.qz, a.qz, b.qz),
                        "((%s)(%s ? (%s)%s : (%s)%s))" % (t, cond.c, t, a.c, t, b.c), t,
                        boolean=self.mended and a.boolean and b.boolean)
        if r < 0.92 and "cmp_value" not in self.avoid:
            # A comparison used as a number: 0 or 1, of the widened type of its operands.
            cmp = self.comparison(scope, depth - 1)
            if self.mended and cmp.written is None:
                # a comparison is a bool; meeting arithmetic it is 0 or 1 in a signed type
                return Expr(cmp.qz, "((i8)%s)" % cmp.c, "i8", boolean=True)
            return Expr(cmp.qz, "((%s)%s)" % (cmp.t, cmp.c), cmp.t, written=cmp.written)
        return self.leaf(scope)

    def unsigned_unary(self, op, a):
        """`-x` holds the negative value in a signed type (i16 for u8, i32 for u16; a u32 is
        complemented instead); `~x` keeps x's type, its C text the complement of the widened value."""
        if op == "-" and a.t != "u32":
            t = "i16" if a.t == "u8" else "i32"
            return Expr("(-(%s))" % a.qz, "((%s)(-(%s)(%s)%s))" % (t, t, a.t, a.c), t)
        if a.t == "u32":
            return Expr("(~(%s))" % a.qz, "((u32)(~(u32)%s))" % a.c, a.t)
        return Expr("(~(%s))" % a.qz, "((i32)~(i32)(%s)%s)" % (a.t, a.c), a.t, complement=True)

    def comparison(self, scope, depth):
        a, b = self.expr(scope, depth), self.expr(scope, depth)
        if self.mended and self.chance(0.15):
            # an ordering against a written negative number
            b = self.literal(-self.rng.choice([1, 2, 10, 100, 128, 200, 1000, 40000]))
        if a.literal and b.literal:
            a = self.cast(a, a.t)
        return self.comparison_of(self.rng.choice(["<", ">", "<=", ">=", "==", "!="]), a, b)

    def comparison_of(self, op, a, b):
        if a.written is not None and b.written is not None:
            return self.fold("(%s %s %s)" % (a.qz, op, b.qz), fold_value(op, a.written, b.written))
        a, b = self.settled(self.numeric(a, b)), self.settled(self.numeric(b, a))
        t, fixed = compared_as(op, a, b, self.mended)
        if fixed is not None:
            return Expr("(%s %s %s)" % (a.qz, op, b.qz), "(%d)" % fixed, widen(a.t, b.t))
        return Expr("(%s %s %s)" % (a.qz, op, b.qz), "((%s)%s %s (%s)%s)" % (t, a.c, op, t, b.c), widen(a.t, b.t))

    def cond(self, scope, depth):
        r = self.rng.random()
        if r < 0.6 or depth <= 0:
            return self.comparison(scope, max(depth, 0))
        if r < 0.8:
            op = self.rng.choice(["&&", "||"])
            a, b = self.cond(scope, depth - 1), self.cond(scope, depth - 1)
            return Expr("(%s %s %s)" % (a.qz, op, b.qz), "(%s %s %s)" % (a.c, op, b.c), "u8")
        if r < 0.9:
            a = self.cond(scope, depth - 1)
            return Expr("(!%s)" % a.qz, "(!%s)" % a.c, "u8")
        e = self.expr(scope, depth)
        e = self.settled(e)
        return Expr("(%s != 0)" % e.qz, "(%s != 0)" % e.c, "u8")

    def inner_depth(self):
        """The depth of an index or a shift count: one level, or none where the function's
        expressions are leaves."""
        return min(1, self.bounds.expr_depth)

    def sized(self, make, depth):
        """A tree from make(depth) no longer than the function's limit. A guarded divisor repeats
        its operand and an index nests an expression, so a few trees of a given depth are much
        larger than the rest; those are drawn again, then built one level shallower."""
        depth = min(depth, self.bounds.expr_depth)
        while True:
            for _ in range(3):
                e = make(depth)
                if len(e.qz) <= self.bounds.expr_limit or depth <= 0:
                    return e
            depth -= 1

    def sized_expr(self, scope, depth):
        return self.sized(lambda d: self.expr(scope, d), depth)

    def sized_cond(self, scope, depth):
        return self.sized(lambda d: self.cond(scope, d), depth)

    # -- places and statements --------------------------------------------------------------

    def place(self, scope):
        """A writable scalar place: (qz text, C text, type, may be incremented)."""
        options = []
        writable = [v for v in scope.scalars if v.writable]
        if writable:
            options += [("var", v) for v in writable] * 3
        options += [("arr", a) for a in scope.arrays]
        options += [("field", f) for f in scope.struct_leaves]
        options += [("ptr", p) for p in scope.pointers]
        kind, what = self.rng.choice(options)
        if kind == "var":
            return what.name, what.name, what.t, True
        if kind == "arr":
            k = self.rng.randrange(what.n)
            idx = self.within_limit(lambda: self.index_expr(scope, what.n), Expr(str(k), str(k), "u8"))
            return "%s[%s]" % (what.name, idx.qz), "%s[%s]" % (what.name, idx.c), what.t, True
        if kind == "field":
            return what[0], what[1], what[2], True
        return "@%s" % what[0], "(*%s)" % what[0], what[1], False

    def shift_count(self, scope, t):
        """A u8 count below t's width: a literal, or any value masked."""
        bits = 8 * WIDTH[t]
        if self.chance(0.5):
            count = self.rng.randrange(bits)
            return str(count), str(count)
        count = self.rng.randrange(bits)
        inner = self.within_limit(lambda: self.cast(self.expr(scope, self.inner_depth()), "u8"),
                                  Expr(str(count), str(count), "u8"))
        return "(%s & %d)" % (inner.qz, bits - 1), "((u8)(%s & %d))" % (inner.c, bits - 1)

    def within_limit(self, make, fallback):
        """make() no longer than the function's expression limit, else fallback. An index or a
        count nests expressions of its own (an index within an index, without end), and one a
        statement makes outside a sized tree would otherwise be bounded by nothing."""
        for _ in range(3):
            e = make()
            if len(e.qz) <= self.bounds.expr_limit:
                return e
        return fallback

    def assign(self, scope):
        pq, pc, t, incrementable = self.place(scope)
        r = self.rng.random()
        if r < 0.45:
            e = self.sized_expr(scope, 3)
            self.emit("%s = %s;" % (pq, e.qz), "%s = (%s)(%s);" % (pc, t, e.c))
        elif r < 0.85:
            op = self.rng.choice(["+", "-", "*", "&", "|", "^", "/", "%", "<<", ">>"])
            if op in ("<<", ">>"):
                cq, cc = self.shift_count(scope, t)
                self.emit("%s %s= %s;" % (pq, op, cq), "%s = %s;" % (pc, self.shift_c(op, pc, t, cc)))
                return
            if op in "/%" and self.mended:
                # `x /= e` is `x = x / e`: the division runs in the type of the operator written
                # out (a type holding both operands), and only its result is cut to the place's;
                # the guard repeats the divisor, so the guarded whole is kept to the limit
                place = Expr(pq, pc, t)
                e = self.sized(lambda d: self.guarded_divisor(place, self.expr(scope, d)), 2)
                self.emit("%s %s= %s;" % (pq, op, e.qz), "%s = (%s)%s;" % (pc, t, self.binary(op, place, e).c))
                return
            if op in "/%":
                # before the mended rules: the compound operation runs in the target's type
                e = self.sized(lambda d: self.guarded_compound(t, self.expr(scope, d)), 2)
            else:
                e = self.sized_expr(scope, 2)
            self.emit("%s %s= %s;" % (pq, op, e.qz),
                      "%s = (%s)((%s)%s %s (%s)%s);" % (pc, t, t, pc, op, t, e.c))
        elif incrementable and (pq.find(".") < 0 or "field_incdec" not in self.avoid):
            op = self.rng.choice(["++", "--"])
            form = "%s%s;" % (pq, op) if self.chance(0.5) else "%s%s;" % (op, pq)
            self.emit(form, "%s = (%s)(%s %s 1);" % (pc, t, pc, op[0]))
        else:
            e = self.sized_expr(scope, 2)
            self.emit("%s = %s;" % (pq, e.qz), "%s = (%s)(%s);" % (pc, t, e.c))

    def guarded_compound(self, t, e):
        """A divisor for a compound division in type t: guarded on its value converted to t."""
        e = self.settled(e)
        conv_q, conv_c = "(%s)(%s)" % (t, e.qz), "((%s)(%s))" % (t, e.c)
        cq, cc = "(%s == 0)" % conv_q, "(%s == 0)" % conv_c
        if SIGNED[t]:
            cq, cc = "(%s || (%s == -1))" % (cq, conv_q), "(%s || (%s == (%s)-1))" % (cc, conv_c, t)
        return Expr("(%s ? 7 : %s)" % (cq, e.qz), "((%s)(%s ? 7 : %s))" % (e.t, cc, e.c), e.t)

    def postfix_value(self, scope):
        """y = x++ (or --x): the place changes, y takes the old or the new value."""
        writable = [v for v in scope.scalars if v.writable]
        if len(writable) < 2:
            return self.assign(scope)
        x, y = self.rng.sample(writable, 2)
        op = self.rng.choice(["++", "--"])
        if self.chance(0.5):
            self.emit("%s = %s%s;" % (y.name, x.name, op),
                      "%s = (%s)%s; %s = (%s)(%s %s 1);" % (y.name, y.t, x.name, x.name, x.t, x.name, op[0]))
        else:
            self.emit("%s = %s%s;" % (y.name, op, x.name),
                      "%s = (%s)(%s %s 1); %s = (%s)%s;" % (x.name, x.t, x.name, op[0], y.name, y.t, x.name))

    def mix(self, e):
        self.emit("mix(%s);" % e.qz, "mix((u32)(%s));" % e.c)

    def statement(self, scope, depth):
        r = self.rng.random()
        if r < 0.14:
            return self.declare(scope)
        if r < 0.42:
            return self.assign(scope)
        if r < 0.47:
            return self.postfix_value(scope)
        if r < 0.57:
            return self.mix(self.sized_expr(scope, 3))
        nest = depth > 0 and self.code_left(NEST_RESERVE)  # a nested block holds a few statements at least
        if r < 0.64 and nest:
            return self.if_statement(scope, depth)
        if r < 0.71 and nest:
            return self.loop(scope, depth)
        if r < 0.86 and scope.callees:
            return self.call(scope)
        if r < 0.9 and scope.in_loop:
            kw = self.rng.choice(["break", "continue"])
            c = self.sized_cond(scope, 1)
            self.emit("if %s {" % self.paren(c.qz), "if %s {" % self.paren(c.c))
            self.indent += 1
            self.emit(kw + ";")
            self.indent -= 1
            return self.emit("}")
        return self.assign(scope)

    @staticmethod
    def paren(text):
        return text if text.startswith("(") and text.endswith(")") else "(%s)" % text

    def block(self, scope, depth, count, in_loop=None):
        inner = scope.child(in_loop)
        self.indent += 1
        for k in range(count):
            if k > 0 and not self.code_left():
                break
            self.statement(inner, depth - 1)
        self.indent -= 1

    def if_statement(self, scope, depth):
        c = self.sized_cond(scope, 2)
        self.emit("if %s {" % self.paren(c.qz), "if %s {" % self.paren(c.c))
        self.block(scope, depth, self.rng.randint(1, 3))
        if self.chance(0.5):
            self.emit("} else {")
            self.block(scope, depth, self.rng.randint(1, 3))
        self.emit("}")

    def loop(self, scope, depth):
        if self.local_bytes + 1 > self.bounds.local_bytes:
            return self.assign(scope)
        self.local_bytes += 1  # the counter
        n = self.rng.randint(1, 6)
        i = self.fresh("k")
        if self.chance(0.5):
            inner_scope = scope.with_counter(i, n)
            self.emit("for (u8 %s = 0; %s < %d; %s++) {" % (i, i, n, i))
            self.block(inner_scope, depth, self.rng.randint(1, 4), in_loop=True)
            self.emit("}")
        else:
            # The counter steps first, so a continue never skips it; it runs 1 to n.
            self.emit("u8 %s = 0;" % i)
            self.emit("while (%s < %d) {" % (i, n))
            self.indent += 1
            self.emit("%s++;" % i, "%s = (u8)(%s + 1);" % (i, i))
            self.indent -= 1
            self.block(scope.with_counter(i, n + 1), depth, self.rng.randint(1, 4), in_loop=True)
            self.emit("}")

    def declare(self, scope):
        r = self.rng.random()
        room = self.bounds.local_bytes - self.local_bytes
        st = self.rng.choice(self.structs)
        simple = not self.code_left(NEST_RESERVE)  # a struct is one statement for each field
        if r < 0.6 or (r < 0.8 and room < 8) or (r >= 0.8 and (st.width() > room or simple)):
            t = self.pick_type()
            if WIDTH[t] > room:
                return self.assign(scope)
            self.declare_scalar(scope, t)
        elif r < 0.8:
            t = self.pick_type()
            n = self.rng.randint(2, 5)
            while n * WIDTH[t] > room:
                t = SMALLER[t]
            name = self.fresh("a")
            values = [self.value_for(t) for _ in range(n)]
            self.emit("%s %s[%d] = {%s};" % (t, name, n, ", ".join(str(v) for v in values)),
                      "%s %s[%d] = {%s};" % (t, name, n, ", ".join(self.c_const(v, t) for v in values)))
            scope.arrays.append(Arr(name, t, n))
            self.local_bytes += n * WIDTH[t]
        else:
            name = self.fresh("s")
            self.emit("%s %s;" % (st.name, name), "%s %s;" % (st.name, name))
            for path, t in st.leaves():
                e = self.sized_expr(scope, 2)
                self.emit("%s.%s = %s;" % (name, path, e.qz), "%s.%s = (%s)(%s);" % (name, path, t, e.c))
            scope.add_struct(name, st)
            self.local_bytes += st.width()

    def wide_shift(self, scope, t):
        """A written number shifted left by a variable count, received by a wider t: it computes
        in t, as it would with a written count (`u16 m = 1 << k;` with k = 10 is 1024)."""
        bits = 8 * WIDTH[t]
        number = self.rng.choice([1, 3, 5, 7, 0x81, 0xFF])
        count = self.within_limit(lambda: self.cast(self.expr(scope, self.inner_depth()), "u8"),
                                  Expr("k", "k", "u8"))
        if count.qz == "k":  # no expression short enough: a count of its own
            count = self.cast(self.literal(self.rng.randrange(bits)), "u8")
        return Expr("(%d << (%s & %d))" % (number, count.qz, bits - 1),
                    "((%s)((%s)%d << (u8)(%s & %d)))" % (t, UNSIGNED_TWIN[t], number, count.c, bits - 1), t)

    def declare_scalar(self, scope, t):
        """A new local of type t with a value; its name."""
        name = self.fresh("v")
        if self.mended and WIDTH[t] > 1 and self.chance(0.15):
            e = self.wide_shift(scope, t)
        else:
            e = self.sized_expr(scope, 3)
        self.emit("%s %s = %s;" % (t, name, e.qz), "%s %s = (%s)(%s);" % (t, name, t, e.c))
        scope.scalars.append(Var(name, t))
        scope.addressable.append(Var(name, t, local=True))
        self.local_bytes += WIDTH[t]
        return name

    @staticmethod
    def c_const(v, t):
        return "(%s)%dLL" % (t, v)

    def argument(self, scope, kind, t):
        if kind == "val":
            e = self.sized_expr(scope, 2)
            return e.qz, "(%s)(%s)" % (t, e.c)
        if kind == "ptr":
            # the address of a local, a global, a struct field or an array element of type t, or
            # a pointer parameter passed on. The kind is drawn first: drawn from one list, the
            # many globals, fields and elements left a pointer to a local in a few programs only.
            kinds = [
                [("&%s" % v.name, "&%s" % v.name) for v in scope.addressable if v.t == t and v.local],
                [("&%s" % v.name, "&%s" % v.name) for v in scope.addressable if v.t == t and not v.local],
                [("&%s" % q, "&%s" % c) for q, c, ft in scope.struct_leaves if ft == t],
                [("&%s[%d]" % (a.name, k), "&%s[%d]" % (a.name, k))
                 for a in scope.arrays if a.t == t for k in range(a.n)],
                [(p, p) for p, pt in scope.pointers if pt == t],
            ]
            # Most calls that take a pointer are made where no local of its type is in reach
            # (from main, or a recursive function passing its own on): a local is often made
            # for the call, so what the callee writes through it is read back from a local.
            if not kinds[0] and WIDTH[t] <= self.bounds.local_bytes - self.local_bytes and self.chance(0.5):
                name = self.declare_scalar(scope, t)
                return "&" + name, "&" + name
            kinds = [options for options in kinds if options]
            return self.rng.choice(self.rng.choice(kinds)) if kinds else None
        # a struct pointer
        options = [("&%s" % name, "&%s" % name) for name, st in scope.struct_vars if st is t]
        options += [(name, name) for name, st in scope.struct_ptrs if st is t]
        return self.rng.choice(options) if options else None

    def call(self, scope, f=None, deepest_only=False):
        f = f or self.rng.choice(scope.callees)
        args = []
        for pname, kind, t in f.params:
            if pname == "depth":
                deepest = f.deepest_within(scope.room)
                d = deepest if deepest_only or self.chance(0.5) else self.rng.randint(0, deepest)
                args.append((str(d), str(d)))
                continue
            a = self.argument(scope, kind, t)
            if a is None:
                return self.assign(scope)
            args.append(a)
        self.call_args = max(self.call_args, argument_bytes(f.params))
        qz_args = ", ".join(a[0] for a in args)
        c_args = ", ".join(a[1] for a in args)
        writable = [v for v in scope.scalars if v.writable]
        if f.ret and writable and self.chance(0.7):
            v = self.rng.choice(writable)
            self.emit("%s = %s(%s);" % (v.name, f.name, qz_args),
                      "%s = (%s)%s(%s);" % (v.name, v.t, f.name, c_args))
        else:
            self.emit("%s(%s);" % (f.name, qz_args), "%s(%s);" % (f.name, c_args))

    # -- the program --------------------------------------------------------------------------

    def make_structs(self):
        self.structs = []
        inner = Struct("S1", [(self.fresh("f"), self.pick_type()) for _ in range(self.rng.randint(1, 3))])
        outer = Struct("S2", [(self.fresh("f"), self.pick_type()), (self.fresh("n"), inner)]
                       + [(self.fresh("f"), self.pick_type()) for _ in range(self.rng.randint(0, 2))])
        self.rng.shuffle(outer.fields)
        self.structs = [inner, outer]

    def struct_text(self, st, c):
        lines = ["struct %s {" % st.name] if not c else ["typedef struct %s {" % st.name]
        for name, t in st.fields:
            lines.append("    %s %s;" % (t.name if isinstance(t, Struct) else t, name))
        lines.append("}" if not c else "} %s;" % st.name)
        return "\n".join(lines) + "\n\n"

    def generate(self):
        rng = self.rng
        self.make_structs()
        globals_scope = Scope()
        qz_head = "// Generated by tests/difftest/qzgen.py, seed %d.\nvoid _putc(u8 c);\n\n" % self.seed
        c_head = "// C twin of the qz program of seed %d.\n" % self.seed + C_PRELUDE + "\n"
        for st in self.structs:
            qz_head += self.struct_text(st, False)
            c_head += self.struct_text(st, True)

        # globals with initialisers, a global array and a global struct (zeroed)
        gq, gc = "u32 ck = 5381;\n", "u32 ck = 5381;\n"
        for _ in range(rng.randint(2, 6)):
            t, name = self.pick_type(), self.fresh("g")
            v = self.value_for(t)
            if self.chance(0.1) and "global_cast" not in self.avoid:
                lt = self.pick_type()
                lit = self.literal(v)
                gq += "%s %s = (%s)%s;\n" % (t, name, lt, lit.qz)
                gc += "%s %s = (%s)(%s)(%s);\n" % (t, name, t, lt, lit.c)
            else:
                gq += "%s %s = %d;\n" % (t, name, v)
                gc += "%s %s = (%s)%dLL;\n" % (t, name, t, v)
            globals_scope.scalars.append(Var(name, t))
            globals_scope.addressable.append(Var(name, t))
        for _ in range(rng.randint(1, 2)):
            t, name, n = self.pick_type(), self.fresh("ga"), rng.randint(2, 6)
            values = [self.value_for(t) for _ in range(n)]
            gq += "%s %s[%d] = {%s};\n" % (t, name, n, ", ".join(str(v) for v in values))
            gc += "%s %s[%d] = {%s};\n" % (t, name, n, ", ".join(self.c_const(v, t) for v in values))
            globals_scope.arrays.append(Arr(name, t, n))
        gs = self.fresh("gs")
        gq += "S2 %s;\n\n" % gs
        gc += "S2 %s;\n\n" % gs
        globals_scope.add_struct(gs, self.structs[1])
        qz_head += gq
        c_head += gc

        helpers_qz = """void mix(u32 v) {
    ck = (ck * 33) ^ v;
}

void show() {
    u32 v = ck;
    u8 k = 0;
    while (k < 8) {
        u8 d = (u8)((v >> 28) & 15);
        _putc(d < 10 ? d + 48 : d + 87);
        v = v << 4;
        k++;
    }
    _putc(10);
}

"""
        helpers_c = """static void mix(u32 v) { ck = (ck * 33) ^ v; }
static void show(void) { printf("%08x\\n", (unsigned)ck); }

"""
        qz_head += helpers_qz
        c_head += helpers_c + "void qz_main(void);\nint main(void) { qz_main(); return 0; }\n\n"

        # main's frame is above every other one, so its bounds come first
        self.main_bounds = self.draw_bounds(self.main_shape)
        b = self.main_bounds
        self.main_bound = frame_bound([], b.local_bytes, b.call_bytes, b.temporaries)
        funcs = []
        for k in range(rng.randint(2, 6)):
            shape = PLAIN
            if k == 1 or self.chance(0.15):
                shape = LEAN if self.chance(0.4) else RECURSIVE
            funcs.append(self.function(funcs, globals_scope, shape))
        parts = [self.function(funcs, globals_scope, PART) for _ in range(rng.randint(1, 3))]
        funcs.append(self.main_function(funcs, parts, globals_scope))
        return Program(self.seed, qz_head, c_head, self.body, funcs[:-1] + parts + funcs[-1:], self.near)

    def make_params(self, shape):
        params = []
        most = 7
        if shape.kind in ("recursive", "lean"):
            params.append(("depth", "val", "u8"))
            most = 2 if shape.kind == "lean" else 5
        elif shape.kind == "part":
            return params
        fewest = 1 if shape.kind == "recursive" else 0
        count = self.rng.randint(fewest, most - len(params))
        for _ in range(count):
            r = self.rng.random()
            name = self.fresh("p")
            if r < 0.7:
                # a function of many parameters takes mostly narrow ones, so its frame (which
                # holds them twice) leaves room for callers with frames of their own
                t = self.pick_type()
                if count >= 5 and WIDTH[t] == 4 and self.chance(0.7):
                    t = SMALLER[t]
                params.append((name, "val", t))
            elif r < 0.88:
                params.append((name, "ptr", self.pick_type()))
            else:
                params.append((name, "sptr", self.rng.choice(self.structs)))
        return params

    def param_text(self, params, c):
        out = []
        for name, kind, t in params:
            if kind == "val":
                out.append("%s %s" % (t, name))
            elif kind == "ptr":
                out.append(("%s* %s" if c else "%s@ %s") % (t, name))
            else:
                out.append(("%s* %s" if c else "%s@ %s") % (t.name, name))
        return ", ".join(out) if out or not c else "void"

    def draw_bounds(self, shape):
        return Bounds(shape, *(self.rng.choice(c) for c in (shape.local_bytes, shape.expr_depth, shape.call_bytes)))

    def begin(self, shape, params, ret, globals_scope, funcs, room, bounds=None):
        """Starts a function body: its scope, and the callees whose deepest chain fits the room
        left below its own frame (which the shape bounds before a line of it is written)."""
        self.shape, self.local_bytes, self.code_chars, self.call_args = shape, 0, 0, 0
        self.bounds = bounds or self.draw_bounds(shape)
        if shape.kind == "recursive":
            self.bounds.call_bytes = max(self.bounds.call_bytes, argument_bytes(params))  # it calls itself
        if shape.kind == "lean":
            self.bounds.local_bytes = WIDTH[ret]
            self.bounds.call_bytes = argument_bytes(params)
        scope = globals_scope.function_scope(params)
        b = self.bounds
        scope.room = room - frame_bound(params, b.local_bytes, b.call_bytes, b.temporaries)
        scope.callees = [g for g in funcs if argument_bytes(g.params) <= self.bounds.call_bytes
                         and g.deepest_within(scope.room) is not None]
        return scope

    def statements(self, scope, depth):
        low, high = self.shape.statements
        for k in range(self.rng.randint(low, high)):
            if k > 0 and not self.code_left():
                break
            self.statement(scope, depth)

    def finish(self, f, scope):
        f.local_bytes, f.call_args = self.local_bytes, self.call_args
        f.bounds = self.bounds
        f.cost = frame_bound(f.params, self.local_bytes, self.call_args, self.bounds.temporaries)
        f.callee_chain = max([g.chain(g.deepest_within(scope.room)) for g in scope.callees] or [0])

    def function(self, funcs, globals_scope, shape):
        name = self.fresh("part" if shape.kind == "part" else "fn")
        params = self.make_params(shape)
        recursive = shape.kind in ("recursive", "lean")
        ret = self.pick_type() if (self.chance(0.7) or recursive) and shape.kind != "part" else None
        f = Func(name, params, ret, shape)
        f.start = len(self.body)
        scope = self.begin(shape, params, ret, globals_scope, funcs, self.stack_budget - self.main_bound)
        if recursive:
            self.local_bytes += WIDTH[ret]  # the result of the call to itself
        sig_q = "%s %s(%s) {" % (ret or "void", name, self.param_text(params, False))
        sig_c = "%s %s(%s) {" % (ret or "void", name, self.param_text(params, True))
        self.emit(sig_q, sig_c)
        self.indent += 1
        if recursive:
            e = self.sized_expr(scope, 2)
            self.emit("if (depth == 0) {")
            self.indent += 1
            self.emit("return %s;" % e.qz, "return (%s)(%s);" % (ret, e.c))
            self.indent -= 1
            self.emit("}")
        self.statements(scope, 2 if shape.kind != "part" else 3)
        if recursive:
            v = self.fresh("r")
            qa, ca = ["(depth - 1)"], ["(u8)(depth - 1)"]
            for pname, kind, t in params[1:]:
                a = self.argument(scope, kind, t)
                if a is None:  # a pointer parameter passes itself on
                    a = (pname, pname)
                qa.append(a[0])
                ca.append(a[1])
            self.call_args = max(self.call_args, argument_bytes(params))
            self.emit("%s %s = %s(%s);" % (ret, v, name, ", ".join(qa)),
                      "%s %s = (%s)%s(%s);" % (ret, v, ret, name, ", ".join(ca)))
            scope.scalars.append(Var(v, ret))
            for _ in range(self.rng.randint(0, 3 if shape.kind == "recursive" else 1)):
                if self.code_left():
                    self.statement(scope, 1)
        if shape.kind == "part":
            self.emit_state(scope)
        if ret:
            e = self.sized_expr(scope, 3)
            self.emit("return %s;" % e.qz, "return (%s)(%s);" % (ret, e.c))
        self.indent -= 1
        self.emit("}")
        self.emit("")
        f.end = len(self.body)
        self.finish(f, scope)
        if recursive:
            room = self.stack_budget - self.main_bound
            f.max_depth = max(1, min(self.max_recursion, (room - f.callee_chain) // f.cost - 1))
        return f


    def main_function(self, funcs, parts, globals_scope):
        """main: a small group of its own and the parts, each ending with the state shown."""
        f = Func("main", [], None, self.main_shape)
        f.start = len(self.body)
        scope = self.begin(self.main_shape, [], None, globals_scope, funcs, self.stack_budget, self.main_bounds)
        scope.callees += parts
        self.emit("void main() {", "void qz_main(void) {")
        self.indent += 1
        own = self.rng.randrange(len(parts) + 1)
        for k, part in enumerate(parts):
            if k == own:
                self.own_group(scope)
            self.emit("%s();" % part.name)
        if own == len(parts):
            self.own_group(scope)
        self.indent -= 1
        self.emit("}")
        f.end = len(self.body)
        self.finish(f, scope)
        return f

    def own_group(self, scope):
        parts = [g for g in scope.callees if g.shape.kind == "part"]
        scope.callees = [g for g in scope.callees if g.shape.kind != "part"]
        self.statements(scope, 2)
        # main's frame is the smallest, so recursion goes deepest, and calls of many arguments
        # fit most often, from here
        for f in scope.callees:
            recursive = "depth" in [p[0] for p in f.params]
            if len(f.params) >= 5 or (recursive and (self.near == "stack" or self.chance(0.8))):
                self.call(scope, f, deepest_only=True)
        self.emit_state(scope)
        scope.callees += parts

    def emit_state(self, scope):
        """Folds every scalar, array element and struct field in reach into the checksum."""
        for v in scope.scalars:
            self.mix(Expr(v.name, v.name, v.t))
        for a in scope.arrays:
            for k in range(a.n):
                self.mix(Expr("%s[%d]" % (a.name, k), "%s[%d]" % (a.name, k), a.t))
        for q, c, t in scope.struct_leaves:
            self.mix(Expr(q, c, t))
        self.emit("show();")


class Scope:
    def __init__(self):
        self.scalars, self.arrays, self.struct_leaves, self.pointers = [], [], [], []
        self.addressable, self.struct_vars, self.struct_ptrs = [], [], []
        self.loop_counters, self.callees, self.in_loop = [], [], False
        self.room = 0

    def copy(self):
        s = Scope()
        for k, v in self.__dict__.items():
            setattr(s, k, list(v) if isinstance(v, list) else v)
        return s

    def child(self, in_loop=None):
        s = self.copy()
        if in_loop:
            s.in_loop = True
        return s

    def with_counter(self, name, bound):
        s = self.copy()
        s.loop_counters.append((name, bound))
        s.scalars.append(Var(name, "u8", writable=False))
        return s

    def add_struct(self, name, st):
        self.struct_vars.append((name, st))
        for path, t in st.leaves():
            self.struct_leaves.append(("%s.%s" % (name, path), "%s.%s" % (name, path), t))

    def function_scope(self, params):
        s = self.copy()
        s.loop_counters, s.in_loop = [], False
        for name, kind, t in params:
            if kind == "val":
                if name != "depth":
                    s.scalars.append(Var(name, t))
                else:
                    s.scalars.append(Var(name, t, writable=False))
            elif kind == "ptr":
                s.pointers.append((name, t))
            else:
                s.struct_ptrs.append((name, t))
                for path, ft in t.leaves():
                    s.struct_leaves.append(("%s->%s" % (name, path), "%s->%s" % (name, path), ft))
        return s


def generate(seed, avoid=()):
    return Generator(seed, avoid).generate()


if __name__ == "__main__":
    import sys

    program = generate(int(sys.argv[1]) if len(sys.argv) > 1 else 1)
    qz, c = program.render()
    which = sys.argv[2] if len(sys.argv) > 2 else "qz"
    sys.stdout.write(qz if which == "qz" else c)
