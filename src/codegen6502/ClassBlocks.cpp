// Class instances on the 6502 heap: every instance gets one 64-byte block, whose last 8 bytes
// the runtime keeps for itself (the chain of its weak places, then the dealloc descriptor), so an
// instance has 56 bytes, and after its 2-byte vtable pointer a class has 54 bytes for its
// fields. The lowering hands each class allocation routine the instance size (the vtable pointer
// and the fields) as a constant first argument; a class larger than its block is refused here,
// before any code is written, rather than by the allocation routine at run time, at the `new`
// (or clone) that allocates it. The message counts the fields alone (inherited ones included), as
// the program declares them.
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

// How a class's fields are shared out so that every class fits its block: the fields moved go
// into classes of their own, each of which the class holds in a field (an object pointer), so
// the class keeps its fields less those moved plus a pointer for each new class. With k classes
// the bytes to move are fields - 54 + 3k, and k classes hold 54k of them: the fewest classes are
// those with 51k (54 less the pointer each adds) at least the excess.
struct MovedFields {
    int64_t bytes;
    int64_t classes;
};

MovedFields fieldsToMove(int64_t fields) {
    const int64_t excess = fields - kObjectFieldBytes;
    const int64_t perClass = kObjectFieldBytes - kObjectPointerBytes;
    const int64_t classes = (excess + perClass - 1) / perClass;
    return {excess + classes * kObjectPointerBytes, classes};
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
                const std::string className = callee->name.substr(kAllocationPrefix.size());
                const int64_t fields = *size - kObjectHeaderBytes;
                const MovedFields moved = fieldsToMove(fields);
                const std::string refusal = QZFormat(
                    "qz6502: class '%@' has %ld bytes of fields, more than the %ld field bytes of its %ld-byte heap "
                    "block (allocated in function '%@'): move at least %ld bytes of its fields into ",
                    className, fields, kObjectFieldBytes, kObjectBlockBytes, writtenQzName(fn->name()), moved.bytes);
                const std::string into =
                    moved.classes == 1
                        ? QZFormat("a second class, whose object a field of '%@' holds (such a field takes %ld bytes)",
                                   className, kObjectPointerBytes)
                        : QZFormat("%ld other classes of at most %ld bytes of fields each, whose objects fields of "
                                   "'%@' hold (each such field takes %ld bytes)",
                                   moved.classes, kObjectFieldBytes, className, kObjectPointerBytes);
                reportErrorIn(*fn, insn->dbgLoc(), diagnostics, refusal + into);
                return false;
            }
    }
    return true;
}
