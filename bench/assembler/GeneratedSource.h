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
