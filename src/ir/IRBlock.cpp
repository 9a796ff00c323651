/*
 * Keeps a block well formed while builders fill it: ordinary instructions collect in order until
 * one terminator closes the block, and each broken precondition is reported through QZ_REQUIRE_MSG
 * before the block is changed.
 */
#include "ir/IRBlock.h"

#include "common/AssertionFailure.h"
#include "common/Format.h"

namespace {
std::string nameForMessage(const std::optional<std::string>& name) { return name ? *name : "(null)"; }
}  // namespace

void QZIRBlock::appendInstruction(const QZIRInsnPtr& insn) {
    QZ_REQUIRE_MSG(insn != nullptr, "Invalid parameter not satisfying: insn != nil");
    QZ_REQUIRE_MSG(terminator_ == nullptr,
                   QZFormat("Cannot append instruction to block '%@' after terminator has been set",
                            nameForMessage(name_)));
    QZ_REQUIRE_MSG(!insn->isTerminator(), "Use -setTerminator: for terminator instructions, not -appendInstruction:");
    instructions_.push_back(insn);
}

void QZIRBlock::setTerminator(const QZIRInsnPtr& insn) {
    QZ_REQUIRE_MSG(insn != nullptr, "Invalid parameter not satisfying: terminatorInsn != nil");
    QZ_REQUIRE_MSG(insn->isTerminator(),
                   QZFormat("Instruction is not a terminator (opcode=%d)", static_cast<int>(insn->opcode())));
    QZ_REQUIRE_MSG(terminator_ == nullptr, QZFormat("Block '%@' already has a terminator", nameForMessage(name_)));
    terminator_ = insn;
}

// Reopens a closed block, so that appendInstruction and setTerminator accept it again. The flag is
// cleared too, since without a terminator nothing can follow one; the instructions already listed
// stay.
void QZIRBlock::resetTerminator() {
    terminator_.reset();
    hasInstructionAfterTerminator_ = false;
}

std::string QZIRBlock::description() const {
    std::string name = name_ ? *name_ : QZFormat("block_0x%llx", reinterpret_cast<uintptr_t>(this));
    // The terminator is not among the insns: a block "loop" with two phis, five instructions and a
    // terminator gives "loop: 2 phis, 5 insns, term=1".
    return QZFormat("%@: %lu phis, %lu insns, term=%d", name, phiNodes_.size(), instructions_.size(),
                    terminator_ ? 1 : 0);
}
