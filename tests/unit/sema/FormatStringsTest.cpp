// Format strings of Stdio.printf and Stdio.printfAt: expected types, specifiers, and the
// warnings with their exact texts.
#include <gtest/gtest.h>

#include "frontend/ArrayType.h"
#include "frontend/DiagnosticEngine.h"
#include "frontend/EnumType.h"
#include "frontend/ExprNodes.h"
#include "frontend/PointerType.h"
#include "frontend/StructType.h"
#include "sema/FormatStrings.h"

namespace {

// Every node and every check here shares this one position, so no expectation below depends on
// where a diagnostic stands.
QZSourceLocation formatCallSite() { return QZSourceLocation("t.qz", 4, 2); }

// Builds an identifier whose resolved type is set by hand, because no analyzer runs in these
// tests. The type may be null: one row of the table below uses that for an argument without a
// known type and expects no warning about it.
QZNodePtr arg(QZTypePtr type) {
    auto node = QZMakeNode<QZIdentifierNode>("v", formatCallSite());
    node->setResolvedType(std::move(type));
    return node;
}

// Turns the types into names so that a failed comparison prints readable text. "null" marks a
// conversion for which no single type is given, such as %s and %@, and also an unknown one such as
// %q.
std::vector<std::string> kindsOf(const std::vector<QZTypePtr>& types) {
    std::vector<std::string> names;
    for (const auto& t : types) names.push_back(t ? t->displayName() : "null");
    return names;
}

TEST(FormatStrings, ExpectedTypesPerConversion) {
    using V = std::vector<std::string>;
    // The result has one entry per conversion, in the order of the format: thirteen conversions
    // here, thirteen names. Unknown conversions keep a null entry instead of being left out, so
    // later entries do not shift.
    EXPECT_EQ(kindsOf(QZFormatArgTypes("%d %u %x %ld %lu %lx %f %lf %c %s %@ %q %lq")),
              (V{"i16", "u16", "u16", "i32", "u32", "u32", "float", "double", "u8", "null", "null",
                 "null", "null"}));
    // Neither the escaped percent sign nor the lone one at the end takes an argument, so the list
    // is empty.
    EXPECT_EQ(kindsOf(QZFormatArgTypes("100%% sure %")), V{});
    // The character right after the percent sign is the whole conversion: '5' is read as an
    // unknown one, which gives the single null, and the 'd' is plain text.
    EXPECT_EQ(kindsOf(QZFormatArgTypes("%5d")), V{"null"});
    // A format that ends after the 'l' gives no type but still gives one specifier, "l?". The '%l'
    // row further down expects it to use argument 1, so the type list alone does not tell how many
    // arguments a format takes.
    EXPECT_EQ(kindsOf(QZFormatArgTypes("x=%l")), V{});
    EXPECT_EQ(QZFormatSpecifiers("x=%l"), std::vector<std::string>{"l?"});
    // The second percent sign is consumed as the character after 'l'. The 'd' behind it is
    // therefore text, and there is one specifier, not two.
    EXPECT_EQ(QZFormatSpecifiers("%l%d"), (std::vector<std::string>{"l%"}));
}

// The key is the specifier without its percent sign, and the answer is the wording that the
// mismatch warnings put after "expects". An unknown key gives "?".
TEST(FormatStrings, Descriptions) {
    EXPECT_EQ(QZFormatSpecDescription("d"), "16-bit signed integer");
    EXPECT_EQ(QZFormatSpecDescription("lx"), "32-bit unsigned integer");
    EXPECT_EQ(QZFormatSpecDescription("@"), "struct/class");
    EXPECT_EQ(QZFormatSpecDescription("z"), "?");
}

struct FormatCase {
    const char* format;
    std::vector<QZTypePtr> values;  // the arguments after the format
    // Full texts in the order they are reported; empty means the arguments are accepted.
    std::vector<std::string> warnings;
};

// Runs the checker and returns all messages the engine holds afterwards, so an engine used for an
// earlier check would bring its old messages along. The caller owns the engine in order to set it
// up before the check or query it after. The index 'first' says where the values begin in args;
// whatever stands before it is not counted.
std::vector<std::string> check(const std::string& format, const QZNodeList& args, size_t first,
                               const std::string& callName, QZDiagnosticEngine& engine) {
    QZCheckPrintfFormat(format, args, first, formatCallSite(), callName, engine);
    std::vector<std::string> messages;
    for (const auto& d : engine.diagnostics()) {
        // EXPECT is needed here, since gtest's ASSERT macros work only in functions that return
        // void.
        EXPECT_EQ(d.level(), QZDiagnosticLevel::Warning);
        messages.push_back(d.message());
    }
    return messages;
}

TEST(FormatStrings, WarningsOfPrintf) {
    auto u8 = QZType::u8Type(), u16 = QZType::u16Type(), i32 = QZType::i32Type();
    auto fl = QZType::floatType(), db = QZType::doubleType();
    auto p = QZPointerType::pointerToType(QZType::i16Type());
    // The member values decide how wide an enum counts: Color, with 0, fits %d, while Big, with
    // 70000, exceeds the 16-bit maximum of 65535 and needs %ld.
    auto e = QZEnumType::enumNamed("Color", {{"red", 0}});
    auto s = QZStructType::structNamed("S", {});
    // A wrong count does not end the check: "%d %d" with a single i32 gives the count warning
    // first and then the type warning for argument 1. In "%2u:%02u|%u", '%2' uses argument 1 and
    // '%0' uses argument 2, so '%u' meets argument 3, a u16, and adds no third warning. A narrower
    // integer is accepted by a wider conversion, as u8 is by %ld.
    const std::vector<FormatCase> cases = {
        {"%d %d", {u8},
         {"Stdio.printf: format string expects 2 arguments, 1 supplied"}},
        {"%d", {u8, u8}, {"Stdio.printf: format string expects 1 argument, 2 supplied"}},
        {"%d", {i32},
         {"Stdio.printf: '%d' expects 16-bit signed integer but argument 1 is i32 (use %l<specifier> for 32-bit integers)"}},
        {"%x", {i32},
         {"Stdio.printf: '%x' expects 16-bit unsigned integer but argument 1 is i32 (use %l<specifier> for 32-bit integers)"}},
        {"%d", {fl},
         {"Stdio.printf: '%d' expects 16-bit signed integer but argument 1 is float (use %f or %lf for floating-point)"}},
        {"%d", {p}, {"Stdio.printf: '%d' expects 16-bit signed integer but argument 1 is " + p->displayName()}},
        {"%ld", {u8}, {}},
        {"%lu", {db},
         {"Stdio.printf: '%lu' expects 32-bit unsigned integer but argument 1 is double (use %f or %lf for floating-point)"}},
        {"%c", {u16}, {}},
        {"%c", {i32}, {"Stdio.printf: '%c' expects character but argument 1 is i32"}},
        // An enum value (a variable of it or a member) is passed as the integer holding its members.
        {"%d", {e}, {}},
        {"%ld", {QZEnumType::enumNamed("Big", {{"far", 70000}})}, {}},
        {"%d", {QZEnumType::enumNamed("Big", {{"far", 70000}})},
         {"Stdio.printf: '%d' expects 16-bit signed integer but argument 1 is Big (use %l<specifier> for 32-bit integers)"}},
        {"%f", {db}, {"Stdio.printf: '%f' expects float but argument 1 is double (use %lf for double)"}},
        {"%lf", {fl}, {"Stdio.printf: '%lf' expects double but argument 1 is float (use %f for float)"}},
        {"%s %s", {p, QZPointerType::pointerToType(u8)}, {}},
        {"%@ %@ %@", {p, s, std::make_shared<QZType>(QZTypeKind::Class, "Box")}, {}},
        {"%s", {u8}, {"Stdio.printf: '%s' expects string but argument 1 is u8"}},
        // A byte buffer passes the address of its first byte, as a string does.
        {"%s %s", {QZArrayType::arrayOfType(u8, 6), QZArrayType::arrayOfType(QZType::i8Type(), 2)}, {}},
        {"%s", {QZArrayType::arrayOfType(u16, 6)},
         {"Stdio.printf: '%s' expects string but argument 1 is " + QZArrayType::arrayOfType(u16, 6)->displayName()}},
        {"100%% %", {}, {}},
        // An unknown conversion uses its argument: the values after it keep their places.
        {"%5d", {i32},
         {"Stdio.printf: printf does not know the conversion '%5'; it is printed as written and uses argument 1 "
          "(printf takes no widths, flags or precisions)"}},
        {"%l", {i32},
         {"Stdio.printf: printf does not know the conversion '%l'; it is printed as written and uses argument 1"}},
        {"%2u:%02u|%u", {u16, u16, u16},
         {"Stdio.printf: printf does not know the conversion '%2'; it is printed as written and uses argument 1 "
          "(printf takes no widths, flags or precisions)",
          "Stdio.printf: printf does not know the conversion '%0'; it is printed as written and uses argument 2 "
          "(printf takes no widths, flags or precisions)"}},
        {"%q %lq %d", {u8, i32, i32},
         {"Stdio.printf: printf does not know the conversion '%q'; it is printed as written and uses argument 1",
          "Stdio.printf: printf does not know the conversion '%lq'; it is printed as written and uses argument 2",
          "Stdio.printf: '%d' expects 16-bit signed integer but argument 3 is i32 (use %l<specifier> for 32-bit integers)"}},
        {"%-d %q", {u8},
         {"Stdio.printf: format string expects 2 arguments, 1 supplied",
          "Stdio.printf: printf does not know the conversion '%-'; it is printed as written and uses argument 1 "
          "(printf takes no widths, flags or precisions)",
          "Stdio.printf: printf does not know the conversion '%q'; it is printed as written and uses argument 2"}},
        {"%d %d", {nullptr, i32},
         {"Stdio.printf: '%d' expects 16-bit signed integer but argument 2 is i32 (use %l<specifier> for 32-bit integers)"}},
        {"%d %d", {i32},
         {"Stdio.printf: format string expects 2 arguments, 1 supplied",
          "Stdio.printf: '%d' expects 16-bit signed integer but argument 1 is i32 (use %l<specifier> for 32-bit integers)"}},
    };
    for (const FormatCase& c : cases) {
        QZDiagnosticEngine engine;
        // With the format at index 0 and 'first' set to 1, the value at index 1 is the one that
        // messages call argument 1.
        QZNodeList args = {arg(QZPointerType::pointerToType(u8))};  // the format itself
        for (const auto& t : c.values) args.push_back(arg(t));
        EXPECT_EQ(check(c.format, args, 1, "Stdio.printf", engine), c.warnings) << c.format;
        // Even a wrong argument count must stay a warning that does not mark the engine as failed.
        EXPECT_FALSE(engine.hasFatalError());
    }
}

// A comparison is typed by its operands but passes a bool: a comparison of floats or of 32-bit
// integers printed with %u is no float and no i32, while the operands alone still are.
TEST(FormatStrings, ComparisonsPassBools) {
    // The node gets the type of its operands, not a bool type, so the checker can tell a
    // comparison from a sum only by the operator.
    auto compare = [](QZBinaryOp op, const QZTypePtr& operands) {
        auto node = QZMakeNode<QZBinaryExprNode>(op, arg(operands), arg(operands), formatCallSite());
        node->setResolvedType(operands);
        return node;
    };
    QZDiagnosticEngine engine;
    QZNodeList args = {arg(QZPointerType::pointerToType(QZType::u8Type())),
                       compare(QZBinaryOp::Lt, QZType::floatType()),
                       compare(QZBinaryOp::Ge, QZType::doubleType()),
                       compare(QZBinaryOp::Eq, QZType::i32Type()),
                       compare(QZBinaryOp::LogicalAnd, QZType::i32Type()),
                       compare(QZBinaryOp::Add, QZType::floatType())};
    // Four values are comparisons or a logical operation and pass under %u and %d whatever their
    // operands. The fifth is a float sum, whose value really is a float, so it alone is reported.
    EXPECT_EQ(check("%u %u %d %u %u", args, 1, "Stdio.printf", engine),
              std::vector<std::string>{"Stdio.printf: '%u' expects 16-bit unsigned integer but argument 5 is float "
                                       "(use %f or %lf for floating-point)"});
}

TEST(FormatStrings, PrintfAtCountsValuesFromItsFourthArgument) {
    QZDiagnosticEngine engine;
    // The format stands at index 2 and the only value at index 3. The message still says argument
    // 1, because numbering starts at the first value and not at the start of the call.
    QZNodeList args = {arg(QZType::u8Type()), arg(QZType::u8Type()),
                       arg(QZPointerType::pointerToType(QZType::u8Type())), arg(QZType::i32Type())};
    EXPECT_EQ(check("%d", args, 3, "Stdio.printfAt", engine),
              std::vector<std::string>{"Stdio.printfAt: '%d' expects 16-bit signed integer but argument 1 is "
                                       "i32 (use %l<specifier> for 32-bit integers)"});
}

TEST(FormatStrings, SuppressedCategoryDropsTheWarnings) {
    QZDiagnosticEngine engine;
    // The category has to be switched off before the check runs. The same format with one u8 gives
    // a count warning in the table above, so an empty result here comes from the suppression.
    engine.suppressWarningCategory(QZWarningCategory::PrintfFormat);
    EXPECT_TRUE(check("%d %d", {arg(QZType::u8Type())}, 0, "Stdio.printf", engine).empty());
}

}  // namespace
