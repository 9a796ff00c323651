#include "sema/Scope.h"

#include <algorithm>
#include <utility>

namespace {

// Mangled names compare as texts; a missing one equals nothing, not even another missing one.
bool sameMangledName(const QZSymbol& a, const QZSymbol& b) {
    return a.mangledName() && b.mangledName() && *a.mangledName() == *b.mangledName();
}

}  // namespace

const QZScope::Entry* QZScope::localEntry(std::string_view name) const {
    if (index_.empty()) {
        for (const Entry& entry : entries_) {
            if (entry.name() == name) return &entry;
        }
        return nullptr;
    }
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : &entries_[it->second];
}

QZScope::Entry* QZScope::localEntry(std::string_view name) {
    return const_cast<Entry*>(std::as_const(*this).localEntry(name));
}

void QZScope::addEntry(const QZSymbolPtr& symbol) {
    entries_.push_back(Entry{{symbol}});
    if (!index_.empty()) {
        index_.emplace(entries_.back().name(), static_cast<uint32_t>(entries_.size() - 1));
    } else if (entries_.size() > kMaxUnindexed) {
        index_.reserve(entries_.size() * 2);
        for (size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].name(), static_cast<uint32_t>(i));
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
        for (const QZSymbolPtr& member : entry.symbols) {
            if (sameMangledName(*member, *symbol)) return false;
        }
        entry.symbols.push_back(symbol);
        return true;
    }
    const QZSymbolPtr& existing = entry.symbols.front();
    if (existing->isFunction() && symbol->isFunction() && !sameMangledName(*existing, *symbol)) {
        entry.symbols.push_back(symbol);
        return true;
    }
    return false;
}

QZSymbolPtr QZScope::defineUnlessHeld(const QZSymbolPtr& symbol) {
    if (const Entry* held = localEntry(symbol->symbolName())) return held->symbols.front();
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
    return entry ? entry->symbols.front() : nullptr;
}

QZSymbolPtr QZScope::lookupLocalSymbol(const std::string& name) const {
    const Entry* entry = localEntry(name);
    return entry ? entry->symbols.front() : nullptr;
}

std::vector<QZSymbolPtr> QZScope::lookupFunctionCandidates(const std::string& name) const {
    const Entry* entry = lookupEntry(name);
    return entry ? entry->symbols : std::vector<QZSymbolPtr>{};
}

std::vector<const QZScope::Entry*> QZScope::entriesByName() const {
    std::vector<const Entry*> sorted;
    sorted.reserve(entries_.size());
    for (const Entry& entry : entries_) sorted.push_back(&entry);
    std::sort(sorted.begin(), sorted.end(), [](const Entry* a, const Entry* b) { return a->name() < b->name(); });
    return sorted;
}

std::vector<QZSymbolPtr> QZScope::allSymbols() const {
    std::vector<QZSymbolPtr> symbols;
    for (const Entry* entry : entriesByName()) {
        symbols.insert(symbols.end(), entry->symbols.begin(), entry->symbols.end());
    }
    return symbols;
}

std::vector<std::string> QZScope::symbolNames() const {
    std::vector<std::string> names;
    names.reserve(entries_.size());
    for (const Entry* entry : entriesByName()) names.emplace_back(entry->name());
    return names;
}
