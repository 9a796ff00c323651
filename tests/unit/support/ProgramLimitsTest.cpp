// The 6502's fixed room, met by compiled programs: the software stack's [stack] region and the
// 64-byte heap block of a class instance. What does not fit at all is refused when compiled;
// software-stack frames that fit one by one but not together stop the run with one line.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "CompileFor6502.h"
#include "RuntimeProgram.h"

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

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
    EXPECT_EQ(run.out, "12qz: software stack overflow\n");
    EXPECT_EQ(run.err, "");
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
    };
    for (const Case& c : {Case{3, 0, "123\n"}, Case{4, 5, "123qz: software stack overflow\n"}}) {
        Compiled compiled = compileFor6502(program(c.depth));
        ASSERT_FALSE(compiled.assembly.empty()) << compiled.problem;
        RuntimeRun run = runBanked(corpusProgram("", compiled.assembly));
        ASSERT_EQ(run.assemblerStatus, 0) << run.assemblerErrors;
        EXPECT_EQ(run.status, c.status) << c.depth << run.err;
        EXPECT_EQ(run.out, c.out) << c.depth;
    }
}

// A frame larger than the whole region is refused when compiled, naming the function: the first
// of a chain of calls with 2500- and 3000-byte locals, and one recursive function's 2100-byte
// local.
TEST(ProgramLimits, FrameLargerThanTheRegionIsRefused) {
    struct Case {
        const char* source;
        const char* function;
    };
    const Case cases[] = {
        {"void _putc(u8 c);\n"
         "u32 inner(u16 k) {\n"
         "    u8 c[2500];\n"
         "    c[k] = 7;\n"
         "    _putc(c[k]);\n"
         "    return c[k];\n"
         "}\n"
         "u32 middle(u16 k) {\n"
         "    u8 b[3000];\n"
         "    b[k] = 5;\n"
         "    return inner(k) + b[k];\n"
         "}\n"
         "void main(void) {\n"
         "    _putc(48 + (u8)middle(3));\n"
         "}\n",
         "inner"},
        {"void _putc(u8 c);\n"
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
         "deep"},
    };
    for (const Case& c : cases) {
        Compiled compiled = compileFor6502(c.source);
        EXPECT_TRUE(compiled.assembly.empty()) << c.function;
        EXPECT_TRUE(contains(compiled.problem, std::string("code generator: qz6502: function '") + c.function +
                                                   "' needs a software-stack frame of "))
            << compiled.problem;
        EXPECT_TRUE(contains(compiled.problem, "larger than the 768-byte [stack] region $0500-$07FF"))
            << compiled.problem;
    }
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
        for (int over : {55, 60}) {
            Compiled refused = compileFor6502(program(over));
            EXPECT_TRUE(refused.assembly.empty()) << program(over);
            EXPECT_TRUE(contains(refused.problem, "code generator: qz6502: class 'Wide' has " + std::to_string(over) +
                                                      " bytes of fields, more than the 54 field bytes of its "
                                                      "64-byte heap block (allocated in function 'main')"))
                << refused.problem;
        }
    }
}

}  // namespace
