// The one entry of instruction selection: a switch over the IR opcode that hands each family to
// its selector. YES means handled (also when nothing had to be written); NO means refused, with
// the error reported when an engine was given.
#include "codegen6502/Backend.h"
#include "codegen6502/Emit.h"

using namespace qz6502;

bool QZ6502Backend::emitInsn(const QZIRInsn& insn, const QZIRBlock& block, QZ6502FnCtx& ctx,
                             QZDiagnosticEngine* diagnostics) {
    const uint16_t op = insn.opcode();
    switch (static_cast<QZIROpcode>(op)) {
        case QZIROpcode::Const:
        case QZIROpcode::Add:
        case QZIROpcode::Sub:
        case QZIROpcode::Mul:
        case QZIROpcode::SDiv:
        case QZIROpcode::UDiv:
        case QZIROpcode::SRem:
        case QZIROpcode::URem:
        case QZIROpcode::Neg:
        case QZIROpcode::FAdd:
        case QZIROpcode::FSub:
        case QZIROpcode::FMul:
        case QZIROpcode::FDiv:
        case QZIROpcode::FNeg:
        case QZIROpcode::And:
        case QZIROpcode::Or:
        case QZIROpcode::Xor:
        case QZIROpcode::Not:
        case QZIROpcode::Shl:
        case QZIROpcode::LShr:
        case QZIROpcode::AShr:
        case QZIROpcode::Rol:
        case QZIROpcode::Ror:
            return selectArithmetic(insn, ctx, diagnostics);
        case QZIROpcode::SExt:
        case QZIROpcode::ZExt:
        case QZIROpcode::Trunc:
        case QZIROpcode::Bitcast:
        case QZIROpcode::IntToPtr:
        case QZIROpcode::PtrToInt:
        case QZIROpcode::FpToSI:
        case QZIROpcode::FpToUI:
        case QZIROpcode::SIToFp:
        case QZIROpcode::UIToFp:
        case QZIROpcode::FpExt:
        case QZIROpcode::FpTrunc:
        case QZIROpcode::ClassDowncast:
        case QZIROpcode::ClassDowncastFailable:
        case QZIROpcode::ICmp:
        case QZIROpcode::FCmp:
            return selectConversion(insn, ctx, diagnostics);
        case QZIROpcode::Branch:
        case QZIROpcode::CondBranch:
        case QZIROpcode::Return:
        case QZIROpcode::Unreachable:
            return selectTerminator(insn, block, ctx, diagnostics);
        case QZIROpcode::Call:
        case QZIROpcode::CallIndirect:
        case QZIROpcode::CallCloaked:
        case QZIROpcode::CallBanked:
        case QZIROpcode::VTblDispatch:
            return selectCall(insn, ctx, diagnostics);
        case QZIROpcode::Phi:
            return true;  // copied on the incoming edges by the predecessors' terminators
        default:
            // Memory, address, aggregate, reference-counting, bank and inline-assembly
            // instructions have no selection yet, like Copy, Select, Switch and the rest.
            return refuseOpcode(diagnostics, op);
    }
}
