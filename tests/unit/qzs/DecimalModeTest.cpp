// Decimal-mode ADC and SBC for every operand pair and carry, against a digit-by-digit model of
// the NMOS part (written differently from the simulator's): the adder corrects each digit by 6
// as it goes, N and V come from the high digit before its correction, Z from the binary sum;
// SBC corrects the digits of the difference and takes every flag from the binary difference.
// Invalid digits ($A-$F) are included: programs rarely use them, but the part defines them.
#include <gtest/gtest.h>

#include <memory>

#include "qzs/Cpu.h"
#include "qzs/FlatMachine.h"

namespace {

struct Expected {
    uint8_t a;
    uint8_t p;
};

uint8_t flags(bool n, bool v, bool z, bool c) {
    return static_cast<uint8_t>(0x20 | 0x08 | (n ? 0x80 : 0) | (v ? 0x40 : 0) | (z ? 0x02 : 0) | (c ? 0x01 : 0));
}

Expected decimalAdd(int a, int b, int carry) {
    int low = (a & 0xF) + (b & 0xF) + carry;
    if (low > 9) low += 6;
    int high = (a >> 4) + (b >> 4) + (low > 0xF);
    bool z = ((a + b + carry) & 0xFF) == 0;
    bool n = (high & 0x8) != 0;
    bool v = (((high << 4) ^ a) & 0x80) != 0 && ((a ^ b) & 0x80) == 0;
    if (high > 9) high += 6;
    bool c = high > 0xF;
    return {static_cast<uint8_t>((high << 4) | (low & 0xF)), flags(n, v, z, c)};
}

Expected decimalSubtract(int a, int b, int carry) {
    int binary = a - b - (1 - carry);
    int low = (a & 0xF) - (b & 0xF) - (1 - carry);
    int high = (a >> 4) - (b >> 4);
    if (low < 0) {
        low -= 6;
        --high;
    }
    if (high < 0) high -= 6;
    bool v = ((a ^ b) & (a ^ binary) & 0x80) != 0;
    return {static_cast<uint8_t>((high << 4) | (low & 0xF)),
            flags((binary & 0x80) != 0, v, (binary & 0xFF) == 0, binary >= 0)};
}

TEST(DecimalMode, EveryOperandPairMatchesTheDigitModel) {
    auto machine = std::make_unique<QZSFlatMachine>();
    int failures = 0;
    for (uint8_t opcode : {uint8_t(0x69), uint8_t(0xE9)}) {
        for (int a = 0; a < 256; ++a) {
            for (int b = 0; b < 256; ++b) {
                for (int carry = 0; carry < 2; ++carry) {
                    machine->poke(0x2000, opcode);
                    machine->poke(0x2001, static_cast<uint8_t>(b));
                    QZSCpu<QZSFlatMachine> cpu(*machine);
                    cpu.regs.pc = 0x2000;
                    cpu.regs.a = static_cast<uint8_t>(a);
                    cpu.regs.setStatus(static_cast<uint8_t>(0x08 | carry));  // D set, I clear
                    cpu.run(1);
                    Expected want = opcode == 0x69 ? decimalAdd(a, b, carry) : decimalSubtract(a, b, carry);
                    if (cpu.regs.a == want.a && cpu.regs.status() == want.p) continue;
                    if (++failures <= 5) {
                        ADD_FAILURE() << (opcode == 0x69 ? "ADC" : "SBC") << " A=" << a << " M=" << b
                                      << " C=" << carry << ": got A=" << int(cpu.regs.a) << " P=" << int(cpu.regs.status())
                                      << ", expected A=" << int(want.a) << " P=" << int(want.p);
                    }
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

}  // namespace
