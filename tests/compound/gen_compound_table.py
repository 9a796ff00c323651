#!/usr/bin/env python3
"""The table of compound assignments: `x op= e` must store what `x = x op e` stores, for every
compound operator, every pair of number types (u8, i8, u16, i16, u32, i32, float, double on the
left and on the right), the right side a written number (negative ones too) or a variable, and
for every kind of place.

  gen_compound_table.py write    writes tests/fixtures/compound_table_<type>.qz (one per type on
                                 the left) and compound_places.qz, with their .expected.out
  gen_compound_table.py check    fails when a written fixture differs from what the table makes

Each case prints its compound form beside its long form. The expected output is a C twin's,
built and run by the host's compiler: the long form with the conversions the language makes
written out (the operator computed in the type that holds both operands, a float operand in
float arithmetic, the result converted into the place), so that a wrong long form fails as
surely as a wrong compound one. Cases whose value C leaves undefined (a float converted to an
integer that cannot hold it, a shift by the width or more, a division by 0 or of the smallest
signed number by -1) are left out.
"""

import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "difftest"))
from fixture_tables import write_or_check  # noqa: E402
import difftest  # noqa: E402
import qzgen  # noqa: E402
from compound_forms import (COUNTS, FLOAT_OPS, FLOATS, INT_OPS, SHIFTS, START, TYPES, VARIABLE, WRITTEN,  # noqa: E402
                            bits, c_long_form, c_number, defined, operation_type, qz_number)

def right_sides(right):
    """(how, qz text, C text, value, Expr) of each right side of type `right`."""
    sides = []
    for value in VARIABLE[right]:
        sides.append(("variable", None, None, value, qzgen.Expr("r", "r", right)))
    for value in WRITTEN[right]:
        t = right if right in FLOATS else qzgen.literal_type(value)
        written = None if right in FLOATS else value
        sides.append(("written", qz_number(value, t), c_number(value, t), value,
                      qzgen.Expr(qz_number(value, t), c_number(value, t), t, written=written)))
    return sides


class Case:
    def __init__(self, op, place, right, how, x, e, qz_e, c_e, t):
        self.op, self.place, self.right, self.how = op, place, right, how
        self.x, self.e, self.qz_e, self.c_e, self.t = x, e, qz_e, c_e, t


def cases_for(place):
    """Every case with `place` on the left: each operator, type on the right and kind of right
    side, the first start value and right value C defines."""
    cases = []
    turn = lambda values, k: values[k % len(values):] + values[:k % len(values)]
    for right in TYPES:
        floating = place in FLOATS or right in FLOATS
        for op in FLOAT_OPS if floating else INT_OPS:
            for how in ("variable", "written"):
                chosen = None
                # each value in its turn comes first, so that the table holds all of them
                for x in turn(START[place], len(cases)):
                    for side in turn(right_sides(right), len(cases) // 2):
                        if side[0] != how:
                            continue
                        _, qz_e, c_e, e, expr = side
                        if op in SHIFTS:
                            # a count: the right side's type with a value below the place's width
                            e = next(c for c in COUNTS if c < bits(place))
                            if how == "written":
                                qz_e, c_e = str(e), str(e)
                                expr = qzgen.Expr(qz_e, c_e, "u8", written=e)
                        left = qzgen.Expr("x", "x", place)
                        t = operation_type(op, left, expr)
                        if defined(op, t, place, x, e):
                            chosen = Case(op, place, right, how, x, e, qz_e, c_e, t)
                            break
                    if chosen:
                        break
                if chosen:
                    cases.append(chosen)
    return cases


def show(qz_lines, c_lines, label, place, qz_values, c_values):
    """A line `label a b` of the place's values, printed alike by the program and its twin."""
    if place in FLOATS:
        # exact within the values used: quarters and small quotients, scaled past their fraction
        fmt, qz_conv, c_conv = "%ld", "(i32)((%s) * 64.0d)", "(long)(i32)((double)(%s) * 64.0)"
    elif qzgen.SIGNED[place]:
        fmt, qz_conv, c_conv = "%ld", "(i32)(%s)", "(long)(i32)(%s)"
    else:
        fmt, qz_conv, c_conv = "%lu", "(u32)(%s)", "(unsigned long)(u32)(%s)"
    text = label + "".join(" " + fmt for _ in qz_values)
    qz_lines.append('    Stdio.printf("%s\\n", %s);' % (text, ", ".join(qz_conv % v for v in qz_values)))
    c_lines.append('    printf("%s\\n", %s);' % (text, ", ".join(c_conv % v for v in c_values)))


def table_program(place):
    """(qz text, C twin) of every case with `place` on the left, a function per right type."""
    qz, c, calls = [], [], []
    by_right = {}
    for case in cases_for(place):
        by_right.setdefault(case.right, []).append(case)
    for right, cases in by_right.items():
        fn = "right_%s" % right
        qz.append("void %s() {" % fn)
        c.append("void %s(void) {" % fn)
        for k, case in enumerate(cases):
            label = "%s %s %s %s" % (place, case.op.replace("%", "%%") + "=", right, case.how)
            x, y = "x%d" % k, "y%d" % k
            if case.how == "variable":
                r = "r%d" % k
                e_qz = e_c = r
                qz.append("    %s %s = %s;" % (right, r, qz_number(case.e, right)))
                c.append("    %s %s = %s;" % (right, r, c_number(case.e, right)))
            else:
                e_qz, e_c = case.qz_e, case.c_e
            qz.append("    %s %s = %s;" % (place, x, qz_number(case.x, place)))
            qz.append("    %s %s= %s;" % (x, case.op, e_qz))
            qz.append("    %s %s = %s;" % (place, y, qz_number(case.x, place)))
            qz.append("    %s = %s %s %s;" % (y, y, case.op, e_qz))
            c.append("    %s %s = %s;" % (place, x, c_number(case.x, place)))
            c.append("    %s = %s;" % (x, c_long_form(case.op, case.t, x, e_c, place)))
            show(qz, c, label, place, (x, y), (x, x))
        qz.append("}")
        c.append("}")
        calls.append("    %s();" % fn)
    header = ("// Compound assignments against their long forms, generated by tests/compound/gen_compound_table.py:\n"
              "// every operator with a %s place and each type on the right, written and in a variable.\n" % place)
    qz_text = header + "#use Stdio\n\n" + "\n".join(qz) + "\n\nvoid main() {\n" + "\n".join(calls) + "\n}\n"
    c_text = (difftest_head() + "\n".join(c) + "\n\nint main(void) {\n" + "\n".join(calls) +
              "\n    return 0;\n}\n")
    return qz_text, c_text


# The cases each kind of place takes: (place type, operator, right type, right value, written or
# in a variable, start value); each one a value the right side's conversion into the place's type
# would change.
PLACE_CASES = (
    ("u16", "/", "i8", -2, "written", 1000), ("u8", "/", "i8", -3, "variable", 200),
    ("u16", "%", "i8", -7, "written", 1000), ("i8", "/", "u8", 200, "variable", -100),
    ("u16", "/", "u32", 70000, "written", 50000), ("u8", "%", "u16", 300, "written", 200),
    ("u32", "/", "i8", -2, "written", 1000), ("i16", "*", "float", 0.5, "written", 7),
    ("i16", "-", "double", 2.75, "variable", 7), ("float", "+", "i16", -300, "variable", 2.5),
    ("u8", "<:", "u16", 3, "variable", 129), ("i32", "+", "float", 2.5, "written", -100000),
    ("i8", ">>", "i32", 2, "variable", -100), ("u8", "-", "i16", -300, "written", 7),
)
PLACE_TYPES = sorted({case[0] for case in PLACE_CASES}, key=TYPES.index)

# Each kind of place: (name, qz text of the place, C text of it, whether evaluating it has an
# effect, qz lines before the case, C lines before it), with T for the place's type.
PLACES = (
    ("local", "v", "v", False, ["T v;"], ["T v;"]),
    ("global", "g_T", "g_T", False, [], []),
    ("parameter", None, None, False, [], []),
    ("address-taken local", "v", "v", False, ["T v;", "T@ keep = &v;"], ["T v;", "T *keep = &v;"]),
    ("field of a local struct", "b.f_T", "b.f_T", False, ["Box b;"], ["Box b;"]),
    ("field of a global struct", "gbox.f_T", "gbox.f_T", False, [], []),
    ("field through ->", "pb->f_T", "pb->f_T", False, ["Box@ pb = &gbox;"], ["Box *pb = &gbox;"]),
    ("field of an object", "h.f_T", "h->f_T", False, [], []),
    ("field named bare in a method", None, None, False, [], []),
    ("field through self", None, None, False, [], []),
    ("element of a local array", "a[2]", "a[2]", False, ["T a[4];"], ["T a[4];"]),
    ("element of a global array", "garr_T[1]", "garr_T[1]", False, [], []),
    ("element of a struct's array", "gbox.a_T[3]", "gbox.a_T[3]", False, [], []),
    ("element through a pointer", "pa[1]", "pa[1]", False, ["T@ pa = &garr_T[0];"], ["T *pa = &garr_T[0];"]),
    ("place through @", "@pv", "*pv", False, ["T@ pv = &g_T;"], ["T *pv = &g_T;"]),
    ("place through @ of a sum", "@(pa + 2)", "*(pa + 2)", False, ["T@ pa = &garr_T[0];"],
     ["T *pa = &garr_T[0];"]),
    ("property", "props.p_T", "props->v_T", False, [], []),
    ("element at a counted index", "garr_T[slot()]", "garr_T[k]", True, [], ["int k = slot();"]),
    ("element at i++", "garr_T[i++]", "garr_T[k]", True, ["u8 i = 1;"], ["int k = 1;"]),
    ("field of a counted call's struct", "boxAt(&gbox)->f_T", "q->f_T", True, [], ["Box *q = boxAt(&gbox);"]),
    ("place through @ of a counted call", "@at_T(&g_T)", "*q", True, [], ["T *q = at_T(&g_T);"]),
    ("property of a counted call's object", "propsOf(props).p_T", "q->v_T", True, [], ["Props *q = propsOf(props);"]),
)
# The same place without its effects, in qz and in C, for a place that has them.
PLAIN = {"element at a counted index": ("garr_T[2]", "garr_T[2]"), "element at i++": ("garr_T[1]", "garr_T[1]"),
         "field of a counted call's struct": ("gbox.f_T", "gbox.f_T"), "place through @ of a counted call": ("g_T", "g_T"),
         "property of a counted call's object": ("props.p_T", "props->v_T")}


def place_value(case):
    """(qz, C) texts of a case's right side, and the lines declaring its variable."""
    _, _, right, value, how, _ = case
    if how == "variable":
        return "r", "r", ["%s r = %s;" % (right, qz_number(value, right))], ["%s r = %s;" % (right, c_number(value, right))]
    t = right if right in FLOATS else qzgen.literal_type(value)
    return qz_number(value, t), c_number(value, t), [], []


def case_type(case):
    place, op, right, value, how, _ = case
    if how == "variable" or right in FLOATS:
        expr = qzgen.Expr("r", "r", right)
    else:
        expr = qzgen.Expr(str(value), str(value), qzgen.literal_type(value), written=value)
    return operation_type(op, qzgen.Expr("x", "x", place), expr)


def places_program(places):
    """(qz text, C twin) of every case in each of the kinds of place given (a part of PLACES)."""
    qz_fns, c_fns, calls, methods = [], [], [], []
    for p, (kind, qz_place, c_place, effect, qz_before, c_before) in enumerate(places):
        for k, case in enumerate(PLACE_CASES):
            t, op, _, _, _, start = case
            sub = lambda text: text.replace("T", t) if text else text
            fn = "place%d_%d" % (p, k)
            qz_e, c_e, qz_decl, c_decl = place_value(case)
            label = "%s: %s %s= %s" % (kind, t, op.replace("%", "%%"), qz_e if qz_e != "r" else case[2])
            qz, c = [], ["    calls = 0;"]
            c += ["    " + sub(line) for line in c_before] + ["    " + line for line in c_decl]
            if kind == "parameter":
                qz_fns += ["%s %s_of(%s v) {" % (t, fn, t)] + ["    " + line for line in qz_decl] + \
                          ["    v %s= %s;" % (op, qz_e), "    return v;", "}"]
                qz.append("    %s got = %s_of(%s);" % (t, fn, qz_number(start, t)))
                c += ["    %s v = %s;" % (t, c_number(start, t)), "    v = %s;" % c_long_form(op, case_type(case), "v", c_e, t)]
                show(qz, c, label, t, ("got",), ("v",))
            elif kind in ("field named bare in a method", "field through self"):
                target = "f_%s" % t if kind.startswith("field named") else "self.f_%s" % t
                methods += ["    %s %s() {" % (t, fn)] + ["        " + line for line in qz_decl] + \
                           ["        %s %s= %s;" % (target, op, qz_e), "        return f_%s;" % t, "    }"]
                qz += ["    h.f_%s = %s;" % (t, qz_number(start, t)), "    %s got = h.%s();" % (t, fn)]
                c += ["    h->f_%s = %s;" % (t, c_number(start, t)), "    h->f_%s = %s;" % (t, c_long_form(
                    op, case_type(case), "h->f_%s" % t, c_e, t))]
                show(qz, c, label, t, ("got",), ("h->f_%s" % t,))
            else:
                qz += ["    " + sub(line) for line in qz_before] + ["    " + line for line in qz_decl]
                place_q, place_c = sub(qz_place), sub(c_place)
                plain_q, plain_c = (sub(text) for text in PLAIN.get(kind, (qz_place, c_place)))
                qz += ["    calls = 0;", "    %s = %s;" % (plain_q, qz_number(start, t)),
                       "    %s %s= %s;" % (place_q, op, qz_e)]
                c += ["    %s = %s;" % (plain_c, c_number(start, t)),
                      "    %s = %s;" % (place_c, c_long_form(op, case_type(case), place_c, c_e, t))]
                if effect:
                    # the place is evaluated once: one call, one step of the index
                    count_q = "calls + i" if "i++" in place_q else "calls"
                    count_c = "calls + 2" if "i++" in place_q else "calls"
                    show(qz, c, label, t, (plain_q,), (plain_c,))
                    show(qz, c, label + " evaluated", "u16", (count_q,), (count_c,))
                else:
                    qz.append("    %s got = %s;" % (t, plain_q))
                    c.append("    %s got = %s;" % (t, plain_c))
                    qz += ["    %s = %s;" % (plain_q, qz_number(start, t)), "    %s = %s %s %s;" % (
                        plain_q, plain_q, op, qz_e)]
                    show(qz, c, label, t, ("got", plain_q), ("got", "got"))
            qz_fns += ["void %s() {" % fn] + qz + ["}"]
            c_fns += ["void %s(void) {" % fn] + c + ["}"]
            calls.append("    %s();" % fn)
    fields = ["    %s f_%s;" % (t, t) for t in PLACE_TYPES]
    qz_head = ["#use Stdio", "", "struct Box {"] + fields + ["    %s a_%s[4];" % (t, t) for t in PLACE_TYPES] + ["}", ""]
    qz_head += ["class Holder {"] + fields + methods + ["}", "", "class Props {"]
    for t in PLACE_TYPES:
        setter = "setP_%s" % t
        qz_head += ["    %s v_%s;" % (t, t), "    %s p_%s() { return v_%s; }" % (t, t, t),
                    "    void %s(%s v) { v_%s = v; }" % (setter, t, t)]
    qz_head += ["}", "", "Box gbox;", "Holder@ h;", "Props@ props;", "u16 calls;"]
    qz_head += ["%s g_%s;" % (t, t) for t in PLACE_TYPES] + ["%s garr_%s[4];" % (t, t) for t in PLACE_TYPES]
    qz_head += ["", "u8 slot() {", "    calls = calls + 1;", "    return 2;", "}",
                "Box@ boxAt(Box@ b) {", "    calls = calls + 1;", "    return b;", "}",
                "Props@ propsOf(Props@ p) {", "    calls = calls + 1;", "    return p;", "}"]
    for t in PLACE_TYPES:
        qz_head += ["%s@ at_%s(%s@ p) {" % (t, t, t), "    calls = calls + 1;", "    return p;", "}"]
    c_head = ["typedef struct {"] + fields + ["    %s a_%s[4];" % (t, t) for t in PLACE_TYPES] + ["} Box;"]
    c_head += ["typedef struct {"] + fields + ["} Holder;", "typedef struct {"] + \
              ["    %s v_%s;" % (t, t) for t in PLACE_TYPES] + ["} Props;"]
    c_head += ["Box gbox;", "Holder holder, *h = &holder;", "Props props_, *props = &props_;", "u16 calls;"]
    c_head += ["%s g_%s;" % (t, t) for t in PLACE_TYPES] + ["%s garr_%s[4];" % (t, t) for t in PLACE_TYPES]
    c_head += ["int slot(void) { calls = calls + 1; return 2; }",
               "Box *boxAt(Box *b) { calls = calls + 1; return b; }",
               "Props *propsOf(Props *p) { calls = calls + 1; return p; }"]
    c_head += ["%s *at_%s(%s *p) { calls = calls + 1; return p; }" % (t, t, t) for t in PLACE_TYPES]
    header = ("// Compound assignments into every kind of place, generated by tests/compound/gen_compound_table.py:\n"
              "// each case beside its long form, and a place with effects evaluated once.\n")
    qz_main = ["void main() {", "    h = new Holder();", "    props = new Props();"] + calls + ["}"]
    qz_text = header + "\n".join(qz_head + [""] + qz_fns + [""] + qz_main) + "\n"
    c_text = difftest_head() + "\n".join(c_head + c_fns + ["int main(void) {"] + calls + ["    return 0;", "}"]) + "\n"
    return qz_text, c_text


def difftest_head():
    from twin_text import C_HEAD
    return C_HEAD + "\n"


def expected_of(c_text):
    with tempfile.TemporaryDirectory() as tmp:
        out, why = difftest.run_twin(c_text, tmp)
    if why:
        raise SystemExit("the C twin failed: %s" % why)
    return out


def programs():
    made = {}
    for place in TYPES:
        qz_text, c_text = table_program(place)
        made["compound_table_%s" % place] = (qz_text, expected_of(c_text))
    # a third of the kinds of place in each fixture, each within the 6502's code regions
    for part in range(3):
        qz_text, c_text = places_program(PLACES[part::3])
        made["compound_places_%d" % (part + 1)] = (qz_text, expected_of(c_text))
    return made


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else ""
    if mode not in ("write", "check"):
        print(__doc__)
        return 2
    return write_or_check(mode, programs(), "tests/compound/gen_compound_table.py")


if __name__ == "__main__":
    sys.exit(main())
