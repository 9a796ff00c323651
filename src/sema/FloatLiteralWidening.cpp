// A fraction written without "d" is a float literal even where a double receives it: its value
// is the float nearest the text, widened, so `double d = 0.1;` holds 0.1000000015. Where such a
// literal meets a double and the float differs from the double nearest its text, the writer is
// told to add the "d".
#include "common/Format.h"
#include "frontend/FloatLiteralValue.h"
#include "sema/SemanticAnalyzer.h"

void QZSemanticAnalyzer::warnFloatLiteralWidened(const QZTypePtr& target, const QZNodePtr& value) {
    if (!target || target->kind() != QZTypeKind::Double) return;
    QZNodePtr written = value;
    while (auto unary = QZNodeCast<QZUnaryExprNode>(written)) {
        if (unary->op() != QZUnaryOp::Negate) return;
        written = unary->operand();
    }
    auto literal = QZNodeCast<QZLiteralFloatNode>(written);
    if (!literal || literal->floatData().size() == QZFloatEncoding::kDoubleSize) return;
    const std::string& text = literal->writtenText();
    if (text.empty() || QZFloatLiteralValueOfText(text, false).ieee == QZFloatLiteralValueOfText(text, true).ieee)
        return;
    diagnostics_.emitWarning(QZFormat("%@ is a float literal; write %@d for a double", text, text),
                             literal->location());
}

void QZSemanticAnalyzer::warnFloatLiteralOperand(const QZBinaryExprNode& node) {
    const QZTypePtr left = node.left() ? node.left()->resolvedType() : nullptr;
    const QZTypePtr right = node.right() ? node.right()->resolvedType() : nullptr;
    warnFloatLiteralWidened(left, node.right());
    warnFloatLiteralWidened(right, node.left());
}

void QZSemanticAnalyzer::warnFloatLiteralArguments(const std::vector<QZTypePtr>& paramTypes,
                                                   const QZNodeList& arguments) {
    for (size_t i = 0; i < paramTypes.size() && i < arguments.size(); ++i)
        warnFloatLiteralWidened(paramTypes[i], arguments[i]);
}
