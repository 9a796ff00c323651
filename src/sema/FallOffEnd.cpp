// Whether a function with a result can reach the end of its body without a return: running off
// the end would hand back whatever the registers held, so it is an error at the declaration.
//
// A statement completes normally unless every way through it returns or ends the run: a return,
// a call of _qz_exit, a block with a statement that does not complete, an if whose two arms both
// do not, a loop whose condition is always true and that no break leaves, a switch with a default
// whose cases all end without completing. A body holding inline assembly may return from the assembly: it is not judged.
#include "common/Format.h"
#include "sema/SemanticAnalyzer.h"

namespace {

// `_qz_exit(status);` ends the run: nothing after it runs, as nothing after a return does.
bool endsTheRun(const QZExpressionStatementNode& statement) {
    auto call = QZNodeCast<QZCallExprNode>(statement.expression());
    return call && call->calleeName() == "_qz_exit" && !call->isIndirectCall() && !call->bindsToOwnMethod() &&
           !call->resolvedClassName();
}

bool isAlwaysTrue(const QZNodePtr& condition) {
    if (!condition) return true;  // for (;;)
    if (auto literal = QZNodeCast<QZLiteralBoolNode>(condition)) return literal->boolValue();
    if (auto literal = QZNodeCast<QZLiteralIntNode>(condition)) return literal->intValue() != 0;
    return false;
}

class CompletionCheck {
public:
    bool sawAssembly = false;

    bool completes(const QZNodePtr& stmt) {
        if (!stmt) return true;
        switch (stmt->nodeKind()) {
        case QZNodeKind::Return: return false;
        case QZNodeKind::ExpressionStatement: return !endsTheRun(static_cast<const QZExpressionStatementNode&>(*stmt));
        case QZNodeKind::AsmBlock: sawAssembly = true; return true;
        case QZNodeKind::Block: return listCompletes(static_cast<const QZBlockNode&>(*stmt).statements());
        case QZNodeKind::If: {
            const auto& node = static_cast<const QZIfNode&>(*stmt);
            bool thenCompletes = completes(node.thenBlock());
            bool elseCompletes = !node.elseBlock() || completes(node.elseBlock());
            return thenCompletes || elseCompletes;
        }
        case QZNodeKind::While: {
            const auto& node = static_cast<const QZWhileNode&>(*stmt);
            completes(node.body());  // for the assembly it may hold
            return !isAlwaysTrue(node.condition()) || breaks(node.body());
        }
        case QZNodeKind::ForCStyle: {
            const auto& node = static_cast<const QZForCStyleNode&>(*stmt);
            completes(node.body());
            return !isAlwaysTrue(node.condition()) || breaks(node.body());
        }
        case QZNodeKind::ForIn: completes(static_cast<const QZForInNode&>(*stmt).body()); return true;
        case QZNodeKind::Switch: {
            const auto& node = static_cast<const QZSwitchNode&>(*stmt);
            bool hasDefault = false, anyCaseCompletes = false;
            for (const auto& switchCase : node.cases()) {
                hasDefault |= switchCase.isDefault();
                bool caseCompletes = listCompletes(switchCase.body());
                for (const auto& inner : switchCase.body()) caseCompletes |= breaks(inner);
                anyCaseCompletes |= caseCompletes;
            }
            return !hasDefault || anyCaseCompletes;
        }
        default: return true;
        }
    }

private:
    bool listCompletes(const QZNodeList& statements) {
        for (const auto& stmt : statements) {
            if (!completes(stmt)) return false;
        }
        return true;
    }

    // Whether a break in the statement leaves the enclosing loop (or switch): breaks of nested
    // loops and switches leave those instead.
    static bool breaks(const QZNodePtr& stmt) {
        if (!stmt) return false;
        switch (stmt->nodeKind()) {
        case QZNodeKind::Break: return true;
        case QZNodeKind::Block: {
            for (const auto& inner : static_cast<const QZBlockNode&>(*stmt).statements()) {
                if (breaks(inner)) return true;
            }
            return false;
        }
        case QZNodeKind::If: {
            const auto& node = static_cast<const QZIfNode&>(*stmt);
            return breaks(node.thenBlock()) || breaks(node.elseBlock());
        }
        default: return false;
        }
    }
};

}  // namespace

void QZSemanticAnalyzer::checkFallOffEnd(const std::string& name, const std::vector<QZTypePtr>& returnTypes,
                                         const QZNodePtr& body, const QZSourceLocation& location) {
    if (!body || returnTypes.empty() || (returnTypes.size() == 1 && returnTypes[0] && returnTypes[0]->isVoid())) {
        return;
    }
    CompletionCheck check;
    if (!check.completes(body) || check.sawAssembly) return;
    diagnostics_.emitError(QZFormat("'%@' can reach the end of its body without returning a value", name), location);
}
