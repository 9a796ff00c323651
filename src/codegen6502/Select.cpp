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
        case QZIROpcode::Load:
        case QZIROpcode::Store:
        case QZIROpcode::LoadVolatile:
        case QZIROpcode::StoreVolatile:
        case QZIROpcode::MemCopy:
        case QZIROpcode::MemSet:
        case QZIROpcode::AddrOf:
        case QZIROpcode::AggBuild:
        case QZIROpcode::AggExtract:
        case QZIROpcode::FieldAddr:
        case QZIROpcode::ElementAddr:
            return selectMemory(insn, ctx, diagnostics);
        case QZIROpcode::Phi:
            return true;  // copied on the incoming edges by the predecessors' terminators
        case QZIROpcode::Retain:
        case QZIROpcode::Release:
        case QZIROpcode::Autorelease:
        case QZIROpcode::WeakRegister:
        case QZIROpcode::WeakUnregister:
        case QZIROpcode::WeakLoad:
        case QZIROpcode::BankSave:
        case QZIROpcode::BankRestore:
        case QZIROpcode::BankSelectFor:
        case QZIROpcode::Asm:
            return selectRuntime(insn, ctx, diagnostics);
        default:
            // Copy, Select, AggInsert, AggLoad, AggStore, Switch, IndirectBranch,
            // CallBankedIndirect, DbgValue and numbers beyond the opcode table.
            return refuseOpcode(diagnostics, op);
    }
}
