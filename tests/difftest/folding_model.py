"""The folding family's model of an integer constant expression: its qz text, the type each part
computes in, and the value it has.

An expression is a tree of Num (a written number, in decimal, `$` or `%`), Member (a member of an
enum), Cast, Unary (`-`, `~`, `!`), Binary (arithmetic, bit, shift, comparison, `&&`, `||`) and
Cond (`c ? a : b`) nodes. analyse() types the tree as the language does and evaluates it:

- types: a written number takes the type its value needs, and an operator over written numbers
  alone is folded and typed by its value; a member is a value of its enum's integer type; an
  operator takes the widened type of its operands, a signed beside an unsigned one the narrowest
  signed type holding both (a written number holding only its own value; a negative written mask
  beside an unsigned operand as wide keeps the unsigned type); a truth in arithmetic is 0 or 1; a
  negated unsigned value is signed; a left shift by a written count at least its operand's width
  widens so the bits are kept; a conditional takes the type an operator over its arms takes (two
  members of one enum keep the enum), its members counting as values of their integer types; a
  complement, or a written number shifted by a non-written count, takes the wider type of what
  receives it (an operator's other operand, a comparison, a conditional, a cast), through a
  complement, a quotient, a remainder, a negation and a right shift too (a negation or right
  shift as wide as the receiver passes it on), a shift, quotient or remainder widened below 32
  bits keeping its own sign;
- comparisons: by value, save equality with a negative written number against an unsigned
  operand (the bit pattern) and a u32 beside a signed operand that is no written number (as i32);
- values ("held"): C's arithmetic on those types, each operand converted to the type its operator
  computes in and each result wrapped to it (signed overflow wraps, a right shift of a negative
  value keeps its sign, a division truncates);
- "math": the number an array's size or an enum member means where it is the value itself and no
  truth test, in which the arithmetic does not wrap (`Run * 100` of a u8 member 5 is 500 there,
  244 in a body): the family reads a value back from those places only where the two agree.

analyse() refuses (Invalid) what a right program cannot hold or the language leaves undefined:
a division by zero (or of a type's least value by -1), a shift count past the rules, a written
number past 32 bits, members of two enums compared.
"""

import qzgen

INT_TYPES = qzgen.INT_TYPES
WIDTH = qzgen.WIDTH
SIGNED = qzgen.SIGNED
RANGE = qzgen.RANGE
BOOL = "bool"
ARITHMETIC = ("+", "-", "*", "/", "%", "&", "|", "^")
BITWISE = ("&", "|", "^")
SHIFTS = ("<<", ">>")
COMPARISONS = ("==", "!=", "<", ">", "<=", ">=")
LOGICAL = ("&&", "||")
SIGNED_OF = {"u8": "i8", "u16": "i16", "u32": "i32", "i8": "i8", "i16": "i16", "i32": "i32"}
WRITTEN_LOW, WRITTEN_HIGH = -(1 << 31), (1 << 32) - 1


class Invalid(Exception):
    """The expression is no right program, or leaves its value undefined."""


def wrap(value, t):
    if t == BOOL:
        return int(value != 0)
    return qzgen.wrap(value, t)


def wrap64(value):
    return qzgen.wrap64(value)


def bits(t):
    return 8 * WIDTH[t]


def widen(a, b):
    return qzgen.widen(a, b)


def literal_type(value):
    return qzgen.literal_type(value)


def signed_holding(value):
    return "i8" if -128 <= value <= 127 else "i16" if -32768 <= value <= 32767 else "i32"


# a op b on unbounded integers (a division truncating, a right shift keeping the sign)
compute = qzgen.c_binary


# -- the tree ---------------------------------------------------------------------------------------

class Node:
    """A part of an expression; `kids` its operands in order."""
    kids = ()

    def copy(self):
        raise NotImplementedError

    def walk(self):
        yield self
        for kid in self.kids:
            yield from kid.walk()


class Num(Node):
    """A written number of 0 or more, spelt in decimal, hex (`$`) or binary (`%`)."""

    def __init__(self, value, spelling="dec"):
        assert value >= 0
        self.value, self.spelling = value, spelling

    def text(self):
        if self.spelling == "hex":
            return "$%X" % self.value
        if self.spelling == "bin":
            # in brackets: a `%` right after an operand would be the remainder
            return "(%%%s)" % format(self.value, "b")
        return "%d" % self.value

    def copy(self):
        return Num(self.value, self.spelling)


class Member(Node):
    def __init__(self, enum, name, value):
        self.enum, self.name, self.value = enum, name, value

    def text(self):
        return self.name

    def copy(self):
        return Member(self.enum, self.name, self.value)


class Cast(Node):
    def __init__(self, t, operand, binary_after=False):
        self.t, self.kids = t, (operand,)
        # `(u8)%1010`: after a cast a `%` begins a binary number
        self.binary_after = binary_after

    def text(self):
        operand = self.kids[0]
        if self.binary_after and isinstance(operand, Num) and operand.spelling == "bin":
            return "(%s)%%%s" % (self.t, format(operand.value, "b"))
        inner = operand.text()
        return "(%s)%s" % (self.t, inner if atomic(operand) else "(%s)" % inner)

    def copy(self):
        return Cast(self.t, self.kids[0].copy(), self.binary_after)


class Unary(Node):
    def __init__(self, op, operand):
        self.op, self.kids = op, (operand,)

    def text(self):
        operand = self.kids[0]
        inner = operand.text()
        if not atomic(operand) or inner.startswith("-"):
            inner = "(%s)" % inner
        return self.op + inner

    def copy(self):
        return Unary(self.op, self.kids[0].copy())


class Binary(Node):
    def __init__(self, op, left, right):
        self.op, self.kids = op, (left, right)

    def text(self):
        return "(%s %s %s)" % (self.kids[0].text(), self.op, self.kids[1].text())

    def copy(self):
        return Binary(self.op, self.kids[0].copy(), self.kids[1].copy())


class Cond(Node):
    def __init__(self, condition, a, b):
        self.kids = (condition, a, b)

    def text(self):
        return "(%s ? %s : %s)" % tuple(kid.text() for kid in self.kids)

    def copy(self):
        return Cond(*(kid.copy() for kid in self.kids))


def atomic(node):
    """Whether the node's text reads as one operand after a prefix operator or a cast (a binary
    operator and a conditional write their own brackets)."""
    return isinstance(node, (Num, Member, Binary, Cond))


def negative(value):
    """A written negative number: `-N`, the negation of a written number."""
    return Unary("-", Num(-value))


def written_number(value, spelling="dec"):
    return Num(value, spelling) if value >= 0 else negative(value)


# -- typing and values ----------------------------------------------------------------------------

class Info:
    """What the analysis gives one node: its type, the enum it is a member of (a member, or a
    conditional of two members of one enum), its value where it is a written number (or an
    operator over written numbers alone), and for a comparison the type its operands are cut to."""

    def __init__(self, t, enum=None, written=None):
        self.t, self.enum, self.written = t, enum, written
        self.cut = None
        self.compared_as = None
        self.held = self.math = None


def same_sign(target, t):
    """The integer type as wide as target with t's sign (target itself beside a truth)."""
    if target == BOOL or t == BOOL:
        return target
    return {(1, False): "u8", (2, False): "u16", (4, False): "u32",
            (1, True): "i8", (2, True): "i16", (4, True): "i32"}[WIDTH[target], SIGNED[t]]


class Analysis:
    """The types and values of one tree (analyse() makes one)."""

    def __init__(self, root):
        self.root = root
        self.info = {}
        self.type_node(root)
        self.evaluate(root)

    def __getitem__(self, node):
        return self.info[id(node)]

    # typing, bottom-up, each operator giving its operands what receives them

    def type_node(self, node):
        for kid in node.kids:
            self.type_node(kid)
        info = self.typed(node)
        self.info[id(node)] = info
        if info.written is not None and not (WRITTEN_LOW <= info.written <= WRITTEN_HIGH):
            raise Invalid("a written number past 32 bits")
        return info

    def typed(self, node):
        if isinstance(node, Num):
            return Info(literal_type(node.value), written=node.value)
        if isinstance(node, Member):
            return Info(node.enum.t, enum=node.enum.name)
        if isinstance(node, Cast):
            self.receive(node.kids[0], node.t)
            return Info(node.t)
        if isinstance(node, Unary):
            return self.typed_unary(node)
        if isinstance(node, Binary):
            return self.typed_binary(node)
        return self.typed_conditional(node)

    def typed_unary(self, node):
        operand = self[node.kids[0]]
        if node.op == "!":
            return Info(BOOL)
        if operand.t == BOOL:
            raise Invalid("'%s' of a truth" % node.op)
        if operand.written is not None:
            value = -operand.written if node.op == "-" else ~operand.written
            return Info(literal_type(value), written=value)
        if node.op == "~":
            return Info(operand.t)
        return Info({"u8": "i16", "u16": "i32", "u32": "i32"}.get(operand.t, operand.t))

    def typed_binary(self, node):
        op = node.op
        left, right = self[node.kids[0]], self[node.kids[1]]
        if op in LOGICAL:
            return Info(BOOL)
        if op in COMPARISONS:
            return self.typed_comparison(node, left, right)
        if op in SHIFTS:
            if left.t == BOOL or right.t == BOOL:
                raise Invalid("a shift of or by a truth")
            if left.written is not None and right.written is not None:
                if not 0 <= right.written <= 31:
                    raise Invalid("a written shift count past 31")
                value = compute(op, left.written, right.written)
                return Info(literal_type(value), written=value)
            t = widen(left.t, right.t)
            count = node.kids[1]
            if op == "<<" and isinstance(count, Num) and count.value >= 1 and count.value >= bits(left.t):
                if bits(left.t) + count.value > 32:
                    raise Invalid("a written shift count past what 32 bits keep")
                needed = 2 if bits(left.t) + count.value <= 16 else 4
                if needed > WIDTH[t]:
                    t = {(2, True): "i16", (2, False): "u16", (4, True): "i32", (4, False): "u32"}[needed, SIGNED[t]]
            return Info(t)
        if left.written is not None and right.written is not None:
            if op in ("/", "%") and right.written == 0:
                raise Invalid("a written division by zero")
            value = compute(op, left.written, right.written)
            return Info(literal_type(value), written=value)
        t = arithmetic_type(op, left, right)
        self.receive(node.kids[0], t)
        self.receive(node.kids[1], t)
        return Info(t)

    def typed_comparison(self, node, left, right):
        if left.written is not None and right.written is not None:
            return Info(BOOL, written=compute(node.op, left.written, right.written))
        if left.enum and right.enum and left.enum != right.enum:
            raise Invalid("members of two enums compared")
        info = Info(BOOL)
        if left.t == BOOL or right.t == BOOL:
            # a truth against a number is its 0 or 1, compared in the number's type
            if left.t != right.t:
                info.compared_as = right.t if left.t == BOOL else left.t
        elif SIGNED[left.t] != SIGNED[right.t]:
            info.cut = cut_type(node.op, left, right)
            widened = widen(left.t, right.t)
            if info.cut is None and left.written is None and right.written is None and \
                    not (holds_range(widened, left.t) and holds_range(widened, right.t)):
                # two values of both signs compare in the narrowest signed type holding both
                info.compared_as = next(t for t in ("i16", "i32") if holds_range(t, left.t) and holds_range(t, right.t))
        target = info.compared_as or (widen(left.t, right.t) if BOOL not in (left.t, right.t) else None)
        if target:
            self.receive(node.kids[0], target)
            self.receive(node.kids[1], target)
            # a shift received keeps its sign: the operands as received say whether bits are compared
            if BOOL not in (left.t, right.t):
                info.cut = cut_type(node.op, left, right) if SIGNED[left.t] != SIGNED[right.t] else None
        return info

    def typed_conditional(self, node):
        a, b = self[node.kids[1]], self[node.kids[2]]
        if a.enum and a.enum == b.enum:
            info = Info(a.t, enum=a.enum)
        elif a.t == BOOL and b.t == BOOL:
            info = Info(BOOL)
        else:
            # a member counts as a value of its integer type, as a variable holding it does
            info = Info(arithmetic_type("+", a, b))
        self.receive(node.kids[1], info.t)
        self.receive(node.kids[2], info.t)
        return info

    def receive(self, node, target):
        """A complement, or a written number shifted by a non-written count, computes in the
        wider type that receives it, through `&`, `|`, `^` and a conditional's arms, through a
        complement, and through a sum, difference, product, quotient, remainder, negation or
        right shift to such a shift; a shift keeps the sign of the value it shifts."""
        info = self[node]
        if target == BOOL or info.t == BOOL or not self.widens(node):
            return
        if WIDTH[info.t] >= WIDTH[target]:
            # a negation or right shift as wide as the receiver passes it on to a narrower value
            # below (`-(1 << E)` of a u8 shift is an i16)
            passes = (isinstance(node, Unary) and node.op == "-") or (isinstance(node, Binary) and node.op == ">>")
            if passes and WIDTH[info.t] == WIDTH[target]:
                self.receive(node.kids[0], info.t)
            return
        # `1 << E` of E = 15 received as an i16 is 32768, `(1 << E) / 4` 8192 (as an i32 C's int)
        keeps_sign = isinstance(node, Binary) and node.op in SHIFTS + ("/", "%") and WIDTH[target] < 4
        info.t = same_sign(target, info.t) if keeps_sign else target
        info.enum = None
        if isinstance(node, Unary) or (isinstance(node, Binary) and node.op == ">>"):
            self.receive(node.kids[0], info.t)
        elif isinstance(node, Binary) and node.op in BITWISE:
            self.receive(node.kids[0], info.t)
            self.receive(node.kids[1], info.t)
        elif isinstance(node, Binary) and node.op in ("+", "-", "*", "/", "%"):
            for kid in node.kids:
                if self.holds_variable_shift(kid):
                    self.receive(kid, info.t)
        elif isinstance(node, Cond):
            self.receive(node.kids[1], info.t)
            self.receive(node.kids[2], info.t)

    def holds_variable_shift(self, node):
        if self[node].written is not None:
            return False
        if isinstance(node, Unary):
            return node.op in ("-", "~") and self.holds_variable_shift(node.kids[0])
        if not isinstance(node, Binary):
            return False
        if node.op == "<<":
            return self[node.kids[0]].written is not None and self[node.kids[1]].written is None
        if node.op == ">>":
            return self.holds_variable_shift(node.kids[0])
        return node.op in ("+", "-", "*", "/", "%") + BITWISE and any(self.holds_variable_shift(kid) for kid in node.kids)

    def widens(self, node):
        if isinstance(node, Unary):
            if node.op == "-":
                return self.holds_variable_shift(node)
            return node.op == "~" and self[node].written is None
        if isinstance(node, Binary):
            if self[node].written is not None:
                return False
            if self.holds_variable_shift(node):
                return True
            return node.op in BITWISE and any(self.widens(kid) for kid in node.kids)
        if isinstance(node, Cond):
            return self.widens(node.kids[1]) or self.widens(node.kids[2])
        return False

    # values, once every type is settled: every node, both arms of a conditional included, so
    # that no part a folder might compute is undefined

    def evaluate(self, node):
        for kid in node.kids:
            self.evaluate(kid)
        info = self[node]
        info.held, info.math = self.values(node, info)

    def values(self, node, info):
        if isinstance(node, (Num, Member)):
            return node.value, node.value
        kids = [self[kid] for kid in node.kids]
        if info.written is not None:
            return wrap(info.written, info.t), info.written
        if isinstance(node, Cast):
            return wrap(kids[0].held, node.t), wrap(kids[0].math, node.t)
        if isinstance(node, Unary):
            if node.op == "!":
                truth = int(kids[0].held == 0)
                return truth, truth
            if node.op == "-":
                return wrap(-kids[0].held, info.t), wrap64(-kids[0].math)
            return wrap(~kids[0].held, info.t), wrap64(~kids[0].math)
        if isinstance(node, Cond):
            chosen = kids[1] if kids[0].held != 0 else kids[2]
            return wrap(chosen.held, info.t), chosen.math
        left, right = kids
        op = node.op
        if op in LOGICAL:
            truth = int(left.held != 0 and right.held != 0) if op == "&&" else int(left.held != 0 or right.held != 0)
            return truth, truth
        if op in COMPARISONS:
            a, b = left.held, right.held
            if info.cut:
                a, b = wrap(a, info.cut), wrap(b, info.cut)
            truth = compute(op, a, b)
            return truth, truth
        if op in SHIFTS:
            count = right.held
            if not 0 <= count <= 31:
                raise Invalid("a shift count past 31")
            if op == ">>" and count >= bits(info.t):
                raise Invalid("a right shift past the width")
            a = wrap(left.held, info.t)
            return wrap(compute(op, a, count), info.t), wrap64(compute(op, left.math, count))
        a, b = wrap(left.held, info.t), wrap(right.held, info.t)
        if op in ("/", "%"):
            if b == 0 or right.math == 0:
                raise Invalid("a division by zero")
            if SIGNED[info.t] and b == -1 and a == RANGE[info.t][0]:
                raise Invalid("the least value divided by -1")
            if left.math == -(1 << 63) and right.math == -1:
                raise Invalid("the least 64-bit value divided by -1")
        return wrap(compute(op, a, b), info.t), wrap64(compute(op, left.math, right.math))


def holds_range(t, of):
    lo, hi = RANGE[t]
    return lo <= RANGE[of][0] and RANGE[of][1] <= hi


def span(info):
    return (info.written, info.written) if info.written is not None else RANGE[info.t]


def arithmetic_type(op, left, right):
    """The type an arithmetic or bit operator over the two (typed) operands computes in."""
    if left.t == BOOL or right.t == BOOL:
        if left.t == BOOL and right.t == BOOL:
            return BOOL if op in BITWISE else "i8"
        number = right if left.t == BOOL else left
        return signed_holding(number.written) if number.written is not None else number.t
    if SIGNED[left.t] != SIGNED[right.t]:
        unsigned, signed = (right, left) if SIGNED[left.t] else (left, right)
        if op in BITWISE and any(x.written is not None and x.written < 0 for x in (left, right)) and \
                WIDTH[unsigned.t] >= WIDTH[signed.t]:
            return unsigned.t
        widened = widen(left.t, right.t)
        (alo, ahi), (blo, bhi) = span(left), span(right)
        for t in (widened, "i16", "i32"):
            lo, hi = RANGE[t]
            if WIDTH[t] >= WIDTH[widened] and lo <= min(alo, blo) and max(ahi, bhi) <= hi:
                return t
        return "i32"
    return widen(left.t, right.t)


def cut_type(op, left, right):
    """The type a comparison of a signed and an unsigned operand cuts both to (their bits), or
    None where it compares their values."""
    if left.written is not None or right.written is not None:
        number = left.written if left.written is not None else right.written
        return widen(left.t, right.t) if op in ("==", "!=") and number < 0 else None
    unsigned = right if SIGNED[left.t] else left
    return widen(left.t, right.t) if WIDTH[unsigned.t] >= 4 else None


def analyse(root):
    """The tree's Analysis; Invalid where it is no right program or its value is undefined."""
    return Analysis(root)
