// The expression evaluator, the quick evaluator, operand-to-expression extraction and the small
// text operations around them.
#include <gtest/gtest.h>

#include "AssemblerTestSupport.h"

namespace {

// Tests how operand text becomes a number, in the stages the assembler offers for it. The fixture
// defines two symbols and assembles an empty source, after which evaluateExpression() and
// tryEvaluate() can look them up. Both run on the same assembler, whose error and warning lists
// grow from call to call, so tests that compare whole lists depend on the order of their
// evaluations. The tests without the fixture cover the text steps: taking the expression out of an
// operand, putting dot names under their global label, and splitting lists and lines.
class Expressions : public ::testing::Test {
protected:
    void SetUp() override {
        assembler.defineSymbol("lbl", "$1234");
        assembler.defineSymbol("five", "5");
        assembler.assembleSource("", "t.s");  // installs the predefined symbols
        // Emptied so that the warnings a test counts come from its own evaluations.
        assembler.mutableWarnings().clear();
    }
    int64_t eval(const std::string& text) { return assembler.evaluateExpression(text); }
    QAAssembler assembler;
};

TEST_F(Expressions, ValuesOfForms) {
    // The byte operators take the whole sum after them: >lbl+$100 is the high byte of $1334, so
    // $13, not $12 plus $100. Division drops the fraction towards zero, which makes -7/2 come to
    // -3. Names are found whatever their case, as FIVE shows.
    const std::pair<const char*, int64_t> cases[] = {
        {"<$1234", 0x34},   {">$1234", 0x12},   {"<lbl+1", 0x35},  {">lbl+$100", 0x13},
        {"10-4-3", 3},      {"100/10/5", 2},    {"2+3*4", 14},     {"(2+3)*4", 20},
        {"0-5", -5},        {"7/0", 0},         {"0FFh", 255},     {"1Ah", 26},
        {"%101", 5},
        {"", 0},            {"  42  ", 42},     {"five*2", 10},    {"FIVE", 5},
        {"3-", 0},          {"-7/2", -3},       {"lbl-five", 0x122F},
        // A leading minus, and one after an operator, is a sign.
        {"-5", -5},         {"4*-1", -4},       {"10--3", 13},     {"-5-3", -8},
        {"-(2+3)*4", -20},  {"2*-(1+1)", -4},   {"<-1", 0xFF},     {"4* -1", -4},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(eval(text), value) << text;
    // The message is built only when the expectation fails, so index 0 is read only when a warning
    // exists.
    EXPECT_TRUE(assembler.warnings().empty()) << assembler.warnings()[0];
    // An operator with nothing after it does not read its missing operand as 0.
    EXPECT_EQ(assembler.errors(),
              (std::vector<std::string>{"division by zero in '7/0'", "'-' has no operand after it in '3-'"}));
}

// A number read only in part would drop the rest of the text: it is an error and worth 0.
TEST_F(Expressions, NumbersReadOnlyInPartAreErrors) {
    const std::pair<const char*, const char*> cases[] = {
        {"$", "'$' has no hexadecimal digit after its '$'"},
        {"%", "'%' has no binary digit after its '%'"},
        {"$12G", "'G' after '$12': 'G' is not a hexadecimal digit"},
    };
    for (const auto& [text, error] : cases) {
        // Errors pile up across evaluations; without this the second case would also find the
        // first one's message.
        assembler.mutableErrors().clear();
        EXPECT_EQ(eval(text), 0) << text;
        EXPECT_EQ(assembler.errors(), (std::vector<std::string>{error})) << text;
    }
}

TEST_F(Expressions, UndefinedNameWarnsEveryTimeAndGivesZero) {
    EXPECT_EQ(eval("nothere+1"), 1);
    // The same name again adds a second, equal warning; nothing is remembered about names already
    // reported.
    EXPECT_EQ(eval("nothere"), 0);
    EXPECT_EQ(assembler.warnings(),
              (std::vector<std::string>{"undefined symbol 'nothere', using 0", "undefined symbol 'nothere', using 0"}));
}

TEST_F(Expressions, SymbolWinsOverSuffixHexWithOneWarningPerName) {
    // As a number 0ABh would be 171, so the result 7 shows that the symbol was taken.
    assembler.mutableSymbols().set("0ABh", 7);
    EXPECT_EQ(eval("0ABh"), 7);
    EXPECT_EQ(eval("0ABh+1"), 8);
    ASSERT_EQ(assembler.warnings().size(), 1u);
    EXPECT_EQ(assembler.warnings()[0],
              "label '0ABh' is ambiguous with Z80-style hex literal; resolving to the label — rename it or use "
              "$0AB to silence this warning");
    EXPECT_EQ(eval("FFh"), 0);  // a name, not a number: undefined
}

TEST_F(Expressions, DeepNestingIsRefusedNotACrash) {
    // Read to the end this would be 1, so the 0 together with an error shows that the evaluator
    // gave up on the depth.
    const std::string deep = std::string(5000, '(') + "1" + std::string(5000, ')');
    EXPECT_EQ(eval(deep), 0);
    EXPECT_FALSE(assembler.errors().empty());
}

TEST_F(Expressions, QuickEvaluationKnowsNoOperators) {
    EXPECT_EQ(assembler.tryEvaluate(std::string("$80")), 0x80);
    EXPECT_EQ(assembler.tryEvaluate(std::string("five")), 5);
    // 256, one more than a byte holds, stands for text this evaluator cannot settle: an operator,
    // or a name not yet defined. It adds no warning, and -1 is kept for a missing operand.
    EXPECT_EQ(assembler.tryEvaluate(std::string("five+1")), 256);
    EXPECT_EQ(assembler.tryEvaluate(std::string("later")), 256);
    EXPECT_EQ(assembler.tryEvaluate(std::nullopt), -1);
    EXPECT_TRUE(assembler.warnings().empty());
}

TEST(ExtractExpression, OperandShapes) {
    using M = QAAddressingMode;
    // Stack offsets get a 0 in front, so a sign becomes an ordinary operator: -3 turns into 0-3,
    // and an unsigned 4 into 04. Blanks around the expression are dropped.
    const std::tuple<const char*, M, const char*> cases[] = {
        {"#$10", M::Immediate, "$10"},        {"$80,X", M::ZeroPageX, "$80"},      {"tab , Y", M::AbsoluteY, "tab"},
        {"($1234)", M::Indirect, "$1234"},     {"($80,X)", M::IndexedIndirect, "$80"}, {"( ptr ),Y", M::IndirectIndexed, "ptr"},
        {"+5,SP", M::StackRelative, "0+5"},    {"-3,sp", M::StackRelative, "0-3"},  {"SP,#4", M::StackAdjust, "04"},
        {"SP, #-12", M::StackAdjust, "0-12"}, {"+5 , SP", M::StackRelative, "0+5"},  {"(+3,SP),Y", M::StackRelativeIndirectIndexed, "0+3"},
        {"+5,SP,X", M::StackRelativeIndexed, "0+5"}, {"  lbl  ", M::Absolute, "lbl"},
    };
    for (const auto& [operand, mode, expected] : cases)
        EXPECT_EQ(QAAssembler::extractExpression(std::string(operand), mode), expected) << operand;
    EXPECT_EQ(QAAssembler::extractExpression(std::nullopt, M::Absolute), "0");
}

TEST(LocalLabelScoping, QualifiesDotNamesUnderTheGlobalLabel) {
    QAAssembler assembler;
    EXPECT_EQ(assembler.scopeLocalLabelsInOperand(std::string(".done")), ".done");  // no scope yet
    assembler.setLastGlobalLabel("main");
    // A dot name is qualified only where a name starts: the dot in x.lo is inside one, and .9 has
    // a digit after its dot. Directive names such as .byte and .end stay as they are, but only as
    // whole words, so .endx is still a label.
    const std::pair<const char*, const char*> cases[] = {
        {".done+1", "main.done+1"}, {"x.lo", "x.lo"},     {".byte", ".byte"},
        {"(.p),Y", "(main.p),Y"},  {".a+.b", "main.a+main.b"}, {".end+.endx", ".end+main.endx"},
        {"1.5", "1.5"},             {"._x", "main._x"},   {".9", ".9"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(assembler.scopeLocalLabelsInOperand(std::string(in)), out) << in;
    EXPECT_EQ(assembler.scopeLocalLabelsInOperand(std::nullopt), std::nullopt);
}

TEST(TextOperations, DataListsCompoundLinesAndIdentifiers) {
    EXPECT_EQ(QAAssembler::parseDataList(" 1, ,2 ,3,"), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(QAAssembler::splitCompoundLine("LDA #1 : STA $80"), (std::vector<std::string>{"LDA #1", "STA $80"}));
    // Only a colon with blanks on both sides separates statements.
    EXPECT_EQ(QAAssembler::splitCompoundLine("LDA #1:STA $80"), (std::vector<std::string>{"LDA #1:STA $80"}));
    EXPECT_EQ(QAAssembler::splitCompoundLine(" : "), (std::vector<std::string>{" : "}));
    // After the first split the rest is ': b', whose colon has no blank before it, so it is not
    // split again.
    EXPECT_EQ(QAAssembler::splitCompoundLine("a : : b"), (std::vector<std::string>{"a", ": b"}));
    // Quoted text keeps its " : ".
    EXPECT_EQ(QAAssembler::splitCompoundLine(".string \"a : b\""), (std::vector<std::string>{".string \"a : b\""}));
    EXPECT_TRUE(QAAssembler::isValidIdentifier("_x"));
    EXPECT_TRUE(QAAssembler::isValidIdentifier(".x"));
    // A leading > is accepted, but only with a name after it.
    EXPECT_TRUE(QAAssembler::isValidIdentifier(">t"));
    EXPECT_FALSE(QAAssembler::isValidIdentifier(">"));
    EXPECT_FALSE(QAAssembler::isValidIdentifier("1abc"));
    EXPECT_FALSE(QAAssembler::isValidIdentifier(""));
}

}  // namespace
