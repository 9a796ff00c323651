// Escape analysis of stack instances: within one body, the address of a class instance that
// lives in the frame must not leave the block that declares it - returned, stored in a global
// or instance variable, in a field reached through a pointer, or in a field of an instance that
// lives longer. It also warns about `new` in loops, where a stack instance would usually do.
//
// The analysis follows names, not symbols. Statements are walked by recursion, which the
// parser's nesting limit bounds; expressions with a work list, since an operator chain can be
// as long as the source.
#include "common/Format.h"
#include "frontend/PointerType.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeCasts.h"

void QZSemanticAnalyzer::runEscapeAnalysisOnBody(const QZNodePtr& body) {
    escStackClassDepth_.emplace();
    escAliasOf_.emplace();
    escBlockDepth_ = 0;
    escLoopDepth_ = 0;
    escWalkStmt(body);
    escStackClassDepth_.reset();
    escAliasOf_.reset();
}

std::optional<std::string> QZSemanticAnalyzer::escRootOfLvalue(const QZNodePtr& lvalue) const {
    QZNodePtr node = lvalue;
    // A chain of "." accesses leads to the instance that holds the storage.
    while (auto member = QZNodeCast<QZMemberAccessNode>(node)) {
        if (member->isArrow()) return std::nullopt;
        node = member->base();
    }
    auto ident = QZNodeCast<QZIdentifierNode>(node);
    if (!ident || !escStackClassDepth_ || !escStackClassDepth_->count(ident->identName())) return std::nullopt;
    return ident->identName();
}

std::optional<std::string> QZSemanticAnalyzer::escOriginOfExpr(const QZNodePtr& expr) const {
    QZNodePtr node = expr;
    while (auto cast = QZNodeCast<QZCastExprNode>(node)) node = cast->operand();
    if (auto unary = QZNodeCast<QZUnaryExprNode>(node)) {
        return unary->op() == QZUnaryOp::AddressOf ? escRootOfLvalue(unary->operand()) : std::nullopt;
    }
    if (auto ident = QZNodeCast<QZIdentifierNode>(node)) {
        if (!escAliasOf_) return std::nullopt;
        auto alias = escAliasOf_->find(ident->identName());
        if (alias != escAliasOf_->end()) return alias->second;
    }
    return std::nullopt;
}

void QZSemanticAnalyzer::escClassifyAssignTarget(const QZNodePtr& target, const std::string& origin,
                                                 const QZSourceLocation& location) {
    if (auto ident = QZNodeCast<QZIdentifierNode>(target)) {
        const std::string& name = ident->identName();
        if (escStackClassDepth_->count(name) || escAliasOf_->count(name)) {
            (*escAliasOf_)[name] = origin;
            return;
        }
        QZSymbolPtr symbol = currentScope()->lookupSymbol(name);
        if (symbol && symbol->storageClass() == QZStorageClass::Global) {
            diagnostics_.emitWarning(
                QZFormat("storing address of stack-allocated '%@' in global '%@' may outlive its storage", origin, name),
                QZWarningCategory::Escape, location);
        }
        return;
    }
    auto member = QZNodeCast<QZMemberAccessNode>(target);
    if (!member) return;
    if (member->isArrow()) {
        diagnostics_.emitWarning(QZFormat("storing address of stack-allocated '%@' in heap-reachable field '%@' may "
                                          "outlive its storage",
                                          origin, member->memberName()),
                                 QZWarningCategory::Escape, location);
        return;
    }
    std::optional<std::string> holder = escOriginOfExpr(member->base());
    if (!holder || *holder == origin) return;
    auto holderDepth = escStackClassDepth_->find(*holder);
    auto originDepth = escStackClassDepth_->find(origin);
    if (holderDepth == escStackClassDepth_->end() || originDepth == escStackClassDepth_->end()) return;
    if (holderDepth->second < originDepth->second) {
        diagnostics_.emitWarning(QZFormat("storing address of inner stack-allocated '%@' into outer stack-instance "
                                          "field '%@.%@' — outer outlives inner",
                                          origin, *holder, member->memberName()),
                                 QZWarningCategory::Escape, location);
    }
}

void QZSemanticAnalyzer::escWalkStmt(const QZNodePtr& stmt) {
    if (!stmt) return;
    switch (stmt->nodeKind()) {
        case QZNodeKind::Block: {
            const int64_t depth = ++escBlockDepth_;
            for (const QZNodePtr& inner : std::static_pointer_cast<QZBlockNode>(stmt)->statements()) escWalkStmt(inner);
            // The block's instances die here, and with them every alias into them.
            std::erase_if(*escStackClassDepth_, [&](const auto& entry) { return entry.second == depth; });
            std::erase_if(*escAliasOf_, [&](const auto& entry) { return !escStackClassDepth_->count(entry.second); });
            --escBlockDepth_;
            break;
        }
        case QZNodeKind::VariableDecl: {
            auto var = std::static_pointer_cast<QZVariableDeclNode>(stmt);
            escWalkExpr(var->initialiser());
            const QZTypePtr& type = var->declaredType();
            if (!type) break;
            if (type->kind() == QZTypeKind::Class) {
                (*escStackClassDepth_)[var->varName()] = escBlockDepth_;
            } else if (auto pointer = QZTypeAs<QZPointerType>(type);
                       pointer && pointer->pointeeType() && pointer->pointeeType()->kind() == QZTypeKind::Class &&
                       var->initialiser()) {
                if (auto origin = escOriginOfExpr(var->initialiser())) (*escAliasOf_)[var->varName()] = *origin;
            }
            break;
        }
        case QZNodeKind::If: {
            auto node = std::static_pointer_cast<QZIfNode>(stmt);
            escWalkExpr(node->condition());
            escWalkStmt(node->thenBlock());
            escWalkStmt(node->elseBlock());
            break;
        }
        case QZNodeKind::ForCStyle: {
            auto node = std::static_pointer_cast<QZForCStyleNode>(stmt);
            ++escLoopDepth_;
            escWalkStmt(node->loopInit());
            escWalkExpr(node->condition());
            escWalkExpr(node->increment());
            escWalkStmt(node->body());
            --escLoopDepth_;
            break;
        }
        case QZNodeKind::ForIn: {
            auto node = std::static_pointer_cast<QZForInNode>(stmt);
            ++escLoopDepth_;
            escWalkExpr(node->collection());
            escWalkStmt(node->body());
            --escLoopDepth_;
            break;
        }
        case QZNodeKind::While: {
            auto node = std::static_pointer_cast<QZWhileNode>(stmt);
            ++escLoopDepth_;
            escWalkExpr(node->condition());
            escWalkStmt(node->body());
            --escLoopDepth_;
            break;
        }
        case QZNodeKind::Switch: {
            // An arm can return or store an address as well as any other statement can.
            auto node = std::static_pointer_cast<QZSwitchNode>(stmt);
            escWalkExpr(node->subject());
            for (const QZSwitchCase& arm : node->cases()) {
                for (const QZNodePtr& inner : arm.body()) escWalkStmt(inner);
            }
            break;
        }
        case QZNodeKind::Return:
            for (const QZNodePtr& value : std::static_pointer_cast<QZReturnNode>(stmt)->values()) {
                escWalkExpr(value);
                if (auto origin = escOriginOfExpr(value)) {
                    diagnostics_.emitError(QZFormat("cannot return address or value derived from stack-allocated "
                                                    "instance '%@' — its storage dies when the enclosing block ends",
                                                    *origin),
                                           stmt->location());
                }
            }
            break;
        case QZNodeKind::ExpressionStatement:
            escWalkExpr(std::static_pointer_cast<QZExpressionStatementNode>(stmt)->expression());
            break;
        default:
            break;
    }
}

void QZSemanticAnalyzer::escWalkExpr(const QZNodePtr& expr) {
    // A work item is an expression to walk, or a plain assignment whose store is judged once its
    // value has been walked.
    struct Item {
        QZNodePtr node;
        bool judgeStore;
    };
    std::vector<Item> pending{{expr, false}};
    auto walkInOrder = [&](std::initializer_list<QZNodePtr> parts) {
        for (auto it = std::rbegin(parts); it != std::rend(parts); ++it) pending.push_back({*it, false});
    };
    auto walkListInOrder = [&](const QZNodeList& parts) {
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) pending.push_back({*it, false});
    };
    while (!pending.empty()) {
        Item item = std::move(pending.back());
        pending.pop_back();
        const QZNodePtr& node = item.node;
        if (!node) continue;
        if (item.judgeStore) {
            auto assign = std::static_pointer_cast<QZAssignExprNode>(node);
            if (auto origin = escOriginOfExpr(assign->rhs())) escClassifyAssignTarget(assign->lhs(), *origin, assign->location());
            continue;
        }
        switch (node->nodeKind()) {
            case QZNodeKind::AssignExpr: {
                auto assign = std::static_pointer_cast<QZAssignExprNode>(node);
                // Value first, then the judgement of a plain store, then the target.
                pending.push_back({assign->lhs(), false});
                if (assign->assignOp() == QZAssignOp::Assign) pending.push_back({node, true});
                pending.push_back({assign->rhs(), false});
                break;
            }
            case QZNodeKind::NewExpr: {
                auto fresh = std::static_pointer_cast<QZNewExprNode>(node);
                if (escLoopDepth_ > 0) {
                    const std::string name = fresh->className().value_or("");
                    diagnostics_.emitWarning(QZFormat("'new %@()' inside a loop allocates on every iteration and will "
                                                      "leak — consider declaring a stack-allocated '%@ c;' instead",
                                                      name, name),
                                             QZWarningCategory::NewInLoop, fresh->location());
                }
                walkListInOrder(fresh->arguments());
                break;
            }
            case QZNodeKind::CallExpr:
                walkListInOrder(std::static_pointer_cast<QZCallExprNode>(node)->arguments());
                break;
            case QZNodeKind::MethodCallExpr: {
                auto call = std::static_pointer_cast<QZMethodCallExprNode>(node);
                walkListInOrder(call->arguments());
                pending.push_back({call->receiver(), false});
                break;
            }
            case QZNodeKind::UnaryExpr:
                pending.push_back({std::static_pointer_cast<QZUnaryExprNode>(node)->operand(), false});
                break;
            case QZNodeKind::PostfixExpr:
                pending.push_back({std::static_pointer_cast<QZPostfixExprNode>(node)->operand(), false});
                break;
            case QZNodeKind::CastExpr:
                pending.push_back({std::static_pointer_cast<QZCastExprNode>(node)->operand(), false});
                break;
            case QZNodeKind::BinaryExpr: {
                auto binary = std::static_pointer_cast<QZBinaryExprNode>(node);
                walkInOrder({binary->left(), binary->right()});
                break;
            }
            case QZNodeKind::MemberAccess:
                pending.push_back({std::static_pointer_cast<QZMemberAccessNode>(node)->base(), false});
                break;
            case QZNodeKind::SubscriptExpr: {
                auto subscript = std::static_pointer_cast<QZSubscriptExprNode>(node);
                walkInOrder({subscript->base(), subscript->index()});
                break;
            }
            case QZNodeKind::TernaryExpr: {
                auto ternary = std::static_pointer_cast<QZTernaryExprNode>(node);
                walkInOrder({ternary->condition(), ternary->thenExpr(), ternary->elseExpr()});
                break;
            }
            default:
                break;
        }
    }
}
