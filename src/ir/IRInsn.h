// QZIRInsn: one instruction. Opcode, optional SSA result, optional memory result (the next
// memory token), operands, and for calls a call convention, for compares a predicate.
// Instructions are compared and used as keys by identity.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ir/IRAllocation.h"
#include "ir/IRCallConv.h"
#include "ir/IROpcode.h"
#include "ir/IROperand.h"
#include "ir/IRSourcePoint.h"
#include "ir/IRValue.h"

class QZIRInsn {
public:
    QZIRInsn(uint16_t opcode, QZIRValuePtr result, std::vector<QZIROperand> operands,
             QZIRSourcePoint dbgLoc = {});
    QZIRInsn(uint16_t opcode, QZIRValuePtr result, std::vector<QZIROperand> operands, QZIRCallConv callConv,
             QZIRSourcePoint dbgLoc = {});
    QZIRInsn(uint16_t opcode, QZIRValuePtr result, std::vector<QZIROperand> operands, uint8_t predicate,
             QZIRSourcePoint dbgLoc = {});

    template <class... Args>
    static std::shared_ptr<QZIRInsn> make(QZIROpcode opcode, Args&&... args) {
        return QZIRMakeShared<QZIRInsn>(QZIROpcodeNumber(opcode), std::forward<Args>(args)...);
    }

    uint16_t opcode() const { return opcode_; }
    bool is(QZIROpcode op) const { return opcode_ == QZIROpcodeNumber(op); }
    bool isTerminator() const { return QZIROpcodeIsTerminator(opcode_); }

    const QZIRValuePtr& result() const { return result_; }
    const QZIRValuePtr& memoryResult() const { return memoryResult_; }
    void setMemoryResult(QZIRValuePtr value) { memoryResult_ = std::move(value); }

    const std::vector<QZIROperand>& operands() const { return operands_; }
    // Replaces the operand list as a whole: a loop header's phi is completed from its back edge
    // after the phi was made.
    void setOperands(std::vector<QZIROperand> operands) { operands_ = std::move(operands); }
    // In-place access for the text reader, which resolves names used above their definition.
    QZIROperand& mutableOperand(size_t index) { return operands_.at(index); }

    const std::optional<QZIRCallConv>& callConv() const { return callConv_; }
    void setCallConv(std::optional<QZIRCallConv> cc) { callConv_ = cc; }
    uint8_t predicate() const { return predicate_; }
    void setPredicate(uint8_t predicate) { predicate_ = predicate; }
    // Where the construct the instruction comes from was written, when a backend may refuse it
    // there (unknown otherwise, and for IR read from text).
    const QZIRSourcePoint& dbgLoc() const { return dbgLoc_; }
    void setDbgLoc(QZIRSourcePoint point) { dbgLoc_ = std::move(point); }

    // Debug text, not part of the IR text format.
    std::string description() const;

private:
    // The small fields first, sharing one word.
    uint16_t opcode_;
    uint8_t predicate_ = 0;
    std::optional<QZIRCallConv> callConv_;
    QZIRValuePtr result_;
    QZIRValuePtr memoryResult_;
    std::vector<QZIROperand> operands_;
    QZIRSourcePoint dbgLoc_;
};

using QZIRInsnPtr = std::shared_ptr<QZIRInsn>;
