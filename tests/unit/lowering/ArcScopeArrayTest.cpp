// Local arrays of strong pointers: every element cleared when the array is declared, first to
// last, and released when its scope ends or a return leaves it, last to first, each element
// through its own address.
#include <gtest/gtest.h>

#include "FrameTestSupport.h"

namespace {

// The element indices in the order the lines with `opcode` touch them: each element access is
// AddrOf, Const index, ElementAddr, then the operation.
std::vector<int> elementOrder(const std::vector<std::string>& lines, const std::string& opcode) {
    std::vector<int> order;
    int pendingIndex = -1;
    for (size_t i = 1; i < lines.size(); ++i) {
        auto constant = lines[i - 1].find("U16 = Const #");
        if (lines[i].find("= ElementAddr") != std::string::npos && constant != std::string::npos) {
            pendingIndex = std::stoi(lines[i - 1].substr(constant + 13));
        }
        if (lines[i].find("= " + opcode + " ") != std::string::npos && pendingIndex >= 0) {
            order.push_back(pendingIndex);
            pendingIndex = -1;
        }
    }
    return order;
}

TEST(StrongArrayLocals, ZeroedFirstToLastReleasedLastToFirst) {
    LoweredProgram lowered = lowerClean("class Obj { }\n"
                                                 "void f(void) {\n    Obj@ objs[3];\n}\n");
    ASSERT_TRUE(lowered.module);
    auto lines = insnLines(lowered, "f");
    // Slot %1. The zeroing: per element its address, a U16 zero made a null pointer, a store.
    std::vector<std::string> first = {
        "%2:Ptr(Ptr(Void, unbanked), unbanked) = AddrOf %1",
        "%3:U16 = Const #0:U16",
        "%4:Ptr(Ptr(Void, unbanked), unbanked) = ElementAddr %2, %3",
        "%5:U16 = Const #0:U16",
        "%6:Ptr(Void, unbanked) = IntToPtr %5",
        "%7 = Store %4, %6, %0",
    };
    ASSERT_GE(lines.size(), first.size());
    // The class pointer's IR type depends on the class layout; compare the shape only.
    EXPECT_EQ(6u * 3 + 5u * 3, lines.size());
    EXPECT_EQ(3u, linesWith(lines, "= Store").size());
    EXPECT_EQ(3u, linesWith(lines, "= Release").size());
    EXPECT_EQ(6u, linesWith(lines, "= AddrOf %1").size());
    EXPECT_EQ(3u, linesWith(lines, "IntToPtr").size());
    // Element indices: stores 0, 1, 2; releases 2, 1, 0.
    std::vector<std::string> stores(lines.begin(), lines.begin() + 18);
    std::vector<std::string> releases(lines.begin() + 18, lines.end());
    EXPECT_EQ((std::vector<int>{0, 1, 2}), elementOrder(stores, "Store"));
    EXPECT_EQ((std::vector<int>{2, 1, 0}), elementOrder(releases, "Release"));
    // Each release loads the element it releases.
    EXPECT_EQ(3u, linesWith(releases, "= Load").size());
}

// A return releases the arrays of every scope it leaves, innermost first; the blocks it leaves
// release nothing more afterwards.
TEST(StrongArrayLocals, ReturnReleasesEveryScope) {
    LoweredProgram lowered = lowerClean("class Obj { }\n"
                                                 "void f(void) {\n"
                                                 "    Obj@ outer[1];\n"
                                                 "    {\n        Obj@ inner[2];\n        return;\n    }\n"
                                                 "}\n");
    ASSERT_TRUE(lowered.module);
    auto function = functionNamed(lowered, "f");
    ASSERT_TRUE(function);
    // Slots: inner first by name, then outer.
    const auto& frame = function->frameInfo();
    ASSERT_EQ(2u, frame.pinnedLocals.size());
    std::string inner = "AddrOf %" + std::to_string(frame.pinnedLocals[0]->valueId());
    std::string outer = "AddrOf %" + std::to_string(frame.pinnedLocals[1]->valueId());
    auto lines = insnLines(lowered, "f");
    std::vector<std::string> releaseOrder;
    for (size_t i = 0; i + 3 < lines.size(); ++i) {
        if (lines[i + 3].find("= Load") == std::string::npos) continue;
        if (lines[i].find(inner) != std::string::npos) releaseOrder.push_back("inner");
        if (lines[i].find(outer) != std::string::npos) releaseOrder.push_back("outer");
    }
    EXPECT_EQ((std::vector<std::string>{"inner", "inner", "outer"}), releaseOrder);
    EXPECT_EQ(3u, linesWith(lines, "= Release").size());
}

// An element written later is released when the array goes: the store releases the old
// element, and the scope's end the current ones.
TEST(StrongArrayLocals, AssignedElementIsCounted) {
    LoweredProgram lowered = lowerClean("class Obj { }\n"
                                                 "void f(Obj@ o) {\n    Obj@ objs[1];\n    objs[0] = o;\n}\n");
    ASSERT_TRUE(lowered.module);
    auto lines = insnLines(lowered, "f");
    EXPECT_EQ(1u, linesWith(lines, "= Retain %0").size());
    EXPECT_EQ(2u, linesWith(lines, "= Release").size());
}

}  // namespace

namespace {

// Elements given by a byte list hold a reference each, which the end of the scope gives back:
// a borrowed element is retained, an owned one taken over.
TEST(StrongArrayLocals, ListElementsHoldTheirReference) {
    LoweredProgram lowered = lowerClean("class Obj { }\n"
                                        "Obj@ make(void) { return new Obj(); }\n"
                                        "void f(Obj@ o) {\n    Obj@ objs[] = {o, make()};\n}\n");
    ASSERT_TRUE(lowered.module);
    auto lines = insnLines(lowered, "f");
    EXPECT_EQ(1u, linesWith(lines, "= Retain %0").size());
    EXPECT_EQ(1u, linesWith(lines, "= Retain").size());
    EXPECT_EQ(2u, linesWith(lines, "= Release").size());
}

}  // namespace

// A larger array is zeroed and released by a loop with one body each: the code does not grow
// with the element count.
TEST(StrongArrayLocals, ManyElementsAreWalkedInALoop) {
    for (int count : {5, 200}) {
        LoweredProgram lowered = lowerClean("class Obj { }\nvoid f(void) {\n    Obj@ objs[" + std::to_string(count) +
                                            "];\n}\n");
        ASSERT_TRUE(lowered.module);
        auto lines = insnLines(lowered, "f");
        EXPECT_EQ(1u, linesWith(lines, "= Store").size()) << count;
        EXPECT_EQ(1u, linesWith(lines, "= Release").size()) << count;
        EXPECT_EQ(2u, linesWith(lines, "= ICmp").size()) << count;
        EXPECT_LT(lines.size(), 40u) << count;
    }
}
