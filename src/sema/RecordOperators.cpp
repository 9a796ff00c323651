// Operators on a whole struct or class value. Such a value is several fields laid side by side,
// not a number: the code made for `p + q` or `-p` would compute on its bytes as one integer
// (carrying from one field into the next), and `@p` would read memory at the bytes taken as an
// address. Each is refused at the operator, as comparisons and `!` on such values are.
#include "common/Format.h"
#include "frontend/OperatorWords.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeQueries.h"
#include "sema/TruthValues.h"

namespace {

std::string recordWord(const QZTypePtr& type) {
    return type->kind() == QZTypeKind::Struct ? "struct" : "class instance";
}

std::string nameOf(const QZNodePtr& node, const char* otherwise) {
    if (auto ident = QZNodeCast<QZIdentifierNode>(node)) return ident->identName();
    return otherwise;
}

}  // namespace

bool QZSemanticAnalyzer::checkRecordOperands(const QZBinaryExprNode& node) {
    if (QZIsComparison(node.op())) return true;  // the comparison check has its own message
    const QZTypePtr left = node.left() ? node.left()->resolvedType() : nullptr;
    const QZTypePtr right = node.right() ? node.right()->resolvedType() : nullptr;
    const QZTypePtr record = type_queries::isRecord(left) ? left : type_queries::isRecord(right) ? right : nullptr;
    if (!record) return true;
    const char* word = QZBinaryOpWord(node.op());
    if (node.op() == QZBinaryOp::LogicalAnd || node.op() == QZBinaryOp::LogicalOr) {
        diagnostics_.emitError(
            QZFormat("'%s' cannot test a '%@' value: test one of its fields", word, record->displayName()),
            node.location());
        return false;
    }
    diagnostics_.emitError(QZFormat("operator '%s' cannot compute on a '%@' value: a %@ is not a number; compute "
                                    "with its fields one by one",
                                    word, record->displayName(), recordWord(record)),
                           node.location());
    return false;
}

bool QZSemanticAnalyzer::checkRecordOperand(const QZUnaryExprNode& node) {
    const QZTypePtr operand = node.operand() ? node.operand()->resolvedType() : nullptr;
    if (!type_queries::isRecord(operand)) return true;
    switch (node.op()) {
        case QZUnaryOp::Negate:
        case QZUnaryOp::Complement:
            diagnostics_.emitError(QZFormat("operator '%s' cannot compute on a '%@' value: a %@ is not a number; "
                                            "compute with its fields one by one",
                                            node.op() == QZUnaryOp::Negate ? "-" : "~", operand->displayName(),
                                            recordWord(operand)),
                                   node.location());
            return false;
        case QZUnaryOp::Deref: {
            const std::string name = nameOf(node.operand(), "the operand");
            diagnostics_.emitError(QZFormat("'@' needs a pointer, and '%@' is a '%@' value: read its fields "
                                            "('%@.x'), or take its address ('&%@')",
                                            name, operand->displayName(), name, name),
                                   node.location());
            return false;
        }
        default: return true;
    }
}
