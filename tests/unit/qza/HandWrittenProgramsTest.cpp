// Whole programs written by hand for qza: every documented opcode in one text against the 6502's
// table, an Atari program and a C64 program byte by byte (the Atari one run under the simulator),
// branches at the edges of their reach, the mistakes of a whole program (memory past $FFFF,
// overlapping PRG bytes, a -D value that names a label) at their lines, ".org" gaps whose padding
// must not cover placed bytes, files saved with CR LF lines or a byte-order mark, and messages
// that name their cause once.
#include <gtest/gtest.h>

#include "RunProgram.h"
#include "common/Files.h"

namespace {

ProgramRun assemble(const ScratchDirectory& dir, const std::string& source, const std::string& image,
                    std::vector<std::string> options = {}) {
    dir.write("p.asm", source);
    QZRemoveFile(dir.file(image));
    options.insert(options.end(), {"-o", image, "p.asm"});
    return runProgram(repositoryPath(kQza), options, dir.path());
}

std::string imageOf(const ScratchDirectory& dir, const std::string& image) {
    auto content = QZReadFile(dir.file(image));
    return content ? *content : "";
}

// The 6502's documented opcodes by addressing mode, -1 where a mnemonic lacks the mode.
enum Mode { Imm, Zp, ZpX, ZpY, Abs, AbsX, AbsY, IndX, IndY, Ind, Acc, kModes };
const char* const kOperand[kModes] = {"#$5A",    "$3C",     "$3C,X",   "$3C,Y",   "$4D2E", "$4D2E,X",
                                      "$4D2E,Y", "($3C,X)", "($3C),Y", "($4D2E)", "A"};
const struct {
    const char* mnemonic;
    int opcode[kModes];
} kTable[] = {
    {"ADC", {0x69, 0x65, 0x75, -1, 0x6D, 0x7D, 0x79, 0x61, 0x71, -1, -1}},
    {"AND", {0x29, 0x25, 0x35, -1, 0x2D, 0x3D, 0x39, 0x21, 0x31, -1, -1}},
    {"ASL", {-1, 0x06, 0x16, -1, 0x0E, 0x1E, -1, -1, -1, -1, 0x0A}},
    {"BIT", {-1, 0x24, -1, -1, 0x2C, -1, -1, -1, -1, -1, -1}},
    {"CMP", {0xC9, 0xC5, 0xD5, -1, 0xCD, 0xDD, 0xD9, 0xC1, 0xD1, -1, -1}},
    {"CPX", {0xE0, 0xE4, -1, -1, 0xEC, -1, -1, -1, -1, -1, -1}},
    {"CPY", {0xC0, 0xC4, -1, -1, 0xCC, -1, -1, -1, -1, -1, -1}},
    {"DEC", {-1, 0xC6, 0xD6, -1, 0xCE, 0xDE, -1, -1, -1, -1, -1}},
    {"EOR", {0x49, 0x45, 0x55, -1, 0x4D, 0x5D, 0x59, 0x41, 0x51, -1, -1}},
    {"INC", {-1, 0xE6, 0xF6, -1, 0xEE, 0xFE, -1, -1, -1, -1, -1}},
    {"JMP", {-1, -1, -1, -1, 0x4C, -1, -1, -1, -1, 0x6C, -1}},
    {"JSR", {-1, -1, -1, -1, 0x20, -1, -1, -1, -1, -1, -1}},
    {"LDA", {0xA9, 0xA5, 0xB5, -1, 0xAD, 0xBD, 0xB9, 0xA1, 0xB1, -1, -1}},
    {"LDX", {0xA2, 0xA6, -1, 0xB6, 0xAE, -1, 0xBE, -1, -1, -1, -1}},
    {"LDY", {0xA0, 0xA4, 0xB4, -1, 0xAC, 0xBC, -1, -1, -1, -1, -1}},
    {"LSR", {-1, 0x46, 0x56, -1, 0x4E, 0x5E, -1, -1, -1, -1, 0x4A}},
    {"ORA", {0x09, 0x05, 0x15, -1, 0x0D, 0x1D, 0x19, 0x01, 0x11, -1, -1}},
    {"ROL", {-1, 0x26, 0x36, -1, 0x2E, 0x3E, -1, -1, -1, -1, 0x2A}},
    {"ROR", {-1, 0x66, 0x76, -1, 0x6E, 0x7E, -1, -1, -1, -1, 0x6A}},
    {"SBC", {0xE9, 0xE5, 0xF5, -1, 0xED, 0xFD, 0xF9, 0xE1, 0xF1, -1, -1}},
    {"STA", {-1, 0x85, 0x95, -1, 0x8D, 0x9D, 0x99, 0x81, 0x91, -1, -1}},
    {"STX", {-1, 0x86, -1, 0x96, 0x8E, -1, -1, -1, -1, -1, -1}},
    {"STY", {-1, 0x84, 0x94, -1, 0x8C, -1, -1, -1, -1, -1, -1}},
};
const struct {
    const char* mnemonic;
    uint8_t opcode;
} kImplied[] = {{"BRK", 0x00}, {"CLC", 0x18}, {"CLD", 0xD8}, {"CLI", 0x58}, {"CLV", 0xB8}, {"DEX", 0xCA},
                {"DEY", 0x88}, {"INX", 0xE8}, {"INY", 0xC8}, {"NOP", 0xEA}, {"PHA", 0x48}, {"PHP", 0x08},
                {"PLA", 0x68}, {"PLP", 0x28}, {"RTI", 0x40}, {"RTS", 0x60}, {"SEC", 0x38}, {"SED", 0xF8},
                {"SEI", 0x78}, {"TAX", 0xAA}, {"TAY", 0xA8}, {"TSX", 0xBA}, {"TXA", 0x8A}, {"TXS", 0x9A},
                {"TYA", 0x98}};
const struct {
    const char* mnemonic;
    uint8_t opcode;
} kBranches[] = {{"BPL", 0x10}, {"BMI", 0x30}, {"BVC", 0x50}, {"BVS", 0x70},
                 {"BCC", 0x90}, {"BCS", 0xB0}, {"BNE", 0xD0}, {"BEQ", 0xF0}};

// All 151 documented opcodes in one program (every third line in lower case): the PRG holds the
// table's opcode and the operand's bytes for each, and each branch back to a label before them.
TEST(HandWrittenPrograms, EveryDocumentedOpcodeAssemblesTheTablesBytes) {
    std::string source = "        .org $2000\n";
    std::string expected = bytes({0x00, 0x20});
    int lines = 0;
    auto add = [&](std::string line) {
        if (lines++ % 3 == 0)
            for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        source += "        " + line + "\n";
    };
    for (const auto& row : kTable)
        for (int mode = 0; mode < kModes; ++mode) {
            if (row.opcode[mode] < 0) continue;
            add(std::string(row.mnemonic) + " " + kOperand[mode]);
            expected += static_cast<char>(row.opcode[mode]);
            if (mode == Imm || mode == Zp || mode == ZpX || mode == ZpY || mode == IndX || mode == IndY)
                expected += bytes({mode == Imm ? uint8_t(0x5A) : uint8_t(0x3C)});
            else if (mode != Acc)
                expected += bytes({0x2E, 0x4D});
        }
    for (const auto& row : kImplied) {
        add(row.mnemonic);
        expected += static_cast<char>(row.opcode);
    }
    source += "near:\n";
    int distance = 0;
    for (const auto& row : kBranches) {
        add(std::string(row.mnemonic) + " near");
        distance -= 2;
        expected += bytes({row.opcode, static_cast<uint8_t>(distance)});
    }
    ASSERT_EQ(lines, 151);
    ScratchDirectory dir;
    ProgramRun run = assemble(dir, source, "ops.prg");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(imageOf(dir, "ops.prg"), expected);
}

// A branch reaches 128 bytes back and 127 forward from the byte after it; further it becomes the
// opposite branch over a JMP.
TEST(HandWrittenPrograms, BranchesAtTheEdgesOfTheirReach) {
    const std::string fill126 = "        .byte " + [] {
        std::string list;
        for (int i = 0; i < 126; ++i) list += i ? ",$EA" : "$EA";
        return list;
    }() + "\n";
    ScratchDirectory dir;
    // back: $2000; the BNE at $207E ends at $2080 (-128); the BEQ at $2080 ends at $2082, and
    // ahead: is 127 bytes further.
    ProgramRun run = assemble(dir, ".org $2000\nback:\n" + fill126 + "        BNE back\n        BEQ ahead\n" +
                                       fill126 + "        NOP\nahead:  RTS\n",
                              "near.prg");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(imageOf(dir, "near.prg").substr(2 + 126, 4), bytes({0xD0, 0x80, 0xF0, 0x7F}));
    // With a NOP more on each side, back is 129 bytes behind the BNE and ahead, once the BNE has
    // grown, past the BEQ's reach: BEQ *+5 over JMP back, BNE *+5 over JMP ahead.
    run = assemble(dir, ".org $2000\nback:   NOP\n" + fill126 + "        BNE back\n        BEQ ahead\n" + fill126 +
                            "        NOP\n        NOP\nahead:  RTS\n",
                   "far.prg");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string image = imageOf(dir, "far.prg");
    ASSERT_GE(image.size(), 2u + 127 + 10);
    EXPECT_EQ(image.substr(2 + 127, 10), bytes({0xF0, 0x03, 0x4C, 0x00, 0x20, 0xD0, 0x03, 0x4C, 0x09, 0x21}));
}

// An Atari program: a subroutine prints a zero-ended text through a zero-page pointer, a
// countdown pushes and pulls its counter, and the run ends with a status read from a table.
const char* kAtariProgram =
    "CONSOLE = $D5F0\n"
    "EXIT    = $D5F1\n"
    "PTR     = $80\n"
    "        .org $3000\n"
    "main:   LDA #<hello\n"
    "        STA PTR\n"
    "        LDA #>hello\n"
    "        STA PTR+1\n"
    "        JSR puts\n"
    "        LDX #3\n"
    ".count: TXA\n"
    "        PHA\n"
    "        CLC\n"
    "        ADC #$30\n"
    "        STA CONSOLE\n"
    "        PLA\n"
    "        TAX\n"
    "        DEX\n"
    "        BNE .count\n"
    "        LDA #$0A\n"
    "        STA CONSOLE\n"
    "        LDA table+2\n"
    "        STA EXIT\n"
    "        RTS\n"
    "puts:   LDY #0\n"
    ".next:  LDA (PTR),Y\n"
    "        BEQ .done\n"
    "        JSR putc\n"
    "        INY\n"
    "        BNE .next\n"
    ".done:  RTS\n"
    "putc:   STA CONSOLE\n"
    "        RTS\n"
    "hello:  .string \"ATARI \"\n"
    "table:  .byte 5, 6, 7\n";

TEST(HandWrittenPrograms, AtariProgramBytesAndRun) {
    ScratchDirectory dir;
    ProgramRun run = assemble(dir, kAtariProgram, "a.xex");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(imageOf(dir, "a.xex"),
              bytes({0xFF, 0xFF, 0x00, 0x30, 0x42, 0x30,          // one segment $3000-$3042
                     0xA9, 0x39, 0x8D, 0x80, 0x00,                // LDA #<hello, STA PTR (a name: absolute)
                     0xA9, 0x30, 0x8D, 0x81, 0x00,                // LDA #>hello, STA PTR+1
                     0x20, 0x28, 0x30, 0xA2, 0x03,                // JSR puts, LDX #3
                     0x8A, 0x48, 0x18, 0x69, 0x30, 0x8D, 0xF0, 0xD5,  // $300F .count
                     0x68, 0xAA, 0xCA, 0xD0, 0xF3,                // PLA, TAX, DEX, BNE .count
                     0xA9, 0x0A, 0x8D, 0xF0, 0xD5,                // newline
                     0xAD, 0x42, 0x30, 0x8D, 0xF1, 0xD5, 0x60,    // LDA table+2, STA EXIT, RTS
                     0xA0, 0x00, 0xB1, 0x80, 0xF0, 0x06,          // $3028 puts: LDY #0, LDA (PTR),Y, BEQ .done
                     0x20, 0x35, 0x30, 0xC8, 0xD0, 0xF6, 0x60,    // JSR putc, INY, BNE .next, .done: RTS
                     0x8D, 0xF0, 0xD5, 0x60,                      // $3035 putc
                     'A', 'T', 'A', 'R', 'I', ' ', 0x00,          // $3039 hello
                     0x05, 0x06, 0x07,                            // $3040 table
                     0xE0, 0x02, 0xE1, 0x02, 0x00, 0x30}));       // the run address: main
    if (!QZFileExists("bin/osx/qzs")) GTEST_SKIP() << "bin/osx/qzs is not built";
    ProgramRun sim = runProgram("bin/osx/qzs", {"-d", dir.file("a.xex")});
    EXPECT_EQ(sim.status, 7) << sim.err;
    EXPECT_EQ(sim.out, "ATARI 321\n");
}

// A C64 program behind a BASIC line "10 SYS 2061": words, a token byte and a text make the
// line, the code writes to the border, the screen and its colours.
TEST(HandWrittenPrograms, C64ProgramWithABasicLine) {
    ScratchDirectory dir;
    ProgramRun run = assemble(dir,
                              "        .org $0801\n"
                              "        .word basic_end, 10\n"
                              "        .byte $9E\n"
                              "        .string \"2061\"\n"
                              "basic_end: .word 0\n"
                              "start:  SEI\n"
                              "        LDA #$00\n"
                              "        STA $D020\n"
                              "        LDX #$00\n"
                              "loop:   LDA msg,X\n"
                              "        BEQ done\n"
                              "        STA $0400,X\n"
                              "        LDA #1\n"
                              "        STA $D800,X\n"
                              "        INX\n"
                              "        BNE loop\n"
                              "done:   CLI\n"
                              "        RTS\n"
                              "msg:    .byte 8, 9, 0\n",
                              "c64.prg");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(imageOf(dir, "c64.prg"),
              bytes({0x01, 0x08, 0x0B, 0x08, 0x0A, 0x00, 0x9E, '2', '0', '6', '1', 0x00,  // the BASIC line
                     0x00, 0x00,                                                      // $080B its end
                     0x78, 0xA9, 0x00, 0x8D, 0x20, 0xD0, 0xA2, 0x00,                  // $080D start
                     0xBD, 0x27, 0x08, 0xF0, 0x0B,                                    // $0815 loop
                     0x9D, 0x00, 0x04, 0xA9, 0x01, 0x9D, 0x00, 0xD8, 0xE8, 0xD0, 0xF0,  // BNE loop
                     0x58, 0x60,                                                      // $0825 done
                     0x08, 0x09, 0x00}));                                             // $0827 msg
}

// Mistakes of a whole program: each is an error at its line (no "cannot write"), or the
// warning a -D value that names a label of the text gets.
TEST(HandWrittenPrograms, WholeProgramMistakesAtTheirLines) {
    ScratchDirectory dir;
    ProgramRun run = assemble(dir, ".org $FFFA\n.word $1234\n.word $5678\n.word $9ABC\nNOP\n", "past.xex");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "qza: error: p.asm:5: the location counter passes $FFFF here: memory is full up to $FFFF "
                       "before this line, whose 1 byte would start at $10000\n");
    run = assemble(dir, ".org $2000\nNOP\nNOP\n.org $2001\n.byte 1,2\n", "overlap.prg");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "qza: error: p.asm:5: bytes at $2001 overlap the bytes p.asm:3 placed there (segments "
                       "$2000-$2001 and $2001-$2002); a PRG image holds one byte per address\n");
    EXPECT_EQ(imageOf(dir, "overlap.prg"), "");
    run = assemble(dir, ".org $2000\nbegin:  NOP\n        LDA #X\n", "d.prg", {"-D", "X=begin+1"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("qza: warning: -D X=begin+1: undefined symbol 'begin', using 0"), std::string::npos)
        << run.err;
    EXPECT_EQ(imageOf(dir, "d.prg"), bytes({0x00, 0x20, 0xEA, 0xA9, 0x01}));
}

// An ".org" gap is never filled in an XEX: each ".org" that does not continue where the bytes
// end opens a segment of its own, so that the loader writes no byte the text did not. A PRG is
// one block from its load address, so its gaps hold zeros, and never over a placed byte: a
// backward ".org" into a gap, or a line further down that lands in it, keeps its own byte.
TEST(HandWrittenPrograms, GapsBetweenOrgsAreNeverFilledOverPlacedBytes) {
    const std::string main = "CONSOLE = $D5F0\n"
                             "        .org $2000\n"
                             "start:  JSR sub\n"
                             "        LDA msg\n"
                             "        STA CONSOLE\n"
                             "        RTS\n";
    const std::string code = bytes({0x20, 0x10, 0x20, 0xAD, 0x20, 0x20, 0x8D, 0xF0, 0xD5, 0x60});  // $2000-$2009
    struct Case {
        const char* name;
        std::string source;
        std::string prg;
    } cases[] = {
        // The program of the report: msg at $2020, then back to $2010 for sub, then on to $2030.
        {"backward then forward",
         main + "        .org $2020\nmsg:    .byte $41\n        .org $2010\nsub:    RTS\n        .org $2030\nlast:   NOP\n",
         bytes({0x00, 0x20}) + code + std::string(6, '\0') + bytes({0x60}) + std::string(15, '\0') + bytes({0x41}) +
             std::string(15, '\0') + bytes({0xEA})},
        // sub, placed at $2010 further down, lies in the gap the first ".org $2020" would pad.
        {"a later line in the gap",
         main + "        .org $2020\nmsg:    .byte $41\n        .org $2010\nsub:    RTS\n",
         bytes({0x00, 0x20}) + code + std::string(6, '\0') + bytes({0x60}) + std::string(15, '\0') + bytes({0x41})},
        // A gap that no line places a byte in holds zeros in a PRG.
        {"a free gap", main + "        .org $2010\nsub:    RTS\n        .org $2020\nmsg:    .byte $41\n",
         bytes({0x00, 0x20}) + code + std::string(6, '\0') + bytes({0x60}) + std::string(15, '\0') + bytes({0x41})},
    };
    ScratchDirectory dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run = assemble(dir, c.source, "pad.prg");
        ASSERT_EQ(run.status, 0) << run.err;
        // No overlap is reported: the program wrote none.
        EXPECT_EQ(run.err.find("overlap"), std::string::npos) << run.err;
        EXPECT_EQ(imageOf(dir, "pad.prg"), c.prg);
    }
    // In an XEX the free gap is a segment boundary: $2000-$2009, $2010 and $2020.
    ProgramRun gaps = assemble(dir, cases[2].source, "gaps.xex");
    ASSERT_EQ(gaps.status, 0) << gaps.err;
    EXPECT_EQ(imageOf(dir, "gaps.xex"), bytes({0xFF, 0xFF, 0x00, 0x20, 0x09, 0x20}) + code +
                                            bytes({0x10, 0x20, 0x10, 0x20, 0x60, 0x20, 0x20, 0x20, 0x20, 0x41,
                                                   0xE0, 0x02, 0xE1, 0x02, 0x00, 0x20}));
    if (!QZFileExists("bin/osx/qzs")) GTEST_SKIP() << "bin/osx/qzs is not built";
    ProgramRun xex = assemble(dir, cases[0].source, "pad.xex");
    ASSERT_EQ(xex.status, 0) << xex.err;
    for (const std::vector<std::string>& machine : {std::vector<std::string>{}, std::vector<std::string>{"-m", "qz"}}) {
        std::vector<std::string> arguments = machine;
        arguments.insert(arguments.end(), {"-d", dir.file("pad.xex")});
        ProgramRun sim = runProgram("bin/osx/qzs", arguments);
        EXPECT_EQ(sim.status, 0) << sim.err;
        EXPECT_EQ(sim.out, "A");
    }
}

// The image runs from its first .org, or, when that .org only names addresses (a variables area
// of labels), from the first byte placed: the loader never jumps to memory no segment wrote.
TEST(HandWrittenPrograms, RunsFromTheFirstPlacedByte) {
    const struct {
        const char* name;
        const char* source;
        std::string runSegment;
    } cases[] = {
        {"first .org places bytes", ".org $2000\n        RTS\n.org $3000\n        NOP\n",
         bytes({0xE0, 0x02, 0xE1, 0x02, 0x00, 0x20})},
        {"first .org names a variable only", ".org $0600\ncounter:\n.org $2000\n        STA counter\n",
         bytes({0xE0, 0x02, 0xE1, 0x02, 0x00, 0x20})},
        {"two .org lines before the code", ".org $0600\n.org $0700\nbuf:\n.org $2400\n        RTS\n",
         bytes({0xE0, 0x02, 0xE1, 0x02, 0x00, 0x24})},
    };
    ScratchDirectory dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run = assemble(dir, c.source, "run.xex");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(imageOf(dir, "run.xex").ends_with(c.runSegment));
    }
}

// A file saved with CR LF line ends, with a UTF-8 byte-order mark or both assembles to the bytes of
// the plain file, and a message about one of its lines quotes no invisible character.
TEST(HandWrittenPrograms, CrLfLinesAndAByteOrderMarkAreAccepted) {
    const std::string lines[] = {".org $2000", "start:  LDX #3", ".loop:  DEX", "        BNE .loop", "        RTS",
                                 "text:   .string \"HI\""};
    auto joined = [&](const std::string& end) {
        std::string text;
        for (const std::string& line : lines) text += line + end;
        return text;
    };
    ScratchDirectory dir;
    ASSERT_EQ(assemble(dir, joined("\n"), "plain.prg").status, 0);
    const std::string plain = imageOf(dir, "plain.prg");
    ASSERT_EQ(plain, bytes({0x00, 0x20, 0xA2, 0x03, 0xCA, 0xD0, 0xFD, 0x60, 'H', 'I', 0x00}));
    const std::string bom = "\xEF\xBB\xBF";
    for (const std::string& text : {joined("\r\n"), bom + joined("\n"), bom + joined("\r\n")}) {
        ProgramRun run = assemble(dir, text, "other.prg");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(imageOf(dir, "other.prg"), plain);
    }
    // An included file of CR LF lines with a mark, and a mistake in it at its own line.
    dir.write("inc.asm", bom + "        NOP\r\n        LDA #$100\r\n");
    ProgramRun run = assemble(dir, bom + ".org $2000\r\n.include \"inc.asm\"\r\n", "inc.prg");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "qza: error: inc.asm:2: immediate value out of range (256)\n");
}

// Messages about whole programs: each says what is wrong once, at its line, naming what the
// user wrote (the first definition of a label defined twice, the platform symbol a label's name
// clashes with, the -D value the text replaces) and what to write instead.
TEST(HandWrittenPrograms, MessagesNameTheirCauseOnce) {
    struct Case {
        const char* source;
        std::vector<std::string> options;
        const char* err;  // qza's whole standard error
    } cases[] = {
        // A ">" label twice would send the first routine's branch into the second routine.
        {".org $2000\nr1:     LDX #3\n>loop:  DEX\n        BNE loop\n        RTS\nr2:     LDX #4\n>loop:  DEX\n"
         "        BNE loop\n        RTS\n",
         {},
         "qza: error: p.asm:7: duplicate label '>loop' (first defined at p.asm:3)\n"},
        {".org $2000\nmain:\n.x:     NOP\n.x:     RTS\nmain:   NOP\n",
         {},
         "qza: error: p.asm:4: duplicate label '.x' (first defined at p.asm:3)\n"
         "qza: error: p.asm:5: duplicate label 'main' (first defined at p.asm:2)\n"},
        // One written line that defines a label twice: a macro body line two calls expand.
        {".macro wait\n  >w:   DEX\n        BNE w\n.org $2000\n        wait\n        wait\n",
         {},
         "qza: error: p.asm:6: in macro 'wait' (p.asm:2): duplicate label '>w': each call of the macro whose body "
         "holds it defines it again "
         "(a '.' label belongs to its call alone)\n"},
        // ... or a line of a file included twice.
        {".org $2000\n.include \"twice.asm\"\n.include \"twice.asm\"\n",
         {},
         "qza: error: twice.asm:1: duplicate label 'hello': the file that holds it is included more than once\n"},
        {".org $2000\n        LDA #'+'\n        CMP #','\n",
         {},
         "qza: error: p.asm:2: qza has no character literals: write the character's code ($2B for '+')\n"
         "qza: error: p.asm:3: qza has no character literals: write the character's code ($2C for ',')\n"},
        {".org $2000\n        LDA #99999999999999999999\n        .byte $10000000000000000\n",
         {},
         "qza: error: p.asm:2: number wider than 64 bits: '99999999999999999999'\n"
         "qza: error: p.asm:3: number wider than 64 bits: '$10000000000000000'\n"},
        {".org $2000\nloop:   JMP *\n        BNE *-2\n",
         {},
         "qza: error: p.asm:2: qza has no '*' for the program counter: put a label at the place and use its name\n"
         "qza: error: p.asm:3: qza has no '*' for the program counter: put a label at the place and use its name\n"},
        {"* = $2000\n        NOP\n",
         {},
         "qza: error: p.asm:1: qza has no '*' for the program counter: write .org and the address to place the "
         "code there\n"},
        {".org $2000\n        PSH #300\n        PLL #256\n",
         {},
         "qza: error: p.asm:2: PSH #300 — immediate out of range (0..255); a frame of more than 255 bytes takes "
         "several PSH, and as many PLL to free it\n"
         "qza: error: p.asm:3: PLL #256 — immediate out of range (0..255); a frame of more than 255 bytes takes "
         "several PSH, and as many PLL to free it\n"},
        // A -D name is the text's too: a label of that name is a duplicate of it, also where the name
        // is a platform symbol's.
        {".org $2000\n        LDA FOO\nFOO:    .byte 1\n",
         {"-D", "FOO=5"},
         "qza: error: p.asm:3: duplicate label 'FOO': -D FOO gave the name the value 5 already: rename the label or "
         "leave the -D out\n"},
        {".org $2000\n        LDA CH\nCH:     .byte 1\n",
         {"-D", "CH=5"},
         "qza: error: p.asm:3: duplicate label 'CH': -D CH gave the name the value 5 already: rename the label or "
         "leave the -D out\n"},
        // Only a plain name is assigned: a line with "=" in its operand is no assignment.
        {".org $2000\n        LDA #1=1\n        .byte 2=2\n",
         {},
         "qza: error: p.asm:2: '=1' after '1': qza has no '=' operator (it knows + - * / and a leading < or >)\n"
         "qza: error: p.asm:3: '=2' after '2': qza has no '=' operator (it knows + - * / and a leading < or >)\n"},
        // A plain name whose value was left out: the name is right, the value is missing.
        {".org $2000\nx =\n        RTS\n",
         {},
         "qza: error: p.asm:2: 'x =' assigns no value: write the value after the '='\n"},
        {".macro LDA v\n        NOP\n.org $2000\n        LDA #1\n",
         {},
         "qza: error: p.asm:1: 'LDA' is a mnemonic and cannot be a macro's name\n"},
        // Values past 64 bits and operators qza lacks, leading or not.
        {".org $2000\n        .byte 4294967296*4294967296\n        .byte 18446744073709551615\n        .byte ~1\n",
         {},
         "qza: error: p.asm:2: '4294967296*4294967296' is past what qza's signed 64-bit values hold\n"
         "qza: error: p.asm:3: '18446744073709551615' is past what qza's signed 64-bit values hold\n"
         "qza: error: p.asm:4: '~1': qza has no '~' operator (it knows + - * / and a leading < or >)\n"},
        // A qz function's label, named without its '_'.
        {".org $2000\n        JSR bump\n        RTS\n_bump:  RTS\n",
         {},
         "qza: error: p.asm:2: undefined symbol 'bump' (a qz function is reached as '_bump' from an asm block)\n"},
        // A static method's and an overloaded function's labels, named by the plain label.
        {".org $2000\n        JSR _bump\n        JSR _twice\n        RTS\n_Counter$bump:  RTS\n_twice__u8$0:  RTS\n"
         "_twice__u8__bb_entry:  RTS\n",
         {},
         "qza: error: p.asm:2: undefined symbol '_bump' (a static method or an overloaded function is reached by its "
         "label from an asm block: '_Counter$bump')\n"
         "qza: error: p.asm:3: undefined symbol '_twice' (a static method or an overloaded function is reached by its "
         "label from an asm block: '_twice__u8$0')\n"},
        // Warnings: the program is written.
        {".macro put v\n        LDA #v\n        .org $3000\n.org $2000\n        put 1\n",
         {},
         "qza: warning: p.asm:3: '.org $3000' is indented, so it joins the body of macro 'put' (p.asm:1) and moves "
         "the code of each call: write it in column 1 to end the body\n"},
        {"        NOP\n        RTS\n",
         {},
         "qza: warning: p.asm:1: no .org before this line: its bytes go to $0000 and the image runs from there (write "
         ".org and the address first)\n"},
        // A macro library may end with a body: it ends with its file, and the lines after the
        // .include stay the program's own.
        {".org $2000\n.include \"macros.asm\"\n        twice\n        RTS\n",
         {},
         ""},
        // 65C02 habits: PHX here is the qz CPU's $44, said once a mnemonic; the compiler's own
        // text means it.
        {".org $2000\n        PHX\n        PHY\n        PLY\n        PLX\n        PHX\n        PLX\n        RTS\n",
         {},
         "qza: warning: p.asm:2: PHX assembles to the qz CPU's $44, not the 65C02's $DA: the image runs on the qz CPU "
         "(qzs), not on a 65C02 (said once per mnemonic)\n"
         "qza: warning: p.asm:3: PHY assembles to the qz CPU's $54, not the 65C02's $5A: the image runs on the qz CPU "
         "(qzs), not on a 65C02 (said once per mnemonic)\n"
         "qza: warning: p.asm:4: PLY assembles to the qz CPU's $74, not the 65C02's $7A: the image runs on the qz CPU "
         "(qzs), not on a 65C02 (said once per mnemonic)\n"
         "qza: warning: p.asm:5: PLX assembles to the qz CPU's $64, not the 65C02's $FA: the image runs on the qz CPU "
         "(qzs), not on a 65C02 (said once per mnemonic)\n"},
        {"; Generated by QZ6502Backend\n.org $2000\n        PHX\n        PLX\n        BRA $2000\n", {}, ""},
        {"; Generated by QZ6502Backend\n.org $2000\n        PHX\n    ; inline asm from f.qz:3:5\n        PHX\n"
         "    ; end of inline asm\n        PLX\n        PLX\n",
         {},
         "qza: warning: p.asm:5: PHX assembles to the qz CPU's $44, not the 65C02's $DA: the image runs on the qz CPU "
         "(qzs), not on a 65C02 (said once per mnemonic)\n"},
        {"BIAS = 3\n.org $2000\n        LDA #BIAS\n",
         {"-D", "BIAS=2"},
         "qza: warning: p.asm:1: 'BIAS = 3' replaces the value 2 that -D BIAS gave the name\n"},
        {".macro put a,,b\n        LDA #a\n        STA b\n.org $2000\n        put 1,$10\n",
         {},
         "qza: warning: p.asm:1: parameter 2 of macro 'put' is empty and is left out: name it or remove its comma\n"},
        // Statements joined by a colon without its blanks: the first is no label, and would
        // otherwise vanish as one.
        {".org $2000\n        LDA #1:STA $80\n        INX:INY\n        JMP INX\n",
         {},
         "qza: error: p.asm:2: 'LDA #1:STA $80': statements on one line are joined with ' : ' (a blank, a colon, a "
         "blank), and 'LDA #1' before the ':' is no label\n"
         "qza: error: p.asm:3: 'INX:INY': statements on one line are joined with ' : ' (a blank, a colon, a blank), "
         "and 'INX' before the ':' is a mnemonic, not a label\n"},
        // A directive's operand may hold a ':'.
        {".org $2000\n        .string at 12:30\n        .byte 1:2\n",
         {},
         "qza: error: p.asm:3: ':2' after '1' is not part of an expression\n"},
        // An indented .macro would take every indented line after it for its body.
        {".org $2000\nstart:  LDA #1\n        .macro twice v\n        LDA #v\n        STA $80\n        RTS\n",
         {},
         "qza: error: p.asm:3: '.macro twice v' is indented: a macro is defined by a .macro line in column 1, and an "
         "indented one would take every indented line after it for its body\n"},
        // One blank is indentation too.
        {".org $2000\n .macro twice v\n        LDA #v\n        RTS\n",
         {},
         "qza: error: p.asm:2: '.macro twice v' is indented: a macro is defined by a .macro line in column 1, and an "
         "indented one would take every indented line after it for its body\n"},
        // A second body would be what every call expands, also the calls above it; the same
        // definition again (a library included twice) changes nothing.
        {".macro put v\n        LDA #v\n.macro put v\n        LDX #v\n.org $2000\n        put 1\n",
         {},
         "qza: error: p.asm:3: duplicate definition of macro 'put' (first defined at p.asm:1): every call would "
         "expand the last body; give one of them another name\n"},
        {".org $2000\n.include \"macros.asm\"\n.include \"macros.asm\"\n        twice\n        RTS\n", {}, ""},
        {".org $2000\n        STZ $80\n        bbr3 $80\n",
         {},
         "qza: error: p.asm:2: 'STZ $80': STZ is a 65C02 instruction, which the qz CPU does not have\n"
         "qza: error: p.asm:3: 'bbr3 $80': BBR3 is a 65C02 instruction, which the qz CPU does not have\n"},
        // In an asm block of the compiler's text, a directive that places what follows elsewhere
        // would take the rest of the function with it.
        {"; Generated by QZ6502Backend\n.org $2000\n    ; inline asm from f.qz:3:5\n    .org $3000\n    NOP\n"
         "    ; end of inline asm\n    RTS\n",
         {},
         "qza: error: p.asm:4: '.org $3000' in an asm block places what follows elsewhere, and the rest of the "
         "function with it: a block's code and data stay where the block stands\n"},
        // A line of a file an asm block includes names the block's .include line as well.
        {"; Generated by QZ6502Backend\n.org $2000\n    ; inline asm from f.qz:3:5\n    .include \"tone.inc\"\n"
         "    ; end of inline asm\n    RTS\n",
         {},
         "qza: error: ./tone.inc:1 (included at p.asm:4): undefined symbol 'pich'\n"},
    };
    ScratchDirectory dir;
    dir.write("tone.inc", "  LDA pich\n");
    dir.write("twice.asm", "hello:  NOP\n");
    dir.write("macros.asm", "; the last macro of the file\n.macro twice\n        NOP\n        NOP\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        ProgramRun run = assemble(dir, c.source, "m.prg", c.options);
        const bool warningsOnly = std::string(c.err).find("error") == std::string::npos;
        EXPECT_EQ(run.status, warningsOnly ? 0 : 1);
        std::string err = run.err;
        // The line that names the image written follows the warnings.
        if (warningsOnly && err.rfind("qza: assembled") != std::string::npos) err.resize(err.rfind("qza: assembled"));
        EXPECT_EQ(err, c.err);
    }
}

}  // namespace
