// qza on programs written by hand: each addressing mode's bytes against the 6502's opcode table,
// operands with operators and names, mistakes refused at their line, and a whole program with a
// macro, '.' labels and a -D value, its PRG bytes and its run under the simulator.
#include <gtest/gtest.h>

#include "RunProgram.h"
#include "common/Files.h"

namespace {

// Assembles one line between a NOP at $2000 and an RTS, as a PRG: the load address, $EA, the
// line's bytes, $60.
struct OneLine {
    ProgramRun run;
    std::string image;
};

OneLine assembleLine(const ScratchDirectory& dir, const std::string& line) {
    dir.write("t.asm", "OFS = $0400\nzp = $10\n  .org $2000\n  NOP\n" + line + "\n  RTS\n");
    QZRemoveFile(dir.file("t.prg"));
    OneLine result;
    result.run = runProgram(repositoryPath(kQza), {"-o", "t.prg", "t.asm"}, dir.path());
    auto content = QZReadFile(dir.file("t.prg"));
    result.image = content ? *content : "";
    return result;
}

TEST(HandWrittenInputs, EachAddressingModeAssemblesTheTablesBytes) {
    struct Case {
        const char* line;
        std::string code;
    } cases[] = {
        {"  LDA #$41", bytes({0xA9, 0x41})},
        {"  LDA $10", bytes({0xA5, 0x10})},
        {"  LDA $10,X", bytes({0xB5, 0x10})},
        {"  LDX $10,Y", bytes({0xB6, 0x10})},
        {"  LDA $10,Y", bytes({0xB9, 0x10, 0x00})},  // LDA has no zero-page,Y form
        {"  LDA $1234", bytes({0xAD, 0x34, 0x12})},
        {"  LDA $1234,X", bytes({0xBD, 0x34, 0x12})},
        {"  LDA $1234,Y", bytes({0xB9, 0x34, 0x12})},
        {"  LDA ($10,X)", bytes({0xA1, 0x10})},
        {"  LDA ($10),Y", bytes({0xB1, 0x10})},
        {"  JMP ($1234)", bytes({0x6C, 0x34, 0x12})},
        {"  ASL", bytes({0x0A})},
        {"  ASL A", bytes({0x0A})},
        {"  ROR $10", bytes({0x66, 0x10})},
        {"  BIT $10", bytes({0x24, 0x10})},
        {"  STY $10,X", bytes({0x94, 0x10})},
        // A name never picks zero page; an operand with an operator takes the absolute form.
        {"  LDA zp", bytes({0xAD, 0x10, 0x00})},
        {"  LDA $FF+1", bytes({0xAD, 0x00, 0x01})},
        {"  LDA $80+$100,X", bytes({0xBD, 0x80, 0x01})},
        {"  LDA $00+OFS", bytes({0xAD, 0x00, 0x04})},
        {"  STA $10+OFS,X", bytes({0x9D, 0x10, 0x04})},
        {"  LDA $08*2", bytes({0xAD, 0x10, 0x00})},
        {"  LDA ($10+1)*2", bytes({0xAD, 0x22, 0x00})},
        // Parentheses that do not enclose the whole address belong to the expression.
        {"  LDA (2)*(3),Y", bytes({0xB9, 0x06, 0x00})},
        {"  LDA (2)*(3),X", bytes({0xBD, 0x06, 0x00})},
        {"  JMP (2)*(3)", bytes({0x4C, 0x06, 0x00})},
        {"  LDA ((zp)+1),Y", bytes({0xB1, 0x11})},
        {"  JMP ((OFS)+1)", bytes({0x6C, 0x01, 0x04})},
        // Immediates: halves of a word, a sign, grouping, a value that comes back into range.
        {"  LDA #<OFS+$34", bytes({0xA9, 0x34})},
        {"  LDA #>OFS", bytes({0xA9, 0x04})},
        {"  LDA #-1", bytes({0xA9, 0xFF})},
        {"  LDA #(1+2)*3", bytes({0xA9, 0x09})},
        {"  LDA #256-1", bytes({0xA9, 0xFF})},
        {"  LDA #1--1", bytes({0xA9, 0x02})},
        {"  .byte %1010, $0F, 7", bytes({0x0A, 0x0F, 0x07})},
        {"  .word $1234, OFS", bytes({0x34, 0x12, 0x00, 0x04})},
    };
    ScratchDirectory dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        OneLine result = assembleLine(dir, c.line);
        ASSERT_EQ(result.run.status, 0) << result.run.err;
        EXPECT_EQ(result.image, bytes({0x00, 0x20, 0xEA}) + c.code + bytes({0x60}));
    }
}

TEST(HandWrittenInputs, MistakesAreErrorsAtTheirLineAndWriteNoImage) {
    struct Case {
        const char* line;
        const char* message;  // what follows "qza: error: t.asm:5: "
    } cases[] = {
        {"  LDA $80-$81", "address out of range (-1) — LDA $80-$81"},
        {"  LDA $FFFF+1", "address out of range (65536) — LDA $FFFF+1"},
        {"  LDA $10000", "address out of range (65536) — LDA $10000"},
        {"  LDA #$100", "immediate value out of range (256)"},
        {"  LDA #-129", "immediate value out of range (-129)"},
        {"  .byte 256", ".byte value out of range (256)"},
        {"  .word $10000", ".word value out of range (65536)"},
        {"  LDA #$FF & $0F", "'& $0F' after '$FF': qza has no '&' operator (it knows + - * / and a leading < or >)"},
        {"  LDA #<$1234 ^ 1", "'^ 1' after '$1234': qza has no '^' operator (it knows + - * / and a leading < or >)"},
        {"  LDA $1234,Q", "',Q' after '$1234': an operand is indexed only by ,X or ,Y"},
        {"  LDA #1,X", "',X' after '1': an operand takes one index (,X or ,Y) at most, and an immediate value none"},
        {"  LDA $10,X,Y", "',X' after '$10': an operand takes one index (,X or ,Y) at most, and an immediate value "
                          "none"},
        {"  LDA #+1", "'+1' begins with a '+': qza has no sign '+' (write '1')"},
        {"  .string \"ab\" x", "'x' after the closing quote of .string \"ab\": a .string holds one quoted text"},
        {"  .byte %102", "'2' after '%10': '2' is not a binary digit"},
        {"  BNE $12G", "'G' after '$12': 'G' is not a hexadecimal digit"},
        {"  LDA #$", "'$' has no hexadecimal digit after its '$'"},
        {"  LDA #0x10", "'x10' after '0': 'x' is not a decimal digit"},
        {"  LDA #'A'", "qza has no character literals: write the character's code ($41 for 'A')"},
        {"  LDA 5/0", "division by zero in '5/0'"},
        {"  LDA (undefined_thing),Y", "undefined symbol 'undefined_thing'"},
        // A form the mnemonic lacks: the message says which part of the line it does not take.
        {"  STX $1234,X", "invalid addressing mode for STX: STX has no ,X form"},
        {"  JMP $1234,X", "invalid addressing mode for JMP: JMP has no ,X form"},
        {"  STY $1234,X", "invalid addressing mode for STY: STY has no absolute,X form; only an address below $100 "
                          "takes ,X"},
        {"  INC A", "invalid addressing mode for INC: INC has no accumulator (A) form"},
        {"  BPL", "invalid addressing mode for BPL: BPL needs an operand"},
        {"  NOP #1", "invalid addressing mode for NOP: NOP takes no operand"},
        {"  STA #3", "invalid addressing mode for STA: STA has no immediate (#) form"},
        {"  LDA ($10", "'($10' is not an expression qza can read"},
        // The 6502 has no (zp),X and no (zp,Y): the message says which forms the mnemonic has.
        {"  LDA ($10),X", "invalid addressing mode for LDA: the 6502 has no (address),X form; write ($10,X) to use "
                          "the address stored at $10+X, or ($10),Y to add Y to the address stored at $10"},
        {"  STA ( zp ) , x", "invalid addressing mode for STA: the 6502 has no (address),X form; write (zp,X) to use "
                             "the address stored at zp+X, or (zp),Y to add Y to the address stored at zp"},
        {"  LDA ($10,Y)", "invalid addressing mode for LDA: the 6502 has no (address,Y) form; write ($10,X) to use "
                          "the address stored at $10+X, or ($10),Y to add Y to the address stored at $10"},
        {"  JMP ($1234),X", "invalid addressing mode for JMP: the 6502 has no (address),X form; write ($1234) to use "
                            "the address stored at $1234"},
        {"  JMP ($1234,Y)", "invalid addressing mode for JMP: the 6502 has no (address,Y) form; write ($1234) to use "
                            "the address stored at $1234"},
        {"  LDX ($10),X", "invalid addressing mode for LDX: the 6502 has no (address),X form, and LDX has no "
                          "indirect form"},
        {"  JMP ($1234,X)", "invalid addressing mode for JMP: JMP has no (address,X) form; write ($1234) to use the "
                            "address stored at $1234"},
        {"  JMP ($1234),Y", "invalid addressing mode for JMP: JMP has no (address),Y form; write ($1234) to use the "
                            "address stored at $1234"},
        {"  LDA ($10)", "invalid addressing mode for LDA: LDA has no (address) form; write ($10,X) to use the "
                        "address stored at $10+X, or ($10),Y to add Y to the address stored at $10"},
        {"  LDX ($10),Y", "invalid addressing mode for LDX: LDX has no indirect form"},
        // An operator with nothing after it: its missing operand is not read as 0.
        {"  LDA #1 +", "'+' has no operand after it in '1 +'"},
        {"  LDA #1 *", "'*' has no operand after it in '1 *'"},
        {"  LDA 1+,X", "'+' has no operand after it in '1+'"},
        {"  LDA #-", "'-' has no operand after it in '-'"},
        {"  LDA #>", "'>' has no operand after it in '>'"},
        {"  LDA #<", "'<' has no operand after it in '<'"},
        // The pointer of an indirect form is never cut to its low byte.
        {"  ORA ($100),Y", "zero-page address out of range (256) — ORA ($100),Y: the pointer of (address,X) and "
                           "(address),Y is in the zero page"},
        {"  LDA (OFS,X)", "zero-page address out of range (1024) — LDA (OFS,X): the pointer of (address,X) and "
                          "(address),Y is in the zero page"},
        {"  STA (0-1),Y", "zero-page address out of range (-1) — STA (0-1),Y: the pointer of (address,X) and "
                          "(address),Y is in the zero page"},
        // An operand or a group with no value in it is not read as 0.
        {"  LDA #", "operand '#' of LDA holds no value"},
        {"  LDA ,X", "operand ',X' of LDA holds no value"},
        {"  LDA (,X)", "operand '(,X)' of LDA holds no value"},
        {"  STA ( ),Y", "operand '( ),Y' of STA holds no value"},
        {"  JMP ()", "operand '()' of JMP holds no value"},
        {"  LDA #1+( )", "'( )' holds no value"},
        {"  .byte ()", "'()' holds no value"},
        // An empty data item would move every later value a slot up.
        {"  .byte 1,,2", "item 2 of '1,,2' is empty: write a value there or remove its comma"},
        {"  .byte 1, 2,", "item 3 of '1, 2,' is empty: write a value there or remove its comma"},
        {"  .word , $1234", "item 1 of ', $1234' is empty: write a value there or remove its comma"},
        {"  .long 1, ,2", "item 2 of '1, ,2' is empty: write a value there or remove its comma"},
    };
    ScratchDirectory dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        OneLine result = assembleLine(dir, c.line);
        EXPECT_EQ(result.run.status, 1);
        EXPECT_EQ(result.run.err.rfind(std::string("qza: error: t.asm:5: ") + c.message + "\n", 0), 0u)
            << result.run.err;
        EXPECT_EQ(result.image, "");
    }
}

// A program for a machine that loads at $0801: a macro called after a label of more than twenty
// characters, '.' labels under 'start', data worked out with a -D value, and a word naming the
// long label. The PRG holds exactly the bytes the opcode table gives; the same text as an XEX
// prints ">GO" and ends with status 3 under the simulator.
const char* kLoaderProgram =
    "CONSOLE = $D5F0\n"
    "EXIT = $D5F1\n"
    ".macro out ch\n"
    "        LDA #ch\n"
    "        STA CONSOLE\n"
    ".org $0801\n"
    "start:  LDX #0\n"
    "a_very_long_label_name_here_for_c64: out $3E\n"
    ".loop:  LDA text,X\n"
    "        BEQ .done\n"
    "        CLC\n"
    "        ADC #BIAS\n"
    "        STA CONSOLE\n"
    "        INX\n"
    "        BNE .loop\n"
    ".done:  LDA #$0A\n"
    "        STA CONSOLE\n"
    "        LDA #3\n"
    "        STA EXIT\n"
    "text:   .byte $47-BIAS, $4F-BIAS, 0\n"
    "        .word a_very_long_label_name_here_for_c64\n";

TEST(HandWrittenInputs, LoaderProgramBytesAndRun) {
    ScratchDirectory dir;
    dir.write("go.asm", kLoaderProgram);
    ProgramRun prg = runProgram(repositoryPath(kQza), {"-D", "BIAS=2", "-o", "go.prg", "go.asm"}, dir.path());
    ASSERT_EQ(prg.status, 0) << prg.err;
    auto image = QZReadFile(dir.file("go.prg"));
    ASSERT_TRUE(image);
    EXPECT_EQ(*image,
              bytes({0x01, 0x08,                           // load address
                     0xA2, 0x00,                           // $0801 LDX #0
                     0xA9, 0x3E, 0x8D, 0xF0, 0xD5,         // $0803 out $3E
                     0xBD, 0x20, 0x08,                     // $0808 LDA text,X
                     0xF0, 0x09,                           // $080B BEQ .done ($0816)
                     0x18, 0x69, 0x02, 0x8D, 0xF0, 0xD5,   // CLC, ADC #2, STA CONSOLE
                     0xE8, 0xD0, 0xF2,                     // INX, $0814 BNE .loop ($0808)
                     0xA9, 0x0A, 0x8D, 0xF0, 0xD5,         // $0816 .done
                     0xA9, 0x03, 0x8D, 0xF1, 0xD5,         // exit with 3
                     0x45, 0x4D, 0x00,                     // $0820 text
                     0x03, 0x08}));                        // the long label's address

    // Without the -D value the name is undefined where it is used, at both of its lines.
    ProgramRun missing = runProgram(repositoryPath(kQza), {"-o", "no.prg", "go.asm"}, dir.path());
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("qza: error: go.asm:12: undefined symbol 'BIAS'\n"), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("qza: error: go.asm:20: undefined symbol 'BIAS'\n"), std::string::npos) << missing.err;

    if (!QZFileExists("bin/osx/qzs")) GTEST_SKIP() << "bin/osx/qzs is not built";
    ProgramRun xex = runProgram(repositoryPath(kQza), {"-D", "BIAS=2", "-o", "go.xex", "go.asm"}, dir.path());
    ASSERT_EQ(xex.status, 0) << xex.err;
    ProgramRun run = runProgram("bin/osx/qzs", {"-d", dir.file("go.xex")});
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_EQ(run.out, ">GO\n");
}

}  // namespace
