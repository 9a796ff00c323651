"""Random qz programs that compute each value in several forms, with C twins.

One meaning written two ways must give one result, so each step computes one value in every
form a user might write it and prints each form's value under its own label:

- constant: an operator on two literals, as a local's initialiser, as a global's initialiser,
  in a condition, with both operands in variables and with one of them in a variable (every
  operator and width: `960 / 40`, `$BC40 >> 8`);
- array_cast: an array's bytes through `(u8@)arr`, `(u8@)&arr[0]` and pointer arithmetic, read and
  written, for a global, a local and a struct's array field;
- object_read: an object's field read directly, through `@` of a pointer to its holder (also
  after the holder took another object) and through a getter; a struct's field directly, through
  `->` and through `@`;
- assign_chain: `a = b = v` beside `b = v; a = b;` into locals, globals, fields and elements of
  other widths, and an object chain whose inner target is cleared afterwards;
- method_ways: one method reached by its bare name, through `self`, through a protocol pointer
  and through a base pointer.
- nested_constant: an expression of several operators over written numbers (`960 / 40 * 100`,
  `-(2 + 3) * 4`, `~(1 << 2) & $FF`, divisions of negative numbers) as a local, a global, a
  #define, an argument and in a condition;
- the NUMBER_SHAPES, where numbers mean what their operands hold: a signed and an unsigned operand
  (mixed_sign), `-` and `~` of unsigned variables (negate_complement), comparisons as numbers and
  as overload arguments (comparison_number), written numbers shifted by a variable count into a
  wider target (shift_variable), conditionals with mixed arms (ternary_mixed), orderings against
  written negative numbers (negative_compare); each value written with variables, parameters,
  written numbers, #defines and casts;
- enum_member: a member of a signed or an unsigned enum, given by an expression (arithmetic, a
  character, a macro, a cast, an earlier member), in the rules of numbers beside a variable of the
  enum's integer type and a variable of the enum: negation, a complement into a wider place, mixed
  signs, widening, arithmetic that wraps in the narrow type, an array size, a global's initialiser;
- constant_fold: a constant expression (a right shift of a negative number, a cast, `?:`, `&&` and
  `||` over floats) as an array size, a global's initialiser, a local and computed from variables;
- float_pointer: float and double pointers stepped and indexed, from `new`, by `p++`, `p + n`,
  `p - q`, `v[i]` and a for-in over `v[0..n]`;
- compound_assign: `x op= e` beside `x = x op e` for every operator and every pair of number types
  (u8 to i32, float, double), the right side a written number, negative ones too, or a variable,
  into locals, globals, struct fields, array elements and places through pointers; the twin writes
  the long form with the language's conversions spelled out (compound_forms.py).

The C twin is the same computation in C (objects become structs that are never freed), so every
label's value in the twin is the value the program means; for nested_constant and the
NUMBER_SHAPES the twin prints the value computed here.
"""

import random

import compound_forms as cf
import qzgen
from twin_text import C_HEAD

TYPES = {"u8": (0, 255), "i8": (-128, 127), "u16": (0, 65535), "i16": (-32768, 32767),
         "u32": (0, 4294967295), "i32": (-2147483648, 2147483647)}
BITS = {"u8": 8, "i8": 8, "u16": 16, "i16": 16, "u32": 32, "i32": 32}
OPS = ("+", "-", "*", "/", "%", "&", "|", "^", "<<", ">>")
SHAPES = ("constant", "array_cast", "object_read", "assign_chain", "method_ways", "nested_constant", "float_pointer")
# The shapes of numbers that mean what their operands hold: a signed and an unsigned operand, `-`
# and `~` of unsigned variables, comparisons as numbers and as overload arguments, written numbers
# shifted by a variable count into a wider target, conditionals with mixed arms, ordering
# comparisons against written negative numbers. The avoid tag MENDED_NUMBERS leaves them all out
# (for a compiler without those rules).
NUMBER_SHAPES = ("mixed_sign", "negate_complement", "comparison_number", "shift_variable", "ternary_mixed",
                 "negative_compare", "enum_member", "constant_fold")
MENDED_NUMBERS = "mended_numbers"
# `x op= e` beside `x = x op e` (compound_forms.py): every operator over every pair of number
# types, the right side a written number (negative ones too) or a variable, into locals, globals,
# struct fields, array elements and places through pointers. It needs the mended rules too.
COMPOUND_SHAPES = ("compound_assign",)
COMPOUND_PLACES = ("local", "global", "local field", "global field", "local element", "global element",
                   "pointer", "pointer element")

QZ_HEAD = """#use Stdio

class Cell {
    u16 v;

    void init(u16 k) {
        v = k;
    }

    u16 get() {
        return v;
    }
}

protocol Valued {
    u16 val();
}

class Base <Valued> {
    u16 n;

    void init(u16 k) {
        n = k;
    }

    u16 val() {
        return n + 1;
    }

    u16 viaSelf() {
        return self.val();
    }
}

class Derived : Base {
    void init(u16 k) {
        super.init(k);
    }

    u16 val() {
        return n * 2 + 5;
    }

    u16 viaBare() {
        return val();
    }
}

class Plain : Base {
    void init(u16 k) {
        super.init(k);
    }

    u16 viaBare() {
        return val();
    }
}

struct Pt {
    i16 x;
    u8 y;
}

struct WS {
    u16 w[3];
    u8 t;
}

struct Mix {
    u8 b;
    u16 h;
    i32 l;
}
"""

C_TYPES = """typedef struct { u16 v; } Cell;
static Cell *newCell(u16 k) { static Cell cells[256]; static int used; cells[used].v = k; return &cells[used++]; }
typedef struct { i16 x; u8 y; } Pt;
typedef struct { u16 w[3]; u8 t; } WS;
typedef struct { u8 b; u16 h; i32 l; } Mix;
"""


# The mathematical result of `a op b` as C computes it on wide enough integers.
apply = qzgen.c_binary


class FormsGenerator:
    def __init__(self, seed, avoid=()):
        self.rng = random.Random(seed * 6113 + 29)
        self.avoid = set(avoid)
        self.qz_globals, self.c_globals = [], []
        self.label = 0

    # -- writing both programs --------------------------------------------------------------------

    def both(self, qz, c=None):
        self.qz_body.append("    " + qz)
        self.c_body.append("    " + (qz if c is None else c))

    def glob(self, qz, c):
        self.qz_globals.append(qz)
        self.c_globals.append(c)

    def show(self, form, qz_expr, c_expr, signed=False):
        """Prints `form value`: a value widened to 32 bits by its sign, the same in both."""
        self.label += 1
        tag = "%s%d" % (form, self.label)
        if signed:
            self.both('Stdio.printf("%s %%ld\\n", (i32)(%s));' % (tag, qz_expr),
                      'printf("%s %%ld\\n", (long)(i32)(%s));' % (tag, c_expr))
        else:
            self.both('Stdio.printf("%s %%lu\\n", (u32)(%s));' % (tag, qz_expr),
                      'printf("%s %%lu\\n", (unsigned long)(u32)(%s));' % (tag, c_expr))

    def name(self, stem):
        self.serial += 1
        return "%s%d_%d" % (stem, self.step, self.serial)

    # -- literals -----------------------------------------------------------------------------------

    def literal(self, value):
        """(qz text, C text) of an integer literal: hex now and then for non-negative values."""
        if value >= 0 and self.rng.random() < 0.3:
            return "$%X" % value, "0x%XLL" % value
        return "%d" % value, "(%dLL)" % value

    def operands(self, t, op):
        """Two operands of type `t` whose result under `op` also fits `t`, or None."""
        lo, hi = TYPES[t]
        signed = lo < 0
        if t == "i32":
            lo += 1  # -2147483648 is not a literal of its own: 2147483648 does not fit i32
        if op in ("<<", ">>") and signed:
            return None
        for _ in range(60):
            if self.rng.random() < 0.5:
                a = self.rng.randint(lo, hi)
            else:
                a = self.rng.randint(max(lo, -1000), min(hi, 1000))
            if op in ("<<", ">>"):
                b = self.rng.randint(0, BITS[t] - 1)
            elif op in ("*",):
                b = self.rng.randint(max(lo, -300), min(hi, 300))
            else:
                b = self.rng.randint(lo, hi) if self.rng.random() < 0.5 else self.rng.randint(max(lo, -100), min(hi, 100))
            if op in ("/", "%") and b == 0:
                continue
            if op in ("/", "%") and signed and a == lo and b == -1:
                continue
            r = apply(op, a, b)
            if lo <= r <= hi:
                return a, b, r
        return None

    # -- shapes ---------------------------------------------------------------------------------------

    def constant(self):
        while True:
            t = self.rng.choice(list(TYPES))
            op = self.rng.choice(OPS)
            picked = self.operands(t, op)
            if picked:
                break
        a, b, r = picked
        signed = TYPES[t][0] < 0
        qa, ca = self.literal(a)
        qb, cb = self.literal(b)
        g = self.name("g")
        self.glob("%s %s = %s %s %s;" % (t, g, qa, op, qb), "%s %s = (%s)(%s %s %s);" % (t, g, t, ca, op, cb))
        self.both("%s local = %s %s %s;" % (t, qa, op, qb), "%s local = (%s)(%s %s %s);" % (t, t, ca, op, cb))
        self.both("%s a = %s;" % (t, qa), "%s a = (%s)%s;" % (t, t, ca))
        self.both("%s b = %s;" % (t, qb), "%s b = (%s)%s;" % (t, t, cb))
        self.both("%s both = a %s b;" % (t, op), "%s both = (%s)(a %s b);" % (t, t, op))
        self.both("%s left = a %s %s;" % (t, op, qb), "%s left = (%s)(a %s %s);" % (t, t, op, cb))
        self.both("%s right = %s %s b;" % (t, qa, op), "%s right = (%s)(%s %s b);" % (t, t, ca, op))
        for form in ("local", g, "both", "left", "right"):
            self.show("k", form, form, signed)
        qr, cr = self.literal(r)
        self.both("u8 holds = 0;")
        # C binds '==' tighter than the bitwise operators: the bracket says what both mean
        test = ("(%s %s %s)" if op in ("&", "|", "^", "<<", ">>") else "%s %s %s") % (qa, op, qb)
        self.both("if (%s == %s) {" % (test, qr), "if ((%s)(%s %s %s) == %s) {" % (t, ca, op, cb, cr))
        self.both("    holds = 1;")
        self.both("}")
        self.show("k", "holds", "holds")

    def array_cast(self):
        values = [self.rng.randint(0, 65535) for _ in range(3)]
        where = self.rng.choice(("global", "local", "field"))
        init = ", ".join(str(v) for v in values)
        if where == "global":
            arr = self.name("words")
            self.glob("u16 %s[3] = {%s};" % (arr, init), "u16 %s[3] = {%s};" % (arr, init))
        elif where == "local":
            arr = "loc"
            self.both("u16 loc[3];")
            for i, v in enumerate(values):
                self.both("loc[%d] = %d;" % (i, v))
        else:
            holder = self.name("ws")
            self.glob("WS %s;" % holder, "WS %s;" % holder)
            arr = holder + ".w"
            for i, v in enumerate(values):
                self.both("%s[%d] = %d;" % (arr, i, v))
        k = self.rng.randrange(6)
        self.both("u8@ cast = (u8@)%s;" % arr, "u8 *cast = (u8 *)%s;" % arr)
        self.both("u8@ first = (u8@)&%s[0];" % arr, "u8 *first = (u8 *)&%s[0];" % arr)
        self.both("u16@ decayed = %s;" % arr, "u16 *decayed = %s;" % arr)
        self.both("u8 k = %d;" % k)
        for qz, c in (("cast[k]", "cast[k]"), ("first[k]", "first[k]"), ("@(cast + k)", "*(cast + k)"),
                      ("((u8@)%s)[k]" % arr, "((u8 *)%s)[k]" % arr), ("decayed[k / 2]", "decayed[k / 2]")):
            self.show("a", qz, c)
        self.both("cast[k] = %d;" % self.rng.randint(0, 255))
        self.show("a", "%s[k / 2]" % arr, "%s[k / 2]" % arr)
        other = 5 - k
        byte = self.rng.randint(0, 255)
        self.both("@(first + %d) = %d;" % (other, byte), "*(first + %d) = %d;" % (other, byte))
        self.show("a", "%s[%d]" % (arr, other // 2), "%s[%d]" % (arr, other // 2))

    def object_read(self):
        v, w = self.rng.randint(0, 65535), self.rng.randint(0, 65535)
        global_holder = self.rng.random() < 0.5
        if global_holder:
            x = self.name("cell")
            self.glob("Cell@ %s;" % x, "Cell *%s;" % x)
            self.both("%s = new Cell(%d);" % (x, v), "%s = newCell(%d);" % (x, v))
        else:
            x = "x"
            self.both("Cell@ x = new Cell(%d);" % v, "Cell *x = newCell(%d);" % v)
        self.both("Cell@@ px = &%s;" % x, "Cell **px = &%s;" % x)
        self.both("Cell@ t = @px;", "Cell *t = *px;")
        for qz, c in (("%s.v" % x, "%s->v" % x), ("(@px).v", "(*px)->v"), ("t.v", "t->v"),
                      ("%s.get()" % x, "%s->v" % x), ("t.get()", "t->v")):
            self.show("o", qz, c)
        self.both("%s = new Cell(%d);" % (x, w), "%s = newCell(%d);" % (x, w))
        for qz, c in (("t.v", "t->v"), ("t.get()", "t->v"), ("(@px).v", "(*px)->v"), ("%s.get()" % x, "%s->v" % x)):
            self.show("o", qz, c)
        if global_holder:
            self.both("%s = 0;" % x)
        sx, sy = self.rng.randint(-32768, 32767), self.rng.randint(0, 255)
        self.both("Pt s;")
        self.both("s.x = %d;" % sx)
        self.both("s.y = %d;" % sy)
        self.both("Pt@ ps = &s;", "Pt *ps = &s;")
        for qz, c in (("s.x", "s.x"), ("ps->x", "ps->x"), ("(@ps).x", "(*ps).x")):
            self.show("o", qz, c, signed=True)
        for qz, c in (("s.y", "s.y"), ("ps->y", "ps->y"), ("(@ps).y", "(*ps).y")):
            self.show("o", qz, c)

    def chain_place(self, t, stem):
        """(qz place, C place) of a new place of type `t`: a local, a global, a field or an element."""
        kind = self.rng.choice(("local", "global", "field", "element"))
        if kind == "local":
            n = self.name(stem)
            self.both("%s %s = 0;" % (t, n))
            return n, n
        if kind == "global":
            n = self.name(stem)
            self.glob("%s %s;" % (t, n), "%s %s;" % (t, n))
            return n, n
        if kind == "element":
            n = self.name(stem)
            self.both("%s %s[3];" % (t, n))
            return "%s[2]" % n, "%s[2]" % n
        field = {"u8": "b", "u16": "h", "i32": "l"}.get(t)
        if field is None:
            n = self.name(stem)
            self.both("%s %s = 0;" % (t, n))
            return n, n
        n = self.name(stem)
        self.both("Mix %s;" % n)
        return "%s.%s" % (n, field), "%s.%s" % (n, field)

    def assign_chain(self):
        ta, tb, tv = (self.rng.choice(("u8", "i8", "u16", "i16", "i32", "u32")) for _ in range(3))
        v = self.rng.randint(*TYPES[tv])
        self.both("%s v = %d;" % (tv, v), "%s v = (%s)(%dLL);" % (tv, tv, v))
        a, ca = self.chain_place(ta, "a")
        b, cb = self.chain_place(tb, "b")
        a2, ca2 = self.chain_place(ta, "a")
        b2, cb2 = self.chain_place(tb, "b")
        self.both("%s = %s = v;" % (a, b), "%s = %s = v;" % (ca, cb))
        self.both("%s = v;" % b2, "%s = v;" % cb2)
        self.both("%s = %s;" % (a2, b2), "%s = %s;" % (ca2, cb2))
        for (qz, c), t in (((a, ca), ta), ((b, cb), tb), ((a2, ca2), ta), ((b2, cb2), tb)):
            self.show("c", qz, c, signed=TYPES[t][0] < 0)
        k = self.rng.randint(0, 65535)
        outer_global = self.rng.random() < 0.5
        if outer_global:
            oa = self.name("keep")
            self.glob("Cell@ %s;" % oa, "Cell *%s;" % oa)
        else:
            oa = "keep"
            self.both("Cell@ keep;", "Cell *keep;")
        self.both("Cell@ inner;", "Cell *inner;")
        self.both("%s = inner = new Cell(%d);" % (oa, k), "%s = inner = newCell(%d);" % (oa, k))
        self.both("inner = 0;")
        self.both("Cell@ later = new Cell(%d);" % ((k + 1) & 0xFFFF), "Cell *later = newCell(%d);" % ((k + 1) & 0xFFFF))
        self.show("c", "%s.v" % oa, "%s->v" % oa)
        self.show("c", "later.v", "later->v")
        if outer_global:
            self.both("%s = 0;" % oa)

    def method_ways(self):
        n = self.rng.randint(0, 30000)
        derived = self.rng.random() < 0.5
        cls = "Derived" if derived else "Plain"
        self.both("%s@ o = new %s(%d);" % (cls, cls, n), "u16 n = %d;" % n)
        self.both("Base@ bp = o;", "")
        self.both("Valued@ vp = o;", "")
        c = "(u16)(n * 2 + 5)" if derived else "(u16)(n + 1)"
        for qz in ("o.viaBare()", "o.viaSelf()", "vp.val()", "bp.val()", "o.val()", "bp.viaSelf()"):
            self.show("m", qz, c)

    # -- shapes after the rule that numbers mean what their operands hold -----------------------------
    #
    # Each prints one value in every form; the twin prints the value the program means, computed
    # here: the twin's C would need the same care to say it.

    def exact(self, form, qz_expr, value):
        """Prints `form value` for a qz expression whose value is `value` (an int); a value past
        i32 (a u32 mask) is printed unsigned, as i32 would print it negative."""
        self.label += 1
        tag = "%s%d" % (form, self.label)
        if value > 2147483647:
            self.both('Stdio.printf("%s %%lu\\n", (u32)(%s));' % (tag, qz_expr),
                      'printf("%s %%lu\\n", %dUL);' % (tag, value))
            return
        self.both('Stdio.printf("%s %%ld\\n", (i32)(%s));' % (tag, qz_expr), 'printf("%s %%ld\\n", %dL);' % (tag, value))

    def define(self, value):
        """A #define of a written number, written before the step's function."""
        name = "D%d_%d" % (self.step, self.serial)
        self.serial += 1
        self.qz_defines.append("#define %s %s" % (name, value if value >= 0 else "(%d)" % value))
        return name

    def function(self, qz_lines):
        """A qz function written before the steps (the twin needs none: it prints values)."""
        self.qz_functions += [""] + qz_lines

    def narrowest_signed(self, a, b):
        """The type an operator of a signed and an unsigned operand computes in: the narrowest
        signed type that holds both, i32 at most."""
        lo = min(TYPES[a][0], TYPES[b][0])
        hi = max(TYPES[a][1], TYPES[b][1])
        for t in ("i8", "i16", "i32"):
            if TYPES[t][0] <= lo and hi <= TYPES[t][1]:
                return t
        return "i32"

    def mixed_sign(self):
        """An operator over a signed and an unsigned operand, computed in a type holding both."""
        tu = self.rng.choice(("u8", "u16"))
        ts = self.rng.choice(("i8", "i16"))
        r = self.narrowest_signed(tu, ts)
        op = self.rng.choice(("+", "-", "*", "/", "%", "&", "|", "^", "+", "-"))
        unsigned_left = self.rng.random() < 0.5
        while True:
            a = self.rng.randint(*TYPES[tu]) if self.rng.random() < 0.6 else self.rng.randint(100, TYPES[tu][1])
            b = self.rng.randint(-128, 127) if self.rng.random() < 0.7 else self.rng.randint(*TYPES[ts])
            x, y = (a, b) if unsigned_left else (b, a)
            if op in ("/", "%") and y == 0:
                continue
            value = apply(op, x, y)
            if TYPES[r][0] <= value <= TYPES[r][1]:
                break
        tx, ty = (tu, ts) if unsigned_left else (ts, tu)
        dx, dy = self.define(x), self.define(y)
        f = "mix%d" % self.step
        self.function(["i32 %s(%s x, %s y) {" % (f, tx, ty), "    return x %s y;" % op, "}"])
        self.both("%s x = %d;" % (tx, x), "")
        self.both("%s y = %d;" % (ty, y), "")
        self.both("i32 wide = x %s y;" % op, "")
        self.exact("s", "x %s y" % op, value)
        self.exact("s", "wide", value)
        self.exact("s", "%s(x, y)" % f, value)
        self.exact("s", "%s(%d, %d)" % (f, x, y), value)
        self.exact("s", "(%s)%s %s (%s)%s" % (tx, dx, op, ty, dy), value)
        self.exact("s", "(%s)(%d) %s y" % (tx, x, op), value)
        # as a condition, as the ball's test `x + vx > 232` is written
        bound = value - self.rng.randint(-2, 2)
        self.both("u8 above = 0;", "")
        # `^`, `&` and `|` bind below `>` as in C: the bracket makes the test of the result
        self.both("if ((x %s y) > %d) {" % (op, bound), "")
        self.both("    above = 1;", "")
        self.both("}", "")
        self.exact("s", "above", int(value > bound))
        r_local = "%s r = x %s y;" % (r, op)
        self.both(r_local, "")
        self.exact("s", "r", value)

    def negate_complement(self):
        """`-x` and `~x` of an unsigned variable: a negation holds its negative value, and a
        complement widened into a wider operand or target is the complement of the widened value."""
        t = self.rng.choice(("u8", "u16"))
        x = self.rng.randint(1, TYPES[t][1]) if self.rng.random() < 0.5 else self.rng.randint(1, 100)
        d = self.define(x)
        f = "neg%d" % self.step
        self.function(["i32 %s(%s v) {" % (f, t), "    i32 r = -v;", "    return r;", "}"])
        self.both("%s x = %d;" % (t, x), "")
        self.both("i32 n = -x;", "")
        for qz in ("n", "-x", "%s(x)" % f, "-%s" % d, "-(i32)x", "%s(%s)" % (f, d)):
            self.exact("n", qz, -x)
        if t == "u8":
            self.both("i16 n16 = -x;", "")
            self.exact("n", "n16", -x)
        # a mask cleared by the complement of a narrower variable keeps the mask's high bits
        wide = "u32" if t == "u16" else self.rng.choice(("u16", "u32"))
        w = self.rng.randint(0, TYPES[wide][1])
        bit = 1 << self.rng.randrange(BITS[t])
        g = "clear%d" % self.step
        self.function(["%s %s(%s w, %s mask) {" % (wide, g, wide, t), "    return w & ~mask;", "}"])
        self.both("%s w = %d;" % (wide, w), "")
        self.both("%s bit = %d;" % (t, bit), "")
        cleared = w & ~bit
        self.both("%s kept = w & ~bit;" % wide, "")
        for qz in ("kept", "w & ~bit", "%s(w, bit)" % g, "w & ~%d" % bit, "w & ~(%s)bit" % wide):
            self.exact("n", "(u32)(%s)" % qz if wide == "u32" else qz, cleared)

    def comparison_number(self):
        """A comparison is a bool: an overload of bool takes it, and in arithmetic it is 0 or 1
        in a signed type that holds the result."""
        a, b = self.rng.randint(0, 255), self.rng.randint(0, 255)
        if self.rng.random() < 0.3:
            b = a
        sign = (a > b) - (a < b)
        da, db = self.define(a), self.define(b)
        f = "order%d" % self.step
        self.function(["i32 %s(u8 a, u8 b) {" % f, "    return (a > b) - (a < b);", "}"])
        say = "say%d" % self.step
        self.function(["u8 %s(u8 v) {" % say, "    return 1;", "}", "u8 %s(bool v) {" % say, "    return 2;", "}"])
        self.both("u8 a = %d;" % a, "")
        self.both("u8 b = %d;" % b, "")
        self.both("i32 order = (a > b) - (a < b);", "")
        for qz in ("order", "(a > b) - (a < b)", "%s(a, b)" % f, "(%s > %s) - (%s < %s)" % (da, db, da, db),
                   "((u8)%s > (u8)%s) - ((u8)%s < (u8)%s)" % (da, db, da, db)):
            self.exact("b", qz, sign)
        self.both("u16 mask = -(a > b);", "")
        self.exact("b", "mask", 0xFFFF if a > b else 0)
        self.both("auto t = a < b;", "")
        for qz, v in (("%s(a > b)" % say, 2), ("%s(t)" % say, 2), ("%s(a)" % say, 1), ("%s(%s < %s)" % (say, da, db), 2)):
            self.exact("b", qz, v)

    def shift_variable(self):
        """A written number shifted by a variable count computes in the wider type that receives
        it, as with a written count."""
        target = self.rng.choice(("u16", "u32"))
        k = self.rng.randint(8, BITS[target] - 1)
        base = self.rng.choice((1, 3, 5))
        value = (base << k) & ((1 << BITS[target]) - 1)
        d = self.define(k)
        f = "bitAt%d" % self.step
        self.function(["%s %s(u8 k) {" % (target, f), "    return %d << k;" % base, "}"])
        self.both("u8 k = %d;" % k, "")
        self.both("%s m = %d << k;" % (target, base), "")
        # printed through its target's type: `5 << D` of written numbers alone is the value they mean
        shown = lambda e: "(%s)(%s)" % (target, e)
        for qz in ("m", "%s(k)" % f, "%d << %s" % (base, d), "(%s)%d << k" % (target, base)):
            self.exact("h", shown(qz), value)
        self.both("%s all = %d;" % (target, (1 << BITS[target]) - 1), "")
        self.both("%s picked = all & (%d << k);" % (target, base), "")
        self.exact("h", shown("picked"), value)
        # through a complement, a compound assignment and a right shift: one bit cleared, the
        # high bits read back, as the written count gives them
        self.both("%s kept = all;" % target, "")
        self.both("kept &= ~(%d << k);" % base, "")
        for qz in ("all & ~(%d << k)" % base, "all & ~(%d << %s)" % (base, d), "kept"):
            self.exact("h", shown(qz), ((1 << BITS[target]) - 1) & ~value)
        if base << k == value:
            # (past the target the shift by a variable keeps the target's bits, the written one all)
            for qz in ("(%d << k) >> 8" % base, "(%d << %s) >> 8" % (base, d)):
                self.exact("h", shown(qz), value >> 8)

    def ternary_mixed(self):
        """`c ? a : b` with a signed and an unsigned arm takes a type that holds both."""
        tu, ts = self.rng.choice((("u8", "i8"), ("u16", "i16"), ("u8", "i16")))
        u = self.rng.randint(TYPES[tu][1] // 2, TYPES[tu][1])
        s = self.rng.randint(TYPES[ts][0], -1)
        pick = self.rng.random() < 0.5
        value = s if pick else u
        f = "choose%d" % self.step
        self.function(["i32 %s(bool c, %s u, %s s) {" % (f, tu, ts), "    return c ? s : u;", "}"])
        self.both("%s u = %d;" % (tu, u), "")
        self.both("%s s = %d;" % (ts, s), "")
        self.both("bool c = %s;" % ("true" if pick else "false"), "")
        self.both("i32 r = c ? s : u;", "")
        for qz in ("r", "c ? s : u", "%s(c, u, s)" % f, "c ? (i32)s : (i32)u"):
            self.exact("t", qz, value)

    def negative_compare(self):
        """An ordering comparison of an unsigned value with a written negative number is made by
        value; `==` keeps the bit pattern."""
        t = self.rng.choice(("u8", "u16"))
        x = self.rng.randint(0, TYPES[t][1])
        n = -self.rng.randint(1, 100)
        op = self.rng.choice(("<", ">", "<=", ">="))
        value = int({"<": x < n, ">": x > n, "<=": x <= n, ">=": x >= n}[op])
        d = self.define(n)
        f = "cmpNeg%d" % self.step
        self.function(["bool %s(%s x) {" % (f, t), "    return x %s %d;" % (op, n), "}"])
        self.qz_defines.append("#define MAXOF%d(a, b) ((a) > (b) ? (a) : (b))" % self.step)
        self.both("%s x = %d;" % (t, x), "")
        self.both("i16 nv = %d;" % n, "")
        self.both("bool r = x %s %d;" % (op, n), "")
        for qz in ("r", "x %s %d" % (op, n), "%s(x)" % f, "x %s %s" % (op, d), "x %s nv" % op, "x %s (i16)(%d)" % (op, n)):
            self.exact("z", "(%s) ? 1 : 0" % qz, value)
        self.exact("z", "MAXOF%d(x, %d)" % (self.step, n), x)
        pattern = (1 << BITS[t]) - 1
        self.both("%s full = %d;" % (t, pattern), "")
        self.exact("z", "(full == -1) ? 1 : 0", 1)

    def float_pointer(self):
        """Pointers to float and double step by their element's size."""
        t = self.rng.choice(("float", "double"))
        n = self.rng.randint(3, 6)
        values = [self.rng.randint(-50, 50) for _ in range(n)]
        suffix = "d" if t == "double" else ""
        lit = lambda v: "%d.0%s" % (v, suffix) if v >= 0 else "-%d.0%s" % (-v, suffix)
        f = "sum%d" % self.step
        self.function(["%s %s(%s@ p, u8 n) {" % (t, f, t), "    %s s = 0.0%s;" % (t, suffix),
                       "    for (u8 i = 0; i < n; i++) {", "        s = s + p[i];", "    }", "    return s;", "}"])
        self.both("%s@ v = new %s[%d];" % (t, t, n), "")
        for i, x in enumerate(values):
            self.both("v[%d] = %s;" % (i, lit(x)), "")
        total = sum(values)
        self.exact("f", "%s(v, %d)" % (f, n), total)
        self.both("%s@ p = v;" % t, "")
        self.both("p++;", "")
        self.exact("f", "@p", values[1])
        self.exact("f", "@(v + 2)", values[2])
        self.exact("f", "v[%d]" % (n - 1), values[-1])
        self.both("%s@ e = v + %d;" % (t, n), "")
        self.exact("f", "e - v", n)
        self.both("%s s = 0.0%s;" % (t, suffix), "")
        self.both("for (%s x in v[0..%d]) {" % (t, n), "")
        self.both("    s = s + x;", "")
        self.both("}", "")
        self.exact("f", "s", total)
        self.both("@(p + 1) = %s;" % lit(7), "")
        self.exact("f", "v[2]", 7)

    # -- compound assignments beside their long forms ----------------------------------------------------

    def compound_assign(self):
        """Three compound assignments, each beside its long form in a place of the same kind; the
        twin computes the long form with the language's conversions spelled out."""
        for _ in range(3):
            picked = self.compound_pick()
            if picked:
                self.compound_case(*picked)

    def compound_value(self, t):
        """A value of type t for a compound case: any integer of an integer type, now and then a
        small one; quarters for a float."""
        if t in cf.FLOATS:
            return self.rng.randint(-400, 400) / 4
        lo, hi = TYPES[t]
        if self.rng.random() < 0.4:
            return self.rng.randint(max(lo, -300), min(hi, 300))
        return self.rng.randint(lo, hi)

    def compound_pick(self):
        """(place type, right type, operator, written or variable, start, right value, operation
        type) of a case the twin's C defines, or None."""
        left, right = self.rng.choice(cf.TYPES), self.rng.choice(cf.TYPES)
        op = self.rng.choice(cf.FLOAT_OPS if left in cf.FLOATS or right in cf.FLOATS else cf.INT_OPS)
        how = self.rng.choice(("variable", "written"))
        for _ in range(50):
            x, e = self.compound_value(left), self.compound_value(right)
            if op in cf.SHIFTS:
                e = self.rng.randint(1, cf.bits(left) - 1)
            # a written number is typed by its value (a written float keeps its type)
            e_type = right if how == "variable" or right in cf.FLOATS else qzgen.literal_type(e)
            if how == "written" and e_type == "i32" and e == TYPES["i32"][0]:
                continue  # no literal of its own: 2147483648 does not fit i32
            written = e if how == "written" and right not in cf.FLOATS else None
            t = cf.operation_type(op, qzgen.Expr("x", "x", left), qzgen.Expr("e", "e", e_type, written=written))
            if cf.defined(op, t, left, x, e):
                return left, e_type, op, how, x, e, t
        return None

    def compound_declare_holder(self):
        """The struct with a field of each number type, declared once in the program."""
        if getattr(self, "compound_holder", False):
            return
        self.compound_holder = True
        fields = " ".join("%s f_%s;" % (t, t) for t in cf.TYPES)
        self.glob("struct Nums { %s }" % fields, "typedef struct { %s } Nums;" % fields)

    def compound_place(self, kind, t):
        """(qz text, C text) of a new place of type t of the given kind."""
        n = self.name("p")
        if kind == "local":
            self.both("%s %s;" % (t, n))
            return n, n
        if kind == "global":
            self.glob("%s %s;" % (t, n), "%s %s;" % (t, n))
            return n, n
        if kind.endswith("field"):
            self.compound_declare_holder()
            if kind == "global field":
                self.glob("Nums %s;" % n, "Nums %s;" % n)
            else:
                self.both("Nums %s;" % n)
            return "%s.f_%s" % (n, t), "%s.f_%s" % (n, t)
        if kind.endswith("element"):
            if kind == "global element":
                self.glob("%s %s[3];" % (t, n), "%s %s[3];" % (t, n))
            else:
                self.both("%s %s[3];" % (t, n))
            return "%s[1]" % n, "%s[1]" % n
        target, pointer = self.compound_place("local element" if kind == "pointer element" else "local", t)
        self.both("%s@ %s = &%s;" % (t, n + "q", target), "%s *%s = &%s;" % (t, n + "q", target))
        if kind == "pointer element":
            return "%sq[0]" % n, "%sq[0]" % n
        return "@%sq" % n, "(*%sq)" % n

    def compound_case(self, left, right, op, how, x, e, t):
        kind = self.rng.choice(COMPOUND_PLACES)
        if how == "variable":
            r = self.name("r")
            self.both("%s %s = %s;" % (right, r, cf.qz_number(e, right)), "%s %s = %s;" % (right, r, cf.c_number(e, right)))
            e_qz = e_c = r
        else:
            e_qz, e_c = cf.qz_number(e, right), cf.c_number(e, right)
        shown = []
        for form in ("compound", "long"):
            q, c = self.compound_place(kind, left)
            self.both("%s = %s;" % (q, cf.qz_number(x, left)), "%s = %s;" % (c, cf.c_number(x, left)))
            written = "%s %s= %s;" % (q, op, e_qz) if form == "compound" else "%s = %s %s %s;" % (q, q, op, e_qz)
            self.both(written, "%s = %s;" % (c, cf.c_long_form(op, t, c, e_c, left)))
            shown.append((q, c))
        for q, c in shown:
            if left in cf.FLOATS:
                self.show("x", "(%s) * 64.0d" % q, "(double)(%s) * 64.0" % c, signed=True)
            else:
                self.show("x", q, c, signed=TYPES[left][0] < 0)

    # -- nested constant expressions ---------------------------------------------------------------------

    WRITTEN = (("960 / 40 * 100", 2400), ("-(2 + 3) * 4", -20), ("~(1 << 2) & $FF", 251), ("-100 / 7", -14),
               ("-(7) / -2", 3), ("-(50 % 7) - 3 * -9", 26), ("-1000 / -7 % 6", 4))

    def constant_tree(self, depth):
        """(qz text, value) of an expression over written numbers whose every part lies in i32."""
        if depth <= 0 or self.rng.random() < 0.25:
            v = self.rng.choice((self.rng.randint(0, 255), self.rng.randint(0, 3000), self.rng.randint(1, 12)))
            return ("$%X" % v if self.rng.random() < 0.2 else "%d" % v), v
        if self.rng.random() < 0.2:
            text, v = self.constant_tree(depth - 1)
            op = self.rng.choice(("-", "~"))
            return "%s(%s)" % (op, text), -v if op == "-" else ~v
        for _ in range(20):
            op = self.rng.choice(("+", "-", "*", "/", "%", "&", "|", "^", "<<", ">>", "/", "*"))
            (ta, a), (tb, b) = self.constant_tree(depth - 1), self.constant_tree(depth - 1)
            if op in ("/", "%") and b == 0:
                continue
            if op in ("<<", ">>"):
                b = self.rng.randint(0, 8)
                tb = "%d" % b
                if a < 0:
                    continue
            v = apply(op, a, b)
            if -2 ** 31 < v < 2 ** 31:
                return "(%s %s %s)" % (ta, op, tb), v
        return "%d" % 1, 1

    def nested_constant(self):
        """An expression of several operators over written numbers, folded as it reads, as a
        local, a global, a #define, an argument and in a condition."""
        if self.rng.random() < 0.3:
            text, value = self.rng.choice(self.WRITTEN)
        else:
            text, value = self.constant_tree(self.rng.randint(2, 3))
        g = self.name("g")
        self.glob("i32 %s = %s;" % (g, text), "")
        name = "E%d" % self.step
        self.qz_defines.append("#define %s %s" % (name, text))
        f = "same%d" % self.step
        self.function(["i32 %s(i32 v) {" % f, "    return v;", "}"])
        self.both("i32 local = %s;" % text, "")
        for qz in ("local", g, "(i32)(%s)" % text, name, "%s(%s)" % (f, text)):
            self.exact("e", qz, value)
        self.both("u8 holds = 0;", "")
        # C's precedence, which qz keeps: `==` binds tighter than `&`, so the bracket is needed
        self.both("if ((%s) == local) {" % text, "")
        self.both("    holds = 1;", "")
        self.both("}", "")
        self.exact("e", "holds", 1)

    # -- enum members where a variable of their integer type stands --------------------------------------

    def enum_type(self, values):
        """The integer type an enum of these member values takes: the narrowest that holds them."""
        lo, hi = min(values), max(values)
        for t in (("u8", "u16", "u32") if lo >= 0 else ("i8", "i16", "i32")):
            if TYPES[t][0] <= lo and hi <= TYPES[t][1]:
                return t
        return "i32"

    def wrap(self, t, v):
        """v as a value of type t holds it."""
        v &= (1 << BITS[t]) - 1
        return v - (1 << BITS[t]) if TYPES[t][0] < 0 and v >= 1 << (BITS[t] - 1) else v

    def member_expression(self, value, earlier):
        """(qz text) of a constant expression whose value is `value`: arithmetic, a character, a
        macro, a cast or an earlier member of the enum."""
        way = self.rng.choice(("plain", "sum", "product", "char", "macro", "earlier", "cast", "negated"))
        if way == "sum":
            k = self.rng.randint(1, 50)
            return "%d + %d" % (value - k, k) if value - k >= 0 else "(%d) + %d" % (value - k, k)
        if way == "product" and value % 3 == 0 and value != 0:
            return "%d * 3" % (value // 3)
        if way == "char" and 33 <= value <= 126 and chr(value) not in "'\\":
            return "'%s'" % chr(value)
        if way == "macro":
            k = self.rng.randint(0, 9)
            return "%s + %d" % (self.define(value - k), k)
        if way == "earlier" and earlier:
            name, v = self.rng.choice(earlier)
            return "%s + (%d)" % (name, value - v)
        if way == "cast" and value >= 0:
            t = self.enum_type([value])
            return "(%s)%d" % (t, value + (1 << BITS[t]))
        if way == "negated" and value < 0:
            return "-%d - 0" % -value if self.rng.random() < 0.5 else "-1 - %d" % (-value - 1)
        return "%d" % value if value >= 0 else "(%d)" % value

    def enum_member(self):
        """An enum member (of a signed or an unsigned enum, given by an expression) in the rules
        of numbers beside a variable of the enum's integer type holding its value: negation, a
        complement into a wider place, mixed signs, widening, arithmetic wrapped in the narrow
        type, an array size and a global's initialiser."""
        signed = self.rng.random() < 0.4
        span = self.rng.choice(((1, 120), (130, 250), (300, 60000))) if not signed else \
            self.rng.choice(((-100, 100), (-30000, 30000)))
        values = []
        while len(values) < 3:
            v = self.rng.randint(*span)
            if v not in values and (not signed or v != 0):
                values.append(v)
        if signed and all(v > 0 for v in values):
            values[0] = -values[0]
        t = self.enum_type(values)
        names, earlier, members = [], [], []
        for v in values:
            n = "M%d_%d" % (self.step, len(names))
            members.append("%s = %s" % (n, self.member_expression(v, earlier)))
            earlier.append((n, v))
            names.append(n)
        e = "En%d" % self.step
        self.qz_defines.append("enum %s = [%s];" % (e, ", ".join(members)))
        i = self.rng.randrange(3)
        m, v = names[i], values[i]
        self.both("%s var = %s;" % (t, m), "")
        self.both("%s held = %s;" % (e, m), "")
        for form in (m, "var", "held"):
            self.exact("m", form, v)
        # negation: an unsigned operand's negation is negative
        for form in ("-" + m, "-var", "-held"):
            self.exact("m", form, -v)
        neg = self.name("gn")
        self.glob("i32 %s = -%s;" % (neg, m), "")
        self.exact("m", neg, -v)
        # a complement into a wider place is the complement of the widened value
        self.both("u32 c1 = ~%s;" % m, "")
        self.both("u32 c2 = ~var;", "")
        cg = self.name("gc")
        self.glob("u32 %s = ~%s;" % (cg, m), "")
        for form in ("c1", "c2", cg):
            self.exact("m", "(u32)" + form, (~v) & 0xFFFFFFFF)
        # mixed signs: beside a variable of the other signedness the operator computes in a type
        # that holds both
        other = ("i8", "i16") if not signed else ("u8", "u16")
        ot = self.rng.choice(other)
        o = self.rng.randint(max(TYPES[ot][0], -100), min(TYPES[ot][1], 100))
        op = self.rng.choice(("+", "-", "*", "/"))
        if op == "/" and o == 0:
            o = 3
        self.both("%s o = %d;" % (ot, o), "")
        # the narrowest signed type holding both ranges, where the result wraps (an i16 member
        # times a u8 computes in i16)
        lo, hi = min(TYPES[t][0], TYPES[ot][0]), max(TYPES[t][1], TYPES[ot][1])
        both = next(c for c in ("i16", "i32") if TYPES[c][0] <= lo and hi <= TYPES[c][1])
        for form in (m, "var", "held"):
            self.exact("m", "%s %s o" % (form, op), self.wrap(both, apply(op, v, o)))
        # widening into a wider place
        self.both("i32 w1 = %s;" % m, "")
        self.both("i32 w2 = var;", "")
        self.exact("m", "w1", v)
        self.exact("m", "w2", v)
        # arithmetic with a written number wraps in the narrow type, as the variable's does
        k = self.rng.randint(1, min(100, TYPES[t][1]))
        aop = self.rng.choice(("+", "*", "-"))
        wrapped = self.wrap(t, apply(aop, v, k))
        self.both("%s n1 = %s %s %d;" % (t, m, aop, k), "")
        self.both("%s n2 = var %s %d;" % (t, aop, k), "")
        self.exact("m", "n1", wrapped)
        self.exact("m", "n2", wrapped)
        # as an array size and a global's initialiser the member is its value
        if 0 < v + 3 <= 2000:
            arr = self.name("ga")
            self.glob("u8 %s[%s + 3];" % (arr, m), "")
            self.exact("m", "sizeof(%s)" % arr, v + 3)
        gw = self.name("gw")
        self.glob("i32 %s = %s;" % (gw, m), "")
        self.exact("m", gw, v)

    # -- constant expressions folded where they stand ---------------------------------------------------

    def constant_fold(self):
        """A constant expression as an array size, a global's initialiser, a local and computed
        from variables at run time: right shifts of negative numbers, casts, and `?:`, `&&` and
        `||` over floats."""
        way = self.rng.choice(("shift", "cast", "float_truth", "float_pick"))
        if way == "shift":
            n = self.rng.randint(1, 3000)
            s = self.rng.randint(0, 31)
            k = -((-n) >> s) + self.rng.randint(1, 20)
            text, var_text, value = "(-%d >> %d) + %d" % (n, s, k), "(v >> %d) + %d" % (s, k), ((-n) >> s) + k
            setup = "i32 v = -%d;" % n
        elif way == "cast":
            t = self.rng.choice(("u8", "u16", "u32", "i8", "i16"))
            x = self.rng.randint(0, 100000)
            k = self.rng.randint(1, min(100, TYPES[t][1]))
            m = self.rng.randint(1, 60)
            text = "(%s)%d * %d + %d" % (t, x, m, k)
            var_text = "v * %d + %d" % (m, k)
            setup = "%s v = (%s)%d;" % (t, t, x)
            if BITS[t] < 32 and (TYPES[t][1] < m or TYPES[t][1] < k):
                return
            value = self.wrap(t, self.wrap(t, x) * m + k)
        else:
            floats = ("0.0", "0.5", "2.5", "-1.25", "0.0d", "1.5d")
            f1, f2 = self.rng.choice(floats), self.rng.choice(floats)
            truth = lambda f: float(f.rstrip("d")) != 0
            a, b = self.rng.randint(1, 200), self.rng.randint(1, 200)
            if way == "float_truth":
                logic = self.rng.choice(("&&", "||"))
                cond = "%s %s %s" % (f1, logic, f2)
                held = truth(f1) and truth(f2) if logic == "&&" else truth(f1) or truth(f2)
            else:
                cond, held = f1, truth(f1)
            text = "%s ? %d : %d" % (cond, a, b)
            var_text = "(%s) ? %d : %d" % (cond.replace(f1, "v", 1), a, b)
            setup = "%s v = %s;" % ("double" if f1.endswith("d") else "float", f1)
            value = a if held else b
            if self.rng.random() < 0.5:
                gd = self.name("gd")
                self.glob("double %s = %s ? %d.0d : %d.0d;" % (gd, cond, a, b), "")
                self.exact("f", "(i32)%s" % gd, value)
        g = self.name("gf")
        self.glob("i32 %s = %s;" % (g, text), "")
        self.both("i32 local = %s;" % text, "")
        self.both(setup, "")
        self.both("i32 run = %s;" % var_text, "")
        for form in (g, "local", "run", "(i32)(%s)" % text):
            self.exact("f", form, value)
        # An array's size is folded while parsing, before casts give their operators a type: a
        # cast's arithmetic there counts as numbers, so only the other ways stand as sizes.
        if 1 <= value <= 2000 and way != "cast":
            arr = self.name("gs")
            self.glob("u8 %s[%s];" % (arr, text), "")
            self.exact("f", "sizeof(%s)" % arr, value)

    # -- the program --------------------------------------------------------------------------------------

    def generate(self):
        mended = NUMBER_SHAPES + COMPOUND_SHAPES
        shapes = [s for s in SHAPES + mended if s not in self.avoid and not (s in mended and MENDED_NUMBERS in self.avoid)]
        self.qz_defines, self.qz_functions = [], []
        qz_steps, c_steps, calls = [], [], []
        for k in range(self.rng.randint(4, 8)):
            self.step, self.serial = k, 0
            shape = self.rng.choice(shapes)
            self.qz_body, self.c_body = [], []
            getattr(self, shape)()
            qz_steps += ["// " + shape, "void step%d() {" % k] + self.qz_body + ["}"]
            c_steps += ["/* %s */" % shape, "void step%d(void) {" % k] + [l for l in self.c_body if l.strip()] + ["}"]
            calls.append("    step%d();" % k)
        qz = [QZ_HEAD] + self.qz_defines + self.qz_globals + self.qz_functions + qz_steps + ["void main() {"] + calls + ["}"]
        c = [C_HEAD, C_TYPES] + self.c_globals + c_steps + ["int main(void) {"] + calls + ["    return 0;", "}"]
        return "\n".join(qz) + "\n", "\n".join(c) + "\n"


def generate(seed, avoid=()):
    return FormsGenerator(seed, avoid).generate()
