// An expression spelled back as the program writes it, for messages that quote the program.
#include "frontend/SpelledExpressions.h"

#include "frontend/ExprNodes.h"
#include "frontend/OperatorWords.h"

namespace {

// A larger number binds tighter. QZSpelled only compares these ranks with each other, so their
// order matters and the distance between them does not.
int precedenceOf(QZBinaryOp op) {
    switch (op) {
        case QZBinaryOp::LogicalOr: return 3;
        case QZBinaryOp::LogicalAnd: return 4;
        case QZBinaryOp::BitOr: return 5;
        case QZBinaryOp::BitXor: return 6;
        case QZBinaryOp::BitAnd: return 7;
        case QZBinaryOp::Eq:
        case QZBinaryOp::Ne: return 8;
        case QZBinaryOp::Lt:
        case QZBinaryOp::Gt:
        case QZBinaryOp::Le:
        case QZBinaryOp::Ge: return 9;
        case QZBinaryOp::Shl:
        case QZBinaryOp::Shr: return 10;
        case QZBinaryOp::RotateLeft:
        case QZBinaryOp::RotateRight: return 11;
        case QZBinaryOp::Add:
        case QZBinaryOp::Sub: return 12;
        // Operators without a case of their own bind tightest. A looser operator added to
        // QZBinaryOp needs a case above, or it would lose its parentheses inside a tighter one.
        default: return 13;
    }
}

}  // namespace

// Recurses on the node's form and joins the spelled parts; a null node, or one part that cannot be
// spelled, makes the whole result nothing. `cast` travels down the left operands of binary nodes
// and is written once, at the first node that is not binary: `a + b` with `(int)` gives `(int)a +
// b`.
std::optional<std::string> QZSpelled(const QZNodePtr& node, const std::string& cast) {
    if (!node) return std::nullopt;
    if (auto binary = QZNodeCast<QZBinaryExprNode>(node)) {
        const int precedence = precedenceOf(binary->op());
        auto side = [&](const QZNodePtr& operand, bool right, const std::string& prefix) -> std::optional<std::string> {
            auto inner = QZNodeCast<QZBinaryExprNode>(operand);
            // A binary operand needs parentheses when it binds more loosely, or equally on the
            // right. In `a - (b - c)` both ranks are 12, so the right side keeps its parentheses;
            // `(a - b) - c` comes out as `a - b - c`.
            const bool parenthesised =
                inner && (precedenceOf(inner->op()) < precedence || (right && precedenceOf(inner->op()) == precedence));
            // The prefix goes in before the parentheses are added, so `(a << b) + c` with `(int)`
            // becomes `((int)a << b) + c`.
            std::optional<std::string> text = QZSpelled(operand, prefix);
            if (!text) return std::nullopt;
            return parenthesised ? "(" + *text + ")" : *text;
        };
        std::optional<std::string> left = side(binary->left(), false, cast);
        std::optional<std::string> right = side(binary->right(), true, "");
        if (!left || !right) return std::nullopt;
        return *left + " " + QZBinaryOpWord(binary->op()) + " " + *right;
    }
    // Stays empty for a form with no branch below and for one with a part that could not be
    // spelled.
    std::optional<std::string> text;
    if (auto ident = QZNodeCast<QZIdentifierNode>(node)) {
        text = ident->identName();
    } else if (auto literal = QZNodeCast<QZLiteralIntNode>(node)) {
        text = std::to_string(literal->intValue());
    } else if (auto character = QZNodeCast<QZLiteralCharNode>(node)) {
        // A printable character as it is written (`c - '0'`), any other by its code.
        const uint8_t code = character->charValue();
        // Quote and backslash would need an escape between the quotes, so they go by their codes
        // too: a quote comes out as 39.
        const bool plain = code >= 0x20 && code < 0x7F && code != '\'' && code != '\\';
        text = plain ? std::string("'") + static_cast<char>(code) + "'" : std::to_string(code);
    } else if (auto member = QZNodeCast<QZMemberAccessNode>(node)) {
        // The base is spelled without the cast, which goes before the finished text: `p->x`
        // becomes `(int)p->x`.
        if (std::optional<std::string> base = QZSpelled(member->base())) {
            text = *base + (member->isArrow() ? "->" : ".") + member->memberName();
        }
    } else if (auto subscript = QZNodeCast<QZSubscriptExprNode>(node)) {
        std::optional<std::string> base = QZSpelled(subscript->base()), index = QZSpelled(subscript->index());
        if (base && index) text = *base + "[" + *index + "]";
    } else if (auto call = QZNodeCast<QZCallExprNode>(node)) {
        std::string arguments;
        for (const QZNodePtr& argument : call->arguments()) {
            std::optional<std::string> one = QZSpelled(argument);
            // One argument without a spelling gives up the whole call, so a message never quotes a
            // call with a gap.
            if (!one) return std::nullopt;
            arguments += (arguments.empty() ? "" : ", ") + *one;
        }
        text = call->calleeName() + "(" + arguments + ")";
    } else if (auto method = QZNodeCast<QZMethodCallExprNode>(node)) {
        std::optional<std::string> receiver = QZSpelled(method->receiver());
        std::string arguments;
        for (const QZNodePtr& argument : method->arguments()) {
            std::optional<std::string> one = QZSpelled(argument);
            if (!one) return std::nullopt;
            arguments += (arguments.empty() ? "" : ", ") + *one;
        }
        if (receiver) text = *receiver + "." + method->methodName() + "(" + arguments + ")";
    } else if (auto unary = QZNodeCast<QZUnaryExprNode>(node)) {
        // Any other operator leaves the word null, and the expression is then not spelled.
        const char* word = unary->op() == QZUnaryOp::Negate       ? "-"
                           : unary->op() == QZUnaryOp::Complement ? "~"
                           : unary->op() == QZUnaryOp::LogicalNot ? "!"
                           : unary->op() == QZUnaryOp::Deref      ? "@"
                           : unary->op() == QZUnaryOp::AddressOf  ? "&"
                                                                  : nullptr;
        std::optional<std::string> operand = QZSpelled(unary->operand());
        if (word && operand) {
            // Without the parentheses, the negation of `a + b` would read as `-a + b`.
            text = std::string(word) + (QZNodeIs<QZBinaryExprNode>(unary->operand()) ? "(" + *operand + ")" : *operand);
        }
    } else if (auto ternary = QZNodeCast<QZTernaryExprNode>(node)) {
        std::optional<std::string> condition = QZSpelled(ternary->condition());
        std::optional<std::string> a = QZSpelled(ternary->thenExpr()), b = QZSpelled(ternary->elseExpr());
        // Brings its own parentheses because the binary branch adds none around a ternary operand:
        // `x + (c ? a : b)`.
        if (condition && a && b) text = "(" + *condition + " ? " + *a + " : " + *b + ")";
    } else if (auto made = QZNodeCast<QZNewExprNode>(node)) {
        if (made->className()) {
            std::string arguments;
            for (const QZNodePtr& argument : made->arguments()) {
                std::optional<std::string> one = QZSpelled(argument);
                if (!one) return std::nullopt;
                arguments += (arguments.empty() ? "" : ", ") + *one;
            }
            if (!made->countExpr()) {
                text = "new " + *made->className() + "(" + arguments + ")";
            } else if (std::optional<std::string> count = QZSpelled(made->countExpr())) {
                text = "new " + *made->className() + "[" + *count + "]";
            }
        }
    } else if (auto size = QZNodeCast<QZSizeofExprNode>(node)) {
        // A type operand is preferred; the expression is spelled only when there is none.
        if (const QZTypePtr type = size->typeOperand()) {
            text = "sizeof(" + type->displayName() + ")";
        } else if (std::optional<std::string> operand = QZSpelled(size->exprOperand())) {
            text = "sizeof(" + *operand + ")";
        }
    } else if (auto truth = QZNodeCast<QZLiteralBoolNode>(node)) {
        text = truth->boolValue() ? "true" : "false";
    } else if (auto castNode = QZNodeCast<QZCastExprNode>(node)) {
        std::optional<std::string> operand = QZSpelled(castNode->operand());
        if (operand && castNode->castType()) {
            // A cast binds tighter than a binary operator, so a sum is written `(T)(a + b)`; `(T)a
            // + b` would cast only `a`.
            const bool simple = !QZNodeIs<QZBinaryExprNode>(castNode->operand());
            text = "(" + castNode->castType()->displayName() + ")" + (simple ? *operand : "(" + *operand + ")");
        }
    }
    if (!text) return std::nullopt;
    // Binary nodes have returned above with the cast already in their left operand, so it is not
    // written twice here.
    return cast + *text;
}
