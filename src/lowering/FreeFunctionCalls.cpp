// Calls written with a plain name: intrinsics (handed on), calls through a function-pointer
// variable, direct calls of a module function, and, inside a method, calls of a method of the
// current class or an ancestor written without a receiver (on self, dispatched as `self.m()`
// is), and static methods of `use`d classes.
//
// A direct call converts each declared argument to its parameter's IR type. The extra arguments
// of a variadic callee (a free function, or a method called by its bare name) travel in the
// shared argument buffer, as they do for variadic method calls, because that buffer is where the
// callee's va_arg reads them.
#include "common/Format.h"
#include "frontend/FunctionType.h"
#include "sema/LabelGenerator.h"
#include "sema/TypeCasts.h"
#include "lowering/IRLowering.h"

namespace {

// Leaves only the fixed arguments in args when the callee is variadic, its extras stored in the
// shared buffer; false when they do not fit.
bool packVariadicExtras(QZIRLowering& lowering, uint64_t calleeId, const QZIRSymbol& callee,
                        const QZCallExprNode& call, std::vector<QZIRValuePtr>& args) {
    if (!callee.function || !lowering.callTraitsOf(calleeId).variadic) return true;
    auto packed = lowering.packVarargsFrom(args, callee.function->paramTypes().size() - 1, call.location());
    if (!packed) return false;
    args = std::move(*packed);
    return true;
}

}  // namespace

QZIRValuePtr QZIRLowering::lowerCallExpr(const QZCallExprNode& call) {
    const auto& resolved = call.resolvedMangledName();
    if (resolved && resolved->starts_with("__intrinsic_")) return lowerIntrinsicCall(call);
    if (call.isIndirectCall()) return lowerIndirectCall(call);

    const std::string& calleeName = resolved ? *resolved : call.calleeName();
    if (call.resolvedClassName()) return lowerUsedClassStaticCall(call, *call.resolvedClassName());
    if (call.bindsToOwnMethod() && currentClassInfo && currentSelf) {
        // The analysis chose the method and its class; looking the name up again from this class
        // would reach a subclass's method of the same name that does not take the arguments.
        if (auto methodId = symbolIdForName(QZFormat("%@$%@", call.ownMethodClass(), calleeName)))
            return lowerImplicitMethodCall(call, *methodId);
        softFailLoweringAt(call.location(), QZFormat("lowering: method '%@.%@' not found", call.ownMethodClass(),
                                                     call.calleeName()));
        return nullptr;
    }
    auto symbolId = symbolIdForName(calleeName);
    if (!symbolId) symbolId = symbolIdForName(call.calleeName());
    if (symbolId) return lowerDirectCall(call, *symbolId);
    if (currentClassInfo && currentSelf) {
        if (auto methodId = implicitMethodSymbol(calleeName)) return lowerImplicitMethodCall(call, *methodId);
    }
    softFailLoweringAt(call.location(), QZFormat("lowering: call to unknown function '%@'", call.calleeName()));
    return nullptr;
}

QZIRValuePtr QZIRLowering::lowerUsedClassStaticCall(const QZCallExprNode& call, const std::string& className) {
    const auto& resolved = call.resolvedMangledName();
    const std::string methodPart = resolved ? *resolved : call.calleeName();
    auto record = classesByName.find(className);
    auto symbolId = symbolIdForName(QZFormat("%@$%@", className, methodPart));
    if (record == classesByName.end() || !symbolId) {
        softFailLoweringAt(call.location(),
                           QZFormat("lowering: static method '%@.%@' not found", className, call.calleeName()));
        return nullptr;
    }
    // As for a call written on the class: its static instance is set up first.
    emitStaticInitGuardForClass(*record->second);
    return lowerDirectCall(call, *symbolId);
}

bool QZIRLowering::callResultType(const QZCallExprNode& call, std::optional<QZIRType>& out) {
    out.reset();
    const auto& type = call.resolvedType();
    if (!type || type->isVoid()) return true;
    out = irTypeForASTType(type, call.location());
    return out.has_value();
}

QZIRValuePtr QZIRLowering::lowerCallArgument(const QZNodePtr& argument) {
    auto value = lowerExpression(argument);
    if (!value) return value;
    const QZTypePtr& type = argument->resolvedType();
    if (type && type->kind() == QZTypeKind::Struct && isCountedAggregate(type)) {
        return holdStructArgument(argument, value, type);
    }
    // An object read from a weak place (field, global, local) is held by nothing the call can
    // count on: the callee may drop its last strong reference and then use it.
    const bool weak = astTypeIsWeakClassPointer(type);
    if (!weak && !astTypeIsClassPointer(type)) return value;
    if (!weak && !argumentReadFromSharedPlace(argument) && !(argumentIsLentResult(argument) && !isOwnedTemp(value))) {
        return value;
    }
    // The callee, or an argument worked out after this one, may clear the place the object was
    // read from (directly, through a pointer, or behind a call that lent it) while the object is
    // still to be used: the call holds a reference of its own, as a method holds its receiver,
    // and the end of the statement lets it go.
    emitRetain(value);
    registerOwnedTemp(value);
    return value;
}

QZIRValuePtr QZIRLowering::holdStructArgument(const QZNodePtr& argument, const QZIRValuePtr& value,
                                              const QZTypePtr& type) {
    if (!argumentReadFromSharedPlace(argument)) return value;
    // The struct is copied as it is read, and the copy holds its objects until the statement
    // ends: an argument worked out later may store over a member of the place it came from.
    auto copy = value;
    if (value->type().is(QZIRTypeKind::Ptr)) {
        auto aggregate = irTypeForASTType(type, argument->location());
        if (!aggregate) return nullptr;
        copy = emitLoad(value, *aggregate);
    }
    forEachStrongValueIn(copy, type, [&](const QZIRValuePtr& pointer) { emitRetain(pointer); });
    registerOwnedAggregateResult(copy, type);
    return copy;
}

bool QZIRLowering::argumentReadFromSharedPlace(const QZNodePtr& argument) const {
    switch (argument->nodeKind()) {
    case QZNodeKind::Identifier: {
        // Anything but a local or a parameter: a global, or an instance variable named bare. A
        // local whose address was handed on is shared too: the callee may clear it through that.
        const auto& identifier = static_cast<const QZIdentifierNode&>(*argument);
        const std::string& name = localKeyOf(identifier);
        if (auto slot = pinnedLocals.find(name); slot != pinnedLocals.end()) {
            return slot->second && slot->second->escapesViaPointer();
        }
        return identifier.identName() != "self" && !locals.count(name);
    }
    case QZNodeKind::MemberAccess: return !static_cast<const QZMemberAccessNode&>(*argument).resolvedGetterMethod();
    case QZNodeKind::SubscriptExpr: return true;
    case QZNodeKind::UnaryExpr:
        // What a pointer points at may be stored over through that pointer or another.
        return static_cast<const QZUnaryExprNode&>(*argument).op() == QZUnaryOp::Deref;
    case QZNodeKind::CastExpr: {
        // A cast of a strong object pointer reads what its operand reads; a cast of anything else
        // (an untyped or weak pointer, an integer) reads an object nothing here holds.
        const QZNodePtr& operand = static_cast<const QZCastExprNode&>(*argument).operand();
        return !astTypeIsClassPointer(operand->resolvedType()) || argumentReadFromSharedPlace(operand);
    }
    default: return false;
    }
}

bool QZIRLowering::argumentIsLentResult(const QZNodePtr& argument) {
    switch (argument->nodeKind()) {
    case QZNodeKind::CallExpr:
    case QZNodeKind::MethodCallExpr: return true;
    case QZNodeKind::MemberAccess: return static_cast<bool>(static_cast<const QZMemberAccessNode&>(*argument).resolvedGetterMethod());
    default: return false;
    }
}

bool QZIRLowering::lowerArgumentsForFunction(const QZNodeList& arguments, const QZIRFunctionPtr& callee,
                                             std::vector<QZIRValuePtr>& out, size_t firstParam) {
    size_t declared = callee && !callee->paramTypes().empty() ? callee->paramTypes().size() - 1 : 0;
    for (size_t i = 0; i < arguments.size(); ++i) {
        auto value = lowerCallArgument(arguments[i]);
        if (!value) return false;
        if (callee && i + firstParam < declared) {
            value = convertArgumentToParameter(value, arguments[i]->resolvedType(), callee->paramTypes()[i + firstParam]);
            if (!value) return false;
        }
        out.push_back(value);
    }
    return true;
}

bool QZIRLowering::lowerArgumentsToSourceTypes(const QZNodeList& arguments,
                                               const std::shared_ptr<QZFunctionType>& callee,
                                               std::vector<QZIRValuePtr>& out) {
    for (size_t i = 0; i < arguments.size(); ++i) {
        auto value = lowerCallArgument(arguments[i]);
        if (!value) return false;
        if (callee && i < callee->paramTypes().size()) {
            const QZTypePtr& param = callee->paramTypes()[i];
            // An array or struct parameter receives the aggregate an address stands for, as in a
            // direct call.
            const bool aggregate = param && (param->kind() == QZTypeKind::Array || param->kind() == QZTypeKind::Struct);
            if (aggregate && value->type().is(QZIRTypeKind::Ptr)) {
                auto irType = irTypeForASTType(param, arguments[i]->location());
                if (!irType) return false;
                value = emitLoad(value, *irType);
            } else {
                value = coerceValue(value, arguments[i]->resolvedType(), param, arguments[i]->location());
            }
            if (!value) return false;
        }
        out.push_back(value);
    }
    return true;
}

QZIRValuePtr QZIRLowering::lowerDirectCall(const QZCallExprNode& call, uint64_t symbolId) {
    const QZIRSymbol* symbol = symbolAt(symbolId);
    std::vector<QZIRValuePtr> args;
    if (!lowerArgumentsForFunction(call.arguments(), symbol->function, args)) return nullptr;
    if (!packVariadicExtras(*this, symbolId, *symbol, call, args)) return nullptr;
    std::optional<QZIRType> resultType;
    if (!callResultType(call, resultType)) return nullptr;
    return emitCall(symbolId, QZIRCallConv::standard(), args, resultType);
}

std::optional<uint64_t> QZIRLowering::implicitMethodSymbol(const std::string& calleeName) const {
    for (auto record = currentClassInfo; record; record = record->parent) {
        if (auto id = symbolIdForName(QZFormat("%@$%@", record->className, calleeName))) return id;
    }
    return std::nullopt;
}

QZIRValuePtr QZIRLowering::lowerImplicitMethodCall(const QZCallExprNode& call, uint64_t symbolId) {
    auto symbol = module->symbolForId(symbolId);
    std::vector<QZIRValuePtr> args;
    bool passesSelf = !symbol->attribute("static");
    if (passesSelf) args.push_back(currentSelf);
    if (!lowerArgumentsForFunction(call.arguments(), symbol->function, args, passesSelf ? 1 : 0)) return nullptr;
    // A variadic method reads its extras from the shared buffer, however it was called.
    if (!packVariadicExtras(*this, symbolId, *symbol, call, args)) return nullptr;
    std::optional<QZIRType> resultType;
    if (!callResultType(call, resultType)) return nullptr;
    // A bare call of an instance method is a call on self, dispatched as `self.m()` is: an
    // override in the object's class is the one that runs. A static method's self is the
    // class's static instance, which has no vtable: its calls stay direct.
    // An init handing on to another of its class calls that one directly, as `self.init()` does.
    if (passesSelf && !currentSelfIsStaticInstance && call.calleeName() != "init") {
        const auto slot = currentClassInfo->methodSlot.find(call.resolvedMangledName().value_or(call.calleeName()));
        if (currentClassInfo->needsVtable && slot != currentClassInfo->methodSlot.end()) {
            args.erase(args.begin());
            return emitVTblDispatch(currentSelf, slot->second, args, resultType);
        }
    }
    QZIRCallConv convention = symbol->attribute("cloaked")  ? QZIRCallConv::cloaked()
                              : symbol->attribute("banked") ? QZIRCallConv::banked()
                                                            : QZIRCallConv::standard();
    return emitCall(symbolId, convention, args, resultType);
}

QZIRValuePtr QZIRLowering::lowerIndirectCall(const QZCallExprNode& call) {
    QZIdentifierNode callee(call.calleeName(), call.location());
    callee.setBinding(call.calleeBinding());
    auto pointer = lowerIdentifier(callee);
    if (!pointer) return nullptr;
    std::vector<QZIRValuePtr> args;
    if (!lowerArgumentsToSourceTypes(call.arguments(), QZTypeAs<QZFunctionType>(call.calleeFunctionType()), args)) return nullptr;
    std::optional<QZIRType> resultType;
    if (!callResultType(call, resultType)) return nullptr;
    return emitCallIndirect(pointer, args, resultType);
}

std::optional<uint64_t> QZIRLowering::functionSymbolIdFor(const QZIdentifierNode& name) const {
    // An overloaded function's symbol carries its mangled name, made from its parameter types and
    // first result as the analysis mangles it; a name with one function keeps the written name.
    if (auto type = std::dynamic_pointer_cast<QZFunctionType>(name.resolvedType())) {
        const QZTypePtr firstResult = type->returnTypes().empty() ? nullptr : type->returnTypes().front();
        if (auto id = symbolIdForName(QZLabelGenerator::mangleName(name.identName(), type->paramTypes(), firstResult)))
            return id;
    }
    return symbolIdForName(name.identName());
}
