// Mistakes that would otherwise be reported later and elsewhere, under a message about what
// they caused: each is named here, at the construct that holds it.
#include "common/Format.h"
#include "sema/ErrorStandIn.h"
#include "sema/OperatorWords.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TruthValues.h"

namespace {

bool isRecord(const QZTypePtr& type) {
    return type && (type->kind() == QZTypeKind::Struct || type->kind() == QZTypeKind::Class);
}

}  // namespace

bool QZSemanticAnalyzer::checkRecordComparison(const QZBinaryExprNode& node) {
    if (!QZIsComparison(node.op())) return true;
    const char* word = QZBinaryOpWord(node.op());
    const QZTypePtr left = node.left() ? node.left()->resolvedType() : nullptr;
    const QZTypePtr right = node.right() ? node.right()->resolvedType() : nullptr;
    if (!isRecord(left) && !isRecord(right)) return true;
    // A struct or an object by value is several bytes: no comparison of the whole is made.
    const std::string what = left && right && left->displayName() == right->displayName()
                                 ? QZFormat("two %@", left->displayName())
                                 : QZFormat("%@ and %@", left ? left->displayName() : std::string("?"),
                                            right ? right->displayName() : std::string("?"));
    diagnostics_.emitError(QZFormat("'%@' cannot compare %@: compare their fields one by one", word, what),
                           node.location());
    return false;
}

void QZSemanticAnalyzer::checkAutoHasInitialiser(const QZVariableDeclNode& node) {
    if (!node.declaredType() || !node.declaredType()->isAuto() || node.initialiser()) return;
    diagnostics_.emitError(
        QZFormat("'auto %@' needs an initialiser: its type is that of the initialiser's value", node.varName()),
        node.location());
}
