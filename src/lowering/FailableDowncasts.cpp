// A failable downcast, (Dog@?)a: the object when its class is the target class or one of its
// subclasses, null otherwise (and for a null object).
//
// An object's class is known at run time only by the vtable it points at, so the object's vtable
// is compared with the vtable of every class that is the target or descends from it. A null
// object is tested first, since it has no vtable to read, and so on arm64 is a sentinel made of a
// negative number (see emitObjectPresenceTest).
#include "common/Format.h"
#include "lowering/IRLowering.h"

namespace {

bool descendsFrom(const QZIRClassInfoPtr& info, const std::string& ancestor) {
    for (auto cls = info; cls; cls = cls->parent)
        if (cls->className == ancestor) return true;
    return false;
}

}  // namespace

QZIRValuePtr QZIRLowering::lowerFailableDowncast(const QZIRValuePtr& object, const QZIRClassInfoPtr& target,
                                                 const QZSourceLocation& location) {
    if (!target->needsVtable) {
        softFailLoweringAt(location, QZFormat("a failable cast to '%@@' needs the class to have a method that a "
                                              "subclass overrides, so that its objects can be told apart",
                                              target->className));
        return nullptr;
    }
    std::vector<QZIRClassInfoPtr> accepted;
    for (const auto& [name, info] : classesByName)
        if (info && info->needsVtable && descendsFrom(info, target->className)) accepted.push_back(info);
    return emitVtableMembershipCast(object, accepted, *target->selfPtrType, *target->selfPtrType);
}

QZIRValuePtr QZIRLowering::lowerFailableProtocolCast(const QZIRValuePtr& object, const std::string& protocol,
                                                     const QZIRType& resultType) {
    std::vector<QZIRClassInfoPtr> accepted;
    for (const auto& [name, info] : classesByName)
        if (info && info->needsVtable && QZIRClassListsProtocol(info, protocol)) accepted.push_back(info);
    // No class takes the protocol: nothing passes (the object was read all the same).
    if (accepted.empty()) return emitZeroOfType(resultType);
    // Any conforming class's layout reads the vtable word, which every class starts with.
    return emitVtableMembershipCast(object, accepted, resultType, *accepted.front()->selfPtrType);
}

QZIRValuePtr QZIRLowering::emitVtableMembershipCast(const QZIRValuePtr& object,
                                                    const std::vector<QZIRClassInfoPtr>& accepted,
                                                    const QZIRType& resultType, const QZIRType& classPointer) {
    const QZIRType vtablePointer = QZIRType::ptrToType(QZIRType::voidType(), 0);
    auto use = [](const QZIRValuePtr& v) { return QZIROperand::useWithValueId(v->valueId()); };
    auto null = emitZeroOfType(resultType);
    auto present = null ? emitObjectPresenceTest(object, emitZeroOfType(object->type())) : nullptr;
    if (!null || !present) return nullptr;

    size_t number = currentFunction->blocks().size();
    auto matchBlock = addNumberedBlock(number, "_downcast_match");
    auto joinBlock = addNumberedBlock(number, "_downcast_join");
    std::vector<std::pair<QZIRBlockPtr, QZIRValuePtr>> incoming{{currentBlock, null}};
    auto firstCheck = addNumberedBlock(number, "_downcast_check", "0");
    emitTerminator(QZIROpcode::CondBranch,
                   {use(present), QZIROperand::blockWithRef(firstCheck), QZIROperand::blockWithRef(joinBlock)});

    currentBlock = firstCheck;
    // The vtable word is read through the object's layout, whose first field is two bytes wide
    // on the 6502. A protocol or Object@ pointer has no layout of its own: seen as the target
    // class, its first field is that word (every class starts with it), not an address as wide
    // as a pointer whose last byte would be the object's first field.
    QZIRValuePtr typed = object;
    const auto& pointee = object->type().pointeeType();
    if (!pointee || !pointee->is(QZIRTypeKind::Agg)) typed = emitInsnOpcode(QZIROpcode::Bitcast, classPointer, {use(object)});
    if (!typed) return nullptr;
    auto slot = emitFieldAddr(typed, 0, QZIRType::ptrToType(vtablePointer, 0));
    auto vtable = slot ? emitLoad(slot, vtablePointer) : nullptr;
    if (!vtable) return nullptr;
    for (size_t i = 0; i < accepted.size(); ++i) {
        auto candidate = emitInsnOpcode(QZIROpcode::AddrOf, vtablePointer,
                                        {QZIROperand::symWithSymbolId(accepted[i]->vtableSymbolId)});
        if (!candidate) return nullptr;
        auto same = allocateValueOfType(QZIRType::boolType(), currentBlock);
        currentBlock->appendInstruction(QZIRMakeShared<QZIRInsn>(
            QZIROpcodeNumber(QZIROpcode::ICmp), same, std::vector<QZIROperand>{use(vtable), use(candidate)},
            static_cast<uint8_t>(QZIRICmpPredicate::EQ)));
        const bool last = i + 1 == accepted.size();
        auto next = last ? joinBlock : addNumberedBlock(number, "_downcast_check", std::to_string(i + 1));
        if (last) incoming.emplace_back(currentBlock, null);
        emitTerminator(QZIROpcode::CondBranch,
                       {use(same), QZIROperand::blockWithRef(matchBlock), QZIROperand::blockWithRef(next)});
        currentBlock = next;
    }
    if (accepted.empty()) {
        incoming.emplace_back(currentBlock, null);
        emitTerminator(QZIROpcode::Branch, {QZIROperand::blockWithRef(joinBlock)});
    }

    currentBlock = matchBlock;
    auto matched = emitInsnOpcode(QZIROpcode::Bitcast, resultType, {use(object)});
    if (!matched) return nullptr;
    incoming.emplace_back(matchBlock, matched);
    emitTerminator(QZIROpcode::Branch, {QZIROperand::blockWithRef(joinBlock)});

    currentBlock = joinBlock;
    return appendPhiInBlock(joinBlock, resultType, incoming);
}
