"""Random qz programs of pointers and arrays, with C twins.

Shapes, each a function of its own with random values: an array decayed to a pointer and walked
with signed and unsigned offsets; comparisons of pointers into one array; a search that returns
the address of an element or 0 on every path, checked against null by its caller; a pointer to a
pointer redirected through; a pointer to a struct element written through; function pointers
held in a local, an array and a struct field; an array of u16 cast to a byte pointer and to
`pointer` (read and written through the cast); a row of an array of arrays used as a pointer and
passed as an argument; a pointer made a u32 and an i32, compared, subtracted and made a pointer
again beside the same address taken twice; pointer differences over arrays of several element
types, and (in one program of five, run on arm64 alone) over arrays past 32 KB; a pointer to a
row dereferenced (`@(r + 1)`, `(@r)[1]`) beside `r[1]`. The C twin is the same program in C.
"""

import random

from twin_text import C_HEAD, StepTwins

SHAPES = ("walk", "compare", "null_return", "pointer_pointer", "struct_pointer", "function_pointers",
          "array_cast", "rows", "addresses", "distances", "row_deref")
# Shapes of the programs that only arm64 runs: their arrays do not fit the 6502's memory.
WIDE_SHAPES = ("wide_distances",)

N = 8


class PointerGenerator(StepTwins):
    def __init__(self, seed, avoid=()):
        self.rng = random.Random(seed * 7727 + 5)
        self.avoid = set(avoid)
        self.values = [self.rng.randint(0, 65535) for _ in range(N)]
        self.grid = [[self.rng.randint(0, 255) for _ in range(4)] for _ in range(3)]
        self.span = self.rng.randint(300, 6000)
        self.wide = self.rng.random() < 0.2
        # An array holds at most 64 KB, on arm64 too.
        self.far = self.rng.randint(8200, 16383)
        self.huge = self.rng.randint(32769, 65535)

    def grid_init(self, row_format):
        return ", ".join(row_format % ", ".join(map(str, row)) for row in self.grid)

    def show(self, qz_expr, c_expr):
        self.both('Stdio.printf("%%u\\n", (u16)(%s));' % qz_expr, 'printf("%%u\\n", (unsigned)(u16)(%s));' % c_expr)

    def show_signed(self, qz_expr, c_expr):
        self.both('Stdio.printf("%%ld\\n", (i32)(%s));' % qz_expr, 'printf("%%ld\\n", (long)(i32)(%s));' % c_expr)

    def show_long(self, qz_expr, c_expr):
        self.both('Stdio.printf("%%lu\\n", (u32)(%s));' % qz_expr, 'printf("%%lu\\n", (unsigned long)(u32)(%s));' % c_expr)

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

    def addresses(self):
        """A pointer made a u32 and an i32 is one number for one address, however it is taken."""
        a, b = self.rng.randrange(N), self.rng.randrange(N)
        arr = "table"
        if self.rng.random() < 0.5:
            arr = "loc"
            self.both("u16 loc[%d];" % N)
            for i in range(N):
                self.both("loc[%d] = table[%d];" % (i, i))
        c_int = lambda t, e: "(%s)(uintptr_t)%s" % (t, e)
        self.both("u16@ p = &%s[%d];" % (arr, a), "u16 *p = &%s[%d];" % (arr, a))
        self.both("u32 up = (u32)p;", "u32 up = %s;" % c_int("u32", "p"))
        self.both("i32 ip = (i32)&%s[%d];" % (arr, a), "i32 ip = %s;" % c_int("i32", "&%s[%d]" % (arr, a)))
        self.show("up == (u32)&%s[%d]" % (arr, a), "up == %s" % c_int("u32", "&%s[%d]" % (arr, a)))
        self.show("ip == (i32)p", "ip == %s" % c_int("i32", "p"))
        self.show("(u32)&%s[%d] == up" % (arr, b), "%s == up" % c_int("u32", "&%s[%d]" % (arr, b)))
        self.show_long("(u32)&%s[%d] - up" % (arr, b), "%s - up" % c_int("u32", "&%s[%d]" % (arr, b)))
        self.show_signed("(i32)&%s[%d] - ip" % (arr, b), "%s - (u32)ip" % c_int("u32", "&%s[%d]" % (arr, b)))
        self.show("up < (u32)&%s[%d]" % (arr, b), "up < %s" % c_int("u32", "&%s[%d]" % (arr, b)))
        # Back to a pointer: C on the host cannot keep its address in 32 bits, so its twin keeps p.
        self.both("u16@ back = (u16@)up;", "u16 *back = p;")
        self.show("@back", "*back")
        v = self.rng.randint(0, 65535)
        self.both("@back = %d;" % v, "*back = %d;" % v)
        self.show("%s[%d]" % (arr, a), "%s[%d]" % (arr, a))
        self.both("u16@ none = 0;", "u16 *none = 0;")
        self.show_long("(u32)none", c_int("u32", "none"))
        self.show_signed("(i32)none", c_int("i32", "none"))
        self.both("BinOp@ f = &add;", "BinOp *f = &add;")
        self.show("(u32)f == (u32)&add", "%s == %s" % (c_int("u32", "f"), c_int("u32", "&add")))
        self.show("(i32)f != 0", "%s != 0" % c_int("i32", "f"))

    def distances(self):
        """p - q counts the elements between two pointers into one array, as a signed number."""
        a, b = self.rng.randrange(N), self.rng.randrange(N)
        self.show_signed("&table[%d] - &table[%d]" % (b, a), "&table[%d] - &table[%d]" % (b, a))
        self.both("i32 d = &table[%d] - &table[%d];" % (a, b), "i32 d = (i32)(&table[%d] - &table[%d]);" % (a, b))
        self.show_signed("d", "d")
        k = self.rng.randint(0, N - 1 - a)
        self.both("u16@ p = &table[%d];" % a, "u16 *p = &table[%d];" % a)
        self.both("u16@ q = p + %d;" % k, "u16 *q = p + %d;" % k)
        t = self.rng.randint(0, N)
        self.show("q - p > %d" % t, "q - p > %d" % t)
        self.both("i16 small = p - q;", "i16 small = (i16)(p - q);")
        self.show_signed("small", "small")
        i, j = self.rng.randrange(3), self.rng.randrange(3)
        self.show_signed("&recs[%d] - &recs[%d]" % (i, j), "&recs[%d] - &recs[%d]" % (i, j))
        x, y = self.rng.randrange(self.span), self.rng.randrange(self.span)
        self.show_signed("&span[%d] - &span[%d]" % (x, y), "&span[%d] - &span[%d]" % (x, y))
        self.show_signed("&span[%d] - span" % x, "&span[%d] - span" % x)

    def wide_distances(self):
        """Arrays past 32 KB (arm64 alone holds them): their differences stay whole."""
        x, y = self.rng.randrange(self.far), self.rng.randrange(self.far)
        self.show_signed("&far[%d] - &far[%d]" % (x, y), "&far[%d] - &far[%d]" % (x, y))
        x, y = self.rng.randrange(self.huge), self.rng.randrange(self.huge)
        self.both("u8@ a = &huge[%d];" % y, "u8 *a = &huge[%d];" % y)
        self.both("u8@ b = &huge[%d];" % x, "u8 *b = &huge[%d];" % x)
        self.show_signed("b - a", "b - a")
        self.show_long("(u32)(b - huge)", "(u32)(b - huge)")
        self.show_signed("(i32)b - (i32)a", "(u32)(uintptr_t)b - (u32)(uintptr_t)a")
        self.both("i32 n = a - b;", "i32 n = (i32)(a - b);")
        self.show_signed("n", "n")

    def row_deref(self):
        """A pointer to a row dereferenced is the row, as the subscript of the pointer is."""
        y, x = self.rng.randrange(3), self.rng.randrange(4)
        value = self.rng.randint(0, 255)
        self.both("Row@ r = &grid[0];", "Row *r = &grid[0];")
        self.show("(@(r + %d))[%d]" % (y, x), "(*(r + %d))[%d]" % (y, x))
        self.show("@(@(r + %d) + %d)" % (y, x), "*(*(r + %d) + %d)" % (y, x))
        self.show("r[%d][%d]" % (y, x), "r[%d][%d]" % (y, x))
        self.show("(@r)[%d]" % x, "(*r)[%d]" % x)
        self.show("rowSum(@(r + %d))" % y, "rowSum(*(r + %d))" % y)
        self.both("u8@ e = @(r + %d);" % y, "u8 *e = *(r + %d);" % y)
        self.show("e == r[%d]" % y, "e == r[%d]" % y)
        self.show("e[%d]" % x, "e[%d]" % x)
        self.both("(@(r + %d))[%d] = %d;" % (y, x, value), "(*(r + %d))[%d] = %d;" % (y, x, value))
        self.show("grid[%d][%d]" % (y, x), "grid[%d][%d]" % (y, x))
        self.both("Row local[3];")
        for i in range(4):
            self.both("local[%d][%d] = %d;" % (y, i, self.rng.randint(0, 255)))
        self.both("Row@ lr = &local[0];", "Row *lr = &local[0];")
        self.show("rowSum(@(lr + %d))" % y, "rowSum(*(lr + %d))" % y)
        self.show("(@(lr + %d))[%d] + rowSum(local[%d])" % (y, x, y), "(*(lr + %d))[%d] + rowSum(local[%d])" % (y, x, y))

    def generate(self):
        shapes = [s for s in SHAPES + (WIDE_SHAPES if self.wide else ()) if s not in self.avoid]
        table = ", ".join(map(str, self.values))
        wide_arrays = ["i32 far[%d];" % self.far, "u8 huge[%d];" % self.huge] if self.wide else []
        qz = ["//qzc-flags: target=arm64"] * self.wide + ["#use Stdio", "", "u16 table[%d] = {%s};" % (N, table),
              "u8 span[%d];" % self.span] + wide_arrays + [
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
        c = [C_HEAD, "u16 table[%d] = {%s};" % (N, table), "u8 span[%d];" % self.span] + wide_arrays + [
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
