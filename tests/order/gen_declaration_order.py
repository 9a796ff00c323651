#!/usr/bin/env python3
"""The table of declaration order: each program below is a list of top-level declarations, written
out twice, once with every class, struct, enum, protocol, global and function declared before its
first use and once in the reverse order, where each is declared after every use of it. Both
fixtures must print the same thing, which is what the program means.

  gen_declaration_order.py write    writes tests/fixtures/order_<program>_{first,last}.qz and
                                    their .expected.out
  gen_declaration_order.py check    fails when a written fixture differs from what the table makes

The uses cover every position a type can take (parameter, result, local, field, array element,
struct field, cast, new, sizeof, for-in variable, global) in instance methods, init, static
methods, protocol methods and free functions. Objects count themselves in `live`, which ends at 0.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from fixture_tables import write_or_check  # noqa: E402

PRELUDE = "//qzc-link: print_helpers\n"

SHOW = "void show(u16 v) { putU16(v); _putc(32); }"

# Each program: its declarations, declared before use, and the output it means.
PROGRAMS = {}

PROGRAMS["shelf"] = ([
    "u16 live;",
    "enum Kind = [Small, Large];",
    "struct Pos { u16 x; u16 y; }",
    """protocol Shape {
    u16 area();
    Kind kindOf();
    u16 shift(Pos p);
}""",
    """class Box <Shape> {
    u16 w;
    u16 h;
    Pos at;
    Kind kind;
    void init(u16 width, u16 height) {
        w = width;
        h = height;
        at.x = width;
        at.y = height;
        kind = w * h > 10 ? Large : Small;
        live = live + 1;
    }
    void dealloc() { live = live - 1; }
    u16 area() { return w * h; }
    Kind kindOf() { return kind; }
    u16 shift(Pos p) { return p.x + p.y + at.x; }
}""",
    """class Factory {
    static Box@ make(u16 w, u16 h) {
        Box@ made = new Box(w, h);
        return made;
    }
}""",
    """class Shelf {
    Box@ first;
    Box@[3] boxes;
    Pos spot;
    Kind mood;
    Shape@ any;
    u8 count;
    void init(Box@ b) {
        first = b;
        boxes[0] = b;
        count = 1;
        spot.x = b.w;
        spot.y = b.h;
        mood = b.kind;
        any = b;
        live = live + 1;
    }
    void dealloc() { live = live - 1; }
    void add(Box@ b) {
        boxes[count] = b;
        count = count + 1;
    }
    Box@ at(u8 i) { return boxes[i]; }
    u16 widthOf(Box@ b) { return b.w; }
    void grow(Box@ b, u16 by) { b.h = b.h + by; }
    u16 sumAreas() {
        u16 total = 0;
        for (Box@ b in boxes) {
            if (b != 0) total = total + b.area();
        }
        return total;
    }
    u16 heightThrough(Shape@ s) {
        Box@ b = (Box@?)s;
        if (b == 0) return 0;
        return b.h;
    }
    u16 sizes() { return sizeof(Pos) * 10 + sizeof(Kind); }
    Pos spotOf() { return spot; }
    Kind moodOf() { return mood; }
    u16 areaOf(Shape@ s) { return s.area(); }
}""",
    """u16 describe(Shelf@ s, Box@ b) {
    return s.widthOf(b) * 100 + b.h;
}""",
    """Box@ larger(Box@ a, Box@ b) {
    if (a.area() > b.area()) return a;
    return b;
}""",
    SHOW,
    """void main() {
    Box@ a = Factory.make(2, 3);
    Box@ b = new Box(4, 5);
    Shelf@ shelf = new Shelf(a);
    shelf.add(b);
    show(shelf.widthOf(b));
    shelf.grow(a, 1);
    show(a.h);
    show(shelf.at(1).w);
    show(shelf.sumAreas());
    show(shelf.heightThrough(b));
    show(shelf.sizes());
    Pos p = shelf.spotOf();
    show(p.x * 10 + p.y);
    show((u16)shelf.moodOf());
    show(shelf.areaOf(b));
    show(a.shift(p));
    show(describe(shelf, b));
    show(larger(a, b).w);
    shelf = 0;
    a = 0;
    b = 0;
    show(live);
    newline();
}""",
], "4 4 4 28 5 41 23 0 20 7 405 4 0 \n")

PROGRAMS["tree"] = ([
    "u16 live;",
    "enum Op = [Add, Mul];",
    "struct Edge { Node@ to; u8 weight; }",
    """protocol Visitor {
    u16 visit(Node@ n);
}""",
    """class Node {
    Op op;
    u16 value;
    Node@ left;
    Node@ right;
    Edge edge;
    void init(Op o, u16 v) {
        op = o;
        value = v;
        live = live + 1;
    }
    void dealloc() { live = live - 1; }
    u8 tag() { return 1; }
    u16 accept(Visitor@ v) { return v.visit(self); }
}""",
    """class Leaf : Node {
    void init(u16 v) { super.init(Add, v); }
    u8 tag() { return 2; }
}""",
    """class Evaluator <Visitor> {
    u16 visit(Node@ n) {
        if (n.left == 0) return n.value;
        u16 a = n.left.accept(self);
        u16 b = n.right.accept(self);
        if (n.op == Add) return a + b;
        return a * b;
    }
}""",
    """class Builder {
    static Node@ pair(Op op, Node@ l, Node@ r) {
        Node@ n = new Node(op, 0);
        n.left = l;
        n.right = r;
        n.edge.to = r;
        n.edge.weight = 7;
        return n;
    }
}""",
    """u16 leafValue(Node@ n) {
    Leaf@ leaf = (Leaf@?)n;
    if (leaf == 0) return 99;
    return leaf.value;
}""",
    SHOW,
    """void main() {
    Node@ tree = Builder.pair(Mul, Builder.pair(Add, new Leaf(2), new Leaf(3)), new Leaf(4));
    Evaluator@ e = new Evaluator();
    show(tree.accept(e));
    Edge ed;
    ed.to = tree.left;
    ed.weight = 5;
    show(ed.to.left.value + ed.weight);
    show(tree.edge.to.value + tree.edge.weight);
    show(leafValue(tree.right));
    show(leafValue(tree));
    show(tree.left.right.tag());
    ed.to = 0;
    tree = 0;
    e = 0;
    show(live);
    newline();
}""",
], "20 7 11 4 99 2 0 \n")

PROGRAMS["registry"] = ([
    "u16 live;",
    "Item@ current;",
    "Item@[4] items;",
    "Slot[2] slots;",
    "enum Level = [Low, Mid, High];",
    "struct Slot { Item@ item; Level level; }",
    """class Item {
    u16 id;
    Level level;
    void init(u16 i, Level l) {
        id = i;
        level = l;
        live = live + 1;
    }
    void dealloc() { live = live - 1; }
}""",
    """u16 countAt(Level l) {
    u16 n = 0;
    for (Item@ it in items) {
        if (it != 0 && it.level == l) n = n + 1;
    }
    return n;
}""",
    SHOW,
    """void main() {
    items[0] = new Item(1, Low);
    items[1] = new Item(2, High);
    items[2] = new Item(3, High);
    current = items[1];
    slots[0].item = items[2];
    slots[0].level = Mid;
    show(current.id);
    show(countAt(High));
    show(slots[0].item.id * 10 + (u16)slots[0].level);
    current = 0;
    slots[0].item = 0;
    for (u8 i = 0; i < 4; i++) items[i] = 0;
    show(live);
    newline();
}""",
], "2 2 31 0 \n")


def programs():
    """Per program and order: the fixture's name, text and expected output."""
    made = {}
    for name, (declarations, expected) in PROGRAMS.items():
        for order, listed in (("first", declarations), ("last", list(reversed(declarations)))):
            where = "before its first use" if order == "first" else "after every use of it"
            header = (f"// Declaration order, generated by tests/order/gen_declaration_order.py: the '{name}'\n"
                      f"// program with every declaration {where}; both orders print the same.\n")
            made[f"order_{name}_{order}"] = (header + PRELUDE + "\n" + "\n\n".join(listed) + "\n", expected)
    return made


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else ""
    status = write_or_check(mode, programs(), "gen_declaration_order.py")
    if status == 2:
        print(__doc__)
    return status


if __name__ == "__main__":
    sys.exit(main())
