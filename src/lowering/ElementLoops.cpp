// A walk over the elements of a fixed-size array that does the same to each (release it, zero
// it): a few elements are written out one by one, more run through a loop of one body, so the
// code stays the same size whatever the count (written out, a release of 200 elements alone
// took some 40 KB of 6502 code).
#include "lowering/IRLowering.h"

namespace {

// Up to this many elements the walk is written out: a loop would cost more than it saves.
constexpr uint64_t kElementsWrittenOut = 4;

}  // namespace

void QZIRLowering::emitForEachElementIndex(uint64_t count, bool lastFirst, const ElementIndexVisitor& perIndex) {
    if (count <= kElementsWrittenOut) {
        for (uint64_t step = 0; step < count; ++step) {
            const auto index = static_cast<uint32_t>(lastFirst ? count - 1 - step : step);
            perIndex([&] { return emitU16Const(index); });
        }
        return;
    }
    emitIndexLoop([&] { return emitU16Const(static_cast<uint32_t>(count)); }, lastFirst ? std::optional<uint32_t>(static_cast<uint32_t>(count - 1)) : std::nullopt, perIndex);
}

void QZIRLowering::emitForEachIndexBelow(const QZIRValuePtr& end, const ElementIndexVisitor& perIndex) {
    emitIndexLoop([&] { return end; }, std::nullopt, perIndex);
}

void QZIRLowering::emitIndexLoop(const std::function<QZIRValuePtr()>& makeEnd, std::optional<uint32_t> lastIndex,
                                 const ElementIndexVisitor& perIndex) {
    // A counter from 0 up to end; the index is the counter, or lastIndex - counter last first.
    const size_t number = currentFunction->blocks().size();
    auto header = addNumberedBlock(number, "_elements", "_header");
    auto body = addNumberedBlock(number, "_elements", "_body");
    auto exit = addNumberedBlock(number, "_elements", "_exit");
    auto start = emitU16Const(0);
    auto end = makeEnd();
    auto preLoop = currentBlock;
    emitTerminator(QZIROpcode::Branch, {QZIROperand::blockWithRef(header)});

    currentBlock = header;
    auto counter = newValueIn(*currentFunction, QZIRType::u16Type(), header, 0);
    auto phi = QZIRInsn::make(QZIROpcode::Phi, counter, std::vector<QZIROperand>{});
    header->phiNodes().push_back(phi);
    auto below = allocateValueOfType(QZIRType::boolType(), header);
    header->appendInstruction(QZIRInsn::make(QZIROpcode::ICmp, below,
                                             std::vector<QZIROperand>{QZIROperand::useWithValueId(counter->valueId()),
                                                                      QZIROperand::useWithValueId(end->valueId())},
                                             static_cast<uint8_t>(QZIRICmpPredicate::ULT)));
    emitTerminator(QZIROpcode::CondBranch, {QZIROperand::useWithValueId(below->valueId()),
                                            QZIROperand::blockWithRef(body), QZIROperand::blockWithRef(exit)});

    currentBlock = body;
    QZIRValuePtr index = counter;
    if (lastIndex) {
        auto last = emitU16Const(*lastIndex);
        index = emitInsnOpcode(QZIROpcode::Sub, QZIRType::u16Type(),
                               {QZIROperand::useWithValueId(last->valueId()), QZIROperand::useWithValueId(counter->valueId())});
    }
    perIndex([&] { return index; });
    auto one = emitU16Const(1);
    auto next = emitInsnOpcode(QZIROpcode::Add, QZIRType::u16Type(),
                               {QZIROperand::useWithValueId(counter->valueId()), QZIROperand::useWithValueId(one->valueId())});
    auto latch = currentBlock;
    emitTerminator(QZIROpcode::Branch, {QZIROperand::blockWithRef(header)});
    phi->setOperands(phiOperandsInBlockOrder({{preLoop, start}, {latch, next}}));
    currentBlock = exit;
}
