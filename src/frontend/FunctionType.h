// QZFunctionType: return types (a function may return several values), parameter types and
// the variadic flag. Shown as "u8,i16(u8,pointer,...)"; a function value is a 2-byte code
// address.
#pragma once

#include <vector>

#include "frontend/Type.h"

class QZFunctionType : public QZType {
public:
    // Every object of this class carries this kind.
    static constexpr QZTypeKind kKind = QZTypeKind::Function;
    QZFunctionType(std::vector<QZTypePtr> returnTypes, std::vector<QZTypePtr> paramTypes,
                   bool isVarArgs);

    static std::shared_ptr<QZFunctionType> functionWithReturnTypes(
        std::vector<QZTypePtr> returnTypes, std::vector<QZTypePtr> paramTypes, bool isVarArgs);

    const std::vector<QZTypePtr>& returnTypes() const { return returnTypes_; }
    const std::vector<QZTypePtr>& paramTypes() const { return paramTypes_; }
    bool isVarArgs() const { return isVarArgs_; }

    uint64_t byteWidth() const override { return 2; }

private:
    std::vector<QZTypePtr> returnTypes_;
    std::vector<QZTypePtr> paramTypes_;
    bool isVarArgs_;
};
