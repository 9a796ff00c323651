// QZSRegisters: the 6502 register file as the simulator hands it between runs. Flags are kept
// unpacked: N is bit 7 of `n`, Z is set when `z` is 0, the others are 0/1 bytes.
#pragma once

#include <cstdint>

struct QZSRegisters {
    uint16_t pc = 0;
    uint8_t a = 0, x = 0, y = 0, s = 0xFF;
    uint8_t n = 0, z = 1, c = 0, v = 0, d = 0, i = 1;

    static constexpr uint8_t kN = 0x80, kV = 0x40, kU = 0x20, kB = 0x10, kD = 0x08, kI = 0x04,
                             kZ = 0x02, kC = 0x01;

    uint8_t status() const {
        return static_cast<uint8_t>((n & 0x80) | (v ? kV : 0) | kU | (d ? kD : 0) | (i ? kI : 0) |
                                    (z == 0 ? kZ : 0) | (c ? kC : 0));
    }
    void setStatus(uint8_t p) {
        n = p & kN;
        v = (p & kV) != 0;
        d = (p & kD) != 0;
        i = (p & kI) != 0;
        z = (p & kZ) ? 0 : 1;
        c = p & kC;
    }
};
