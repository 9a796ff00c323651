// emitInsn: one table from opcode to handler, filled once by the three handler families. The
// opcodes without handler (AggInsert, AggLoad, AggStore, Switch, IndirectBranch,
// CallBankedIndirect, DbgValue and any number outside the set) become a comment line, which the
// host layer refuses to build.
#include "arm64/Arm64Handlers.h"
#include "common/Format.h"

namespace {

const qzarm64::HandlerTable& handlerTable() {
    static const qzarm64::HandlerTable table = [] {
        qzarm64::HandlerTable t;
        qzarm64::addScalarHandlers(t);
        qzarm64::addMemoryHandlers(t);
        qzarm64::addControlHandlers(t);
        return t;
    }();
    return table;
}

}  // namespace

void QZArm64Backend::emitInsn(const QZIRInsn& insn, const QZIRBlock& block, QZArm64FnCtx& ctx) {
    const auto& row = handlerTable().row(insn.opcode());
    if (!row.emit) {
        ctx.line(QZFormat("    // unsupported opcode %d", static_cast<int>(insn.opcode())));
        return;
    }
    if (insn.operands().size() < row.minOperands || (row.needsResult && !insn.result())) return;
    row.emit(insn, block, ctx);
}
