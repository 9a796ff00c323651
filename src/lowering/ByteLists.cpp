// Byte-list initialisers of locals: "u16 x = {0x34, 0x12};" and the lists of arrays and structs.
//
// A scalar whose entries all fold becomes one constant read from those bytes; a scalar with a
// computed entry lives in the frame and gets one byte store per byte; an array or struct in the
// frame gets one store per element or field.
#include <bit>

#include "common/Format.h"
#include "frontend/FloatEncoding.h"
#include "lowering/IRLowering.h"

namespace {

constexpr uint64_t kMaxScalarWidth = 8;

bool isByteListScalar(const QZTypePtr& type) { return type && (type->isInteger() || type->isFloating()); }

}  // namespace

QZTypePtr QZIRLowering::typeSizedByInitialiser(const QZTypePtr& type, const QZNodePtr& initialiser) {
    auto array = std::dynamic_pointer_cast<QZArrayType>(type);
    auto list = QZNodeCast<QZBlockNode>(initialiser);
    if (!array || array->elementCount() != 0 || !list || list->statements().empty()) return type;
    return QZArrayType::arrayOfType(array->elementType(), list->statements().size());
}

bool QZIRLowering::scalarByteListStorableType(const QZTypePtr& type) {
    if (!isByteListScalar(type)) return false;
    uint64_t width = type->byteWidth();
    return width >= 1 && width <= kMaxScalarWidth;
}

bool QZIRLowering::byteListAllConstant(const QZBlockNode& list) const {
    int64_t value = 0;
    for (const auto& entry : list.statements()) {
        if (!tryFoldInitialiserInt(entry, &value)) return false;
    }
    return true;
}

QZIRValuePtr QZIRLowering::lowerScalarByteListInit(const QZBlockNode& list, const QZTypePtr& type,
                                                   const QZSourceLocation& location) {
    if (!isByteListScalar(type)) {
        softFailLoweringAt(location, "lowering: byte-list initialiser only supported for sized scalars");
        return nullptr;
    }
    auto irType = irTypeForASTType(type, location);
    if (!irType) return nullptr;
    uint64_t width = type->byteWidth();
    if (width == 0 || width > kMaxScalarWidth) {
        softFailLoweringAt(location, "lowering: byte-list initialiser target has unsupported width");
        return nullptr;
    }
    std::vector<uint8_t> bytes(kMaxScalarWidth, 0);
    const auto& entries = list.statements();
    for (size_t i = 0; i < entries.size(); ++i) {
        int64_t value = 0;
        if (!tryFoldInitialiserInt(entries[i], &value)) {
            softFailLoweringAt(location, "lowering: byte-list entry is not a constant integer");
            return nullptr;
        }
        if (i < width) bytes[i] = static_cast<uint8_t>(value);
    }

    QZIROperand operand = QZIROperand::immIWithType(*irType, 0);
    if (type->isFloating()) {
        // The entries are the target's own float image, not little-endian integer bytes.
        std::vector<uint8_t> image(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(width));
        double number = width == QZFloatEncoding::kDoubleSize ? QZFloatEncoding::decodeDoubleData(image)
                                                              : QZFloatEncoding::decodeData(image);
        operand = QZIROperand::immFWithType(*irType, std::bit_cast<uint64_t>(number));
    } else {
        uint64_t value = 0;
        for (uint64_t j = 0; j < width; ++j) value |= static_cast<uint64_t>(bytes[j]) << (8 * j);
        operand = QZIROperand::immIWithType(*irType, static_cast<int64_t>(value));
    }
    auto result = allocateValueOfType(*irType, currentBlock);
    currentBlock->appendInstruction(QZIRInsn::make(QZIROpcode::Const, result, std::vector<QZIROperand>{operand}));
    return result;
}

void QZIRLowering::lowerScalarByteListStoresIntoPinned(const QZBlockNode& list, const QZIRPinnedLocalPtr& slot,
                                                       const QZTypePtr& type, const QZSourceLocation& location) {
    uint64_t width = type ? type->byteWidth() : 0;
    if (width == 0 || width > kMaxScalarWidth) {
        softFailLoweringAt(location, "lowering: byte-list initialiser target has unsupported width");
        return;
    }
    const QZIRType byteType = QZIRType::u8Type();
    const QZIRType bytePointer = QZIRType::ptrToType(byteType, 0);
    auto base = emitSlotAddress(slot, byteType);
    if (!base) return;
    const auto& entries = list.statements();
    for (uint64_t i = 0; i < width; ++i) {
        auto index = emitU16Const(static_cast<uint32_t>(i));
        auto address = emitInsnOpcode(QZIROpcode::ElementAddr, bytePointer,
                                      {QZIROperand::useWithValueId(base->valueId()),
                                       QZIROperand::useWithValueId(index->valueId())});
        if (!address) return;
        QZIRValuePtr value;
        if (i < entries.size()) {
            value = lowerExpression(entries[i]);
            if (!value) return;
            value = coerceValue(value, entries[i]->resolvedType(), QZType::u8Type(), location);
            if (!value) return;
        } else {
            value = emitInsnOpcode(QZIROpcode::Const, byteType, {QZIROperand::immIWithType(byteType, 0)});
        }
        emitStore(address, value);
    }
}

bool QZIRLowering::lowerAggregateByteListInit(const QZBlockNode& list, const QZIRPinnedLocalPtr& slot,
                                              const QZTypePtr& type, const QZSourceLocation& location) {
    const auto& entries = list.statements();
    if (auto array = std::dynamic_pointer_cast<QZArrayType>(type); array && type->kind() == QZTypeKind::Array) {
        auto element = irTypeForASTType(array->elementType(), location);
        if (!element) return false;
        uint64_t count = array->elementCount() ? array->elementCount() : entries.size();
        const QZIRType elementPointer = QZIRType::ptrToType(*element, 0);
        auto base = emitSlotAddress(slot, *element);
        if (!base) return false;
        for (uint64_t i = 0; i < count; ++i) {
            auto index = emitU16Const(static_cast<uint32_t>(i));
            auto address = emitInsnOpcode(QZIROpcode::ElementAddr, elementPointer,
                                          {QZIROperand::useWithValueId(base->valueId()),
                                           QZIROperand::useWithValueId(index->valueId())});
            if (i >= entries.size()) {
                // A left-out element starts at zero, a row of an array of arrays byte by byte.
                emitZeroFill(address, *element);
                continue;
            }
            if (!lowerEntryAt(entries[i], address, array->elementType(), *element, location)) return false;
        }
        return true;
    }
    if (auto structType = std::dynamic_pointer_cast<QZStructType>(type); structType && type->kind() == QZTypeKind::Struct) {
        auto base = emitSlotAddress(slot, slot->type());
        if (!base) return false;
        return lowerStructListAt(list, base, *structType, location);
    }
    return false;
}

bool QZIRLowering::lowerStructListAt(const QZBlockNode& list, const QZIRValuePtr& base, const QZStructType& structType,
                                     const QZSourceLocation& location) {
    const auto& entries = list.statements();
    const auto& fields = structType.fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        const QZTypePtr& fieldType = fields[i]->fieldType();
        auto fieldIR = irTypeForASTType(fieldType, location);
        if (!fieldIR) return false;
        auto address = emitFieldAddr(base, i, QZIRType::ptrToType(*fieldIR, 0));
        if (i >= entries.size()) {
            // A field the list leaves out starts at zero, as an array's missing elements do;
            // the frame would otherwise hand it whatever the last call left there.
            emitZeroFill(address, *fieldIR);
            continue;
        }
        if (!lowerEntryAt(entries[i], address, fieldType, *fieldIR, location)) return false;
    }
    return true;
}

bool QZIRLowering::lowerArrayListAt(const QZBlockNode& list, const QZIRValuePtr& base, const QZArrayType& arrayType,
                                    const QZSourceLocation& location) {
    auto element = irTypeForASTType(arrayType.elementType(), location);
    if (!element) return false;
    const auto& entries = list.statements();
    for (uint64_t i = 0; i < arrayType.elementCount(); ++i) {
        auto address = emitFieldAddr(base, i, QZIRType::ptrToType(*element, 0));
        if (i >= entries.size()) {
            emitZeroFill(address, *element);
            continue;
        }
        if (!lowerEntryAt(entries[i], address, arrayType.elementType(), *element, location)) return false;
    }
    return true;
}

bool QZIRLowering::lowerEntryAt(const QZNodePtr& entry, const QZIRValuePtr& address, const QZTypePtr& type,
                                const QZIRType& irType, const QZSourceLocation& location) {
    // A struct or an array written as a list inside the list ({{1, 2}, {3, 4}}) is filled entry by
    // entry in place.
    if (auto inner = QZNodeCast<QZBlockNode>(entry)) {
        if (auto structType = std::dynamic_pointer_cast<QZStructType>(type); structType && type->kind() == QZTypeKind::Struct)
            return lowerStructListAt(*inner, address, *structType, location);
        if (auto arrayType = std::dynamic_pointer_cast<QZArrayType>(type); arrayType && type->kind() == QZTypeKind::Array)
            return lowerArrayListAt(*inner, address, *arrayType, location);
        softFailLoweringAt(entry->location(), "lowering: a nested list initialises only a struct or an array");
        return false;
    }
    auto value = lowerExpression(entry);
    if (value) value = coerceValue(value, entry->resolvedType(), type, location);
    if (!value) return false;
    // Each entry is received as its place receives a value written alone, into a place that
    // holds nothing yet: a strong place takes its reference, a weak one registers with its object
    // (one that nothing strong keeps dies at the end of the declaration, clearing the place).
    emitStoreCountedAs(address, value, entry, type, irType, PlaceBefore::Nothing);
    return true;
}
