// Macro collection and expansion, includes, and the include cycle guard.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "AssemblerTestSupport.h"
#include "common/Files.h"

namespace {

std::string join(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "|";
    return out;
}

TEST(Macros, ExpandWithArgumentsAndKeepBodyText) {
    QAAssembler assembler;
    const auto lines = assembler.preprocessSource(
        "setb $80, 5\n.macro setb addr, val\n  LDA #val ; load\n    STA addr\nNOP", "m.s");
    // The call above the definition expands; the body ends at the column-1 NOP.
    EXPECT_EQ(join(lines), "  LDA #5 ; load|    STA $80|NOP|");
}

TEST(Macros, WholeIdentifiersOnly) {
    QAAssembler assembler;
    const auto lines = assembler.preprocessSource(".macro m a\n lda #a\n sta a_b\n adc a+1\nm 5", "m.s");
    EXPECT_EQ(join(lines), " lda #5| sta a_b| adc 5+1|");
}

// Parameters of any spelling are replaced wherever they are not part of a longer name.
TEST(Macros, ParametersThatAreNotIdentifiers) {
    QAAssembler assembler;
    EXPECT_EQ(join(assembler.preprocessSource(".macro setb %1, %2\n LDA #%2\n STA %1\nsetb $80, 5", "m.s")),
              " LDA #5| STA $80|");
    // "%1" is not replaced inside "%12"; the longer parameter wins where both would fit.
    EXPECT_EQ(join(assembler.preprocessSource(".macro m %1, %12\n .byte %12, %1, %1x\nm 7, 9", "m.s")),
              " .byte 9, 7, %1x|");
    EXPECT_EQ(join(assembler.preprocessSource(".macro m $p, a\n lda $p+a\nm 3, 4", "m.s")), " lda 3+4|");
}

TEST(Macros, ArgumentsAreNotSubstitutedAgain) {
    QAAssembler assembler;
    const auto lines = assembler.preprocessSource(".macro m x, y\n .byte x, y\nm y, 2", "m.s");
    EXPECT_EQ(join(lines), " .byte y, 2|");
}

TEST(Macros, CallShapes) {
    QAAssembler assembler;
    const std::string defs = ".macro setb addr, val\n    LDA #val\n    STA addr\n";
    EXPECT_EQ(join(assembler.preprocessSource(defs + "loop: setb $80, 5", "m.s")), "loop:|    LDA #5|    STA $80|");
    EXPECT_EQ(join(assembler.preprocessSource(defs + "SETB $80, 5", "m.s")), "SETB $80, 5|");
    EXPECT_EQ(join(assembler.preprocessSource(defs + "a_label_of_twenty_ch: setb 1, 2", "m.s")),
              "a_label_of_twenty_ch:|    LDA #2|    STA 1|");
    // Empty and comment lines in column 1 belong to the body; an indented .endm is body text.
    EXPECT_EQ(join(assembler.preprocessSource(".MACRO z\n\n; c\n    .endm\nz", "m.s")), "|; c|    .endm|");
}

// A call with too few arguments would leave a parameter's name in the body (undefined at a body
// line, or a symbol of that name taken without a word); a surplus one would be dropped. Either
// is an error at the call, which expands to nothing; a labelled call keeps its label.
TEST(Macros, ACallGivesEachParameterOneArgument) {
    const std::string defs = ".macro setb addr, val\n    LDA #val\n    STA addr\n.macro bare\n    NOP\n";
    const struct {
        const char* call;
        const char* expanded;
        const char* error;  // empty when the call is right
    } cases[] = {
        {"setb $80", "", "m.s:6: macro 'setb' takes 2 arguments (addr, val), and this call gives 1"},
        {"here: setb $80, 5, 6", "here:|", "m.s:6: macro 'setb' takes 2 arguments (addr, val), and this call gives 3"},
        {"setb", "", "m.s:6: macro 'setb' takes 2 arguments (addr, val), and this call gives 0"},
        {"setb $80,", "", "m.s:6: argument 2 of 'setb $80,' is empty: write a value there or remove its comma"},
        {"setb , 5", "", "m.s:6: argument 1 of 'setb , 5' is empty: write a value there or remove its comma"},
        {"bare 1", "", "m.s:6: macro 'bare' takes no argument, and this call gives 1"},
        {"bare", "    NOP|", ""},
        {"setb ($80), <5", "    LDA #<5|    STA ($80)|", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        QAAssembler assembler;
        EXPECT_EQ(join(assembler.preprocessSource(defs + c.call, "m.s")), c.expanded);
        const auto errors = assembler.errors();
        if (*c.error == 0) {
            EXPECT_TRUE(errors.empty()) << errors.front();
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors.front(), c.error);
        }
    }
}

TEST(Macros, TextIsSplitAtEveryLineFeed) {
    QAAssembler assembler;
    // The line feed that ends the text starts no line of its own; one more is an empty line.
    EXPECT_EQ(join(assembler.preprocessSource("NOP\n", "m.s")), "NOP|");
    EXPECT_EQ(join(assembler.preprocessSource("NOP\n\nRTS", "m.s")), "NOP||RTS|");
}

TEST(Macros, AssembledCallProducesBytes) {
    const auto outcome = assemble(".macro setb addr, val\n    LDA #val\n    STA addr\n.org $2000\nsetb $80, 5\n");
    EXPECT_EQ(outcome.firstBytes(), bytes({0xA9, 0x05, 0x85, 0x80}));
    const auto numbered = assemble(".macro setb %1, %2\n    LDA #%2\n    STA %1\n.org $2000\nsetb $80, 5\n");
    EXPECT_EQ(numbered.firstBytes(), bytes({0xA9, 0x05, 0x85, 0x80}));
}

// Each statement joined with " : " that calls a macro expands; none is taken as the arguments
// of the call before it, nor as a label, and none is dropped.
TEST(Macros, JoinedStatementsEachExpandTheirCall) {
    const std::string defs = ".macro two\n    INX\n    INY\n.macro m v\n    LDA #v\n.org $2000\n";
    const struct {
        const char* line;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"two : two", {0xE8, 0xC8, 0xE8, 0xC8}},
        {"m 1 : m 2", {0xA9, 0x01, 0xA9, 0x02}},
        {"NOP : m 3", {0xEA, 0xA9, 0x03}},
        {"start: m 4 : NOP : two", {0xA9, 0x04, 0xEA, 0xE8, 0xC8}},
        {"m 5 : .string \" : two\"", {0xA9, 0x05, ' ', ':', ' ', 't', 'w', 'o', 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto outcome = assemble(defs + c.line + "\n");
        ASSERT_TRUE(outcome.segments) << outcome.firstError();
        EXPECT_TRUE(outcome.errors.empty());
        EXPECT_EQ(outcome.firstBytes(), c.bytes);
    }
    // A wrong call among joined statements is refused at its line; the others still expand.
    QAAssembler assembler;
    EXPECT_EQ(join(assembler.preprocessSource(".macro m v\n    LDA #v\nm : NOP ; c", "m.s")), "NOP ; c|");
    EXPECT_EQ(assembler.errors(),
              (std::vector<std::string>{"m.s:3: macro 'm' takes 1 argument (v), and this call gives 0"}));
}

// Each expansion's "." labels are its own: two calls under one global label must not share
// them, so the first call's branch lands in the first call.
TEST(Macros, LocalLabelsBelongToTheirExpansion) {
    const std::string skipz = ".macro skipz\n    LDA $80\n    BNE .skip\n    INX\n  .skip:\n    NOP\n";
    auto outcome = assemble(skipz + ".org $2000\nmain:\n    skipz\n    skipz\n    RTS\n");
    ASSERT_TRUE(outcome.segments) << outcome.firstError();
    EXPECT_EQ(outcome.firstBytes(),
              bytes({0xA5, 0x80, 0xD0, 0x01, 0xE8, 0xEA, 0xA5, 0x80, 0xD0, 0x01, 0xE8, 0xEA, 0x60}));
    // A label the body does not define is the caller's; a label defined twice in one body is a
    // duplicate, named as written.
    outcome = assemble(".macro out\n    JMP .done\n.org $2000\nmain:\n    out\n.done: RTS\n");
    ASSERT_TRUE(outcome.segments) << outcome.firstError();
    EXPECT_EQ(outcome.firstBytes(), bytes({0x4C, 0x03, 0x20, 0x60}));
    // A label on a piece of a compound line is the expansion's as well; " : " is no label's colon.
    outcome = assemble(".macro skip\n    BNE .x\n    NOP : .x: RTS\n.org $2000\nmain:\n    skip\n    skip\n");
    ASSERT_TRUE(outcome.segments) << outcome.firstError();
    EXPECT_EQ(outcome.firstBytes(), bytes({0xD0, 0x01, 0xEA, 0x60, 0xD0, 0x01, 0xEA, 0x60}));
    outcome = assemble(".macro spaced\n    .x : RTS\n.org $2000\nmain:\n    NOP\n    spaced\n");
    EXPECT_EQ(outcome.errors,
              (std::vector<std::string>{"test.asm:6: in macro 'spaced' (test.asm:2): not a label, instruction, directive, "
                                        "assignment or macro call: '.x'"}));
    outcome = assemble(".macro twice\n  .x: NOP\n  .x: NOP\n.org $2000\nmain:\n    twice\n");
    EXPECT_EQ(outcome.errors, (std::vector<std::string>{"test.asm:6: in macro 'twice' (test.asm:3): duplicate label '.x' "
                                                        "(first defined at test.asm:6: in macro 'twice' (test.asm:2))"}));
}

// A body of thousands of "." labels is marked in time proportional to its length, and each call
// still branches within itself.
TEST(Macros, ManyLocalLabelsInOneBody) {
    constexpr int kLabels = 15000;
    std::string source = ".macro loops\n";
    for (int k = 0; k < kLabels; ++k) source += "  .l" + std::to_string(k) + ": BNE .l" + std::to_string(k) + "\n";
    const auto outcome = assemble(source + ".org $0400\nmain:\n    loops\n    loops\n");
    ASSERT_TRUE(outcome.segments) << outcome.firstError();
    std::vector<uint8_t> expected;
    for (int k = 0; k < 2 * kLabels; ++k) expected.insert(expected.end(), {0xD0, 0xFE});
    EXPECT_EQ(outcome.firstBytes(), expected);
}

// A macro of thousands of parameters: each place in the body is looked up by name, not against
// every parameter in turn, and the longest name still wins ("p12" before "p1").
TEST(Macros, ManyParameters) {
    constexpr int kParameters = 10000;
    std::string names, body, arguments;
    std::vector<uint8_t> expected;
    for (int k = 0; k < kParameters; ++k) {
        const std::string name = "p" + std::to_string(k), separator = k ? "," : "";
        names += separator + name;
        body += separator + name;
        arguments += separator + std::to_string(k % 251);
        expected.push_back(uint8_t(k % 251));
    }
    const auto outcome = assemble(".macro m " + names + "\n    .byte " + body + "\n.org $2000\n    m " + arguments + "\n");
    ASSERT_TRUE(outcome.segments) << outcome.firstError();
    EXPECT_EQ(outcome.firstBytes(), expected);
}

// A label before a call is defined and the call expanded, however long the label: the call is
// no call inside a body.
TEST(Macros, CallAfterALabelOfAnyLength) {
    const std::string out = ".macro out c\n    LDA #c\n    STA $D5F0\n";
    for (const std::string label : {"s", "nineteen_characters", "a_very_long_label_name_here"}) {
        const auto outcome = assemble(out + ".org $2000\n" + label + ": out $41\n    JMP " + label + "\n");
        ASSERT_TRUE(outcome.segments) << label << ": " << outcome.firstError();
        EXPECT_EQ(outcome.firstBytes(), bytes({0xA9, 0x41, 0x8D, 0xF0, 0xD5, 0x4C, 0x00, 0x20})) << label;
    }
}

// A macro body ends at the first line in column 1; other assemblers' ".endm" is not a line of
// qza's, and a body left open at the end of a file is warned of, as is a line that places code
// which an indent made part of a body.
TEST(Macros, BodiesEndInColumnOne) {
    auto outcome = assemble(".macro m\n  NOP\n.endm\n.org $2000\n  m\n");
    EXPECT_EQ(outcome.errors, (std::vector<std::string>{
                                  "test.asm:3: qza has no .endm: a macro body ends at the first line that starts in column 1"}));
    outcome = assemble(".org $2000\n  NOP\n.macro m\n  NOP\n");
    EXPECT_TRUE(outcome.segments);
    EXPECT_EQ(outcome.warnings, (std::vector<std::string>{
                                    "test.asm:3: the body of macro 'm' runs to the end of the file: a macro body ends "
                                    "at the first line that starts in column 1"}));
    outcome = assemble(".macro m\n  NOP\n  .org $3000\n  .byte 1\n  .bank b\n.org $2000\n  m\n");
    EXPECT_EQ(outcome.warnings,
              (std::vector<std::string>{"test.asm:3: '.org $3000' is indented, so it joins the body of macro 'm' "
                                        "(test.asm:1) and moves the code of each call: write it in column 1 to end "
                                        "the body",
                                        "test.asm:5: '.bank b' is indented, so it joins the body of macro 'm' "
                                        "(test.asm:1) and moves the code of each call: write it in column 1 to end "
                                        "the body"}));
}

// A message about a line of a body stands at each call that expanded it (what differs from one
// call to the next, such as an argument) and names the body's line: the warning of code before
// any .org and an undefined name in a body called three times.
TEST(Macros, BodyLineMessagesStandAtTheirCalls) {
    auto outcome = assemble(".macro put v\n  LDA #v\n  STA $D5F0\nstart:\n  put 1\n  put 2\n");
    EXPECT_EQ(outcome.warnings,
              (std::vector<std::string>{"test.asm:5: in macro 'put' (test.asm:2): no .org before this line: its bytes "
                                        "go to $0000 and the image runs from there (write .org and the address "
                                        "first)"}));
    outcome = assemble(".macro bad v\n  LDA #v\n  JMP nowhere\n.org $2000\n  bad 1\n  bad 2\n  bad 3\n");
    EXPECT_EQ(outcome.errors,
              (std::vector<std::string>{"test.asm:5: in macro 'bad' (test.asm:3): undefined symbol 'nowhere'",
                                        "test.asm:6: in macro 'bad' (test.asm:3): undefined symbol 'nowhere'",
                                        "test.asm:7: in macro 'bad' (test.asm:3): undefined symbol 'nowhere'"}));
    outcome = assemble(".macro put v\n  .byte v\n.org $2000\n  put 300\n  put 3\n");
    EXPECT_EQ(outcome.errors,
              (std::vector<std::string>{"test.asm:4: in macro 'put' (test.asm:2): .byte value out of range (300)"}));
}

class Includes : public ScratchFilesTest {
protected:
    void SetUp() override {
        ScratchFilesTest::SetUp();
        std::filesystem::create_directories(dir + "/lib/sub");
    }
};

// A body open at the end of an included file is warned of at its ".macro" line, as in the main
// file; the lines after the ".include" are not part of it.
// A body ends with its file: the indented lines after the .include are the program's own, and a
// macro library that ends with a body is right as it is.
TEST_F(Includes, BodyEndsWithItsIncludedFile) {
    write("m.asm", ".macro m\n  NOP\n");
    const auto outcome = assemble(".org $2000\n.include \"m.asm\"\n  LDA #1\n  m\n", dir + "/main.s");
    EXPECT_EQ(outcome.firstBytes(), bytes({0xA9, 0x01, 0xEA}));
    EXPECT_TRUE(outcome.warnings.empty()) << outcome.warnings[0];
}

TEST_F(Includes, NestedIncludesAndTheirMacros) {
    write("lib/x.asm", ".include \"sub/a.asm\"\n.byte 2\n.macro twice v\n .byte v, v\n");
    write("lib/sub/a.asm", ".byte 1\n");
    QAAssembler assembler;
    // The outer include is found next to the main file; the nested one is looked up under the
    // include name's own directory ("lib", relative to the working directory), then under the
    // include paths, where lib/sub/a.asm is.
    assembler.setIncludePaths({dir + "/lib"});
    const auto outcome = assembleWith(assembler, ".org $2000\ntwice 9\n.include <lib/x.asm>\n", dir + "/main.s");
    EXPECT_TRUE(outcome.errors.empty()) << outcome.firstError();
    // The included file's macro works above the .include line.
    EXPECT_EQ(outcome.firstBytes(), bytes({9, 9, 1, 2}));
}

// A nested include is found beside the file that includes it, wherever that file was found.
TEST_F(Includes, NestedIncludeIsLookedUpBesideTheIncludingFileFirst) {
    write("lib/io.inc", ".include \"sub/macros.inc\"\n.byte 2\n");
    write("lib/sub/macros.inc", ".byte 1\n");
    const auto outcome = assemble(".org $2000\n.include \"lib/io.inc\"\n.byte 3\n", dir + "/main.asm");
    EXPECT_TRUE(outcome.errors.empty()) << outcome.firstError();
    EXPECT_EQ(outcome.firstBytes(), bytes({1, 2, 3}));
}

TEST_F(Includes, IncludePathsAreSearched) {
    write("lib/x.asm", ".byte 7\n");
    QAAssembler assembler;
    assembler.setIncludePaths({dir + "/lib"});
    const auto outcome = assembleWith(assembler, ".org $2000\n.include \"x.asm\"\n.byte 8\n", "nowhere/main.s");
    EXPECT_EQ(outcome.firstBytes(), bytes({7, 8}));
}

TEST_F(Includes, MissingFileIsTheOnlyError) {
    const auto outcome = assemble(".org $2000\n.include \"absent_file.asm\"\nNOP\n");
    EXPECT_FALSE(outcome.segments);
    EXPECT_EQ(outcome.errors, (std::vector<std::string>{"test.asm:2: Cannot find include file 'absent_file.asm'"}));
}

TEST_F(Includes, CycleStopsWithAnErrorNamingTheFile) {
    write("loop.asm", ".byte 1\n.include \"loop.asm\"\n");
    QAAssembler assembler;
    assembler.setIncludePaths({dir});
    const auto outcome = assembleWith(assembler, ".include \"loop.asm\"\n", "main.s");
    EXPECT_FALSE(outcome.segments);
    ASSERT_EQ(outcome.errors.size(), 1u);
    EXPECT_NE(outcome.errors[0].find("'loop.asm'"), std::string::npos) << outcome.firstError();
}

// A file that includes itself twice doubled at every level: refused at the first repeat.
TEST_F(Includes, FileIncludingItselfTwiceIsRefusedAtOnce) {
    write("twice.asm", ".byte 1\n.include \"twice.asm\"\n.include \"twice.asm\"\n");
    QAAssembler assembler;
    assembler.setIncludePaths({dir});
    const auto outcome = assembleWith(assembler, ".include \"twice.asm\"\n", dir + "/main.s");
    EXPECT_FALSE(outcome.segments);
    const std::string inside = ": include of 'twice.asm' inside itself (the file is already being included)";
    // The first failing include ends the expansion: the second is not looked at.
    EXPECT_EQ(outcome.errors, (std::vector<std::string>{dir + "/twice.asm:2" + inside}));
    // The main file is on the stack too, by whatever spelling it is reached.
    write("main.asm", ".byte 2\n.include \"./main.asm\"\n");
    std::string text = ".byte 2\n.include \"./main.asm\"\n";
    const auto self = assembleWith(assembler, text, dir + "/main.asm");
    EXPECT_EQ(self.errors, (std::vector<std::string>{
                               dir + "/main.asm:2: include of './main.asm' inside itself (the file is already being "
                                     "included)"}));
    // Including the same file twice side by side is no cycle.
    write("lib/one.asm", ".byte 3\n");
    const auto sideBySide =
        assembleWith(assembler, ".org $2000\n.include \"lib/one.asm\"\n.include \"lib/one.asm\"\n", dir + "/m.s");
    ASSERT_TRUE(sideBySide.segments) << sideBySide.firstError();
    EXPECT_EQ(sideBySide.firstBytes(), bytes({3, 3}));
}

// Fan-outs of includes and calls stop at the bound on the expanded text, with one error naming
// the include or call where it was passed, within moments and without growing memory.
TEST_F(Includes, IncludeFanOutStopsAtTheBound) {
    // 26 files, each including the next twice: 2^26 lines if nothing stopped it.
    for (int i = 0; i < 26; ++i)
        write("f" + std::to_string(i) + ".asm",
              i == 25 ? "NOP\nNOP\n"
                      : ".include \"f" + std::to_string(i + 1) + ".asm\"\n.include \"f" + std::to_string(i + 1) +
                            ".asm\"\n");
    QAAssembler assembler;
    assembler.setIncludePaths({dir});
    const auto outcome = assembleWith(assembler, ".org $2000\n.include \"f0.asm\"\n", dir + "/main.s");
    EXPECT_FALSE(outcome.segments);
    ASSERT_EQ(outcome.errors.size(), 1u) << outcome.allErrors();
    EXPECT_EQ(outcome.errors[0].rfind(dir + "/f", 0), 0u) << outcome.firstError();
    EXPECT_NE(outcome.errors[0].find(": include of 'f"), std::string::npos) << outcome.firstError();
    EXPECT_NE(outcome.errors[0].find("makes the expanded text too large (includes and macro calls may add at most "
                                     "2000000 lines and 67108864 bytes)"),
              std::string::npos)
        << outcome.firstError();

    // 33 such files nest deeper than includes may: one error, not one per copy of the deepest.
    for (int i = 0; i < 33; ++i)
        write("g" + std::to_string(i) + ".asm",
              i == 32 ? "NOP\nNOP\n"
                      : ".include \"g" + std::to_string(i + 1) + ".asm\"\n.include \"g" + std::to_string(i + 1) +
                            ".asm\"\n");
    const auto deep = assembleWith(assembler, ".org $2000\n.include \"g0.asm\"\n", dir + "/main.s");
    EXPECT_FALSE(deep.segments);
    EXPECT_EQ(deep.errors, (std::vector<std::string>{dir + "/g31.asm:1: include nesting deeper than 32 levels at "
                                                           "'g32.asm' (does the file include itself?)"}));
}

TEST(Macros, CallFanOutStopsAtTheBound) {
    std::string source = ".macro big\n";
    for (int i = 0; i < 5000; ++i) source += "    NOP\n";
    source += ".org $2000\n";
    for (int i = 0; i < 5000; ++i) source += "big\n";
    const auto outcome = assemble(source);
    EXPECT_FALSE(outcome.segments);
    // 2,000,000 lines are 400 calls; the 401st passes the bound.
    EXPECT_EQ(outcome.errors, (std::vector<std::string>{
                                  "test.asm:5403: call of macro 'big' makes the expanded text too large (includes and "
                                  "macro calls may add at most 2000000 lines and 67108864 bytes)"}));
    // Below the bound, many calls are fine.
    std::string fine = ".macro two\n    NOP\n    NOP\n.org $2000\n";
    for (int i = 0; i < 1000; ++i) fine += "two\n";
    EXPECT_EQ(assemble(fine).firstBytes().size(), 2000u);
}

// The byte bound holds on its own: a macro of one 1 MiB line (with its line feed) adds exactly
// 1 MiB a call, far below the line bound, so 64 calls fill the 64 MiB and the 65th passes it.
TEST(Macros, CallFanOutStopsAtTheByteBound) {
    std::string line = "    NOP ;";
    line.resize((1u << 20) - 1, 'x');
    std::string source = ".macro wide\n" + line + "\n.org $2000\n";
    for (int i = 0; i < 70; ++i) source += "wide\n";
    const auto outcome = assemble(source);
    EXPECT_FALSE(outcome.segments);
    // the calls start on line 4: the 65th is on line 68
    EXPECT_EQ(outcome.errors, (std::vector<std::string>{
                                  "test.asm:68: call of macro 'wide' makes the expanded text too large (includes and "
                                  "macro calls may add at most 2000000 lines and 67108864 bytes)"}));
}

}  // namespace
