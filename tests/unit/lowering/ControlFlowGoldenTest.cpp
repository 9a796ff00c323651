// Control flow lowered from whole programs (analysed by the semantic analysis) and compared with
// golden IR texts in golden/. Each golden text was written from what its program means; every
// lowered module must verify clean.
#include <gtest/gtest.h>

#include "LoweringTestSupport.h"

namespace {

struct ControlFlowCase {
    const char* name;
    const char* source;
};

const ControlFlowCase kControlFlowCases[] = {
    // If statements: a join phi for each local the arms disagree on (the old value on the side that
    // kept it); arms that both return leave no join behind; an arm that returns contributes nothing
    // to the join; a nested if's join is the outer arm's end; a 16-bit condition is compared with
    // zero, since a branch tests one byte.
    {"control_if",
     "u8 pick(bool c, u8 a, u8 b) {\n"
     "    u8 x = a;\n"
     "    u8 y = b;\n"
     "    if (c) {\n"
     "        x = 1;\n"
     "    } else {\n"
     "        y = 2;\n"
     "    }\n"
     "    return x + y;\n"
     "}\n"
     "u8 both(bool c) {\n"
     "    if (c) {\n"
     "        return 1;\n"
     "    } else {\n"
     "        return 2;\n"
     "    }\n"
     "}\n"
     "u8 clamp(u8 v, u8 limit) {\n"
     "    if (v > limit) {\n"
     "        return limit;\n"
     "    }\n"
     "    if (v == 0) {\n"
     "        v = 1;\n"
     "    }\n"
     "    return v;\n"
     "}\n"
     "u8 nested(bool c, bool d) {\n"
     "    u8 x = 0;\n"
     "    if (c) {\n"
     "        if (d) {\n"
     "            x = 2;\n"
     "        }\n"
     "    } else {\n"
     "        x = 3;\n"
     "    }\n"
     "    return x;\n"
     "}\n"
     "u8 wide(u16 n, u8 a) {\n"
     "    u8 r = a;\n"
     "    if (n) {\n"
     "        r = 0;\n"
     "    }\n"
     "    return r;\n"
     "}\n"},
    // While loops: header phis completed from the back edge, one carried name changed only in the
    // condition (`n--`) still gets its phi; a nested loop's phis start from the outer body's
    // bindings and the outer latch is the inner exit; a break carries its value to an exit phi; a
    // short-circuit condition branches from its join block; a 16-bit condition is compared with zero.
    {"control_while",
     "u16 countdown(u16 n) {\n"
     "    u16 steps = 0;\n"
     "    while (n-- > 0) {\n"
     "        steps += 1;\n"
     "    }\n"
     "    return steps;\n"
     "}\n"
     "u16 grid(u8 rows, u8 cols) {\n"
     "    u16 total = 0;\n"
     "    u8 r = 0;\n"
     "    while (r < rows) {\n"
     "        u8 c = 0;\n"
     "        while (c < cols) {\n"
     "            total = total + 1;\n"
     "            c++;\n"
     "        }\n"
     "        r++;\n"
     "    }\n"
     "    return total;\n"
     "}\n"
     "u8 firstOver(u8 limit) {\n"
     "    u8 i = 0;\n"
     "    u8 found = 0;\n"
     "    while (true) {\n"
     "        if (i > limit) {\n"
     "            found = i;\n"
     "            break;\n"
     "        }\n"
     "        i++;\n"
     "    }\n"
     "    return found;\n"
     "}\n"
     "u8 both(u8 a, u8 n, bool go) {\n"
     "    while (a < n && go) {\n"
     "        a++;\n"
     "    }\n"
     "    return a;\n"
     "}\n"
     "u16 drain(u16 n) {\n"
     "    while (n) {\n"
     "        n = n - 1;\n"
     "    }\n"
     "    return n;\n"
     "}\n"},
    // C-style for loops: a continue steps the counter in its own block and adds a header pair; a loop
    // without condition or break leaves no exit block; a return inside the body ends its pass.
    {"control_for",
     "u16 sumOdd(u8 n) {\n"
     "    u16 sum = 0;\n"
     "    for (u8 i = 0; i < n; i++) {\n"
     "        if ((i & 1) == 0) {\n"
     "            continue;\n"
     "        }\n"
     "        sum += i;\n"
     "    }\n"
     "    return sum;\n"
     "}\n"
     "void spin(void) {\n"
     "    u8 k = 0;\n"
     "    for (;;) {\n"
     "        k++;\n"
     "    }\n"
     "}\n"
     "u8 findIn(u8 n) {\n"
     "    for (u8 i = 0; i < n; i++) {\n"
     "        if (i == 7) {\n"
     "            return i;\n"
     "        }\n"
     "    }\n"
     "    return 0;\n"
     "}\n"},
    // For-in over slices of memory: the count before the loop, the index phi, the element loaded
    // at index plus start; a continue steps the index itself; a loop variable without a written
    // type takes the element type, and a local declared in the body gets no header phi.
    {"control_forin_slices",
     "u16 viaPointer(u8@ p, u16 n) {\n"
     "    u16 sum = 0;\n"
     "    for (u8 v in p[0..n]) {\n"
     "        if (v == 0) { continue; }\n"
     "        sum += v;\n"
     "    }\n"
     "    return sum;\n"
     "}\n"
     "u16 untyped(u8@ p, u8 from) {\n"
     "    u16 sum = 0;\n"
     "    for (v in p[from...5]) {\n"
     "        u16 w = v;\n"
     "        sum += w;\n"
     "    }\n"
     "    return sum;\n"
     "}\n"},
    // Break and continue release the strong locals of the scopes they leave, as the body's end does;
    // a condition's owned temporaries are released before the loop branches on it.
    {"control_loop_exits",
     "class Obj { }\n"
     "Obj@ other(void);\n"
     "void scan(u8 n) {\n"
     "    u8 i = 0;\n"
     "    while (i < n) {\n"
     "        Obj@ o = other();\n"
     "        i++;\n"
     "        if (i == 3) {\n"
     "            break;\n"
     "        }\n"
     "        if (i == 5) {\n"
     "            continue;\n"
     "        }\n"
     "    }\n"
     "}\n"
     "bool test(Obj@ o) { return true; }\n"
     "Obj@ make(void) {\n"
     "    Obj@ o = other();\n"
     "    return o;\n"
     "}\n"
     "void cond(u8 n) {\n"
     "    while (test(make())) {\n"
     "        n--;\n"
     "    }\n"
     "}\n"},
    // For-in over a global array and over an open-ended slice of a frame array: the count is the
    // array's size (less the start), the base is decayed afresh on every pass; a loop variable
    // wider than the elements reads each element as it is stored and widens it.
    {"control_forin_arrays",
     "u8 table[4] = {1, 2, 3, 4};\n"
     "u16 total(void) {\n"
     "    u16 sum = 0;\n"
     "    for (u8 v in table) {\n"
     "        sum += v;\n"
     "    }\n"
     "    return sum;\n"
     "}\n"
     "u16 tail(void) {\n"
     "    u8 data[3] = {5, 6, 7};\n"
     "    u16 sum = 0;\n"
     "    for (v in data[1..]) {\n"
     "        sum += v;\n"
     "    }\n"
     "    return sum;\n"
     "}\n"
     "u16 widened(void) {\n"
     "    u16 sum = 0;\n"
     "    for (u16 w in table) {\n"
     "        sum += w;\n"
     "    }\n"
     "    return sum;\n"
     "}\n"},
    // For-in over enumerable objects (classes with a vtable): enumLength dispatched once before the
    // loop, enumAt with the index on every pass; the class-pointer loop variable is held for the
    // pass and released at its end, along the return and at the break. Shelf's enumAt hands back
    // a borrowed object, which is retained when bound; Maker's hands over a new one, which the
    // loop takes over without a retain.
    {"control_forin_objects",
     "class Item {\n"
     "    u8 value;\n"
     "}\n"
     "protocol Enumerable {\n"
     "    u16 enumLength();\n"
     "    Item@ enumAt(u16 i);\n"
     "}\n"
     "class Shelf <Enumerable> {\n"
     "    Item@ first;\n"
     "    u16 enumLength() { return 1; }\n"
     "    Item@ enumAt(u16 i) { return first; }\n"
     "}\n"
     "class Maker <Enumerable> {\n"
     "    u16 enumLength() { return 2; }\n"
     "    Item@ enumAt(u16 i) { return new Item(); }\n"
     "}\n"
     "u16 count(Shelf@ shelf) {\n"
     "    u16 n = 0;\n"
     "    for (Item@ it in shelf) {\n"
     "        if (it.value == 0) {\n"
     "            return n;\n"
     "        }\n"
     "        n++;\n"
     "    }\n"
     "    return n;\n"
     "}\n"
     "u8 firstBig(Maker@ maker) {\n"
     "    u8 found = 0;\n"
     "    for (Item@ it in maker) {\n"
     "        if (it.value > 9) {\n"
     "            found = it.value;\n"
     "            break;\n"
     "        }\n"
     "    }\n"
     "    return found;\n"
     "}\n"},
    // A class without a vtable is enumerated by direct calls. An enumAt that returns a new object
    // hands it over: the loop variable takes it without a retain and releases it at the end of
    // each pass. A collection made for the loop is kept by a hidden strong local until its scope
    // ends (here along the return).
    {"control_forin_owned",
     "class Item {\n"
     "    u8 value;\n"
     "}\n"
     "class Maker {\n"
     "    u16 enumLength() { return 2; }\n"
     "    Item@ enumAt(u16 i) { return new Item(); }\n"
     "}\n"
     "Maker@ fresh(void) {\n"
     "    return new Maker();\n"
     "}\n"
     "u16 sum(void) {\n"
     "    u16 total = 0;\n"
     "    for (Item@ it in fresh()) {\n"
     "        total += it.value;\n"
     "    }\n"
     "    return total;\n"
     "}\n"},
};

class ControlFlowGolden : public testing::TestWithParam<ControlFlowCase> {};

TEST_P(ControlFlowGolden, MatchesGoldenTextAndVerifies) {
    const ControlFlowCase& c = GetParam();
    expectMatchesGoldenAndVerifies(lowerAnalysedSource(c.source), c.name);
}

INSTANTIATE_TEST_SUITE_P(Programs, ControlFlowGolden, testing::ValuesIn(kControlFlowCases),
                         [](const testing::TestParamInfo<ControlFlowCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
