// The frame layout of a body: which locals get a slot, in which order, at which offset, and
// which slots escape through a pointer. Reads and writes of a frame-resident local go through
// the address of its slot.
#include <gtest/gtest.h>

#include <map>

#include "FrameTestSupport.h"

namespace {

struct SlotExpectation {
    std::string name;
    uint32_t offset;
    std::string type;  // the slot's IR type, printed
    bool escapes;
};

struct FrameCase {
    const char* name;
    const char* source;
    std::vector<SlotExpectation> slots;  // of function "f", in frame order
    uint32_t size;
};

const char* const kTakers =
    "void take8(u8@ p) { }\n"
    "void take16(u16@ p) { }\n"
    "struct In { u8 x; u8 y; }\n"
    "struct Out { u8 a; In inner; }\n";

const FrameCase kFrameCases[] = {
    // Slots are packed end to end in the order of the names' code units: upper case before
    // "_" before lower case, whatever the order of declaration.
    {"sorted_by_name",
     "void f(void) {\n"
     "    u8 b = 1;\n    u16 A = 2;\n    u8 _t = 3;\n"
     "    take8(&b);\n    take16(&A);\n    take8(&_t);\n"
     "}\n",
     {{"A", 0, "U16", true}, {"_t", 2, "U8", true}, {"b", 3, "U8", true}},
     4},
    // Assembly text reaches a slot by its own address: a local it names does not escape, even
    // when its address is also taken.
    {"assembly_names_do_not_escape",
     "void f(void) {\n"
     "    u8 both = 1;\n    u8 text = 2;\n    u8 taken = 3;\n"
     "    take8(&both);\n    take8(&taken);\n"
     "    asm { LDA both\n STA text }\n"
     "}\n",
     {{"both", 0, "U8", false}, {"taken", 1, "U8", true}, {"text", 2, "U8", false}},
     3},
    // &s.inner.x takes the address of storage in s; &p->x and &arr[1] name no local, so p
    // stays out of the frame and arr (an array, pinned anyway) does not escape.
    {"member_chains_and_elements",
     "void f(Out@ p) {\n"
     "    Out s;\n    u8 arr[2];\n"
     "    take8(&s.inner.x);\n    take8(&p->a);\n    take8(&arr[1]);\n"
     "}\n",
     {{"arr", 0, "Agg(2)", false}, {"s", 2, "Agg(1)", true}},
     5},
    // One name declared twice is two variables, each with a slot of its own type under its key.
    {"one_name_two_types",
     "void f(void) {\n"
     "    {\n        u8 m = 1;\n        take8(&m);\n    }\n"
     "    {\n        u16 m = 2;\n        take16(&m);\n    }\n"
     "}\n",
     {{"m", 0, "U8", true}, {"m.2", 1, "U16", true}},
     3},
    // A pointer slot takes no bytes of the frame: each backend sizes pointers itself.
    {"pointer_slot_has_no_width",
     "void takeP(u8@@ p) { }\n"
     "void f(u8@ q0) {\n"
     "    u8@ p = q0;\n    u8 q = 1;\n"
     "    takeP(&p);\n    take8(&q);\n"
     "}\n",
     {{"p", 0, "Ptr(U8, unbanked)", true}, {"q", 0, "U8", true}},
     1},
    // A scalar filled from a byte list with a computed entry is written byte by byte in the
    // frame; one whose entries are all constant stays a plain value.
    {"computed_byte_list",
     "void f(u8 b) {\n"
     "    u16 v = {b, 1};\n    u16 w = {1, 2};\n"
     "}\n",
     {{"v", 0, "U16", false}},
     2},
    // A name after ";" in assembly text is a comment; mnemonics and labels name nothing.
    {"assembly_comment",
     "void f(void) {\n"
     "    u8 a = 1;\n    u8 c = 2;\n"
     "    asm { loop: LDA a ; c\n BNE loop }\n"
     "}\n",
     {{"a", 0, "U8", false}},
     1},
    // A variadic cursor is read and stepped in place, so it does not escape (and may live in
    // zero page) unless its address is handed on.
    {"variadic_cursor",
     "u16 f(u8 n, ...) {\n"
     "    u8 ap;\n    va_start(ap);\n    u16 x = va_arg_u16(ap);\n    va_end(ap);\n    return x;\n"
     "}\n",
     {{"ap", 0, "U8", false}},
     1},
    {"variadic_cursor_handed_on",
     "u16 f(u8 n, ...) {\n"
     "    u8 ap;\n    va_start(ap);\n    take8(&ap);\n    u16 x = va_arg_u16(ap);\n    return x;\n"
     "}\n",
     {{"ap", 0, "U8", true}},
     1},
    {"no_candidates", "void f(u8 a) {\n    u8 b = a;\n}\n", {}, 0},
};

class FrameLayout : public testing::TestWithParam<FrameCase> {};

TEST_P(FrameLayout, SlotsOffsetsAndEscapes) {
    const FrameCase& c = GetParam();
    LoweredProgram lowered = lowerClean(std::string(kTakers) + c.source);
    ASSERT_TRUE(lowered.module);
    auto function = functionNamed(lowered, "f");
    ASSERT_TRUE(function);
    const auto& frame = function->frameInfo();
    ASSERT_EQ(c.slots.size(), frame.pinnedLocals.size());
    for (size_t i = 0; i < c.slots.size(); ++i) {
        const auto& slot = *frame.pinnedLocals[i];
        SCOPED_TRACE(c.slots[i].name);
        EXPECT_EQ(c.slots[i].name, slot.name());
        EXPECT_EQ(c.slots[i].offset, slot.byteOffset());
        EXPECT_EQ(c.slots[i].type, QZIRPrinter::stringFromType(slot.type(), *lowered.module));
        EXPECT_EQ(c.slots[i].escapes, slot.escapesViaPointer());
        // The slot's value is defined by no instruction, like a parameter.
        auto value = function->valueForId(slot.valueId());
        ASSERT_TRUE(value);
        EXPECT_EQ(slot.type(), value->type());
    }
    EXPECT_EQ(c.size, frame.pinnedLocalSize);
}

INSTANTIATE_TEST_SUITE_P(Bodies, FrameLayout, testing::ValuesIn(kFrameCases),
                         [](const testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

// Every use of a frame-resident local goes through the address of its slot: the initial store,
// the address handed on, a read, and the write-back of an increment.
TEST(FrameLocals, ReadWriteAndAddressGoThroughTheSlot) {
    LoweredProgram lowered = lowerClean(std::string(kTakers) +
                                                 "u8 f(u8 a) {\n"
                                                 "    u8 x = a;\n"
                                                 "    take8(&x);\n"
                                                 "    x++;\n"
                                                 "    return x;\n"
                                                 "}\n");
    ASSERT_TRUE(lowered.module);
    // Parameter %0, memory %1, slot %2.
    std::vector<std::string> expected = {
        "%3:Ptr(U8, unbanked) = AddrOf %2",
        "%4 = Store %3, %0, %1",
        "%5:Ptr(U8, unbanked) = AddrOf %2",
        "%6 = Call @take8, [%5], CallConv::Standard, %4",
        "%7:Ptr(U8, unbanked) = AddrOf %2",
        "%8:U8, %9 = Load %7, %6",
        "%10:U8 = Const #1:U8",
        "%11:U8 = Add %8, %10",
        "%12:Ptr(U8, unbanked) = AddrOf %2",
        "%13 = Store %12, %11, %9",
        "%14:Ptr(U8, unbanked) = AddrOf %2",
        "%15:U8, %16 = Load %14, %13",
    };
    EXPECT_EQ(expected, insnLines(lowered, "f"));
}

// A frame-resident local declared without initialiser starts at zero, a struct or an array as a
// scalar does: what is made of integers as zero bytes, a float field as the float zero.
TEST(FrameLocals, UninitialisedLocalsStartAtZero) {
    LoweredProgram lowered = lowerClean(std::string(kTakers) +
                                                 "struct Mixed { u8 a; float f; u8 row[6]; }\n"
                                                 "void f(void) {\n"
                                                 "    u16 n;\n    In s;\n    u8 arr[3];\n    Out o;\n    u8 big[40];\n"
                                                 "    Mixed m;\n    take16(&n);\n"
                                                 "}\n");
    ASSERT_TRUE(lowered.module);
    auto lines = insnLines(lowered, "f");
    ASSERT_GE(lines.size(), 3u);
    // Slots: arr %1, big %2, m %3, n %4, o %5, s %6.
    EXPECT_EQ("%7:Ptr(U16, unbanked) = AddrOf %4", lines[0]);
    EXPECT_EQ("%8:U16 = Const #0:U16", lines[1]);
    EXPECT_EQ("%9 = Store %7, %8, %0", lines[2]);
    std::vector<std::string> counts;
    for (const std::string& line : linesWith(lines, "MemSet")) {
        const size_t from = line.find(", #0:U8, ") + 9;
        counts.push_back(line.substr(from, line.find(",", from) - from));
    }
    EXPECT_EQ(std::vector<std::string>({"#2:U16", "#3:U16", "#3:U16", "#40:U16", "#6:U16"}), counts);
    // m's u8 and its float, field by field.
    EXPECT_EQ(1u + 2u, linesWith(lines, "= Store").size());
    EXPECT_EQ(1u, linesWith(lines, "F32 = Const").size());
}

// A parameter whose address is handed on is addressed in place: no frame slot, and every use
// goes through the address of the parameter's own value.
TEST(FrameLocals, AddressTakenParameterIsAddressedInPlace) {
    LoweredProgram lowered = lowerClean(std::string(kTakers) + "u8 f(u8 a) {\n    take8(&a);\n    return a;\n}\n");
    ASSERT_TRUE(lowered.module);
    auto function = functionNamed(lowered, "f");
    ASSERT_TRUE(function);
    EXPECT_TRUE(function->frameInfo().pinnedLocals.empty());
    EXPECT_EQ(0u, function->frameInfo().pinnedLocalSize);
    // Parameter %0, memory %1.
    std::vector<std::string> expected = {
        "%2:Ptr(U8, unbanked) = AddrOf %0",
        "%3 = Call @take8, [%2], CallConv::Standard, %1",
        "%4:Ptr(U8, unbanked) = AddrOf %0",
        "%5:U8, %6 = Load %4, %3",
    };
    EXPECT_EQ(expected, insnLines(lowered, "f"));
}

// A parameter named only by assembly text is addressed in place: no frame slot.
TEST(FrameLocals, AssemblyNamedParameterHasNoSlot) {
    LoweredProgram lowered = lowerClean("void f(u8 a) {\n    asm { LDA a }\n}\n");
    ASSERT_TRUE(lowered.module);
    auto function = functionNamed(lowered, "f");
    ASSERT_TRUE(function);
    EXPECT_TRUE(function->frameInfo().pinnedLocals.empty());
    EXPECT_EQ(0u, function->frameInfo().pinnedLocalSize);
}

// Each function gets its own frame: a slot of one body never shows up in the next.
TEST(FrameLocals, FramesArePerFunction) {
    LoweredProgram lowered = lowerClean(std::string(kTakers) +
                                                 "void f(void) {\n    u8 x = 1;\n    take8(&x);\n}\n"
                                                 "void g(void) {\n    u8 y = 1;\n}\n");
    ASSERT_TRUE(lowered.module);
    EXPECT_EQ(1u, functionNamed(lowered, "f")->frameInfo().pinnedLocals.size());
    EXPECT_TRUE(functionNamed(lowered, "g")->frameInfo().pinnedLocals.empty());
}

// A deeply nested body is walked without recursion.
TEST(FrameLocals, DeepNestingIsWalked) {
    std::string body;
    const int depth = 390;  // the parser's own bound is 400
    for (int i = 0; i < depth; ++i) body += "{";
    body += "u8 x = 1; take8(&x);";
    for (int i = 0; i < depth; ++i) body += "}";
    LoweredProgram lowered = lowerSource(std::string(kTakers) + "void f(void) {" + body + "}\n");
    auto function = functionNamed(lowered, "f");
    ASSERT_TRUE(function);
    ASSERT_EQ(1u, function->frameInfo().pinnedLocals.size());
    EXPECT_EQ("x", function->frameInfo().pinnedLocals[0]->name());
}

}  // namespace

namespace {

// A class instance held by value lives in the frame as the whole instance: its variables are
// cleared where it is declared, its name stands for its address,
// and its slot always escapes (its methods reach it through "self").
TEST(ValueClassLocals, InstanceInTheFrame) {
    LoweredProgram lowered = lowerClean("class Pt {\n    u8 x;\n    u16 y;\n"
                                        "    u8 getX() { return x; }\n}\n"
                                        "u8 f(void) {\n    Pt p;\n    return p.getX();\n}\n");
    ASSERT_TRUE(lowered.module);
    auto only = onlySlotOf(lowered, "f");
    ASSERT_TRUE(only);
    EXPECT_EQ("p", only->name());
    EXPECT_TRUE(only->escapesViaPointer());
    // The vtable pointer (2 bytes), x and y.
    EXPECT_EQ(5u, functionNamed(lowered, "f")->frameInfo().pinnedLocalSize);
    auto lines = insnLines(lowered, "f");
    std::string slot = "AddrOf %" + std::to_string(only->valueId());
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(std::string::npos, lines[0].find(slot)) << lines[0];
    // x and y cleared (a class without virtual methods has no vtable to point at).
    EXPECT_EQ(1u, linesWith(lines, "= FieldAddr %2, #1:U8").size());
    EXPECT_EQ(1u, linesWith(lines, "= FieldAddr %2, #2:U8").size());
    EXPECT_EQ(2u, linesWith(lines, "= Store").size());
    EXPECT_EQ(1u, linesWith(lines, "Call @Pt$getX").size());
}

}  // namespace

namespace {

// An array local handed to a pointer parameter passes the address of its first element, not
// a copy of its bytes.
TEST(FrameLocals, ArrayLocalDecaysToItsAddress) {
    LoweredProgram lowered = lowerClean("u8 first(u8@ p) { return @p; }\n"
                                                 "u8 f(void) {\n    u8 a[3];\n    return first(a);\n}\n");
    ASSERT_TRUE(lowered.module);
    auto lines = insnLines(lowered, "f");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(1u, linesWith(lines, "Call @first, [").size());
    const std::string call = linesWith(lines, "Call @first, [").front();
    // The argument is an address of the slot (%1), not a load of its bytes.
    const std::string argument = call.substr(call.find('[') + 1, call.find(']') - call.find('[') - 1);
    EXPECT_EQ(1u, linesWith(lines, argument + ":Ptr(U8, unbanked) = AddrOf %1").size()) << call;
}

}  // namespace

namespace {

// A frame-resident local that receives a value of a tuple assignment is written through its
// slot, where every later read looks.
TEST(FrameLocals, TupleTargetInTheFrameIsStoredThrough) {
    LoweredProgram lowered = lowerClean(std::string(kTakers) +
                                                 "u8, u16 two(void) { return 1, 2; }\n"
                                                 "void f(void) {\n    u16 b = 0;\n    u8 c = 0;\n    take8(&c);\n"
                                                 "    (c, b) = two();\n    take8(&c);\n}\n");
    ASSERT_TRUE(lowered.module);
    auto lines = insnLines(lowered, "f");
    // Slot %1: the zero, then the tuple's first element.
    auto stores = linesWith(lines, "= Store");
    ASSERT_EQ(2u, stores.size());
    auto extract = linesWith(lines, "U8 = AggExtract");
    ASSERT_EQ(1u, extract.size());
    std::string element = extract[0].substr(0, extract[0].find(':'));
    EXPECT_NE(std::string::npos, stores[1].find(", " + element + ", ")) << stores[1];
}

}  // namespace

namespace {

// An array larger than the 6502's whole address space is a located error in its function instead
// of billions of elements laid out.
TEST(FrameLocals, ArrayBeyondTheAddressSpaceIsRefused) {
    LoweredProgram lowered = lowerSource("u8 g[4000000000] = {1};\n"
                                         "void f(void) {\n    u8 a[3000000000] = {1};\n}\n"
                                         "void h(void) {\n    u16 b[40000];\n}\n");
    EXPECT_FALSE(lowered.module);
    std::vector<std::string> expected = {"lowering: array 'u8[3000000000]' does not fit the 64 KB address space",
                                         "lowering: array 'u16[40000]' does not fit the 64 KB address space"};
    EXPECT_EQ(expected, lowered.errors());
}

}  // namespace

namespace {

// Each declaration of a name declared with two types selects the slot of its own type: uses
// after it read and write that slot.
TEST(FrameLocals, EachDeclarationSelectsItsTypesSlot) {
    LoweredProgram lowered = lowerClean(std::string(kTakers) +
                                        "void f(bool c) {\n"
                                        "    if (c) {\n        u8 m = 1;\n        take8(&m);\n"
                                        "    } else {\n        u16 m = 2;\n        take16(&m);\n    }\n"
                                        "}\n");
    ASSERT_TRUE(lowered.module);
    // Parameter %0, memory %1, slots %2 (u8) and %3 (u16).
    auto lines = insnLines(lowered, "f");
    auto u8Slot = linesWith(lines, "Ptr(U8, unbanked) = AddrOf %2");
    auto u16Slot = linesWith(lines, "Ptr(U16, unbanked) = AddrOf %3");
    EXPECT_EQ(2u, u8Slot.size());
    EXPECT_EQ(2u, u16Slot.size());
    EXPECT_EQ(4u, linesWith(lines, "AddrOf").size());
}

}  // namespace

namespace {

// A name declared with two types, the first an enum: each declaration is a variable with a slot of
// its own type.
TEST(FrameLocals, NameDeclaredAsAnEnumAndAsAnInteger) {
    LoweredProgram lowered = lowerAnalysedSource(std::string(kTakers) +
                                                 "enum Color = [red, green];\n"
                                                 "void takeColor(Color@ p) { }\n"
                                                 "void f(bool c) {\n"
                                                 "    if (c) {\n        Color n = green;\n        takeColor(&n);\n"
                                                 "    } else {\n        u8 n = 1;\n        take8(&n);\n    }\n"
                                                 "}\n");
    ASSERT_TRUE(lowered.module);
    EXPECT_TRUE(lowered.errors().empty());
    auto function = functionNamed(lowered, "f");
    ASSERT_TRUE(function);
    const auto& slots = function->frameInfo().pinnedLocals;
    ASSERT_EQ(2u, slots.size());
    EXPECT_EQ("n", slots[0]->name());
    EXPECT_EQ("n.2", slots[1]->name());
}

// Each frame-resident local's scope runs from its declaration to the end of its block, in the
// order the function was lowered: locals of blocks never open together have scopes apart, and a
// call lies in a local's scope only when it is made between the declaration and the block's end.
struct ScopeCase {
    const char* name;
    const char* body;  // of "void f(u8 n)"; its locals are a and b, its calls are of mark1/mark2
    bool overlap;      // of a's and b's scopes
    std::vector<const char*> callsInA;  // the marks called within a's scope
};

const ScopeCase kScopeCases[] = {
    {"sibling_blocks", "{ u8 a[4]; a[0] = n; mark1(a[0]); }\n{ u8 b[4]; b[1] = n; mark2(b[1]); }\n", false, {"mark1"}},
    {"if_arms", "if (n > 1) { u8 a[4]; a[0] = n; mark1(a[0]); } else { u8 b[4]; b[1] = n; mark2(b[1]); }\n", false,
     {"mark1"}},
    {"one_block", "u8 a[4]; a[0] = n;\nu8 b[4]; b[1] = n; mark1(a[0] + b[1]);\n", true, {"mark1"}},
    {"outer_and_inner", "u8 a[4]; a[0] = n;\nif (n > 1) { u8 b[4]; b[1] = a[0]; mark2(b[1]); }\n", true, {"mark2"}},
    // A call made before the declaration is outside the scope; one after the block ends too.
    {"calls_before_and_after", "mark1(n);\n{ u8 a[4]; a[0] = n; }\nmark2(n);\nu8 b[4]; b[0] = n;\n", false, {}},
    // A local of a loop's body is set afresh on each pass: the loop's condition is no part of it.
    {"loop_body", "while (mark1(n) > 1) { u8 a[4]; a[0] = n; mark2(a[0]); }\nu8 b[4]; b[0] = n;\n", false,
     {"mark2"}},
};

class LocalScopes : public testing::TestWithParam<ScopeCase> {};

TEST_P(LocalScopes, RunFromTheDeclarationToTheEndOfItsBlock) {
    const ScopeCase& c = GetParam();
    LoweredProgram lowered = lowerClean(std::string("u8 mark1(u8 v) { return v; }\nvoid mark2(u8 v) { }\n") +
                                        "void f(u8 n) {\n" + c.body + "}\n");
    ASSERT_TRUE(lowered.module);
    auto function = functionNamed(lowered, "f");
    ASSERT_TRUE(function);
    std::map<std::string, QZIRLocalScope> scopes;
    for (const auto& slot : function->frameInfo().pinnedLocals) {
        ASSERT_TRUE(slot->scope()) << slot->name();
        scopes[slot->name()] = *slot->scope();
    }
    ASSERT_EQ(2u, scopes.size());
    EXPECT_EQ(c.overlap, scopes["a"].overlaps(scopes["b"]));
    std::vector<std::string> callsInA;
    for (const auto& block : function->blocks())
        for (const auto& insn : block->instructions()) {
            if (!insn->is(QZIROpcode::Call) || !insn->memoryResult()) continue;
            auto callee = lowered.module->symbolForId(insn->operands()[0].symbolId);
            if (callee && scopes["a"].contains(insn->memoryResult()->valueId())) callsInA.push_back(callee->name);
        }
    EXPECT_EQ(std::vector<std::string>(c.callsInA.begin(), c.callsInA.end()), callsInA);
}

INSTANTIATE_TEST_SUITE_P(Bodies, LocalScopes, testing::ValuesIn(kScopeCases),
                         [](const testing::TestParamInfo<ScopeCase>& info) { return std::string(info.param.name); });

}  // namespace
