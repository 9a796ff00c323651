// A type's name in a constant the parser folds (`u8 buf[Point];`, `[A = Byte]`): the name is
// neither a typo nor a missing #define but a type, which has no value; the message says what it
// names and how to have a value from it (sizeof for a size, a member of an enum).
#include <vector>

#include "frontend/ExprNodes.h"
#include "frontend/Parser.h"
#include "frontend/TypeNameWords.h"

std::optional<std::pair<std::string, QZSourceLocation>> QZParser::typeNameAsValueIn(const QZNodePtr& expr) const {
    // The operands are walked with a stack of their own: a long sum must not turn into
    // recursion depth.
    std::vector<const QZASTNode*> pending{expr.get()};
    while (!pending.empty()) {
        const QZASTNode* node = pending.back();
        pending.pop_back();
        if (!node) continue;
        switch (node->nodeKind()) {
            case QZNodeKind::Identifier: {
                const std::string& name = static_cast<const QZIdentifierNode*>(node)->identName();
                if (!typeTable_->isTypeName(name) || enumMemberValues_.count(name)) break;
                QZTypePtr type = typeTable_->typeForName(name);
                const bool isProtocol = type && protocolNames_.count(type->displayName());
                return std::make_pair(QZTypeNameAsValueMessage(name, type, isProtocol), node->location());
            }
            case QZNodeKind::BinaryExpr: {
                auto binary = static_cast<const QZBinaryExprNode*>(node);
                pending.push_back(binary->right().get());
                pending.push_back(binary->left().get());
                break;
            }
            case QZNodeKind::UnaryExpr:
                pending.push_back(static_cast<const QZUnaryExprNode*>(node)->operand().get());
                break;
            case QZNodeKind::CastExpr:
                pending.push_back(static_cast<const QZCastExprNode*>(node)->operand().get());
                break;
            case QZNodeKind::TernaryExpr: {
                auto ternary = static_cast<const QZTernaryExprNode*>(node);
                pending.push_back(ternary->elseExpr().get());
                pending.push_back(ternary->thenExpr().get());
                pending.push_back(ternary->condition().get());
                break;
            }
            default: break;
        }
    }
    return std::nullopt;
}
