#include "assembler/SymbolTable.h"

namespace {
std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}
}  // namespace

void QASymbolTable::set(const std::string& name, int64_t value) {
    auto [it, inserted] = values_.insert_or_assign(name, value);
    (void)it;
    if (inserted) byLowerName_.try_emplace(lowered(name), name);
}

std::optional<int64_t> QASymbolTable::find(std::string_view name) const {
    auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::optional<int64_t> QASymbolTable::findIgnoringCase(std::string_view name) const {
    auto it = byLowerName_.find(lowered(name));
    if (it == byLowerName_.end()) return std::nullopt;
    return find(it->second);
}
