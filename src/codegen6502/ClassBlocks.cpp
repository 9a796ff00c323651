// Class instances on the 6502 heap: every instance gets one 64-byte block, whose last 8 bytes
// the runtime keeps for itself (the chain of its weak places, then the dealloc descriptor), so an
// instance has 56 bytes, and after its 2-byte vtable pointer a class has 54 bytes for its
// fields. The lowering hands each class allocation routine the instance size (the vtable pointer
// and the fields) as a constant first argument; a class larger than its block is refused here,
// before any code is written, rather than by the allocation routine at run time, at the `new`
// (or clone) that allocates it. The message counts the fields alone, as the program declares them.
#include <unordered_map>

#include "codegen6502/Backend.h"
#include "codegen6502/Emit.h"

using namespace qz6502;

namespace {

constexpr std::string_view kAllocationPrefix = "_qzc_new_";
constexpr int64_t kObjectInstanceBytes = 56;
constexpr int64_t kObjectHeaderBytes = 2;
constexpr int64_t kObjectFieldBytes = kObjectInstanceBytes - kObjectHeaderBytes;
constexpr int64_t kObjectBlockBytes = 64;
constexpr int64_t kObjectPointerBytes = 3;  // a field holding an object: its address and bank

// The constants a function defines, by value id.
std::unordered_map<uint32_t, int64_t> constantsOf(const QZIRFunction& fn) {
    std::unordered_map<uint32_t, int64_t> constants;
    for (const auto& block : fn.blocks())
        for (const auto& insn : block->instructions())
            if (insn->is(QZIROpcode::Const) && insn->result() && !insn->operands().empty() &&
                insn->operands()[0].kind == QZIROperandKind::ImmI)
                constants[insn->result()->valueId()] = insn->operands()[0].intValue;
    return constants;
}

// The instance size a class allocation call passes, when it is a constant.
std::optional<int64_t> instanceSizeOf(const QZIROperand& size, const std::unordered_map<uint32_t, int64_t>& constants) {
    if (size.kind == QZIROperandKind::ImmI) return size.intValue;
    if (!size.isUse()) return std::nullopt;
    auto found = constants.find(size.valueId);
    if (found == constants.end()) return std::nullopt;
    return found->second;
}

}  // namespace

bool QZ6502Backend::classInstancesFitTheirBlocks(const QZIRModule& module, QZDiagnosticEngine* diagnostics) {
    for (const auto& fn : module.functions()) {
        std::optional<std::unordered_map<uint32_t, int64_t>> constants;
        for (const auto& block : fn->blocks())
            for (const auto& insn : block->instructions()) {
                const auto& ops = insn->operands();
                // A class allocation takes the instance size and a count (then the memory token);
                // an array of scalars takes a count alone, which is no size.
                if (!insn->is(QZIROpcode::Call) || ops.size() != 4 || ops[0].kind != QZIROperandKind::Sym) continue;
                auto callee = module.symbolForId(ops[0].symbolId);
                if (!callee || callee->name.rfind(kAllocationPrefix, 0) != 0) continue;
                if (!constants) constants = constantsOf(*fn);
                const auto size = instanceSizeOf(ops[1], *constants);
                if (!size || *size <= kObjectInstanceBytes) continue;
                // The fields moved out leave a pointer to their new object behind.
                const std::string className = callee->name.substr(kAllocationPrefix.size());
                const int64_t fields = *size - kObjectHeaderBytes;
                reportErrorIn(*fn, insn->dbgLoc(), diagnostics,
                              QZFormat("qz6502: class '%@' has %ld bytes of fields, more than the %ld field bytes of "
                                       "its %ld-byte heap block (allocated in function '%@'): move at least %ld "
                                       "bytes of its fields into a second class, whose object a field of '%@' "
                                       "holds (such a field takes %ld bytes)",
                                       className, fields, kObjectFieldBytes, kObjectBlockBytes,
                                       writtenQzName(fn->name()), fields - kObjectFieldBytes + kObjectPointerBytes,
                                       className, kObjectPointerBytes));
                return false;
            }
    }
    return true;
}
