/*
 * Keeps the names declared in one scope and answers lookups through the chain of enclosing scopes.
 * A definition first asks localEntry for the name, then either appends an entry through addEntry
 * or settles the clash on the entry found. Lookups walk outward and stop at the first entry, so an
 * inner name hides outer ones. The entries vector and the hash index must stay in step: the index
 * holds positions in that vector, and an empty index means the vector is searched in place.
 */
#include "sema/Scope.h"

#include <algorithm>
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

const QZScope::Entry* QZScope::localEntry(std::string_view name) const {
    if (index_.empty()) {
        // Local names are short and mostly of one length: the first byte settles most checks
        // without a call to compare the rest.
        for (const Entry& entry : entries_) {
            // The empty check comes first because an empty name has no first byte to read.
            if (entry.name.size() == name.size() && (name.empty() || entry.name[0] == name[0]) && entry.name == name) {
                return &entry;
            }
        }
        return nullptr;
    }
    // The index stores positions, not pointers, since appending to entries_ may move the entries;
    // the callback turns a position back into the name to compare.
    const uint32_t at =
        index_.find(name, QZNameIndex::hashOf(name), [&](uint32_t position) { return entries_[position].name; });
    return at == QZNameIndex::kNone ? nullptr : &entries_[at];
}

QZScope::Entry* QZScope::localEntry(std::string_view name) {
    return const_cast<Entry*>(std::as_const(*this).localEntry(name));
}

void QZScope::addEntry(const QZSymbolPtr& symbol) {
    entries_.push_back(Entry{symbol->symbolName(), symbol, {}});
    if (!index_.empty()) {
        index_.insert(static_cast<uint32_t>(entries_.size() - 1), QZNameIndex::hashOf(entries_.back().name));
    } else if (entries_.size() > kMaxUnindexed) {
        // With a limit of 8, the ninth name lands here: all nine entries, the new one included,
        // are indexed at once, and later names take the branch above.
        for (size_t i = 0; i < entries_.size(); ++i) {
            index_.insert(static_cast<uint32_t>(i), QZNameIndex::hashOf(entries_[i].name));
        }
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
    // With a function f mangled f_a held, a function f mangled f_b starts a set; a second f_a, or
    // a variable f, is refused.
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
    // The index has to be cleared along with the entries: its old positions would point past the
    // emptied vector, and while it is not empty localEntry never searches in place.
    entries_.clear();
    index_.clear();
}

std::vector<const QZScope::Entry*> QZScope::entriesByName() const {
    std::vector<const Entry*> sorted;
    sorted.reserve(entries_.size());
    for (const Entry& entry : entries_) sorted.push_back(&entry);
    // Each name has a single entry, so no two compare equal and the order does not depend on the
    // order of definition.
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
