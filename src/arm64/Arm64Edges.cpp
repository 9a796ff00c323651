// Phi copies on a control-flow edge. The phis of a block take their incoming values all at once:
// when one copy would overwrite a value that a later copy of the same edge still reads (a swap
// in a loop), every incoming value is first staged below sp and only then stored into the phi
// results. Copies move the whole value: 8 bytes for pointers and doubles, the whole aggregate.
#include <unordered_set>
#include <vector>

#include "arm64/Arm64Backend.h"
#include "common/Format.h"

namespace {

struct PhiCopy {
    uint32_t dest;
    QZIROperand source;
    QZIRType type;
};

// The incoming operand of the phi for the edge from `from`: the first (block, value) pair that
// names it.
const QZIROperand* incomingFrom(const QZIRInsn& phi, const QZIRBlock& from) {
    const auto& ops = phi.operands();
    for (size_t i = 0; i + 1 < ops.size(); i += 2)
        if (ops[i].kind == QZIROperandKind::Block && ops[i].block().get() == &from) return &ops[i + 1];
    return nullptr;
}

std::vector<PhiCopy> copiesOfEdge(const QZIRBlock& from, const QZIRBlock& to) {
    std::vector<PhiCopy> copies;
    for (const auto& phi : to.phiNodes()) {
        if (!phi->is(QZIROpcode::Phi) || !phi->result()) continue;
        if (const auto* source = incomingFrom(*phi, from))
            copies.push_back({phi->result()->valueId(), *source, phi->result()->type()});
    }
    return copies;
}

// Whether copying in order would let a copy read a phi result already overwritten on this edge.
bool needsStaging(const std::vector<PhiCopy>& copies) {
    std::unordered_set<uint32_t> written;
    for (const auto& copy : copies) {
        if (copy.source.isUse() && written.count(copy.source.valueId)) return true;
        written.insert(copy.dest);
    }
    return false;
}

bool isWide(const QZIRType& type) {
    return type.is(QZIRTypeKind::Ptr) || type.is(QZIRTypeKind::Mem) || type.is(QZIRTypeKind::F64);
}

uint64_t stagedSize(const PhiCopy& copy) {
    if (!copy.type.is(QZIRTypeKind::Agg)) return 8;
    return (QZArm64Backend::arm64FieldWidth(copy.type) + 7) / 8 * 8;
}

// Moves the copy's value to [base, #offset]: its slot when base is sp and offset its slot offset.
void moveInto(const PhiCopy& copy, const std::string& base, uint64_t offset, QZArm64FnCtx& ctx) {
    if (copy.type.is(QZIRTypeKind::Agg)) {
        if (!copy.source.isUse()) {
            QZArm64Backend::materialiseOperand(copy.source, "x16", ctx);  // says what it cannot move
            return;
        }
        QZArm64Backend::copyBytes("sp", QZArm64Backend::slotOffsetForValue(copy.source.valueId, ctx), base, offset,
                                  QZArm64Backend::arm64FieldWidth(copy.type), ctx);
        return;
    }
    const std::string reg = isWide(copy.type) ? "x16" : "w16";
    QZArm64Backend::materialiseOperandAs(copy.source, reg, copy.type, ctx);
    // A slot holds narrow integers in their canonical form; an immediate may lie outside it.
    if (!copy.source.isUse() && reg == "w16") QZArm64Backend::canonicaliseReg(reg, copy.type, ctx);
    ctx.line(QZFormat("    str %@, %@", reg, QZArm64Backend::memOperand(base, offset, ctx)));
}

}  // namespace

bool QZArm64Backend::edgeHasPhiCopies(const QZIRBlock& from, const QZIRBlock& to) {
    return !copiesOfEdge(from, to).empty();
}

void QZArm64Backend::emitPhiCopiesFrom(const QZIRBlock& from, const QZIRBlock& to, QZArm64FnCtx& ctx) {
    const auto copies = copiesOfEdge(from, to);
    if (!needsStaging(copies)) {
        for (const auto& copy : copies) moveInto(copy, "sp", slotOffsetForValue(copy.dest, ctx), ctx);
        return;
    }
    std::vector<uint64_t> stageOffsets;
    uint64_t area = 0;
    for (const auto& copy : copies) {
        stageOffsets.push_back(area);
        area += stagedSize(copy);
    }
    area = (area + 15) / 16 * 16;
    emitSpAdjust(-static_cast<int64_t>(area), ctx);
    ctx.setSpBias(ctx.spBias() + area);
    for (size_t i = 0; i < copies.size(); ++i) moveInto(copies[i], "sp", stageOffsets[i], ctx);
    for (size_t i = 0; i < copies.size(); ++i) {
        const auto& copy = copies[i];
        const uint64_t dest = slotOffsetForValue(copy.dest, ctx);
        if (copy.type.is(QZIRTypeKind::Agg)) {
            if (copy.source.isUse()) copyBytes("sp", stageOffsets[i], "sp", dest, arm64FieldWidth(copy.type), ctx);
            continue;
        }
        const std::string reg = isWide(copy.type) ? "x16" : "w16";
        ctx.line(QZFormat("    ldr %@, %@", reg, memOperand("sp", stageOffsets[i], ctx)));
        ctx.line(QZFormat("    str %@, %@", reg, memOperand("sp", dest, ctx)));
    }
    ctx.setSpBias(ctx.spBias() - area);
    emitSpAdjust(static_cast<int64_t>(area), ctx);
}
