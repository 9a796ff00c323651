// The 6502's fixed room, met by compiled programs: the software stack's [stack] region and the
// 64-byte heap block of a class instance. What does not fit at all is refused when compiled;
// software-stack frames that fit one by one but not together stop the run with one line.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "CompileFor6502.h"
#include "RuntimeProgram.h"
#include "target/MemoryModel.h"

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Compiles a program for the 6502, runs it on the banked qz machine and checks how it ended.
// The runtime's line stopping a run goes to the error console, apart from what the program printed.
void expectRun(const std::string& source, int status, const std::string& out, const std::string& err,
               const std::string& label) {
    Compiled compiled = compileFor6502(source);
    ASSERT_FALSE(compiled.assembly.empty()) << label << compiled.problem;
    RuntimeRun run = runBanked(corpusProgram("", compiled.assembly));
    ASSERT_EQ(run.assemblerStatus, 0) << label << run.assemblerErrors;
    EXPECT_EQ(run.status, status) << label << run.err;
    EXPECT_EQ(run.out, out) << label;
    EXPECT_EQ(run.err, err) << label;
}

// Each level keeps a 300-byte array on the software stack (a non-leaf's local that fits no zero
// page) and prints its number once its frame is pushed: two frames fit the 768 bytes of the qz
// layout's region, the third does not.
TEST(ProgramLimits, SoftwareStackOverflowStopsTheRunWithOneLine) {
    Compiled compiled = compileFor6502(
        "void _putc(u8 c);\n"
        "u16 level(u8 n) {\n"
        "    u8 buf[300];\n"
        "    buf[0] = n;\n"
        "    buf[299] = n;\n"
        "    _putc(48 + n);\n"
        "    if (n < 5) {\n"
        "        return level(n + 1) + buf[299];\n"
        "    }\n"
        "    return buf[0];\n"
        "}\n"
        "void main(void) {\n"
        "    level(1);\n"
        "    _putc(10);\n"
        "}\n");
    ASSERT_FALSE(compiled.assembly.empty()) << compiled.problem;
    RuntimeRun run = runBanked(corpusProgram("", compiled.assembly));
    ASSERT_EQ(run.assemblerStatus, 0) << run.assemblerErrors;
    EXPECT_EQ(run.status, 5) << run.err;
    EXPECT_EQ(run.out, "12");
    EXPECT_EQ(run.err, "qz: software stack overflow\n");
}

// Frames that fit run as before: the same recursion two levels deep ends normally.
TEST(ProgramLimits, SoftwareStackFramesThatFitRun) {
    Compiled compiled = compileFor6502(
        "void _putc(u8 c);\n"
        "u16 level(u8 n) {\n"
        "    u8 buf[300];\n"
        "    buf[0] = n;\n"
        "    buf[299] = n;\n"
        "    _putc(48 + n);\n"
        "    if (n < 2) {\n"
        "        return level(n + 1) + buf[299];\n"
        "    }\n"
        "    return buf[0];\n"
        "}\n"
        "void main(void) {\n"
        "    _putc(48 + level(1));\n"
        "    _putc(10);\n"
        "}\n");
    ASSERT_FALSE(compiled.assembly.empty()) << compiled.problem;
    RuntimeRun run = runBanked(corpusProgram("", compiled.assembly));
    ASSERT_EQ(run.assemblerStatus, 0) << run.assemblerErrors;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "123\n");
}

// The check is exact: 256-byte frames (a 254-byte local and the saved frame pointer) fill the
// 768-byte region three deep and run; a fourth stops the run before it writes a byte.
TEST(ProgramLimits, SoftwareStackFramesFillTheRegionExactly) {
    auto program = [](int depth) {
        return "void _putc(u8 c);\n"
               "u16 level(u8 n) {\n"
               "    u8 buf[254];\n"
               "    buf[0] = n;\n"
               "    buf[253] = n;\n"
               "    _putc(48 + n);\n"
               "    if (n < " + std::to_string(depth) + ") {\n"
               "        return level(n + 1) + buf[253];\n"
               "    }\n"
               "    return buf[0];\n"
               "}\n"
               "void main(void) {\n"
               "    level(1);\n"
               "    _putc(10);\n"
               "}\n";
    };
    struct Case {
        int depth;
        int status;
        const char* out;
        const char* err;
    };
    for (const Case& c : {Case{3, 0, "123\n", ""}, Case{4, 5, "123", "qz: software stack overflow\n"}})
        expectRun(program(c.depth), c.status, c.out, c.err, "depth " + std::to_string(c.depth) + ": ");
}

// Frames of different sizes meet the region's end exactly: a 511-byte local (a 513-byte frame)
// calling a 254-byte one (256 bytes) passes the 768-byte region by one byte and stops the run
// before the callee prints; with a 510-byte local the two frames fill it and run.
TEST(ProgramLimits, SoftwareStackCheckIsExactAcrossFramesOfTwoSizes) {
    auto program = [](int outerBytes) {
        const std::string last = std::to_string(outerBytes - 1);
        return "void _putc(u8 c);\n"
               "u16 inner(u8 n) {\n"
               "    u8 buf[254];\n"
               "    buf[0] = n;\n"
               "    buf[253] = n;\n"
               "    _putc(48 + n);\n"
               "    return buf[0] + buf[253];\n"
               "}\n"
               "u16 outer(u8 n) {\n"
               "    u8 big[" + std::to_string(outerBytes) + "];\n"
               "    big[0] = n;\n"
               "    big[" + last + "] = n;\n"
               "    _putc(48 + n);\n"
               "    return inner(n + 1) + big[" + last + "];\n"
               "}\n"
               "void main(void) {\n"
               "    outer(1);\n"
               "    _putc(10);\n"
               "}\n";
    };
    struct Case {
        int outerBytes;
        int status;
        const char* out;
        const char* err;
    };
    for (const Case& c : {Case{510, 0, "12\n", ""}, Case{511, 5, "1", "qz: software stack overflow\n"}})
        expectRun(program(c.outerBytes), c.status, c.out, c.err, std::to_string(c.outerBytes) + "-byte local: ");
}

// A function entered once at a time keeps the locals its software-stack frame could not hold in
// static slots, largest first, so they run: `main` with a 1026-byte array, a chain of calls with
// 2500- and 3000-byte locals, two 500-byte arrays that pass the region only together. (A recursive
// function's such locals, one copy per level, are refused: see the refusals below.)
TEST(ProgramLimits, LocalsTheSoftwareStackCannotHoldTakeStaticSlotsUnlessTheFunctionRecurses) {
    expectRun("void _putc(u8 c);\n"
              "void fill(u8@ p, u16 n) {\n"
              "    for (u16 i = 0; i < n; i++) {\n"
              "        p[i] = (u8)(i % 7);\n"
              "    }\n"
              "}\n"
              "void main(void) {\n"
              "    u8 big[1026];\n"
              "    fill(&big[0], 1026);\n"
              "    _putc(48 + big[1025]);\n"
              "}\n",
              0, "3", "", "main: ");
    expectRun("void _putc(u8 c);\n"
              "u32 inner(u16 k) {\n"
              "    u8 c[2500];\n"
              "    c[k] = 7;\n"
              "    _putc(48 + c[k]);\n"
              "    return c[k];\n"
              "}\n"
              "u32 middle(u16 k) {\n"
              "    u8 b[3000];\n"
              "    b[k] = 2;\n"
              "    return inner(k) + b[k];\n"
              "}\n"
              "void main(void) {\n"
              "    _putc(48 + (u8)middle(3));\n"
              "}\n",
              0, "79", "", "chain: ");
    expectRun("void _putc(u8 c);\n"
              "u8 pair(u8 v) {\n"
              "    u8 a[500];\n"
              "    u8 b[500];\n"
              "    a[v] = v;\n"
              "    b[499] = 3;\n"
              "    _putc(48 + a[v]);\n"
              "    return b[499];\n"
              "}\n"
              "void main(void) {\n"
              "    _putc(48 + pair(1));\n"
              "}\n",
              0, "13", "", "pair: ");
}

// A class whose fields need more than the 54 bytes its heap block leaves them (56 bytes of
// instance after the block's own 8, less the 2-byte vtable pointer) is refused when compiled,
// with its name, its field bytes and the function that allocates it; fields of exactly 54 bytes
// fit, with or without a vtable and however the lineage shares them out.
TEST(ProgramLimits, ClassLargerThanItsHeapBlockIsRefused) {
    auto plain = [](int bytes) {
        return "class Wide {\n"
               "    u8 cells[" + std::to_string(bytes) + "];\n"
               "    void init() {\n"
               "        cells[0] = 1;\n"
               "    }\n"
               "}\n"
               "void main(void) {\n"
               "    Wide@ w = new Wide();\n"
               "    w = 0;\n"
               "}\n";
    };
    // The fields split between a base and its subclass, which overrides a method.
    auto inherited = [](int bytes) {
        return "class Base {\n"
               "    u32 a;\n"
               "    u8 tag() { return 1; }\n"
               "}\n"
               "class Wide : Base {\n"
               "    u8 cells[" + std::to_string(bytes - 4) + "];\n"
               "    u8 tag() { return 2; }\n"
               "}\n"
               "void main(void) {\n"
               "    Base@ w = new Wide();\n"
               "    w = 0;\n"
               "}\n";
    };
    for (const auto& program : {std::function<std::string(int)>(plain), std::function<std::string(int)>(inherited)}) {
        for (int fits : {40, 53, 54}) EXPECT_FALSE(compileFor6502(program(fits)).assembly.empty()) << program(fits);
        // The fields moved out leave a 3-byte pointer behind for each class they go to, and no
        // class they go to may pass 54 bytes either: one class serves up to 105 bytes (54 moved),
        // two up to 156 (108 moved into two of 54), then three, four.
        struct Advice {
            int fields;
            int moved;
            int classes;
        };
        for (const Advice& a : {Advice{55, 4, 1}, Advice{60, 9, 1}, Advice{105, 54, 1}, Advice{106, 58, 2},
                                Advice{108, 60, 2}, Advice{109, 61, 2}, Advice{120, 72, 2}, Advice{156, 108, 2},
                                Advice{157, 112, 3}, Advice{200, 155, 3}, Advice{255, 213, 4}}) {
            Compiled refused = compileFor6502(program(a.fields));
            EXPECT_TRUE(refused.assembly.empty()) << program(a.fields);
            const std::string into =
                a.classes == 1 ? "a second class, whose object a field of 'Wide' holds (such a field takes 3 bytes)"
                               : std::to_string(a.classes) +
                                     " other classes of at most 54 bytes of fields each, whose objects fields of "
                                     "'Wide' hold (each such field takes 3 bytes)";
            EXPECT_EQ(refused.problem, "code generator: qz6502: class 'Wide' has " + std::to_string(a.fields) +
                                           " bytes of fields, more than the 54 field bytes of its 64-byte heap block "
                                           "(allocated in function 'main'): move at least " +
                                           std::to_string(a.moved) + " bytes of its fields into " + into);
        }
    }
}

// The heap's measured room, as the README states it: 2,880 small objects at once (16 banks of 180
// blocks), the next one stops the run; one request of 12,284 bytes is served, 12,285 stop it.
TEST(ProgramLimits, HeapHoldsItsMeasuredNumberOfObjectsAndRequestBytes) {
    Compiled objects = compileFor6502(
        "void _putc(u8 c);\n"
        "class Box { Box@ next; }\n"
        "void main(void) {\n"
        "    Box@ head = 0;\n"
        "    u16 n = 0;\n"
        "    while (n < 3000) {\n"
        "        Box@ b = new Box();\n"
        "        b.next = head;\n"
        "        head = b;\n"
        "        n = n + 1;\n"
        "        if (n == 2880) {\n"
        "            _putc(43);\n"
        "        }\n"
        "    }\n"
        "}\n");
    ASSERT_FALSE(objects.assembly.empty()) << objects.problem;
    RuntimeRun filled = runBanked(corpusProgram(sweepClassAllocationRoutine("Box", false), objects.assembly));
    ASSERT_EQ(filled.assemblerStatus, 0) << filled.assemblerErrors;
    EXPECT_EQ(filled.status, 3) << filled.err;
    EXPECT_EQ(filled.out, "+");
    EXPECT_EQ(filled.err, "qz: heap out of memory\n");

    Compiled request = compileFor6502(
        "void _putc(u8 c);\n"
        "u8 grab(u16 n) {\n"
        "    u8@ p = new u8[n];\n"
        "    p[n - 1] = 7;\n"
        "    return p[n - 1];\n"
        "}\n"
        "void main(void) {\n"
        "    _putc(48 + grab(12284));\n"
        "    _putc(48 + grab(12285));\n"
        "}\n");
    ASSERT_FALSE(request.assembly.empty()) << request.problem;
    const std::string bytes = "__qzc_new_u8:\n    LDA +3,SP\n    LDX +4,SP\n    JMP _heap_alloc16\n";
    RuntimeRun served = runBanked(corpusProgram(bytes, request.assembly));
    ASSERT_EQ(served.assemblerStatus, 0) << served.assemblerErrors;
    EXPECT_EQ(served.status, 3) << served.err;
    EXPECT_EQ(served.out, "7");
    EXPECT_EQ(served.err, "qz: heap request larger than a heap bank\n");
}

// `count` u32 accumulators that a loop carries round a call, next to the loop's u16 counter and a
// u16 parameter: each keeps one frame slot, as a value some call outlives does outside a loop.
std::string valuesCarriedByALoop(int count, const std::string& before = "") {
    std::string text = before + "u32 many(u16 seed) {\n";
    std::string sum, update;
    for (int i = 0; i < count; ++i) {
        text += "    u32 v" + std::to_string(i) + " = 0;\n";
        update += "        v" + std::to_string(i) + " = v" + std::to_string(i) + " + (u32)i * " +
                  std::to_string(i + 1) + ";\n";
        sum += (i ? " + v" : "v") + std::to_string(i);
    }
    return text + "    for (u16 i = 0; i < seed; i++) {\n        tick(i);\n" + update + "    }\n    return " + sum +
           ";\n}\nu32 ticks;\nvoid tick(u16 i) {\n    ticks = ticks + i;\n}\nvoid main(void) {\n    many(1);\n}\n";
}

// The reach of stack-relative addressing, at the measured edges the README names: 28 u32 values
// a loop carries round a call, next to a u16 parameter, fit the 119-byte frame, 29 do not; 23 u32
// arguments pushed from main fit under +127, 24 do not.
TEST(ProgramLimits, FramesAndArgumentsBeyondStackRelativeReachAreRefused) {
    auto locals = [](int count) { return valuesCarriedByALoop(count); };
    auto arguments = [](int count) {
        std::string params, sum, args;
        for (int i = 0; i < count; ++i) {
            params += (i ? ", u32 a" : "u32 a") + std::to_string(i);
            sum += (i ? " + a" : "a") + std::to_string(i);
            args += (i ? ", " : "") + std::to_string(i);
        }
        return "u32 sum(" + params + ") {\n    return " + sum + ";\n}\nvoid main(void) {\n    sum(" + args + ");\n}\n";
    };
    EXPECT_FALSE(compileFor6502(locals(28)).assembly.empty()) << compileFor6502(locals(28)).problem;
    Compiled frame = compileFor6502(locals(29));
    EXPECT_TRUE(frame.assembly.empty());
    EXPECT_TRUE(
        contains(frame.problem, "qz6502: function 'many' SP frame 118 + params 2 = 120 exceeds 119-byte budget"))
        << frame.problem;
    EXPECT_FALSE(compileFor6502(arguments(23)).assembly.empty()) << compileFor6502(arguments(23)).problem;
    Compiled call = compileFor6502(arguments(24));
    EXPECT_TRUE(call.assembly.empty());
    EXPECT_TRUE(contains(call.problem, "qz6502: function 'main' reaches +132,SP with 96 bytes pushed, beyond the +127 "
                                       "reach of stack-relative addressing"))
        << call.problem;
}

// The program's data lives in the 6502's main region ($2400-$5FFF and $D800-$FFF9 as the corpus
// harness declares it), where the runtime and main fill the start of the first range: one global
// has at most the second range's 10234 bytes. A larger one can never be placed and is refused at
// its declaration; one that fills that range exactly assembles and runs. Globals that fit one by
// one but not together stop qza with the region's overflow, then what fills the region, largest
// first, by qz name and line: the globals as declared, the runtime, main.
TEST(ProgramLimits, FullMainRegionNamesWhatFillsIt) {
    const auto program = [](const std::string& globals, const std::string& last = "0") {
        return "void _putc(u8 c);\n" + globals +
               "void main(void) {\n"
               "    table[" + last + "] = 1;\n"
               "    _putc(48 + table[" + last + "]);\n"
               "}\n";
    };
    for (const char* size : {"50000", "10235"}) {
        Compiled refused = compileFor6502(program("\nu8 table[" + std::string(size) + "];\n"));
        EXPECT_TRUE(refused.assembly.empty());
        EXPECT_EQ(refused.problem, "code generator: qz6502: global 'table' takes " + std::string(size) +
                                       " bytes, more than the 10234 one global can take in the 6502's main memory "
                                       "(the range $D800-$FFF9; the runtime and 'main' fill the start of "
                                       "$2400-$5FFF), where the program's data lives: create it with new in main, "
                                       "on the heap, which has banks of its own" +
                                       (std::string(size) == "50000"
                                            ? ", in parts of at most 12284 bytes each (the most one heap request "
                                              "takes)"
                                            : ""));
        EXPECT_EQ(refused.problemAt, "program.qz:3:1");
    }
    Compiled largest = compileFor6502(program("u8 table[10234];\n", "10233"));
    ASSERT_FALSE(largest.assembly.empty()) << largest.problem;
    RuntimeRun fills = runBanked(corpusProgram("", largest.assembly));
    EXPECT_EQ(fills.assemblerStatus, 0) << fills.assemblerErrors;
    EXPECT_EQ(fills.out, "1");

    Compiled full = compileFor6502(program("u8 grid[9000];\nu8 table[10000];\nu8 small[6000];\n"));
    ASSERT_FALSE(full.assembly.empty()) << full.problem;
    RuntimeRun run = runBanked(corpusProgram("", full.assembly));
    EXPECT_NE(run.assemblerStatus, 0);
    EXPECT_TRUE(contains(run.assemblerErrors, "program exceeds the declared .code_regions")) << run.assemblerErrors;
    const size_t list = run.assemblerErrors.find("($2400-$5FFF, $D800-$FFF9: 25594 bytes) are given, largest first");
    ASSERT_NE(list, std::string::npos) << run.assemblerErrors;
    const std::string parts = run.assemblerErrors.substr(run.assemblerErrors.find('\n', list) + 1);
    EXPECT_EQ(parts.rfind("   10000  global 'table' (program.qz:3:1)\n"
                          "    9000  global 'grid' (program.qz:2:1)\n"
                          "    6000  global 'small' (program.qz:4:1)\n",
                          0),
              0u)
        << run.assemblerErrors;
    EXPECT_TRUE(contains(parts, "  the runtime\n")) << run.assemblerErrors;
    EXPECT_TRUE(contains(parts, "  function 'main' (program.qz:5:1)")) << run.assemblerErrors;
}

// Locals kept in static slots are parts of their own, named as written at their declarations: two
// of main's that fit one by one but not together are what qza names, not the compiler's slots.
TEST(ProgramLimits, StaticLocalsThatFillTheMainRegionAreNamedAsWritten) {
    Compiled full = compileFor6502("void _putc(u8 c);\n"
                                   "void main(void) {\n"
                                   "    u8 samplesA[10000];\n"
                                   "    u8 samplesB[10000];\n"
                                   "    samplesA[9999] = 1;\n"
                                   "    samplesB[9999] = 2;\n"
                                   "    _putc(48 + samplesA[9999] + samplesB[9999]);\n"
                                   "}\n");
    ASSERT_FALSE(full.assembly.empty()) << full.problem;
    RuntimeRun run = runBanked(corpusProgram("", full.assembly));
    EXPECT_NE(run.assemblerStatus, 0);
    const size_t list = run.assemblerErrors.find("are given, largest first");
    ASSERT_NE(list, std::string::npos) << run.assemblerErrors;
    const std::string parts = run.assemblerErrors.substr(run.assemblerErrors.find('\n', list) + 1);
    EXPECT_EQ(parts.rfind("   10000  local 'samplesA' of function 'main' (program.qz:3:5)\n"
                          "   10000  local 'samplesB' of function 'main' (program.qz:4:5)\n",
                          0),
              0u)
        << run.assemblerErrors;
}

// Each refusal of the code generator points at the qz construct that causes it: the `new` of a
// class too large for its heap block, the local too large for the software stack's region (also
// the 40 KB one, and one that fits no zero page where the layout has no [stack] region), the
// inline-assembly block that names what it cannot reach. What no one construct causes stands at
// the declaration of its function: locals and parameters that fill the 119-byte frame together,
// and the software-stack locals of a recursion that pass the region only together. Blank lines and comments keep
// every place away from line 1 and from the function's line.
TEST(ProgramLimits, RefusalsPointAtTheConstructThatCausesThem) {
    const std::string manyLocals = valuesCarriedByALoop(29, "void _putc(u8 c);\n// the frame\n\n");
    // A function whose code alone is larger than a 16 KB code bank.
    std::string hugeFunction = "void _putc(u8 c);\nu32 g;\n\nvoid huge(u8 n) {\n";
    for (int i = 0; i < 1200; ++i) hugeFunction += "    g = g * " + std::to_string(i % 7 + 3) + " + n;\n";
    hugeFunction += "}\nvoid main(void) {\n    huge(1);\n}\n";
    const auto noStackRegion = [](QZMemoryModel& model) { model.setStackRangeSet(false); };
    struct Case {
        std::string source;
        const char* message;
        const char* at;
        std::function<void(QZMemoryModel&)> adjustModel{};
    };
    const Case cases[] = {
        {manyLocals, "qz6502: function 'many' SP frame 118 + params 2 = 120 exceeds 119-byte budget; make some of "
                     "its locals globals, pass fewer parameter bytes, or split the function into smaller functions",
         "program.qz:4:1"},
        {hugeFunction, "exceeds the 16384-byte code bank: a function's code must fit in one bank; split the function "
                       "into smaller functions",
         "program.qz:4:1"},
        {"void _putc(u8 c);\n"
         "\n"
         "u16 deep(u8 n) {\n"
         "    u8 big[2100];\n"
         "    big[n] = n;\n"
         "    if (n > 0) {\n"
         "        return deep(n - 1) + big[n];\n"
         "    }\n"
         "    return 0;\n"
         "}\n"
         "void main(void) {\n"
         "    _putc(48 + (u8)deep(3));\n"
         "}\n",
         "qz6502: the local 'big' of function 'deep' takes 2100 bytes, more than the 766 a software-stack frame "
         "holds (the 768-byte [stack] region $0500-$07FF of the memory layout, less the frame's own 2): 'deep' can "
         "be entered again while it runs (it calls itself or lies on a cycle of calls), so each call keeps its own "
         "copy there; make 'big' a global",
         "program.qz:4:5"},
        {"void _putc(u8 c);\n"
         "u8 fill(u8 v) {\n"
         "    u8 keep[8];\n"
         "    keep[0] = v;\n"
         "    // the large one\n"
         "    u8 huge[40000];\n"
         "    huge[v] = keep[0];\n"
         "    _putc(huge[v]);\n"
         "    return keep[0];\n"
         "}\n"
         "void main(void) {\n"
         "    fill(65);\n"
         "}\n",
         "qz6502: the local 'huge' of function 'fill' takes 40000 bytes, more than the 10234 one local kept in a "
         "static slot can take in the 6502's main memory (the range $D800-$FFF9; the runtime and 'main' fill the "
         "start of $2400-$5FFF): make 'huge' a pointer created with new, on the heap, which has banks of its own, "
         "in parts of at most 12284 bytes each (the most one heap request takes)",
         "program.qz:6:5"},
        // The second 'x' of main, by the name it was written with; main keeps it in main memory.
        {"void _putc(u8 c);\n"
         "void main(void) {\n"
         "    u8 x[4];\n"
         "    x[0] = 65;\n"
         "    _putc(x[0]);\n"
         "    for (u8 k = 0; k < 2; k++) {\n"
         "        u8 x[20000];\n"
         "        x[k] = k;\n"
         "        _putc(x[k]);\n"
         "    }\n"
         "}\n",
         "qz6502: the local 'x' of function 'main' takes 20000 bytes, more than the 10234 one local kept in a "
         "static slot can take in the 6502's main memory (the range $D800-$FFF9; the runtime and 'main' fill the "
         "start of $2400-$5FFF): make 'x' a pointer created with new, on the heap, which has banks of its own, in "
         "parts of at most 12284 bytes each (the most one heap request takes)",
         "program.qz:7:9"},
        // A function that calls nothing keeps its locals in static slots, bound as main's are.
        {"void _putc(u8 c);\n"
         "u8 work(u8 seed) {\n"
         "\n"
         "    u8 scratch[11000];\n"
         "    scratch[10999] = seed;\n"
         "    return scratch[10999];\n"
         "}\n"
         "void main(void) {\n"
         "    _putc(work(65));\n"
         "}\n",
         "qz6502: the local 'scratch' of function 'work' takes 11000 bytes, more than the 10234 one local kept in a "
         "static slot can take in the 6502's main memory (the range $D800-$FFF9; the runtime and 'main' fill the "
         "start of $2400-$5FFF): make 'scratch' a pointer created with new, on the heap, which has banks of its "
         "own",
         "program.qz:4:5"},
        {"void _putc(u8 c);\n"
         "u8 table[16000];\n"
         "void main(void) {\n"
         "    _putc(table[15999]);\n"
         "}\n",
         "qz6502: global 'table' takes 16000 bytes, more than the 10234 one global can take in the 6502's main "
         "memory (the range $D800-$FFF9; the runtime and 'main' fill the start of $2400-$5FFF), where the "
         "program's data lives: create it with new in main, on the heap, which has banks of its own, in parts of "
         "at most 12284 bytes each (the most one heap request takes)",
         "program.qz:2:1"},
        {"void _putc(u8 c);\n"
         "\n"
         "u8 pair(u8 v) {\n"
         "    u8 a[500];\n"
         "    u8 b[500];\n"
         "    a[v] = v;\n"
         "    b[v] = v;\n"
         "    if (v > 0) {\n"
         "        _putc(pair(v - 1));\n"
         "    }\n"
         "    return b[v];\n"
         "}\n"
         "void main(void) {\n"
         "    pair(1);\n"
         "}\n",
         "qz6502: function 'pair' needs a software-stack frame of 1002 bytes, larger than the 768-byte [stack] "
         "region $0500-$07FF of the memory layout: its largest local 'a' takes 500 bytes; make 'a' a global, or "
         "pass its largest structs through pointers",
         "program.qz:4:5"},
        // A recursion whose locals pass the frame only together: said at the largest of them.
        {"void _putc(u8 c);\n"
         "u16 depth(u8 n) {\n"
         "    if (n == 0) { return 0; }\n"
         "    u16 extra[10];\n"
         "    u8 buf[766];\n"
         "    buf[765] = n;\n"
         "    extra[9] = 1;\n"
         "    return depth(n - 1) + buf[765] + extra[9];\n"
         "}\n"
         "void main(void) {\n"
         "    _putc(48 + (u8)depth(1));\n"
         "}\n",
         "qz6502: function 'depth' needs a software-stack frame of 788 bytes, larger than the 768-byte [stack] "
         "region $0500-$07FF of the memory layout: its largest local 'buf' takes 766 bytes; make 'buf' a global, or "
         "pass its largest structs through pointers",
         "program.qz:5:5"},
        // A recursion keeps every array on the software stack, however small.
        {"void _putc(u8 c);\n"
         "u16 rec(u8 n) {\n"
         "    u8 marks[3];\n"
         "    marks[2] = n;\n"
         "\n"
         "    asm {\n"
         "        LDX #2\n"
         "        INC marks,X\n"
         "    }\n"
         "    if (n == 0) { return marks[2]; }\n"
         "    return rec(n - 1) + marks[2];\n"
         "}\n"
         "void main(void) {\n"
         "    _putc(48 + (u8)rec(3));\n"
         "}\n",
         "qz6502: inline assembly in 'rec' names the local 'marks', which lives on the software stack and has no "
         "fixed address an instruction can name: 'rec' can be entered again while it runs (it calls itself or "
         "lies on a cycle of calls), so it keeps its arrays and structs there whatever their size; make 'marks' a "
         "global",
         "program.qz:6:5"},
        {"void _putc(u8 c);\n"
         "void show(u8 v) {\n"
         "\n"
         "    u8 row[120];\n"
         "    row[v] = v;\n"
         "    _putc(row[v]);\n"
         "}\n"
         "void main(void) {\n"
         "    show(1);\n"
         "}\n",
         "qz6502: function 'show' needs a software-stack frame for a local kept in memory (120 bytes) that "
         "doesn't fit ZP, but the layout declares no [stack] region: a function that calls others keeps such a "
         "local on the software stack; make the local a global, or declare a [stack] region in the layout",
         "program.qz:4:5", noStackRegion},
        {"class Wide {\n"
         "    u8 cells[60];\n"
         "}\n"
         "\n"
         "void main(void) {\n"
         "    Wide@ w = 0;\n"
         "    w = new Wide();\n"
         "    w = 0;\n"
         "}\n",
         "qz6502: class 'Wide' has 60 bytes of fields", "program.qz:7:9"},
        {"void _putc(u8 c);\n"
         "\n"
         "\n"
         "void fill(u8 v) {\n"
         "    u8 big[120];\n"
         "    _putc(v);\n"
         "    asm {\n"
         "        LDX #0\n"
         "        STA big,X\n"
         "    }\n"
         "    _putc(big[0]);\n"
         "}\n"
         "void main(void) {\n"
         "    fill(65);\n"
         "}\n",
         "qz6502: inline assembly in 'fill' names the local 'big', which lives on the software stack",
         "program.qz:7:5"},
        {"void _putc(u8 c);\n"
         "void first(void) {\n"
         "    asm {\n"
         "    again:\n"
         "        DEX\n"
         "        BNE again\n"
         "    }\n"
         "}\n"
         "void second(void) {\n"
         "\n"
         "    asm {\n"
         "    again:\n"
         "        DEY\n"
         "        BNE again\n"
         "    }\n"
         "}\n"
         "void main(void) {\n"
         "    first();\n"
         "    second();\n"
         "}\n",
         "front end: inline assembly defines the label 'again', which an asm block defines too (program.qz:4): a "
         "label without '.' is one label of the whole program; begin it with '.' to keep it to its block",
         "program.qz:12:5"},
        {"u8 heap_end;\n"
         "\n"
         "void poke(void) {\n"
         "    heap_end = 1;\n"
         "    asm {\n"
         "        LDA heap_end\n"
         "    }\n"
         "}\n"
         "void main(void) {\n"
         "    poke();\n"
         "}\n",
         "qz6502: inline assembly in 'poke' names 'heap_end'", "program.qz:5:5"},
    };
    for (const Case& c : cases) {
        Compiled refused = compileFor6502(c.source, c.adjustModel);
        EXPECT_TRUE(refused.assembly.empty()) << c.source;
        EXPECT_TRUE(contains(refused.problem, c.message)) << refused.problem;
        EXPECT_EQ(refused.problemAt, c.at) << refused.problem;
    }
}

}  // namespace
