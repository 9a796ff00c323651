#include "sema/NodeChildren.h"

#include "frontend/DeclNodes.h"
#include "frontend/ExprNodes.h"
#include "frontend/StmtNodes.h"

namespace {

template <class T>
const T& as(const QZASTNode& node) {
    return static_cast<const T&>(node);
}

void append(QZNodeList& out, std::initializer_list<QZNodePtr> parts) { out.insert(out.end(), parts); }

void append(QZNodeList& out, const QZNodeList& parts) { out.insert(out.end(), parts.begin(), parts.end()); }

}  // namespace

void QZNodeChildren(const QZASTNode& node, QZNodeList& out) {
    switch (node.nodeKind()) {
        case QZNodeKind::VariableDecl: append(out, {as<QZVariableDeclNode>(node).initialiser()}); break;
        case QZNodeKind::Block: append(out, as<QZBlockNode>(node).statements()); break;
        case QZNodeKind::If: {
            const auto& stmt = as<QZIfNode>(node);
            append(out, {stmt.condition(), stmt.thenBlock(), stmt.elseBlock()});
            break;
        }
        case QZNodeKind::While: {
            const auto& stmt = as<QZWhileNode>(node);
            append(out, {stmt.condition(), stmt.body()});
            break;
        }
        case QZNodeKind::ForCStyle: {
            const auto& stmt = as<QZForCStyleNode>(node);
            append(out, {stmt.loopInit(), stmt.condition(), stmt.increment(), stmt.body()});
            break;
        }
        case QZNodeKind::ForIn: {
            const auto& stmt = as<QZForInNode>(node);
            append(out, {stmt.collection(), stmt.body()});
            break;
        }
        case QZNodeKind::Return: append(out, as<QZReturnNode>(node).values()); break;
        case QZNodeKind::ExpressionStatement: append(out, {as<QZExpressionStatementNode>(node).expression()}); break;
        case QZNodeKind::Switch: {
            const auto& stmt = as<QZSwitchNode>(node);
            append(out, {stmt.subject()});
            for (const QZSwitchCase& arm : stmt.cases()) append(out, arm.body());
            break;
        }
        case QZNodeKind::TupleAssign: append(out, {as<QZTupleAssignNode>(node).sourceExpr()}); break;
        case QZNodeKind::Delete: append(out, {as<QZDeleteNode>(node).operand()}); break;
        case QZNodeKind::BinaryExpr: {
            const auto& expr = as<QZBinaryExprNode>(node);
            append(out, {expr.left(), expr.right()});
            break;
        }
        case QZNodeKind::UnaryExpr: append(out, {as<QZUnaryExprNode>(node).operand()}); break;
        case QZNodeKind::PostfixExpr: append(out, {as<QZPostfixExprNode>(node).operand()}); break;
        case QZNodeKind::CastExpr: append(out, {as<QZCastExprNode>(node).operand()}); break;
        case QZNodeKind::AssignExpr: {
            const auto& expr = as<QZAssignExprNode>(node);
            append(out, {expr.lhs(), expr.rhs()});
            break;
        }
        case QZNodeKind::CallExpr: append(out, as<QZCallExprNode>(node).arguments()); break;
        case QZNodeKind::MethodCallExpr: {
            const auto& call = as<QZMethodCallExprNode>(node);
            append(out, {call.receiver()});
            append(out, call.arguments());
            break;
        }
        case QZNodeKind::TernaryExpr: {
            const auto& expr = as<QZTernaryExprNode>(node);
            append(out, {expr.condition(), expr.thenExpr(), expr.elseExpr()});
            break;
        }
        case QZNodeKind::SubscriptExpr: {
            const auto& expr = as<QZSubscriptExprNode>(node);
            append(out, {expr.base(), expr.index()});
            break;
        }
        case QZNodeKind::MemberAccess: append(out, {as<QZMemberAccessNode>(node).base()}); break;
        default: break;
    }
}

bool QZWalkTree(const QZNodePtr& root, bool (*descendInto)(QZNodeKind),
                const std::function<bool(const QZNodePtr&)>& visit) {
    std::vector<QZNodePtr> pending{root};
    QZNodeList parts;
    while (!pending.empty()) {
        QZNodePtr node = std::move(pending.back());
        pending.pop_back();
        if (!node) continue;
        if (visit(node)) return true;
        if (!descendInto(node->nodeKind())) continue;
        parts.clear();
        QZNodeChildren(*node, parts);
        pending.insert(pending.end(), parts.rbegin(), parts.rend());
    }
    return false;
}

bool QZNodeHoldsStatements(QZNodeKind kind) {
    switch (kind) {
        case QZNodeKind::Block:
        case QZNodeKind::If:
        case QZNodeKind::While:
        case QZNodeKind::ForCStyle:
        case QZNodeKind::ForIn:
        case QZNodeKind::Switch:
            return true;
        default:
            return false;
    }
}

std::string QZRefStatementWord(QZRefOp op) {
    switch (op) {
        case QZRefOp::Retain: return "retain";
        case QZRefOp::Release: return "release";
        default: return "delete";
    }
}
