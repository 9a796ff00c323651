// Escape analysis of the frame: within one body, the address of a local (a class instance, an
// array, a struct or a plain number that lives in the frame) or of a parameter must not leave
// the block that declares it - returned, stored in a global or instance variable (or an element
// or field of one), in a field reached through a pointer, or in a field of an instance that
// lives longer. It also warns about `new` in loops that makes an object on every pass which
// nothing keeps past the pass (a temporary, or an object only a local of the loop holds), where
// a stack instance would usually do; an object stored in a place outside the pass, handed to a
// call or returned is kept, and so is one whose local is.
//
// The analysis follows names, not symbols. Statements are walked by recursion, which the
// parser's nesting limit bounds; expressions with a work list, since an operator chain can be
// as long as the source.
#include <algorithm>

#include "common/Format.h"
#include "frontend/PointerType.h"
#include "sema/NodeChildren.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeCasts.h"

namespace {

// The named storage an lvalue lies in: through "." and array elements (not through a pointer)
// to the name that holds it; null when a pointer or anything else stands in the way.
const QZIdentifierNode* storageRootOf(const QZASTNode* lvalue) {
    const QZASTNode* node = lvalue;
    while (node) {
        if (auto member = QZNodeAs<QZMemberAccessNode>(node)) {
            if (member->isArrow()) return nullptr;
            const QZTypePtr& base = member->base() ? member->base()->resolvedType() : nullptr;
            if (base && base->kind() == QZTypeKind::Pointer) return nullptr;  // "." on an object pointer
            node = member->base().get();
        } else if (auto element = QZNodeAs<QZSubscriptExprNode>(node)) {
            const QZTypePtr& base = element->base() ? element->base()->resolvedType() : nullptr;
            if (!base || base->kind() != QZTypeKind::Array) return nullptr;
            node = element->base().get();
        } else {
            return QZNodeAs<QZIdentifierNode>(node);
        }
    }
    return nullptr;
}

}  // namespace

void QZSemanticAnalyzer::runEscapeAnalysisOnBody(const QZNodePtr& body) {
    escFrameLocals_.emplace();
    escAliasOf_.emplace();
    escBlockDepth_ = 0;
    escLoopDepth_ = 0;
    escLoops_.clear();
    escKeptNews_.clear();
    escWalkStmt(body.get());
    escFrameLocals_.reset();
    escAliasOf_.reset();
}

std::optional<std::string> QZSemanticAnalyzer::escRootOfLvalue(const QZASTNode* lvalue) const {
    const QZIdentifierNode* ident = storageRootOf(lvalue);
    if (!ident || !escFrameLocals_) return std::nullopt;
    const std::string& name = ident->identName();
    if (escFrameLocals_->count(name)) return name;
    // The walk runs in the scope of the parameters: a parameter lives in the frame as well.
    QZSymbolPtr symbol = currentScope()->lookupSymbol(name);
    if (symbol && symbol->storageClass() == QZStorageClass::Local) return name;
    return std::nullopt;
}

std::string QZSemanticAnalyzer::escDescribeLocal(const std::string& name, bool instanceWord) const {
    bool isInstance = false;
    if (auto local = escFrameLocals_->find(name); local != escFrameLocals_->end()) {
        isInstance = local->second.isInstance;
    } else if (QZSymbolPtr symbol = currentScope()->lookupSymbol(name)) {
        isInstance = symbol->symbolType() && symbol->symbolType()->kind() == QZTypeKind::Class;
    }
    if (!isInstance) return QZFormat("local '%@'", name);
    return QZFormat(instanceWord ? "stack-allocated instance '%@'" : "stack-allocated '%@'", name);
}

std::optional<std::string> QZSemanticAnalyzer::escOriginOfExpr(const QZASTNode* expr) const {
    const QZASTNode* node = expr;
    while (node) {
        if (auto cast = QZNodeAs<QZCastExprNode>(node)) {
            node = cast->operand().get();
        } else if (auto ternary = QZNodeAs<QZTernaryExprNode>(node)) {
            if (auto origin = escOriginOfExpr(ternary->thenExpr().get())) return origin;
            node = ternary->elseExpr().get();
        } else if (auto binary = QZNodeAs<QZBinaryExprNode>(node);
                   binary && (binary->op() == QZBinaryOp::Add || binary->op() == QZBinaryOp::Sub)) {
            // A pointer moved by a number still points into the same storage; the distance
            // between two pointers is a count of elements, which points nowhere.
            const QZTypePtr& left = binary->left() ? binary->left()->resolvedType() : nullptr;
            const QZTypePtr& right = binary->right() ? binary->right()->resolvedType() : nullptr;
            const bool leftPointer = left && left->isPointerLike(), rightPointer = right && right->isPointerLike();
            if (binary->op() == QZBinaryOp::Sub && leftPointer && rightPointer) return std::nullopt;
            node = leftPointer ? binary->left().get() : binary->right().get();
        } else {
            break;
        }
    }
    if (auto unary = QZNodeAs<QZUnaryExprNode>(node)) {
        return unary->op() == QZUnaryOp::AddressOf ? escRootOfLvalue(unary->operand().get()) : std::nullopt;
    }
    if (auto ident = QZNodeAs<QZIdentifierNode>(node)) {
        if (!escAliasOf_) return std::nullopt;
        auto alias = escAliasOf_->find(ident->identName());
        if (alias != escAliasOf_->end()) return alias->second;
        // An array of the frame stands for the address of its first element.
        const QZTypePtr& type = ident->resolvedType();
        if (type && type->kind() == QZTypeKind::Array) return escRootOfLvalue(ident);
    }
    return std::nullopt;
}

void QZSemanticAnalyzer::escClassifyAssignTarget(const QZASTNode* target, const std::string& origin,
                                                 const QZSourceLocation& location) {
    if (auto ident = QZNodeAs<QZIdentifierNode>(target)) {
        const std::string& name = ident->identName();
        if (escFrameLocals_->count(name) || escAliasOf_->count(name)) {
            (*escAliasOf_)[name] = origin;
            return;
        }
    }
    auto member = QZNodeAs<QZMemberAccessNode>(target);
    // A field reached through a pointer that points at no stack instance of this frame is a
    // field of a heap object (or of one the caller owns), written with '.' as often as with '->'.
    const QZTypePtr baseType = member && member->base() ? member->base()->resolvedType() : nullptr;
    const bool throughPointer = member && (member->isArrow() || (baseType && baseType->kind() == QZTypeKind::Pointer &&
                                                                 !escOriginOfExpr(member->base().get())));
    if (throughPointer) {
        diagnostics_.emitWarning(QZFormat("storing address of %@ in heap-reachable field '%@' may outlive its storage",
                                          escDescribeLocal(origin, false), member->memberName()),
                                 QZWarningCategory::Escape, location);
        return;
    }
    // A global or an instance variable, or an element or a field of one, outlives the frame.
    if (const QZIdentifierNode* root = storageRootOf(target); root && !escFrameLocals_->count(root->identName())) {
        const std::string& name = root->identName();
        QZSymbolPtr symbol = currentScope()->lookupSymbol(name);
        if (symbol && symbol->storageClass() == QZStorageClass::Global) {
            const bool isGlobal = globalScope_->lookupLocalSymbol(name) == symbol;
            diagnostics_.emitWarning(QZFormat("storing address of %@ in %@ '%@' may outlive its storage",
                                              escDescribeLocal(origin, false),
                                              isGlobal ? "global" : "instance variable", name),
                                     QZWarningCategory::Escape, location);
            return;
        }
    }
    if (!member) return;
    std::optional<std::string> holder = escOriginOfExpr(member->base().get());
    if (!holder || *holder == origin) return;
    auto holderDepth = escFrameLocals_->find(*holder);
    auto originDepth = escFrameLocals_->find(origin);
    if (holderDepth == escFrameLocals_->end() || originDepth == escFrameLocals_->end()) return;
    if (holderDepth->second.depth < originDepth->second.depth) {
        diagnostics_.emitWarning(QZFormat("storing address of inner %@ into outer stack-instance "
                                          "field '%@.%@' — outer outlives inner",
                                          escDescribeLocal(origin, false), *holder, member->memberName()),
                                 QZWarningCategory::Escape, location);
    }
}

void QZSemanticAnalyzer::escWalkStmt(const QZASTNode* stmt) {
    if (!stmt) return;
    switch (stmt->nodeKind()) {
        case QZNodeKind::Block: {
            auto block = static_cast<const QZBlockNode*>(stmt);
            // A declaration list ("Pt c(7);", "u8 a, b;") declares into the enclosing block.
            if (block->isDeclList()) {
                for (const QZNodePtr& inner : block->statements()) escWalkStmt(inner.get());
                break;
            }
            const int64_t depth = ++escBlockDepth_;
            for (const QZNodePtr& inner : block->statements()) escWalkStmt(inner.get());
            // The block's locals die here, and with them every alias into them.
            std::erase_if(*escFrameLocals_, [&](const auto& entry) { return entry.second.depth == depth; });
            std::erase_if(*escAliasOf_, [&](const auto& entry) { return !escFrameLocals_->count(entry.second); });
            --escBlockDepth_;
            break;
        }
        case QZNodeKind::VariableDecl: {
            auto var = static_cast<const QZVariableDeclNode*>(stmt);
            if (!escLoops_.empty()) {
                escLoops_.back().declared.insert(var->varName());
                if (!escNoteHeldByLoopLocal(var->varName(), var->initialiser().get()))
                    escNoteKeptValue(var->initialiser().get());
            }
            escWalkExpr(var->initialiser().get());
            const QZTypePtr& type = var->declaredType();
            notePointerKept(var->initialiser(), type, var->location());
            // The name now means this local, not what an outer one pointed at.
            escAliasOf_->erase(var->varName());
            (*escFrameLocals_)[var->varName()] = {escBlockDepth_, type && type->kind() == QZTypeKind::Class};
            if (type && type->kind() == QZTypeKind::Pointer && var->initialiser()) {
                if (auto origin = escOriginOfExpr(var->initialiser().get())) (*escAliasOf_)[var->varName()] = *origin;
            }
            break;
        }
        case QZNodeKind::If: {
            auto node = static_cast<const QZIfNode*>(stmt);
            escWalkExpr(node->condition().get());
            escWalkStmt(node->thenBlock().get());
            escWalkStmt(node->elseBlock().get());
            break;
        }
        case QZNodeKind::ForCStyle: {
            auto node = static_cast<const QZForCStyleNode*>(stmt);
            // The initialisation runs once, before the first pass: a `new` there is made once.
            escWalkStmt(node->loopInit().get());
            escWalkLoop([&] {
                escWalkExpr(node->condition().get());
                escWalkExpr(node->increment().get());
                escWalkStmt(node->body().get());
            });
            break;
        }
        case QZNodeKind::ForIn: {
            auto node = static_cast<const QZForInNode*>(stmt);
            // The collection is computed once, before the first pass.
            escWalkExpr(node->collection().get());
            escWalkLoop([&] {
                escWalkStmt(node->body().get());
            });
            break;
        }
        case QZNodeKind::While: {
            auto node = static_cast<const QZWhileNode*>(stmt);
            escWalkLoop([&] {
                escWalkExpr(node->condition().get());
                escWalkStmt(node->body().get());
            });
            break;
        }
        case QZNodeKind::Switch: {
            // An arm can return or store an address as well as any other statement can.
            auto node = static_cast<const QZSwitchNode*>(stmt);
            escWalkExpr(node->subject().get());
            for (const QZSwitchCase& arm : node->cases()) {
                for (const QZNodePtr& inner : arm.body()) escWalkStmt(inner.get());
            }
            break;
        }
        case QZNodeKind::Return:
            for (const QZNodePtr& value : static_cast<const QZReturnNode*>(stmt)->values()) {
                escNoteKeptValue(value.get());
                escWalkExpr(value.get());
                const bool oneResult = currentReturnTypes_ && currentReturnTypes_->size() == 1;
                notePointerKept(value, oneResult ? currentReturnTypes_->front() : nullptr, stmt->location());
                if (auto origin = escOriginOfExpr(value.get())) {
                    diagnostics_.emitError(QZFormat("cannot return address or value derived from %@ — its storage "
                                                    "dies when the enclosing block ends",
                                                    escDescribeLocal(*origin, true)),
                                           stmt->location());
                }
            }
            break;
        case QZNodeKind::ExpressionStatement:
            escWalkExpr(static_cast<const QZExpressionStatementNode*>(stmt)->expression().get());
            break;
        default:
            break;
    }
}

void QZSemanticAnalyzer::escWalkExpr(const QZASTNode* expr) {
    if (!expr) return;
    // The kept work list, taken over for this walk (a walk within it would start a new one).
    std::vector<EscapeWalkItem> pending = std::move(escPending_);
    pending.clear();
    pending.push_back({expr, false});
    auto walkInOrder = [&](std::initializer_list<const QZASTNode*> parts) {
        for (auto it = std::rbegin(parts); it != std::rend(parts); ++it) pending.push_back({*it, false});
    };
    auto walkListInOrder = [&](const QZNodeList& parts) {
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) pending.push_back({it->get(), false});
    };
    while (!pending.empty()) {
        const EscapeWalkItem item = pending.back();
        pending.pop_back();
        const QZASTNode* node = item.node;
        if (!node) continue;
        if (item.judgeStore) {
            auto assign = static_cast<const QZAssignExprNode*>(node);
            notePointerKept(assign->rhs(), assign->lhs() ? assign->lhs()->resolvedType() : nullptr, assign->location());
            if (auto origin = escOriginOfExpr(assign->rhs().get())) {
                escClassifyAssignTarget(assign->lhs().get(), *origin, assign->location());
            } else if (auto ident = QZNodeAs<QZIdentifierNode>(assign->lhs().get())) {
                escAliasOf_->erase(ident->identName());  // it points elsewhere now
            }
            continue;
        }
        switch (node->nodeKind()) {
            case QZNodeKind::AssignExpr: {
                auto assign = static_cast<const QZAssignExprNode*>(node);
                if (!escLoops_.empty()) {
                    auto local = QZNodeAs<QZIdentifierNode>(assign->lhs().get());
                    if (!local || !escNoteHeldByLoopLocal(local->identName(), assign->rhs().get()))
                        escNoteKeptValue(assign->rhs().get());
                }
                // Value first, then the judgement of a plain store, then the target.
                pending.push_back({assign->lhs().get(), false});
                if (assign->assignOp() == QZAssignOp::Assign) pending.push_back({node, true});
                pending.push_back({assign->rhs().get(), false});
                break;
            }
            case QZNodeKind::NewExpr: {
                auto fresh = static_cast<const QZNewExprNode*>(node);
                const bool judgedLater =
                    std::any_of(escLoops_.begin(), escLoops_.end(), [&](const EscapeLoopFrame& loop) {
                        return std::any_of(loop.heldByLocal.begin(), loop.heldByLocal.end(),
                                           [&](const auto& held) { return held.second == node; });
                    });
                // A temporary has no variable to name: the hint names a new one. With reference
                // counting on, the end of the statement lets the temporary go.
                if (!arc_ && escLoopDepth_ > 0 && !escKeptNews_.count(node) && !judgedLater) escWarnNewInLoop(node, "c");
                for (const auto& argument : fresh->arguments()) escNoteKeptValue(argument.get());
                walkListInOrder(fresh->arguments());
                break;
            }
            case QZNodeKind::CallExpr:
                for (const auto& argument : static_cast<const QZCallExprNode*>(node)->arguments())
                    escNoteKeptValue(argument.get());
                walkListInOrder(static_cast<const QZCallExprNode*>(node)->arguments());
                break;
            case QZNodeKind::MethodCallExpr: {
                auto call = static_cast<const QZMethodCallExprNode*>(node);
                for (const auto& argument : call->arguments()) escNoteKeptValue(argument.get());
                walkListInOrder(call->arguments());
                pending.push_back({call->receiver().get(), false});
                break;
            }
            case QZNodeKind::UnaryExpr:
                pending.push_back({static_cast<const QZUnaryExprNode*>(node)->operand().get(), false});
                break;
            case QZNodeKind::PostfixExpr:
                pending.push_back({static_cast<const QZPostfixExprNode*>(node)->operand().get(), false});
                break;
            case QZNodeKind::CastExpr:
                pending.push_back({static_cast<const QZCastExprNode*>(node)->operand().get(), false});
                break;
            case QZNodeKind::BinaryExpr: {
                auto binary = static_cast<const QZBinaryExprNode*>(node);
                walkInOrder({binary->left().get(), binary->right().get()});
                break;
            }
            case QZNodeKind::MemberAccess:
                pending.push_back({static_cast<const QZMemberAccessNode*>(node)->base().get(), false});
                break;
            case QZNodeKind::SubscriptExpr: {
                auto subscript = static_cast<const QZSubscriptExprNode*>(node);
                walkInOrder({subscript->base().get(), subscript->index().get()});
                break;
            }
            case QZNodeKind::TernaryExpr: {
                auto ternary = static_cast<const QZTernaryExprNode*>(node);
                walkInOrder({ternary->condition().get(), ternary->thenExpr().get(), ternary->elseExpr().get()});
                break;
            }
            default:
                break;
        }
    }
    escPending_ = std::move(pending);
}

void QZSemanticAnalyzer::escWalkLoop(const std::function<void()>& walkParts) {
    ++escLoopDepth_;
    escLoops_.emplace_back();
    walkParts();
    EscapeLoopFrame loop = std::move(escLoops_.back());
    escLoops_.pop_back();
    --escLoopDepth_;
    // With reference counting on, the local lets go of each pass's object when it is given the
    // next one or its scope ends: nothing leaks.
    if (arc_) return;
    for (const auto& [name, fresh] : loop.heldByLocal)
        if (!loop.kept.count(name)) escWarnNewInLoop(fresh, name);
}

void QZSemanticAnalyzer::escWarnNewInLoop(const QZASTNode* fresh, const std::string& variable) {
    const std::string name = static_cast<const QZNewExprNode*>(fresh)->className().value_or("");
    diagnostics_.emitWarning(QZFormat("'new %@()' inside a loop allocates on every iteration and will "
                                      "leak — consider declaring a stack-allocated '%@ %@;' instead",
                                      name, name, variable),
                             QZWarningCategory::NewInLoop, fresh->location());
}

namespace {

const QZASTNode* strippedOfCasts(const QZASTNode* node) {
    while (auto cast = QZNodeAs<QZCastExprNode>(node)) node = cast->operand().get();
    return node;
}

}  // namespace

void QZSemanticAnalyzer::escNoteKeptValue(const QZASTNode* value) {
    if (escLoops_.empty()) return;
    value = strippedOfCasts(value);
    if (!value) return;
    if (value->nodeKind() == QZNodeKind::NewExpr) {
        escKeptNews_.insert(value);
    } else if (auto name = QZNodeAs<QZIdentifierNode>(value)) {
        for (auto& loop : escLoops_) loop.kept.insert(name->identName());
    } else if (auto ternary = QZNodeAs<QZTernaryExprNode>(value)) {
        escNoteKeptValue(ternary->thenExpr().get());
        escNoteKeptValue(ternary->elseExpr().get());
    }
}

bool QZSemanticAnalyzer::escNoteHeldByLoopLocal(const std::string& name, const QZASTNode* value) {
    value = strippedOfCasts(value);
    if (!value || value->nodeKind() != QZNodeKind::NewExpr) return false;
    for (auto loop = escLoops_.rbegin(); loop != escLoops_.rend(); ++loop) {
        if (!loop->declared.count(name)) continue;
        loop->heldByLocal.emplace_back(name, value);
        return true;
    }
    return false;
}
