// "new" (with the choice of init), "sizeof" and casts (with the downcast target and the
// checks of failable and unrelated class casts).
#include "common/Format.h"
#include "frontend/PointerType.h"
#include "sema/ConversionRanks.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeCasts.h"

void QZSemanticAnalyzer::visitNewExpr(QZNewExprNode& node) {
    for (const QZNodePtr& arg : node.arguments()) analyzeNode(arg);
    analyzeNode(node.countExpr());

    const std::string name = node.className().value_or("");
    QZTypePtr type = typeTable_->typeForName(name);
    if (!type) {
        diagnostics_.emitError(QZFormat("`new` on unknown type '%@'", name), node.location());
        node.setResolvedType(QZType::pointerType());
        return;
    }
    const bool isClass = type->kind() == QZTypeKind::Class;
    const bool hasArgs = !node.arguments().empty();
    if (hasArgs && !isClass) {
        diagnostics_.emitError(QZFormat("`new %@(…)` arguments only valid for class types", name),
                               node.location());
    }
    if (hasArgs && node.countExpr()) {
        diagnostics_.emitError("`new T[N](…)` is not supported — array elements are zero-filled",
                               node.location());
    }
    node.setResolvedType(QZPointerType::pointerToType(
        type, heapBank_ != 0 ? QZPointerPlacement::Heap : QZPointerPlacement::Main));
    if (!isClass) return;

    QZNodeRef<QZClassDeclNode> cls = classNamed(name);
    for (auto c = cls; c; c = c->parentClass()) c->setUsedByNew(true);
    if (!cls || node.countExpr()) return;

    if (!hasArgs) {
        for (const auto& method : cls->methods()) {
            if (method->methodName() != "init" || !method->parameters().empty()) continue;
            recordCallEdgeToLabel(methodLabel(name, *method));
            break;
        }
    }
    // Only the class's own inits take part: an init is never inherited.
    QZNodeRef<QZMethodDeclNode> best;
    int64_t bestScore = QZRankImpossible;
    bool ambiguous = false;
    for (const auto& method : cls->methods()) {
        if (method->methodName() != "init" || method->parameters().size() != node.arguments().size()) continue;
        std::vector<QZTypePtr> params;
        for (const auto& p : method->parameters()) params.push_back(p->paramType());
        const int64_t score = scoreCandidateParamTypes(params, method->isVarArgs(), node.arguments());
        if (score < bestScore) {
            best = method;
            bestScore = score;
            ambiguous = false;
        } else if (score == bestScore && bestScore != QZRankImpossible) {
            ambiguous = true;
        }
    }
    if (!best || bestScore == QZRankImpossible) {
        // A lone init of the right arity takes its arguments as a plain call would (0 is the
        // null pointer there), instead of the object silently going without its init.
        best = loneInitFittingArguments(*cls, node.arguments());
        if (!best) return;
        ambiguous = false;
    }
    if (ambiguous) {
        diagnostics_.emitError(
            QZFormat("Ambiguous `new %@(...)` call — multiple init overloads match", name), node.location());
    }
    node.setResolvedInitMangledName(best->symbolName());
    recordCallEdgeToLabel(methodLabel(name, *best));
}

QZNodeRef<QZMethodDeclNode> QZSemanticAnalyzer::loneInitFittingArguments(const QZClassDeclNode& cls,
                                                                              const QZNodeList& arguments) const {
    QZNodeRef<QZMethodDeclNode> lone;
    for (const auto& method : cls.methods()) {
        if (method->methodName() != "init" || method->parameters().size() != arguments.size()) continue;
        if (lone) return nullptr;
        lone = method;
    }
    if (!lone) return nullptr;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (!argumentFitsSingleCandidate(arguments[i], lone->parameters()[i]->paramType())) return nullptr;
    }
    return lone;
}

void QZSemanticAnalyzer::visitSizeofExpr(QZSizeofExprNode& node) {
    // The value, the operand's width on the target, is the lowering's to compute.
    if (!node.hasTypeOperand()) analyzeNode(node.exprOperand());
    node.setResolvedType(QZType::u16Type());
}

void QZSemanticAnalyzer::visitCastExpr(QZCastExprNode& node) {
    QZTypePtr outerExpected = expectedType_;
    expectedType_ = node.castType();
    analyzeNode(node.operand());
    expectedType_ = outerExpected;

    auto pointeeOf = [](const QZTypePtr& type) -> QZTypePtr {
        auto pointer = QZTypeAs<QZPointerType>(type);
        return pointer ? pointer->pointeeType() : nullptr;
    };
    const QZTypePtr source = pointeeOf(node.operand() ? node.operand()->resolvedType() : nullptr);
    const QZTypePtr target = pointeeOf(node.castType());
    if (node.isFailable() && (!target || target->kind() != QZTypeKind::Class)) {
        diagnostics_.emitError("'?' failable-cast modifier is only valid on class-pointer casts", node.location());
        return;
    }
    if (!source || !target || source->kind() != QZTypeKind::Class || target->kind() != QZTypeKind::Class ||
        source->displayName() == target->displayName()) {
        return;
    }
    auto sourceClass = classNamed(source->displayName());
    auto targetClass = classNamed(target->displayName());
    if (!sourceClass || !targetClass) return;
    if (inheritsFromOrEquals(sourceClass.get(), targetClass.get())) return;
    if (inheritsFromOrEquals(targetClass.get(), sourceClass.get())) {
        node.setTargetClassName(target->displayName());
        return;
    }
    diagnostics_.emitError(QZFormat("'%@' and '%@' are unrelated classes — the cast can never succeed",
                                    source->displayName(), target->displayName()),
                           node.location());
}
