#!/usr/bin/env python3
"""The table of name shadowing: for each pair of declaration kinds where one hides the other, a
function that declares both under one name and uses each (read, store, ++, its address, and for
objects their releases) inside and after the inner scope.

  gen_name_shadowing.py write    writes tests/fixtures/names_shadow_<outer>.qz and .expected.out
  gen_name_shadowing.py check    fails when a written fixture differs from what the table makes

An outer declaration is a global, an instance variable, a parameter or a local; the inner one that
hides it is a parameter, a local, a block local, a for-header counter, a for-in variable or a
tuple-declared name. Each holds a u8, a u8 whose address is taken, a struct or an object pointer.
The inner variable starts at 20 and the outer at 10; every use of one leaves the other alone, and
every object is released once: the live count is printed after the inner scope and at the end.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from fixture_tables import write_or_check  # noqa: E402

OUTERS = ["global", "ivar", "param", "local"]
INNERS = ["param", "local", "block", "for", "forin", "tuple"]
TYPES = ["u8", "addr", "struct", "obj"]

# The types each kind of declaration is tried with.
OUTER_TYPES = {"global": TYPES, "ivar": TYPES, "param": ["u8", "addr", "obj"], "local": TYPES}
INNER_TYPES = {"param": ["u8", "addr", "obj"], "local": TYPES, "block": TYPES, "for": ["u8", "addr", "obj"],
               "forin": ["u8", "obj"], "tuple": ["u8", "addr", "obj"]}
# Which outer declarations each inner one can hide.
HIDES = {"param": {"global", "ivar"}, "local": {"global", "ivar", "param"}}

PRELUDE = """//qzc-link: print_helpers
u8 live;

struct Vec { u8 x; u8 y; }

class Item {
    u8 id;
    void init(u8 i) { id = i; live = live + 1; }
    void dealloc() { live = live - 1; }
}

void show(u16 v) { putU16(v); _putc(32); }
u8, u8 pairU8(u8 v) { return v, 0; }
Item@, u8 pairItem(u8 v) { return new Item(v), 0; }
"""


def type_text(t):
    return {"u8": "u8", "addr": "u8", "struct": "Vec", "obj": "Item@"}[t]


def value_of(t, n):
    return {"u8": n, "addr": n, "struct": n + ".x", "obj": n + ".id"}[t]


def set_value(t, n, v):
    """A store of v into the variable (a new object for a pointer)."""
    return {"u8": f"{n} = {v};", "addr": f"{n} = {v};", "struct": f"{n}.x = {v};", "obj": f"{n} = new Item({v});"}[t]


def declare(t, n, v):
    if t == "struct":
        return f"Vec {n}; {n}.x = {v};"
    if t == "obj":
        return f"Item@ {n} = new Item({v});"
    return f"u8 {n} = {v};"


def argument(t, v):
    return f"new Item({v})" if t == "obj" else str(v)


def uses(t, n, start):
    """Read, store, ++ and (but for a plain u8) a store through the address; the values shown."""
    lines = [f"show({value_of(t, n)});", set_value(t, n, start + 1)]
    lines.append({"u8": f"{n}++;", "addr": f"{n}++;", "struct": f"{n}.x++;", "obj": f"{n}.id++;"}[t])
    final = start + 2
    if t == "addr":
        lines.append(f"{{ u8@ p = &{n}; @p = @p + 1; }}")
    elif t == "struct":
        lines.append(f"{{ Vec@ p = &{n}; p->x = p->x + 1; }}")
    elif t == "obj":
        lines.append(f"{{ Item@@ s = &{n}; Item@ was = @s; @s = new Item(was.id + 1); }}")
    if t != "u8":
        final += 1
    lines.append(f"show({value_of(t, n)});")
    return lines, [start, final]


def inner_scope(kind, t, n, k):
    """The inner declaration and its uses, as a statement of the body (block, for, for-in, tuple)."""
    body, shown = uses(t, n, 20)
    inside = " ".join(body)
    if kind == "block":
        return [f"{{ {declare(t, n, 20)} {inside} }}"], shown
    if kind == "for":
        head = f"Item@ {n} = new Item(20)" if t == "obj" else f"u8 {n} = 20"
        return [f"u8 once{k} = 0;", f"for ({head}; once{k} < 1; once{k}++) {{ {inside} }}"], shown
    if kind == "forin":
        fill = f"new Item(20)" if t == "obj" else "20"
        return [f"{type_text(t)} each{k}[1];", f"each{k}[0] = {fill};",
                f"for ({type_text(t)} {n} in each{k}) {{ {inside} }}"], shown
    if kind == "tuple":
        source = "pairItem" if t == "obj" else "pairU8"
        return [f"{{ ({type_text(t)} {n}, u8 z{k}) = {source}(20); {inside} }}"], shown
    raise ValueError(kind)


def held_after_inner(outer_t, inner, inner_t):
    """Objects alive right after the inner scope: the outer one, and the for-in array's element."""
    return (1 if outer_t == "obj" else 0) + (1 if inner == "forin" and inner_t == "obj" else 0)


def make_test(k, outer, outer_t, inner, inner_t):
    """Declarations outside main, the statements main runs, and the output they print."""
    n = f"n{k}"
    top, run, out = [], [], []
    outer_uses, outer_shown = uses(outer_t, n, 10)
    fn = f"t{k}_{outer}_{outer_t}_{inner}_{inner_t}"
    whole_function = inner in ("param", "local")
    if whole_function:
        # The inner declaration hides the outer one for the whole function; the outer one is
        # used after the call, where it is visible again.
        inner_uses, inner_shown = uses(inner_t, n, 20)
        params = f"{type_text(inner_t)} {n}" if inner == "param" else ""
        body = ([] if inner == "param" else [declare(inner_t, n, 20)]) + inner_uses
        call_args = argument(inner_t, 20) if inner == "param" else ""
        live_after = held_after_inner(outer_t, inner, inner_t)
        if outer == "global":
            top.append(f"{type_text(outer_t)} {n};")
            top.append(f"void {fn}({params}) {{ " + " ".join(body) + " }")
            run += [set_value(outer_t, n, 10), f"{fn}({call_args});", f"show(live);"] + outer_uses
            if outer_t == "obj":
                run.append(f"{n} = 0;")
        elif outer == "ivar":
            top.append(f"class H{k} {{ {type_text(outer_t)} {n}; void init() {{ {set_value(outer_t, n, 10)} }} "
                       f"void inner({params}) {{ " + " ".join(body) + " } "
                       f"void outer() {{ " + " ".join(outer_uses) + " } }")
            run += [f"H{k}@ h{k} = new H{k}();", f"h{k}.inner({call_args});", "show(live);", f"h{k}.outer();",
                    f"h{k} = 0;"]
        else:  # a parameter hidden by a local of the body: only the inner uses
            top.append(f"void {fn}({type_text(outer_t)} {n}) {{ " + " ".join(body) + " show(live); }")
            run.append(f"{fn}({argument(outer_t, 10)});")
            outer_shown = []
            # Still alive where the count is shown: the local's object and the caller's argument.
            live_after = (1 if inner_t == "obj" else 0) + (1 if outer_t == "obj" else 0)
        out += inner_shown + [live_after] + outer_shown
    else:
        inner_lines, inner_shown = inner_scope(inner, inner_t, n, k)
        live_after = held_after_inner(outer_t, inner, inner_t)
        body = inner_lines + ["show(live);"] + outer_uses
        if outer == "global":
            top.append(f"{type_text(outer_t)} {n};")
            top.append(f"void {fn}() {{ " + " ".join(body) + " }")
            run += [set_value(outer_t, n, 10), f"{fn}();"]
            if outer_t == "obj":
                run.append(f"{n} = 0;")
        elif outer == "ivar":
            top.append(f"class H{k} {{ {type_text(outer_t)} {n}; void init() {{ {set_value(outer_t, n, 10)} }} "
                       f"void run() {{ " + " ".join(body) + " } }")
            run += [f"H{k}@ h{k} = new H{k}();", f"h{k}.run();", f"h{k} = 0;"]
        elif outer == "param":
            top.append(f"void {fn}({type_text(outer_t)} {n}) {{ " + " ".join(body) + " }")
            run.append(f"{fn}({argument(outer_t, 10)});")
        else:
            top.append(f"void {fn}() {{ {declare(outer_t, n, 10)} " + " ".join(body) + " }")
            run.append(f"{fn}();")
        out += inner_shown + [live_after] + outer_shown
    run += ["show(live);", "newline();"]
    out.append(0)
    # Each test runs from a driver of its own, so that main keeps no local of any.
    top.append(f"void r{k}() {{ " + " ".join(run) + " }")
    return top, [f"r{k}();"], " ".join(str(v) for v in out) + " \n"


def type_pairs(outer, inner):
    """The same type on both sides, and each other type the inner kind takes under an outer u8
    or object (so that a name changes its type in the inner scope)."""
    pairs = []
    for outer_t in OUTER_TYPES[outer]:
        for inner_t in INNER_TYPES[inner]:
            if inner_t == outer_t or outer_t in ("u8", "obj"):
                pairs.append((outer_t, inner_t))
    return pairs


def programs():
    """Per outer kind: the fixture's text and its expected output."""
    made = {}
    k = 0
    for outer in OUTERS:
        tops, runs, expected = [], [], ""
        for inner in INNERS:
            if inner in HIDES and outer not in HIDES[inner]:
                continue
            for outer_t, inner_t in type_pairs(outer, inner):
                k += 1
                top, run, out = make_test(k, outer, outer_t, inner, inner_t)
                tops += top
                runs += run
                expected += out
        header = (f"// Name shadowing, generated by tests/names/gen_name_shadowing.py: a {outer} hidden by\n"
                  f"// each kind of inner declaration, each line one pair of declarations and types.\n")
        text = header + PRELUDE + "\n" + "\n".join(tops) + "\n\nvoid main() {\n" + \
            "".join(f"    {line}\n" for line in runs) + "}\n"
        made[f"names_shadow_{outer}"] = (text, expected)
    return made


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else ""
    status = write_or_check(mode, programs(), "gen_name_shadowing.py")
    if status == 2:
        print(__doc__)
    return status


if __name__ == "__main__":
    sys.exit(main())
