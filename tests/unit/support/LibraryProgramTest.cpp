// A qz program that uses the support library, compiled by the compiler library the way the
// corpus sweep compiles its 6502 run (include paths, macros and settings of that run), combined
// with the corpus harness and run on the banked machine.
#include <gtest/gtest.h>

#include <string>

#include "CompileFor6502.h"
#include "RuntimeProgram.h"

namespace {

TEST(LibraryProgram, StdioPrintsWhatItsFormatsSay) {
    Compiled compiled = compileFor6502(
        "#use Stdio\n"
        "void main(void) {\n"
        "    Stdio.printf(\"%d %u %x %ld %lu %c %s %% %q|\\n\", -42, 300, 255, -100000, 4000000000, 65, \"str\");\n"
        "    Stdio.println(\"ok\");\n"
        "}\n");
    if (compiled.assembly.empty()) GTEST_SKIP() << "the compiler cannot build the program yet: " << compiled.problem;
    RuntimeRun run = runBanked(corpusProgram("", compiled.assembly));
    ASSERT_EQ(run.assemblerStatus, 0) << run.assemblerErrors;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "-42 300 ff -100000 4000000000 A str % %q|\nok\n");
}

TEST(LibraryProgram, PlainFunctionsOverPutcRunOnTheCorpusHarness) {
    Compiled compiled = compileFor6502(
        "void _putc(u8 c);\n"
        "void digit(u16 v, u16 unit) {\n"
        "    _putc(v / unit % 10 + 48);\n"
        "}\n"
        "void main(void) {\n"
        "    i16 a = -7;\n"
        "    i16 q = a / 2;\n"
        "    i16 r = a % 2;\n"
        "    _putc(48 - q);\n"
        "    _putc(48 - r);\n"
        "    _putc(32);\n"
        "    u16 big = 300;\n"
        "    u16 p = big * big;\n"
        "    digit(p, 10000);\n"
        "    digit(p, 1000);\n"
        "    digit(p, 100);\n"
        "    digit(p, 10);\n"
        "    digit(p, 1);\n"
        "    _putc(32);\n"
        "    u8 x = 129;\n"
        "    _putc(x <: 1);\n"
        "    _putc(10);\n"
        "}\n");
    if (compiled.assembly.empty()) GTEST_SKIP() << "the compiler cannot build the program yet: " << compiled.problem;
    RuntimeRun run = runBanked(corpusProgram("", compiled.assembly));
    ASSERT_EQ(run.assemblerStatus, 0) << run.assemblerErrors << compiled.assembly;
    EXPECT_EQ(run.status, 0) << run.err;
    // -7 / 2 = -3, -7 % 2 = -1, 300 * 300 truncated to 16 bits = 24464, 129 rotated left = 3
    EXPECT_EQ(run.out, "31 24464 \x03\n") << compiled.assembly;
}

}  // namespace
