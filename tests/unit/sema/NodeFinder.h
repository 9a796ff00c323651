// Test helper: the nodes of a kind in an analysed tree, in source order, so that checks can
// look at what the analysis wrote on them.
#pragma once

#include <vector>

#include "frontend/DeclNodes.h"
#include "frontend/ExprNodes.h"
#include "frontend/StmtNodes.h"

namespace nodefinder {

inline void children(const QZNodePtr& node, QZNodeList& out) {
    auto add = [&](const QZNodePtr& child) {
        if (child) out.push_back(child);
    };
    auto addAll = [&](const QZNodeList& list) {
        for (const auto& child : list) add(child);
    };
    switch (node->nodeKind()) {
        case QZNodeKind::Program: addAll(std::static_pointer_cast<QZProgramNode>(node)->declarations()); break;
        case QZNodeKind::FunctionDecl: add(std::static_pointer_cast<QZFunctionDeclNode>(node)->body()); break;
        case QZNodeKind::MethodDecl: add(std::static_pointer_cast<QZMethodDeclNode>(node)->body()); break;
        case QZNodeKind::ClassDecl:
            for (const auto& m : std::static_pointer_cast<QZClassDeclNode>(node)->methods()) add(m);
            break;
        case QZNodeKind::VariableDecl: add(std::static_pointer_cast<QZVariableDeclNode>(node)->initialiser()); break;
        case QZNodeKind::Block: addAll(std::static_pointer_cast<QZBlockNode>(node)->statements()); break;
        case QZNodeKind::If: {
            auto n = std::static_pointer_cast<QZIfNode>(node);
            add(n->condition()), add(n->thenBlock()), add(n->elseBlock());
            break;
        }
        case QZNodeKind::While: {
            auto n = std::static_pointer_cast<QZWhileNode>(node);
            add(n->condition()), add(n->body());
            break;
        }
        case QZNodeKind::ForCStyle: {
            auto n = std::static_pointer_cast<QZForCStyleNode>(node);
            add(n->loopInit()), add(n->condition()), add(n->increment()), add(n->body());
            break;
        }
        case QZNodeKind::Return: addAll(std::static_pointer_cast<QZReturnNode>(node)->values()); break;
        case QZNodeKind::ExpressionStatement:
            add(std::static_pointer_cast<QZExpressionStatementNode>(node)->expression());
            break;
        case QZNodeKind::BinaryExpr: {
            auto n = std::static_pointer_cast<QZBinaryExprNode>(node);
            add(n->left()), add(n->right());
            break;
        }
        case QZNodeKind::UnaryExpr: add(std::static_pointer_cast<QZUnaryExprNode>(node)->operand()); break;
        case QZNodeKind::PostfixExpr: add(std::static_pointer_cast<QZPostfixExprNode>(node)->operand()); break;
        case QZNodeKind::AssignExpr: {
            auto n = std::static_pointer_cast<QZAssignExprNode>(node);
            add(n->lhs()), add(n->rhs());
            break;
        }
        case QZNodeKind::CallExpr: addAll(std::static_pointer_cast<QZCallExprNode>(node)->arguments()); break;
        case QZNodeKind::MethodCallExpr: {
            auto n = std::static_pointer_cast<QZMethodCallExprNode>(node);
            add(n->receiver()), addAll(n->arguments());
            break;
        }
        case QZNodeKind::MemberAccess: add(std::static_pointer_cast<QZMemberAccessNode>(node)->base()); break;
        case QZNodeKind::CastExpr: add(std::static_pointer_cast<QZCastExprNode>(node)->operand()); break;
        case QZNodeKind::SubscriptExpr: {
            auto n = std::static_pointer_cast<QZSubscriptExprNode>(node);
            add(n->base()), add(n->index());
            break;
        }
        case QZNodeKind::NewExpr: addAll(std::static_pointer_cast<QZNewExprNode>(node)->arguments()); break;
        default: break;
    }
}

// Every node of type T under the root, depth first in source order.
template <class T>
std::vector<std::shared_ptr<T>> all(const QZNodePtr& root) {
    std::vector<std::shared_ptr<T>> found;
    std::vector<QZNodePtr> stack{root};
    while (!stack.empty()) {
        QZNodePtr node = stack.back();
        stack.pop_back();
        if (auto hit = QZNodeCast<T>(node)) found.push_back(hit);
        QZNodeList kids;
        children(node, kids);
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
    }
    return found;
}

template <class T>
std::shared_ptr<T> first(const QZNodePtr& root) {
    auto found = all<T>(root);
    return found.empty() ? nullptr : found.front();
}

}  // namespace nodefinder
