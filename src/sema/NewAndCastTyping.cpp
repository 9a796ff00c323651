// "new" (with the choice of init), "sizeof" and casts (with the downcast target and the
// checks of failable and unrelated class casts).
#include "common/Format.h"
#include "frontend/PointerType.h"
#include "sema/ConversionRanks.h"
#include "sema/ErrorStandIn.h"
#include "sema/MethodCandidates.h"
#include "sema/OverloadScoring.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeQueries.h"
#include "sema/TypeCasts.h"

void QZSemanticAnalyzer::visitNewExpr(QZNewExprNode& node) {
    nameClassBehindTypedef(node);
    for (const QZNodePtr& arg : node.arguments()) analyzeNode(arg);
    checkArgumentValues(node.arguments());
    analyzeNode(node.countExpr());

    const std::string name = node.className().value_or("");
    QZTypePtr type = typeTable_->typeForName(name);
    if (!type) {
        diagnostics_.emitError(QZFormat("`new` on unknown type '%@'", name), node.location());
        node.setResolvedType(QZType::pointerType());
        return;
    }
    if (refuseNewOfNonClass(node, type)) return;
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
    if (cls && node.countExpr() && QZMethodOwner(cls, "init").first) {
        // The array form takes no arguments and its elements start zero-filled: an init the
        // class relies on would be skipped without a word.
        diagnostics_.emitWarning(QZFormat("'new %@[n]' runs no init: its instances start zero-filled; "
                                          "an init runs only for 'new %@(...)'",
                                          name, name),
                                 node.location());
    }
    if (!cls || node.countExpr()) return;

    // A class that declares no init takes its nearest ancestor's; with none anywhere the object
    // is only zero-filled, which takes no arguments.
    auto [owner, inits] = QZMethodOwner(cls, "init");
    const std::string callee = name + ".init";
    if (!owner) {
        if (hasArgs) checkSingleCandidate({}, false, node.arguments(), callee, node.location());
        return;
    }
    std::vector<int64_t> scores;
    for (const auto& method : inits) {
        scores.push_back(scoreCandidateParamTypes(QZParamTypesOf(*method), method->isVarArgs(), node.arguments()));
    }
    QZOverloadChoice choice = QZChooseOverload(scores, {}, QZOverloadChoiceRule::TieFlag, nullptr);
    QZNodeRef<QZMethodDeclNode> best = choice.best >= 0 ? inits[static_cast<size_t>(choice.best)] : nullptr;
    if (choice.ambiguous) {
        diagnostics_.emitError(
            QZFormat("Ambiguous `new %@(...)` call — multiple init overloads match", name), node.location());
    } else if (!best) {
        // A lone init of the right arity takes its arguments as a plain call would (0 is the
        // null pointer there); otherwise the arguments fit no init, which is reported as a call.
        best = loneInitFittingArguments(inits, node.arguments());
        if (!best && inits.size() == 1 &&
            checkSingleCandidate(QZParamTypesOf(*inits[0]), inits[0]->isVarArgs(), node.arguments(), callee,
                                 node.location())) {
            best = inits[0];
        } else if (!best && inits.size() > 1) {
            diagnostics_.emitError(QZFormat("No overload of '%@' matches argument types (%@)", callee,
                                            describeArgTypes(node.arguments())),
                                   node.location());
        }
        if (!best) return;
    }
    node.setResolvedInitMangledName(best->symbolName());
    recordCallEdgeToLabel(methodLabel(owner->className(), *best));
    receiveArguments(QZParamTypesOf(*best), node.arguments());
    checkPointerArguments(QZParamTypesOf(*best), node.arguments(), callee, node.location());
}

QZNodeRef<QZMethodDeclNode> QZSemanticAnalyzer::loneInitFittingArguments(const QZMethodDeclList& inits,
                                                                         const QZNodeList& arguments) const {
    QZNodeRef<QZMethodDeclNode> lone;
    for (const auto& method : inits) {
        if (method->parameters().size() != arguments.size()) continue;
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

// A pointer cast to an integer narrower than it keeps its address and drops the rest: on the
// 6502 a heap pointer's third byte is its heap bank, so a pointer made back from a u16 reaches
// the same address in another bank (or in main memory). A pointer that names no bank (main:,
// shadow:) loses nothing, nor does the address of a variable's own bytes (&x, &table[2], &s.f),
// which are in no heap bank; an element or field reached through a pointer (&p[2], &obj.f) is
// where the pointer points.
namespace {
// The pointer through which '&x' reaches its bytes (the p of &p[2] or &p.f), or null for a
// variable's own bytes (&x, &table[2], &s.f).
std::shared_ptr<QZPointerType> pointerReachedThrough(const QZASTNode* node) {
    for (;;) {
        const QZASTNode* base = nullptr;
        if (auto subscript = QZNodeAs<QZSubscriptExprNode>(node))
            base = subscript->base().get();
        else if (auto member = QZNodeAs<QZMemberAccessNode>(node))
            base = member->base().get();
        if (!base) return nullptr;
        if (auto pointer = QZTypeAs<QZPointerType>(base->resolvedType())) return pointer;
        node = base;
    }
}

void warnPointerNarrowed(const QZCastExprNode& node, QZDiagnosticEngine& diagnostics) {
    const QZTypePtr& target = node.castType();
    const QZTypePtr source = node.operand() ? node.operand()->resolvedType() : nullptr;
    auto pointer = QZTypeAs<QZPointerType>(source);
    // `(bool)p` asks whether the pointer is 0, which every byte of it answers: nothing is dropped.
    if (!pointer || !target || !target->isInteger() || target->kind() == QZTypeKind::Bool ||
        target->byteWidth() >= pointer->byteWidth())
        return;
    // An address taken with '&' is where the variable, or the pointer it is reached through, is.
    if (auto unary = QZNodeAs<QZUnaryExprNode>(node.operand().get()); unary && unary->op() == QZUnaryOp::AddressOf) {
        pointer = pointerReachedThrough(unary->operand().get());
        if (!pointer) return;
    }
    if (!type_queries::carriesBank(*pointer)) return;
    diagnostics.emitWarning(
        QZFormat("'(%@)' keeps %lu of the %lu bytes of the pointer '%@'%@: a pointer made back from the integer "
                 "does not reach the same memory; keep the value in a pointer variable",
                 target->displayName(), target->byteWidth(), pointer->byteWidth(), source->displayName(),
                 pointer->placement() == QZPointerPlacement::Heap ? " and drops its heap bank" : " and drops its bank"),
        node.location());
}
}  // namespace

void QZSemanticAnalyzer::visitCastExpr(QZCastExprNode& node) {
    QZTypePtr outerExpected = expectedType_;
    expectedType_ = node.castType();
    analyzeNode(node.operand());
    expectedType_ = outerExpected;
    if (refuseSeveralValues(node.operand())) {
        node.setResolvedType(QZErrorStandInType());
        return;
    }
    if (refuseValueTypeCast(node)) return;
    // `(u16)~bit` is the complement of the widened bit, as `u16 m = ~bit` is.
    receiveInto(node.operand(), node.castType());
    warnFloatLiteralWidened(node.castType(), node.operand());
    warnPointerNarrowed(node, diagnostics_);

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
    // A failable cast to a protocol checks at run time that the object's class takes the
    // protocol, as one to a class checks its class: whatever pointer it comes from.
    if (node.isFailable() && QZProtocolConstraintOf(target)) {
        node.setTargetClassName(target->displayName());
        return;
    }
    if (!source || !target || source->kind() != QZTypeKind::Class || target->kind() != QZTypeKind::Class ||
        source->displayName() == target->displayName()) {
        return;
    }
    auto sourceClass = classNamed(source->displayName());
    auto targetClass = classNamed(target->displayName());
    // Any class may stand behind a protocol pointer: a failable cast from one checks the class
    // at run time as a downcast does, never hands the object over unchecked.
    if (!sourceClass && targetClass && node.isFailable() && protocolsByName_.count(source->displayName())) {
        node.setTargetClassName(target->displayName());
        return;
    }
    if (!node.isFailable() && judgePlainProtocolCast(node)) return;
    if (!sourceClass || !targetClass) return;
    if (inheritsFromOrEquals(sourceClass.get(), targetClass.get())) return;
    if (inheritsFromOrEquals(targetClass.get(), sourceClass.get())) {
        node.setTargetClassName(target->displayName());
        if (!node.isFailable()) holdCastForProof(node);
        return;
    }
    diagnostics_.emitError(QZFormat("'%@' and '%@' are unrelated classes — the cast can never succeed",
                                    source->displayName(), target->displayName()),
                           node.location());
}
