// Pinned values: frame-resident locals, values whose address is taken and values that inline
// assembly names. Each gets one fixed home, tried in this order: a block of zero page, a static
// spill slot (leaf functions only, since a static slot does not survive recursion), a slot in
// the software-stack frame (when the layout declares a stack region). A value that fits none of
// them makes the function untranslatable.
#include <string>

#include "codegen6502/Backend.h"
#include "codegen6502/Emit.h"
#include "target/MemoryModel.h"

using namespace qz6502;

int64_t QZ6502Backend::tryAllocateZPWidth(uint64_t width, QZ6502FnCtx& ctx) {
    uint64_t index = ctx.zpRangeIndex;
    uint64_t cursor = ctx.nextZp;
    while (index < ctx.zpRanges.size()) {
        if (cursor + width - 1 <= ctx.zpRanges[index].last) {
            ctx.zpRangeIndex = index;
            ctx.nextZp = cursor + width;
            return static_cast<int64_t>(cursor);
        }
        if (++index < ctx.zpRanges.size()) cursor = ctx.zpRanges[index].first;
    }
    return -1;
}

uint64_t QZ6502Backend::allocateSlotsForValue(const QZIRValue& value, QZ6502FnCtx& ctx) {
    const uint64_t width = byteWidthForType(value.type());
    if (width == 0) return 0;
    while (ctx.zpRangeIndex < ctx.zpRanges.size()) {
        if (ctx.nextZp + width - 1 <= ctx.zpRanges[ctx.zpRangeIndex].last) {
            const uint64_t address = ctx.nextZp;
            ctx.nextZp += width;
            ctx.zpBase[value.valueId()] = address;
            return address;
        }
        if (++ctx.zpRangeIndex < ctx.zpRanges.size()) ctx.nextZp = ctx.zpRanges[ctx.zpRangeIndex].first;
    }
    ctx.zpOverflow = true;
    return ctx.nextZp;
}

bool QZ6502Backend::functionIsLeaf(const QZIRFunction& fn) {
    auto calls = [](const QZIRInsn& insn) {
        return insn.is(QZIROpcode::Call) || insn.is(QZIROpcode::CallIndirect) || insn.is(QZIROpcode::VTblDispatch);
    };
    for (const auto& block : fn.blocks()) {
        for (const auto& insn : block->instructions())
            if (calls(*insn)) return false;
        if (block->terminator() && calls(*block->terminator())) return false;
    }
    return true;
}

namespace {

// The value ids named by "{{QZLOCAL:<digits>}}" placeholders in an inline-assembly text.
void collectLocalPlaceholders(const std::string& text, std::set<uint32_t>& into) {
    static const std::string kOpen = "{{QZLOCAL:";
    for (size_t at = text.find(kOpen); at != std::string::npos; at = text.find(kOpen, at + 1)) {
        size_t digitsEnd = at + kOpen.size();
        uint64_t number = 0;
        while (digitsEnd < text.size() && text[digitsEnd] >= '0' && text[digitsEnd] <= '9') {
            number = number * 10 + static_cast<uint64_t>(text[digitsEnd] - '0');
            ++digitsEnd;
        }
        if (digitsEnd == at + kOpen.size() || text.compare(digitsEnd, 2, "}}") != 0) continue;
        into.insert(static_cast<uint32_t>(number));
    }
}

// Strict UTF-8: a lead byte, then exactly its continuation bytes.
bool isValidUtf8(const std::vector<uint8_t>& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const uint8_t lead = bytes[i];
        size_t extra;
        if (lead < 0x80) extra = 0;
        else if ((lead & 0xE0) == 0xC0) extra = 1;
        else if ((lead & 0xF0) == 0xE0) extra = 2;
        else if ((lead & 0xF8) == 0xF0) extra = 3;
        else return false;
        if (bytes.size() - i - 1 < extra) return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace

std::set<uint32_t> QZ6502Backend::pinnedSetForFunction(const QZIRFunction& fn, const QZIRModule& module) {
    std::set<uint32_t> pinned;
    for (const auto& local : fn.frameInfo().pinnedLocals) pinned.insert(local->valueId());
    for (const auto& block : fn.blocks()) {
        for (const auto& insn : block->instructions()) {
            if (insn->is(QZIROpcode::AddrOf)) {
                for (const auto& operand : insn->operands())
                    if (operand.isUse()) pinned.insert(operand.valueId);
            } else if (insn->is(QZIROpcode::Asm)) {
                for (const auto& operand : insn->operands()) {
                    if (operand.kind != QZIROperandKind::ConstAgg) continue;
                    auto constant = module.constantForId(operand.constantId);
                    if (!constant || !constant->stringBytes || constant->stringBytes->empty()) continue;
                    if (!isValidUtf8(*constant->stringBytes)) continue;
                    collectLocalPlaceholders(
                        std::string(constant->stringBytes->begin(), constant->stringBytes->end()), pinned);
                }
            }
        }
    }
    return pinned;
}

namespace {

// The homes after zero page: a spill slot in a leaf, else the software-stack frame. NO when
// neither is possible.
bool placeOutsideZeroPage(QZ6502FnCtx& ctx, uint32_t id, uint64_t width, bool isLeaf,
                          const QZMemoryModel& memoryModel, std::vector<QZ6502SpillDecl>& spillDecls) {
    if (isLeaf) {
        std::string label = QZFormat("_spill_%@_%lu", ctx.fn->name(), static_cast<uint64_t>(id));
        ctx.spillLabels[id] = label;
        spillDecls.emplace_back(label, width);
        return true;
    }
    if (memoryModel.stackRangeSet()) {
        ctx.usesSoftStack = true;
        ctx.frameOffsets[id] = ctx.frameLocalsSize;
        ctx.frameLocalsSize += width;
        return true;
    }
    return false;
}

}  // namespace

bool QZ6502Backend::placePinnedValues(QZ6502FnCtx& ctx, const std::set<uint32_t>& pinnedSet, bool isLeaf,
                                      const QZMemoryModel& memoryModel, std::vector<QZ6502SpillDecl>& spillDecls,
                                      QZDiagnosticEngine* diagnostics) {
    const QZIRFunction& fn = *ctx.fn;
    for (const auto& local : fn.frameInfo().pinnedLocals) {
        auto value = fn.valueForId(local->valueId());
        if (!value) continue;
        const uint64_t width = byteWidthForType(value->type());
        if (width == 0) continue;
        // A local whose address escapes through a pointer must keep one address for good.
        const int64_t z = local->escapesViaPointer() ? -1 : tryAllocateZPWidth(width, ctx);
        if (z >= 0) {
            ctx.zpBase[local->valueId()] = static_cast<uint64_t>(z);
        } else if (!placeOutsideZeroPage(ctx, local->valueId(), width, isLeaf, memoryModel, spillDecls)) {
            reportError(diagnostics, QZFormat("qz6502: function '%@' needs a software-stack frame for a pinned local "
                                              "(%lu bytes) that doesn't fit ZP, but the layout declares no [stack] "
                                              "region (STACK-ABI §11.3)",
                                              fn.name(), width));
            return false;
        }
    }

    std::vector<QZIRValuePtr> others;
    auto collect = [&](const QZIRValuePtr& value) {
        if (!value || !pinnedSet.count(value->valueId())) return;
        const uint32_t id = value->valueId();
        if (ctx.zpBase.count(id) || ctx.spillLabels.count(id) || ctx.frameOffsets.count(id)) return;
        if (byteWidthForType(value->type()) == 0) return;
        for (const auto& seen : others)
            if (seen->valueId() == id) return;
        others.push_back(value);
    };
    for (uint32_t id = 0; id < fn.paramTypes().size(); ++id) collect(fn.valueForId(id));
    for (const auto& block : fn.blocks()) {
        for (const auto& phi : block->phiNodes()) collect(phi->result());
        for (const auto& insn : block->instructions()) collect(insn->result());
        if (block->terminator()) collect(block->terminator()->result());
    }
    for (const auto& value : others) {
        const uint32_t id = value->valueId();
        const uint64_t width = byteWidthForType(value->type());
        const int64_t z = tryAllocateZPWidth(width, ctx);
        if (z >= 0) {
            ctx.zpBase[id] = static_cast<uint64_t>(z);
        } else if (!placeOutsideZeroPage(ctx, id, width, isLeaf, memoryModel, spillDecls)) {
            reportError(diagnostics, QZFormat("qz6502: function '%@' needs a software-stack frame for an "
                                              "address-taken value (%lu bytes) that doesn't fit ZP, but the layout "
                                              "declares no [stack] region (STACK-ABI §11.3)",
                                              fn.name(), width));
            return false;
        }
    }
    return true;
}
