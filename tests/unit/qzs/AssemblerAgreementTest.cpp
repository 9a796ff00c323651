// qzs and qza must agree on every instruction byte: the simulator decodes exactly the opcodes the
// assembler emits, with the same mnemonic and addressing mode, and consumes exactly as many
// operand bytes as the assembler writes. The last test runs real assembler output.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

#include "XexBuilder.h"
#include "assembler/6502.h"
#include "assembler/Assembler.h"
#include "qzs/Cpu.h"
#include "qzs/FlatMachine.h"
#include "qzs/Simulator.h"

namespace {

bool assemblerRowChangesFlow(const QAOpcodeRow& row) {
    static const std::set<std::string_view> jumps = {"JMP", "JSR", "RTS", "RTI", "BRK"};
    return row.mode == QAAddressingMode::Relative || jumps.count(row.mnemonic) != 0;
}

TEST(AssemblerAgreement, SameOpcodeBytesMnemonicsAndModes) {
    std::map<uint8_t, const QZSOpcodeInfo*> simulated;
    for (const auto& info : QZSOpcodeTable::rows()) simulated[info.opcode] = &info;
    ASSERT_EQ(simulated.size(), QAOpcodeRows.size());
    for (const auto& row : QAOpcodeRows) {
        SCOPED_TRACE(std::string(row.mnemonic) + " opcode " + std::to_string(row.opcode));
        auto found = simulated.find(row.opcode);
        ASSERT_NE(found, simulated.end());
        EXPECT_EQ(found->second->mnemonic, row.mnemonic);
        // Both number the modes alike: implied 0 to stack-relative indexed 16.
        EXPECT_EQ(static_cast<int>(found->second->mode), static_cast<int>(row.mode));
    }
}

TEST(AssemblerAgreement, EachInstructionConsumesTheBytesTheAssemblerWrites) {
    for (const auto& row : QAOpcodeRows) {
        if (assemblerRowChangesFlow(row)) continue;
        SCOPED_TRACE(std::string(row.mnemonic) + " opcode " + std::to_string(row.opcode));
        auto machine = std::make_unique<QZSFlatMachine>();
        const uint8_t code[] = {row.opcode, 0x10, 0x30};
        for (int k = 0; k < 3; ++k) machine->poke(static_cast<uint16_t>(0x2000 + k), code[k]);
        QZSCpu<QZSFlatMachine> cpu(*machine);
        cpu.regs.pc = 0x2000;
        cpu.regs.s = 0x80;  // mid-page: ADD SP, #$10 and the pulls stay inside it
        ASSERT_EQ(cpu.run(1), QZSStop::Budget);
        EXPECT_EQ(cpu.regs.pc, 0x2000 + QAByteSizeForMode(row.mode));
    }
}

// A caller pushes one argument and calls a routine with a 4-byte frame; the routine reaches the
// argument at +14,SP, keeps a pointer in its frame and goes through it with (n,SP),Y, reads the
// argument once more as n,SP,X and returns through PLL/RTS; the caller drops the argument with
// ADD SP and exits with the routine's answer.
TEST(AssemblerAgreement, AssembledFrameCodeRunsAsWritten) {
    const std::string source =
        ".org $2000\n"
        "main:   LDA #$5A\n"
        "        PHA\n"
        "        JSR frame\n"
        "        ADD SP, #1\n"
        "        TAX\n"
        "        PHX\n"
        "        PLY\n"
        "        TYA\n"
        "        BRA finish\n"
        "        BRK\n"
        "finish: STA $D5F1\n"
        "frame:  PSH #4\n"
        "        LDA #$00\n"
        "        STA +7,SP\n"
        "        LDA #$30\n"
        "        STA +8,SP\n"
        "        LDY #2\n"
        "        LDA +14,SP\n"
        "        STA (+7,SP),Y\n"
        "        LDA #0\n"
        "        LDA (+7,SP),Y\n"
        "        STA +9,SP\n"
        "        LDX #1\n"
        "        LDA +13,SP,X\n"
        "        CLC\n"
        "        ADC +9,SP\n"
        "        SEC\n"
        "        SBC #$10\n"
        "        PLL #4\n"
        "        RTS\n";
    QAAssembler assembler;
    auto segments = assembler.assembleSource(source, "frame.s");
    ASSERT_TRUE(segments.has_value()) << (assembler.errors().empty() ? "" : assembler.errors()[0]);
    std::vector<TestSegment> loaded;
    for (const auto& segment : *segments) loaded.push_back({segment.origin, segment.data});
    QZSRunResult result = QZSSimulator::run(makeSegments(loaded, 0x2000), QZSRunOptions{});
    EXPECT_FALSE(result.error) << *result.error;
    EXPECT_EQ(result.exitStatus, 0x5A + 0x5A - 0x10);
}

}  // namespace
