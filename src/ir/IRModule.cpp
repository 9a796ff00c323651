/*
 * Appends entries to the module's lists, requiring each to be non-null, and returns the new index
 * as the id of a symbol, layout or constant; a function gets no id.
 */
#include "ir/IRModule.h"

#include "common/AssertionFailure.h"

void QZIRModule::addFunction(const QZIRFunctionPtr& function) {
    QZ_REQUIRE_MSG(function != nullptr, "Invalid parameter not satisfying: function != nil");
    functions_.push_back(function);
}

uint64_t QZIRModule::addSymbol(const QZIRSymbolPtr& symbol) {
    QZ_REQUIRE_MSG(symbol != nullptr, "Invalid parameter not satisfying: symbol != nil");
    symbols_.push_back(symbol);
    // Adding appends at the end, so earlier ids stay fixed: the first symbol gets 0, the next 1.
    return symbols_.size() - 1;
}

uint64_t QZIRModule::addLayout(const std::shared_ptr<const QZIRLayout>& layout) {
    QZ_REQUIRE_MSG(layout != nullptr, "Invalid parameter not satisfying: layout != nil");
    layoutTable_.push_back(layout);
    return layoutTable_.size() - 1;
}

uint64_t QZIRModule::addConstant(const QZIRConstantPtr& constant) {
    QZ_REQUIRE_MSG(constant != nullptr, "Invalid parameter not satisfying: constant != nil");
    constants_.push_back(constant);
    return constants_.size() - 1;
}

QZIRSymbolPtr QZIRModule::symbolForName(const std::string& name) const {
    // A linear scan on each call.
    for (const auto& s : symbols_)
        if (s->name == name) return s;
    return nullptr;
}
