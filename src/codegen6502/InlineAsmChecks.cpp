/*
 * Examines one inline-assembly block against the zero-page slots and code banks of the function
 * that holds it. The two boolean checks scan the block's text, report the first problem as an
 * error at the block's source point and return false, so a later problem in the same text shows up
 * only once the first is gone. The pointer query works from the instruction's operands instead and
 * reports nothing. Without active banking, the bank check accepts every text and the pointer query
 * returns nothing.
 */
#include "codegen6502/InlineAsmChecks.h"

#include <string_view>

#include "codegen6502/Backend.h"
#include "codegen6502/Emit.h"
#include "codegen6502/InlineAsm.h"
#include "codegen6502/ProgramLabels.h"
#include "common/AsmStatements.h"
#include "common/Format.h"
#include "ir/IRModule.h"

using namespace qz6502;

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Whether the placeholder stands as the pointer of "( p ),Y" or "( p ,X)": after a '(' and
// followed by a ',' inside the parentheses or by ")" and a ','. "JMP ( p )" reads an absolute
// address and is not meant.
bool readAsIndirectPointer(const std::string& text, size_t start, size_t end) {
    // Both scans step over blanks only, so a pointer written with an offset, as in "(p+1),Y", does
    // not count. In "LDA ({{QZLOCAL:7}}),Y" the placeholder spans 5 to 18, '(' stands at 4, ')' at
    // 18 and ',' at 19, which gives true; "JMP ({{QZLOCAL:7}})" ends after the ')' and gives
    // false.
    size_t before = start;
    while (before > 0 && isBlank(text[before - 1])) --before;
    if (before == 0 || text[before - 1] != '(') return false;
    size_t after = end;
    while (after < text.size() && isBlank(text[after])) ++after;
    if (after < text.size() && text[after] == ',') return true;
    if (after >= text.size() || text[after] != ')') return false;
    ++after;
    while (after < text.size() && isBlank(text[after])) ++after;
    return after < text.size() && text[after] == ',';
}

std::string localName(uint64_t valueId, const QZIRFunction& fn) {
    for (const auto& local : fn.frameInfo().pinnedLocals)
        if (local && local->valueId() == valueId) return local->name();
    // A value that is not among the pinned locals has no name to show, so the message falls back
    // to its id, such as "%7".
    return QZFormat("%%%lu", valueId);
}

}  // namespace

bool QZ6502InlineAsmPointersAreInZeroPage(const std::string& text, const QZ6502FnCtx& ctx,
                                           const QZIRSourcePoint& at, QZDiagnosticEngine* diagnostics) {
    for (const auto& placeholder : QZ6502FindPlaceholders(text, "QZLOCAL", false)) {
        // This test must precede the cast below: a larger number, including the saturated one from
        // overflowing digits, would be narrowed to the id of some other value, as 4294967296 would
        // become 0.
        if (placeholder.first > UINT32_MAX) continue;
        if (!readAsIndirectPointer(text, placeholder.start, placeholder.start + placeholder.length)) continue;
        if (QZ6502Backend::slotForValueId(static_cast<uint32_t>(placeholder.first), ctx) >= 0) continue;
        const std::string name = localName(placeholder.first, *ctx.fn);
        reportErrorAt(at, diagnostics,
                      QZFormat("qz6502: inline assembly in '%@' reads through '%@' as (%@),Y or (%@,X), but '%@' has "
                               "no zero-page home (the function's zero page is full): the pointer of those forms "
                               "must be in the zero page; give the function fewer or smaller locals, or move the "
                               "block into a function of its own that takes the pointer",
                               ctx.fn->name(), name, name, name, name));
        return false;
    }
    return true;
}

std::optional<uint32_t> QZ6502InlineAsmDataBankPointer(const QZIRInsn& insn, const QZ6502FnCtx& ctx) {
    if (!ctx.bankingActive) return std::nullopt;
    const auto& operands = insn.operands();
    // The size is tested first, so an instruction with fewer than four operands gives no pointer
    // instead of an access past the end of its operands.
    if (operands.size() < 4 || !operands[3].isUse()) return std::nullopt;
    if (QZ6502Backend::byteWidthOfValue(operands[3].valueId, ctx) < 3) return std::nullopt;
    return operands[3].valueId;
}

bool QZ6502InlineAsmCallsStayInBank(const std::string& text, const QZ6502FnCtx& ctx, const QZIRSourcePoint& at,
                                    QZDiagnosticEngine* diagnostics) {
    if (!ctx.bankingActive || !ctx.module) return true;
    const std::vector<QZAsmStatement> statements = QZ6502AsmStatementsOfText(text);
    // A label another function's block defines lies in that function's code bank: from any other
    // bank its address holds other bytes, data and code alike.
    for (const QZAsmStatement& statement : statements)
        for (const std::string& name : statement.names) {
            // The label is first resolved to the spelling under which it is defined. A null owner,
            // also the result when no table of defined names is available, means this pass has
            // nothing to object to.
            const std::string* owner =
                ctx.definedNames ? ctx.definedNames->blockLabelOwner(ctx.definedNames->reachedLabel(name)) : nullptr;
            if (!owner || *owner == ctx.fn->name()) continue;
            const uint64_t bank = QZ6502Backend::bankForCalleeName(*owner, ctx);
            // Bank 0 is accepted from everywhere, and so is the bank this function runs in; only a
            // different, nonzero bank is refused.
            if (bank == 0 || bank == ctx.currentBank) continue;
            reportErrorAt(at, diagnostics,
                          QZFormat("qz6502: inline assembly in '%@' names '%@' (%@%@%@), which a block of '%@' "
                                   "defines in code bank %lu: this block runs with code bank %lu selected, where "
                                   "that address holds other bytes; keep such data in a qz global and name the "
                                   "global in both blocks",
                                   ctx.fn->name(), name, statement.mnemonic, statement.operand.empty() ? "" : " ",
                                   statement.operand, *owner, bank, ctx.currentBank));
            return false;
        }
    for (const QZAsmStatement& statement : statements) {
        if (!QZAsmWordIs(statement.mnemonic, "JSR") && !QZAsmWordIs(statement.mnemonic, "JMP"))
            continue;
        // The operand names a function by its label ("_beep", "_tmp$0", in any case qza reaches it
        // by) or by its plain name.
        const std::string* function =
            ctx.definedNames ? ctx.definedNames->functionOfLabel(ctx.definedNames->reachedLabel(statement.operand))
                             : nullptr;
        std::string name = function ? *function : statement.operand;
        // A name that already has a nonzero bank is used as written. Otherwise the operand may be
        // a label missing from the table, and the function's name is recovered from its spelling.
        if (!function && QZ6502Backend::bankForCalleeName(name, ctx) == 0) {
            if (name.size() < 2 || name[0] != '_') continue;
            name = name.substr(1);
            // The suffix is dropped only if a character remains before it: "_tmp$0" becomes
            // "tmp$0" and then "tmp", while "_$0" stays "$0".
            if (name.size() > 2 && name.ends_with("$0")) name.resize(name.size() - 2);
            // Turning the guess back into a label must give the operand exactly; otherwise the
            // text only resembles a function label, and the jump is left alone.
            if (ctx.labelOf(name) != statement.operand) continue;
        }
        // The bank is looked up again because the name may have changed since the test above.
        const uint64_t bank = QZ6502Backend::bankForCalleeName(name, ctx);
        if (bank == 0 || bank == ctx.currentBank) continue;
        reportErrorAt(at, diagnostics,
                      QZFormat("qz6502: inline assembly in '%@' calls '%@' (%@ %@), which is placed in code "
                               "bank %lu: an instruction of the block does not select that bank; call it from "
                               "qz outside the block (%@();)",
                               ctx.fn->name(), name, statement.mnemonic, statement.operand, bank, name));
        return false;
    }
    return true;
}
