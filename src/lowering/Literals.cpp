// The leaves of the expression tree that are not plain integer constants: float and string
// literals and sizeof.
//
// String literals are interned: equal byte strings anywhere in the program share one symbol,
// numbered in the order the distinct literals are first lowered.
#include <bit>
#include <cstring>

#include "common/Format.h"
#include "frontend/ArrayType.h"
#include "frontend/FloatEncoding.h"
#include "frontend/StructType.h"
#include "lowering/IRLowering.h"

QZIRValuePtr QZIRLowering::lowerLiteralFloat(const QZLiteralFloatNode& node) {
    const auto& image = node.floatData();
    bool isDouble = image.size() == QZFloatEncoding::kDoubleSize;
    std::optional<QZIRType> type;
    if (node.resolvedType()) type = irTypeForASTType(node.resolvedType(), node.location());
    if (!type) type = isDouble ? QZIRType::f64Type() : QZIRType::f32Type();
    double value = 0;
    if (isDouble) {
        value = QZFloatEncoding::decodeDoubleData(image);
    } else if (image.size() >= QZFloatEncoding::kFloatSize) {
        value = QZFloatEncoding::decodeData(image);
    }
    // Constants of both widths carry the binary64 bits of the value: the target's, and the
    // reference backend's beside it where the two formats give the text different values.
    QZIROperand operand = QZIROperand::immFWithType(*type, std::bit_cast<uint64_t>(value));
    if (node.ieeeValue() && std::bit_cast<uint64_t>(*node.ieeeValue()) != operand.floatRawBytes)
        operand.ieeeRawBytes = std::bit_cast<uint64_t>(*node.ieeeValue());
    return emitInsnOpcode(QZIROpcode::Const, *type, {operand});
}

uint64_t QZIRLowering::internStringLiteral(const std::string& text) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    if (auto interned = stringLiterals.find(bytes); interned != stringLiterals.end()) return interned->second;
    auto symbol = QZIRSymbol::stringLitWithName(QZFormat("str_%lu", static_cast<uint64_t>(stringLiterals.size())),
                                                std::make_shared<std::vector<uint8_t>>(bytes));
    symbol->attributes = {{"banked", false}, {"cloaked", false}};
    uint64_t id = addSymbol(symbol);
    stringLiterals.emplace(std::move(bytes), id);
    return id;
}

QZIRValuePtr QZIRLowering::lowerLiteralString(const QZLiteralStringNode& node) {
    uint64_t id = internStringLiteral(node.stringValue());
    return emitInsnOpcode(QZIROpcode::AddrOf, QZIRType::ptrToType(QZIRType::u8Type(), 0),
                          {QZIROperand::symWithSymbolId(id)});
}

QZIRValuePtr QZIRLowering::lowerSizeofExpr(const QZSizeofExprNode& node) {
    if (!node.resolvedType()) {
        softFailLoweringAt(node.location(), "lowering: sizeof without resolved type");
        return nullptr;
    }
    auto type = irTypeForASTType(node.resolvedType(), node.location());
    if (!type) return nullptr;
    // The operand's width on the target, not the width of sizeof's own u16 result.
    QZTypePtr operandType = node.hasTypeOperand() ? node.typeOperand()
                            : node.exprOperand()  ? node.exprOperand()->resolvedType()
                                                  : nullptr;
    if (!operandType) {
        softFailLoweringAt(node.location(), "lowering: sizeof without resolved type");
        return nullptr;
    }
    if (operandType->kind() == QZTypeKind::Class) {
        // A class held by value occupies its instance layout, vtable pointer included.
        auto record = classesByName.find(operandType->displayName());
        if (record != classesByName.end() && record->second->instanceLayout)
            return emitTargetSizeOf(QZIRType::aggWithLayout(record->second->instanceLayout), *type);
    }
    if (sizeDiffersByTarget(operandType)) {
        auto element = irTypeForASTType(operandType, node.location());
        return element ? emitTargetSizeOf(*element, *type) : nullptr;
    }
    return emitInsnOpcode(QZIROpcode::Const, *type,
                          {QZIROperand::immIWithType(*type, static_cast<int64_t>(operandType->byteWidth()))});
}

// Whether a float, a pointer or an object lies somewhere in a value of the type, whose size then
// differs between targets (a float takes 5 bytes on the 6502 and 4 on arm64, a pointer 2 and 8).
bool QZIRLowering::sizeDiffersByTarget(const QZTypePtr& type) {
    if (!type) return false;
    switch (type->kind()) {
    case QZTypeKind::Float:
    case QZTypeKind::Double:
    case QZTypeKind::Pointer:
    case QZTypeKind::Class: return true;
    case QZTypeKind::Array: {
        auto array = std::dynamic_pointer_cast<QZArrayType>(type);
        return array && sizeDiffersByTarget(array->elementType());
    }
    case QZTypeKind::Struct: {
        auto structType = std::dynamic_pointer_cast<QZStructType>(type);
        if (!structType) return false;
        for (const auto& field : structType->fields())
            if (sizeDiffersByTarget(field->fieldType())) return true;
        return false;
    }
    default: return false;
    }
}

// The size of a value of the type as the target lays it out: the address of element 1 counted
// from address 0, so that sizeof equals the distance between two elements of an array on each
// backend, as pointer distances count it.
QZIRValuePtr QZIRLowering::emitTargetSizeOf(const QZIRType& element, const QZIRType& resultType) {
    return emitStepOfPointer(QZIRType::ptrToType(element, 0), resultType);
}

// The bytes one element of a pointer of the type steps over, as the backend scales an index for
// it: the address of element 1 counted from the null pointer. Counted from 0, the step never
// passes the top of a 16-bit address, where a 6502 element address wraps within its bank.
QZIRValuePtr QZIRLowering::emitStepOfPointer(const QZIRType& pointer, const QZIRType& resultType) {
    auto base = emitZeroOfType(pointer);
    auto one = emitU16Const(1);
    if (!base || !one) return nullptr;
    auto next = emitInsnOpcode(QZIROpcode::ElementAddr, pointer,
                               {QZIROperand::useWithValueId(base->valueId()), QZIROperand::useWithValueId(one->valueId())});
    if (!next) return nullptr;
    return emitInsnOpcode(QZIROpcode::PtrToInt, resultType, {QZIROperand::useWithValueId(next->valueId())});
}
