/*
 * Builds instructions through one base constructor that the call and compare forms delegate to
 * before adding the convention or the predicate. An instruction built by the base form has no
 * convention and predicate 0; its memory result is set separately.
 */
#include "ir/IRInsn.h"

#include "common/Format.h"

QZIRInsn::QZIRInsn(uint16_t opcode, QZIRValuePtr result, std::vector<QZIROperand> operands,
                   QZIRSourcePoint dbgLoc)
    : opcode_(opcode), result_(std::move(result)), operands_(std::move(operands)), dbgLoc_(std::move(dbgLoc)) {}

QZIRInsn::QZIRInsn(uint16_t opcode, QZIRValuePtr result, std::vector<QZIROperand> operands, QZIRCallConv callConv,
                   QZIRSourcePoint dbgLoc)
    : QZIRInsn(opcode, std::move(result), std::move(operands), std::move(dbgLoc)) {
    // A delegating constructor may not initialise members itself, so the field is set here.
    callConv_ = callConv;
}

QZIRInsn::QZIRInsn(uint16_t opcode, QZIRValuePtr result, std::vector<QZIROperand> operands, uint8_t predicate,
                   QZIRSourcePoint dbgLoc)
    : QZIRInsn(opcode, std::move(result), std::move(operands), std::move(dbgLoc)) {
    predicate_ = predicate;
}

std::string QZIRInsn::description() const {
    return QZFormat("%@ op=%d (%lu ops)", result_ ? result_->description() : std::string("(void)"),
                    static_cast<int>(opcode_), operands_.size());
}
