// Return statements and tuple assignment.
//
// Several return values travel as one aggregate over the function's tuple layout: a return of
// several values builds it, a tuple assignment takes the aggregate a call returns apart. Like a
// single returned value, each value entering the aggregate is converted to its field's declared
// type, and each argument of the tuple call to its parameter's type, so that a narrower value
// never leaves stale high bytes behind.
//
// Before a return leaves the function it releases the statement's other temporaries, every
// strong local in scope and the retained receiver, sparing the values being returned.
#include "common/Format.h"
#include "lowering/IRLowering.h"
#include "sema/TypeQueries.h"

namespace {

// The key under which the returns-retained analysis knows the function being lowered: a
// method's own name without its class prefix, a free function's name as it is.
bool currentFunctionReturnsRetained(const QZIRLowering& lowering) {
    std::string name = lowering.currentFunction->name();
    if (lowering.currentClassInfo) {
        std::string prefix = lowering.currentClassInfo->className + "$";
        if (name.starts_with(prefix)) name.erase(0, prefix.size());
    }
    return lowering.returnsRetainedNames.count(name) > 0;
}

// Whether an object read by the expression is kept alive by something outside the function's
// own strong locals (a parameter, a global, a field or element of one), so that the function
// may drop a reference it took on it before returning.
bool heldOutsideStrongLocals(const QZIRLowering& lowering, const QZNodePtr& expr) {
    if (!expr) return false;
    switch (expr->nodeKind()) {
    case QZNodeKind::Identifier:
        return lowering.strongLocals.count(QZIRLowering::localKeyOf(static_cast<const QZIdentifierNode&>(*expr))) == 0;
    case QZNodeKind::MemberAccess: {
        const auto& access = static_cast<const QZMemberAccessNode&>(*expr);
        return !access.resolvedGetterMethod() && heldOutsideStrongLocals(lowering, access.base());
    }
    case QZNodeKind::SubscriptExpr:
        return heldOutsideStrongLocals(lowering, static_cast<const QZSubscriptExprNode&>(*expr).base());
    // An assignment's value is what its target holds afterwards (a memoising getter's
    // `cached = new Item()`).
    case QZNodeKind::AssignExpr:
        return heldOutsideStrongLocals(lowering, static_cast<const QZAssignExprNode&>(*expr).lhs());
    default: return false;
    }
}

// A conditional of class-pointer type yields an owned value even when both arms merely read
// objects held elsewhere. A caller of a function that does not return retained takes nothing
// over, so that reference must end here instead of passing to the caller.
bool returnedConditionalIsReleasedHere(const QZIRLowering& lowering, const QZNodePtr& expr) {
    if (!expr || expr->nodeKind() != QZNodeKind::TernaryExpr) return false;
    const auto& ternary = static_cast<const QZTernaryExprNode&>(*expr);
    return !currentFunctionReturnsRetained(lowering) && heldOutsideStrongLocals(lowering, ternary.thenExpr()) &&
           heldOutsideStrongLocals(lowering, ternary.elseExpr());
}

// Whether the receiver of a returned object needs a reference taken here to take over: the
// function only reads the object (a parameter, a global, a field, a weak place of any of these,
// an untyped pointer), or holds it in a strong local kept in the frame, whose scope lets go of it
// before the return. A value the statement owns (a fresh object, a call's result, a conditional)
// and a strong local in SSA form, which the return spares, come with their own. Every returned
// value asks this one question, whether it returns alone or among several.
bool returnedObjectNeedsReference(const QZIRLowering& lowering, const QZNodePtr& expr, const QZIRValuePtr& value) {
    if (!value || !value->type().is(QZIRTypeKind::Ptr) || lowering.isOwnedTemp(value)) return false;
    auto name = QZNodeCast<QZIdentifierNode>(expr);
    if (!name || !lowering.strongLocals.count(QZIRLowering::localKeyOf(*name))) return true;
    return lowering.pinnedLocals.count(QZIRLowering::localKeyOf(*name)) > 0;
}

}  // namespace

void QZIRLowering::lowerReturnStmt(const QZReturnNode& stmt) {
    if (stmt.values().size() >= 2) lowerMultiReturn(stmt);
    else lowerSingleReturn(stmt);
}

void QZIRLowering::lowerSingleReturn(const QZReturnNode& stmt) {
    auto startBlock = currentBlock;
    QZIRValuePtr value;
    QZTypePtr sourceType;
    if (!stmt.values().empty()) {
        value = lowerExpression(stmt.values()[0]);
        if (!value) return;
        sourceType = stmt.values()[0]->resolvedType();
        // A returned struct holding strong pointers is the caller's own copy.
        if (isCountedAggregate(sourceType)) retainCopiedAggregate(value, sourceType);
    }
    const bool owned = isOwnedTemp(value);
    const QZNodePtr returned = stmt.values().empty() ? nullptr : stmt.values()[0];
    const bool handsOver = currentFunctionReturnsRetained(*this);
    // Asked before the statement's temporaries are taken over below.
    const bool needsReference = handsOver && returnedObjectNeedsReference(*this, returned, value);
    // The caller takes the returned value over, unless it takes nothing: an object the function
    // got with a reference of its own (a getter returning its field hands one over) but returns
    // lent, as a weak result is, is let go here; something else keeps it.
    const bool lentOwnedObject = owned && !handsOver && astTypeIsClassPointer(sourceType);
    if (value && !lentOwnedObject && !returnedConditionalIsReleasedHere(*this, returned)) {
        consumeOwnedTemp(value);
    }
    // A function whose callers take its result over hands over a reference of its own. A result
    // the caller does not take over (a weak one) is no reference: every strong local lets go of
    // what it holds, though it be the value returned (through a weak local given it, too).
    if (needsReference) emitRetain(value);
    flushOwnedTempsFrom(startBlock);
    emitSuppliedDeallocChain();
    releaseStrongLocalsAlongReturnExcept(handsOver ? std::vector<QZIRValuePtr>{value} : std::vector<QZIRValuePtr>{});
    std::vector<QZIROperand> operands;
    if (value) {
        value = convertToDeclaredType(value, sourceType, currentFunction->returnType(), DeclaredTypeSite::Return);
        if (!value) return;
        operands.push_back(QZIROperand::useWithValueId(value->valueId()));
    }
    operands.push_back(QZIROperand::useWithValueId(memToken->valueId()));
    emitTerminator(QZIROpcode::Return, std::move(operands));
}

void QZIRLowering::lowerMultiReturn(const QZReturnNode& stmt) {
    const QZIRType& returnType = currentFunction->returnType();
    if (!returnType.is(QZIRTypeKind::Agg) || !returnType.layout()) {
        softFailLoweringAt(stmt.location(), "lowering: multi-return but function return type is not aggregate");
        return;
    }
    auto startBlock = currentBlock;
    std::vector<QZIRValuePtr> values;
    for (const auto& expr : stmt.values()) {
        auto value = lowerExpression(expr);
        if (!value) return;
        // A struct holding strong pointers leaves as the caller's own copy.
        if (isCountedAggregate(expr->resolvedType())) retainCopiedAggregate(value, expr->resolvedType());
        values.push_back(value);
    }
    // Each value declared an object is handed over as the target's own, as a single result of a
    // function that returns retained is; a value declared an untyped pointer carries no reference.
    auto declared = tupleReturnTypesByName.find(currentFunction->name());
    for (size_t i = 0; i < values.size(); ++i) {
        const auto& value = values[i];
        const QZTypePtr& declaredType = declared != tupleReturnTypesByName.end() && i < declared->second.size()
                                            ? declared->second[i]
                                            : stmt.values()[i]->resolvedType();
        if (astTypeIsClassPointer(declaredType) && returnedObjectNeedsReference(*this, stmt.values()[i], value))
            emitRetain(value);
        consumeOwnedTemp(value);
    }
    flushOwnedTempsFrom(startBlock);
    releaseStrongLocalsAlongReturnExcept(values);

    const auto& fields = returnType.layout()->fields();
    std::vector<QZIROperand> operands;
    for (size_t i = 0; i < values.size(); ++i) {
        auto value = values[i];
        if (i < fields.size()) {
            value = convertToDeclaredType(value, stmt.values()[i]->resolvedType(), fields[i]->type(),
                                          DeclaredTypeSite::Return);
            if (!value) return;
        }
        operands.push_back(QZIROperand::useWithValueId(value->valueId()));
    }
    auto aggregate = emitInsnOpcode(QZIROpcode::AggBuild, returnType, std::move(operands));
    emitTerminator(QZIROpcode::Return, {QZIROperand::useWithValueId(aggregate->valueId()),
                                        QZIROperand::useWithValueId(memToken->valueId())});
}

QZIRValuePtr QZIRLowering::lowerTupleCall(const QZNodePtr& source, const QZASTNode& site) {
    if (source && source->nodeKind() == QZNodeKind::MethodCallExpr) {
        softFailLoweringAt(source->location(), "lowering: multi-return method call not yet supported");
        return nullptr;
    }
    auto call = QZNodeCast<QZCallExprNode>(source);
    std::string calleeName;
    QZIRFunctionPtr callee;
    if (call) {
        calleeName = call->resolvedMangledName() ? *call->resolvedMangledName() : call->calleeName();
        auto id = symbolIdForName(calleeName);
        if (!id) id = symbolIdForName(call->calleeName());
        if (id) callee = symbolAt(*id)->function;
    }
    if (!callee || !callee->returnType().is(QZIRTypeKind::Agg)) {
        softFailLoweringAt(source ? source->location() : site.location(),
                           "lowering: tuple assign source does not return an aggregate");
        return nullptr;
    }
    const QZIRType aggregateType = callee->returnType();

    std::vector<QZIRValuePtr> args;
    if (!lowerArgumentsForFunction(call->arguments(), callee, args)) return nullptr;
    auto symbolId = symbolIdForName(calleeName);
    if (!symbolId) {
        softFailLoweringAt(source->location(), QZFormat("lowering: call to unknown function '%@'", calleeName));
        return nullptr;
    }
    if (callTraitsOf(*symbolId).variadic) {
        auto packed = packVarargsFrom(args, callee->paramTypes().size() - 1, call->location());
        if (!packed) return nullptr;
        args = std::move(*packed);
    }
    return emitCall(*symbolId, QZIRCallConv::standard(), args, aggregateType);
}

const std::vector<QZTypePtr>* QZIRLowering::tupleReturnTypesOf(const QZNodePtr& expr) const {
    auto call = QZNodeCast<QZCallExprNode>(expr);
    if (!call || call->isIndirectCall()) return nullptr;
    auto found = tupleReturnTypesByName.find(call->resolvedMangledName() ? *call->resolvedMangledName()
                                                                         : call->calleeName());
    return found != tupleReturnTypesByName.end() ? &found->second : nullptr;
}

bool QZIRLowering::isTupleCall(const QZNodePtr& expr) const { return tupleReturnTypesOf(expr) != nullptr; }

void QZIRLowering::releaseDiscardedTupleCallValues(const QZNodePtr& expr) {
    auto aggregate = lowerTupleCall(expr, *expr);
    if (!aggregate) return;
    // Every object among the values is handed over owned: nothing takes them, so they go here.
    if (const auto* types = tupleReturnTypesOf(expr)) releaseTupleValuesFrom(aggregate, *types, 0);
}

void QZIRLowering::releaseTupleValuesFrom(const QZIRValuePtr& aggregate, const std::vector<QZTypePtr>& types,
                                          size_t first) {
    const auto& fields = aggregate->type().layout()->fields();
    for (size_t i = first; i < types.size() && i < fields.size(); ++i) {
        if (!astTypeIsClassPointer(types[i]) && !isCountedAggregate(types[i])) continue;
        auto element = emitInsnOpcode(QZIROpcode::AggExtract, fields[i]->type(),
                                      {QZIROperand::useWithValueId(aggregate->valueId()),
                                       QZIROperand::immIWithType(QZIRType::u16Type(), static_cast<int64_t>(i))});
        forEachStrongValueIn(element, types[i], [&](const QZIRValuePtr& pointer) { emitRelease(pointer); });
    }
}

void QZIRLowering::lowerTupleAssignStmt(const QZTupleAssignNode& stmt) {
    auto startBlock = currentBlock;
    auto aggregate = lowerTupleCall(stmt.sourceExpr(), stmt);
    if (!aggregate) return;
    const QZIRType aggregateType = aggregate->type();

    const auto& fields = aggregateType.layout() ? aggregateType.layout()->fields()
                                                : std::vector<QZIRLayoutFieldPtr>{};
    const std::vector<QZTypePtr>* returnTypes = tupleReturnTypesOf(stmt.sourceExpr());
    for (size_t i = 0; i < stmt.targets().size() && i < fields.size(); ++i) {
        auto element = emitInsnOpcode(QZIROpcode::AggExtract, fields[i]->type(),
                                      {QZIROperand::useWithValueId(aggregate->valueId()),
                                       QZIROperand::immIWithType(QZIRType::u16Type(), static_cast<int64_t>(i))});
        const QZTypePtr returnedType = returnTypes && i < returnTypes->size() ? (*returnTypes)[i] : nullptr;
        bindTupleTarget(stmt.targets()[i], element, returnedType, stmt);
        if (aborted) return;
    }
    // The values after the last target come owned too, and nothing takes them.
    if (returnTypes && aggregateType.layout()) releaseTupleValuesFrom(aggregate, *returnTypes, stmt.targets().size());
    // What the arguments held for the call is let go.
    flushOwnedTempsFrom(startBlock);
}

void QZIRLowering::bindTupleTarget(const QZNodePtr& target, const QZIRValuePtr& returned,
                                   const QZTypePtr& returnedType, const QZTupleAssignNode& stmt) {
    // Each value takes its target's type, as an initialiser or an assignment would.
    QZIRValuePtr element = returned;
    auto targetDecl = QZNodeCast<QZVariableDeclNode>(target);
    QZTypePtr targetType = targetDecl ? targetDecl->declaredType() : (target ? target->resolvedType() : nullptr);
    if (auto irType = targetType ? irTypeForASTTypeQuiet(targetType) : std::nullopt) {
        element = convertByIRTypes(returned, *irType);
    }
    // An object comes with a reference of its own, as a struct holding strong pointers comes
    // with its: the statement owns them until a place takes them over. An untyped pointer comes
    // with none: a strong place takes one of its own, as it does from a cast of the pointer.
    if (astTypeIsClassPointer(returnedType)) registerOwnedTemp(element);
    else registerOwnedAggregateResult(element, returnedType);
    if (type_queries::isUntypedPointer(returnedType) && astTypeIsClassPointer(targetType)) emitRetain(element);
    const std::string* name = nullptr;
    if (targetDecl) name = &targetDecl->localKey();
    if (auto identifier = QZNodeCast<QZIdentifierNode>(target)) name = &localKeyOf(*identifier);
    if (targetDecl) {
        targetDecl->setInitialiser(nullptr);
        lowerVarDecl(*targetDecl);
    }
    // A place that keeps no reference (a weak one, an untyped pointer) leaves an object to the end
    // of the statement, which lets it go: one that nothing strong holds dies there.
    auto leaveUnkeptObject = [&] {
        if (astTypeIsClassPointer(returnedType) && !astTypeIsClassPointer(targetType) && !isOwnedTemp(element))
            registerOwnedTemp(element);
    };
    if (name && pinnedLocals.count(*name)) {
        // A frame-resident target is written through its slot, as it receives one value written
        // alone: a strong local takes the reference over and lets go of the old one, a struct
        // holding strong pointers its references, a weak place registers with its object. A
        // parameter holds no reference.
        const auto& slot = pinnedLocals.at(*name);
        auto address = emitSlotAddress(slot, element->type());
        if (!address) return;
        const bool uncountedPointer = astTypeIsClassPointer(targetType) && !strongLocals.count(*name);
        emitStoreCountedAs(address, element, nullptr, uncountedPointer ? nullptr : targetType, slot->type());
        leaveUnkeptObject();
        return;
    }
    if (targetDecl) {
        locals[targetDecl->localKey()] = element;
    } else if (auto identifier = QZNodeCast<QZIdentifierNode>(target)) {
        auto bound = locals.find(localKeyOf(*identifier));
        if (bound == locals.end()) {
            softFailLoweringAt(stmt.location(),
                               QZFormat("lowering: tuple target '%@' not found", identifier->identName()));
            return;
        }
        if (strongLocals.count(localKeyOf(*identifier)) && bound->second) emitRelease(bound->second);
        bound->second = element;
    }
    // A local held in SSA form takes the value over as it stands.
    if (astTypeIsClassPointer(targetType) || isCountedAggregate(targetType)) consumeOwnedTemp(element);
    leaveUnkeptObject();
}
