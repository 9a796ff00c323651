// The emission kit: every lowering step builds IR through these few operations.
//
// Memory-token discipline: an instruction that touches memory takes the current token as its
// last operand and yields the next one, which becomes the current token. Tokens thus form one
// chain in emission order, across block boundaries; no phi is ever made for them. When an
// instruction has both a result and a memory result, the result is allocated first.
#include "common/AssertionFailure.h"
#include "lowering/IRLowering.h"

QZIRValuePtr QZIRLowering::allocateValueOfType(const QZIRType& type, const QZIRBlockPtr& block) {
    QZ_REQUIRE(currentFunction != nullptr);
    // The index the next appended instruction of the current block gets.
    uint64_t index = block == currentBlock && block ? block->instructions().size() : 0;
    return newValueIn(*currentFunction, type, block, index);
}

QZIRValuePtr QZIRLowering::newValueIn(QZIRFunction& function, const QZIRType& type, const QZIRBlockPtr& block,
                                      uint64_t index) {
    uint32_t id = function.allocateValueId();
    QZIRDefSitePtr site;
    if (!block) {
        if (!parameterDefSite) parameterDefSite = QZIRDefSite::parameterDef();
        site = parameterDefSite;
    } else if (lastDefSite && lastDefSite->insnIndex() == index && lastDefSiteBlock == block.get() &&
               !lastDefSite->isParameter()) {
        // The site's block is still alive at that address, so it is this very block.
        site = lastDefSite;
    } else {
        lastDefSite = QZIRDefSite::initWithBlock(block, index);
        lastDefSiteBlock = block.get();
        site = lastDefSite;
    }
    auto value = QZIRValue::initWithValueId(id, type, std::move(site));
    function.registerValue(value);
    return value;
}

QZIRValuePtr QZIRLowering::emitInsnOpcode(QZIROpcode opcode, const std::optional<QZIRType>& resultType,
                                          std::vector<QZIROperand> operands) {
    QZIRValuePtr result;
    if (resultType && !resultType->is(QZIRTypeKind::Void)) result = allocateValueOfType(*resultType, currentBlock);
    currentBlock->appendInstruction(QZIRInsn::make(opcode, result, std::move(operands)));
    return result;
}

void QZIRLowering::placeLastInsnAt(const QZSourceLocation& location) {
    QZ_REQUIRE(currentBlock && !currentBlock->instructions().empty());
    currentBlock->instructions().back()->setDbgLoc(irSourcePoint(location));
}

void QZIRLowering::emitTerminator(QZIROpcode opcode, std::vector<QZIROperand> operands) {
    currentBlock->setTerminator(QZIRInsn::make(opcode, nullptr, std::move(operands)));
}

namespace {

// Appends a memory-touching instruction whose last operand is the current token, and moves the
// token on to its memory result.
void appendWithMemory(QZIRLowering& lowering, const QZIRInsnPtr& insn) {
    insn->setMemoryResult(lowering.allocateValueOfType(QZIRType::memoryType(), lowering.currentBlock));
    lowering.currentBlock->appendInstruction(insn);
    lowering.memToken = insn->memoryResult();
}

}  // namespace

QZIRValuePtr QZIRLowering::emitLoad(const QZIRValuePtr& pointer, const QZIRType& pointeeType) {
    auto result = allocateValueOfType(pointeeType, currentBlock);
    auto insn = QZIRInsn::make(QZIROpcode::Load, result,
                               std::vector<QZIROperand>{QZIROperand::useWithValueId(pointer->valueId()),
                                                        QZIROperand::useWithValueId(memToken->valueId())});
    appendWithMemory(*this, insn);
    return result;
}

void QZIRLowering::emitStore(const QZIRValuePtr& pointer, const QZIRValuePtr& value) {
    consumeOwnedTemp(value);
    auto insn = QZIRInsn::make(QZIROpcode::Store, nullptr,
                               std::vector<QZIROperand>{QZIROperand::useWithValueId(pointer->valueId()),
                                                        QZIROperand::useWithValueId(value->valueId()),
                                                        QZIROperand::useWithValueId(memToken->valueId())});
    appendWithMemory(*this, insn);
}

QZIRValuePtr QZIRLowering::emitFieldAddr(const QZIRValuePtr& base, uint64_t fieldIndex, const QZIRType& resultType) {
    return emitInsnOpcode(QZIROpcode::FieldAddr, resultType,
                          {QZIROperand::useWithValueId(base->valueId()),
                           QZIROperand::immIWithType(QZIRType::u8Type(), static_cast<int64_t>(fieldIndex))});
}

QZIRValuePtr QZIRLowering::emitU16Const(uint32_t value) {
    return emitInsnOpcode(QZIROpcode::Const, QZIRType::u16Type(),
                          {QZIROperand::immIWithType(QZIRType::u16Type(), static_cast<int64_t>(value))});
}

QZIRValuePtr QZIRLowering::emitZeroOfType(const QZIRType& type) {
    if (type.is(QZIRTypeKind::Ptr)) {
        auto zero = emitU16Const(0);
        return emitInsnOpcode(QZIROpcode::IntToPtr, type, {QZIROperand::useWithValueId(zero->valueId())});
    }
    return emitInsnOpcode(QZIROpcode::Const, type, {QZIROperand::immIWithType(type, 0)});
}

namespace {

QZIRLowering::CallTraits callTraitsFromAttributes(const QZIRSymbol& symbol) {
    return {symbol.attribute("cloaked"), symbol.attribute("banked"), symbol.attribute("variadic")};
}

}  // namespace

uint64_t QZIRLowering::addSymbol(const QZIRSymbolPtr& symbol) {
    uint64_t id = module->addSymbol(symbol);
    symbolIdsByName.tryEmplace(symbol->name, id);
    if (callTraitsById.size() <= id) callTraitsById.resize(id + 1);
    callTraitsById[id] = callTraitsFromAttributes(*symbol);
    return id;
}

QZIRLowering::CallTraits QZIRLowering::callTraitsOf(uint64_t symbolId) const {
    // A symbol the module got some other way is read where it stands.
    if (symbolId < callTraitsById.size() && callTraitsById[symbolId]) return *callTraitsById[symbolId];
    const QZIRSymbol* symbol = symbolAt(symbolId);
    return symbol ? callTraitsFromAttributes(*symbol) : CallTraits{};
}

std::optional<uint64_t> QZIRLowering::symbolIdForName(const std::string& name) const {
    const uint64_t* id = symbolIdsByName.find(name);
    if (!id) return std::nullopt;
    return *id;
}

uint64_t QZIRLowering::runtimeHelperSymbolNamed(const std::string& name) {
    if (auto id = symbolIdForName(name)) return *id;
    auto symbol = QZIRSymbol::runtimeHelperWithName(name, std::make_shared<QZIRClobberSet>(std::vector<std::string>{}),
                                                    true, false);
    symbol->attributes = {{"banked", false}, {"cloaked", false}, {"variadic", false}};
    return addSymbol(symbol);
}
