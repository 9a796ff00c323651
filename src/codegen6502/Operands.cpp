// Type widths, value homes and the operand texts for them; the one-byte load and store through
// A that every selector uses; block labels; and the copies that carry out the phis of a block on
// one incoming edge.
#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "codegen6502/Backend.h"
#include "codegen6502/Liveness.h"
#include "codegen6502/Emit.h"

using namespace qz6502;

void QZ6502FnCtx::useZpRanges(const std::vector<QZ6502ZpRange>& ranges) {
    zpRanges = ranges.empty() ? defaultZpVarRanges() : ranges;
    zpRangeIndex = 0;
    nextZp = zpRanges[0].first;
    zpOverflow = false;
}

namespace {

int64_t noteStackOffset(int64_t offset, const QZ6502FnCtx& ctx) {
    if (offset > ctx.farthestStackOffset) {
        ctx.farthestStackOffset = offset;
        ctx.pushedAtFarthest = ctx.spDelta;
    }
    return offset;
}

}  // namespace

uint64_t QZ6502Backend::byteWidthForType(const QZIRType& type) {
    switch (type.kind()) {
        case QZIRTypeKind::I8:
        case QZIRTypeKind::U8:
        case QZIRTypeKind::Bool:
            return 1;
        case QZIRTypeKind::I16:
        case QZIRTypeKind::U16:
            return 2;
        case QZIRTypeKind::I32:
        case QZIRTypeKind::U32:
            return 4;
        case QZIRTypeKind::F32:
            return 5;
        case QZIRTypeKind::F64:
            return 8;
        case QZIRTypeKind::Ptr:
            return 3;  // address and bank byte, whatever the window
        case QZIRTypeKind::Agg:
            return type.layout() ? type.layout()->size() : 0;
        case QZIRTypeKind::Void:
        case QZIRTypeKind::Mem:
            return 0;
    }
    return 0;
}

uint64_t QZ6502Backend::byteWidthOfValue(uint32_t valueId, const QZ6502FnCtx& ctx) {
    const QZIRValue* value = ctx.fn->borrowedValueForId(valueId);
    return value ? byteWidthForType(value->type()) : 0;
}

int64_t QZ6502Backend::slotForValueId(uint32_t valueId, const QZ6502FnCtx& ctx) {
    const uint64_t* address = ctx.zpBase.lookup(valueId);
    return address ? static_cast<int64_t>(*address) : -1;
}

bool QZ6502Backend::valueOnSPFrame(uint32_t valueId, const QZ6502FnCtx& ctx) {
    return ctx.spFrameBase.count(valueId) != 0;
}

namespace {

// Room for the text of a stack-frame or zero-page home: '+', a 64-bit decimal and ",SP".
constexpr size_t kHomeOperandRoom = 32;

// Writes the text naming byte b of a value's stack-frame or zero-page home at p and returns its
// end; null when the value has neither.
char* writeHomeOperand(char* p, uint32_t valueId, uint64_t byteIndex, const QZ6502FnCtx& ctx) {
    if (const uint64_t* slot = ctx.spFrameBase.lookup(valueId)) {
        *p++ = '+';
        p = writeSignedDecimal(p, noteStackOffset(static_cast<int64_t>(*slot + byteIndex) + ctx.spDelta, ctx));
        return std::copy_n(",SP", 3, p);
    }
    if (const uint64_t* address = ctx.zpBase.lookup(valueId)) {
        *p++ = '$';
        return writeUpperHex(p, *address + byteIndex, 2);
    }
    return nullptr;
}

}  // namespace

bool QZ6502Backend::appendOperandForValueId(std::string& out, uint32_t valueId, uint64_t byteIndex,
                                            const QZ6502FnCtx& ctx) {
    char text[kHomeOperandRoom];
    const char* end = writeHomeOperand(text, valueId, byteIndex, ctx);
    if (!end) return false;
    out.append(text, static_cast<size_t>(end - text));
    return true;
}

std::optional<std::string> QZ6502Backend::operandForValueId(uint32_t valueId, uint64_t byteIndex,
                                                            const QZ6502FnCtx& ctx) {
    std::string text;
    if (!appendOperandForValueId(text, valueId, byteIndex, ctx)) return std::nullopt;
    return text;
}

std::optional<std::string> QZ6502Backend::indirectBaseForValueId(uint32_t valueId, const QZ6502FnCtx& ctx) {
    if (const uint64_t* slot = ctx.spFrameBase.lookup(valueId))
        return asmFormat("(+%ld,SP)", noteStackOffset(static_cast<int64_t>(*slot) + ctx.spDelta, ctx));
    if (const uint64_t* address = ctx.zpBase.lookup(valueId)) return asmFormat("($%02lX)", *address);
    return std::nullopt;
}

bool QZ6502Backend::appendSpillOperandForValueId(std::string& out, uint32_t valueId, uint64_t byteIndex,
                                                 const QZ6502FnCtx& ctx) {
    const std::string* label = ctx.spillLabels.lookup(valueId);
    if (!label) return false;
    out.append(*label);
    if (byteIndex != 0) appendAsmFormat(out, "+%lu", {byteIndex});
    return true;
}

std::optional<std::string> QZ6502Backend::spillOperandForValueId(uint32_t valueId, uint64_t byteIndex,
                                                                 const QZ6502FnCtx& ctx) {
    std::string text;
    if (!appendSpillOperandForValueId(text, valueId, byteIndex, ctx)) return std::nullopt;
    return text;
}

bool QZ6502Backend::valueOnSoftStack(uint32_t valueId, const QZ6502FnCtx& ctx) {
    return ctx.frameOffsets.count(valueId) != 0;
}

bool QZ6502Backend::valueHasHome(uint32_t valueId, const QZ6502FnCtx& ctx) {
    return ctx.spFrameBase.count(valueId) || ctx.zpBase.count(valueId) || ctx.spillLabels.count(valueId) ||
           ctx.frameOffsets.count(valueId);
}

bool QZ6502Backend::accessClobbersY(const QZIROperand& operand, const QZ6502FnCtx& ctx) {
    return operand.isUse() && valueOnSoftStack(operand.valueId, ctx);
}

namespace {

// One byte of the software-stack frame, at the frame pointer + 2 + its frame offset, with LDA or
// STA through ($8C),Y. Offsets beyond Y's reach lift the frame pointer's high byte around the
// access (INC and DEC keep the carry, so carry chains run on); a load then sets the flags from
// the loaded byte again.
void softStackAccess(const char* mnemonic, uint64_t frameByte, QZ6502FnCtx& ctx) {
    const uint64_t offset = frameByte + 2;
    const uint64_t pages = offset >> 8;
    for (uint64_t p = 0; p < pages; ++p) line(ctx, "    INC $%02X\n", kSoftFP + 1);
    line(ctx, "    LDY #$%02X\n", offset & 0xFF);
    line(ctx, "    %@ ($%02X),Y\n", mnemonic, kSoftFP);
    for (uint64_t p = 0; p < pages; ++p) line(ctx, "    DEC $%02X\n", kSoftFP + 1);
    if (pages > 0 && std::string_view(mnemonic) == "LDA") line(ctx, "    ORA #$00\n");
}

}  // namespace

std::optional<std::string> QZ6502Backend::readyOperandForValueId(uint32_t valueId, uint64_t byteIndex,
                                                                 QZ6502FnCtx& ctx) {
    if (auto home = operandForValueId(valueId, byteIndex, ctx)) return home;
    if (auto spill = spillOperandForValueId(valueId, byteIndex, ctx)) return spill;
    const uint64_t* soft = ctx.frameOffsets.lookup(valueId);
    if (!soft) return std::nullopt;
    softStackAccess("LDA", *soft + byteIndex, ctx);
    line(ctx, "    STA $%02X\n", kScratch);
    return asmFormat("$%02X", kScratch);
}

std::optional<std::string> QZ6502Backend::pointerBaseForValueId(uint32_t valueId, QZ6502FnCtx& ctx) {
    if (auto base = indirectBaseForValueId(valueId, ctx)) return base;
    if (!valueHasHome(valueId, ctx)) return std::nullopt;
    const QZIROperand pointer = QZIROperand::useWithValueId(valueId);
    for (uint64_t b = 0; b < 2; ++b) {
        loadOperandByte(pointer, b, ctx);
        line(ctx, "    STA $%02X\n", kSourcePointer + b);
    }
    return asmFormat("($%02X)", kSourcePointer);
}

void QZ6502Backend::storeRegisterResult(uint32_t valueId, uint64_t width, bool withTXA, QZ6502FnCtx& ctx) {
    if (valueOnSoftStack(valueId, ctx)) {
        // Each software-stack store changes Y, so the registers wait in the staging bytes.
        line(ctx, "    STA $%02X\n", kStaging);
        line(ctx, "    STX $%02X\n", kStaging + 1);
        line(ctx, "    STY $%02X\n", kStaging + 2);
        for (uint64_t b = 0; b < width && b < 4; ++b) {
            line(ctx, "    LDA $%02X\n", b == 3 ? kResultByte3 : kStaging + b);
            storeAToValueId(valueId, b, ctx);
        }
        return;
    }
    if (width >= 1) storeAToValueId(valueId, 0, ctx);
    if (width >= 2 || withTXA) line(ctx, "    TXA\n");
    if (width >= 2) storeAToValueId(valueId, 1, ctx);
    if (width >= 3) {
        line(ctx, "    TYA\n");
        storeAToValueId(valueId, 2, ctx);
    }
    if (width >= 4) {
        line(ctx, "    LDA $%02X\n", kResultByte3);
        storeAToValueId(valueId, 3, ctx);
    }
}

void QZ6502Backend::emitPHA(QZ6502FnCtx& ctx) {
    ctx.out->append("    PHA\n");
    ctx.spDelta += 1;
}

void QZ6502Backend::emitPLA(QZ6502FnCtx& ctx) {
    ctx.out->append("    PLA\n");
    ctx.spDelta -= 1;
}

// The frame takes its bytes and nothing more: ADD SP counts one signed byte, and the budget keeps
// a frame within 119.
void QZ6502Backend::emitFrameAllocation(QZ6502FnCtx& ctx) {
    if (ctx.spFrameSize > 0) line(ctx, "    ADD SP, #-%lu\n", ctx.spFrameSize);
}

void QZ6502Backend::emitFrameRelease(QZ6502FnCtx& ctx) {
    if (ctx.spFrameSize > 0) line(ctx, "    ADD SP, #%lu\n", ctx.spFrameSize);
}

void QZ6502Backend::emitAddSP(uint64_t n, QZ6502FnCtx& ctx) {
    line(ctx, "    ADD SP, #%lu\n", n);
    ctx.spDelta -= static_cast<int64_t>(n);
}

namespace {

// "    <mnemonic> <home>" and a line end, for a value's stack-frame, zero-page or spill home; NO,
// with nothing written, when the value has none of them. A stack-frame or zero-page line is put
// together apart and appended at once: one append instead of five.
template <size_t N>
bool accessNamedHome(const char (&mnemonic)[N], uint32_t valueId, uint64_t byteIndex, QZ6502FnCtx& ctx) {
    constexpr std::string_view kIndent = "    ";
    const std::string_view name(mnemonic, N - 1);
    std::string& out = *ctx.out;
    char text[kIndent.size() + N + kHomeOperandRoom + 1];
    char* start = std::copy(kIndent.begin(), kIndent.end(), text);
    start = std::copy(name.begin(), name.end(), start);
    *start++ = ' ';
    if (char* end = writeHomeOperand(start, valueId, byteIndex, ctx)) {
        *end++ = '\n';
        out.append(text, static_cast<size_t>(end - text));
        return true;
    }
    const size_t mark = out.size();
    out.append(text, static_cast<size_t>(start - text));
    if (QZ6502Backend::appendSpillOperandForValueId(out, valueId, byteIndex, ctx)) {
        out.push_back('\n');
        return true;
    }
    out.resize(mark);
    return false;
}

}  // namespace

bool QZ6502Backend::loadOperandByte(const QZIROperand& operand, uint64_t byteIndex, QZ6502FnCtx& ctx) {
    switch (operand.kind) {
        case QZIROperandKind::Use:
            if (accessNamedHome("LDA", operand.valueId, byteIndex, ctx)) return true;
            if (const uint64_t* soft = ctx.frameOffsets.lookup(operand.valueId)) {
                softStackAccess("LDA", *soft + byteIndex, ctx);
                return true;
            }
            return false;
        case QZIROperandKind::ImmI:
            line(ctx, "    LDA #$%02X\n", immediateByte(operand.intValue, byteIndex));
            return true;
        case QZIROperandKind::ImmF:
            line(ctx, "    LDA #$%02X\n", static_cast<uint8_t>(operand.floatRawBytes >> ((8 * byteIndex) % 64)));
            return true;
        default:
            return false;
    }
}

void QZ6502Backend::storeAToValueId(uint32_t valueId, uint64_t byteIndex, QZ6502FnCtx& ctx) {
    if (accessNamedHome("STA", valueId, byteIndex, ctx)) return;
    if (const uint64_t* soft = ctx.frameOffsets.lookup(valueId)) softStackAccess("STA", *soft + byteIndex, ctx);
}

void qz6502::appendBlockLabel(std::string& out, const QZIRFunction& fn, const QZIRBlock& block) {
    out.push_back('_');
    out.append(fn.name());
    out.append("__");
    out.append(block.name() ? std::string_view(*block.name()) : "bb_?");
}

std::string QZ6502Backend::blockLabelForFn(const QZIRFunction& fn, const QZIRBlock& block) {
    std::string label;
    appendBlockLabel(label, fn, block);
    return label;
}

namespace {

// The bytes of a value's home, independent of the stack-depth correction, so that the bytes
// read by a copy can be matched against the bytes written by another: one run in the stack frame
// or in zero page (kept apart by the tag), or none.
struct HomeBytes {
    int tag = 0;
    uint64_t first = 0;
    uint64_t count = 0;
};

HomeBytes homeBytes(uint32_t valueId, uint64_t width, const QZ6502FnCtx& ctx) {
    if (const uint64_t* slot = ctx.spFrameBase.lookup(valueId)) return {0, *slot, width};
    if (const uint64_t* address = ctx.zpBase.lookup(valueId)) return {1, *address, width};
    return {};
}

bool shareAByte(const HomeBytes& a, const HomeBytes& b) {
    return a.count > 0 && b.count > 0 && a.tag == b.tag && a.first < b.first + b.count && b.first < a.first + a.count;
}

bool sameBytes(const HomeBytes& a, const HomeBytes& b) {
    return a.count > 0 && a.tag == b.tag && a.first == b.first && a.count == b.count;
}

// One phi's copy on an edge: the phi's result, the operand that arrives on that edge, and the
// home bytes the copy reads and writes.
struct PhiCopy {
    uint32_t result;
    const QZIROperand* incoming;
    uint64_t width;
    HomeBytes reads, writes;
};

void emitCopy(const PhiCopy& copy, QZ6502FnCtx& ctx) {
    for (uint64_t b = 0; b < copy.width; ++b) {
        QZ6502Backend::loadOperandByte(*copy.incoming, b, ctx);
        QZ6502Backend::storeAToValueId(copy.result, b, ctx);
    }
}

}  // namespace

// The phis of one block are one parallel assignment: every incoming value is read as it was at
// the end of the predecessor. A copy is written as soon as no other pending copy still reads the
// bytes it overwrites, which keeps list order whenever nothing overlaps; copies that read each
// other in a cycle (a swap) go through the hardware stack: all their incoming bytes are pushed
// first, then pulled into their phis.
void QZ6502Backend::emitPhiCopiesFrom(const QZIRBlock& from, const QZIRBlock& to, QZ6502FnCtx& ctx) {
    if (to.phiNodes().empty()) return;  // most edges: nothing to copy, nothing to allocate
    std::vector<PhiCopy> pending;
    for (const auto& phi : to.phiNodes()) {
        const QZIROperand* incoming = QZ6502PhiIncoming(*phi, from);
        if (!incoming) continue;
        PhiCopy copy{phi->result()->valueId(), incoming, byteWidthForType(phi->result()->type()), {}, {}};
        if (incoming->isUse() && incoming->valueId != copy.result)
            copy.reads = homeBytes(incoming->valueId, copy.width, ctx);
        copy.writes = homeBytes(copy.result, copy.width, ctx);
        if (sameBytes(copy.reads, copy.writes)) continue;  // the phi lies on the value it takes
        pending.push_back(copy);
    }
    std::vector<size_t> order(pending.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    for (bool progress = true; progress && !order.empty();) {
        progress = false;
        for (size_t k = 0; k < order.size() && !progress; ++k) {
            const size_t candidate = order[k];
            bool stillRead = false;
            for (size_t other : order)
                if (other != candidate && shareAByte(pending[other].reads, pending[candidate].writes)) stillRead = true;
            if (stillRead) continue;
            emitCopy(pending[candidate], ctx);
            order.erase(order.begin() + static_cast<std::ptrdiff_t>(k));
            progress = true;
        }
    }
    for (size_t index : order) {
        const PhiCopy& copy = pending[index];
        for (uint64_t b = 0; b < copy.width; ++b) {
            loadOperandByte(*copy.incoming, b, ctx);
            emitPHA(ctx);
        }
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const PhiCopy& copy = pending[*it];
        for (uint64_t b = copy.width; b-- > 0;) {
            emitPLA(ctx);
            storeAToValueId(copy.result, b, ctx);
        }
    }
}
