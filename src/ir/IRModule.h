// QZIRModule: the unit of IR. Functions, symbols, layouts and constants; symbols, layouts and
// constants are identified by their index in the module's lists. Adding never deduplicates.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ir/IRAllocation.h"
#include "ir/IRConstant.h"
#include "ir/IRFunction.h"
#include "ir/IRSymbol.h"
#include "ir/IRType.h"

class QZIRModule {
public:
    explicit QZIRModule(const std::string& name) : name_(name) {}
    static std::shared_ptr<QZIRModule> initWithName(const std::string& name) {
        return QZIRMakeShared<QZIRModule>(name);
    }

    const std::string& name() const { return name_; }
    void setName(const std::string& name) { name_ = name; }

    std::vector<QZIRFunctionPtr>& functions() { return functions_; }
    const std::vector<QZIRFunctionPtr>& functions() const { return functions_; }
    const std::vector<QZIRSymbolPtr>& symbols() const { return symbols_; }
    const std::vector<QZIRType>& typeTable() const { return typeTable_; }
    const std::vector<std::shared_ptr<const QZIRLayout>>& layoutTable() const { return layoutTable_; }
    const std::vector<QZIRConstantPtr>& constants() const { return constants_; }

    void addFunction(const QZIRFunctionPtr& function);
    uint64_t addSymbol(const QZIRSymbolPtr& symbol);
    uint64_t addLayout(const std::shared_ptr<const QZIRLayout>& layout);
    uint64_t addConstant(const QZIRConstantPtr& constant);

    QZIRSymbolPtr symbolForId(uint64_t id) const { return id < symbols_.size() ? symbols_[id] : nullptr; }
    // The first symbol in list order with exactly this name; a later namesake is never found.
    QZIRSymbolPtr symbolForName(const std::string& name) const;
    std::shared_ptr<const QZIRLayout> layoutForId(uint64_t id) const {
        return id < layoutTable_.size() ? layoutTable_[id] : nullptr;
    }
    QZIRConstantPtr constantForId(uint64_t id) const { return id < constants_.size() ? constants_[id] : nullptr; }

private:
    std::string name_;
    std::vector<QZIRFunctionPtr> functions_;
    std::vector<QZIRSymbolPtr> symbols_;
    std::vector<QZIRType> typeTable_;
    std::vector<std::shared_ptr<const QZIRLayout>> layoutTable_;
    std::vector<QZIRConstantPtr> constants_;
};

using QZIRModulePtr = std::shared_ptr<QZIRModule>;
