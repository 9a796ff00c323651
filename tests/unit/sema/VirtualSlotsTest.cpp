/*
 * Feeds small class and protocol sources to the semantic analyser and checks how virtual slots are
 * numbered and which method each class puts in them. Methods that a subclass overrides take the
 * first slots and the methods of protocols the ones after; a method that implements a protocol
 * method is then found at the protocol's slot. The table test runs many sources through one loop
 * and reads the tables of each class, while the tests after it also read the analyser's maps keyed
 * by label. Slot numbers are compared exactly, so a new numbering order fails here even if every
 * call would still reach the right method.
 */
#include <gtest/gtest.h>

#include "AnalyzeSource.h"

namespace {

using Entries = std::vector<std::string>;
using MethodSlots = std::map<std::string, int64_t>;

// One source and what the analyser must make of it. A class left out of the two maps is simply not
// looked at, so an empty map does not claim that classes have no tables. That claim comes from a
// totalSlots of 0, which makes the loop look at each class the analyser knows.
struct SlotCase {
    std::string name;
    std::string source;
    // Overridden methods plus protocol methods, counted over the whole program and not per class.
    // With P's two put overloads, S.put(u8) overridden in T counts 1 and the protocol counts 2,
    // which gives 3. The slot that S.put(u8) opened stays in the count although its implementation
    // has moved to the protocol's.
    uint64_t totalSlots;
    // The position in the list is the slot number, and a list is as long as totalSlots even for a
    // class that fills none of it: in the three-level chain the total is 2 and Object has two
    // entries.
    std::map<std::string, Entries> entries;          // vtableSlotSymbols per class
    // The key is the bare name where nothing overloads the method and carries the parameter types
    // or the result where something does. Two keys may lead to one slot: where a sibling overloads
    // foo, B finds slot 0 under foo__u8 and under foo.
    std::map<std::string, MethodSlots> methodSlots;  // vtableMethodSlots per class
    // Compared as one list, so the order of the messages counts and an unexpected one fails the
    // case.
    std::vector<std::string> errors;
};

}  // namespace

// A method opens a slot when a subclass overrides it, and a class in the middle of a chain opens
// another for its own subclasses. In the three-level chain A.foo opens 0, B.foo opens 1 because C
// overrides it, and C.foo opens none; B and C therefore fill both entries, while their name foo
// leads to slot 1. A class that declares no override keeps its parent's entry.
TEST(VirtualSlots, Table) {
    // Two cases pin the numbering order. A's foo(u8) and foo(u16) get slots 1 and 0, so override
    // slots follow the sorted mangled names and not the declarations. P's put(u8) and put(u16) get
    // 1 and 2, the order in which the protocol declares them, which sorting by name would turn
    // round.
    const std::vector<SlotCase> cases = {
        {"one override",
         "class A { void foo(void) { } } class B : A { void foo(void) { } } class X { void foo(void) { } }",
         1,
         {{"A", {"A$foo"}}, {"B", {"B$foo"}}, {"X", {""}}, {"Object", {""}}},
         {{"A", {{"foo", 0}}}, {"B", {{"foo", 0}}}, {"X", {}}, {"Object", {}}},
         {}},
        {"a class in between inherits the entry",
         "class A { void foo(void) { } } class B : A { } class C : B { void foo(void) { } }",
         1,
         {{"A", {"A$foo"}}, {"B", {"A$foo"}}, {"C", {"C$foo"}}},
         {{"A", {{"foo", 0}}}, {"B", {{"foo", 0}}}, {"C", {{"foo", 0}}}},
         {}},
        {"three-level override chain",
         "class A { void foo(void) { } } class B : A { void foo(void) { } } class C : B { void foo(void) { } }",
         2,
         {{"A", {"A$foo", ""}}, {"B", {"B$foo", "B$foo"}}, {"C", {"C$foo", "C$foo"}}, {"Object", {"", ""}}},
         {{"A", {{"foo", 0}}}, {"B", {{"foo", 1}}}, {"C", {{"foo", 1}}}},
         {}},
        {"protocol slots follow the override slots",
         "protocol P { void draw(void); } class A { void foo(void) { } } class B : A { void foo(void) { } }"
         "class S <P> { void draw(void) { } } class T : S { }",
         2,
         {{"S", {"", "S$draw"}}, {"T", {"", "S$draw"}}, {"A", {"A$foo", ""}}},
         {{"S", {{"draw", 1}}}, {"T", {{"draw", 1}}}, {"A", {{"foo", 0}}}},
         {}},
        {"a subclass overriding a protocol method",
         "protocol P { void draw(void); } class S <P> { void draw(void) { } } class T : S { void draw(void) { } }",
         2,
         // S.draw opens override slot 0, but implementing P moves its family to P's slot.
         {{"S", {"", "S$draw"}}, {"T", {"", "T$draw"}}},
         {{"S", {{"draw", 1}}}, {"T", {{"draw", 1}}}},
         {}},
        {"overloaded methods take one slot each, keyed by mangled name",
         "class A { void foo(u8 a) { } void foo(u16 a) { } } class B : A { void foo(u8 a) { } void foo(u16 a) { } }",
         2,
         {{"A", {"A$foo__u16", "A$foo__u8"}}, {"B", {"B$foo__u16", "B$foo__u8"}}},
         {{"A", {{"foo__u16", 0}, {"foo__u8", 1}}}, {"B", {{"foo__u16", 0}, {"foo__u8", 1}}}},
         {}},
        {"an override in a class that does not overload the name takes the overloaded name of its line",
         "class A { void foo(u8 a) { } void foo(u16 a) { } } class B : A { void foo(u8 a) { } }",
         1,
         {{"A", {"A$foo__u8"}}, {"B", {"B$foo__u8"}}},
         {{"A", {{"foo__u8", 0}}}, {"B", {{"foo__u8", 0}}}},
         {}},
        // A sibling's method of other parameters names the parent's by its parameters, never the
        // override's own line: the override is found under both names.
        {"an override whose sibling overloads the name is found under both names",
         "class A { void foo(u8 a) { } } class B : A { void foo(u8 a) { } } class C : A { void foo(u16 a) { } }",
         1,
         {{"A", {"A$foo__u8"}}, {"B", {"B$foo"}}, {"C", {"A$foo__u8"}}},
         {{"A", {{"foo__u8", 0}}}, {"B", {{"foo__u8", 0}, {"foo", 0}}}, {"C", {{"foo__u8", 0}}}},
         {}},
        {"a subclass's method of other parameters takes no slot of the name's override family",
         "class A { void foo(u8 a) { } } class B : A { void foo(u16 a) { } } class C : A { void foo(u8 a) { } }",
         1,
         {{"A", {"A$foo__u8"}}, {"B", {"A$foo__u8"}}, {"C", {"C$foo"}}},
         {{"A", {{"foo__u8", 0}}}, {"B", {{"foo__u8", 0}}}, {"C", {{"foo__u8", 0}, {"foo", 0}}}},
         {}},
        {"class names containing underscores keep their entries",
         "class My_Base { void foo(void) { } } class My_Sub : My_Base { void foo(void) { } }",
         1,
         {{"My_Base", {"My_Base$foo"}}, {"My_Sub", {"My_Sub$foo"}}},
         {{"My_Base", {{"foo", 0}}}, {"My_Sub", {{"foo", 0}}}},
         {}},
        {"conformance errors",
         "protocol P { void a(void); void b(u8 x); } class K <P, Q> { void b(u16 x) { } }",
         2,
         {{"K", {"", ""}}},
         {{"K", {}}},
         {"Class 'K' claims conformance to protocol 'P' but doesn't implement 'a'",
          "Class 'K' claims conformance to protocol 'P' but doesn't implement 'b(u8)'",
          "Unknown protocol 'Q' on class 'K'"}},
        {"a static method of the name is no override, and a static one is never overridden",
         "class A { u8 f(u8 x) { return x; } static u8 g(u8 x) { return x; } }"
         "class B : A { static u8 f(u8 x) { return x; } u8 g(u8 x) { return x; } }"
         "class C : B { u8 f(u8 x) { return x; } }",
         1,
         {{"A", {"A$f"}}, {"B", {"A$f"}}, {"C", {"C$f"}}},
         {{"A", {{"f", 0}}}, {"B", {{"f", 0}}}, {"C", {{"f", 0}}}},
         {}},
        // A protocol's overloads take a slot each, keyed by their parameters, and each class's
        // entry is the method of those parameters whatever order the class declares them in. (The
        // override of S.put(u8) opens slot 0, which the protocol's slot 1 replaces.)
        {"a protocol's overloads take a slot each",
         "protocol P { void put(u8 k); void put(u16 k); }"
         "class S <P> { void put(u16 k) { } void put(u8 k) { } } class T : S { void put(u8 k) { } }",
         3,
         {{"S", {"", "S$put__u8", "S$put__u16"}}, {"T", {"", "T$put__u8", "S$put__u16"}}},
         {{"S", {{"put__u8", 1}, {"put__u16", 2}}}, {"T", {{"put__u8", 1}, {"put__u16", 2}}}},
         {}},
        {"a class lacking one of a protocol's overloads, and a protocol declaring one twice",
         "protocol P { void put(u8 k); void put(u16 k); } protocol Q { void get(u8 k); void get(u8 j); }"
         "class S <P> { void put(u8 k) { } }",
         4,
         {},
         {},
         {"Redefinition of 'Q.get' with same parameter types",
          "Class 'S' claims conformance to protocol 'P' but doesn't implement 'put(u16)'"}},
        // A method without parameters may be declared twice, told apart by its result: each of
        // the protocol's takes its slot, filled by the class's method of that result whatever the
        // order, and a subclass's `u16 size()` overrides its parent's `u16 size()`, never the u8 one.
        {"overloads told apart by their results are implemented and overridden by their results",
         "protocol P { u8 size(void); u16 size(void); }"
         "class S <P> { u16 size(void) { return 2000; } u8 size(void) { return 1; } }"
         "class T : S { u16 size(void) { return 3000; } }",
         3,
         {{"S", {"", "S$size__v_u8", "S$size__v_u16"}}, {"T", {"", "S$size__v_u8", "T$size"}}},
         {{"S", {{"size__v_u8", 1}, {"size__v_u16", 2}}},
          {"T", {{"size__v_u8", 1}, {"size__v_u16", 2}, {"size", 2}}}},
         {}},
        {"a class with one of a protocol's overloads told apart by results lacks the other",
         "protocol P { u8 size(void); u16 size(void); } class S <P> { u16 size(void) { return 2; } }"
         "class A { u8 n(void) { return 1; } u16 n(void) { return 2; } } class B : A { u32 n(void) { return 3; } }",
         2,
         {},
         {},
         {"Method 'B.n' returns 'u32' but the inherited 'A.n' with the same parameters returns 'u8'",
          "Class 'S' claims conformance to protocol 'P' but doesn't implement 'u8 size()'"}},
        {"a static method implements no protocol method",
         "protocol P { void draw(void); } class S <P> { static void draw(void) { } }",
         1,
         {{"S", {""}}},
         {{"S", {}}},
         {"Class 'S' claims conformance to protocol 'P' but doesn't implement 'draw'"}},
        {"parameters of other struct or enum types make a method of its own",
         "struct Small { u8 a; } struct Big { u16 a; u16 b; u16 c; } enum E = [e1]; enum G = [g1];"
         "class A { u8 f(Small s) { return 1; } u8 g(E e) { return 1; } }"
         "class B : A { u8 f(Big b) { return 2; } u8 g(G g) { return 2; } }",
         0,
         {},
         {},
         {}},
        {"another return type with the same parameters is an error",
         "class A { u32 get(void) { return 1; } u8 put(u8 x) { return x; } }"
         "class B : A { u8 get(void) { return 2; } void put(u8 x) { } }",
         0,
         {},
         {},
         {"Method 'B.get' returns 'u8' but the inherited 'A.get' with the same parameters returns 'u32'",
          "Method 'B.put' returns 'void' but the inherited 'A.put' with the same parameters returns 'u8'"}},
        {"a protocol method implemented with another return type is an error",
         "protocol P { u32 get(void); void put(u8 x); }"
         "class S <P> { u8 get(void) { return 2; } u8 put(u8 x) { return x; } }"
         "class T <P> { u32 get(void) { return 3; } void put(u8 x) { } }",
         2,
         {},
         {},
         {"Method 'S.get' returns 'u8' but protocol 'P' declares it returning 'u32'",
          "Method 'S.put' returns 'u8' but protocol 'P' declares it returning 'void'"}},
        {"a pointer to a subclass or a conforming class may stand for the pointer returned",
         "protocol P { P@ me(void); } class C { }"
         "class A <P> { A@ me(void) { return self; } A@ copy(void) { return self; } }"
         "class B : A { B@ copy(void) { return self; } } class D : A { C@ copy(void) { return 0; } }",
         2,
         {},
         {},
         {"Method 'D.copy' returns 'C@' but the inherited 'A.copy' with the same parameters returns 'A@'"}},
        // A protocol nothing declares is refused even where no call is dispatched.
        {"without any slot no class gets tables, and an undeclared protocol is still refused",
         "class K <Nowhere> { void foo(void) { } } class L : K { void bar(void) { } }",
         0,
         {},
         {},
         {"Unknown protocol 'Nowhere' on class 'K'"}},
        // 'Enumerable' names what a for-in walks: a class that defines enumLength and enumAt. It
        // opens no slot.
        {"Enumerable on a class a for-in can walk",
         "class Walk <Enumerable> { u8 enumLength(void) { return 2; } u8 enumAt(u8 i) { return i; } }"
         "class Sub : Walk { }",
         0,
         {},
         {},
         {}},
        {"Enumerable on a class without enumAt, and beside a declared protocol",
         "protocol P { void a(void); }"
         "class Half <P, Enumerable> { void a(void) { } u8 enumLength(void) { return 2; } }",
         1,
         {},
         {},
         {"Class 'Half' names the Enumerable protocol, but a for-in over a 'Half@' needs the class to define "
          "enumLength and enumAt (the Enumerable protocol)"}},
    };
    for (const SlotCase& c : cases) {
        QZAnalyzedSource a = analyzeSource(c.source);
        // The analyser is dereferenced just below, so this has to be an ASSERT. It leaves the
        // whole test, and the cases after a failing one are not run.
        ASSERT_TRUE(a.analyzer) << c.name;
        // Errors do not end the case: the tables are compared as well, since K in the conformance
        // case still gets its two entries after three errors.
        EXPECT_EQ(a.errors(), c.errors) << c.name;
        EXPECT_EQ(a.analyzer->totalVirtualSlots(), c.totalSlots) << c.name;
        for (const auto& [className, entries] : c.entries) {
            auto cls = a.analyzer->classNamed(className);
            // Guards the dereference below and also the one in the next loop, which has no check
            // of its own. For that to hold, a case must name in entries each class it names in
            // methodSlots.
            ASSERT_TRUE(cls) << c.name << ": " << className;
            // Comparing with an optional keeps a class without a table apart from one whose table
            // is empty; the first fails here and is not read as an empty list.
            EXPECT_EQ(cls->vtableSlotSymbols(), std::optional<Entries>(entries)) << c.name << ": " << className;
        }
        for (const auto& [className, slots] : c.methodSlots) {
            // X in the first case expects a map that is present and has no names in it, because
            // its foo belongs to no override family.
            EXPECT_EQ(a.analyzer->classNamed(className)->vtableMethodSlots(), std::optional<MethodSlots>(slots))
                << c.name << ": " << className;
        }
        // With no slot in the program both tables must be absent, which is more than being empty.
        // The check goes through each class the analyser lists, so these cases can leave their
        // maps empty and still test something.
        if (c.totalSlots == 0) {
            for (const auto& cls : a.analyzer->classesByName().inOrder()) {
                EXPECT_FALSE(cls->vtableSlotSymbols()) << c.name;
                EXPECT_FALSE(cls->vtableMethodSlots()) << c.name;
            }
        }
    }
}

// The same chain as in the table test, seen through the analyser's maps. They use assembler-style
// labels such as _cls_A_foo, where a class's own table writes A$foo.
TEST(VirtualSlots, ThreeLevelChainTables) {
    QZAnalyzedSource a = analyzeSource(
        "class A { void foo(void) { } } class B : A { void foo(void) { } } class C : B { void foo(void) { } }");
    ASSERT_TRUE(a.analyzer);
    const QZSemanticAnalyzer& sema = *a.analyzer;
    // Only a method that some subclass overrides is in the set. C.foo overrides but is not
    // overridden, so it is missing.
    EXPECT_EQ(sema.overriddenMethodLabels(), (QZSemanticAnalyzer::LabelSet{"_cls_A_foo", "_cls_B_foo"}));
    // C.foo opens no slot and takes that of the nearest method it overrides, B.foo, and not the 0
    // of A.foo further up.
    EXPECT_EQ(sema.virtualSlotByLabel(),
              (std::map<std::string, uint64_t>{{"_cls_A_foo", 0}, {"_cls_B_foo", 1}, {"_cls_C_foo", 1}}));
    using Impl = std::map<uint64_t, std::string>;
    // This map holds only the slots a class can fill. Slot 1 begins at B, so A has no key for it,
    // although A's table from vtableSlotSymbols is two entries long.
    EXPECT_EQ(sema.virtualImplByClassAndSlot().at("A"), (Impl{{0, "_cls_A_foo"}}));
    // B.foo goes in twice: in slot 0 because it overrides A.foo, and in slot 1 because it opened
    // that one.
    EXPECT_EQ(sema.virtualImplByClassAndSlot().at("B"), (Impl{{0, "_cls_B_foo"}, {1, "_cls_B_foo"}}));
    // C.foo replaces B.foo in both slots; leaving slot 0 alone would make the two slots of one
    // object disagree about foo.
    EXPECT_EQ(sema.virtualImplByClassAndSlot().at("C"), (Impl{{0, "_cls_C_foo"}, {1, "_cls_C_foo"}}));
    // Object must have a key with nothing under it. If the key were missing, at() would throw
    // instead of comparing.
    EXPECT_EQ(sema.virtualImplByClassAndSlot().at("Object"), Impl{});
}

// No class here conforms to Shape or Named, yet their methods take slots: a declared protocol is
// enough. Of A's two f overloads only f(u16) is overridden, so it alone counts as an override
// slot.
TEST(VirtualSlots, ProtocolSlotsAndOverriddenLabelsOfStaticAndOverloadedMethods) {
    QZAnalyzedSource a = analyzeSource(
        "protocol Shape { void draw(void); u8 area(void); } protocol Named { void name(void); }\n"
        "class A { static void make(void) { } void f(u8 a) { } void f(u16 a) { } }\n"
        "class B : A { static void make(void) { } void f(u16 a) { } }\n");
    ASSERT_TRUE(a.analyzer);
    const QZSemanticAnalyzer& sema = *a.analyzer;
    // Static methods are called by name only: make opens no slot.
    EXPECT_EQ(sema.overriddenMethodLabels(), (QZSemanticAnalyzer::LabelSet{"_cls_A_f__u16"}));
    using Slots = std::map<std::string, std::map<std::string, uint64_t>>;
    // Slots start at 1 because A.f(u16) holds 0. Protocols are taken by name, Named before Shape
    // although Shape is declared first, and the methods of one protocol as declared, draw before
    // area.
    EXPECT_EQ(sema.protocolMethodSlots(), (Slots{{"Named", {{"name", 1}}}, {"Shape", {{"draw", 2}, {"area", 3}}}}));
    // One override slot and three protocol methods.
    EXPECT_EQ(sema.totalVirtualSlots(), 4u);
}

TEST(VirtualSlots, ImplementingAProtocolMethodMovesTheImplementationsSlot) {
    QZAnalyzedSource a = analyzeSource(
        "protocol P { void foo(void); }\n"
        "class A <P> { void foo(void) { } } class B : A { void foo(void) { } }\n");
    ASSERT_TRUE(a.analyzer);
    // A.foo opens override slot 0 and implements P's slot 1; the conformance check moves its
    // label to the protocol slot, so the override family now sits at slot 1.
    EXPECT_EQ(a.analyzer->virtualSlotByLabel().at("_cls_A_foo"), 1u);
    // Slot 0 is still counted after the move, so the tables keep two entries and the method is in
    // the second.
    EXPECT_EQ(a.classDecl("A")->vtableSlotSymbols(), std::optional<Entries>({"", "A$foo"}));
    // B does not name P itself. Its foo still lands in slot 1, since it follows the slot that
    // A.foo was moved to.
    EXPECT_EQ(a.classDecl("B")->vtableSlotSymbols(), std::optional<Entries>({"", "B$foo"}));
}
