/*
 * Walks the function bodies of a parsed program and writes a type onto each expression node it
 * visits, carrying a stack of name-to-type maps along for the variables in sight. A first pass
 * collects the functions by name, so a call can be typed before the walk has reached its callee.
 * Statements hand the type their context wants to expression(), which passes it on to literals and
 * ternary branches and returns the type it settled on. The results stay in the nodes; the walker
 * itself is a temporary that ends with annotateForLowering.
 */
#include "AnalysisStandIn.h"

#include <map>
#include <vector>

#include "frontend/ExprNodes.h"
#include "frontend/StmtNodes.h"

namespace {

class StandIn {
public:
    explicit StandIn(const QZProgramNode& program) : program_(program) {}

    void run() {
        for (const auto& decl : program_.declarations()) {
            // try_emplace keeps the first declaration of a name, so a definition that follows a
            // prototype leaves the prototype's entry in place.
            if (auto fn = QZNodeCast<QZFunctionDeclNode>(decl)) functions_.try_emplace(fn->funcName(), fn);
        }
        for (const auto& decl : program_.declarations()) {
            auto fn = QZNodeCast<QZFunctionDeclNode>(decl);
            if (!fn || !fn->body()) continue;
            // One fresh map drops the previous function's names and takes the parameters; the body
            // block then opens its own scope above it.
            scopes_.assign(1, {});
            for (const auto& param : fn->parameters()) scopes_[0][param->paramName()] = param->paramType();
            returnTypes_ = fn->returnTypes();
            statement(fn->body());
        }
    }

private:
    QZTypePtr lookup(const std::string& name) const {
        // Innermost scope first, so a shadowing local wins; an unknown name gives null.
        for (auto scope = scopes_.rbegin(); scope != scopes_.rend(); ++scope) {
            if (auto it = scope->find(name); it != scope->end()) return it->second;
        }
        return nullptr;
    }

    void statement(const QZNodePtr& node) {
        if (!node) return;
        switch (node->nodeKind()) {
        case QZNodeKind::Block: {
            auto& block = static_cast<QZBlockNode&>(*node);
            // A declaration list is a block only in form: without a scope of its own, its
            // variables stay visible to the statements after it.
            if (!block.isDeclList()) scopes_.emplace_back();
            for (const auto& s : block.statements()) statement(s);
            if (!block.isDeclList()) scopes_.pop_back();
            break;
        }
        case QZNodeKind::VariableDecl: {
            auto& decl = static_cast<QZVariableDeclNode&>(*node);
            // The initialiser is typed before the name is entered, so in `u8 x = x` the right-hand
            // x is an outer one.
            expression(decl.initialiser(), decl.declaredType());
            scopes_.back()[decl.varName()] = decl.declaredType();
            break;
        }
        case QZNodeKind::ExpressionStatement:
            expression(static_cast<QZExpressionStatementNode&>(*node).expression(), nullptr);
            break;
        case QZNodeKind::Return: {
            const auto& values = static_cast<QZReturnNode&>(*node).values();
            for (size_t i = 0; i < values.size(); ++i) {
                expression(values[i], i < returnTypes_.size() ? returnTypes_[i] : nullptr);
            }
            break;
        }
        case QZNodeKind::TupleAssign: {
            auto& tuple = static_cast<QZTupleAssignNode&>(*node);
            for (const auto& target : tuple.targets()) {
                if (auto decl = QZNodeCast<QZVariableDeclNode>(target)) {
                    scopes_.back()[decl->varName()] = decl->declaredType();
                } else {
                    expression(target, nullptr);
                }
            }
            expression(tuple.sourceExpr(), nullptr);
            break;
        }
        case QZNodeKind::Delete: expression(static_cast<QZDeleteNode&>(*node).operand(), nullptr); break;
        case QZNodeKind::If: {
            auto& node_ = static_cast<QZIfNode&>(*node);
            expression(node_.condition(), QZType::boolType());
            statement(node_.thenBlock());
            statement(node_.elseBlock());
            break;
        }
        default: break;
        }
    }

    // `expected` is a hint and may be null; only integer literals and ternaries use it.
    QZTypePtr expression(const QZNodePtr& node, const QZTypePtr& expected) {
        if (!node) return nullptr;
        QZTypePtr type;
        switch (node->nodeKind()) {
        case QZNodeKind::Identifier: type = lookup(static_cast<QZIdentifierNode&>(*node).identName()); break;
        case QZNodeKind::LiteralInt:
            // In `u32 v = 1` the literal becomes u32, but the 1 in `if (1)` becomes i16, because
            // bool is ruled out as a literal's type.
            type = expected && expected->isInteger() && expected->kind() != QZTypeKind::Bool ? expected
                                                                                              : QZType::i16Type();
            break;
        case QZNodeKind::LiteralChar: type = QZType::u8Type(); break;
        case QZNodeKind::LiteralBool: type = QZType::boolType(); break;
        case QZNodeKind::CallExpr: {
            auto& call = static_cast<QZCallExprNode&>(*node);
            auto callee = functions_.find(call.calleeName());
            const auto* params = callee != functions_.end() ? &callee->second->parameters() : nullptr;
            for (size_t i = 0; i < call.arguments().size(); ++i) {
                expression(call.arguments()[i], params && i < params->size() ? (*params)[i]->paramType() : nullptr);
            }
            // A function of that name takes precedence; only a name found solely as a variable
            // makes the call indirect, and its type is then void.
            if (callee == functions_.end() && lookup(call.calleeName())) call.setIsIndirectCall(true);
            type = callee != functions_.end() && !callee->second->returnTypes().empty()
                       ? callee->second->returnTypes()[0]
                       : QZType::voidType();
            break;
        }
        case QZNodeKind::TernaryExpr: {
            auto& ternary = static_cast<QZTernaryExprNode&>(*node);
            expression(ternary.condition(), QZType::boolType());
            auto thenType = expression(ternary.thenExpr(), expected);
            expression(ternary.elseExpr(), expected);
            // The context's type wins; without one the then-branch decides, and the else-branch's
            // type is not consulted.
            type = expected ? expected : thenType;
            break;
        }
        case QZNodeKind::BinaryExpr: {
            auto& binary = static_cast<QZBinaryExprNode&>(*node);
            expression(binary.left(), QZType::boolType());
            expression(binary.right(), QZType::boolType());
            type = QZType::boolType();
            break;
        }
        default: break;
        }
        node->setResolvedType(type);
        return type;
    }

    const QZProgramNode& program_;
    std::map<std::string, QZNodeRef<QZFunctionDeclNode>> functions_;
    // Innermost scope last; holds at least the parameter map while a body is walked.
    std::vector<std::map<std::string, QZTypePtr>> scopes_;
    std::vector<QZTypePtr> returnTypes_;
};

}  // namespace

void annotateForLowering(const QZProgramNode& program) { StandIn(program).run(); }
