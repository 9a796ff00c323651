// The search for the locals a loop may rebind, which decides the loop header's phis, and for the
// parameters a body stores new values into, which decides the ones it counts as strong locals.
//
// A name missed here keeps its pre-loop value on every pass: `while (n-- > 0)` would never end.
// So the search looks at every part of the tree, conditions and operands included, and counts
// every form that rebinds a plain name. A name found needlessly costs only a phi whose incoming
// values agree.
#include "frontend/ExprNodes.h"
#include "frontend/StmtNodes.h"
#include "lowering/IRLowering.h"
#include "sema/NodeChildren.h"

namespace {

const std::string* plainName(const QZNodePtr& node) {
    auto identifier = QZNodeCast<QZIdentifierNode>(node);
    return identifier ? &QZIRLowering::localKeyOf(*identifier) : nullptr;
}

// The name a node rebinds by itself, if any. With storesOnly, a declaration (which makes a new
// name, not a store into one) does not count, and taking a name's address does.
const std::string* nameReboundBy(const QZASTNode& node, bool storesOnly) {
    switch (node.nodeKind()) {
    case QZNodeKind::VariableDecl:
        return storesOnly ? nullptr : &static_cast<const QZVariableDeclNode&>(node).localKey();
    case QZNodeKind::UnaryExpr: {
        const auto& unary = static_cast<const QZUnaryExprNode&>(node);
        bool steps = unary.op() == QZUnaryOp::PreIncrement || unary.op() == QZUnaryOp::PreDecrement;
        // A name whose address is taken may be stored into through it.
        bool addressed = storesOnly && unary.op() == QZUnaryOp::AddressOf;
        return steps || addressed ? plainName(unary.operand()) : nullptr;
    }
    case QZNodeKind::PostfixExpr: return plainName(static_cast<const QZPostfixExprNode&>(node).operand());
    case QZNodeKind::AssignExpr: return plainName(static_cast<const QZAssignExprNode&>(node).lhs());
    case QZNodeKind::Delete: {
        // A deleted object pointer holds null afterwards: the delete stores into it.
        const auto& statement = static_cast<const QZDeleteNode&>(node);
        return statement.op() == QZRefOp::Delete ? plainName(statement.operand()) : nullptr;
    }
    default: return nullptr;
    }
}

// The parts below a node that the shared child list leaves out but that can hold a rebinding:
// slice and range bounds, the operands of `new`, and the targets of a tuple assignment.
void appendOtherParts(const QZASTNode& node, QZNodeList& out) {
    switch (node.nodeKind()) {
    case QZNodeKind::SliceExpr: {
        const auto& slice = static_cast<const QZSliceExprNode&>(node);
        out.insert(out.end(), {slice.base(), slice.startExpr(), slice.endExpr()});
        break;
    }
    case QZNodeKind::RangeExpr: {
        const auto& range = static_cast<const QZRangeExprNode&>(node);
        out.insert(out.end(), {range.startExpr(), range.endExpr()});
        break;
    }
    case QZNodeKind::NewExpr: {
        const auto& creation = static_cast<const QZNewExprNode&>(node);
        out.push_back(creation.countExpr());
        out.insert(out.end(), creation.arguments().begin(), creation.arguments().end());
        break;
    }
    case QZNodeKind::TupleAssign: {
        const auto& targets = static_cast<const QZTupleAssignNode&>(node).targets();
        out.insert(out.end(), targets.begin(), targets.end());
        break;
    }
    default: break;
    }
}

void collectRebindingsIn(const QZNodePtr& root, bool storesOnly, std::set<std::string>& into) {
    // The tree keeps its nodes alive for the walk: the work list holds plain pointers, so no
    // node's count is touched on its way through. Room for a typical loop's nodes at once.
    std::vector<const QZASTNode*> pending;
    pending.reserve(32);
    pending.push_back(root.get());
    QZNodeList parts;
    parts.reserve(8);
    while (!pending.empty()) {
        const QZASTNode* node = pending.back();
        pending.pop_back();
        if (!node) continue;
        if (const std::string* name = nameReboundBy(*node, storesOnly)) into.insert(*name);
        // A plain name among a tuple assignment's targets is rebound by it.
        if (node->nodeKind() == QZNodeKind::TupleAssign) {
            for (const auto& target : static_cast<const QZTupleAssignNode&>(*node).targets()) {
                if (const std::string* name = plainName(target)) into.insert(*name);
            }
        }
        parts.clear();
        QZNodeChildren(*node, parts);
        appendOtherParts(*node, parts);
        for (const auto& part : parts) pending.push_back(part.get());
    }
}

}  // namespace

std::set<std::string> QZIRLowering::collectAssignedLocalsIn(const QZNodePtr& node) {
    std::set<std::string> names;
    collectAssignedLocalsIn(node, names);
    return names;
}

void QZIRLowering::collectAssignedLocalsIn(const QZNodePtr& root, std::set<std::string>& into) {
    collectRebindingsIn(root, false, into);
}

std::set<std::string> QZIRLowering::collectStoredNamesIn(const QZNodePtr& root) {
    std::set<std::string> names;
    collectRebindingsIn(root, true, names);
    return names;
}
