#include "assembler/SymbolTable.h"

namespace {
std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}
}  // namespace

uint64_t QASymbolTable::mixedHash(std::string_view name) {
    // FNV-1a leaves names that differ only in their last characters close together in the low
    // bits that choose the slot; a final mix spreads them over the whole word.
    uint64_t h = Hash{}(name);
    h ^= h >> 32;
    h *= 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    return h;
}

size_t QASymbolTable::slotFor(std::string_view name, uint64_t hash) const {
    const size_t mask = slots_.size() - 1;
    const auto tag = static_cast<uint32_t>(hash >> 32);
    for (size_t i = static_cast<size_t>(hash) & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.entryPlusOne == 0) return i;
        if (slot.hashTag == tag && entries_[slot.entryPlusOne - 1].name == name) return i;
    }
}

void QASymbolTable::grow() {
    // At most half the slots in use keeps the probe sequences short.
    size_t capacity = slots_.empty() ? 64 : slots_.size() * 2;
    while (capacity < 2 * (entries_.size() + 1)) capacity *= 2;
    slots_.assign(capacity, Slot{});
    for (size_t e = 0; e < entries_.size(); ++e) {
        const uint64_t hash = mixedHash(entries_[e].name);
        Slot& slot = slots_[slotFor(entries_[e].name, hash)];
        slot.hashTag = static_cast<uint32_t>(hash >> 32);
        slot.entryPlusOne = static_cast<uint32_t>(e + 1);
    }
}

void QASymbolTable::set(const std::string& name, int64_t value) {
    if (2 * (entries_.size() + 1) > slots_.size()) grow();
    const uint64_t hash = mixedHash(name);
    Slot& slot = slots_[slotFor(name, hash)];
    if (slot.entryPlusOne != 0) {
        entries_[slot.entryPlusOne - 1].value = value;
        return;
    }
    entries_.push_back({name, value});
    slot.hashTag = static_cast<uint32_t>(hash >> 32);
    slot.entryPlusOne = static_cast<uint32_t>(entries_.size());
    if (!name.empty()) firstChars_[static_cast<unsigned char>(name[0])] = true;
    if (lowerIndexBuilt_) addLowerName(name);
}

void QASymbolTable::addLowerName(const std::string& name) const { byLowerName_.try_emplace(lowered(name), name); }

std::optional<int64_t> QASymbolTable::find(std::string_view name) const {
    if (slots_.empty()) return std::nullopt;
    if (!name.empty() && !firstChars_[static_cast<unsigned char>(name[0])]) return std::nullopt;
    const Slot& slot = slots_[slotFor(name, mixedHash(name))];
    if (slot.entryPlusOne == 0) return std::nullopt;
    return entries_[slot.entryPlusOne - 1].value;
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
