#include "sema/Scope.h"

namespace {

// Mangled names compare as texts; a missing one equals nothing, not even another missing one.
bool sameMangledName(const QZSymbol& a, const QZSymbol& b) {
    return a.mangledName() && b.mangledName() && *a.mangledName() == *b.mangledName();
}

}  // namespace

bool QZScope::defineSymbol(const QZSymbolPtr& symbol) {
    auto [it, inserted] = table_.try_emplace(symbol->symbolName());
    Entry& entry = it->second;
    if (inserted) {
        entry.symbols.push_back(symbol);
        return true;
    }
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
    auto [it, inserted] = table_.try_emplace(symbol->symbolName());
    if (!inserted) return it->second.symbols.front();
    it->second.symbols.push_back(symbol);
    return nullptr;
}

const QZScope::Entry* QZScope::lookupEntry(const std::string& name) const {
    for (const QZScope* scope = this; scope; scope = scope->parentScope_.get()) {
        auto it = scope->table_.find(name);
        if (it != scope->table_.end()) return &it->second;
    }
    return nullptr;
}

QZSymbolPtr QZScope::lookupSymbol(const std::string& name) const {
    const Entry* entry = lookupEntry(name);
    return entry ? entry->symbols.front() : nullptr;
}

QZSymbolPtr QZScope::lookupLocalSymbol(const std::string& name) const {
    auto it = table_.find(name);
    return it == table_.end() ? nullptr : it->second.symbols.front();
}

std::vector<QZSymbolPtr> QZScope::lookupFunctionCandidates(const std::string& name) const {
    const Entry* entry = lookupEntry(name);
    return entry ? entry->symbols : std::vector<QZSymbolPtr>{};
}

std::vector<QZSymbolPtr> QZScope::allSymbols() const {
    std::vector<QZSymbolPtr> symbols;
    for (const auto& [name, entry] : table_) {
        symbols.insert(symbols.end(), entry.symbols.begin(), entry.symbols.end());
    }
    return symbols;
}

std::vector<std::string> QZScope::symbolNames() const {
    std::vector<std::string> names;
    names.reserve(table_.size());
    for (const auto& [name, entry] : table_) names.push_back(name);
    return names;
}
