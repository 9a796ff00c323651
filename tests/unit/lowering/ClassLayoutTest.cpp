// The class pre-scan: instance layouts, vtable slots and entries, the vtable and method symbols
// and the synthesised dealloc, checked against hand-derived layouts of small class programs.
#include <gtest/gtest.h>

#include <functional>

#include "LoweringTestSupport.h"
#include "ir/IRPrinter.h"

namespace {

// Runs the entry's class passes alone over a parsed program, on a fresh module, so that the
// records and everything the pre-scan added can be inspected.
struct PreScan {
    LoweredProgram source;
    QZDiagnosticEngine diagnostics;
    QZIRLowering lowering;

    explicit PreScan(const std::string& text, bool analysed = false,
                     const std::function<void(QZProgramNode&)>& adjust = nullptr) {
        source = analysed ? lowerAnalysedSource(text) : lowerSource(text);
        if (adjust) adjust(*source.program);
        lowering.module = QZIRModule::initWithName("scan");
        lowering.diag = &diagnostics;
        for (const auto& decl : source.program->declarations()) {
            if (auto cls = QZNodeCast<QZClassDeclNode>(decl)) lowering.classDeclsByName[cls->className()] = cls;
        }
        std::vector<const QZClassDeclNode*> classes;
        for (const auto& decl : source.program->declarations()) {
            auto cls = QZNodeCast<QZClassDeclNode>(decl);
            if (cls) classes.push_back(cls.get());
        }
        lowering.preScanClasses(classes);
    }

    const QZIRClassInfo& record(const std::string& name) const {
        auto found = lowering.classesByName.find(name);
        EXPECT_TRUE(found != lowering.classesByName.end()) << "no record for " << name;
        return *found->second;
    }

    // "size N: offset Type, ..." of a layout.
    std::string layoutText(const std::shared_ptr<const QZIRLayout>& layout) const {
        if (!layout) return "none";
        std::string text = "size " + std::to_string(layout->size()) + ":";
        for (size_t i = 0; i < layout->fields().size(); ++i) {
            const auto& field = layout->fields()[i];
            text += (i ? ", " : " ") + std::to_string(field->byteOffset()) + " " +
                    QZIRPrinter::stringFromType(field->type(), *lowering.module);
        }
        return text;
    }

    std::vector<std::string> symbolNames() const {
        std::vector<std::string> names;
        for (const auto& symbol : lowering.module->symbols()) names.push_back(symbol->name);
        return names;
    }

    QZIRSymbolPtr symbol(const std::string& name) const {
        auto id = lowering.symbolIdForName(name);
        return id ? lowering.module->symbolForId(*id) : nullptr;
    }

    std::string signature(const std::string& name) const {
        auto found = symbol(name);
        if (!found || !found->function) return "none";
        return QZIRPrinter::stringFromFunctionSignatureLanguage(*found->function, *lowering.module);
    }
};

QZNodeRef<QZMethodDeclNode> methodOf(QZProgramNode& program, const std::string& className, size_t index) {
    for (const auto& decl : program.declarations()) {
        auto cls = QZNodeCast<QZClassDeclNode>(decl);
        if (cls && cls->className() == className) return cls->methods().at(index);
    }
    return nullptr;
}

using Slots = std::map<std::string, uint64_t>;
using SymbolNames = std::vector<std::string>;

TEST(ClassLayout, EmptyClassHasTheHeaderOnlyAndNoVtableSymbol) {
    PreScan scan("class E { }\n");
    const auto& e = scan.record("E");
    EXPECT_EQ("size 2: 0 Ptr(Void, unbanked)", scan.layoutText(e.instanceLayout));
    EXPECT_EQ("size 0:", scan.layoutText(e.vtableLayout));
    EXPECT_FALSE(e.needsVtable);
    EXPECT_EQ(2u, scan.lowering.module->layoutTable().size());
    EXPECT_TRUE(scan.symbolNames().empty());
    EXPECT_EQ("Ptr(Agg(0), unbanked)", QZIRPrinter::stringFromType(e.selfPtrType, *scan.lowering.module));
}

TEST(ClassLayout, InstanceVariablesFollowTheHeaderAncestorsFirst) {
    PreScan scan("class P { i16 x; u8 y; }\n"
                 "class Q : P { u16 z; }\n"
                 "class F { float f; u8 b; }\n");
    const auto& p = scan.record("P");
    EXPECT_EQ("size 5: 0 Ptr(Void, unbanked), 2 I16, 4 U8", scan.layoutText(p.instanceLayout));
    EXPECT_EQ((Slots{{"x", 1}, {"y", 2}}), p.ivarFieldIndex);
    const auto& q = scan.record("Q");
    EXPECT_EQ("size 7: 0 Ptr(Void, unbanked), 2 I16, 4 U8, 5 U16", scan.layoutText(q.instanceLayout));
    EXPECT_EQ((Slots{{"x", 1}, {"y", 2}, {"z", 3}}), q.ivarFieldIndex);
    EXPECT_EQ(&p, q.parent.get());
    EXPECT_EQ(QZType::u16Type(), q.ivarASTType.at("z"));
    // A float takes its 5 target bytes although it maps to F32.
    EXPECT_EQ("size 8: 0 Ptr(Void, unbanked), 2 F32, 7 U8", scan.layoutText(scan.record("F").instanceLayout));
}

TEST(ClassLayout, MethodsWithoutVtableStillGetSlotsButNoVtableSymbol) {
    // A method declared without a body takes a slot, but gets no function.
    PreScan scan("class C { void a() { } void b() { } void c(); }\n");
    const auto& c = scan.record("C");
    EXPECT_FALSE(c.needsVtable);
    EXPECT_EQ((Slots{{"a", 0}, {"b", 1}, {"c", 2}}), c.methodSlot);
    EXPECT_EQ((SymbolNames{"C$a", "C$b", "C$c"}), c.vtableEntrySymbolNames);
    EXPECT_EQ("size 6: 0 Ptr(Void, unbanked), 2 Ptr(Void, unbanked), 4 Ptr(Void, unbanked)",
              scan.layoutText(c.vtableLayout));
    EXPECT_EQ((SymbolNames{"C$a", "C$b"}), scan.symbolNames());
}

// The hierarchy of the class model: an override keeps its parent's slot and names its entry,
// a new method opens the next slot.
TEST(ClassLayout, TwoClassHierarchyInheritsSlotsAndOverridesEntries) {
    PreScan scan("class A <Printable> { void m1() { } void m2() { } }\n"
                 "class B : A { void m2() { } void m3() { } }\n");
    const auto& a = scan.record("A");
    EXPECT_TRUE(a.needsVtable);
    EXPECT_EQ((Slots{{"m1", 0}, {"m2", 1}}), a.methodSlot);
    EXPECT_EQ((SymbolNames{"A$m1", "A$m2"}), a.vtableEntrySymbolNames);
    EXPECT_EQ(4u, a.vtableLayout->size());
    const auto& b = scan.record("B");
    EXPECT_TRUE(b.needsVtable);
    EXPECT_EQ((Slots{{"m1", 0}, {"m2", 1}, {"m3", 2}}), b.methodSlot);
    EXPECT_EQ((SymbolNames{"A$m1", "B$m2", "B$m3"}), b.vtableEntrySymbolNames);
    EXPECT_EQ("size 6: 0 Ptr(Void, unbanked), 2 Ptr(Void, unbanked), 4 Ptr(Void, unbanked)",
              scan.layoutText(b.vtableLayout));

    // Parent first: its vtable, then its methods; then the subclass's.
    EXPECT_EQ((SymbolNames{"A$vtbl", "A$m1", "A$m2", "B$vtbl", "B$m2", "B$m3"}), scan.symbolNames());
    auto vtable = scan.symbol("B$vtbl");
    ASSERT_TRUE(vtable);
    EXPECT_EQ(QZIRSymbolKind::VTable, vtable->kind);
    EXPECT_EQ(b.vtableSymbolId, *scan.lowering.symbolIdForName("B$vtbl"));
    EXPECT_EQ(b.vtableLayout, vtable->vtableLayout);
    EXPECT_EQ((SymbolNames{"A$m1", "B$m2", "B$m3"}), vtable->vtableEntryNames);
    EXPECT_EQ((QZIRAttributes{{"banked", false}, {"cloaked", false}}), vtable->attributes);
    EXPECT_EQ("(Ptr(Agg(2), unbanked)) -> Void", scan.signature("B$m3"));
}

// Overloads are methods of their own: each has a slot under its mangled name, and an override
// of one overload keeps that overload's slot.
TEST(ClassLayout, OverloadsTakeSlotsUnderTheirMangledNames) {
    PreScan scan("class A <Printable> { void grow(u8 v) { } void grow(u16 v) { } }\n"
                 "class B : A { void grow(u16 v) { } }\n",
                 false, [](QZProgramNode& program) {
                     methodOf(program, "A", 0)->setMangledName("grow__u8");
                     methodOf(program, "A", 1)->setMangledName("grow__u16");
                     methodOf(program, "B", 0)->setMangledName("grow__u16");
                 });
    const auto& a = scan.record("A");
    EXPECT_EQ((Slots{{"grow__u8", 0}, {"grow__u16", 1}}), a.methodSlot);
    EXPECT_EQ((SymbolNames{"A$grow__u8", "A$grow__u16"}), a.vtableEntrySymbolNames);
    const auto& b = scan.record("B");
    EXPECT_EQ((Slots{{"grow__u8", 0}, {"grow__u16", 1}}), b.methodSlot);
    EXPECT_EQ((SymbolNames{"A$grow__u8", "B$grow__u16"}), b.vtableEntrySymbolNames);
    EXPECT_EQ(4u, b.vtableLayout->size());
    EXPECT_EQ("(Ptr(Agg(0), unbanked), U8) -> Void", scan.signature("A$grow__u8"));
}

// With the analysis, the slots are the analysis's own, keyed by mangled name where a method is
// overloaded in its class line: an override of one overload takes the overloaded name too.
TEST(ClassLayout, AnalysedSlotsAreCopiedFromTheAnalysis) {
    PreScan scan("class A { void grow(u8 v) { } void grow(u16 v) { } u8 area() { return 1; } }\n"
                 "class B : A { void grow(u16 v) { } u8 area() { return 2; } }\n",
                 true);
    const auto& a = scan.record("A");
    EXPECT_TRUE(a.needsVtable);
    EXPECT_EQ((Slots{{"area", 0}, {"grow__u16", 1}}), a.methodSlot);
    EXPECT_EQ((SymbolNames{"A$area", "A$grow__u16"}), a.vtableEntrySymbolNames);
    const auto& b = scan.record("B");
    EXPECT_EQ((Slots{{"area", 0}, {"grow__u16", 1}}), b.methodSlot);
    EXPECT_EQ((SymbolNames{"B$area", "B$grow__u16"}), b.vtableEntrySymbolNames);
    EXPECT_EQ(4u, b.vtableLayout->size());
    EXPECT_EQ((SymbolNames{"A$vtbl", "A$grow__u8", "A$grow__u16", "A$area", "B$vtbl", "B$grow__u16", "B$area"}),
              scan.symbolNames());
}

TEST(ClassLayout, MethodSymbolsCarryTheirKindAndPlacement) {
    PreScan scan("class S {\n"
                 "    static u8 make() { return 1; }\n"
                 "    void m() { }\n"
                 "    void far() { }\n"
                 "    void hidden() { }\n"
                 "    u8, u16 pair() { return 1, 2; }\n"
                 "    void log(u8 level, ...) { }\n"
                 "}\n",
                 false, [](QZProgramNode& program) {
                     methodOf(program, "S", 2)->setPlacement(QZFunctionPlacement::Banked);
                     methodOf(program, "S", 3)->setPlacement(QZFunctionPlacement::Cloaked);
                     methodOf(program, "S", 4)->setPlacement(QZFunctionPlacement::Cloaked);
                 });
    const auto& s = scan.record("S");
    // A static method has no receiver and no slot.
    EXPECT_EQ("() -> U8", scan.signature("S$make"));
    EXPECT_FALSE(s.methodSlot.count("make"));
    EXPECT_TRUE(scan.symbol("S$make")->attribute("static"));
    EXPECT_EQ((QZIRAttributes{{"banked", false}, {"cloaked", false}, {"static", false}, {"variadic", false}}),
              scan.symbol("S$m")->attributes);
    EXPECT_EQ((QZIRAttributes{{"banked", true}, {"cloaked", false}, {"static", false}, {"variadic", false}}),
              scan.symbol("S$far")->attributes);
    EXPECT_EQ((QZIRAttributes{{"banked", false}, {"cloaked", true}, {"static", false}, {"variadic", false}}),
              scan.symbol("S$hidden")->attributes);
    EXPECT_TRUE(scan.symbol("S$log")->attribute("variadic"));
    // Two results travel as one aggregate; such a method carries no placement at all.
    auto pair = scan.symbol("S$pair");
    EXPECT_EQ((QZIRAttributes{{"banked", false}, {"cloaked", false}}), pair->attributes);
    ASSERT_TRUE(pair->function->returnType().is(QZIRTypeKind::Agg));
    EXPECT_EQ("size 3: 0 U8, 1 U16", scan.layoutText(pair->function->returnType().layout()));
}

TEST(ClassLayout, DeallocIsSynthesisedForStrongAndWeakInstanceVariablesAndInheritedDeallocs) {
    PreScan scan("class Obj { }\n"
                 "class Holder { Obj@ o; u8 n; }\n"
                 "class Weak { weak:Obj@ w; }\n"
                 "class Heir : Holder { u8 m; }\n"
                 "class Loose : Weak { u8 k; }\n"
                 "class Rows { Obj@ all[2]; }\n"
                 "class Own { Obj@ o; void dealloc() { } }\n"
                 "struct Slot { u8 n; Obj@ item; }\n"
                 "struct Plain { u8 n; weak:Obj@ w; }\n"
                 "class Slotted { Slot s; }\n"
                 "class Unslotted { Plain p; }\n");
    // Layouts 0 to 2 are those of Rows's array and of the two structs, made while the classes
    // are laid out; then Obj's instance and vtable layouts, then Holder's.
    EXPECT_EQ("(Ptr(Agg(5), unbanked)) -> Void", scan.signature("Holder$dealloc"));
    EXPECT_EQ((QZIRAttributes{{"banked", false}, {"cloaked", false}}), scan.symbol("Holder$dealloc")->attributes);
    // A weak place holds no reference, but it must leave the runtime's weak table when its
    // object dies, so it asks for a dealloc as a strong one does.
    EXPECT_TRUE(scan.symbol("Weak$dealloc"));
    // An ancestor's dealloc (here a synthesised one) must run for the subclass's objects too.
    EXPECT_TRUE(scan.symbol("Heir$dealloc"));
    EXPECT_TRUE(scan.symbol("Loose$dealloc"));
    // Elements of an array variable are released as well.
    EXPECT_TRUE(scan.symbol("Rows$dealloc"));
    // A written dealloc is the class's own method; none is synthesised beside it.
    EXPECT_TRUE(scan.symbol("Own$dealloc"));
    // A strong pointer inside a struct variable is released by the teardown as well.
    EXPECT_TRUE(scan.symbol("Slotted$dealloc"));
    EXPECT_TRUE(scan.symbol("Unslotted$dealloc"));
    // A class with neither strong nor weak places, and no ancestor with a dealloc, needs none.
    EXPECT_FALSE(scan.symbol("Obj$dealloc"));
    EXPECT_EQ((std::set<std::string>{"Heir", "Holder", "Loose", "Rows", "Slotted", "Unslotted", "Weak"}),
              scan.lowering.synthDeallocClasses);
}

TEST(ClassLayout, PreScanningAgainReturnsTheSameRecordAndAddsNothing) {
    PreScan scan("class A { u8 x; void m() { } }\n");
    auto first = scan.lowering.classesByName.at("A");
    size_t symbols = scan.lowering.module->symbols().size();
    size_t layouts = scan.lowering.module->layoutTable().size();
    auto decl = scan.lowering.classDeclsByName.at("A");
    EXPECT_EQ(first, scan.lowering.preScanClass(*decl));
    EXPECT_EQ(symbols, scan.lowering.module->symbols().size());
    EXPECT_EQ(layouts, scan.lowering.module->layoutTable().size());
}

TEST(ClassLayout, ASubclassDeclaredFirstScansItsParentFirst) {
    PreScan scan("class B : A { u8 y; void n() { } }\n"
                 "class A { u8 x; void m() { } }\n");
    EXPECT_EQ((SymbolNames{"A$m", "B$n"}), scan.symbolNames());
    // A's instance and vtable layouts, then B's.
    EXPECT_EQ(scan.record("A").instanceLayout, scan.lowering.module->layoutTable()[0]);
    EXPECT_EQ(scan.record("B").instanceLayout, scan.lowering.module->layoutTable()[2]);
    EXPECT_EQ("size 4: 0 Ptr(Void, unbanked), 2 U8, 3 U8", scan.layoutText(scan.record("B").instanceLayout));
}

// Every class is laid out before any method is declared: a method taking, returning or reading
// a class declared further down gets that class's pointer type (fields past the vtable word),
// exactly as when the order is reversed.
TEST(ClassLayout, AMethodNamingALaterClassGetsItsPointerType) {
    PreScan scan("class A { u16 get(M@ m) { return 0; } M@ make() { return 0; } }\n"
                 "class M { u16 x; u16 y; A@ back; }\n");
    EXPECT_EQ("(Ptr(Agg(0), unbanked), Ptr(Agg(2), unbanked)) -> U16", scan.signature("A$get"));
    EXPECT_EQ("(Ptr(Agg(0), unbanked)) -> Ptr(Agg(2), unbanked)", scan.signature("A$make"));
    PreScan reversed("class M { u16 x; u16 y; A@ back; }\n"
                     "class A { u16 get(M@ m) { return 0; } M@ make() { return 0; } }\n");
    EXPECT_EQ("(Ptr(Agg(2), unbanked), Ptr(Agg(0), unbanked)) -> U16", reversed.signature("A$get"));
    // A class pointer inside an instance is an untyped address in either order (and for a class
    // pointing at itself), so no layout reaches itself through its fields.
    EXPECT_EQ(scan.layoutText(scan.record("M").instanceLayout), reversed.layoutText(reversed.record("M").instanceLayout));
    EXPECT_EQ("size 8: 0 Ptr(Void, unbanked), 2 U16, 4 U16, 6 Ptr(Void, unbanked)",
              scan.layoutText(scan.record("M").instanceLayout));
}

// Without the analysis nothing stops a cycle of parents: the chain is cut where a class repeats.
TEST(ClassLayout, ACycleOfParentsEndsTheChain) {
    PreScan scan("class A : B { u8 a; }\n"
                 "class B : A { u8 b; }\n");
    EXPECT_EQ("size 4: 0 Ptr(Void, unbanked), 2 U8, 3 U8", scan.layoutText(scan.record("A").instanceLayout));
    EXPECT_EQ(nullptr, scan.record("B").parent);
}

TEST(ClassLayout, ADeepHierarchyIsScannedWithoutRecursion) {
    // Deepest first, so that the first pre-scan walks the whole chain.
    const int depth = 5000;
    std::string text;
    for (int i = depth; i > 0; --i) {
        text += "class C" + std::to_string(i) + " : C" + std::to_string(i - 1) + " { }\n";
    }
    text += "class C0 { u8 root; }\n";
    PreScan scan(text);
    const auto& deepest = scan.record("C" + std::to_string(depth));
    EXPECT_EQ((Slots{{"root", 1}}), deepest.ivarFieldIndex);
    EXPECT_EQ(2u * (depth + 1), scan.lowering.module->layoutTable().size());
}

}  // namespace
