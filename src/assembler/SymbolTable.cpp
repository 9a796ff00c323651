#include "assembler/SymbolTable.h"

namespace {
std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}
}  // namespace

uint32_t QASymbolTable::mixedHash(std::string_view name) {
    // FNV-1a leaves names that differ only in their last characters close together in the low
    // bits that choose the slot; a final mix spreads every byte over the low word, which the
    // index both chooses the slot by and tells names apart by.
    uint64_t h = Hash{}(name);
    h ^= h >> 32;
    h *= 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    return static_cast<uint32_t>(h);
}

void QASymbolTable::set(const std::string& name, int64_t value) {
    const auto fresh = static_cast<uint32_t>(entries_.size());
    // Every program defines dozens of symbols: room for them from the first spares the index's
    // smallest growths, which left qza measurably slower.
    if (fresh == 0) index_.reserve(kFirstRoom);
    const uint32_t entry = index_.findOrInsert(name, mixedHash(name), fresh, names());
    if (entry != fresh) {
        entries_[entry].value = value;
        return;
    }
    entries_.push_back({name, value});
    if (!name.empty()) firstChars_[static_cast<unsigned char>(name[0])] = true;
    if (lowerIndexBuilt_) addLowerName(name);
}

void QASymbolTable::addLowerName(const std::string& name) const {
    std::string lower = lowered(name);
    auto [first, fresh] = byLowerName_.try_emplace(lower, name);
    if (!fresh && first->second != name) secondByLowerName_.try_emplace(std::move(lower), name);
}

std::optional<int64_t> QASymbolTable::find(std::string_view name) const {
    if (entries_.empty()) return std::nullopt;
    if (!name.empty() && !firstChars_[static_cast<unsigned char>(name[0])]) return std::nullopt;
    const uint32_t entry = index_.find(name, mixedHash(name), names());
    if (entry == QZNameIndex::kNone) return std::nullopt;
    return entries_[entry].value;
}

std::optional<std::pair<std::string, std::string>> QASymbolTable::twoSpellingsIgnoringCase(std::string_view name) const {
    if (!findIgnoringCase(name) || find(name)) return std::nullopt;
    const std::string lower = lowered(name);
    auto second = secondByLowerName_.find(lower);
    if (second == secondByLowerName_.end()) return std::nullopt;
    return std::make_pair(byLowerName_.find(lower)->second, second->second);
}

std::optional<int64_t> QASymbolTable::findIgnoringCase(std::string_view name) const {
    if (!lowerIndexBuilt_) {
        for (const Entry& entry : entries_) addLowerName(entry.name);
        lowerIndexBuilt_ = true;
    }
    auto it = byLowerName_.find(lowered(name));
    if (it == byLowerName_.end()) return std::nullopt;
    return find(it->second);
}
