// The module text: header, every function (head, prologue, parameter reception, blocks), the
// sandbox block `_atari_mem`, then the data symbols (globals, string literals, vtables).
//
// Frame of a function, upwards from sp after the prologue: saved x29 and x30 at 0 and 8, then
// one slot per value id. sp does not move inside the function, so every slot is addressed from
// it; the caller's stack arguments sit just above the frame.
#include <bit>
#include <cstring>

#include "arm64/Arm64Handlers.h"
#include "arm64/Arm64SinglePattern.h"
#include "common/Format.h"

using B = QZArm64Backend;

namespace {

// The largest frame whose size the pre-indexed pair store encodes.
constexpr uint64_t kLargestPairOffset = 504;

// A float global's initial value is stored as a little-endian double; the text holds it in the
// global's own format.
std::vector<uint8_t> floatGlobalBytes(const std::vector<uint8_t>& initial, bool single) {
    uint8_t raw[8] = {0};
    std::memcpy(raw, initial.data(), initial.size() < 8 ? initial.size() : 8);
    uint64_t pattern = 0;
    for (int i = 7; i >= 0; --i) pattern = (pattern << 8) | raw[i];
    if (!single) return std::vector<uint8_t>(raw, raw + 8);
    const uint32_t f = arm64SinglePatternTowardZero(std::bit_cast<double>(pattern));
    return {static_cast<uint8_t>(f), static_cast<uint8_t>(f >> 8), static_cast<uint8_t>(f >> 16),
            static_cast<uint8_t>(f >> 24)};
}

// The bytes a global reserves. An aggregate without fields is a plain buffer (the variadic
// buffer is one): its layout's own size counts, as no field widths can be summed.
uint64_t reservedBytes(const QZIRType& type) {
    if (type.is(QZIRTypeKind::Agg)) {
        const auto& layout = type.layout();
        if (layout && layout->fields().empty() && layout->size() > 0) return layout->size();
    }
    const uint64_t width = B::arm64FieldWidth(type);
    return width ? width : 8;
}

class DataWriter {
public:
    explicit DataWriter(std::string& out) : out_(out) {}

    void globals(const QZIRModule& module) {
        for (const auto& symbol : module.symbols()) {
            if (symbol->kind != QZIRSymbolKind::DataGlobal || !symbol->globalType) continue;
            const uint64_t width = reservedBytes(*symbol->globalType);
            const auto& type = *symbol->globalType;
            if (!symbol->initialAddressNames.empty()) {
                // Eight-byte pointers, each a symbol's address or a written one, the ones past
                // the list null.
                initialisedHeader();
                line(QZFormat("    .globl _%@", symbol->name));
                line("    .p2align 3");
                line(QZFormat("_%@:", symbol->name));
                const auto& layout = symbol->globalType->layout();
                const uint64_t pointers = type.is(QZIRTypeKind::Agg) && layout ? layout->fields().size() : 1;
                for (uint64_t slot = 0; slot < pointers; ++slot) {
                    const bool named = slot < symbol->initialAddressNames.size() && !symbol->initialAddressNames[slot].empty();
                    line(named ? QZFormat("    .quad _%@", symbol->initialAddressNames[slot])
                               : QZFormat("    .quad 0x%lX", symbol->initialAddressNumber(slot)));
                }
                continue;
            }
            if (!symbol->initialBytes || symbol->initialBytes->empty()) {
                zeroHeader();
                line(QZFormat("    .comm _%@, %u, 1", symbol->name, width));
                continue;
            }
            std::vector<uint8_t> bytes = *symbol->initialBytes;
            if (symbol->ieeeInitialRawBytes)
                for (size_t i = 0; i < bytes.size() && i < 8; ++i)
                    bytes[i] = static_cast<uint8_t>(*symbol->ieeeInitialRawBytes >> (8 * i));
            if (type.is(QZIRTypeKind::F32) || type.is(QZIRTypeKind::F64))
                bytes = floatGlobalBytes(bytes, type.is(QZIRTypeKind::F32));
            initialisedHeader();
            line(QZFormat("    .globl _%@", symbol->name));
            line(QZFormat("_%@:", symbol->name));
            for (uint8_t byte : bytes) line(QZFormat("    .byte 0x%02X", byte));
            for (uint64_t i = bytes.size(); i < width; ++i) line("    .byte 0x00");
        }
    }

    void strings(const QZIRModule& module) {
        for (const auto& symbol : module.symbols()) {
            if (symbol->kind != QZIRSymbolKind::StringLit) continue;
            initialisedHeader();
            line(QZFormat("    .globl _%@", symbol->name));
            line(QZFormat("_%@:", symbol->name));
            if (!symbol->stringBytes || symbol->stringBytes->empty()) {
                line("    .byte 0x00");
                continue;
            }
            for (uint8_t byte : *symbol->stringBytes) line(QZFormat("    .byte 0x%02X", byte));
        }
    }

    void vtables(const QZIRModule& module) {
        for (const auto& symbol : module.symbols()) {
            if (symbol->kind != QZIRSymbolKind::VTable) continue;
            initialisedHeader();
            line(QZFormat("    .globl _%@", symbol->name));
            line("    .p2align 3");
            line(QZFormat("_%@:", symbol->name));
            if (symbol->vtableEntryNames.empty()) line("    .quad 0");
            for (const auto& entry : symbol->vtableEntryNames)
                line(entry.empty() ? std::string("    .quad 0") : QZFormat("    .quad _%@", entry));
        }
    }

private:
    void line(const std::string& text) {
        out_.append(text);
        out_.push_back('\n');
    }
    void initialisedHeader() {
        if (initialisedHeaderWritten_) return;
        initialisedHeaderWritten_ = true;
        line("");
        line("// Module data (initialised)");
        line("    .section __DATA,__data");
    }
    void zeroHeader() {
        if (zeroHeaderWritten_) return;
        zeroHeaderWritten_ = true;
        line("");
        line("// Module data (zero-init)");
    }

    std::string& out_;
    bool initialisedHeaderWritten_ = false;
    bool zeroHeaderWritten_ = false;
};

}  // namespace

std::string QZArm64Backend::assemblyFromModule(const QZIRModulePtr& module) {
    std::string out;
    out += "// Generated by QZArm64Backend — DO NOT EDIT\n";
    out += ".text\n\n";
    for (const auto& function : module->functions()) emitFunction(function, module, out);
    out += "\n// Atari-address sandbox (proposal 001)\n";
    out += "    .comm _atari_mem, 65536, 4\n";
    out += "// The top of the stack, set by the harness: objects above sp and below it keep no count.\n";
    out += "    .comm _qzc$stack_top, 8, 3\n";
    out += "// The object whose dealloc runs, and what that dealloc holds of it, both set by the harness.\n";
    out += "    .comm _qzc$dying, 8, 3\n";
    out += "    .comm _qzc$kept, 8, 3\n";
    out += "// Where the heap's blocks lie (the lowest one's address and the span up through the highest), set by\n";
    out += "// the harness: retains and releases leave any other address alone.\n";
    out += "    .comm _qzc$block_range, 16, 3\n";
    DataWriter data(out);
    data.globals(*module);
    data.strings(*module);
    data.vtables(*module);
    return out;
}

void QZArm64Backend::emitFunction(const QZIRFunctionPtr& function, const QZIRModulePtr& module, std::string& out) {
    QZArm64FnCtx ctx(function, module, out);
    buildSlotTableForCtx(ctx);
    ctx.line(QZFormat(".globl _%@", function->name()));
    ctx.line(".align 2");
    ctx.line(QZFormat("_%@:", function->name()));
    const uint64_t frame = ctx.frameSize();
    if (frame <= kLargestPairOffset) {
        ctx.line(QZFormat("    stp x29, x30, [sp, #-%lu]!", frame));
    } else {
        emitSpAdjust(-static_cast<int64_t>(frame), ctx);
        ctx.line("    stp x29, x30, [sp]");
    }
    ctx.line("    mov x29, sp");
    qzarm64::receiveParameters(ctx);
    for (const auto& block : function->blocks()) {
        ctx.line(blockLabelForFn(*function, *block) + ":");
        for (const auto& phi : block->phiNodes()) emitInsn(*phi, *block, ctx);
        for (const auto& insn : block->instructions()) emitInsn(*insn, *block, ctx);
        if (block->terminator()) emitInsn(*block->terminator(), *block, ctx);
    }
    ctx.line("");
}
