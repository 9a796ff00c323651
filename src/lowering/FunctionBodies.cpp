// The per-function driver: every body (free function, method, synthesised dealloc) is lowered
// into its pre-declared IR function here, and replaced by a stub when some construct in it could
// not be translated.
//
// Parameters take the value ids 0..n-1 in order and the memory token the id n, so the values a
// body makes start after them.
#include "lowering/IRLowering.h"

// Lowers one function at a time into an IR function that already exists, sharing the lowering
// object's per-function state. A declaration without a body, or one with no symbol or IR function,
// is passed over. Otherwise the body goes to `_lowerCallable`, which clears the state left by the
// previous function, binds parameters, sets up the receiver, lowers the statements and closes the
// last open block. If lowering raised `aborted`, `abandonCurrentFunction` replaces the whole body
// with a stub that returns zero; it must run before `resetFunctionState`, which drops the current
// function it works on.
void QZIRLowering::lowerFunction(const QZFunctionDeclNode& decl, std::optional<uint64_t> preScanned) {
    if (!decl.body()) return;
    auto symbolId = preScanned ? preScanned : symbolIdForName(decl.symbolName());
    if (!symbolId) return;
    auto function = symbolAt(*symbolId)->function;
    if (!function) return;
    std::vector<std::string> paramNames;
    paramNames.reserve(decl.parameters().size());
    std::vector<QZTypePtr> paramTypes;
    for (const auto& param : decl.parameters()) {
        paramNames.push_back(param->paramName());
        paramTypes.push_back(param->paramType());
    }
    // No receiver name is passed, so none of a free function's parameters is bound as self.
    _lowerCallable(function, decl.location(), paramNames, decl.body(), std::nullopt, paramTypes);
}

// `paramNames` leaves out the memory token, so the function's own parameter types run past it.
// `preBoundSelf` names the parameter that serves as receiver, and `paramSourceTypes` may be
// shorter than `paramNames`, since a receiver has no source type.
void QZIRLowering::_lowerCallable(const QZIRFunctionPtr& function, const QZSourceLocation& declaredAt,
                                  const std::vector<std::string>& paramNames,
                                  const QZNodeRef<QZBlockNode>& body,
                                  const std::optional<std::string>& preBoundSelf,
                                  const std::vector<QZTypePtr>& paramSourceTypes) {
    // A second body under a name whose function is already lowered (a duplicate definition, in
    // a program the analysis rejected) has no function of its own.
    if (function->entryBlock()->terminator()) return;
    module->addFunction(function);
    function->setDeclaration(irSourcePoint(declaredAt));
    currentFunction = function;
    locals.clear();
    strongLocals.clear();
    strongArrayLocals.clear();
    countedAggregateLocals.clear();
    ownedTemps.clear();
    ownedAggregateTypes.clear();
    arcScopeStack.clear();
    loopStack.clear();
    pinnedLocals.clear();
    resultSlots.clear();
    valueClassLocals.clear();
    blockOrder.clear();
    // The flag outlives an abandoned function, so without this the next one would be turned into a
    // stub too.
    aborted = false;

    QZIRValuePtr receiver;
    const auto& paramTypes = function->paramTypes();
    for (size_t i = 0; i < paramTypes.size(); ++i) {
        auto value = newValueIn(*function, paramTypes[i], nullptr, 0);
        if (i >= paramNames.size()) {
            // The type past the last name is the memory token: with names a and b, index 2 lands
            // here. It gets no entry in `locals`, so source code cannot name it.
            memToken = value;
            continue;
        }
        locals[paramNames[i]] = value;
        if (preBoundSelf && *preBoundSelf == paramNames[i]) receiver = value;
        // An aggregate parameter is also recorded as pinned, under the value id it arrived with.
        if (paramTypes[i].is(QZIRTypeKind::Agg)) {
            pinnedLocals[paramNames[i]] = QZIRPinnedLocal::initWithName(paramNames[i], paramTypes[i], 0, value->valueId());
        }
    }
    if (body) preScanAddressTakenLocalsIn(*body, function);
    currentSelf = receiver;
    currentSelfIsStaticInstance = false;
    currentBlock = function->entryBlock();
    for (size_t i = 0; i < function->blocks().size(); ++i) blockOrder.assign(function->blocks()[i].get(), i);

    // A static method works on the class's static instance.
    if (staticSelfClassName && currentClassInfo) {
        // The address is an emitted instruction, so this has to come after `currentBlock` is set
        // to the entry block.
        uint64_t instance = staticDataSymbolForClass(*currentClassInfo);
        currentSelf = emitInsnOpcode(QZIROpcode::AddrOf, currentClassInfo->selfPtrType,
                                     {QZIROperand::symWithSymbolId(instance)});
        currentSelfIsStaticInstance = true;
    }
    currentRetainedSelf = nullptr;
    deallocSuperClass = nullptr;
    // A static instance is never retained here. `currentRetainedSelf` stays null unless this
    // retain was emitted.
    if (pendingRetainSelf && currentSelf && !staticSelfClassName) {
        emitRetain(currentSelf);
        currentRetainedSelf = currentSelf;
    }
    // The request covers one function only, so it is dropped even when no retain was emitted;
    // otherwise it would carry over to the next body.
    pendingRetainSelf = false;
    // The source types follow the receiver, when there is one.
    if (!paramSourceTypes.empty()) {
        // Skips leading names that have no source type: three names with two source types give 1,
        // so pairing starts at the second name. Equal counts give 0, and the comparison keeps the
        // unsigned subtraction from wrapping.
        size_t first = paramNames.size() > paramSourceTypes.size() ? paramNames.size() - paramSourceTypes.size() : 0;
        const std::vector<std::string> sourceNames(paramNames.begin() + static_cast<std::ptrdiff_t>(first),
                                                   paramNames.end());
        adoptCountedAggregateParameters(sourceNames, paramSourceTypes);
        adoptWeakPlaceParameters(sourceNames, paramSourceTypes);
        adoptStoredStrongParameters(body, sourceNames, paramSourceTypes);
    }
    startTrackingSuperDealloc();
    // An init that leaves its ancestor's init out runs it first.
    if (chainInitAtEntry && currentSelf) emitChainCall(*chainInitAtEntry);

    lowerStatement(body);

    // Control that falls off the end of a void body returns here, after the dealloc chain and the
    // releases, which must come before the terminator. In a function with a result, that same end
    // is marked unreachable instead.
    if (aborted) {
        abandonCurrentFunction();
    } else if (!currentBlock->terminator() && function->returnType().is(QZIRTypeKind::Void)) {
        emitSuppliedDeallocChain();
        releaseStrongLocalsAlongReturnExcept({});
        emitTerminator(QZIROpcode::Return, {QZIROperand::useWithValueId(memToken->valueId())});
    } else if (!currentBlock->terminator()) {
        emitTerminator(QZIROpcode::Unreachable, {});
    }
    // A stub has only its entry block, so there is nothing to prune after an abort.
    if (!aborted) removeUnreachableBlocks();
    resetFunctionState();
}

// Runs after finished and abandoned bodies alike, so no value or block of this function is still
// current when the next one starts.
void QZIRLowering::resetFunctionState() {
    currentFunction = nullptr;
    currentBlock = nullptr;
    locals.clear();
    memToken = nullptr;
    currentSelf = nullptr;
    strongLocals.clear();
    countedAggregateLocals.clear();
    arcScopeStack.clear();
    loopStack.clear();
    pinnedLocals.clear();
    resultSlots.clear();
    valueClassLocals.clear();
    blockOrder.clear();
}

void QZIRLowering::abandonCurrentFunction() {
    auto function = currentFunction;
    if (!function) return;
    auto entry = function->entryBlock();
    // The entry block is emptied, not replaced. The parameter values belong to the function and
    // survive, so the memory token can still be looked up below.
    entry->phiNodes().clear();
    entry->instructions().clear();
    entry->resetTerminator();

    QZIRValuePtr memory;
    const auto& params = function->paramTypes();
    if (!params.empty() && params.back().is(QZIRTypeKind::Mem)) {
        // Parameter ids follow parameter order, so the trailing token's id is the count less one:
        // two parameters and the token make three types, and the token is id 2.
        memory = function->valueForId(static_cast<uint32_t>(params.size() - 1));
    }

    std::vector<QZIROperand> operands;
    const QZIRType& returnType = function->returnType();
    if (!returnType.is(QZIRTypeKind::Void)) {
        auto result = QZIRValue::initWithValueId(function->allocateValueId(), returnType,
                                                 QZIRDefSite::initWithBlock(entry, 0));
        function->registerValue(result);
        // A null pointer takes two instructions, a u16 zero and its conversion. The zero is
        // appended first because the conversion uses it, although its id is the higher of the two.
        if (returnType.is(QZIRTypeKind::Ptr)) {
            auto zero = QZIRValue::initWithValueId(function->allocateValueId(), QZIRType::u16Type(),
                                                   QZIRDefSite::initWithBlock(entry, 0));
            function->registerValue(zero);
            entry->appendInstruction(QZIRInsn::make(
                QZIROpcode::Const, zero, std::vector<QZIROperand>{QZIROperand::immIWithType(QZIRType::u16Type(), 0)}));
            entry->appendInstruction(QZIRInsn::make(QZIROpcode::IntToPtr, result,
                                                    std::vector<QZIROperand>{QZIROperand::useWithValueId(zero->valueId())}));
        } else {
            entry->appendInstruction(QZIRInsn::make(QZIROpcode::Const, result,
                                                    std::vector<QZIROperand>{QZIROperand::immIWithType(returnType, 0)}));
        }
        operands.push_back(QZIROperand::useWithValueId(result->valueId()));
    }
    // The result, if there is one, comes before the memory token; a void stub returns the token
    // alone.
    if (memory) operands.push_back(QZIROperand::useWithValueId(memory->valueId()));
    // This terminator also marks the function as lowered, so a duplicate definition arriving later
    // leaves the stub in place.
    entry->setTerminator(QZIRInsn::make(QZIROpcode::Return, nullptr, std::move(operands)));
    while (function->blocks().size() > 1) function->blocks().pop_back();
}
