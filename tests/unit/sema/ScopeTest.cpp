/*
 * These tests pin down how QZScope stores symbols and finds them again through a chain of parent
 * scopes. A name holds either a single symbol or an overload set, whose members are told apart by
 * mangled name; lookups by name give the first member, and candidate lookups give the whole set in
 * definition order. A small scope is searched in place and a larger one builds an index, so
 * several tests repeat the same checks on both sides of kMaxUnindexed. Symbols are compared by
 * pointer, which shows that the very object defined is the one returned.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sema/Scope.h"

namespace {

// The mangled name is left at its default, which equals the plain name.
QZSymbolPtr variable(const std::string& name) {
    auto s = QZSymbol::symbolWithName(name, QZType::u8Type());
    s->setStorageClass(QZStorageClass::Local);
    return s;
}

// Passing nullopt clears the mangled name that symbolWithName filled in from the plain name, which
// gives a function without one.
QZSymbolPtr function(const std::string& name, std::optional<std::string> mangled) {
    auto s = QZSymbol::symbolWithName(name, QZType::voidType());
    s->setStorageClass(QZStorageClass::Function);
    s->setMangledName(std::move(mangled));
    return s;
}

}  // namespace

TEST(Symbol, NewSymbolDefaults) {
    auto s = QZSymbol::symbolWithName("x", QZType::u16Type());
    EXPECT_EQ(s->symbolName(), "x");
    EXPECT_EQ(s->mangledName(), std::optional<std::string>("x"));
    EXPECT_EQ(s->symbolType(), QZType::u16Type());
    EXPECT_EQ(s->storageClass(), QZStorageClass::Unassigned);
    // Pins the numeric value too, so an enumerator inserted ahead of Unassigned makes this fail.
    EXPECT_EQ(static_cast<int64_t>(s->storageClass()), 6);
    EXPECT_EQ(s->address(), 0);
    EXPECT_EQ(s->pageIndex(), 0u);
    EXPECT_FALSE(s->constantValue());
    EXPECT_FALSE(s->definedAt());
}

TEST(Scope, SecondNonFunctionOfANameIsRefusedAndTheFirstStays) {
    auto scope = QZScope::scopeWithParent(nullptr);
    auto first = variable("x");
    EXPECT_TRUE(scope->defineSymbol(first));
    EXPECT_FALSE(scope->defineSymbol(variable("x")));
    // A new mangled name does not help here: the name is held by a variable, and a variable does
    // not start an overload set.
    EXPECT_FALSE(scope->defineSymbol(function("x", "x__u8")));
    EXPECT_EQ(scope->lookupSymbol("x"), first);
    EXPECT_EQ(scope->allSymbols().size(), 1u);

    auto f = QZScope::scopeWithParent(nullptr);
    EXPECT_TRUE(f->defineSymbol(function("g", std::nullopt)));
    // The rule holds the other way round as well: a lone function keeps a variable of the same
    // name out.
    EXPECT_FALSE(f->defineSymbol(variable("g")));
}

TEST(Scope, InnerDeclarationHidesOuterAndLocalLookupStaysLocal) {
    auto outer = QZScope::scopeWithParent(nullptr);
    auto inner = QZScope::scopeWithParent(outer);
    auto outerX = variable("x");
    auto innerX = variable("x");
    ASSERT_TRUE(outer->defineSymbol(outerX));
    EXPECT_TRUE(inner->defineSymbol(innerX));
    EXPECT_EQ(inner->lookupSymbol("x"), innerX);
    EXPECT_EQ(outer->lookupSymbol("x"), outerX);

    auto unnamed = variable("");
    EXPECT_TRUE(inner->defineSymbol(unnamed));
    EXPECT_EQ(inner->lookupSymbol(""), unnamed);
    EXPECT_EQ(outer->lookupSymbol(""), nullptr);
    EXPECT_EQ(inner->lookupSymbol("x"), innerX);

    // With nothing of its own, this scope shows the difference between the two lookups:
    // lookupSymbol goes on to the parent and finds outerX, lookupLocalSymbol stops and gives null.
    auto empty = QZScope::scopeWithParent(outer);
    EXPECT_EQ(empty->lookupSymbol("x"), outerX);
    EXPECT_EQ(empty->lookupLocalSymbol("x"), nullptr);
    EXPECT_EQ(empty->lookupSymbol("nothing"), nullptr);
    EXPECT_TRUE(empty->lookupFunctionCandidates("nothing").empty());
    EXPECT_EQ(empty->parentScope(), outer);
}

TEST(Scope, OverloadSets) {
    auto scope = QZScope::scopeWithParent(nullptr);
    auto u8f = function("f", "f__u8");
    auto u16f = function("f", "f__u16");
    EXPECT_TRUE(scope->defineSymbol(u8f));
    EXPECT_FALSE(scope->defineSymbol(function("f", "f__u8"))) << "same signature twice";
    EXPECT_TRUE(scope->defineSymbol(u16f));
    EXPECT_EQ(scope->lookupSymbol("f"), u8f) << "the first one defined";
    EXPECT_EQ(scope->lookupFunctionCandidates("f"), (std::vector<QZSymbolPtr>{u8f, u16f}));

    auto i8f = function("f", "f__i8");
    EXPECT_TRUE(scope->defineSymbol(i8f));
    // With three members held, a duplicate of the first or the second is still refused, so a new
    // function must be compared with the whole set and not just with the latest member.
    EXPECT_FALSE(scope->defineSymbol(function("f", "f__u8")));
    EXPECT_FALSE(scope->defineSymbol(function("f", "f__u16")));
    EXPECT_EQ(scope->lookupFunctionCandidates("f"), (std::vector<QZSymbolPtr>{u8f, u16f, i8f}));
    // allSymbols lists the members of a set one by one, whereas symbolNames gives the shared name
    // once.
    EXPECT_EQ(scope->allSymbols(), (std::vector<QZSymbolPtr>{u8f, u16f, i8f}));
    EXPECT_EQ(scope->symbolNames(), (std::vector<std::string>{"f"}));

    // Once a set exists, a symbol with a new mangled name joins it whatever its storage class.
    auto odd = variable("f");
    odd->setMangledName("f__odd");
    EXPECT_TRUE(scope->defineSymbol(odd));
}

// defineUnlessHeld returns null when it stored the symbol and otherwise the symbol already holding
// the name, which for an overload set is its first member. A caller must therefore read null as
// success, the opposite sense of defineSymbol's bool.
TEST(Scope, DefineUnlessHeldRefusesEveryNameAlreadyInThisScopeOnly) {
    auto outer = QZScope::scopeWithParent(nullptr);
    auto u8f = function("f", "f__u8");
    ASSERT_TRUE(outer->defineSymbol(u8f));
    ASSERT_TRUE(outer->defineSymbol(function("f", "f__u16")));
    // Even a function with a new mangled name does not join a set this way.
    EXPECT_EQ(outer->defineUnlessHeld(function("f", "f__i8")), u8f);
    EXPECT_EQ(outer->lookupFunctionCandidates("f").size(), 2u);

    auto inner = QZScope::scopeWithParent(outer);
    auto innerF = variable("f");
    EXPECT_EQ(inner->defineUnlessHeld(innerF), nullptr) << "an outer name does not count";
    EXPECT_EQ(inner->defineUnlessHeld(variable("f")), innerF);
    EXPECT_EQ(inner->allSymbols(), std::vector<QZSymbolPtr>{innerF});
}

// Two empty std::optional values compare equal in C++, so a plain == on the mangled names would
// take the second function for a duplicate and refuse it.
TEST(Scope, MissingMangledNamesNeverCompareEqual) {
    auto scope = QZScope::scopeWithParent(nullptr);
    EXPECT_TRUE(scope->defineSymbol(function("f", std::nullopt)));
    EXPECT_TRUE(scope->defineSymbol(function("f", std::nullopt)));
    EXPECT_EQ(scope->lookupFunctionCandidates("f").size(), 2u);
}

TEST(Scope, FunctionCandidatesStopAtTheNearestScopeHoldingTheName) {
    auto global = QZScope::scopeWithParent(nullptr);
    ASSERT_TRUE(global->defineSymbol(function("f", "f__u8")));
    ASSERT_TRUE(global->defineSymbol(function("f", "f__u16")));
    auto local = QZScope::scopeWithParent(global);
    auto shadow = variable("f");
    ASSERT_TRUE(local->defineSymbol(shadow));
    // The nearest holder is a variable, yet it hides both outer functions, so a caller can receive
    // a candidate that is not a function.
    EXPECT_EQ(local->lookupFunctionCandidates("f"), (std::vector<QZSymbolPtr>{shadow}));
    // A scope without the name is passed through, and the full outer set comes back.
    EXPECT_EQ(QZScope::scopeWithParent(global)->lookupFunctionCandidates("f").size(), 2u);
}

// A scope searched in place and one that has outgrown that and got its index must answer alike:
// every name found, overloads joining, refusals, and the listings sorted by name whatever the
// definition order.
TEST(Scope, AnswersAlikeBeforeAndAfterItGrowsAnIndex) {
    // The two middle counts sit on either side of the limit, where the switch to an index takes
    // place.
    for (size_t count : {size_t{2}, QZScope::kMaxUnindexed, QZScope::kMaxUnindexed + 1, size_t{200}}) {
        SCOPED_TRACE(count);
        auto scope = QZScope::scopeWithParent(nullptr);
        // Parallel lists in definition order, so the front holds the highest number: for count 2
        // they hold v1, then v0.
        std::vector<std::string> names;
        std::vector<QZSymbolPtr> symbols;
        // The test reads i before the decrement, so the body sees count - 1 down to 0 and the loop
        // ends without the unsigned counter being used after it wraps.
        for (size_t i = count; i-- > 0;) {  // defined in descending order
            names.push_back("v" + std::to_string(i));
            symbols.push_back(variable(names.back()));
            ASSERT_TRUE(scope->defineSymbol(symbols.back()));
            // Looks up the oldest symbol after each insertion, so an entry lost while the index is
            // being built shows up at that very step.
            ASSERT_EQ(scope->lookupLocalSymbol(names.front()), symbols.front());
        }
        for (size_t i = 0; i < count; ++i) {
            EXPECT_EQ(scope->lookupSymbol(names[i]), symbols[i]);
            EXPECT_FALSE(scope->defineSymbol(variable(names[i])));
            EXPECT_EQ(scope->defineUnlessHeld(variable(names[i])), symbols[i]);
        }
        // "v" is a prefix of the stored names, and the next line asks for the number just past the
        // last one. Neither may match, so names have to be compared in full.
        EXPECT_EQ(scope->lookupSymbol("v"), nullptr);
        EXPECT_EQ(scope->lookupSymbol("v" + std::to_string(count)), nullptr);

        auto u8f = function("f", "f__u8");
        auto u16f = function("f", "f__u16");
        ASSERT_TRUE(scope->defineSymbol(u8f));
        ASSERT_TRUE(scope->defineSymbol(u16f));
        EXPECT_FALSE(scope->defineSymbol(function("f", "f__u16")));
        EXPECT_EQ(scope->lookupFunctionCandidates("f"), (std::vector<QZSymbolPtr>{u8f, u16f}));

        // The expected order is that of strings, not numbers: v10 comes before v2, and f before
        // them all.
        std::vector<std::string> sortedNames = names;
        sortedNames.push_back("f");
        std::sort(sortedNames.begin(), sortedNames.end());
        EXPECT_EQ(scope->symbolNames(), sortedNames);
        std::vector<QZSymbolPtr> all = scope->allSymbols();
        ASSERT_EQ(all.size(), count + 2);
        // A position in the name list also fits the symbol list as long as no earlier name has
        // several symbols. That holds here, as f is the sole overloaded name; it puts its two
        // members at fAt and fAt + 1.
        const size_t fAt = static_cast<size_t>(std::find(sortedNames.begin(), sortedNames.end(), "f") - sortedNames.begin());
        EXPECT_EQ(all[fAt], u8f);
        EXPECT_EQ(all[fAt + 1], u16f);

        // Hiding and parent lookup are tried with the filled scope as parent. names.back() is v0,
        // which the inner scope now hides, while names.front() must still be found in the outer
        // one.
        auto inner = QZScope::scopeWithParent(scope);
        auto shadow = variable(names.back());
        EXPECT_EQ(inner->defineUnlessHeld(shadow), nullptr);
        EXPECT_EQ(inner->lookupSymbol(names.back()), shadow);
        EXPECT_EQ(inner->lookupSymbol(names.front()), symbols.front());
    }
}

// The smallest accepted name is found whatever order the names were defined in, indexed or not,
// overload sets included; a scope accepting nothing gives none.
TEST(Scope, SmallestNameWhereIgnoresDefinitionOrder) {
    // The emptiness test comes first because name[0] on an empty string_view is undefined.
    // Accepting both cases matters for the result, since X sorts before x.
    const auto startsWithX = [](std::string_view name) { return !name.empty() && (name[0] == 'x' || name[0] == 'X'); };
    for (size_t filler : {size_t{0}, QZScope::kMaxUnindexed + 5}) {
        SCOPED_TRACE(filler);
        auto scope = QZScope::scopeWithParent(nullptr);
        EXPECT_EQ(scope->smallestNameWhere(startsWithX), std::nullopt);
        for (size_t i = 0; i < filler; ++i) ASSERT_TRUE(scope->defineSymbol(variable("v" + std::to_string(i))));
        // The fillers start with v, so a full scope can still have no accepted name.
        EXPECT_EQ(scope->smallestNameWhere(startsWithX), std::nullopt);
        // The names are out of order on purpose, and "a" is smaller than the x names but not
        // accepted, so returning the first name in sorted order would fail.
        for (const char* name : {"xb", "Xb", "xa", "a"}) ASSERT_TRUE(scope->defineSymbol(variable(name)));
        ASSERT_TRUE(scope->defineSymbol(function("XA", "XA__u8")));
        ASSERT_TRUE(scope->defineSymbol(function("XA", "XA__u16")));
        // In character order the accepted names run XA, Xb, xa, xb, so the overloaded one wins
        // although it was defined last.
        EXPECT_EQ(scope->smallestNameWhere(startsWithX), std::optional<std::string_view>("XA"));
        // This filter drops the upper-case names, leaving xb and xa. The size check comes before
        // the index here too.
        EXPECT_EQ(scope->smallestNameWhere([](std::string_view name) { return name.size() == 2 && name[0] == 'x'; }),
                  std::optional<std::string_view>("xa"));

        auto inner = QZScope::scopeWithParent(scope);
        EXPECT_EQ(inner->smallestNameWhere(startsWithX), std::nullopt) << "only the scope's own names";
    }
}

// A reopened scope forgets every name it held, indexed or not, and answers through its new parent.
TEST(Scope, ReopenedScopeIsEmptyAndLinkedToItsNewParent) {
    for (size_t count : {size_t{3}, QZScope::kMaxUnindexed + 5}) {
        SCOPED_TRACE(count);
        auto oldParent = QZScope::scopeWithParent(nullptr);
        auto newParent = QZScope::scopeWithParent(nullptr);
        auto outerX = variable("x");
        ASSERT_TRUE(newParent->defineSymbol(outerX));
        ASSERT_TRUE(oldParent->defineSymbol(variable("old")));
        auto scope = QZScope::scopeWithParent(oldParent);
        for (size_t i = 0; i < count; ++i) ASSERT_TRUE(scope->defineSymbol(variable("v" + std::to_string(i))));
        // The new parent also has an x. Finding outerX after the reopening thus proves that this
        // inner x is gone and the new link works, while "old" no longer being found proves that
        // the former link was dropped.
        ASSERT_TRUE(scope->defineSymbol(variable("x")));

        scope->reopenWithParent(newParent);
        EXPECT_EQ(scope->parentScope(), newParent);
        EXPECT_TRUE(scope->allSymbols().empty());
        EXPECT_EQ(scope->lookupSymbol("v0"), nullptr);
        EXPECT_EQ(scope->lookupSymbol("old"), nullptr);
        EXPECT_EQ(scope->lookupSymbol("x"), outerX);
        // Defining the same names again would be refused if a stale entry, in the list or in the
        // index, had survived the reopening.
        for (size_t i = 0; i < count; ++i) {
            auto again = variable("v" + std::to_string(i));
            ASSERT_TRUE(scope->defineSymbol(again));
            EXPECT_EQ(scope->lookupLocalSymbol(again->symbolName()), again);
        }
        // x was not defined again, so the total is count and not count + 1.
        EXPECT_EQ(scope->symbolNames().size(), count);
    }
}
