// Selection of reference counting, weak references, the bank registers and inline assembly.
// Retain and release pass the object pointer in A (low), X (high) and Y (bank); the weak
// routines take their place's address the same way, or in $85-$87; bank save and restore keep the two bank-select
// registers on the hardware stack. Inline assembly is copied in line by line after its
// placeholders are replaced by the homes of the locals and the labels of the static instances
// they name; a placeholder that names nothing usable stops the function with an error at the
// block.
#include "codegen6502/Backend.h"
#include "codegen6502/Emit.h"
#include "codegen6502/InlineAsm.h"
#include "codegen6502/InlineAsmChecks.h"
#include "codegen6502/InlineAsmLabels.h"
#include "codegen6502/ProgramLabels.h"

using namespace qz6502;

namespace {

// A pointer operand in A (address low), X (address high) and Y (bank), as the runtime's
// reference-counting and weak-reference routines take it.
void pointerToAXY(const QZIROperand& operand, QZ6502FnCtx& ctx) {
    QZ6502Backend::loadOperandByte(operand, 0, ctx);
    line(ctx, "    STA $%02X\n", kRefCountScratch);
    QZ6502Backend::loadOperandByte(operand, 1, ctx);
    line(ctx, "    TAX\n");
    QZ6502Backend::loadOperandByte(operand, 2, ctx);
    line(ctx, "    TAY\n");
    line(ctx, "    LDA $%02X\n", kRefCountScratch);
}

bool selectRetainRelease(const QZIRInsn& insn, QZ6502FnCtx& ctx) {
    const auto& ops = insn.operands();
    if (ops.size() < 2) return true;
    // A release may run a dealloc, which may overwrite the zero page like any call.
    QZ6502Backend::emitCallerSaveFor(insn, ctx);
    pointerToAXY(ops[0], ctx);
    // An autorelease is an immediate release.
    line(ctx, "    JSR %@\n", insn.is(QZIROpcode::Retain) ? "__qzc_retain" : "__qzc_release");
    QZ6502Backend::emitCallerRestoreFor(insn, ctx);
    return true;
}

// The weak place is a 3-byte address, its bank byte selecting the data window where the runtime
// clears it: in A/X/Y for an unregister, in $85-$87 for a register, which takes the object in
// A/X/Y. Weak reads are plain loads (a place whose object died holds 0), so WeakLoad, which the
// lowering does not emit, reads the place as a load would.
bool selectWeak(const QZIRInsn& insn, QZ6502FnCtx& ctx) {
    const auto& ops = insn.operands();
    switch (static_cast<QZIROpcode>(insn.opcode())) {
        case QZIROpcode::WeakRegister:
            if (ops.size() < 3) return true;
            for (uint64_t b = 0; b < 3; ++b) {
                QZ6502Backend::loadOperandByte(ops[0], b, ctx);
                line(ctx, "    STA $%02X\n", kAddressArg + b);
            }
            pointerToAXY(ops[1], ctx);
            line(ctx, "    JSR __qzc_weak_register\n");
            // What the place is to hold comes back in A/X/Y: 0 for an object whose dealloc runs.
            if (insn.result())
                QZ6502Backend::storeRegisterResult(insn.result()->valueId(),
                                                   QZ6502Backend::byteWidthForType(insn.result()->type()), true, ctx);
            return true;
        case QZIROpcode::WeakUnregister:
            if (ops.size() < 2) return true;
            pointerToAXY(ops[0], ctx);
            line(ctx, "    JSR __qzc_weak_unregister\n");
            return true;
        default:
            if (ops.size() < 2 || !insn.result()) return true;
            pointerToAXY(ops[0], ctx);
            line(ctx, "    JSR __qzc_weak_load\n");
            QZ6502Backend::storeRegisterResult(insn.result()->valueId(),
                                               QZ6502Backend::byteWidthForType(insn.result()->type()), true, ctx);
            return true;
    }
}

bool selectBank(const QZIRInsn& insn, QZ6502FnCtx& ctx) {
    const auto& ops = insn.operands();
    switch (static_cast<QZIROpcode>(insn.opcode())) {
        case QZIROpcode::BankSave:
            line(ctx, "    LDA __bank_code_reg\n");
            QZ6502Backend::emitPHA(ctx);
            line(ctx, "    LDA __bank_data_reg\n");
            QZ6502Backend::emitPHA(ctx);
            return true;
        case QZIROpcode::BankRestore:
            QZ6502Backend::emitPLA(ctx);
            line(ctx, "    STA __bank_data_reg\n");
            QZ6502Backend::emitPLA(ctx);
            line(ctx, "    STA __bank_code_reg\n");
            return true;
        default: {
            if (ops.size() < 2) return true;
            const int64_t window = ops[0].kind == QZIROperandKind::ImmI ? ops[0].intValue : 0;
            if (window != 1 && window != 2) return true;
            QZ6502Backend::loadOperandByte(ops[1], 0, ctx);
            line(ctx, "    STA %@\n", window == 1 ? "__bank_code_reg" : "__bank_data_reg");
            return true;
        }
    }
}

// The pinned local a placeholder of a local stands for, if the function has one by that value.
const QZIRPinnedLocal* pinnedLocalOfValue(uint64_t valueId, const QZIRFunction& fn) {
    for (const auto& local : fn.frameInfo().pinnedLocals)
        if (local && local->valueId() == valueId) return local.get();
    return nullptr;
}

// A local that the text names but that has no fixed address (it lives on the software stack,
// reached only through the frame pointer) is named as the user wrote it, with what to do.
std::string unresolvedPlaceholderMessage(std::string_view tag, const QZ6502Placeholder& placeholder,
                                         const std::string& text, const QZ6502FnCtx& ctx) {
    if (tag == "QZLOCAL" && placeholder.first <= UINT32_MAX &&
        QZ6502Backend::valueOnSoftStack(static_cast<uint32_t>(placeholder.first), ctx))
        if (const QZIRPinnedLocal* local = pinnedLocalOfValue(placeholder.first, *ctx.fn)) {
            const std::string name = writtenLocalName(local->name());
            const std::string function = writtenQzName(ctx.fn->name());
            // A function entered again while it runs keeps each array and struct in its frame,
            // whatever its size (each call needs its own copy), so only a global gives a fixed address.
            if (ctx.reentrant)
                return QZFormat("qz6502: inline assembly in '%@' names the local '%@', which lives on the software "
                                "stack and has no fixed address an instruction can name: '%@' can be entered "
                                "again while it runs (it calls itself or lies on a cycle of calls), so it keeps "
                                "its arrays and structs there whatever their size; make '%@' a global",
                                function, name, function, name);
            return QZFormat("qz6502: inline assembly in '%@' names the local '%@', which lives on the software "
                            "stack (it fits no zero page in a function that calls others) and has no fixed "
                            "address an instruction can name; make it a global or keep it small enough for "
                            "the zero page",
                            function, name);
        }
    return QZFormat("qz6502: function '%@' has an inline-assembly placeholder %@ that cannot be resolved",
                    ctx.fn->name(), text.substr(placeholder.start, placeholder.length));
}

// Replaces the placeholders of one kind from the last to the first, so that the earlier
// positions stay valid whatever the replacements' lengths. NO after reporting the first
// placeholder (in text order) that cannot be resolved, at the block (`at`).
template <class Resolve>
bool replacePlaceholders(std::string& text, std::string_view tag, bool twoNumbers, const Resolve& resolve,
                         const QZ6502FnCtx& ctx, const QZIRSourcePoint& at, QZDiagnosticEngine* diagnostics) {
    const auto found = QZ6502FindPlaceholders(text, tag, twoNumbers);
    std::vector<std::string> replacements;
    for (const auto& placeholder : found) {
        auto replacement = resolve(placeholder);
        if (!replacement) {
            reportErrorAt(at, diagnostics, unresolvedPlaceholderMessage(tag, placeholder, text, ctx));
            return false;
        }
        replacements.push_back(*replacement);
    }
    for (size_t k = found.size(); k-- > 0;) text.replace(found[k].start, found[k].length, replacements[k]);
    return true;
}

// Whether a block's text holds an .include (in any letter case).
bool includesFile(std::string_view text) {
    constexpr std::string_view directive = ".include";
    for (size_t at = text.find('.'); at != std::string_view::npos; at = text.find('.', at + 1)) {
        if (text.size() - at < directive.size()) return false;
        bool same = true;
        for (size_t k = 1; k < directive.size() && same; ++k)
            same = (text[at + k] | 0x20) == directive[k];
        if (same) return true;
    }
    return false;
}

bool selectAsm(const QZIRInsn& insn, QZ6502FnCtx& ctx, QZDiagnosticEngine* diagnostics) {
    const QZIROperand* source = nullptr;
    for (const auto& operand : insn.operands()) {
        if (operand.kind == QZIROperandKind::ConstAgg) {
            source = &operand;
            break;
        }
    }
    if (!source) return true;
    auto decoded = QZ6502AsmTextOfConstant(*ctx.module, source->constantId);
    if (!decoded) return true;
    std::string text = std::move(*decoded);

    // A local resolves to its zero-page address or its spill slot's label: the only homes with
    // a fixed address that an instruction of the text can name.
    auto local = [&](const QZ6502Placeholder& p) -> std::optional<std::string> {
        if (p.first > UINT32_MAX) return std::nullopt;
        const uint32_t id = static_cast<uint32_t>(p.first);
        if (const int64_t z = QZ6502Backend::slotForValueId(id, ctx); z >= 0)
            return asmFormat("$%02lX", static_cast<uint64_t>(z));
        return QZ6502Backend::spillOperandForValueId(id, 0, ctx);
    };
    auto instanceVariable = [&](const QZ6502Placeholder& p) -> std::optional<std::string> {
        auto symbol = ctx.module->symbolForId(p.first);
        if (!symbol) return std::nullopt;
        return asmFormat("%@+%lu", ctx.labelOf(symbol->name), p.second);
    };
    if (!QZ6502InlineAsmPointersAreInZeroPage(text, ctx, insn.dbgLoc(), diagnostics)) return false;
    const std::optional<uint32_t> bankPointer = QZ6502InlineAsmDataBankPointer(insn, ctx);
    if (text.find("{{QZLOCAL:") != std::string::npos &&
        !replacePlaceholders(text, "QZLOCAL", false, local, ctx, insn.dbgLoc(), diagnostics))
        return false;
    if (text.find("{{QZIVAR:") != std::string::npos &&
        !replacePlaceholders(text, "QZIVAR", true, instanceVariable, ctx, insn.dbgLoc(), diagnostics))
        return false;

    if (ctx.definedNames)
        if (auto shadowed = QZ6502ShadowedNameInAsm(text, *ctx.definedNames)) {
            const auto& [name, meaning] = *shadowed;
            reportErrorAt(insn.dbgLoc(), diagnostics,
                          QZFormat("qz6502: inline assembly in '%@' names '%@', which is %@, not the global '%@': "
                                   "rename the global",
                                   ctx.fn->name(), name, meaning, name));
            return false;
        }
    if (!QZ6502InlineAsmCallsStayInBank(text, ctx, insn.dbgLoc(), diagnostics)) return false;
    text = QZ6502ScopeInlineAsmLabels(text, ++ctx.inlineAsmBlocks);
    // The text keeps the block's source layout (one line per source line, indented to its
    // column) between markers naming where the block starts, so that the corpus sweep can report
    // an assembler error in it at the user's line.
    const QZIRSourcePoint& at = insn.dbgLoc();
    // The pointer's bank goes into the data window before the block, as before a load through it.
    if (bankPointer) {
        QZ6502Backend::loadOperandByte(QZIROperand::useWithValueId(*bankPointer), 2, ctx);
        line(ctx, "    STA __bank_data_reg\n");
    }
    // qza puts a '.' label of an included file under the global label above it, so two blocks
    // of one function that include one file would define its '.' labels twice: a block that
    // includes starts a scope of its own, under a label of the generator's.
    if (includesFile(text)) line(ctx, "_%@__asm%lu:\n", ctx.fn->name(), ctx.inlineAsmBlocks);
    if (at.isKnown())
        line(ctx, "    %@%@:%u:%u\n", QZ6502InlineAsmStartMarker, *at.file, at.line, at.column);
    else
        line(ctx, "    ; inline asm\n");
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start)
            line(ctx, "    %@\n", text.substr(start, end - start));
        else if (at.isKnown())
            line(ctx, "\n");
        start = end + 1;
    }
    if (at.isKnown()) line(ctx, "    %@\n", QZ6502InlineAsmEndMarker);
    return true;
}

}  // namespace

bool QZ6502Backend::selectRuntime(const QZIRInsn& insn, QZ6502FnCtx& ctx, QZDiagnosticEngine* diagnostics) {
    switch (static_cast<QZIROpcode>(insn.opcode())) {
        case QZIROpcode::Retain:
        case QZIROpcode::Release:
        case QZIROpcode::Autorelease:
            return selectRetainRelease(insn, ctx);
        case QZIROpcode::WeakRegister:
        case QZIROpcode::WeakUnregister:
        case QZIROpcode::WeakLoad:
            return selectWeak(insn, ctx);
        case QZIROpcode::BankSave:
        case QZIROpcode::BankRestore:
        case QZIROpcode::BankSelectFor:
            return selectBank(insn, ctx);
        default:
            return selectAsm(insn, ctx, diagnostics);
    }
}
