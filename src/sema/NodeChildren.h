// QZNodeChildren: the parts of a statement or expression in evaluation order, for the
// analysis walks that look for a kind of node (chain calls, stack uses, inline asm). Each walk
// decides which node kinds it descends into; this lists what lies below one node.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/ASTNode.h"
#include "frontend/DeclNodes.h"
#include "frontend/ExprNodes.h"
#include "frontend/StmtNodes.h"

// Calls part(const QZNodePtr&) for each of the node's parts in evaluation order; absent parts
// are passed as null. A variable declaration yields its initialiser, a for-in its collection
// and body (not the loop variable), a switch its subject and then every statement of every
// case body, a tuple assignment its source (not the targets), a method call its receiver and
// then its arguments, a call its arguments. Literals, identifiers, slices, ranges, `new`,
// `sizeof` and declarations other than variables yield nothing.
template <class Part>
void QZForEachNodePart(const QZASTNode& node, Part&& part);

// Appends the node's parts to `out`, as QZForEachNodePart names them.
void QZNodeChildren(const QZASTNode& node, QZNodeList& out);

// Visits the root and then, below every node whose kind `descendInto` accepts, that node's parts,
// each node before its parts and the parts in evaluation order; absent parts are skipped.
// visit(const QZASTNode&) returning true stops the walk, which then returns true. Uses its own
// work list of plain pointers, so trees of any depth are walked without recursion and without
// touching the nodes' reference counts.
template <class DescendInto, class Visit>
bool QZWalkTree(const QZNodePtr& root, DescendInto&& descendInto, Visit&& visit);

// The statements that hold further statements: block, if, while, both for loops and switch.
bool QZNodeHoldsStatements(QZNodeKind kind);

// The word a delete, retain or release statement is written with.
std::string QZRefStatementWord(QZRefOp op);

template <class Part>
void QZForEachNodePart(const QZASTNode& node, Part&& part) {
    auto each = [&](const QZNodeList& parts) {
        for (const QZNodePtr& p : parts) part(p);
    };
    switch (node.nodeKind()) {
        case QZNodeKind::VariableDecl: part(static_cast<const QZVariableDeclNode&>(node).initialiser()); break;
        case QZNodeKind::Block: each(static_cast<const QZBlockNode&>(node).statements()); break;
        case QZNodeKind::If: {
            const auto& stmt = static_cast<const QZIfNode&>(node);
            part(stmt.condition());
            part(stmt.thenBlock());
            part(stmt.elseBlock());
            break;
        }
        case QZNodeKind::While: {
            const auto& stmt = static_cast<const QZWhileNode&>(node);
            part(stmt.condition());
            part(stmt.body());
            break;
        }
        case QZNodeKind::ForCStyle: {
            const auto& stmt = static_cast<const QZForCStyleNode&>(node);
            part(stmt.loopInit());
            part(stmt.condition());
            part(stmt.increment());
            part(stmt.body());
            break;
        }
        case QZNodeKind::ForIn: {
            const auto& stmt = static_cast<const QZForInNode&>(node);
            part(stmt.collection());
            part(stmt.body());
            break;
        }
        case QZNodeKind::Return: each(static_cast<const QZReturnNode&>(node).values()); break;
        case QZNodeKind::ExpressionStatement:
            part(static_cast<const QZExpressionStatementNode&>(node).expression());
            break;
        case QZNodeKind::Switch: {
            const auto& stmt = static_cast<const QZSwitchNode&>(node);
            part(stmt.subject());
            for (const QZSwitchCase& arm : stmt.cases()) each(arm.body());
            break;
        }
        case QZNodeKind::TupleAssign: part(static_cast<const QZTupleAssignNode&>(node).sourceExpr()); break;
        case QZNodeKind::Delete: part(static_cast<const QZDeleteNode&>(node).operand()); break;
        case QZNodeKind::BinaryExpr: {
            const auto& expr = static_cast<const QZBinaryExprNode&>(node);
            part(expr.left());
            part(expr.right());
            break;
        }
        case QZNodeKind::UnaryExpr: part(static_cast<const QZUnaryExprNode&>(node).operand()); break;
        case QZNodeKind::PostfixExpr: part(static_cast<const QZPostfixExprNode&>(node).operand()); break;
        case QZNodeKind::CastExpr: part(static_cast<const QZCastExprNode&>(node).operand()); break;
        case QZNodeKind::AssignExpr: {
            const auto& expr = static_cast<const QZAssignExprNode&>(node);
            part(expr.lhs());
            part(expr.rhs());
            break;
        }
        case QZNodeKind::CallExpr: each(static_cast<const QZCallExprNode&>(node).arguments()); break;
        case QZNodeKind::MethodCallExpr: {
            const auto& call = static_cast<const QZMethodCallExprNode&>(node);
            part(call.receiver());
            each(call.arguments());
            break;
        }
        case QZNodeKind::TernaryExpr: {
            const auto& expr = static_cast<const QZTernaryExprNode&>(node);
            part(expr.condition());
            part(expr.thenExpr());
            part(expr.elseExpr());
            break;
        }
        case QZNodeKind::SubscriptExpr: {
            const auto& expr = static_cast<const QZSubscriptExprNode&>(node);
            part(expr.base());
            part(expr.index());
            break;
        }
        case QZNodeKind::MemberAccess: part(static_cast<const QZMemberAccessNode&>(node).base()); break;
        default: break;
    }
}

// The work list of the last finished walk on this thread, kept for its room: the walks run
// several times per function.
inline std::vector<const QZASTNode*>& QZSpareWalkList() {
    thread_local std::vector<const QZASTNode*> spare;
    return spare;
}

template <class DescendInto, class Visit>
bool QZWalkTree(const QZNodePtr& root, DescendInto&& descendInto, Visit&& visit) {
    // A walk started by a visit inside this one finds the spare list taken and starts its own.
    std::vector<const QZASTNode*> pending = std::move(QZSpareWalkList());
    struct KeepRoom {
        std::vector<const QZASTNode*>& list;
        ~KeepRoom() { QZSpareWalkList() = std::move(list); }
    } keepRoom{pending};
    pending.clear();
    pending.reserve(32);  // a body's statements and one expression's parts need no regrowth
    pending.push_back(root.get());
    while (!pending.empty()) {
        const QZASTNode* node = pending.back();
        pending.pop_back();
        if (!node) continue;
        if (visit(*node)) return true;
        if (!descendInto(node->nodeKind())) continue;
        // The parts go on the work list last first, so the first part comes off next.
        const size_t first = pending.size();
        QZForEachNodePart(*node, [&](const QZNodePtr& part) { pending.push_back(part.get()); });
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
    }
    return false;
}
