// QZIRBlock: a basic block of phis, ordinary instructions and one terminator.
//
// Builders go through appendInstruction and setTerminator, which refuse the misuse that would
// break a block (an instruction after the terminator, a second terminator). The text reader keeps
// whatever its text holds and appends to the lists directly, marking such a block so that the
// verifier can report it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ir/IRAllocation.h"
#include "ir/IRInsn.h"

class QZIRBlock {
public:
    QZIRBlock() = default;
    static std::shared_ptr<QZIRBlock> init() { return QZIRMakeShared<QZIRBlock>(); }
    static std::shared_ptr<QZIRBlock> named(const std::string& name) {
        auto b = QZIRMakeShared<QZIRBlock>();
        b->setName(name);
        return b;
    }

    const std::optional<std::string>& name() const { return name_; }
    void setName(std::optional<std::string> name) { name_ = std::move(name); }

    std::vector<QZIRInsnPtr>& phiNodes() { return phiNodes_; }
    const std::vector<QZIRInsnPtr>& phiNodes() const { return phiNodes_; }
    std::vector<QZIRInsnPtr>& instructions() { return instructions_; }
    const std::vector<QZIRInsnPtr>& instructions() const { return instructions_; }
    const QZIRInsnPtr& terminator() const { return terminator_; }

    void appendInstruction(const QZIRInsnPtr& insn);
    void setTerminator(const QZIRInsnPtr& insn);
    void resetTerminator();

    bool hasInstructionAfterTerminator() const { return hasInstructionAfterTerminator_; }
    void setHasInstructionAfterTerminator(bool flag) { hasInstructionAfterTerminator_ = flag; }

    size_t insnCount() const { return phiNodes_.size() + instructions_.size() + (terminator_ ? 1 : 0); }

    // Debug text, not part of the IR text format.
    std::string description() const;

private:
    std::optional<std::string> name_;
    std::vector<QZIRInsnPtr> phiNodes_;
    std::vector<QZIRInsnPtr> instructions_;
    QZIRInsnPtr terminator_;
    bool hasInstructionAfterTerminator_ = false;
};

using QZIRBlockPtr = std::shared_ptr<QZIRBlock>;
