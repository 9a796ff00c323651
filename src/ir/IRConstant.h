// QZIRConstant: one entry of a module's constant pool. In practice only string constants are
// made: the text of an inline assembly block, referred to by its Asm instruction.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ir/IRAllocation.h"
#include "ir/IRType.h"

enum class QZIRConstantKind : uint8_t { Int = 0, Float = 1, String = 2, Agg = 3 };

struct QZIRConstant {
    QZIRConstantKind kind = QZIRConstantKind::Int;
    std::optional<QZIRType> type;
    int64_t intValue = 0;
    uint64_t floatRawBytes = 0;
    std::shared_ptr<std::vector<uint8_t>> stringBytes;
    std::vector<std::shared_ptr<QZIRConstant>> elements;

    static std::shared_ptr<QZIRConstant> intConstantWithType(QZIRType type, int64_t value) {
        auto c = QZIRMakeShared<QZIRConstant>();
        c->kind = QZIRConstantKind::Int;
        c->type = std::move(type);
        c->intValue = value;
        return c;
    }
    static std::shared_ptr<QZIRConstant> floatConstantWithType(QZIRType type, uint64_t rawBytes) {
        auto c = QZIRMakeShared<QZIRConstant>();
        c->kind = QZIRConstantKind::Float;
        c->type = std::move(type);
        c->floatRawBytes = rawBytes;
        return c;
    }
    // The buffer is shared, not copied; the type is a byte pointer in the unbanked window.
    static std::shared_ptr<QZIRConstant> stringConstantWithBytes(std::shared_ptr<std::vector<uint8_t>> bytes) {
        auto c = QZIRMakeShared<QZIRConstant>();
        c->kind = QZIRConstantKind::String;
        c->type = QZIRType::ptrToType(QZIRType::u8Type(), QZIRPointerWindow::Unbanked);
        c->stringBytes = std::move(bytes);
        return c;
    }
    static std::shared_ptr<QZIRConstant> aggConstantWithElements(std::vector<std::shared_ptr<QZIRConstant>> elements,
                                                                 QZIRType type) {
        auto c = QZIRMakeShared<QZIRConstant>();
        c->kind = QZIRConstantKind::Agg;
        c->type = std::move(type);
        c->elements = std::move(elements);
        return c;
    }
};

using QZIRConstantPtr = std::shared_ptr<QZIRConstant>;
