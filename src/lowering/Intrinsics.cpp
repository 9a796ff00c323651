// Calls the analysis resolved to an intrinsic: the explicit reference-counting operations and
// the variadic cursor operations va_start, va_arg_* and va_end.
//
// The cursor is a u8 holding the byte offset of the next 8-byte slot of the shared argument
// buffer. A frame-resident cursor is read and written through its slot; any other is an SSA
// binding of its name.
#include <array>
#include <string_view>

#include "common/Format.h"
#include "lowering/IRLowering.h"

namespace {

// The form is matched by its whole name and only decides whether the call is accepted; the type
// that is read comes from the call's resolved type, not from the suffix.
constexpr std::array<std::string_view, 11> kVaArgForms = {
    "va_arg_u8",  "va_arg_i8",     "va_arg_u16",    "va_arg_i16", "va_arg_u32",        "va_arg_i32",
    "va_arg_float", "va_arg_double", "va_arg_ptr", "va_arg_string", "va_arg_struct_ptr"};

// The step is the same for every argument type, so a u8 cursor can stand at offsets 0, 8, 16 up to
// 248, which is 32 slots.
constexpr int64_t kVarargSlotBytes = 8;

}  // namespace

// The order decides: a symbol carrying both attributes gets the cloaked convention.
QZIRCallConv QZIRLowering::callConvForSymbol(const QZIRSymbol& symbol) {
    if (symbol.attribute("cloaked")) return QZIRCallConv::cloaked();
    if (symbol.attribute("banked")) return QZIRCallConv::banked();
    return QZIRCallConv::standard();
}

QZIRValuePtr QZIRLowering::loadVarargCursor(const QZIRPinnedLocalPtr& cursor) {
    auto address = emitInsnOpcode(QZIROpcode::AddrOf, QZIRType::ptrToType(cursor->type(), 0),
                                  {QZIROperand::useWithValueId(cursor->valueId())});
    return emitLoad(address, cursor->type());
}

// A null value emits nothing and leaves the slot as it was.
void QZIRLowering::storeVarargCursor(const QZIRValuePtr& value, const QZIRPinnedLocalPtr& cursor) {
    if (!value) return;
    auto address = emitInsnOpcode(QZIROpcode::AddrOf, QZIRType::ptrToType(cursor->type(), 0),
                                  {QZIROperand::useWithValueId(cursor->valueId())});
    emitStore(address, value);
}

// The resolved name must be present and carry the prefix, which is cut off by length without being
// compared. Null is returned for operations that have no value as well as for failures, so the
// result alone does not tell them apart.
QZIRValuePtr QZIRLowering::lowerIntrinsicCall(const QZCallExprNode& call) {
    const std::string name = call.resolvedMangledName()->substr(std::string("__intrinsic_").size());
    const auto& arguments = call.arguments();
    if (name == "__arc_retain" || name == "__arc_release") {
        if (arguments.size() != 1) return nullptr;
        auto value = lowerExpression(arguments[0]);
        if (!value) return nullptr;
        if (name == "__arc_retain") emitRetain(value);
        else emitRelease(value);
        return nullptr;
    }

    // The cursor argument is never lowered as an expression: only its key is taken, because the
    // operations must write the variable as well as read it.
    std::optional<std::string> cursorName;
    if (!arguments.empty()) {
        if (auto identifier = QZNodeCast<QZIdentifierNode>(arguments[0])) cursorName = localKeyOf(*identifier);
    }
    QZIRPinnedLocalPtr pinned;
    if (cursorName) {
        if (auto found = pinnedLocals.find(*cursorName); found != pinnedLocals.end()) pinned = found->second;
    }
    // A pinned cursor is written to its slot. Otherwise the name is rebound in the locals, which
    // is how a later va_arg, or the join after an if, sees the advanced offset.
    auto setCursor = [&](const QZIRValuePtr& value) {
        if (pinned) storeVarargCursor(value, pinned);
        else if (cursorName) locals[*cursorName] = value;
    };

    if (name == "va_end") return nullptr;
    if (name == "va_start") {
        if (!cursorName) {
            softFailLoweringAt(call.location(), "lowering: va_start cursor must be an identifier");
            return nullptr;
        }
        setCursor(emitInsnOpcode(QZIROpcode::Const, QZIRType::u8Type(), {QZIROperand::immIWithType(QZIRType::u8Type(), 0)}));
        return nullptr;
    }
    bool isVaArg = false;
    for (auto form : kVaArgForms) isVaArg = isVaArg || name == form;
    if (!isVaArg) {
        softFailLoweringAt(call.location(), QZFormat("lowering: unsupported intrinsic '%@'", name));
        return nullptr;
    }

    auto type = irTypeForASTType(call.resolvedType(), call.location());
    if (!type) return nullptr;
    QZIRValuePtr cursor;
    if (pinned) {
        cursor = loadVarargCursor(pinned);
    } else if (cursorName) {
        if (auto bound = locals.find(*cursorName); bound != locals.end()) cursor = bound->second;
    }
    // With no pinned slot and no binding to read, the result is a zero of the requested type; the
    // buffer is not read and no cursor moves.
    if (!cursor) return emitZeroOfType(*type);

    QZIRType bytePointer = QZIRType::ptrToType(QZIRType::u8Type(), 0);
    auto base = emitInsnOpcode(QZIROpcode::AddrOf, bytePointer, {QZIROperand::symWithSymbolId(varargBufferSymbol())});
    // The offset is widened to u16 for the address. The base points to u8, so it counts bytes: a
    // cursor of 16 reaches the third slot.
    auto offset = coerceValue(cursor, QZType::u8Type(), QZType::u16Type(), call.location());
    auto slot = emitInsnOpcode(QZIROpcode::ElementAddr, bytePointer,
                               {QZIROperand::useWithValueId(base->valueId()), QZIROperand::useWithValueId(offset->valueId())});
    // A float was stored as a double (see widenedToVarargSlot).
    const bool narrowed = type->is(QZIRTypeKind::F32);
    auto value = emitLoad(slot, narrowed ? QZIRType::f64Type() : *type);
    if (narrowed)
        value = emitInsnOpcode(QZIROpcode::FpTrunc, *type, {QZIROperand::useWithValueId(value->valueId())});
    auto step = emitInsnOpcode(QZIROpcode::Const, QZIRType::u8Type(),
                               {QZIROperand::immIWithType(QZIRType::u8Type(), kVarargSlotBytes)});
    // The sum starts from the cursor value loaded before the read, so a read at 8 leaves 16
    // behind.
    setCursor(emitInsnOpcode(QZIROpcode::Add, QZIRType::u8Type(),
                             {QZIROperand::useWithValueId(cursor->valueId()), QZIROperand::useWithValueId(step->valueId())}));
    return value;
}
