"""Random qz programs of pointers and arrays, with C twins.

Shapes, each a function of its own with random values: an array decayed to a pointer and walked
with signed and unsigned offsets; comparisons of pointers into one array; a search that returns
the address of an element or 0 on every path, checked against null by its caller; a pointer to a
pointer redirected through; a pointer to a struct element written through; function pointers
held in a local, an array and a struct field; an array of u16 cast to a byte pointer and to
`pointer` (read and written through the cast); a row of an array of arrays used as a pointer and
passed as an argument. The C twin is the same program in C.
"""

import random

from twin_text import C_HEAD, StepTwins

SHAPES = ("walk", "compare", "null_return", "pointer_pointer", "struct_pointer", "function_pointers",
          "array_cast", "rows")

N = 8


class PointerGenerator(StepTwins):
    def __init__(self, seed, avoid=()):
        self.rng = random.Random(seed * 7727 + 5)
        self.avoid = set(avoid)
        self.values = [self.rng.randint(0, 65535) for _ in range(N)]
        self.grid = [[self.rng.randint(0, 255) for _ in range(4)] for _ in range(3)]

    def grid_init(self, row_format):
        return ", ".join(row_format % ", ".join(map(str, row)) for row in self.grid)

    def show(self, qz_expr, c_expr):
        self.both('Stdio.printf("%%u\\n", (u16)(%s));' % qz_expr, 'printf("%%u\\n", (unsigned)(u16)(%s));' % c_expr)

    def walk(self):
        start = self.rng.randint(2, N - 3)
        up = self.rng.randint(0, N - 1 - start)
        down = -self.rng.randint(0, start)
        self.both("u16@ p = &table[0];", "u16 *p = &table[0];")
        self.both("p = p + %d;" % start)
        self.show("@p", "*p")
        self.both("u8 forward = %d;" % up)
        self.both("i8 back = %d;" % down)
        self.show("p[forward]", "p[forward]")
        self.show("@(p + back)", "*(p + back)")
        self.show("p[back]", "p[back]")
        self.both("u8 down = %d;" % self.rng.randint(0, start))
        self.both("u16@ q = p - down;", "u16 *q = p - down;")
        self.show("@q + 1", "*q + 1")

    def compare(self):
        a, b = self.rng.randrange(N), self.rng.randrange(N)
        self.both("u16@ a = &table[%d];" % a, "u16 *a = &table[%d];" % a)
        self.both("u16@ b = &table[%d];" % b, "u16 *b = &table[%d];" % b)
        for op in ("<", "<=", ">", ">=", "==", "!="):
            self.show("a %s b" % op, "a %s b" % op)
        self.show("a == &table[%d]" % a, "a == &table[%d]" % a)

    def null_return(self):
        present = self.rng.random() < 0.5
        v = self.rng.choice(self.values) if present else self.rng.choice(
            [x for x in range(1, 200) if x not in self.values])
        self.both("u16@ r = find(%d);" % v, "u16 *r = find(%d);" % v)
        self.both("if (r == 0) {", "if (r == 0) {")
        self.both('    Stdio.printf("none\\n");', '    printf("none\\n");')
        self.both("} else {")
        self.both('    Stdio.printf("%u\\n", @r);', '    printf("%u\\n", (unsigned)*r);')
        self.both("}")
        self.show("r != 0", "r != 0")

    def pointer_pointer(self):
        k, m = self.rng.randrange(N), self.rng.randrange(N)
        self.both("u16@ p = &table[%d];" % k, "u16 *p = &table[%d];" % k)
        self.both("u16@@ pp = &p;", "u16 **pp = &p;")
        self.both("aim(pp, %d);" % m)
        self.show("@p", "*p")
        self.both("@@pp = @@pp + 3;", "**pp = **pp + 3;")
        self.show("table[%d]" % m, "table[%d]" % m)

    def struct_pointer(self):
        k = self.rng.randrange(3)
        a, b = self.rng.randint(0, 65535), self.rng.randint(-128, 127)
        self.both("Rec@ sp = &recs[%d];" % k, "Rec *sp = &recs[%d];" % k)
        self.both("sp->a = %d;" % a)
        self.both("sp->b = %d;" % b)
        self.both("sp = sp + 0;")
        self.show("recs[%d].a" % k, "recs[%d].a" % k)
        self.both('Stdio.printf("%%d\\n", (i16)recs[%d].b);' % k, 'printf("%%d\\n", (int)recs[%d].b);' % k)

    def function_pointers(self):
        x, y = self.rng.randint(0, 65535), self.rng.randint(0, 65535)
        pick = self.rng.randrange(3)
        self.both("BinOp@ f = &sub;", "BinOp *f = &sub;")
        self.show("f(%d, %d)" % (x, y), "f(%d, %d)" % (x, y))
        self.both("BinOp@ ops[3];", "BinOp *ops[3];")
        self.both("ops[0] = &add;")
        self.both("ops[1] = &sub;")
        self.both("ops[2] = &mix;")
        # a call goes through a local: the language calls a pointer held in a name only
        self.both("BinOp@ g = ops[%d];" % pick, "BinOp *g = ops[%d];" % pick)
        self.show("g(%d, %d)" % (x, y), "g(%d, %d)" % (x, y))
        self.both("Op h;")
        self.both("h.op = ops[%d];" % ((pick + 1) % 3))
        self.both("g = h.op;")
        self.show("g(%d, %d)" % (y, x), "g(%d, %d)" % (y, x))

    def array_cast(self):
        k = self.rng.randrange(2 * N)
        byte = self.rng.randint(0, 255)
        local = self.rng.random() < 0.5
        if local:
            self.both("u16 words[%d];" % N)
            for i in range(N):
                self.both("words[%d] = table[%d];" % (i, i))
            arr = "words"
        else:
            arr = "table"
        self.both("u8@ bytes = (u8@)%s;" % arr, "u8 *bytes = (u8 *)%s;" % arr)
        self.both("u8 k = %d;" % k)
        self.show("bytes[k]", "bytes[k]")
        self.show("((u8@)%s)[k]" % arr, "((u8 *)%s)[k]" % arr)
        self.both("bytes[k] = %d;" % byte)
        self.show("%s[k / 2]" % arr, "%s[k / 2]" % arr)
        self.both("pointer raw = (pointer)%s;" % arr, "u8 *raw = (u8 *)%s;" % arr)
        self.both("u16@ back = (u16@)raw;", "u16 *back = (u16 *)raw;")
        self.show("back[k / 2]", "back[k / 2]")

    def rows(self):
        y, x = self.rng.randrange(3), self.rng.randrange(4)
        value = self.rng.randint(0, 255)
        self.both("u8@ row = grid[%d];" % y, "u8 *row = grid[%d];" % y)
        self.show("row[%d]" % x, "row[%d]" % x)
        self.both("row[%d] = %d;" % (x, value))
        self.show("grid[%d][%d]" % (y, x), "grid[%d][%d]" % (y, x))
        self.show("rowSum(grid[%d])" % y, "rowSum(grid[%d])" % y)
        self.both("u8 pick = %d;" % y)
        self.show("rowSum(grid[pick])", "rowSum(grid[pick])")
        self.both("Row local[2];", "Row local[2];")
        for i in range(4):
            self.both("local[1][%d] = %d;" % (i, self.rng.randint(0, 255)))
        self.show("rowSum(local[1])", "rowSum(local[1])")

    def generate(self):
        shapes = [s for s in SHAPES if s not in self.avoid]
        table = ", ".join(map(str, self.values))
        qz = ["#use Stdio", "", "u16 table[%d] = {%s};" % (N, table),
              "struct Rec {", "    u16 a;", "    i8 b;", "}", "Rec recs[3];",
              "typedef u16 BinOp(u16 a, u16 b);", "struct Op {", "    BinOp@ op;", "    u8 n;", "}",
              "u16 add(u16 a, u16 b) {", "    return a + b;", "}",
              "u16 sub(u16 a, u16 b) {", "    return a - b;", "}",
              "u16 mix(u16 a, u16 b) {", "    return (a ^ b) + 1;", "}",
              "u16@ find(u16 v) {", "    u8 i = 0;", "    while (i < %d) {" % N,
              "        if (table[i] == v) {", "            return &table[i];", "        }",
              "        i = i + 1;", "    }", "    return 0;", "}",
              "void aim(u16@@ pp, u8 k) {", "    @pp = &table[k];", "}",
              "typedef u8[4] Row;", "Row grid[3] = {%s};" % self.grid_init("{%s}"),
              "u16 rowSum(u8@ r) {", "    u16 s = r[0];", "    s = s + r[1];", "    s = s + r[2];",
              "    return s + r[3];", "}"]
        c = [C_HEAD, "u16 table[%d] = {%s};" % (N, table),
             "typedef struct { u16 a; i8 b; } Rec;", "Rec recs[3];",
             "typedef u16 BinOp(u16 a, u16 b);", "typedef struct { BinOp *op; u8 n; } Op;",
             "u16 add(u16 a, u16 b) { return (u16)(a + b); }",
             "u16 sub(u16 a, u16 b) { return (u16)(a - b); }",
             "u16 mix(u16 a, u16 b) { return (u16)((a ^ b) + 1); }",
             "u16 *find(u16 v) {", "    u8 i = 0;", "    while (i < %d) {" % N,
             "        if (table[i] == v) { return &table[i]; }", "        i = i + 1;", "    }",
             "    return 0;", "}",
             "void aim(u16 **pp, u8 k) { *pp = &table[k]; }",
             "typedef u8 Row[4];", "Row grid[3] = {%s};" % self.grid_init("{%s}"),
             "u16 rowSum(u8 *r) { return (u16)(r[0] + r[1] + r[2] + r[3]); }"]
        return self.steps_program(shapes, qz, c)


def generate(seed, avoid=()):
    return PointerGenerator(seed, avoid).generate()
