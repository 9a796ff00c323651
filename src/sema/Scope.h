// QZScope: one lexical scope of the analysis, a table from a name to what is declared under it,
// linked to the enclosing scope.
//
// A name holds one symbol, or an overload set: two or more function symbols told apart by their
// mangled names. A set is only ever started from two function symbols; once it exists, any
// symbol with a new mangled name joins it. Nothing is ever removed from a scope, and a refused
// definition leaves it unchanged; the scope reports nothing, its caller decides what a refusal
// means.
//
// Names are kept in definition order. Most scopes hold a handful of names and are searched in
// place; a scope that grows past that (the global scope holds every function) gets a hash index.
// Only the listings are sorted by name, when asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/NameIndex.h"
#include "sema/Symbol.h"

class QZScope;
using QZScopePtr = std::shared_ptr<QZScope>;

class QZScope {
public:
    // One entry per name: a single symbol, or the first member of an overload set and the
    // others in definition order (kept apart, so a plain name costs no list).
    struct Entry {
        // The first symbol's name, which lives as long as the entry.
        std::string_view name;
        QZSymbolPtr first;
        std::vector<QZSymbolPtr> others;
        bool isOverloadSet() const { return !others.empty(); }
        // Every member, the first first.
        std::vector<QZSymbolPtr> symbols() const;
    };
    // Scopes up to this many names are searched without an index.
    static constexpr size_t kMaxUnindexed = 8;

    explicit QZScope(QZScopePtr parent) : parentScope_(std::move(parent)) {}
    static QZScopePtr scopeWithParent(QZScopePtr parent) {
        return std::make_shared<QZScope>(std::move(parent));
    }

    // True when the symbol was added under its name, false when the name refuses it.
    bool defineSymbol(const QZSymbolPtr& symbol);
    // Adds the symbol when this scope holds nothing under its name, and gives null; else gives
    // the symbol held (the first of an overload set) and changes nothing.
    QZSymbolPtr defineUnlessHeld(const QZSymbolPtr& symbol);
    // What the nearest scope holding the name holds under it; null when no scope has the name.
    // Valid until the next definition in that scope.
    const Entry* lookupEntry(const std::string& name) const;
    // Nearest scope first; the first member of an overload set; null when no scope has the name.
    QZSymbolPtr lookupSymbol(const std::string& name) const;
    QZSymbolPtr lookupLocalSymbol(const std::string& name) const;
    // Everything the nearest scope holding the name holds under it, in definition order; an
    // inner declaration hides every outer overload of the name.
    std::vector<QZSymbolPtr> lookupFunctionCandidates(const std::string& name) const;
    // This scope alone in name order, overload sets flattened in member order.
    std::vector<QZSymbolPtr> allSymbols() const;
    // This scope's names in sorted order.
    std::vector<std::string> symbolNames() const;
    // The smallest of this scope's names that `accepts` takes; none when it takes none. One pass
    // over the entries, sorting and allocating nothing: it runs once per diagnostic.
    template <typename Accepts>
    std::optional<std::string_view> smallestNameWhere(Accepts&& accepts) const;

    const QZScopePtr& parentScope() const { return parentScope_; }
    // Empties the scope and links it to another parent, keeping the room it has grown, so that
    // a scope stack can reuse the scopes it pops.
    void reopenWithParent(QZScopePtr parent);

private:
    // This scope's entry for the name; null when it holds none.
    Entry* localEntry(std::string_view name);
    const Entry* localEntry(std::string_view name) const;
    // A new entry holding the symbol alone.
    void addEntry(const QZSymbolPtr& symbol);
    // This scope's entries sorted by name.
    std::vector<const Entry*> entriesByName() const;

    QZScopePtr parentScope_;
    std::vector<Entry> entries_;
    // Positions in entries_ by name; empty until the scope outgrows kMaxUnindexed.
    QZNameIndex index_;
};

template <typename Accepts>
std::optional<std::string_view> QZScope::smallestNameWhere(Accepts&& accepts) const {
    std::optional<std::string_view> smallest;
    for (const Entry& entry : entries_) {
        if (accepts(entry.name) && (!smallest || entry.name < *smallest)) smallest = entry.name;
    }
    return smallest;
}
