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

The C twin is the same computation in C (objects become structs that are never freed), so every
label's value in the twin is the value the program means.
"""

import random

from twin_text import C_HEAD

TYPES = {"u8": (0, 255), "i8": (-128, 127), "u16": (0, 65535), "i16": (-32768, 32767),
         "u32": (0, 4294967295), "i32": (-2147483648, 2147483647)}
BITS = {"u8": 8, "i8": 8, "u16": 16, "i16": 16, "u32": 32, "i32": 32}
OPS = ("+", "-", "*", "/", "%", "&", "|", "^", "<<", ">>")
SHAPES = ("constant", "array_cast", "object_read", "assign_chain", "method_ways")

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


def c_trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q


def apply(op, a, b):
    """The mathematical result of `a op b` as C computes it on wide enough integers."""
    if op == "+":
        return a + b
    if op == "-":
        return a - b
    if op == "*":
        return a * b
    if op == "/":
        return c_trunc_div(a, b)
    if op == "%":
        return a - b * c_trunc_div(a, b)
    if op == "&":
        return a & b
    if op == "|":
        return a | b
    if op == "^":
        return a ^ b
    if op == "<<":
        return a << b
    return a >> b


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

    # -- the program --------------------------------------------------------------------------------------

    def generate(self):
        shapes = [s for s in SHAPES if s not in self.avoid]
        qz_steps, c_steps, calls = [], [], []
        for k in range(self.rng.randint(4, 8)):
            self.step, self.serial = k, 0
            shape = self.rng.choice(shapes)
            self.qz_body, self.c_body = [], []
            getattr(self, shape)()
            qz_steps += ["// " + shape, "void step%d() {" % k] + self.qz_body + ["}"]
            c_steps += ["/* %s */" % shape, "void step%d(void) {" % k] + [l for l in self.c_body if l.strip()] + ["}"]
            calls.append("    step%d();" % k)
        qz = [QZ_HEAD] + self.qz_globals + qz_steps + ["void main() {"] + calls + ["}"]
        c = [C_HEAD, C_TYPES] + self.c_globals + c_steps + ["int main(void) {"] + calls + ["    return 0;", "}"]
        return "\n".join(qz) + "\n", "\n".join(c) + "\n"


def generate(seed, avoid=()):
    return FormsGenerator(seed, avoid).generate()
