// '%' and binary digits after an operand: a binary number where an operand stands (after any
// cast, after `step`, starting a list's next element after a blank), the remainder by a decimal
// number where an operator does. Each form in the places an expression stands.
#include <gtest/gtest.h>

#include "ParseHelpers.h"

namespace {

const char* const kPrelude =
    "typedef u8 Byte;\n"
    "enum Colour = [Red, Green, Blue];\n"
    "u8 g(u8 a, u8 b) { return a; }\n";

// The function f's first statement rendered, its condition for an if or a while; or the last
// global's initialiser when `global`; or the first error.
std::string renderIn(const std::string& code, bool global) {
    const std::string source = std::string(kPrelude) +
                               (global ? code : "u8 f(u8 n, u8 x, u8@ p) {\n" + code + "\nreturn 0; }");
    ParsedProgram parsed = parseSource(source);
    if (parsed.diagnostics->hasFatalError()) return "error: " + parsed.firstErrorLocated();
    const QZNodePtr& last = parsed.decls().back();
    if (global) {
        auto block = QZNodeCast<QZBlockNode>(last);
        auto var = QZNodeCast<QZVariableDeclNode>(block ? block->statements().front() : last);
        return var ? render(var->initialiser()) : "no global";
    }
    auto fn = QZNodeCast<QZFunctionDeclNode>(last);
    if (!fn || !fn->body() || fn->body()->statements().empty()) return "no body";
    const QZNodePtr& first = fn->body()->statements().front();
    if (auto ifNode = QZNodeCast<QZIfNode>(first)) return "if " + render(ifNode->condition());
    if (auto whileNode = QZNodeCast<QZWhileNode>(first)) return "while " + render(whileNode->condition());
    return render(first);
}

struct Case {
    const char* code;
    const char* expected;
    bool global = false;
};

void expectRendered(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) EXPECT_EQ(c->expected, renderIn(c->code, c->global)) << c->code;
}

TEST(ParserBinaryNumbers, AfterACastWhereverTheCastStands) {
    const Case cases[] = {
        // A cast to a written type right after an opening bracket.
        {"g((u8)%11, 0);", "(call g (cast u8 3) 0)"},
        {"g(0, (u8)%11);", "(call g 0 (cast u8 3))"},
        {"g((i32)%1 << 31 >> 31, 0);", "(call g (>> (<< (cast i32 1) 31) 31) 0)"},
        {"if ((u8)%1 == 1) { }", "if (== (cast u8 1) 1)"},
        {"while ((u8)%0 == 1) { }", "while (== (cast u8 0) 1)"},
        {"return ((u8)%1001);", "(return (cast u8 9))"},
        {"p[((u8)%1)] = 0;", "(= ([] p (cast u8 1)) 0)"},
        {"u8 v = ((u8)%11);", "(var u8 v (cast u8 3))"},
        {"u8 l[2] = {((u8)%11), ((u8)%1)};", "(var u8[2] l {(cast u8 3) (cast u8 1)})"},
        {"u8 gv = ((u8)%101);", "(cast u8 5)", true},
        // A cast to a typedef or an enum, which only the parser knows for a cast (a cast to a
        // typedef shows the type it names).
        {"Byte b = (Byte)%101;", "(var u8 b (cast u8 5))"},
        {"g((Byte)%101, (Colour)%10);", "(call g (cast u8 5) (cast Colour 2))"},
        {"return (Colour)%10;", "(return (cast Colour 2))"},
        {"p[(Byte)%11] = 0;", "(= ([] p (cast u8 3)) 0)"},
        {"if ((Byte)%1 == 1) { }", "if (== (cast u8 1) 1)"},
        {"while ((Colour)%0 == Red) { }", "while (== (cast Colour 0) Red)"},
        {"u8 l[2] = {(Byte)%10, (Colour)%1};", "(var u8[2] l {(cast u8 2) (cast Colour 1)})"},
        {"u8 l[3] = {(Byte)%10 %1 %11};", "(var u8[3] l {(cast u8 2) 1 3})"},
        {"u8 l[2] = {(Byte)%10 %1, (Colour)%1};", "(var u8[2] l {(% (cast u8 2) 1) (cast Colour 1)})"},
        {"n = (Byte)%1_0 + (Byte) %11;", "(= n (+ (cast u8 2) (cast u8 3)))"},
        {"Byte gb = (Byte)%101;", "(cast u8 5)", true},
        {"Colour gc = (Colour)%10;", "(cast Colour 2)", true},
        // Other digits after the cast's '%' are said to make no binary number, at the '%'.
        {"Byte b = (Byte)%102;", "error: 5:16: '%102' is not a binary number (digits 0 and 1 only)"},
        {"u8 gl[2] = {(Byte)%10 %11};", "{(cast u8 2) 3}", true},
    };
    expectRendered(std::begin(cases), std::end(cases));
}

TEST(ParserBinaryNumbers, AfterAListElementAndABlankTheNextElement) {
    const Case cases[] = {
        {"u8 t[2] = {%01 %10};", "(var u8[2] t {1 2})"},
        {"u8 s[3] = { %00111100\n%01000010\n%10000001 };", "(var u8[3] s {60 66 129})"},
        {"u8 l[3] = {3 %1 %0};", "(var u8[3] l {3 1 0})"},
        {"u8 l[3] = [n %1 x];", "(var u8[3] l {n 1 x})"},
        {"u8 l[2] = {n + x %10};", "(var u8[2] l {(+ n x) 2})"},
        {"u8 l[2] = {g(n, x) %10};", "(var u8[2] l {(call g n x) 2})"},
        {"n = {{1 %1} {%10 %11}};", "(= n {{1 1} {2 3}})"},
        {"u8 gl[2] = {%01 %10};", "{1 2}", true},
        // A line start is a blank: a row in the first column, also right after the line marker
        // the preprocessor writes for a directive or an #include, after a comment, with CR LF.
        {"u8 s[3] = {\n%00011000\n#line 4 \"t.qz\"\n%00111100\n%01111110 };", "(var u8[3] s {24 60 126})"},
        {"u8 s[3] = {\r\n%00011000\r\n#line 4 \"t.qz\"\r\n%00111100\r\n%01111110 };", "(var u8[3] s {24 60 126})"},
        {"u8 s[2] = {\n%00011000\n#line 1 \"rows.qzh\"\n%00111100\n#line 9 \"t.qz\"\n};", "(var u8[2] s {24 60})"},
        {"u8 s[3] = {%00011000 // a\n%00111100 /* b */%01111110 };", "(var u8[3] s {24 60 126})"},
        {"u8 s[2] = {%00011000\t%00111100};", "(var u8[2] s {24 60})"},
        {"u8 gs[2] = {\n%00011000\n#line 3 \"t.qz\"\n%00111100 };", "{24 60}", true},
        // Inside the element's brackets or a conditional's middle it is the remainder.
        {"u8 l[2] = {g(n %10, 1) %1};", "(var u8[2] l {(call g (% n 10) 1) 1})"},
        {"u8 l[2] = {p[n %10], (x %11)};", "(var u8[2] l {([] p (% n 10)) (% x 11)})"},
        {"u8 l[2] = {n ? x %10 : n %1};", "(var u8[2] l {(? n (% x 10) n) 1})"},
    };
    expectRendered(std::begin(cases), std::end(cases));
}

TEST(ParserBinaryNumbers, AfterAnOperandTheRemainder) {
    const Case cases[] = {
        {"return n%10;", "(return (% n 10))"},
        {"return n % 10;", "(return (% n 10))"},
        {"return n %10;", "(return (% n 10))"},
        {"return (x)%10;", "(return (% x 10))"},
        {"return (x) %10;", "(return (% x 10))"},
        {"return (x)%%11;", "(return (% x 3))"},
        {"return (u8)x % 3;", "(return (% (cast u8 x) 3))"},
        {"return (u8)x%11;", "(return (% (cast u8 x) 11))"},
        {"return p[1]%100 + g(n, x)%10;", "(return (+ (% ([] p 1) 100) (% (call g n x) 10)))"},
        {"return n * x %10 + 1;", "(return (+ (% (* n x) 10) 1))"},
        {"return n%10%11;", "(return (% (% n 10) 11))"},
        // Digits that make no binary number after the blank: the remainder as written.
        {"return n %12;", "(return (% n 12))"},
        {"return n %1.5;", "(return (% n float5))"},
        {"g(n%10, x %11);", "(call g (% n 10) (% x 11))"},
        {"if (n%10 == 0) { }", "if (== (% n 10) 0)"},
        {"while (n %10 == 0) { }", "while (== (% n 10) 0)"},
        {"p[n%10] = x %11;", "(= ([] p (% n 10)) (% x 11))"},
        {"n %= %101;", "(%= n 5)"},
        {"u8 l[2] = {n%10, n/10};", "(var u8[2] l {(% n 10) (/ n 10)})"},
        {"u8 l[2] = {n%x x};", "(var u8[2] l {(% n x) x})"},
        {"u8 l[2] = {n % 10, (x)%10};", "(var u8[2] l {(% n 10) (% x 10)})"},
        {"u8 gv = 7%10;", "(% 7 10)", true},
        // sizeof of a written type is an operand, not a cast.
        {"u8 l[2] = {sizeof(u16)%10, sizeof(u32)%11};", "(var u8[2] l {(% (sizeof u16) 10) (% (sizeof u32) 11)})"},
        {"u8 l[1] = {sizeof(Byte)%10};", "(var u8[1] l {(% (sizeof u8) 10)})"},
        {"u8 l[2] = {sizeof(i16) %10};", "(var u8[2] l {(sizeof i16) 2})"},
        // After a postfix step, as after any operand.
        {"return p[n++%10];", "(return ([] p (% (post++ n) 10)))"},
        {"return x-- %10;", "(return (% (post-- x) 10))"},
        {"u8 l[2] = {n++%10, x--%11};", "(var u8[2] l {(% (post++ n) 10) (% (post-- x) 11)})"},
        {"u8 l[2] = {n++ %10};", "(var u8[2] l {(post++ n) 2})"},
        // In a list with commas between its elements, a blank before the '%' only is the remainder.
        {"u8 l[2] = {x / 100 %10, x %10};", "(var u8[2] l {(% (/ x 100) 10) (% x 10)})"},
        {"u8 l[1] = {x %10,};", "(var u8[1] l {(% x 10)})"},
        {"u8 l[2] = {{x %10} {x %10, 1}};", "(var u8[2] l {{x 2} {(% x 10) 1}})"},
        {"u8 l[2] = {{x %10}, {x %10 1}};", "(var u8[2] l {{x 2} {x 2 1}})"},
        {"u8 gl[2] = {7 %10, 7 %11};", "{(% 7 10) (% 7 11)}", true},
    };
    expectRendered(std::begin(cases), std::end(cases));
}

// The step of a range is a number, read in binary as anywhere an operand stands.
TEST(ParserBinaryNumbers, ARangeStepWrittenInBinary) {
    for (const char* code : {"for (u8 i in 0..%110 step %10) { }", "for (u8 i in 0..%110 step%10) { }"}) {
        ParsedProgram parsed = parseSource(std::string(kPrelude) + "void f() {\n" + code + "\n}");
        ASSERT_FALSE(parsed.diagnostics->hasFatalError()) << code << ": " << parsed.firstErrorLocated();
        auto fn = QZNodeCast<QZFunctionDeclNode>(parsed.decls().back());
        ASSERT_TRUE(fn && fn->body());
        QZNodeRef<QZForCStyleNode> loop;
        for (const QZNodePtr& statement : fn->body()->statements()) {
            if (auto found = QZNodeCast<QZForCStyleNode>(statement)) loop = found;
            if (auto block = QZNodeCast<QZBlockNode>(statement))
                for (const QZNodePtr& inner : block->statements())
                    if (auto found = QZNodeCast<QZForCStyleNode>(inner)) loop = found;
        }
        ASSERT_TRUE(loop) << code;
        EXPECT_EQ(2, loop->rangeStep()) << code;
    }
}

// In a list without commas, a binary number that starts an element after one that is no written
// number is warned of at its '%', with the remainder the writer may have meant, written as they
// would write it; after a written number (rows of bits) and where the '%' is a remainder, nothing.
TEST(ParserBinaryNumbers, ABinaryElementAfterAnElementThatIsNoNumberIsWarnedOf) {
    const auto warning = [](const char* at, const char* binary, const char* element, const char* value,
                            const char* divisor) {
        return std::string(at) + ": ' " + binary + "' after '" + element + "' is read as the next element, the binary "
               "number " + value + ", since the list has no commas: the remainder is written '" + element + " % " +
               divisor + "' or '" + element + "%" + divisor + "'";
    };
    const struct {
        const char* code;
        std::vector<std::string> warnings;
    } cases[] = {
        {"u8 d[2] = {n %10};", {warning("5:14", "%10", "n", "2", "10")}},
        {"u8 d[2] = {g(n, x) %01};", {warning("5:20", "%01", "g(n, x)", "1", "1")}},
        {"u8 d[2] = {(n + x) %11};", {warning("5:20", "%11", "(n + x)", "3", "11")}},
        {"u8 d[2] = {p[1] %10};", {warning("5:17", "%10", "p[1]", "2", "10")}},
        {"u8 d[2] = {s.v %110};", {warning("5:16", "%110", "s.v", "6", "110")}},
        {"u8 d[3] = {n %10 %1};", {warning("5:14", "%10", "n", "2", "10")}},
        {"u8 d[2] = [x\n%0110];", {warning("6:1", "%0110", "x", "6", "110")}},
        {"u8 d[2] = {g(n %10, 1) %1};", {warning("5:24", "%1", "g(n %10, 1)", "1", "1")}},
        // Rows after a written number, signed or cast; no one divides by 0.
        {"u8 d[3] = {3 %1 %0};", {}},
        {"u8 d[2] = {%01 %10};", {}},
        {"u8 d[2] = {-3 %1};", {}},
        {"u8 d[3] = {(Byte)%10 %1 %11};", {}},
        {"u8 d[2] = {'A' %1};", {}},
        {"u8 d[2] = {n %0};", {}},
        // The remainder: written right after the operand, or in a list with commas.
        {"u8 d[2] = {n%10 n/10};", {}},
        {"u8 d[2] = {n %10, x %10};", {}},
        {"u8 d[1] = {p[n %10]};", {}},
    };
    for (const auto& c : cases) {
        ParsedProgram parsed = parseSource(std::string(kPrelude) + "void f(u8 n, u8 x, u8@ p) {\n" + c.code + "\n}");
        std::vector<std::string> warnings;
        for (const QZDiagnostic& d : parsed.diagnostics->diagnostics()) {
            EXPECT_NE(QZDiagnosticLevel::Error, d.level()) << c.code << ": " << d.message();
            if (d.level() == QZDiagnosticLevel::Warning)
                warnings.push_back(std::to_string(d.location().line()) + ":" + std::to_string(d.location().column()) +
                                   ": " + d.message());
        }
        EXPECT_EQ(c.warnings, warnings) << c.code;
    }
}

// A binary number read as one warns of nothing; the remainder's decimal divisor with a leading 0
// is told as any decimal number with one.
TEST(ParserBinaryNumbers, TheLeadingZeroWarningGoesWithTheDecimalReading) {
    const struct {
        const char* code;
        std::vector<std::string> warnings;
    } cases[] = {
        {"u8 v = (Byte)%0101;", {}},
        {"u8 s[2] = { %00111100\n%01000010 };", {}},
        {"u8 v = n%0101;", {"'0101' is the decimal number 101: qz has no octal numbers (octal 0101 is 65)"}},
        {"u8 v = n %0101;", {"'0101' is the decimal number 101: qz has no octal numbers (octal 0101 is 65)"}},
        {"u8 v = n % 0101;", {"'0101' is the decimal number 101: qz has no octal numbers (octal 0101 is 65)"}},
    };
    for (const auto& c : cases) {
        ParsedProgram parsed = parseSource(std::string(kPrelude) + "void f(u8 n) {\n" + c.code + "\n}");
        std::vector<std::string> warnings;
        for (const QZDiagnostic& d : parsed.diagnostics->diagnostics()) {
            EXPECT_NE(QZDiagnosticLevel::Error, d.level()) << c.code << ": " << d.message();
            if (d.level() == QZDiagnosticLevel::Warning) warnings.push_back(d.message());
        }
        EXPECT_EQ(c.warnings, warnings) << c.code;
    }
}

}  // namespace
