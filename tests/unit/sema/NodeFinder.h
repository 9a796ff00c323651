// Test helper: the nodes of a kind in an analysed tree, in source order, so that checks can
// look at what the analysis wrote on them.
#pragma once

#include <vector>

#include "frontend/DeclNodes.h"
#include "frontend/ExprNodes.h"
#include "frontend/StmtNodes.h"

namespace nodefinder {

// Appends the direct children of a node to out, without clearing it, in the order the source
// writes them. The node must not be null, as its kind is read at once.
inline void children(const QZNodePtr& node, QZNodeList& out) {
    // Optional parts such as a missing else branch or initialiser are null and are skipped here,
    // so the walk never meets a null child.
    auto add = [&](const QZNodePtr& child) {
        if (child) out.push_back(child);
    };
    auto addAll = [&](const QZNodeList& list) {
        for (const auto& child : list) add(child);
    };
    switch (node->nodeKind()) {
        case QZNodeKind::Program: addAll(QZStaticNodeCast<QZProgramNode>(node)->declarations()); break;
        // Only the body is followed, so parameters are not found by a search; the same holds for
        // methods below.
        case QZNodeKind::FunctionDecl: add(QZStaticNodeCast<QZFunctionDeclNode>(node)->body()); break;
        case QZNodeKind::MethodDecl: add(QZStaticNodeCast<QZMethodDeclNode>(node)->body()); break;
        case QZNodeKind::ClassDecl:
            // Only methods are handed on, so a class's fields are not visited.
            for (const auto& m : QZStaticNodeCast<QZClassDeclNode>(node)->methods()) add(m);
            break;
        case QZNodeKind::VariableDecl: add(QZStaticNodeCast<QZVariableDeclNode>(node)->initialiser()); break;
        case QZNodeKind::Block: addAll(QZStaticNodeCast<QZBlockNode>(node)->statements()); break;
        case QZNodeKind::If: {
            auto n = QZStaticNodeCast<QZIfNode>(node);
            add(n->condition()), add(n->thenBlock()), add(n->elseBlock());
            break;
        }
        case QZNodeKind::While: {
            auto n = QZStaticNodeCast<QZWhileNode>(node);
            add(n->condition()), add(n->body());
            break;
        }
        case QZNodeKind::ForCStyle: {
            auto n = QZStaticNodeCast<QZForCStyleNode>(node);
            // The increment comes before the body because the header is written first, although it
            // runs after the body.
            add(n->loopInit()), add(n->condition()), add(n->increment()), add(n->body());
            break;
        }
        case QZNodeKind::ForIn: {
            auto n = QZStaticNodeCast<QZForInNode>(node);
            add(n->loopVar()), add(n->collection()), add(n->body());
            break;
        }
        case QZNodeKind::TupleAssign: {
            auto n = QZStaticNodeCast<QZTupleAssignNode>(node);
            addAll(n->targets()), add(n->sourceExpr());
            break;
        }
        case QZNodeKind::Return: addAll(QZStaticNodeCast<QZReturnNode>(node)->values()); break;
        case QZNodeKind::ExpressionStatement:
            add(QZStaticNodeCast<QZExpressionStatementNode>(node)->expression());
            break;
        case QZNodeKind::BinaryExpr: {
            auto n = QZStaticNodeCast<QZBinaryExprNode>(node);
            add(n->left()), add(n->right());
            break;
        }
        case QZNodeKind::UnaryExpr: add(QZStaticNodeCast<QZUnaryExprNode>(node)->operand()); break;
        case QZNodeKind::PostfixExpr: add(QZStaticNodeCast<QZPostfixExprNode>(node)->operand()); break;
        case QZNodeKind::AssignExpr: {
            auto n = QZStaticNodeCast<QZAssignExprNode>(node);
            add(n->lhs()), add(n->rhs());
            break;
        }
        case QZNodeKind::CallExpr: addAll(QZStaticNodeCast<QZCallExprNode>(node)->arguments()); break;
        case QZNodeKind::MethodCallExpr: {
            auto n = QZStaticNodeCast<QZMethodCallExprNode>(node);
            // The receiver goes before the arguments, so in a chain such as a.b().c(d()) the call
            // to b is found before the call to d.
            add(n->receiver()), addAll(n->arguments());
            break;
        }
        case QZNodeKind::MemberAccess: add(QZStaticNodeCast<QZMemberAccessNode>(node)->base()); break;
        case QZNodeKind::CastExpr: add(QZStaticNodeCast<QZCastExprNode>(node)->operand()); break;
        case QZNodeKind::TernaryExpr: {
            auto n = QZStaticNodeCast<QZTernaryExprNode>(node);
            add(n->condition());
            add(n->thenExpr());
            add(n->elseExpr());
            break;
        }
        case QZNodeKind::SubscriptExpr: {
            auto n = QZStaticNodeCast<QZSubscriptExprNode>(node);
            add(n->base()), add(n->index());
            break;
        }
        case QZNodeKind::NewExpr: addAll(QZStaticNodeCast<QZNewExprNode>(node)->arguments()); break;
        // Kinds not listed above count as leaves. A new kind with children needs a case here, or
        // searches will silently miss what lies below it.
        default: break;
    }
}

// Every node of type T under the root, depth first in source order.
template <class T>
std::vector<QZNodeRef<T>> all(const QZNodePtr& root) {
    // The walk keeps its own stack instead of recursing. A node is recorded before its children,
    // so an outer call comes before the calls in its arguments, and the root itself can be a hit.
    std::vector<QZNodeRef<T>> found;
    std::vector<QZNodePtr> stack{root};
    while (!stack.empty()) {
        QZNodePtr node = stack.back();
        stack.pop_back();
        if (auto hit = QZNodeCast<T>(node)) found.push_back(hit);
        QZNodeList kids;
        children(node, kids);
        // The stack gives back the last node pushed, so the children go on in reverse: for
        // statements A and B, B is pushed first, and A is popped and fully walked before B.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
    }
    return found;
}

template <class T>
QZNodeRef<T> first(const QZNodePtr& root) {
    // This walks the whole tree even if the first hit comes early. The result is null when no node
    // of the type exists.
    auto found = all<T>(root);
    return found.empty() ? nullptr : found.front();
}

}  // namespace nodefinder
