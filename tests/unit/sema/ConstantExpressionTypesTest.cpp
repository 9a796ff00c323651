// The constant folder types an array size or an enum member before the analysis runs, by the one
// typing of operations the analysis uses. Each expression here is typed both ways, the analysis
// in a body and the folder's typing over the same text as the parser leaves it, and every node
// must get one type and one written value from both: a drift between the two is an array size
// that differs from a body's value.
#include <gtest/gtest.h>

#include <map>

#include "AnalyzeSource.h"
#include "NodeFinder.h"
#include "frontend/ConstantExpressionTypes.h"
#include "frontend/EnumType.h"

namespace {

const char* kEnums =
    "enum Flag = [Shift = 9];\nenum Ready = [On = 1];\nenum Bits = [Low = $0F, High = $F0, Top = $80];\n"
    "enum Slope = [Neg = -3, Flat];\nenum Wide = [Far = 70000];\nenum Deep = [Bottom = -40000];\n"
    "enum Count = [Fifteen = 15];\n";

// The initialiser of `r` in the program, typed by the analysis or as the parser leaves it.
QZNodePtr initialiserOfR(const QZNodeRef<QZProgramNode>& program) {
    for (const auto& var : nodefinder::all<QZVariableDeclNode>(program)) {
        if (var->varName() == "r") return var->initialiser();
    }
    return nullptr;
}

std::vector<QZNodePtr> operandsOf(const QZNodePtr& node) {
    if (auto binary = QZNodeCast<QZBinaryExprNode>(node)) return {binary->left(), binary->right()};
    if (auto unary = QZNodeCast<QZUnaryExprNode>(node)) return {unary->operand()};
    if (auto cast = QZNodeCast<QZCastExprNode>(node)) return {cast->operand()};
    if (auto ternary = QZNodeCast<QZTernaryExprNode>(node))
        return {ternary->condition(), ternary->thenExpr(), ternary->elseExpr()};
    return {};
}

std::string describe(const QZTypePtr& type, const std::optional<int64_t>& written) {
    std::string text = type ? type->displayName() : "<none>";
    return written ? text + " " + std::to_string(*written) : text;
}

// Each node of the expression, from the outside in, as "type [written value]".
std::vector<std::string> typedNodes(const QZNodePtr& root, const QZIntegerTypes& types) {
    std::vector<std::string> out;
    std::vector<QZNodePtr> pending{root};
    while (!pending.empty()) {
        QZNodePtr node = pending.back();
        pending.pop_back();
        if (!node) continue;
        out.push_back(describe(types.typeOf(*node), types.writtenValueOf(*node)));
        for (const QZNodePtr& operand : operandsOf(node)) pending.push_back(operand);
    }
    return out;
}

TEST(ConstantExpressionTypes, EveryNodeIsTypedAsTheAnalysisTypesIt) {
    const char* const expressions[] = {
        // written numbers shifted by a member, and complements, beside wider operands
        "(1 << Shift) == 512", "((1 << Shift) - 1) == $1FF", "((1 << Shift) * 2) == 1024",
        "!((1 << Shift) & $FF00)", "(1 << Shift) > 256 && (~On & $FFFF) == $FFFE", "(1 ? ~Low : 0) & $FF00",
        "~(u8)1 < (i16)0", "(u16)~(u8)1 == $FFFE", "1024 / (((1 << Shift) == 512) ? (1 << Shift) : 0)",
        "(u32)(1 << Shift) + 1", "((1 << Shift) | Low) ^ $F000",
        // through a complement and a right shift, a shift keeping its sign
        "$FFFF & ~(1 << Shift)", "$FFFF & ~((1 << Shift) - 1)", "(1 ? ((1 << Shift) >> 8) : -1) == 2",
        "~((1 << Fifteen) >> 1) & $FFFF", "(1 << Fifteen) >= -32767", "(1 << Fifteen) > Neg", "(-1 << Shift) & $FFFF",
        // conditionals of members and numbers
        "(1 ? High : -1) == 240", "(0 ? Neg : High) == 240", "(1 ? High : -1) > 0", "1 ? High : Low",
        "1 ? High : 5", "0 ? Far : Neg", "1 ? true : false", "(1 ? Top : Low) == -128",
        // operators over both signs, truths and written numbers
        "(Low | High) == -1", "(Low + High) == -1", "Neg * High", "Far - Neg", "Bottom + High", "Far + Bottom",
        "Neg < 200", "Far > -1", "(Low > High) - (Low < High)", "(Low == 15) * 200", "true + High",
        "High & -2", "High & ~4", "Neg | $FF", "-High", "-Far", "~Neg", "-(High > 1)",
        // shifts and rotates by written counts and by members
        "High << 8", "High << 20", "High << 3", "Neg << 8", "High >> Flat", "Neg >> 1", "(true << 8) + 1",
        "High <: 4", "Far :> Shift",
        // written numbers alone, chars, casts and sizeof
        "200 + 100", "-4294967295", "65536 * 65536 + 4", "4294967295 + 1", "'A' + 200", "(u8)300 + Low",
        "(i8)High == -16", "sizeof(u32) - 5", "(u16)-1 > Neg", "7 / 0", "Low % 0",
    };
    for (const char* expression : expressions) {
        const std::string source = std::string(kEnums) + "void f(void) { auto r = " + expression + "; }\n";
        QZAnalyzedSource analysed = analyzeSource(source);
        ASSERT_TRUE(analysed.analyzer) << expression << ": " << analysed.engine->renderAll();
        QZAnalyzedSource parsed;
        QZLexer lexer(source, "test.qz", *parsed.engine);
        QZParser parser(lexer.tokenise(), parsed.typeTable, *parsed.engine);
        parsed.program = parser.parse();
        ASSERT_TRUE(parsed.program) << expression;
        // The members as the parser's folder knows them: each its value, of its enum's type.
        std::map<std::string, QZNamedConstant> members;
        for (const auto& decl : nodefinder::all<QZEnumDeclNode>(parsed.program)) {
            QZTypePtr type = parsed.typeTable->typeForName(decl->enumName());
            for (const auto& member : decl->members()) members.emplace(member->memberName(), QZNamedConstant(member->resolvedValue(), type));
        }
        const QZFoldNameLookup names = [&members](const std::string& name) -> std::optional<QZNamedConstant> {
            auto found = members.find(name);
            return found == members.end() ? std::nullopt : std::optional<QZNamedConstant>(found->second);
        };
        const QZNodePtr untypedRoot = initialiserOfR(parsed.program);
        ASSERT_TRUE(untypedRoot && !QZTypedByTheAnalysis(*untypedRoot)) << expression;
        EXPECT_EQ(typedNodes(untypedRoot, QZConstantExpressionTypes(untypedRoot, names)),
                  typedNodes(initialiserOfR(analysed.program), QZResolvedIntegerTypes()))
            << expression;
    }
}

}  // namespace
