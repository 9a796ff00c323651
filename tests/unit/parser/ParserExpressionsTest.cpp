// Precedence, associativity and the primary and postfix forms of expressions.
#include <gtest/gtest.h>

#include "ParseHelpers.h"

namespace {

struct ExpressionCase {
    const char* source;
    const char* expected;
};

TEST(ParserExpressions, EveryBinaryOperatorGroupsLeftAndBindsByLevel) {
    // Each operator against the next tighter level on both sides, and against itself.
    const ExpressionCase cases[] = {
        {"a || b || c", "(|| (|| a b) c)"},
        {"a || b && c", "(|| a (&& b c))"},
        {"a && b && c", "(&& (&& a b) c)"},
        {"a && b | c", "(&& a (| b c))"},
        {"a | b | c", "(| (| a b) c)"},
        {"a | b ^ c", "(| a (^ b c))"},
        {"a ^ b ^ c", "(^ (^ a b) c)"},
        {"a ^ b & c", "(^ a (& b c))"},
        {"a & b & c", "(& (& a b) c)"},
        {"a & b == c", "(& a (== b c))"},
        {"a == b != c", "(!= (== a b) c)"},
        {"a != b < c", "(!= a (< b c))"},
        {"a < b > c", "(> (< a b) c)"},
        {"a <= b >= c", "(>= (<= a b) c)"},
        {"a >= b << c", "(>= a (<< b c))"},
        {"a << b >> c", "(>> (<< a b) c)"},
        {"a << b <: c", "(<< a (<: b c))"},
        {"a <: b :> c", "(:> (<: a b) c)"},
        {"a + b <: c", "(<: (+ a b) c)"},
        {"a :> b - c", "(:> a (- b c))"},
        {"a - b - c", "(- (- a b) c)"},
        {"a + b * c", "(+ a (* b c))"},
        {"a * b / c % d", "(% (/ (* a b) c) d)"},
        {"a / b - c", "(- (/ a b) c)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, renderExpression(c.source)) << c.source;
}

TEST(ParserExpressions, AssignmentsAndConditionalsGroupRight) {
    const ExpressionCase cases[] = {
        {"a = b = c", "(= a (= b c))"},
        {"a += b -= c", "(+= a (-= b c))"},
        {"a *= b", "(*= a b)"},
        {"a /= b", "(/= a b)"},
        {"a %= b", "(%= a b)"},
        {"a &= b", "(&= a b)"},
        {"a |= b", "(|= a b)"},
        {"a ^= b", "(^= a b)"},
        {"a <<= b", "(<<= a b)"},
        {"a >>= b", "(>>= a b)"},
        {"a <:= b", "(<:= a b)"},
        {"a :>= b", "(:>= a b)"},
        {"a ? b : c ? d : e", "(? a b (? c d e))"},
        {"x = c ? 1 : 2", "(= x (? c 1 2))"},
        {"a ? b : c = d", "(= (? a b c) d)"},
        {"a || b ? c : d", "(? (|| a b) c d)"},
        {"a ? b = 1 : c", "(? a (= b 1) c)"},
        {"x = [1, 2, [3 4]]", "(= x {1 2 {3 4}})"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, renderExpression(c.source)) << c.source;
}

TEST(ParserExpressions, PrefixPostfixAndPrimaryForms) {
    const ExpressionCase cases[] = {
        {"-a.b", "(neg (. a b))"},
        {"- ~ !a", "(neg (~ (! a)))"},
        {"&x", "(addr x)"},
        {"@p", "(@ p)"},
        {"++i", "(pre++ i)"},
        {"--i", "(pre-- i)"},
        {"i++", "(post++ i)"},
        {"i--", "(post-- i)"},
        {"< a", "(pre< a)"},
        {">>> a", "(pre>>> a)"},
        {"(u8)x + 1", "(+ (cast u8 x) 1)"},
        {"-(u16)x", "(neg (cast u16 x))"},
        {"(Obj?)x", "(cast? Obj x)"},
        {"(banked:u8@)p", "(cast banked:u8@ p)"},
        {"(a)", "a"},
        {"x = ((a + b)) * c", "(= x (* (+ a b) c))"},
        {"f((a))", "(call f a)"},
        {"f()", "(call f)"},
        {"f(1, 2)(3)", "(call <indirect> 3)"},
        {"a[1](2)", "(call <indirect> 2)"},
        {"o.m(1)", "(mcall o m 1)"},
        {"o->release()", "(mcall o release)"},
        {"p->x.y", "(. (-> p x) y)"},
        {"a[i]", "([] a i)"},
        {"a[..n]", "(slice.. a _ n)"},
        {"a[s...]", "(slice... a s _)"},
        {"a[..]", "(slice.. a _ _)"},
        {"a[1..2]", "(slice.. a 1 2)"},
        {"new Obj", "(new Obj)"},
        {"new Obj(1, 2)", "(new Obj 1 2)"},
        {"new u8[10]", "(new u8[10])"},
        {"new Obj[n](x)", "(new Obj[n] x)"},
        {"sizeof(u16)", "(sizeof u16)"},
        {"sizeof(x + 1)", "(sizeof (+ x 1))"},
        {"sizeof(weak:Obj@)", "(sizeof weak:Obj@)"},
        {"y = retain(x)", "(= y (call retain x))"},
        {"inline: f(1)", "(call! f 1)"},
        {"inline: o.m()", "(mcall! o m)"},
        {"inline: x", "x"},
        {"va_arg(ap, u16)", "(call va_arg_u16 ap)"},
        {"va_arg(ap, string)", "(call va_arg_ptr ap)"},
        {"va_arg(ap, u8@)", "(call va_arg_ptr ap)"},
        {"va_arg(ap, i8)", "(call va_arg_i8 ap)"},
        {"va_arg(ap, double)", "(call va_arg_double ap)"},
        {"'A' + true", "(+ '65 true)"},
        {"\"hi\"", "\"hi\""},
        {"1.5 + 2.5d", "(+ float5 float8)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, renderExpression(c.source)) << c.source;
}

TEST(ParserExpressions, ABracketBeginningWithATypesNameIsACastOnlyWhenItClosesAfterTheType) {
    // A class's name begins an expression too (a static call): the bracket is a cast only when
    // its ')' closes right after the type, in every place a bracket stands.
    const ExpressionCase cases[] = {
        {"(Obj.f(5) + 1)", "(+ (mcall Obj f 5) 1)"},
        {"(Obj.f(5))", "(mcall Obj f 5)"},
        {"(u16)(Obj.f(7) / 2)", "(cast u16 (/ (mcall Obj f 7) 2))"},
        {"!(Obj.ok())", "(! (mcall Obj ok))"},
        {"a[(Obj.two() + 1)]", "([] a (+ (mcall Obj two) 1))"},
        {"g((Obj.two()), (Obj.two() - 1))", "(call g (mcall Obj two) (- (mcall Obj two) 1))"},
        {"x * (Obj.two() + 1)", "(* x (+ (mcall Obj two) 1))"},
        {"~(Obj.mask())", "(~ (mcall Obj mask))"},
        {"new u8[(Obj.two() + 1)]", "(new u8[(+ (mcall Obj two) 1)])"},
        {"(Obj.make(3).value + 1)", "(+ (. (mcall Obj make 3) value) 1)"},
        {"((Obj.two()) * (Obj.two()))", "(* (mcall Obj two) (mcall Obj two))"},
        {"sizeof(Obj.two())", "(sizeof (mcall Obj two))"},
        // The casts to the class keep their reading, with their marks and qualifiers.
        {"(Obj)x", "(cast Obj x)"},
        {"(Obj@)p", "(cast Obj@ p)"},
        {"(Obj@?)p", "(cast? Obj@ p)"},
        {"(Obj@@)p", "(cast Obj@@ p)"},
        {"(weak:Obj@)p", "(cast weak:Obj@ p)"},
        {"((Obj@)p).v", "(. (cast Obj@ p) v)"},
        {"sizeof(Obj)", "(sizeof Obj)"},
        {"sizeof(Obj@)", "(sizeof Obj@)"},
        {"sizeof(Obj[3])", "(sizeof Obj[3])"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, renderExpression(c.source)) << c.source;
}

TEST(ParserExpressions, VaArgStructPointerCarriesTheStruct) {
    ParsedProgram parsed = parseSource("void f(void) { va_arg(ap, S@); va_arg(ap, bool); } struct S { u8 a; }");
    const QZNodeList& body = bodyOfFirstFunction(parsed);
    ASSERT_EQ(2u, body.size());
    auto call = QZNodeCast<QZCallExprNode>(QZNodeCast<QZExpressionStatementNode>(body[0])->expression());
    ASSERT_TRUE(call);
    EXPECT_EQ("va_arg_struct_ptr", call->calleeName());
    ASSERT_TRUE(call->vaArgStructType());
    EXPECT_EQ("S", call->vaArgStructType()->displayName());
    auto untyped = QZNodeCast<QZCallExprNode>(QZNodeCast<QZExpressionStatementNode>(body[1])->expression());
    EXPECT_EQ("va_arg", untyped->calleeName());
    EXPECT_EQ(1u, untyped->arguments().size());
    EXPECT_EQ("va_arg: no typed intrinsic for type 'bool'", parsed.firstError());
}

TEST(ParserExpressions, OperatorNodesStandAtTheirOperatorToken) {
    ParsedProgram parsed = parseSource("void f(void) {\n  x = a +\n b ? c : d;\n}");
    auto assign = QZNodeCast<QZAssignExprNode>(
        QZNodeCast<QZExpressionStatementNode>(bodyOfFirstFunction(parsed)[0])->expression());
    ASSERT_TRUE(assign);
    EXPECT_EQ(2u, assign->location().line());
    EXPECT_EQ(5u, assign->location().column());
    auto ternary = QZNodeCast<QZTernaryExprNode>(assign->rhs());
    ASSERT_TRUE(ternary);
    EXPECT_EQ(3u, ternary->location().line());
    EXPECT_EQ(4u, ternary->location().column());
    auto sum = QZNodeCast<QZBinaryExprNode>(ternary->condition());
    EXPECT_EQ(2u, sum->location().line());
    EXPECT_EQ(9u, sum->location().column());
}

}  // namespace
