#include "assembler/SymbolTable.h"

namespace {
std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}
}  // namespace

QASymbolTable& QASymbolTable::operator=(const QASymbolTable& other) {
    if (this == &other) return *this;
    values_ = other.values_;
    firstChars_ = other.firstChars_;
    byLowerName_ = other.byLowerName_;
    lowerIndexBuilt_ = other.lowerIndexBuilt_;
    // The order refers to this table's own keys.
    order_.clear();
    order_.reserve(other.order_.size());
    for (const std::string* key : other.order_) order_.push_back(&values_.find(*key)->first);
    return *this;
}

void QASymbolTable::set(const std::string& name, int64_t value) {
    auto [it, inserted] = values_.insert_or_assign(name, value);
    if (!inserted) return;
    if (!name.empty()) firstChars_[static_cast<unsigned char>(name[0])] = true;
    // Keys of an unordered_map keep their address for the map's lifetime.
    order_.push_back(&it->first);
    if (lowerIndexBuilt_) addLowerName(it->first);
}

void QASymbolTable::addLowerName(const std::string& name) const { byLowerName_.try_emplace(lowered(name), name); }

std::optional<int64_t> QASymbolTable::find(std::string_view name) const {
    if (!name.empty() && !firstChars_[static_cast<unsigned char>(name[0])]) return std::nullopt;
    auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::optional<int64_t> QASymbolTable::findIgnoringCase(std::string_view name) const {
    if (!lowerIndexBuilt_) {
        for (const std::string* key : order_) addLowerName(*key);
        lowerIndexBuilt_ = true;
    }
    auto it = byLowerName_.find(lowered(name));
    if (it == byLowerName_.end()) return std::nullopt;
    return find(it->second);
}
