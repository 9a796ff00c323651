// Pointer fields narrower than the value kept in them. A pointer value is three bytes here
// (address and bank), but a layout may give a pointer field less room: an object's vtable pointer takes the
// two bytes of its layout (the vtables stay out of the banked window), and its first instance
// variable follows at once. A load or store through the address of such a field moves only the
// field's own bytes; a load makes the bytes beyond them 0.
#include "codegen6502/Backend.h"
#include "codegen6502/Emit.h"

#include <algorithm>

namespace {

// The bytes field `index` of `layout` may use: up to the next field at a higher offset, or to
// the end of the layout.
uint64_t roomOfField(const QZIRLayout& layout, size_t index) {
    const uint64_t start = layout.fields()[index]->byteOffset();
    uint64_t end = layout.size();
    for (const auto& field : layout.fields())
        if (field->byteOffset() > start && field->byteOffset() < end) end = field->byteOffset();
    return end > start ? end - start : 0;
}

}  // namespace

QZ6502ValueTable<uint64_t> QZ6502Backend::narrowFieldAddressesIn(const QZIRFunction& fn) {
    QZ6502ValueTable<uint64_t> rooms;
    for (const auto& block : fn.blocks()) {
        for (const auto& insn : block->instructions()) {
            if (!insn->is(QZIROpcode::FieldAddr) || !insn->result() || insn->operands().size() < 2) continue;
            const auto& ops = insn->operands();
            const QZIRValue* base = ops[0].isUse() ? fn.borrowedValueForId(ops[0].valueId) : nullptr;
            if (!base || !base->type().pointeeType() || !base->type().pointeeType()->is(QZIRTypeKind::Agg)) continue;
            const auto& layout = base->type().pointeeType()->layout();
            const int64_t index = ops[1].intValue;
            if (!layout || index < 0 || static_cast<uint64_t>(index) >= layout->fields().size()) continue;
            const size_t field = static_cast<size_t>(index);
            const uint64_t room = roomOfField(*layout, field);
            const QZIRType& type = layout->fields()[field]->type();
            if (type.is(QZIRTypeKind::Ptr) && room > 0 && room < byteWidthForType(type))
                rooms[insn->result()->valueId()] = room;
        }
    }
    return rooms;
}

uint64_t QZ6502Backend::bytesThroughAddress(const QZIROperand& address, uint64_t width, const QZ6502FnCtx& ctx) {
    const uint64_t* room = address.isUse() ? ctx.narrowFieldAddresses.lookup(address.valueId) : nullptr;
    return room ? std::min(*room, width) : width;
}
