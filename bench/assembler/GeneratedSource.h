// A generated assembly source of a given number of lines, in the common subset that other 6502
// assemblers read too (labels, origin lines, .byte, .word, "=" equates, < and >), so that the
// same program can be timed with another assembler. Sections of 10,000 lines each start again
// at $1000, so any line count fits the 64 KB address space.
#pragma once

#include <string>

enum class BenchDialect { Qz, StarOrigin };

inline std::string generateBenchSource(size_t lineCount, BenchDialect dialect) {
    std::string out;
    out.reserve(lineCount * 16);
    size_t lines = 0;
    size_t label = 0;
    auto emit = [&](const std::string& line) {
        out += line;
        out += '\n';
        ++lines;
    };
    while (lines < lineCount) {
        if (lines % 10000 == 0) emit(dialect == BenchDialect::Qz ? "    .org $1000" : "* = $1000");
        const std::string n = std::to_string(label);
        const std::string l = "l" + n;
        const std::string prev = "l" + std::to_string(label > 3 ? label - 3 : 0);
        const std::string pattern[] = {
            l + ":",
            "    lda #<" + l,
            "    sta $80,x",
            "; block " + n,
            "c" + n + " = 3*" + n + "+1",
            "    bne " + l,
            "    .byte <c" + n + ", 7",
            "    jsr " + prev,
            "    .word " + l + ", $1234",
            "    ldy >" + l,
        };
        for (const auto& line : pattern) {
            if (lines >= lineCount || (lines % 10000 == 0 && lines > 0)) break;
            emit(line);
        }
        ++label;
    }
    return out;
}

// A generated program that uses every addressing mode of the NMOS 6502 (implied, accumulator,
// immediate, zero page and absolute with and without an index, indirect, both indexed indirect
// forms and relative), with labels, equates and data, in blocks of 25 lines (about 53 bytes). Sections
// of 200 blocks (5,000 lines) take five origins in turn, so that 25,000 lines fit the address
// space without overlapping and any longer program still assembles.
inline std::string generateEveryModeSource(size_t lineCount) {
    auto hexByte = [](size_t value) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        return std::string{kDigits[value >> 4 & 15], kDigits[value & 15]};
    };
    auto origin = [&](size_t section) { return "    .org $" + hexByte(0x10 + section * 0x2C) + "00"; };
    std::string out;
    out.reserve(lineCount * 14);
    size_t lines = 0;
    for (size_t block = 0; lines < lineCount; ++block) {
        const std::string n = std::to_string(block);
        const std::string m = "m" + n;
        const std::string v = "v" + n;
        const std::string zp = "z" + n;
        const std::string pattern[] = {
            block % 200 == 0 ? origin(block / 200 % 5) : "; block " + n,
            zp + " = $" + hexByte(0x80 + block % 32 * 4),
            m + ":",
            "    lda #$12",
            "    ldx #<" + m,
            "    lda " + zp,
            "    sta " + zp + ",x",
            "    ldx " + zp + ",y",
            "    lda $1234",
            "    sta " + m + ",x",
            "    lda " + m + ",y",
            "    lda (" + zp + ",x)",
            "    sta (" + zp + "),y",
            "    asl a",
            "    rol",
            "    inc $0400,x",
            "    bit " + zp,
            "    cpy #>" + m,
            "    clc",
            "    bne " + m,
            "    jsr " + m,
            "    jmp (" + v + ")",
            v + ":",
            "    .word " + m + ", $1234",
            "    .byte 1, <" + m + ", >" + m + ", " + zp,
        };
        for (const auto& line : pattern) {
            if (lines >= lineCount) break;
            out += line;
            out += '\n';
            ++lines;
        }
    }
    return out;
}
