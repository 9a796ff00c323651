// Expression families lowered from whole analysed programs and compared with golden IR texts in
// golden/expr_*.ir. Each golden text was read line by line against what its program means;
// every lowered module must also verify clean.
#include <gtest/gtest.h>


#include "LoweringTestSupport.h"

namespace {

struct ExpressionCase {
    const char* name;
    const char* source;
};

const ExpressionCase kExpressionCases[] = {
    // Comparisons take the predicate from the widened type's signedness; floats compare with
    // FCmp; division, remainder and right shift follow the signedness of their operation type.
    {"expr_binary",
     "bool compares(i16 a, i16 b, u16 c, u8 d, float f, float g) {\n"
     "    bool s = a < b;\n"
     "    bool u = c >= d;\n"
     "    bool e = a != b;\n"
     "    return f < g;\n"
     "}\n"
     "i16 arithmetic(i16 a, i16 b, u16 c, u16 d) {\n"
     "    u16 q = c / d;\n"
     "    u16 r = c % d;\n"
     "    u16 sh = c >> 2;\n"
     "    return a / b + (a >> 1);\n"
     "}\n"},
    // String literals are interned once per distinct text; sizeof is the operand's width on
    // the target; float literals carry binary64 bits.
    {"expr_literals",
     "void puts(u8@ s);\n"
     "void strings(void) {\n"
     "    puts(\"hi\");\n"
     "    puts(\"hi\");\n"
     "    puts(\"\");\n"
     "}\n"
     "u16 sizes(i32 x) {\n"
     "    u16 a = sizeof(i32);\n"
     "    u16 b = sizeof(x);\n"
     "    return sizeof(u8);\n"
     "}\n"
     "float half(void) { return 0.5; }\n"},
    // Pointer arithmetic scales by the element size through ElementAddr: the index is widened
    // to 16 bits and negated for subtraction.
    {"expr_pointers",
     "u16@ forward(u16@ p, u8 i) { return p + i; }\n"
     "u16@ backward(u16@ p, i8 i) { return p - i; }\n"
     "u16@ swapped(u16@ p, u16 i) { return i + p; }\n"
     "u16 through(u16@ p) { return @p; }\n"},
    // Increment forms: the prefix form yields the new value, the postfix form the old one;
    // negation, complement and logical not.
    {"expr_unary",
     "u8 pre(u8 x) { return ++x; }\n"
     "u8 post(u8 x) { u8 old = x++; return x + old; }\n"
     "i16 neg(i16 x) { return -x; }\n"
     "u16 inv(u16 x) { return ~x; }\n"
     "bool none(u16 x) { return !x; }\n"
     "u8 element(u8@ p, u8 i) { return p[i]++; }\n"},
    // A comparison used as a number is a Bool zero-extended to the type its use works in:
    // an arithmetic or bitwise operand, the side of a further comparison, a stored integer, an
    // argument and a returned value.
    {"expr_comparison_numbers",
     "void take(u16 v);\n"
     "u8 sum(u8 a, u8 b) { u8 x = (a < b) + b; return x; }\n"
     "i16 mixed(i8 a, i16 b) { return (a == 0) * b - (b > a); }\n"
     "u16 bits(u16 c, u8 d) { u16 m = (c != d) | (c << 1); return m ^ (d >= c); }\n"
     "bool again(u8 a, u8 b, u8 c) { return (a < b) == c; }\n"
     "u32 stored(u32 w) { u32 s = w <= 9; take(w > 3); return w != 0; }\n"},
    // Every row of the cast table with its opcode; a cast that keeps the representation emits
    // nothing.
    {"expr_casts",
     "class Base { }\n"
     "class Derived : Base { }\n"
     "void casts(u8 a, i8 b, u16 c, i16 d, float f, double g, u8@ p) {\n"
     "    u16 zext = (u16)a;\n"
     "    i16 sext = (i16)b;\n"
     "    u8 trunc = (u8)c;\n"
     "    i16 sign = (i16)c;\n"
     "    u16 same = (u16)c;\n"
     "    double fpext = (double)f;\n"
     "    float fptrunc = (float)g;\n"
     "    float sitofp = (float)d;\n"
     "    float uitofp = (float)c;\n"
     "    i16 fptosi = (i16)f;\n"
     "    u8 fptoui = (u8)f;\n"
     "    u16@ bitcast = (u16@)p;\n"
     "    u8@ inttoptr = (u8@)c;\n"
     "    u16 ptrtoint = (u16)p;\n"
     "}\n"},
    // Subscripts of a pointer, of an array parameter and of a two-dimensional array field: the
    // inner ElementAddr of cells[i][j] steps over whole rows (3 bytes) and is typed as a pointer
    // to the row's element, the base of the outer one.
    {"expr_subscripts",
     "u8 fromPointer(u8@ p, u8 i) { return p[i]; }\n"
     "u16 fromArray(u16[4] a, i8 i) { return a[i]; }\n"
     "struct Grid { u8 tag; u8[3] cells[2]; };\n"
     "u8 fromMatrix(Grid@ g, u16 i, u16 j) { return g->cells[i][j]; }\n"
     "void store(u16@ p, u16 i, u8 v) { p[i] = v; }\n"},
    // Assignments: a compound assignment computes its target's address once (next() is called
    // once for p[next()] += 1), works in the type its operator written out works in (x /= y of a
    // u8 x and an i16 y divides in i16, as x = x / y does) and stores back converted; a struct
    // field through a pointer, a place through @, SSA locals rebound.
    {"expr_assign",
     "struct Pair { u8 lo; u16 hi; };\n"
     "u16 next(void);\n"
     "void bump(u8@ p) { p[next()] += 1; }\n"
     "void field(Pair@ q, u8 v) { q->hi = v; q->lo -= v; }\n"
     "void deref(u16@ p) { @p = 7; @p <<= 1; }\n"
     "u8 local(u8 x, i16 y) { x /= y; x = 3; return x; }\n"},
    // A pointer's truth compares the whole pointer with the null pointer, never a 16-bit integer
    // made from it: an address wider than 16 bits may end in 16 zero bits and still be live.
    {"expr_pointer_truth",
     "u8 truths(u8@ p) {\n"
     "    bool cast = (bool)p;\n"
     "    bool none = !p;\n"
     "    if (p) return 1;\n"
     "    return 0;\n"
     "}\n"},
    // Strong stores into an SSA local: a borrowed value is retained before the previous value
    // is released; an owned result (make returns retained) is taken over without a retain.
    {"expr_strong_stores",
     "class Obj { }\n"
     "Obj@ other(void);\n"
     "Obj@ make(void) {\n"
     "    Obj@ o = other();\n"
     "    return o;\n"
     "}\n"
     "void assign(Obj@ p, Obj@ q) {\n"
     "    Obj@ x = p;\n"
     "    x = q;\n"
     "    x = make();\n"
     "}\n"},
    // The intrinsics of a variadic function: va_start zeroes the cursor, each va_arg reads the
    // slot at the cursor and moves it on by 8, va_end emits nothing.
    {"expr_intrinsics",
     "u16 sum(u8 n, ...) {\n"
     "    u8 ap;\n"
     "    va_start(ap);\n"
     "    u16 a = va_arg_u16(ap);\n"
     "    i8 b = va_arg_i8(ap);\n"
     "    va_end(ap);\n"
     "    return a + b;\n"
     "}\n"},
};

class ExpressionGolden : public testing::TestWithParam<ExpressionCase> {};

TEST_P(ExpressionGolden, MatchesGoldenTextAndVerifies) {
    const ExpressionCase& c = GetParam();
    expectMatchesGoldenAndVerifies(lowerAnalysedSource(c.source), c.name);
}

INSTANTIATE_TEST_SUITE_P(Programs, ExpressionGolden, testing::ValuesIn(kExpressionCases),
                         [](const testing::TestParamInfo<ExpressionCase>& info) { return std::string(info.param.name); });

}  // namespace
