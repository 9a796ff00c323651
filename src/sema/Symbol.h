// QZSymbol: one named entity of the analysis, as the scopes hold it.
//
// A symbol starts as "storage class 6" (unassigned) with its mangled name equal to its name;
// whoever defines it sets what it is. For functions the mangled name is the declaration's: a
// name that is not overloaded has none, so two symbols tell overloads apart only when both
// carry one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "frontend/NameBinding.h"
#include "frontend/SourceLocation.h"
#include "frontend/Type.h"

enum class QZStorageClass : int64_t {
    Global = 1,        // global variable, or an instance variable seen from a class's methods
    Local = 2,         // local variable or parameter
    Function = 4,      // free function
    EnumConstant = 5,  // enum member; constantValue holds its value
    Unassigned = 6,    // what every new symbol holds until its definer decides
};

class QZSymbol {
public:
    QZSymbol(std::string name, QZTypePtr type)
        : symbolName_(name), mangledName_(std::move(name)), symbolType_(std::move(type)) {}

    static std::shared_ptr<QZSymbol> symbolWithName(std::string name, QZTypePtr type) {
        return std::make_shared<QZSymbol>(std::move(name), std::move(type));
    }

    const std::string& symbolName() const { return symbolName_; }
    const std::optional<std::string>& mangledName() const { return mangledName_; }
    void setMangledName(std::optional<std::string> name) { mangledName_ = std::move(name); }
    const QZTypePtr& symbolType() const { return symbolType_; }
    void setSymbolType(QZTypePtr type) { symbolType_ = std::move(type); }
    QZStorageClass storageClass() const { return storageClass_; }
    void setStorageClass(QZStorageClass storage) { storageClass_ = storage; }
    const std::optional<QZSourceLocation>& definedAt() const { return definedAt_; }
    void setDefinedAt(std::optional<QZSourceLocation> location) { definedAt_ = std::move(location); }
    // Reserved: nothing in the analysis sets or reads the address or the page index.
    int64_t address() const { return address_; }
    void setAddress(int64_t address) { address_ = address; }
    const std::optional<int64_t>& constantValue() const { return constantValue_; }
    void setConstantValue(std::optional<int64_t> value) { constantValue_ = value; }
    uint64_t pageIndex() const { return pageIndex_; }
    void setPageIndex(uint64_t index) { pageIndex_ = index; }

    bool isFunction() const { return storageClass_ == QZStorageClass::Function; }
    // For a variable: the declaration a use of the name is bound to.
    const QZNameBinding& binding() const { return binding_; }
    void setBinding(QZNameBinding binding) { binding_ = binding; }

private:
    std::string symbolName_;
    std::optional<std::string> mangledName_;
    QZTypePtr symbolType_;
    QZStorageClass storageClass_ = QZStorageClass::Unassigned;
    std::optional<QZSourceLocation> definedAt_;
    int64_t address_ = 0;
    std::optional<int64_t> constantValue_;
    uint64_t pageIndex_ = 0;
    QZNameBinding binding_;
};

using QZSymbolPtr = std::shared_ptr<QZSymbol>;
