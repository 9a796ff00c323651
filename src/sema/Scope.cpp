#include "sema/Scope.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace {

// Mangled names compare as texts; a missing one equals nothing, not even another missing one.
bool sameMangledName(const QZSymbol& a, const QZSymbol& b) {
    return a.mangledName() && b.mangledName() && *a.mangledName() == *b.mangledName();
}

}  // namespace

std::vector<QZSymbolPtr> QZScope::Entry::symbols() const {
    std::vector<QZSymbolPtr> all;
    all.reserve(1 + others.size());
    all.push_back(first);
    all.insert(all.end(), others.begin(), others.end());
    return all;
}

uint32_t QZScope::hashOf(std::string_view name) { return static_cast<uint32_t>(std::hash<std::string_view>{}(name)); }

const QZScope::Entry* QZScope::localEntry(std::string_view name) const {
    if (slots_.empty()) {
        for (const Entry& entry : entries_) {
            if (entry.name == name) return &entry;
        }
        return nullptr;
    }
    const uint32_t hash = hashOf(name);
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.entry == kFreeSlot) return nullptr;
        if (slot.hash == hash && entries_[slot.entry].name == name) return &entries_[slot.entry];
    }
}

QZScope::Entry* QZScope::localEntry(std::string_view name) {
    return const_cast<Entry*>(std::as_const(*this).localEntry(name));
}

void QZScope::indexEntry(uint32_t entry, uint32_t hash) {
    if (2 * (static_cast<size_t>(entry) + 1) > slots_.size()) {
        std::vector<Slot> old(std::max<size_t>(4 * slots_.size(), 64), Slot{0, kFreeSlot});
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (slot.entry != kFreeSlot) indexEntry(slot.entry, slot.hash);
        }
    }
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    while (slots_[i].entry != kFreeSlot) i = (i + 1) & mask;
    slots_[i] = {hash, entry};
}

void QZScope::addEntry(const QZSymbolPtr& symbol) {
    entries_.push_back(Entry{symbol->symbolName(), symbol, {}});
    if (!slots_.empty()) {
        indexEntry(static_cast<uint32_t>(entries_.size() - 1), hashOf(entries_.back().name));
    } else if (entries_.size() > kMaxUnindexed) {
        for (size_t i = 0; i < entries_.size(); ++i) indexEntry(static_cast<uint32_t>(i), hashOf(entries_[i].name));
    }
}

bool QZScope::defineSymbol(const QZSymbolPtr& symbol) {
    Entry* held = localEntry(symbol->symbolName());
    if (!held) {
        addEntry(symbol);
        return true;
    }
    Entry& entry = *held;
    if (entry.isOverloadSet()) {
        if (sameMangledName(*entry.first, *symbol)) return false;
        for (const QZSymbolPtr& member : entry.others) {
            if (sameMangledName(*member, *symbol)) return false;
        }
        entry.others.push_back(symbol);
        return true;
    }
    const QZSymbolPtr& existing = entry.first;
    if (existing->isFunction() && symbol->isFunction() && !sameMangledName(*existing, *symbol)) {
        entry.others.push_back(symbol);
        return true;
    }
    return false;
}

QZSymbolPtr QZScope::defineUnlessHeld(const QZSymbolPtr& symbol) {
    if (const Entry* held = localEntry(symbol->symbolName())) return held->first;
    addEntry(symbol);
    return nullptr;
}

const QZScope::Entry* QZScope::lookupEntry(const std::string& name) const {
    for (const QZScope* scope = this; scope; scope = scope->parentScope_.get()) {
        if (const Entry* entry = scope->localEntry(name)) return entry;
    }
    return nullptr;
}

QZSymbolPtr QZScope::lookupSymbol(const std::string& name) const {
    const Entry* entry = lookupEntry(name);
    return entry ? entry->first : nullptr;
}

QZSymbolPtr QZScope::lookupLocalSymbol(const std::string& name) const {
    const Entry* entry = localEntry(name);
    return entry ? entry->first : nullptr;
}

std::vector<QZSymbolPtr> QZScope::lookupFunctionCandidates(const std::string& name) const {
    const Entry* entry = lookupEntry(name);
    return entry ? entry->symbols() : std::vector<QZSymbolPtr>{};
}

void QZScope::reopenWithParent(QZScopePtr parent) {
    parentScope_ = std::move(parent);
    entries_.clear();
    slots_.clear();
}

std::vector<const QZScope::Entry*> QZScope::entriesByName() const {
    std::vector<const Entry*> sorted;
    sorted.reserve(entries_.size());
    for (const Entry& entry : entries_) sorted.push_back(&entry);
    std::sort(sorted.begin(), sorted.end(), [](const Entry* a, const Entry* b) { return a->name < b->name; });
    return sorted;
}

std::vector<QZSymbolPtr> QZScope::allSymbols() const {
    std::vector<QZSymbolPtr> symbols;
    for (const Entry* entry : entriesByName()) {
        symbols.push_back(entry->first);
        symbols.insert(symbols.end(), entry->others.begin(), entry->others.end());
    }
    return symbols;
}

std::vector<std::string> QZScope::symbolNames() const {
    std::vector<std::string> names;
    names.reserve(entries_.size());
    for (const Entry* entry : entriesByName()) names.emplace_back(entry->name);
    return names;
}
