// Chains of left-nested expressions are as long as the source makes them: a sum of thousands
// of terms, a long member path, a method call on the result of a method call and so on. Each
// visitor analyses such a "spine" child through analyzeSpineChild, which walks the chain down
// with a loop, analyses its innermost node, and then visits the chain's nodes from the inside
// out, each told that its spine child is done. The analysis order is the one plain recursion
// would give.
#include "sema/SemanticAnalyzer.h"

namespace {

// The child a node of these kinds analyses first; null for every other node.
QZNodePtr spineChildOf(const QZASTNode& node) {
    switch (node.nodeKind()) {
        case QZNodeKind::BinaryExpr: return static_cast<const QZBinaryExprNode&>(node).left();
        case QZNodeKind::MemberAccess: return static_cast<const QZMemberAccessNode&>(node).base();
        case QZNodeKind::SubscriptExpr: return static_cast<const QZSubscriptExprNode&>(node).base();
        case QZNodeKind::SliceExpr: return static_cast<const QZSliceExprNode&>(node).base();
        case QZNodeKind::PostfixExpr: return static_cast<const QZPostfixExprNode&>(node).operand();
        case QZNodeKind::MethodCallExpr: {
            const QZNodePtr& receiver = static_cast<const QZMethodCallExprNode&>(node).receiver();
            auto ident = QZNodeCast<QZIdentifierNode>(receiver);
            return ident && ident->identName() == "super" ? nullptr : receiver;
        }
        default: return nullptr;
    }
}

}  // namespace

void QZSemanticAnalyzer::analyzeSpineChild(QZASTNode& node, const QZNodePtr& child) {
    if (spineChildDone_ == &node) {
        spineChildDone_ = nullptr;
        return;
    }
    if (!child) return;
    std::vector<QZNodePtr> chain;  // outermost first; each one's spine child is the next
    QZNodePtr bottom = child;
    while (QZNodePtr next = spineChildOf(*bottom)) {
        chain.push_back(bottom);
        bottom = next;
    }
    // A name at the bottom of `M.f()` or `M.x` stands before a dot, where a class's name may.
    const QZASTNode& parent = chain.empty() ? node : *chain.back();
    const bool beforeDot = QZNodeIs<QZIdentifierNode>(bottom) && (parent.nodeKind() == QZNodeKind::MethodCallExpr ||
                                                                  parent.nodeKind() == QZNodeKind::MemberAccess);
    nameBeforeDot_ = beforeDot ? &parent : nullptr;
    analyzeNode(bottom);
    nameBeforeDot_ = nullptr;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        spineChildDone_ = it->get();
        analyzeNode(*it);
        spineChildDone_ = nullptr;
    }
}
