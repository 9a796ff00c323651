// Class lowering through the whole entry: the run-once guard before calls on a class, the
// static instance of static methods, the receiver retained by heap-only methods, and the
// dealloc teardown. Expected texts are written from the guard's and the teardown's shapes; every
// module must also verify clean.
#include <gtest/gtest.h>

#include <functional>

#include "LoweringTestSupport.h"
#include "frontend/ArrayType.h"
#include "frontend/PointerType.h"
#include "ir/IRPrinter.h"
#include "ir/IRVerifier.h"

namespace {

// The printer indents a function as a member of its module; the expected texts start at the left.
std::string outdented(const std::string& text) {
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size() - 1;
        std::string line = text.substr(start, end + 1 - start);
        out += line.rfind("  ", 0) == 0 ? line.substr(2) : line;
        start = end + 1;
    }
    return out;
}

// A program analysed, optionally adjusted, then lowered; the texts of its functions by name.
struct Lowered {
    LoweredProgram analysed;
    QZDiagnosticEngine diagnostics;
    const QZDiagnosticEngine* engine = &diagnostics;
    QZIRModulePtr module;
    std::vector<std::string> verifierErrors;

    explicit Lowered(const std::string& source, const std::function<void(QZProgramNode&)>& adjust = nullptr) {
        analysed = lowerAnalysedSource(source);
        if (adjust) {
            // Annotations the analysis cannot be asked for directly; the tree is lowered again.
            adjust(*analysed.program);
            module = QZIRLowering::lowerProgram(analysed.program, "test", diagnostics);
        } else {
            module = analysed.module;
            engine = analysed.diagnostics.get();
        }
        if (module) QZIRVerifier::verifyModule(*module, &verifierErrors);
    }

    std::string function(const std::string& name) const {
        if (!module) return "no module";
        for (const auto& fn : module->functions()) {
            if (fn->name() == name) return outdented(QZIRPrinter::stringFromFunction(*fn, *module));
        }
        return "no function " + name;
    }

    size_t symbolsNamed(const std::string& name) const {
        size_t count = 0;
        for (const auto& symbol : module->symbols()) count += symbol->name == name;
        return count;
    }

    std::vector<std::string> functionNames() const {
        std::vector<std::string> names;
        for (const auto& fn : module->functions()) names.push_back(fn->name());
        return names;
    }

    // Every diagnostic the lowering left (the analysis leaves none in these programs).
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& d : engine->diagnostics()) out.push_back(d.message());
        return out;
    }
};

QZNodeRef<QZMethodDeclNode> methodNamed(QZProgramNode& program, const std::string& className,
                                              const std::string& methodName) {
    for (const auto& decl : program.declarations()) {
        auto cls = QZNodeCast<QZClassDeclNode>(decl);
        if (!cls || cls->className() != className) continue;
        for (const auto& method : cls->methods()) {
            if (method->methodName() == methodName) return method;
        }
    }
    ADD_FAILURE() << "no method " << className << "." << methodName;
    return nullptr;
}

const char* const kCounterClass =
    "class C {\n"
    "    u8 n;\n"
    "    void init() { n = 1; }\n"
    "    static u8 get() { return 2; }\n"
    "}\n";

TEST(StaticInitGuard, CallOnTheClassRunsItsInitOnceOnTheStaticInstance) {
    Lowered lowered(std::string(kCounterClass) + "u8 f() { return C.get(); }\n");
    EXPECT_EQ("function f(%0: Mem) -> (U8, Mem) {\n"
              "  bb_entry:\n"
              "    preds: -\n"
              "    %1:Ptr(U8, unbanked) = AddrOf @__sinit_C\n"
              "    %2:U8, %3 = Load %1, %0\n"
              "    %4:U8 = Const #0:U8\n"
              "    %5:Bool = ICmp EQ, %2, %4\n"
              "    CondBranch %5, bb_1_sinit_C_run, bb_1_sinit_C_cont\n"
              "  bb_1_sinit_C_run:\n"
              "    preds: bb_entry\n"
              "    %6:U8 = Const #1:U8\n"
              "    %7 = Store %1, %6, %3\n"
              "    %8:Ptr(Agg(0), unbanked) = AddrOf @__sdata_C\n"
              "    %9 = Call @C$init, [%8], CallConv::Standard, %7\n"
              "    Branch bb_1_sinit_C_cont\n"
              "  bb_1_sinit_C_cont:\n"
              "    preds: bb_entry, bb_1_sinit_C_run\n"
              "    %10:U8, %11 = Call @C$get, [], CallConv::Standard, %9\n"
              "    Return %10, %11\n"
              "}\n",
              lowered.function("f"));
    EXPECT_TRUE(lowered.verifierErrors.empty()) << lowered.verifierErrors.front();
    EXPECT_TRUE(lowered.messages().empty()) << lowered.messages().front();
    // Both are plain zero-filled data.
    auto flag = lowered.module->symbolForName("__sinit_C");
    ASSERT_TRUE(flag);
    EXPECT_EQ(QZIRSymbolKind::DataGlobal, flag->kind);
    EXPECT_FALSE(flag->initialBytes);
    EXPECT_TRUE(flag->escapes);
    EXPECT_EQ((QZIRAttributes{{"banked", false}, {"cloaked", false}}), flag->attributes);
}

TEST(StaticInitGuard, GuardBlocksAreNumberedByTheBlocksAlreadyMade) {
    // The short-circuit makes two blocks, so the guard's come fourth and fifth; a second call
    // on the class makes a second guard that shares the flag and the static instance.
    Lowered lowered(std::string(kCounterClass) +
                    "u8 f(bool a, bool b) { bool c = a && b; u8 x = C.get(); return x + C.get(); }\n");
    std::string text = lowered.function("f");
    for (const char* label : {"bb_3_sinit_C_run:", "bb_3_sinit_C_cont:", "bb_5_sinit_C_run:", "bb_5_sinit_C_cont:"}) {
        EXPECT_NE(std::string::npos, text.find(label)) << label << " in\n" << text;
    }
    EXPECT_EQ(1u, lowered.symbolsNamed("__sinit_C"));
    EXPECT_EQ(1u, lowered.symbolsNamed("__sdata_C"));
    EXPECT_TRUE(lowered.verifierErrors.empty()) << lowered.verifierErrors.front();
}

TEST(StaticInitGuard, NoGuardWithoutAnInitThatTakesNoArguments) {
    // No init at all; an init that wants an argument; only overloaded (mangled) inits.
    Lowered lowered("class A { static u8 get() { return 1; } }\n"
                    "class B { u8 n; void init(u8 v) { n = v; } static u8 get() { return 2; } }\n"
                    "class D { void init(u8 v) { } void init(u16 v) { } static u8 get() { return 3; } }\n"
                    "u8 f() { return A.get() + B.get() + D.get(); }\n");
    EXPECT_EQ(std::string::npos, lowered.function("f").find("sinit"));
    EXPECT_EQ(0u, lowered.symbolsNamed("__sinit_A") + lowered.symbolsNamed("__sinit_B") +
                      lowered.symbolsNamed("__sinit_D"));
    EXPECT_TRUE(lowered.verifierErrors.empty()) << lowered.verifierErrors.front();
}

TEST(StaticInitGuard, InheritedInitRunsOnTheCallingClassesOwnInstance) {
    Lowered lowered("class P { u8 n; void init() { n = 1; } }\n"
                    "class D : P { u8 m; static u8 get() { return 2; } }\n"
                    "u8 f() { return D.get(); }\n");
    std::string text = lowered.function("f");
    EXPECT_NE(std::string::npos, text.find("%1:Ptr(U8, unbanked) = AddrOf @__sinit_D\n")) << text;
    EXPECT_NE(std::string::npos, text.find("%8:Ptr(Agg(2), unbanked) = AddrOf @__sdata_D\n"
                                           "    %9 = Call @P$init, [%8], CallConv::Standard, %7\n"))
        << text;
    EXPECT_EQ(0u, lowered.symbolsNamed("__sinit_P"));
}

TEST(StaticInitGuard, CloakedInitIsCalledCloaked) {
    Lowered lowered(std::string(kCounterClass) + "u8 f() { return C.get(); }\n", [](QZProgramNode& program) {
        methodNamed(program, "C", "init")->setPlacement(QZFunctionPlacement::Cloaked);
    });
    EXPECT_NE(std::string::npos,
              lowered.function("f").find("%9 = CallCloaked @C$init, [%8], CallConv::Cloaked, %7\n"))
        << lowered.function("f");
    EXPECT_TRUE(lowered.verifierErrors.empty()) << lowered.verifierErrors.front();
}

TEST(ClassBodies, StaticMethodWorksOnTheStaticInstance) {
    Lowered lowered("class C { u8 n; static u8 peek() { return n; } }\n");
    EXPECT_EQ("function C$peek(%0: Mem) -> (U8, Mem) {\n"
              "  bb_entry:\n"
              "    preds: -\n"
              "    %1:Ptr(Agg(0), unbanked) = AddrOf @__sdata_C\n"
              "    %2:Ptr(U8, unbanked) = FieldAddr %1, #1:U8\n"
              "    %3:U8, %4 = Load %2, %0\n"
              "    Return %3, %4\n"
              "}\n",
              lowered.function("C$peek"));
    auto instance = lowered.module->symbolForName("__sdata_C");
    ASSERT_TRUE(instance);
    EXPECT_EQ("Agg(0)", QZIRPrinter::stringFromType(instance->globalType, *lowered.module));
}

TEST(ClassBodies, OnlyAMethodCalledOnHeapObjectsAloneRetainsItsReceiver) {
    const std::string source = "class C { u8 n; void bump() { n = 2; } }\n";
    auto receivers = [](bool heap, bool other) {
        return [heap, other](QZProgramNode& program) {
            auto bump = methodNamed(program, "C", "bump");
            bump->setHasHeapReceiver(heap);
            bump->setHasNonHeapReceiver(other);
        };
    };
    Lowered heapOnly(source, receivers(true, false));
    EXPECT_EQ("function C$bump(%0: Ptr(Agg(0), unbanked), %1: Mem) -> Mem {\n"
              "  bb_entry:\n"
              "    preds: -\n"
              "    %2 = Retain %0, %1\n"
              "    %3:U8 = Const #2:U8\n"
              "    %4:Ptr(U8, unbanked) = FieldAddr %0, #1:U8\n"
              "    %5 = Store %4, %3, %2\n"
              "    %6 = Release %0, %5\n"
              "    Return %6\n"
              "}\n",
              heapOnly.function("C$bump"));
    Lowered mixed(source, receivers(true, true));
    EXPECT_EQ(std::string::npos, mixed.function("C$bump").find("Retain")) << mixed.function("C$bump");
}

// A property read through a getter that returns a new object owns that reference: a strong
// local takes it over without a retain, an argument gives it back at the end of the statement.
TEST(ClassBodies, GetterThatReturnsRetainedHandsOverItsReference) {
    Lowered lowered("class Obj { }\n"
                    "void keep(Obj@ o);\n"
                    "class Maker { Obj@ fresh() { return new Obj(); } }\n"
                    "void take(Maker@ m) { Obj@ o = m.fresh; }\n"
                    "void pass(Maker@ m) { keep(m.fresh); }\n");
    EXPECT_EQ("function take(%0: Ptr(Agg(2), unbanked), %1: Mem) -> Mem {\n"
              "  bb_entry:\n"
              "    preds: -\n"
              "    %2:Ptr(Agg(0), unbanked), %3 = Call @Maker$fresh, [%0], CallConv::Standard, %1\n"
              "    %4 = Release %2, %3\n"
              "    Return %4\n"
              "}\n",
              lowered.function("take"));
    EXPECT_EQ("function pass(%0: Ptr(Agg(2), unbanked), %1: Mem) -> Mem {\n"
              "  bb_entry:\n"
              "    preds: -\n"
              "    %2:Ptr(Agg(0), unbanked), %3 = Call @Maker$fresh, [%0], CallConv::Standard, %1\n"
              "    %4 = Call @keep, [%2], CallConv::Standard, %3\n"
              "    %5 = Release %2, %4\n"
              "    Return %5\n"
              "}\n",
              lowered.function("pass"));
}

// The analysis rejects a second definition of a name; lowered anyway, the first one keeps the
// function and the second adds nothing.
TEST(ClassBodies, ASecondDefinitionOfAMethodOrFunctionIsPassedOver) {
    LoweredProgram lowered = lowerSource("void g();\n"
                                         "class A { void m() { g(); } void m() { g(); g(); } }\n"
                                         "void f() { g(); }\n"
                                         "void f() { g(); g(); }\n");
    ASSERT_TRUE(lowered.module);
    std::vector<std::string> names;
    for (const auto& fn : lowered.module->functions()) names.push_back(fn->name());
    EXPECT_EQ((std::vector<std::string>{"A$m", "f"}), names);
    for (const auto& fn : lowered.module->functions()) EXPECT_EQ(1u, fn->entryBlock()->instructions().size());
    EXPECT_TRUE(lowered.verifierErrors.empty()) << lowered.verifierErrors.front();
}

// The teardown follows the instance layout: field 1, the struct's strong field inside field 3,
// then field 4; the u8 and the struct's u8 hold no reference. (Layout 0 is Link's, made while
// the classes are laid out; then Obj's instance and vtable layouts, then Holder's.)
TEST(DeallocTeardown, SynthesisedDeallocReleasesStrongInstanceVariablesInFieldOrder) {
    Lowered lowered("class Obj { }\n"
                    "struct Link { u8 tag; Obj@ target; }\n"
                    "class Holder { Obj@ first; u8 n; Link link; Obj@ last; void touch() { n = 1; } }\n");
    EXPECT_EQ("function Holder$dealloc(%0: Ptr(Agg(3), unbanked), %1: Mem) -> Mem {\n"
              "  bb_entry:\n"
              "    preds: -\n"
              "    %2:Ptr(Ptr(Agg(1), unbanked), unbanked) = FieldAddr %0, #1:U8\n"
              "    %3:Ptr(Agg(1), unbanked), %4 = Load %2, %1\n"
              "    %5 = Release %3, %4\n"
              "    %6:Ptr(Agg(0), unbanked) = FieldAddr %0, #3:U8\n"
              "    %7:Ptr(Ptr(Agg(1), unbanked), unbanked) = FieldAddr %6, #1:U8\n"
              "    %8:Ptr(Agg(1), unbanked), %9 = Load %7, %5\n"
              "    %10 = Release %8, %9\n"
              "    %11:Ptr(Ptr(Agg(1), unbanked), unbanked) = FieldAddr %0, #4:U8\n"
              "    %12:Ptr(Agg(1), unbanked), %13 = Load %11, %10\n"
              "    %14 = Release %12, %13\n"
              "    Return %14\n"
              "}\n",
              lowered.function("Holder$dealloc"));
    // After the declared methods.
    EXPECT_EQ((std::vector<std::string>{"Holder$touch", "Holder$dealloc"}), lowered.functionNames());
    // Another method releases no instance variable.
    EXPECT_EQ(std::string::npos, lowered.function("Holder$touch").find("Release"));
    EXPECT_TRUE(lowered.verifierErrors.empty()) << lowered.verifierErrors.front();
}

TEST(DeallocTeardown, AWrittenDeallocReleasesAtItsReturn) {
    Lowered lowered("void _putc(u8 c);\n"
                    "class Obj { }\n"
                    "class Holder { Obj@ first; void dealloc() { _putc(1); return; } }\n");
    EXPECT_EQ("function Holder$dealloc(%0: Ptr(Agg(2), unbanked), %1: Mem) -> Mem {\n"
              "  bb_entry:\n"
              "    preds: -\n"
              "    %2:U8 = Const #1:U8\n"
              "    %3 = Call @_putc, [%2], CallConv::Standard, %1\n"
              "    %4:Ptr(Ptr(Agg(0), unbanked), unbanked) = FieldAddr %0, #1:U8\n"
              "    %5:Ptr(Agg(0), unbanked), %6 = Load %4, %3\n"
              "    %7 = Release %5, %6\n"
              "    Return %7\n"
              "}\n",
              lowered.function("Holder$dealloc"));
}

// Every way out runs the ancestor's dealloc, which releases the inherited variable: a return
// before `super.dealloc()` calls it itself, so the class only ever releases its own.
TEST(DeallocTeardown, AfterSuperDeallocOnlyTheClassesOwnVariablesAreReleased) {
    Lowered lowered("void _putc(u8 c);\n"
                    "u8 quick;\n"
                    "class Obj { }\n"
                    "class Base { Obj@ a; void dealloc() { _putc(1); } }\n"
                    "class Sub : Base { Obj@ b; void dealloc() {\n"
                    "    if (quick == 1) { return; }\n"
                    "    super.dealloc();\n"
                    "} }\n");
    std::string sub = lowered.function("Sub$dealloc");
    // Fields: 1 is the inherited a, 2 the class's own b.
    size_t early = sub.find("Return");
    size_t firstCall = sub.find("Call @Base$dealloc");
    ASSERT_NE(std::string::npos, early) << sub;
    ASSERT_NE(std::string::npos, firstCall) << sub;
    EXPECT_LT(firstCall, early) << sub;
    EXPECT_NE(std::string::npos, sub.find("Call @Base$dealloc", firstCall + 1)) << sub;
    EXPECT_EQ(std::string::npos, sub.find("FieldAddr %0, #1:U8")) << sub;
    EXPECT_NE(std::string::npos, sub.find("FieldAddr %0, #2:U8")) << sub;
    EXPECT_TRUE(lowered.verifierErrors.empty()) << lowered.verifierErrors.front();
}

TEST(DeallocTeardown, StructTestLooksThroughNestedStructsAndArrays) {
    QZIRLowering lowering;
    auto object = QZPointerType::pointerToType(std::make_shared<QZType>(QZTypeKind::Class, "Obj"));
    auto weakObject = QZPointerType::pointerToType(object->pointeeType(), QZPointerPlacement::Main, true);
    auto field = [](const char* name, QZTypePtr type) { return std::make_shared<QZStructField>(name, type); };
    auto plain = QZStructType::structNamed("Plain", {field("a", QZType::u8Type()), field("p", QZPointerType::pointerToType(QZType::u8Type()))});
    auto strong = QZStructType::structNamed("Strong", {field("a", QZType::u8Type()), field("o", object)});
    auto weak = QZStructType::structNamed("Weak", {field("w", weakObject)});
    auto outer = QZStructType::structNamed("Outer", {field("x", QZType::u16Type()), field("in", strong)});
    auto array = QZStructType::structNamed("Array", {field("all", QZArrayType::arrayOfType(object, 3))});
    auto wrapsPlain = QZStructType::structNamed("WrapsPlain", {field("in", plain), field("w", weak)});
    struct Case {
        std::shared_ptr<QZStructType> type;
        bool holds;
    };
    for (const Case& c : {Case{plain, false}, Case{strong, true}, Case{weak, false}, Case{outer, true},
                          Case{array, true}, Case{wrapsPlain, false}}) {
        EXPECT_EQ(c.holds, lowering.structTypeContainsStrongPointer(*c.type)) << c.type->structName();
    }
}

// A program of the usual class constructs lowers completely and verifies: a hierarchy with an
// override dispatched through the vtable, a call on an overload, super calls, a property getter
// and setter, a protocol receiver, casts both ways, a static call guarded by the init, and a
// synthesised dealloc.
TEST(ClassPrograms, ClassConstructsLowerWithoutAbandoning) {
    Lowered lowered("void _putc(u8 c);\n"
                    "protocol Named { u8 tag(); }\n"
                    "class Node <Named> {\n"
                    "    u8 t;\n"
                    "    Node@ next;\n"
                    "    weak:Node@ back;\n"
                    "    void init(u8 v) { t = v; }\n"
                    "    u8 tag() { return t; }\n"
                    "    u8 size() { return 3; }\n"
                    "    void setSize(u8 v) { t = v; }\n"
                    "    void grow(u8 by) { t = t + by; }\n"
                    "    void grow(u16 by) { t = t + (u8)by; }\n"
                    "    void chain(Node@ n) { next = n; n.back = self; }\n"
                    "    Node@ make() { return new Node(1); }\n"
                    "    static u8 count() { return 4; }\n"
                    "}\n"
                    "class Leaf : Node {\n"
                    "    u8 extra;\n"
                    "    void init(u8 v) { super.init(v); extra = v; }\n"
                    "    u8 tag() { return extra + super.tag(); }\n"
                    "    void grow(u16 by) { extra = extra + (u8)by; }\n"
                    "}\n"
                    "class Registry { u8 n; void init() { n = 1; } static u8 size() { return 5; } }\n"
                    "u8 named(Named@ x) { return x.tag(); }\n"
                    "void main() {\n"
                    "    Node@ a = new Node(4);\n"
                    "    Leaf@ b = new Leaf(5);\n"
                    "    a.chain(b);\n"
                    "    a.grow(2);\n"
                    "    a.grow(300);\n"
                    "    u8 s = a.size;\n"
                    "    a.size = 7;\n"
                    "    Node@ m = a.make();\n"
                    "    Node@ c = (Node@)b;\n"
                    "    Leaf@ d = (Leaf@)c;\n"
                    "    _putc(named(a) + named(b) + s + d.tag() + Node.count() + Registry.size());\n"
                    "}\n");
    ASSERT_TRUE(lowered.module);
    // Leaf's override of grow(u16) hides the inherited grow(u8), which the program means to
    // reach only through a Node@: the analysis says so, and nothing else.
    ASSERT_EQ(lowered.messages().size(), 1u) << lowered.messages().front();
    EXPECT_EQ(lowered.messages().front().rfind("'Leaf.grow(u16)' overrides 'Node.grow(u16)' but hides", 0), 0u)
        << lowered.messages().front();
    EXPECT_TRUE(lowered.verifierErrors.empty()) << lowered.verifierErrors.front();
    std::string main = lowered.function("main");
    // The u8 overload has no slot of its own and is called directly; the overridden u16
    // overload is dispatched through its slot.
    EXPECT_NE(std::string::npos, main.find("Call @Node$grow__u8, [")) << main;
    EXPECT_NE(std::string::npos, main.find("VTblDispatch %4, #")) << main;
    EXPECT_NE(std::string::npos, main.find("_sinit_Registry_run")) << main;
    EXPECT_NE(std::string::npos, lowered.function("Node$dealloc").find("Release")) << lowered.function("Node$dealloc");
}

}  // namespace
