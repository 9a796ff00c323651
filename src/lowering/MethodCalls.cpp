// Method calls: super calls, class-method calls, instance calls (dispatched through the vtable
// when the method has a slot and the class carries a vtable) and calls on protocol receivers.
//
// Slots are looked up by the method's symbol part, its mangled name when it is overloaded: two
// overloads have two slots, and a plain-name lookup would send both through one of them.
#include "common/Format.h"
#include "frontend/PointerType.h"
#include "lowering/IRLowering.h"
#include "sema/BuiltinClone.h"

void QZIRLowering::adjustArgumentsToCallee(std::vector<QZIRValuePtr>& args, const QZNodeList& arguments,
                                           const QZIRFunctionPtr& callee, size_t offset) {
    if (!callee) return;
    const auto& params = callee->paramTypes();
    for (size_t i = 0; i < args.size() && i < arguments.size(); ++i) {
        size_t p = i + offset;
        // The last parameter is the memory token.
        if (p + 1 >= params.size()) break;
        // Floats pass unchanged to their F32 parameter: the conversion compares IR widths there.
        auto converted = convertArgumentToParameter(args[i], arguments[i]->resolvedType(), params[p]);
        if (converted) args[i] = converted;
    }
}

std::shared_ptr<QZFunctionType> QZIRLowering::protocolMethodType(const std::string& protocolName,
                                                                 const std::string& methodPart,
                                                                 size_t argumentCount) const {
    auto protocol = protocolDeclsByName.find(protocolName);
    if (protocol == protocolDeclsByName.end()) return nullptr;
    for (const auto& method : protocol->second->methods()) {
        if (method->symbolName() != methodPart && method->methodName() != methodPart) continue;
        if (method->parameters().size() != argumentCount) continue;
        std::vector<QZTypePtr> params;
        for (const auto& param : method->parameters()) params.push_back(param->paramType());
        return QZFunctionType::functionWithReturnTypes(method->returnTypes(), std::move(params), method->isVarArgs());
    }
    return nullptr;
}

QZIRValuePtr QZIRLowering::lowerMethodCallExpr(const QZMethodCallExprNode& node, std::vector<QZTypePtr>* allValueTypes) {
    if (QZIsBuiltinClone(&node)) return lowerBuiltinClone(node);
    const std::string methodPart = node.resolvedMangledName() ? *node.resolvedMangledName() : node.methodName();
    auto lowerArguments = [&](std::vector<QZIRValuePtr>& out) {
        for (const auto& argument : node.arguments()) {
            auto value = lowerCallArgument(argument);
            if (!value) return false;
            out.push_back(value);
        }
        return true;
    };
    std::optional<QZIRType> resultType;
    // A caller that takes every value of a method of several results (a call written as a
    // statement) gets the group of them, as the method's body returns it; any other use of the
    // call sees its first value.
    auto takeAllValues = [&](const std::vector<QZTypePtr>& declared, const std::optional<QZIRType>& group) {
        if (!allValueTypes || declared.size() < 2 || !group || !group->is(QZIRTypeKind::Agg)) return;
        resultType = group;
        *allValueTypes = declared;
    };
    auto takeCalleeValues = [&](const QZIRSymbol& symbol) {
        if (!symbol.function) return;
        auto declared = tupleReturnTypesByName.find(symbol.function->name());
        if (declared != tupleReturnTypesByName.end())
            takeAllValues(declared->second, symbol.function->returnType());
    };
    auto takeResultType = [&]() {
        const auto& type = node.resolvedType();
        if (!type || type->isVoid()) return true;
        resultType = irTypeForASTType(type, node.location());
        return resultType.has_value();
    };
    // The arguments the callee receives: adjusted to its parameters, the extras of a variadic
    // callee moved into the argument buffer.
    auto prepareArguments = [&](std::vector<QZIRValuePtr>& args, const QZIRSymbol& symbol, bool passesSelf) {
        adjustArgumentsToCallee(args, node.arguments(), symbol.function, passesSelf ? 1 : 0);
        if (!symbol.attribute("variadic") || !symbol.function) return true;
        int64_t fixed = static_cast<int64_t>(symbol.function->paramTypes().size()) - 1 - (passesSelf ? 1 : 0);
        auto packed = packVarargsFrom(args, static_cast<uint64_t>(std::max<int64_t>(fixed, 0)), node.location());
        if (!packed) return false;
        args = std::move(*packed);
        return true;
    };

    auto superReceiver = QZNodeCast<QZIdentifierNode>(node.receiver());
    if (superReceiver && superReceiver->identName() == "super") {
        if (!currentSelf) {
            softFailLoweringAt(node.location(), "lowering: 'super' outside of class method");
            return nullptr;
        }
        if (!node.resolvedClassName()) {
            softFailLoweringAt(node.location(), "lowering: super call without resolved class name");
            return nullptr;
        }
        const std::string& className = *node.resolvedClassName();
        if (!classesByName.count(className)) {
            softFailLoweringAt(node.location(), QZFormat("lowering: unknown class '%@' for super call", className));
            return nullptr;
        }
        std::vector<QZIRValuePtr> args;
        if (!lowerArguments(args) || !takeResultType()) return nullptr;
        auto symbolId = symbolIdForName(QZFormat("%@$%@", className, methodPart));
        if (!symbolId) {
            softFailLoweringAt(node.location(),
                               QZFormat("lowering: super method '%@' not found in '%@'", node.methodName(), className));
            return nullptr;
        }
        auto symbol = module->symbolForId(*symbolId);
        takeCalleeValues(*symbol);
        if (!prepareArguments(args, *symbol, true)) return nullptr;
        args.insert(args.begin(), currentSelf);
        auto result = emitCall(*symbolId, QZIRCallConv::standard(), args, resultType);
        // The ancestor's dealloc releases its own instance variables; the returns that follow
        // must not release them a second time.
        if (node.methodName() == "dealloc" && isDeallocFunction(*currentFunction)) {
            deallocSuperClass = classesByName[className];
            noteSuperDeallocCalled();
        }
        return result;
    }

    const QZTypePtr receiverType = node.receiver() ? node.receiver()->resolvedType() : nullptr;
    auto pointer = std::dynamic_pointer_cast<QZPointerType>(receiverType);
    // Only the class's own name makes a class-method call: every other receiver of a class value
    // type is an object (a stack instance, an instance parameter, an element of an array of
    // instances, a clone, a cast of one or an instance assignment), and the method runs on it.
    auto receiverElement = QZNodeCast<QZSubscriptExprNode>(node.receiver());
    bool classMethodCall = receiverType && receiverType->kind() == QZTypeKind::Class && !pointer &&
                           receiverNamesClass(node.receiver());
    QZTypePtr classType = pointer ? pointer->pointeeType() : receiverType;
    if (!classType || classType->kind() != QZTypeKind::Class) {
        softFailLoweringAt(node.location(), "lowering: method call on non-class receiver");
        return nullptr;
    }
    auto found = classesByName.find(classType->displayName());
    if (found == classesByName.end()) {
        // A protocol receiver: dispatched by the slot the analysis recorded.
        if (classMethodCall || !node.resolvedVirtualSlot()) {
            softFailLoweringAt(node.location(),
                               QZFormat("lowering: unknown class '%@' for method call", classType->displayName()));
            return nullptr;
        }
        auto receiver = lowerExpression(node.receiver());
        if (!receiver) return nullptr;
        holdReceiverForCall(node.receiver(), receiver);
        std::vector<QZIRValuePtr> args;
        auto signature = protocolMethodType(classType->displayName(), methodPart, node.arguments().size());
        if (!lowerArgumentsToSourceTypes(node.arguments(), signature, args) || !takeResultType()) return nullptr;
        if (signature && signature->returnTypes().size() >= 2) {
            if (auto layout = layoutForTupleReturnTypes(signature->returnTypes()))
                takeAllValues(signature->returnTypes(), QZIRType::aggWithLayout(layout));
        }
        emitNullReceiverStop(receiver, QZFormat("%@.%@", classType->displayName(), node.methodName()));
        return emitVTblDispatch(receiver, static_cast<uint64_t>(*node.resolvedVirtualSlot()), args, resultType);
    }
    const QZIRClassInfoPtr& record = found->second;

    std::string className = node.resolvedClassName() ? *node.resolvedClassName() : record->className;
    auto symbolId = symbolIdForName(QZFormat("%@$%@", className, methodPart));
    QZIRClassInfoPtr owner = classesByName.count(className) ? classesByName[className] : record;
    for (auto ancestor = record->parent; !symbolId && ancestor; ancestor = ancestor->parent) {
        symbolId = symbolIdForName(QZFormat("%@$%@", ancestor->className, methodPart));
        owner = ancestor;
    }
    if (!symbolId) {
        softFailLoweringAt(node.location(),
                           QZFormat("lowering: method '%@.%@' not found", record->className, node.methodName()));
        return nullptr;
    }

    if (receiverElement && isClassInstanceElement(*receiverElement)) {
        if (auto escape = instanceSelfEscape(record->className, record->className, methodPart)) {
            softFailLoweringAt(node.location(),
                               QZFormat("lowering: '%@' cannot run on an instance inside an array of class instances "
                                        "('new %@[n]'): %@; such an instance cannot be held alone",
                                        node.methodName(), record->className, *escape));
            return nullptr;
        }
    }
    // An init is a direct call of the init the analysis chose: one reached through the object's
    // class would run a subclass's init of the same parameters in the middle of construction.
    bool hasSlot = false;
    uint64_t slot = 0;
    if (node.resolvedVirtualSlot()) {
        hasSlot = true;
        slot = static_cast<uint64_t>(*node.resolvedVirtualSlot());
    } else if (auto entry = record->methodSlot.find(methodPart); entry != record->methodSlot.end()) {
        hasSlot = true;
        slot = entry->second;
    }
    if (node.methodName() == "init") hasSlot = false;
    auto symbol = module->symbolForId(*symbolId);
    // A class-method call passes no receiver. The static method works on the static instance of
    // the class that declares it, so that class's instance is the one initialised first.
    QZIRValuePtr receiver;
    if (classMethodCall) {
        emitStaticInitGuardForClass(*owner);
    } else {
        receiver = lowerExpression(node.receiver());
        if (!receiver) return nullptr;
        // Held before the arguments run: they may drop the receiver's holder too.
        const bool dispatched = hasSlot && record->needsVtable;
        if (!symbol->attribute("static") && (dispatched || !argumentsOnlyRead(node.arguments()) ||
                                             !calleeHoldsItsReceiver(owner->className, methodPart)))
            holdReceiverForCall(node.receiver(), receiver);
    }
    std::vector<QZIRValuePtr> args;
    if (!lowerArguments(args) || !takeResultType()) return nullptr;
    // A dispatched call reaches an override, whose results are the ones declared here.
    takeCalleeValues(*symbol);

    // A static method called through an object is a direct call with no object, as on the class
    // name: the receiver was evaluated above only for what it does, and no slot takes part.
    if (!classMethodCall && symbol->attribute("static")) {
        classMethodCall = true;
        auto owner = classesByName.find(className);
        emitStaticInitGuardForClass(owner != classesByName.end() ? *owner->second : *record);
    }
    if (!prepareArguments(args, *symbol, !classMethodCall)) return nullptr;
    if (!classMethodCall && hasSlot && record->needsVtable) {
        emitNullReceiverStop(receiver, QZFormat("%@.%@", record->className, node.methodName()));
        return emitVTblDispatch(receiver, slot, args, resultType);
    }
    if (!classMethodCall) args.insert(args.begin(), receiver);
    return emitCall(*symbolId, QZIRCallConv::standard(), args, resultType);
}
