// Control-flow lowering, case by case: the search for loop-carried names, the removal of
// unreachable blocks, and the messages of break, continue and for-in.
#include <vector>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "AnalysisStandIn.h"
#include "LoweringTestSupport.h"
#include "frontend/Lexer.h"
#include "frontend/Parser.h"
#include "ir/IRVerifier.h"

namespace {

// The body of the only function of the source, parsed without analysis.
QZNodePtr parsedBodyOf(const std::string& source, QZNodeRef<QZProgramNode>& keepAlive) {
    QZDiagnosticEngine diagnostics;
    QZLexer lexer(source, "test.qz", diagnostics);
    QZParser parser(lexer.tokenise(), std::make_shared<QZTypeTable>(), diagnostics);
    keepAlive = parser.parse();
    EXPECT_FALSE(diagnostics.hasFatalError()) << "the test source does not parse";
    for (const auto& decl : keepAlive->declarations()) {
        if (auto fn = QZNodeCast<QZFunctionDeclNode>(decl)) return fn->body();
    }
    return nullptr;
}

struct AssignedCase {
    const char* statements;
    std::set<std::string> names;
};

// Every form that rebinds a plain name, wherever it stands: a name missed here keeps its
// pre-loop value on every pass.
const AssignedCase kAssignedCases[] = {
    {"x = n--;", {"x", "n"}},
    {"f(n--);", {"n"}},
    {"a[i++] = v;", {"i"}},
    {"--k; ++j;", {"k", "j"}},
    {"s += 2; t <<= 1;", {"s", "t"}},
    {"delete o; release p; retain q;", {"o"}},
    {"if (t++ > 0) { }", {"t"}},
    {"while (w-- > 0) { }", {"w"}},
    {"u8 d = e++;", {"d", "e"}},
    {"(p, q) = g();", {"p", "q"}},
    {"x = c ? m++ : 0;", {"x", "m"}},
    {"for (u8 i = 0; i < 3; i++) { }", {"i"}},
    {"for (u8 v in buf[0..n++]) { }", {"n"}},
    // Stores through memory rebind no name.
    {"a[1] = 2; @p = 3; f(x + 1);", {}},
};

TEST(ControlFlowAssignedNames, FindsEveryRebindingForm) {
    for (const auto& c : kAssignedCases) {
        QZNodeRef<QZProgramNode> program;
        auto body = parsedBodyOf(std::string("void t(void) {\n    ") + c.statements + "\n}\n", program);
        ASSERT_TRUE(body);
        EXPECT_EQ(c.names, QZIRLowering::collectAssignedLocalsIn(body)) << c.statements;
    }
}

// The search keeps its own work list: a chain nested 100 000 deep does not exhaust the stack.
TEST(ControlFlowAssignedNames, SearchesDeepNestingWithoutRecursion) {
    std::string source = "void t(void) {\n    x = n++";
    for (int i = 0; i < 100000; ++i) source += " + 1";
    source += ";\n}\n";
    QZNodeRef<QZProgramNode> program;
    auto body = parsedBodyOf(source, program);
    ASSERT_TRUE(body);
    EXPECT_EQ((std::set<std::string>{"n", "x"}), QZIRLowering::collectAssignedLocalsIn(body));
}

// A block no path reaches goes, and with it the phi pairs that came from it.
TEST(ControlFlowCleanup, DropsUnreachableBlocksAndTheirPhiPairs) {
    KitFixture kit({QZIRType::u8Type(), QZIRType::u8Type()});
    QZIRLowering& lowering = kit.lowering;
    auto entry = lowering.currentBlock;
    auto dead = lowering.addBlockWithName("bb_1_dead");
    auto join = lowering.addBlockWithName("bb_1_join");
    lowering.emitTerminator(QZIROpcode::Branch, {QZIROperand::blockWithRef(join)});
    lowering.currentBlock = dead;
    lowering.emitTerminator(QZIROpcode::Branch, {QZIROperand::blockWithRef(join)});
    lowering.currentBlock = join;
    auto merged = lowering.appendPhiInBlock(join, QZIRType::u8Type(), {{dead, kit.param(1)}, {entry, kit.param(0)}});
    lowering.emitTerminator(QZIROpcode::Return, {QZIROperand::useWithValueId(lowering.memToken->valueId())});

    lowering.removeUnreachableBlocks();

    const auto& blocks = lowering.currentFunction->blocks();
    ASSERT_EQ(2u, blocks.size());
    EXPECT_EQ(entry, blocks[0]);
    EXPECT_EQ(join, blocks[1]);
    const auto& operands = join->phiNodes().front()->operands();
    ASSERT_EQ(2u, operands.size());
    EXPECT_EQ(entry, operands[0].block());
    EXPECT_EQ(kit.param(0)->valueId(), operands[1].valueId);
    std::vector<std::string> errors;
    EXPECT_TRUE(QZIRVerifier::verifyModule(*lowering.module, &errors)) << errors.front();
    (void)merged;
}

struct AbandonedLoopCase {
    const char* source;
    const char* note;
};

TEST(ControlFlowMessages, BreakAndContinueOutsideLoopsAreLoweringErrors) {
    const AbandonedLoopCase cases[] = {
        {"void b(void) {\n    break;\n}\n", "lowering: break outside loop"},
        {"void c(void) {\n    continue;\n}\n", "lowering: continue outside loop"},
    };
    for (const auto& c : cases) {
        LoweredProgram lowered = lowerSource(c.source);
        EXPECT_FALSE(lowered.module);
        EXPECT_EQ(std::vector<std::string>{c.note}, lowered.errors());
    }
}

// A loop variable without a written type whose collection gives no element type is an error
// at the loop, never a loop left out.
// (The analysis refuses this loop first, as Bag is not Enumerable.)
TEST(ControlFlowMessages, UntypedLoopVariableWithoutElementTypeIsAnError) {
    LoweredProgram lowered = lowerSource(
        "class Bag { }\n"
        "void f(Bag@ b) {\n"
        "    for (v in b) { }\n"
        "}\n");
    EXPECT_FALSE(lowered.module);
    EXPECT_EQ(std::vector<std::string>{"lowering: for-in loop variable 'v' has no type and its collection gives none"},
              lowered.errors());
}

}  // namespace

namespace {

// A statement tree nested far deeper than the parser allows (a tree built by a tool, say) and an
// expression chain of 100 000 operators are refused with a located error, not lowered by
// recursion until the stack gives out.
TEST(ControlFlowMessages, StatementsNestedTooDeepAreAnErrorNotACrash) {
    QZDiagnosticEngine diagnostics;
    auto types = std::make_shared<QZTypeTable>();
    QZLexer lexer("void f(bool c) {\n    while (c) { }\n}\n", "test.qz", diagnostics);
    QZParser parser(lexer.tokenise(), types, diagnostics);
    auto parsed = parser.parse();
    annotateForLowering(*parsed);
    auto original = QZNodeCast<QZFunctionDeclNode>(parsed->declarations().front());
    ASSERT_TRUE(original);
    auto loop = QZNodeCast<QZWhileNode>(original->body()->statements().front());
    ASSERT_TRUE(loop);

    // Alternating ifs and whiles around a break, 100 000 levels deep.
    QZSourceLocation at("deep.qz", 7, 3);
    QZNodePtr statement = QZMakeNode<QZBreakNode>(at);
    for (int level = 0; level < 100000; ++level) {
        auto block = QZMakeNode<QZBlockNode>(QZNodeList{statement}, at);
        if (level % 2 == 0) statement = QZMakeNode<QZIfNode>(loop->condition(), block, nullptr, at);
        else statement = QZMakeNode<QZWhileNode>(loop->condition(), block, at);
    }
    auto body = QZMakeNode<QZBlockNode>(QZNodeList{QZMakeNode<QZWhileNode>(
                                                  loop->condition(), QZMakeNode<QZBlockNode>(QZNodeList{statement}, at), at)},
                                              at);
    auto deep = QZMakeNode<QZFunctionDeclNode>("f", original->returnTypes(), original->parameters(), false, body, at);
    auto program = QZMakeNode<QZProgramNode>(QZNodeList{deep}, at);

    auto module = QZIRLowering::lowerProgram(program, "test", diagnostics);
    EXPECT_FALSE(module);
    const auto reported = diagnostics.diagnostics();
    ASSERT_EQ(1u, reported.size());
    const auto& error = reported.front();
    EXPECT_EQ(QZDiagnosticLevel::Error, error.level());
    EXPECT_EQ("lowering: nesting too deep (more than 1000 levels)", error.message());
    // Located at the innermost node reached: the loop's condition or the statement around it.
    EXPECT_LT(0u, error.location().line());
}

TEST(ControlFlowMessages, ExpressionsNestedTooDeepAreAnErrorNotACrash) {
    std::string source = "u16 t(u16 n) {\n    u16 x = n";
    for (int i = 0; i < 100000; ++i) source += " + 1";
    source += ";\n    return x;\n}\n";
    LoweredProgram lowered = lowerAnalysedSource(source);
    EXPECT_FALSE(lowered.module);
    EXPECT_EQ(std::vector<std::string>{"lowering: nesting too deep (more than 1000 levels)"}, lowered.errors());
}

}  // namespace

namespace {

// An inner declaration hides the outer local only inside its block: the join merges the outer
// local's own values (2 from the arm, 1 from the entry), never the inner 5.
TEST(ControlFlowShadowing, InnerDeclarationEndsWithItsBlock) {
    LoweredProgram lowered = lowerAnalysedSource(
        "u8 f(bool c) {\n"
        "    u8 x = 1;\n"
        "    if (c) {\n"
        "        x = 2;\n"
        "        u8 x = 5;\n"
        "    }\n"
        "    return x;\n"
        "}\n");
    ASSERT_TRUE(lowered.module);
    EXPECT_NE(std::string::npos, lowered.text.find("      %3:U8 = Const #2:U8\n"
                                                   "      %4:U8 = Const #5:U8\n"
                                                   "      Branch bb_1_join\n"
                                                   "    bb_1_join:\n"
                                                   "      preds: bb_entry, bb_1_then\n"
                                                   "      %5:U8 = Phi [(bb_entry, %2), (bb_1_then, %3)]\n"
                                                   "      Return %5, %1\n"))
        << lowered.text;
    EXPECT_TRUE(lowered.verifierErrors.empty());
}

// A loop body's declaration does not reach the header phi, the exit, a break or a continue: the
// outer names keep their types and values.
TEST(ControlFlowShadowing, LoopBodyDeclarationsStayInTheBody) {
    LoweredProgram lowered = lowerAnalysedSource(
        "u8 f(u8 n) {\n"
        "    u8 x = 1;\n"
        "    u8 i = 0;\n"
        "    while (i < n) {\n"
        "        u16 x = 300;\n"
        "        i++;\n"
        "        if (i == 2) {\n"
        "            u8 i = 9;\n"
        "            continue;\n"
        "        }\n"
        "        if (i == 4) {\n"
        "            u8 x = 7;\n"
        "            break;\n"
        "        }\n"
        "    }\n"
        "    return x + i;\n"
        "}\n");
    ASSERT_TRUE(lowered.module);
    EXPECT_TRUE(lowered.verifierErrors.empty()) << lowered.verifierErrors.front();
    // The body's x and i are variables of their own: the outer x (%2) is carried by no phi at
    // all, and i takes the stepped %8 at the continue and at the break, not the inner 9 (%13);
    // the inner x = 7 reaches no exit phi.
    for (const char* line : {"%4:U8 = Phi [(bb_entry, %3), (bb_4_then, %8), (bb_6_join, %8)]\n",
                             "%11:U8 = Phi [(bb_1_header, %4), (bb_6_then, %8)]\n      %12:U8 = Add %2, %11\n"}) {
        EXPECT_NE(std::string::npos, lowered.text.find(line)) << line << lowered.text;
    }
    EXPECT_EQ(std::string::npos, lowered.text.find("U16 = Phi")) << lowered.text;
}

// A name each arm declares for itself ends with its arm: no phi joins a u8 with a u16.
TEST(ControlFlowShadowing, NamesDeclaredInArmsDoNotMeetAtTheJoin) {
    LoweredProgram lowered = lowerAnalysedSource(
        "u8 f(bool c) {\n"
        "    if (c) {\n"
        "        u8 y = 1;\n"
        "    } else {\n"
        "        u16 y = 2;\n"
        "    }\n"
        "    return 0;\n"
        "}\n");
    ASSERT_TRUE(lowered.module);
    EXPECT_EQ(std::string::npos, lowered.text.find("Phi")) << lowered.text;
}

// A branch tests one byte of its condition, and 65.0 or 0.5 have a zero low byte: a float or
// double condition must reach the branch as a comparison with zero, in every condition form.
TEST(ControlFlowConditions, FloatConditionsAreComparedWithZero) {
    const char* kForms[] = {
        "if (x) { r = 1; }",
        "while (x) { r = 1; x = 0.0; }",
        "for (; x; ) { r = 1; x = 0.0; }",
        "r = x ? 1 : 2;",
        "if (x && r == 0) { r = 1; }",
        "if (x || r == 0) { r = 1; }",
    };
    for (const char* type : {"float", "double"}) {
        for (const char* form : kForms) {
            std::string source = std::string("u8 f(") + type + " x) {\n    u8 r = 0;\n    " + form +
                                 "\n    return r;\n}\n";
            LoweredProgram lowered = lowerAnalysedSource(source);
            ASSERT_TRUE(lowered.module) << source;
            EXPECT_TRUE(lowered.verifierErrors.empty()) << source;
            EXPECT_NE(std::string::npos, lowered.text.find("Bool = FCmp ONE")) << source << lowered.text;
        }
        LoweredProgram negated =
            lowerAnalysedSource(std::string("bool f(") + type + " x) {\n    return !x;\n}\n");
        ASSERT_TRUE(negated.module) << type;
        EXPECT_NE(std::string::npos, negated.text.find("Bool = FCmp OEQ")) << type << negated.text;
    }
}

}  // namespace
