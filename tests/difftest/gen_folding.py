"""Random qz programs of integer constant expressions, each read in every place it may stand.

One expression has one value wherever it is written: an array's size and an enum member (folded
while the program is parsed), a global's initialiser (folded once for both backends) and a body.
Each test of a program is one random expression E over members of signed and unsigned enums of
every width (some members counted on from the one before or given by an earlier one), written
numbers (decimal, `$` and `%`, at the edges of each type), casts of every integer type at its
edges, `-`, `~`, `!`, shifts by written and member counts, every binary operator, comparisons,
`&&`, `||` and conditionals; and a truth test T of it (E compared with a number, E itself, `!E`,
or a comparison joined to another). The program prints, for each test:

    t<k> size=.. enum=.. global=.. body=..   `(T) ? 2 : 1` as an array's size (a global, a local,
                                             a struct's field or a typedef), an enum member, a
                                             global's initialiser and a local
    v<k> global=.. body=.. [enum=..] [size=..]
                                             E itself as a global's and a local's initialiser of
                                             its own type, and where it means the value its
                                             arithmetic wraps to, as an enum member and read back
                                             from an array's size, (((E) - W) & 255) + 1

The expected output is the model's (folding_model.py): the value C gives on the program's types.
An array's size and an enum member count a value by the number it means (`Run * 100` of a u8
member 5 is 500 there, 244 in a body), so E's value is read back from them only where the two
agree; a truth test there sees each operator's result as the run time holds it, and is read in
every place. Expressions the language leaves undefined (a division by zero, a shift count past
its rules, a written number past 32 bits) are drawn again.

The shape tags for `avoid`: "enum_conditional" leaves out conditionals whose arms mix an enum's
member with a number or another enum's member, "variable_shift" written numbers shifted by a
member, "complement" the `~` of values that are no written numbers, "wide_shift" a complement,
negation, quotient or right shift of a written number shifted by a member beside a wider mask.
"""

import random

import folding_model as fm
from folding_model import Binary, Cast, Cond, Member, Num, Unary, Invalid, BOOL

INT_TYPES = fm.INT_TYPES
RANGE = fm.RANGE

NUMBER_EDGES = (0, 1, 2, 3, 5, 7, 8, 9, 15, 16, 31, 100, 127, 128, 200, 240, 254, 255, 256, 300, 512, 1000,
                4095, 32767, 32768, 40000, 65535, 65536, 100000, 2147483647, 2147483648, 4294967295)
NEGATIVE_EDGES = (-1, -1, -2, -3, -8, -16, -100, -127, -128, -129, -200, -1000, -32767, -32768, -32769,
                  -40000, -2147483647, -2147483648)
# Members of each kind of enum: a u8 enum's small members double as shift counts.
MEMBER_VALUES = {
    "u8": (0, 1, 3, 4, 7, 8, 9, 12, 15, 16, 20, 31, 100, 127, 128, 0xF0, 0x0F, 200, 254, 255),
    "i8": (-128, -127, -100, -16, -3, -1, 0, 1, 5, 9, 100, 127),
    "u16": (0, 1, 9, 255, 256, 300, 512, 1000, 0x7FFF, 0x8000, 0xFF00, 0xFFFF),
    "i16": (-32768, -1000, -200, -129, -1, 0, 1, 200, 1000, 32767),
    "u32": (0, 1, 65535, 65536, 100000, 0x7FFFFFFF, 0x80000000, 0xFFFF0000, 0xFFFFFFFF),
    "i32": (-2147483648, -40000, -1, 0, 1, 40000, 65536, 2147483647),
}
# Each enum kind needs one member outside the narrower kinds to take its width.
KIND_NEEDS = {"u8": None, "i8": (-128, -1), "u16": (256, 65535), "i16": (-32768, -129),
              "u32": (65536, 4294967295), "i32": (-2147483648, -32769)}
SHIFTED_NUMBERS = (1, 1, 1, 3, 5, 0x80, 0xF0, 0xFF, 1)
SHAPE_TAGS = ("enum_conditional", "variable_shift", "complement", "wide_shift")
ARRAY_PLACES = ("global", "global", "local", "struct", "typedef")


class SourceEnum:
    """An enum whose members the expressions use."""

    def __init__(self, name, members):
        self.name = name
        # [(member name, value, spelling)]: a spelling of a written number, "implicit" (the member
        # before it and 1), or ("earlier", index) (an earlier member and the difference)
        self.members = members
        values = [v for _, v, _ in members]
        lo, hi = min(values), max(values)
        kinds = ("u8", "u16", "u32") if lo >= 0 else ("i8", "i16", "i32")
        self.t = next(t for t in kinds if RANGE[t][0] <= lo and hi <= RANGE[t][1])

    def declaration(self):
        parts = []
        for name, value, spelling in self.members:
            if spelling == "implicit":
                parts.append(name)  # counted on from the member before
            elif isinstance(spelling, tuple):
                earlier, earlier_value = self.members[spelling[1]][:2]
                step = value - earlier_value
                parts.append("%s = %s %s %d" % (name, earlier, "+" if step >= 0 else "-", abs(step)))
            else:
                text = fm.written_number(value, spelling).text()
                parts.append("%s = %s" % (name, text.strip("()") if spelling == "bin" else text))
        return "enum %s = [%s];" % (self.name, ", ".join(parts))

    def member(self, index):
        name, value, _ = self.members[index]
        return Member(self, name, value)


class Test:
    """One expression and its truth test, with the places they are read in."""

    def __init__(self, k, expr, truth, array_place, body_if, value_check):
        self.k, self.expr, self.truth = k, expr, truth
        self.array_place, self.body_if = array_place, body_if
        self.value_check = value_check  # None, or (type, held, enum readback?, size offset W or None)


class Program:
    def __init__(self, seed, enums, tests):
        self.seed, self.enums, self.tests = seed, enums, tests


class FoldingGenerator:
    def __init__(self, seed, avoid=()):
        self.rng = random.Random(seed * 7727 + 41)
        # Draws of the wide shifts alone, so that adding them left every other draw of a seed as it was.
        self.wide = random.Random(seed * 7727 + 43)
        self.seed = seed
        self.avoid = set(avoid)

    def chance(self, p):
        return self.rng.random() < p

    # -- the enums ---------------------------------------------------------------------------------

    def make_enums(self):
        kinds = ["u8", self.rng.choice(("i8", "i16")), "u8"]
        kinds += self.rng.sample(["u16", "i16", "u32", "i32", "i8", "u8"], self.rng.randint(1, 3))
        self.enums = []
        for j, kind in enumerate(kinds):
            values = self.rng.sample(MEMBER_VALUES[kind], self.rng.randint(2, 4))
            if j == 0:
                # a shift count, and a member of the high bits
                values[0] = self.rng.choice((9, 12, 15, 8, 4))
                values[1] = self.rng.choice((0xF0, 0x80, 200, 255))
            need = KIND_NEEDS[kind]
            if need and not any(need[0] <= v <= need[1] for v in values):
                values[-1] = self.rng.choice([v for v in MEMBER_VALUES[kind] if need[0] <= v <= need[1]])
            values = list(dict.fromkeys(values))
            spellings = [self.spelling(v) for v in values]
            for i in range(1, len(values)):
                others = values[:i] + values[i + 1:]
                if self.chance(0.12) and values[i - 1] + 1 not in values and (j > 0 or i > 1) and \
                        RANGE[kind][0] <= values[i - 1] + 1 <= RANGE[kind][1] and \
                        (not need or any(need[0] <= v <= need[1] for v in others)):
                    values[i], spellings[i] = values[i - 1] + 1, "implicit"
                elif self.chance(0.2):
                    spellings[i] = ("earlier", self.rng.randrange(i))
            name = "E%d" % j
            members = [("%s%s" % (name, "abcd"[i]), v, spellings[i]) for i, v in enumerate(values)]
            self.enums.append(SourceEnum(name, members))
        self.counts = [(e, i) for e in self.enums if e.t == "u8" for i, (_, v, _) in enumerate(e.members) if v <= 31]
        self.unsigned = [e for e in self.enums if not fm.SIGNED[e.t]]

    def spelling(self, value):
        r = self.rng.random()
        if r < 0.25 and value >= 0:
            return "hex"
        if r < 0.35 and 0 <= value < 1 << 16:
            return "bin"
        return "dec"

    def any_member(self, enums=None):
        e = self.rng.choice(enums or self.enums)
        return e.member(self.rng.randrange(len(e.members)))

    def high_member(self):
        """A member of an unsigned enum in the high half of its type, or any unsigned member."""
        high = [e.member(i) for e in self.unsigned for i, (_, v, _) in enumerate(e.members)
                if v > RANGE[fm.SIGNED_OF[e.t]][1]]
        return self.rng.choice(high) if high else self.any_member(self.unsigned)

    # -- expressions ---------------------------------------------------------------------------------

    def number(self, value):
        return fm.written_number(value, self.spelling(value))

    def edge_cast(self):
        """A cast of a written number at the edge of the cast's type or past it."""
        t = self.rng.choice(INT_TYPES)
        lo, hi = RANGE[t]
        value = self.rng.choice((lo, hi, lo - 1, hi + 1, -1, 0, 1, hi // 2 + 1, self.rng.choice(NUMBER_EDGES)))
        value = max(fm.WRITTEN_LOW, min(fm.WRITTEN_HIGH, value))
        operand = self.number(value)
        return Cast(t, operand, binary_after=isinstance(operand, Num) and operand.spelling == "bin" and self.chance(0.5))

    def leaf(self):
        r = self.rng.random()
        if r < 0.45:
            return self.any_member()
        if r < 0.72:
            return self.number(self.rng.choice(NUMBER_EDGES) if self.chance(0.7) else self.rng.randint(0, 300))
        if r < 0.85:
            return fm.negative(self.rng.choice(NEGATIVE_EDGES))
        return self.edge_cast()

    def checked(self, make, tries=4):
        """A node from make() whose own subtree is a right program, else a leaf."""
        for _ in range(tries):
            node = make()
            try:
                fm.analyse(node)
                return node
            except Invalid:
                continue
        return self.leaf()

    def expr(self, depth):
        if depth <= 0 or self.chance(0.2):
            return self.leaf()
        r = self.rng.random()
        if r < 0.24:
            return self.checked(lambda: self.arithmetic(depth))
        if r < 0.40:
            return self.checked(lambda: self.shift(depth))
        if r < 0.49:
            return self.checked(lambda: Cast(self.rng.choice(INT_TYPES), self.expr(depth - 1)))
        if r < 0.61:
            return self.checked(lambda: self.unary(depth))
        if r < 0.70:
            return self.checked(lambda: self.comparison(depth))
        if r < 0.88:
            return self.checked(lambda: self.conditional(depth))
        if r < 0.94:
            return self.checked(lambda: Binary(self.rng.choice(fm.LOGICAL), self.expr(depth - 1), self.expr(depth - 1)))
        return self.leaf()

    def arithmetic(self, depth):
        op = self.rng.choice(("+", "-", "*", "&", "|", "^", "&", "+") if self.chance(0.85) else ("/", "%"))
        left, right = self.expr(depth - 1), self.expr(depth - 1)
        if op in ("&", "|", "^") and "complement" not in self.avoid and self.chance(0.25):
            # a complement of a member beside a wider mask
            left = Unary("~", self.any_member())
            right = self.number(self.rng.choice((0xFFFF, 0xFF00, 0xFFFFFFFF, 0xFFF0, 0x1FF)))
        if op in ("&", "|", "^") and self.counts and "wide_shift" not in self.avoid and self.wide.random() < 0.25:
            # a bit of a mask cleared or picked by a member: `m & ~(1 << E)`, `(1 << E) >> 8 & m`,
            # `m & -(1 << E)`, `((1 << E) | 5) >> 8 & m`, `(1 << E) / 4 & m`, `~(1 << E) >> 8 & m`
            kind = self.wide.choice(("~", "~", ">>", ">>", "-", "|>>", "/", "~>>", "->>"))
            shifted = self.wide_shift()
            count = fm.written_number(self.wide.randrange(13), "dec")
            if kind in ("~", "-"):
                left = Unary(kind, shifted)
            elif kind == ">>":
                left = Binary(">>", shifted, count)
            elif kind == "|>>":
                left = Binary(">>", Binary("|", shifted, fm.written_number(self.wide.randrange(1, 16), "dec")), count)
            elif kind in ("~>>", "->>"):
                left = Binary(">>", Unary(kind[0], shifted), count)
            else:
                left = Binary(self.wide.choice(("/", "%")), shifted, fm.written_number(self.wide.choice((2, 4, 3, 100)), "dec"))
            mask = fm.written_number(self.wide.choice((0xFFFF, 0xFF00, 0xFFFFFFFF, 0x7FFF, 0x1FF)), "hex")
            right = mask if kind != "~" or self.wide.random() < 0.6 else right
        return Binary(op, left, right)

    def wide_shift(self):
        """A written number shifted by a member, or the mask of the bits below it."""
        e, i = self.wide.choice(self.counts)
        shift = Binary("<<", fm.written_number(self.wide.choice((1, 1, 3, 0x80)), "dec"), e.member(i))
        return Binary("-", shift, fm.written_number(1, "dec")) if self.wide.random() < 0.3 else shift

    def shift(self, depth):
        op = "<<" if self.chance(0.7) else ">>"
        variable = self.counts and "variable_shift" not in self.avoid and self.chance(0.5)
        if self.chance(0.45):
            left = self.number(self.rng.choice(SHIFTED_NUMBERS))
        else:
            left = self.expr(depth - 1)
        if variable:
            e, i = self.rng.choice(self.counts)
            count = e.member(i)
        else:
            try:
                t = fm.analyse(left)[left].t
            except Invalid:
                return left
            width = fm.bits(t) if t != BOOL else 8
            # a left shift by a written count at least the operand's width widens it
            widening = op == "<<" and width < 32 and self.chance(0.3)
            count = Num(self.rng.randint(width, 32 - width) if widening else self.rng.randrange(width))
        return Binary(op, left, count)

    def unary(self, depth):
        r = self.rng.random()
        if r < 0.5 and "complement" not in self.avoid:
            operand = self.any_member() if self.chance(0.5) else self.expr(depth - 1)
            return Unary("~", operand)
        if r < 0.85:
            return Unary("-", self.expr(depth - 1))
        return Unary("!", self.expr(depth - 1))

    def comparison(self, depth):
        left, right = self.expr(depth - 1), self.expr(depth - 1)
        return self.compared(self.rng.choice(fm.COMPARISONS), left, right)

    def compared(self, op, left, right):
        """left op right, one side cast to i32 where both are members of two enums."""
        try:
            a, b = fm.analyse(left)[left], fm.analyse(right)[right]
            if a.enum and b.enum and a.enum != b.enum:
                right = Cast("i32", right)
        except Invalid:
            pass
        return Binary(op, left, right)

    def condition(self, depth):
        r = self.rng.random()
        if r < 0.35:
            return Num(self.rng.choice((0, 1)))
        if r < 0.75:
            return self.comparison(max(depth, 1))
        return self.expr(depth - 1)

    def conditional(self, depth):
        condition = self.condition(depth - 1)
        r = self.rng.random()
        if r < 0.45 and self.unsigned and "enum_conditional" not in self.avoid:
            # a member of an unsigned enum beside a negative number, mostly one of the high half
            # of its type, which a signed type of its width would read as negative
            arms = [self.high_member() if self.chance(0.7) else self.any_member(self.unsigned),
                    fm.negative(self.rng.choice(NEGATIVE_EDGES))]
            self.rng.shuffle(arms)
        elif r < 0.6:
            e = self.rng.choice(self.enums)
            arms = [self.any_member([e]), self.any_member([e])]
        else:
            arms = [self.expr(depth - 1), self.expr(depth - 1)]
        if "enum_conditional" in self.avoid:
            arms = [Cast("i32", arm) if isinstance(arm, Member) else arm for arm in arms] \
                if not (isinstance(arms[0], Member) and isinstance(arms[1], Member) and arms[0].enum is arms[1].enum) \
                else arms
        return Cond(condition, *arms)

    # -- the tests -----------------------------------------------------------------------------------

    def compare_with_number(self, e):
        """E compared with a written number near a value E takes, true or false at random."""
        op = self.rng.choice(("==", "==", "==", "!=", "<", ">", "<=", ">="))
        info = fm.analyse(e)[e]
        values = {info.held}
        if info.t != BOOL:
            values |= {received(e, t) for t in INT_TYPES if fm.WIDTH[t] >= fm.WIDTH[info.t]}
        values.discard(None)
        if op not in ("==", "!="):
            values |= {v + d for v in values for d in (-1, 1)}
        if self.chance(0.2):
            values.add(self.rng.choice(NUMBER_EDGES + NEGATIVE_EDGES))
        outcomes = {True: [], False: []}
        for w in sorted(values):
            if not fm.WRITTEN_LOW <= w <= fm.WRITTEN_HIGH:
                continue
            node = Binary(op, e, self.number(w))
            try:
                outcomes[fm.analyse(node)[node].held != 0].append(node)
            except Invalid:
                continue
        want = self.chance(0.5)
        pool = outcomes[want] or outcomes[not want]
        return self.rng.choice(pool) if pool else None

    def truth(self, e):
        r = self.rng.random()
        if r < 0.65:
            return self.compare_with_number(e)
        if r < 0.77:
            return e
        if r < 0.85:
            return Unary("!", e)
        first = self.compare_with_number(e)
        other = self.comparison(1)
        if first is None:
            return None
        return Binary(self.rng.choice(fm.LOGICAL), *((first, other) if self.chance(0.5) else (other, first)))

    def test(self, k):
        for _ in range(50):
            e = self.expr(self.rng.choice((2, 3, 3, 4)))
            if len(e.text()) > 160:
                continue
            try:
                fm.analyse(e)
                t = self.truth(e)
                if t is None or len(t.text()) > 240:
                    continue
                fm.analyse(t)
            except Invalid:
                continue
            return Test(k, e, t, self.rng.choice(ARRAY_PLACES), self.chance(0.3),
                        value_check(e, self.rng.randint(0, 200)))
        raise RuntimeError("seed %d: no right expression in 50 draws" % self.seed)

    def program(self):
        self.make_enums()
        tests = [self.test(k) for k in range(self.rng.randint(6, 10))]
        return Program(self.seed, self.enums, tests)


def value_check(e, offset_from):
    """How E's value is read back: (type, value, whether an enum member reads it, W of the array
    size (((E) - W) & 255) + 1 that reads it back or None), or None where E is a truth. The array
    and the enum member read it only where its arithmetic means the value it wraps to; W lies
    offset_from below the value."""
    info = fm.analyse(e)[e]
    if info.t == BOOL:
        return None
    # read back from a place of its own type, which receives it (`i16 v = -(1 << E)` is -256 for
    # E = 8, where the negation alone is of a u8 shift)
    held = received(e, info.t)
    if held is None:
        return None
    exact = info.math == held
    offset = None
    w = held - offset_from
    if exact and fm.WRITTEN_LOW <= w <= fm.WRITTEN_HIGH:
        size = size_expression(e, w)
        try:
            s = fm.analyse(size)[size]
            if s.math == s.held and 1 <= s.held <= 256:
                offset = w
        except Invalid:
            pass
    return info.t, held, exact, offset


def received(e, t):
    """E's value as a place of type t receives it; None where that is no right program."""
    try:
        node = Cast(t, e)
        return fm.analyse(node)[node].held
    except Invalid:
        return None


def size_expression(e, w):
    """(((E) - W) & 255) + 1: E's value read back from an array's size, W written."""
    shifted = Binary("-", e, Num(w)) if w >= 0 else Binary("+", e, Num(-w))
    return Binary("+", Binary("&", shifted, Num(255)), Num(1))


# -- the program text -----------------------------------------------------------------------------------

def printed(t, value):
    """The printf conversion, the cast and the text of a value of type t."""
    if t == "u32" or value > 2147483647:
        return "%lu", "(u32)", "%d" % (value & 0xFFFFFFFF)
    return "%ld", "(i32)", "%d" % fm.wrap(value, "i32")


def bracketed(text):
    """The text in brackets unless one pair holds it whole."""
    if text.startswith("(") and text.endswith(")"):
        depth = 0
        for i, ch in enumerate(text):
            depth += {"(": 1, ")": -1}.get(ch, 0)
            if depth == 0 and i < len(text) - 1:
                break
        else:
            return text
    return "(%s)" % text


def render_test(test):
    """(global lines, function lines, expected lines) of one test."""
    k, t_text = test.k, test.truth.text()
    truth = fm.analyse(test.truth)[test.truth].held != 0
    pick = "%s ? 2 : 1" % bracketed(t_text)
    top, body = [], []
    size_of = {"global": "ts%d" % k, "local": "ts", "struct": "Ts%d" % k, "typedef": "Tt%d" % k}[test.array_place]
    if test.array_place == "global":
        top.append("u8 ts%d[%s];" % (k, pick))
    elif test.array_place == "struct":
        top.append("struct Ts%d { u8 f[%s]; }" % (k, pick))
    elif test.array_place == "typedef":
        top.append("typedef u8[%s] Tt%d;" % (pick, k))
    else:
        body.append("u8 ts[%s];" % pick)
    top.append("enum Te%d = [te%d = %s];" % (k, k, pick))
    top.append("u8 tg%d = %s;" % (k, pick))
    if test.body_if:
        body += ["u8 tb = 1;", "if %s {" % bracketed(t_text), "    tb = 2;", "}"]
    else:
        body.append("u8 tb = %s;" % pick)
    body.append('Stdio.printf("t%d size=%%u enum=%%u global=%%u body=%%u\\n", (u16)sizeof(%s), (u16)te%d, (u16)tg%d, '
                '(u16)tb);' % (k, size_of, k, k))
    shown = 2 if truth else 1
    expected = ["t%d size=%d enum=%d global=%d body=%d" % (k, shown, shown, shown, shown)]
    if test.value_check:
        t, value, exact, offset = test.value_check
        e_text = test.expr.text()
        conversion, cast, text = printed(t, value)
        top.append("%s vg%d = %s;" % (t, k, e_text))
        body.append("%s vb = %s;" % (t, e_text))
        fields, args = ["global", "body"], ["%svg%d" % (cast, k), "%svb" % cast]
        if exact:
            top.append("enum Ve%d = [ve%d = %s];" % (k, k, e_text))
            fields.append("enum")
            args.append("%sve%d" % (cast, k))
        if offset is not None:
            top.append("u8 vs%d[%s];" % (k, size_expression(test.expr, offset).text()))
            back = fm.wrap(offset - 1, "i32")
            body.append("i32 vz = (i32)sizeof(vs%d) + %s;" % (k, back if back >= 0 else "(%d)" % back))
            fields.append("size")
            args.append("%svz" % cast)
        body.append('Stdio.printf("v%d %s\\n", %s);' % (k, " ".join("%s=%s" % (f, conversion) for f in fields),
                                                       ", ".join(args)))
        expected.append("v%d %s" % (k, " ".join("%s=%s" % (f, text) for f in fields)))
    return top, body, expected


def render(program, tests=None):
    """(qz text, expected output) of the program, or of the given tests of it."""
    tests = program.tests if tests is None else tests
    lines = ["// Generated by tests/difftest/gen_folding.py, seed %d." % program.seed, "#use Stdio", ""]
    lines += [e.declaration() for e in program.enums]
    functions, expected = [], []
    for test in tests:
        top, body, out = render_test(test)
        lines += ["", "// test %d: %s" % (test.k, test.truth.text())] + top
        functions += ["", "void test%d() {" % test.k] + ["    " + line for line in body] + ["}"]
        expected += out
    lines += functions + ["", "void main() {"] + ["    test%d();" % test.k for test in tests] + ["}"]
    return "\n".join(lines) + "\n", "\n".join(expected) + "\n"


def make_program(seed, avoid=()):
    return FoldingGenerator(seed, avoid).program()


def generate(seed, avoid=()):
    """(qz text, expected output) of the seed's program."""
    return render(make_program(seed, avoid))


if __name__ == "__main__":
    import sys

    qz, out = generate(int(sys.argv[1]) if len(sys.argv) > 1 else 1)
    sys.stdout.write(out if len(sys.argv) > 2 and sys.argv[2] == "expected" else qz)
