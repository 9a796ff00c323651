// QZSCpu: the NMOS 6502 with the qz extensions, templated on the machine so that every memory
// access is an inline call into the concrete machine (no virtual dispatch in the loop).
//
// The interpreter keeps the registers in locals while it runs and writes them back when it
// stops. Flags are kept unpacked (N and Z together, the others as 0/1 bytes); they are packed
// only for PHP and BRK, and the caller sees them as QZSRegisters holds them.
//
// A run stops when the budget of instructions is used up, when a port raised an event (exit or
// host service), when an RTS returns through the return trap (the caller's pretend JSR), on an
// invalid opcode, on BRK while the IRQ vector at $FFFE/$FFFF is still $0000, and, while
// `checkStack` is set, when an instruction would wrap S around the 256-byte stack page: a push,
// JSR, PHX/PHY, PSH or BRK below $00 (overflow), or a pull, RTS, RTI, PLX/PLY, PLL or ADD SP
// past $FF (underflow). A compiled program would run on with a corrupted return address and
// fail far from the cause; the faulting instruction does not run. Loading S with TXS is not
// checked. Without the check S wraps as on the 6502, which processor tests rely on.
//
// Zero page and the stack page are always main RAM on every machine, so the CPU reaches them
// through the machine's mainRam() pointer; everything else goes through read/write.
#pragma once

#include <cstdint>
#include <vector>

#include "qzs/OpcodeTable.h"
#include "qzs/Registers.h"

enum class QZSStop : uint8_t {
    Budget, Event, Returned, InvalidOpcode, BrkWithoutHandler, StackOverflow, StackUnderflow
};

template <class Machine>
class QZSCpu {
public:
    explicit QZSCpu(Machine& machine) : m_(machine) {}

    QZSRegisters regs;
    uint64_t cycles = 0;
    uint64_t instructions = 0;
    // Where the last InvalidOpcode, BrkWithoutHandler or stack stop happened.
    uint16_t faultPc = 0;
    // Stop before an instruction that would wrap S (see above).
    bool checkStack = true;

    // An RTS that lands on `pc` with S back at `s` ends the run with Returned.
    void setReturnTrap(uint8_t s, uint16_t pc) {
        trapS_ = s;
        trapPc_ = pc;
    }

    // The JSRs whose return addresses are on the stack, outermost first: where each JSR stands,
    // its code bank (0 outside a bank window) and S just after it pushed its return address.
    // An RTS lets go of its JSR and of any left deeper; a JSR lets go of any that the stack
    // pointer has passed, so the list never outgrows the stack page.
    struct CallSite {
        uint16_t pc;
        uint8_t bank;
        uint8_t s;
    };
    std::vector<CallSite> activeCalls;

    // Pushes a return address as JSR would (the address minus one, high byte first).
    void push16(uint16_t value) {
        uint8_t* ram = m_.mainRam();
        ram[0x100 + regs.s] = static_cast<uint8_t>(value >> 8);
        --regs.s;
        ram[0x100 + regs.s] = static_cast<uint8_t>(value);
        --regs.s;
    }

    // Runs at most `maxInstructions` instructions.
    QZSStop run(uint64_t maxInstructions);

private:
    // The `nz` of the loop for a Z taken from one byte (set when it is 0) and an N from bit 7 of
    // another.
    static uint16_t splitNZ(uint8_t zeroUnlessZ, uint8_t nFromBit7) {
        return static_cast<uint16_t>((zeroUnlessZ != 0) | ((nFromBit7 & 0x80) << 1));
    }

    Machine& m_;
    uint8_t trapS_ = 0xFF;
    uint16_t trapPc_ = 0;
};

// The helpers of the interpreter loop below are lambdas over its register locals. Each must be
// inlined: one left as a call makes the compiler keep every register it captures in memory for
// the whole loop, and the loop is then about half as fast.
#define QZS_INLINE __attribute__((always_inline))

template <class Machine>
QZSStop QZSCpu<Machine>::run(uint64_t maxInstructions) {
    Machine& m = m_;
    // Zero page and the stack page, indexed from the machine itself rather than through a
    // pointer of their own: the pointer would take a host register the loop needs.
    struct {
        Machine& m;
        [[gnu::always_inline]] uint8_t& operator[](unsigned address) const { return m.mainRam()[address]; }
    } ram{m};
    const auto& cycleTable = QZSOpcodeTable::kCycleTable;
    uint16_t pc = regs.pc;
    uint8_t a = regs.a, x = regs.x, y = regs.y, s = regs.s;
    // N and Z share one variable, which spares the loop a register: most instructions set both
    // from one result byte, which is then the low byte of `nz` (bit 8 clear). Z is set when the
    // low byte is 0, N when bit 7 or bit 8 is set; bit 8 carries an N that differs from bit 7 of
    // a non-zero low byte (BIT, PLP, NMOS decimal ADC), where the low byte is then 0 or 1.
    uint16_t nz = splitNZ(regs.z, regs.n);
    uint8_t fc = regs.c, fv = regs.v, fd = regs.d, fi = regs.i;
    uint64_t cyc = cycles;
    uint64_t left = maxInstructions;
    const uint8_t trapS = trapS_;
    const uint16_t trapPc = trapPc_;
    const bool guardStack = checkStack;
    QZSStop stop = QZSStop::Budget;

    auto fetch = [&]() QZS_INLINE -> uint8_t { return m.read(pc++); };
    auto fetch16 = [&]() QZS_INLINE -> uint16_t {
        uint16_t lo = m.read(pc);
        uint16_t hi = m.read(static_cast<uint16_t>(pc + 1));
        pc += 2;
        return static_cast<uint16_t>(lo | (hi << 8));
    };
    auto zpWord = [&](uint8_t zp) QZS_INLINE -> uint16_t {
        return static_cast<uint16_t>(ram[zp] | (ram[static_cast<uint8_t>(zp + 1)] << 8));
    };
    // Effective addresses. The R variants add the page-crossing cycle of reads.
    auto eaZp = [&]() QZS_INLINE -> uint16_t { return fetch(); };
    auto eaZpX = [&]() QZS_INLINE -> uint16_t { return static_cast<uint8_t>(fetch() + x); };
    auto eaZpY = [&]() QZS_INLINE -> uint16_t { return static_cast<uint8_t>(fetch() + y); };
    auto eaAbs = [&]() QZS_INLINE -> uint16_t { return fetch16(); };
    auto eaAbsIdx = [&](uint8_t index) QZS_INLINE -> uint16_t {
        return static_cast<uint16_t>(fetch16() + index);
    };
    auto eaAbsIdxR = [&](uint8_t index) QZS_INLINE -> uint16_t {
        uint16_t base = fetch16();
        uint16_t ea = static_cast<uint16_t>(base + index);
        cyc += ((base ^ ea) >> 8) & 1;
        return ea;
    };
    auto eaIndX = [&]() QZS_INLINE -> uint16_t { return zpWord(static_cast<uint8_t>(fetch() + x)); };
    auto eaIndY = [&]() QZS_INLINE -> uint16_t { return static_cast<uint16_t>(zpWord(fetch()) + y); };
    auto eaIndYR = [&]() QZS_INLINE -> uint16_t {
        uint16_t base = zpWord(fetch());
        uint16_t ea = static_cast<uint16_t>(base + y);
        cyc += ((base ^ ea) >> 8) & 1;
        return ea;
    };
    // Stack-relative forms wrap inside page 1.
    auto eaSp = [&]() QZS_INLINE -> uint16_t { return 0x100 | static_cast<uint8_t>(s + fetch()); };
    auto eaSpX = [&]() QZS_INLINE -> uint16_t { return 0x100 | static_cast<uint8_t>(s + fetch() + x); };
    auto eaSpIndY = [&](bool isRead) QZS_INLINE -> uint16_t {
        uint8_t offset = static_cast<uint8_t>(s + fetch());
        uint16_t base = static_cast<uint16_t>(ram[0x100 | offset] |
                                              (ram[0x100 | static_cast<uint8_t>(offset + 1)] << 8));
        uint16_t ea = static_cast<uint16_t>(base + y);
        if (isRead) cyc += ((base ^ ea) >> 8) & 1;
        return ea;
    };

    auto push = [&](uint8_t value) QZS_INLINE { ram[0x100 | s--] = value; };
    auto pull = [&]() QZS_INLINE -> uint8_t { return ram[0x100 | ++s]; };
    auto setNZ = [&](uint8_t value) QZS_INLINE { nz = value; };
    auto negative = [&]() QZS_INLINE -> bool { return (nz & 0x180) != 0; };
    auto zero = [&]() QZS_INLINE -> bool { return static_cast<uint8_t>(nz) == 0; };
    auto packStatus = [&](bool brk) QZS_INLINE -> uint8_t {
        return static_cast<uint8_t>((negative() << 7) | (fv << 6) | 0x20 | (brk ? 0x10 : 0) | (fd << 3) |
                                    (fi << 2) | (zero() << 1) | fc);
    };
    auto unpackStatus = [&](uint8_t p) QZS_INLINE {
        nz = splitNZ((p & 0x02) ? 0 : 1, p & 0x80);
        fv = (p >> 6) & 1;
        fd = (p >> 3) & 1;
        fi = (p >> 2) & 1;
        fc = p & 1;
    };

    auto adc = [&](uint8_t value) QZS_INLINE {
        if (!fd) {
            unsigned sum = a + value + fc;
            fv = ((~(a ^ value) & (a ^ sum)) >> 7) & 1;
            fc = sum > 0xFF;
            a = static_cast<uint8_t>(sum);
            setNZ(a);
            return;
        }
        // NMOS decimal mode: Z comes from the binary sum, N and V from the sum after the low
        // digit's adjustment, C and A after the high digit's.
        const uint8_t binarySum = static_cast<uint8_t>(a + value + fc);
        int lo = (a & 0x0F) + (value & 0x0F) + fc;
        if (lo >= 0x0A) lo = ((lo + 0x06) & 0x0F) + 0x10;
        int signedSum = static_cast<int8_t>(a & 0xF0) + static_cast<int8_t>(value & 0xF0) + lo;
        fv = signedSum < -128 || signedSum > 127;
        int sum = (a & 0xF0) + (value & 0xF0) + lo;
        nz = splitNZ(binarySum, static_cast<uint8_t>(sum));
        if (sum >= 0xA0) sum += 0x60;
        fc = sum >= 0x100;
        a = static_cast<uint8_t>(sum);
    };
    auto sbc = [&](uint8_t value) QZS_INLINE {
        unsigned diff = a - value - (1 - fc);
        uint8_t result = static_cast<uint8_t>(diff);
        fv = (((a ^ value) & (a ^ result)) >> 7) & 1;
        uint8_t carry = diff < 0x100;
        if (fd) {
            // NMOS decimal mode: flags as in binary mode, the result digit-adjusted.
            int lo = (a & 0x0F) - (value & 0x0F) + fc - 1;
            if (lo < 0) lo = ((lo - 0x06) & 0x0F) - 0x10;
            int full = (a & 0xF0) - (value & 0xF0) + lo;
            if (full < 0) full -= 0x60;
            a = static_cast<uint8_t>(full);
            setNZ(result);
        } else {
            a = result;
            setNZ(a);
        }
        fc = carry;
    };
    auto compare = [&](uint8_t reg, uint8_t value) QZS_INLINE {
        unsigned diff = reg - value;
        fc = diff < 0x100;
        setNZ(static_cast<uint8_t>(diff));
    };
    auto asl = [&](uint8_t value) QZS_INLINE -> uint8_t {
        fc = value >> 7;
        value = static_cast<uint8_t>(value << 1);
        setNZ(value);
        return value;
    };
    auto lsr = [&](uint8_t value) QZS_INLINE -> uint8_t {
        fc = value & 1;
        value >>= 1;
        setNZ(value);
        return value;
    };
    auto rol = [&](uint8_t value) QZS_INLINE -> uint8_t {
        uint8_t out = static_cast<uint8_t>((value << 1) | fc);
        fc = value >> 7;
        setNZ(out);
        return out;
    };
    auto ror = [&](uint8_t value) QZS_INLINE -> uint8_t {
        uint8_t out = static_cast<uint8_t>((value >> 1) | (fc << 7));
        fc = value & 1;
        setNZ(out);
        return out;
    };
    auto branch = [&](bool taken) QZS_INLINE {
        int8_t offset = static_cast<int8_t>(fetch());
        if (taken) {
            uint16_t target = static_cast<uint16_t>(pc + offset);
            cyc += 1 + (((pc ^ target) >> 8) & 1);
            pc = target;
        }
    };
    auto bit = [&](uint8_t value) QZS_INLINE {
        nz = splitNZ(a & value, value);
        fv = (value >> 6) & 1;
    };

// Stops before an instruction that needs `bytes` more (or, pulling, fewer) bytes than the
// stack page has left. Checked right after the opcode byte is fetched (an operand is peeked),
// so the faulting instruction starts at pc - 1.
#define QZS_NEED_PUSH(BYTES)                          \
    if (int(s) < int(BYTES) && guardStack) [[unlikely]] { \
        stop = QZSStop::StackOverflow;                \
        goto done;                                    \
    }
#define QZS_NEED_PULL(BYTES)                          \
    if (0xFF - int(s) < int(BYTES) && guardStack) [[unlikely]] { \
        stop = QZSStop::StackUnderflow;               \
        goto done;                                    \
    }
// A store through the machine may reach a port; only a port write raises an event, so only
// here does the loop look for one (the instruction has run).
#define QZS_STORE(EA, VALUE)                          \
    if (m.write((EA), (VALUE))) [[unlikely]] {        \
        stop = QZSStop::Event;                        \
        goto done;                                    \
    }
#define QZS_RMW(EA, OP)                      \
    {                                        \
        uint16_t ea_ = (EA);                 \
        QZS_STORE(ea_, OP(m.read(ea_)))      \
    }                                        \
    break
#define QZS_RMW_ZP(EA, OP)                   \
    {                                        \
        uint8_t ea_ = static_cast<uint8_t>(EA); \
        ram[ea_] = OP(ram[ea_]);             \
    }                                        \
    break
    auto inc = [&](uint8_t value) QZS_INLINE -> uint8_t {
        ++value;
        setNZ(value);
        return value;
    };
    auto dec = [&](uint8_t value) QZS_INLINE -> uint8_t {
        --value;
        setNZ(value);
        return value;
    };

    while (left != 0) {
        --left;
        const uint8_t op = fetch();
        cyc += cycleTable[op];
        switch (op) {
            // LDA
            case 0xA9: setNZ(a = fetch()); break;
            case 0xA5: setNZ(a = ram[eaZp()]); break;
            case 0xB5: setNZ(a = ram[eaZpX()]); break;
            case 0xAD: setNZ(a = m.read(eaAbs())); break;
            case 0xBD: setNZ(a = m.read(eaAbsIdxR(x))); break;
            case 0xB9: setNZ(a = m.read(eaAbsIdxR(y))); break;
            case 0xA1: setNZ(a = m.read(eaIndX())); break;
            case 0xB1: setNZ(a = m.read(eaIndYR())); break;
            // LDX
            case 0xA2: setNZ(x = fetch()); break;
            case 0xA6: setNZ(x = ram[eaZp()]); break;
            case 0xB6: setNZ(x = ram[eaZpY()]); break;
            case 0xAE: setNZ(x = m.read(eaAbs())); break;
            case 0xBE: setNZ(x = m.read(eaAbsIdxR(y))); break;
            // LDY
            case 0xA0: setNZ(y = fetch()); break;
            case 0xA4: setNZ(y = ram[eaZp()]); break;
            case 0xB4: setNZ(y = ram[eaZpX()]); break;
            case 0xAC: setNZ(y = m.read(eaAbs())); break;
            case 0xBC: setNZ(y = m.read(eaAbsIdxR(x))); break;
            // STA, STX, STY
            case 0x85: ram[eaZp()] = a; break;
            case 0x95: ram[eaZpX()] = a; break;
            case 0x8D: QZS_STORE(eaAbs(), a) break;
            case 0x9D: QZS_STORE(eaAbsIdx(x), a) break;
            case 0x99: QZS_STORE(eaAbsIdx(y), a) break;
            case 0x81: QZS_STORE(eaIndX(), a) break;
            case 0x91: QZS_STORE(eaIndY(), a) break;
            case 0x86: ram[eaZp()] = x; break;
            case 0x96: ram[eaZpY()] = x; break;
            case 0x8E: QZS_STORE(eaAbs(), x) break;
            case 0x84: ram[eaZp()] = y; break;
            case 0x94: ram[eaZpX()] = y; break;
            case 0x8C: QZS_STORE(eaAbs(), y) break;
            // ADC
            case 0x69: adc(fetch()); break;
            case 0x65: adc(ram[eaZp()]); break;
            case 0x75: adc(ram[eaZpX()]); break;
            case 0x6D: adc(m.read(eaAbs())); break;
            case 0x7D: adc(m.read(eaAbsIdxR(x))); break;
            case 0x79: adc(m.read(eaAbsIdxR(y))); break;
            case 0x61: adc(m.read(eaIndX())); break;
            case 0x71: adc(m.read(eaIndYR())); break;
            // SBC
            case 0xE9: sbc(fetch()); break;
            case 0xE5: sbc(ram[eaZp()]); break;
            case 0xF5: sbc(ram[eaZpX()]); break;
            case 0xED: sbc(m.read(eaAbs())); break;
            case 0xFD: sbc(m.read(eaAbsIdxR(x))); break;
            case 0xF9: sbc(m.read(eaAbsIdxR(y))); break;
            case 0xE1: sbc(m.read(eaIndX())); break;
            case 0xF1: sbc(m.read(eaIndYR())); break;
            // AND
            case 0x29: setNZ(a &= fetch()); break;
            case 0x25: setNZ(a &= ram[eaZp()]); break;
            case 0x35: setNZ(a &= ram[eaZpX()]); break;
            case 0x2D: setNZ(a &= m.read(eaAbs())); break;
            case 0x3D: setNZ(a &= m.read(eaAbsIdxR(x))); break;
            case 0x39: setNZ(a &= m.read(eaAbsIdxR(y))); break;
            case 0x21: setNZ(a &= m.read(eaIndX())); break;
            case 0x31: setNZ(a &= m.read(eaIndYR())); break;
            // ORA
            case 0x09: setNZ(a |= fetch()); break;
            case 0x05: setNZ(a |= ram[eaZp()]); break;
            case 0x15: setNZ(a |= ram[eaZpX()]); break;
            case 0x0D: setNZ(a |= m.read(eaAbs())); break;
            case 0x1D: setNZ(a |= m.read(eaAbsIdxR(x))); break;
            case 0x19: setNZ(a |= m.read(eaAbsIdxR(y))); break;
            case 0x01: setNZ(a |= m.read(eaIndX())); break;
            case 0x11: setNZ(a |= m.read(eaIndYR())); break;
            // EOR
            case 0x49: setNZ(a ^= fetch()); break;
            case 0x45: setNZ(a ^= ram[eaZp()]); break;
            case 0x55: setNZ(a ^= ram[eaZpX()]); break;
            case 0x4D: setNZ(a ^= m.read(eaAbs())); break;
            case 0x5D: setNZ(a ^= m.read(eaAbsIdxR(x))); break;
            case 0x59: setNZ(a ^= m.read(eaAbsIdxR(y))); break;
            case 0x41: setNZ(a ^= m.read(eaIndX())); break;
            case 0x51: setNZ(a ^= m.read(eaIndYR())); break;
            // CMP, CPX, CPY
            case 0xC9: compare(a, fetch()); break;
            case 0xC5: compare(a, ram[eaZp()]); break;
            case 0xD5: compare(a, ram[eaZpX()]); break;
            case 0xCD: compare(a, m.read(eaAbs())); break;
            case 0xDD: compare(a, m.read(eaAbsIdxR(x))); break;
            case 0xD9: compare(a, m.read(eaAbsIdxR(y))); break;
            case 0xC1: compare(a, m.read(eaIndX())); break;
            case 0xD1: compare(a, m.read(eaIndYR())); break;
            case 0xE0: compare(x, fetch()); break;
            case 0xE4: compare(x, ram[eaZp()]); break;
            case 0xEC: compare(x, m.read(eaAbs())); break;
            case 0xC0: compare(y, fetch()); break;
            case 0xC4: compare(y, ram[eaZp()]); break;
            case 0xCC: compare(y, m.read(eaAbs())); break;
            // BIT
            case 0x24: bit(ram[eaZp()]); break;
            case 0x2C: bit(m.read(eaAbs())); break;
            // Shifts, rotates, INC, DEC
            case 0x0A: a = asl(a); break;
            case 0x06: QZS_RMW_ZP(eaZp(), asl);
            case 0x16: QZS_RMW_ZP(eaZpX(), asl);
            case 0x0E: QZS_RMW(eaAbs(), asl);
            case 0x1E: QZS_RMW(eaAbsIdx(x), asl);
            case 0x4A: a = lsr(a); break;
            case 0x46: QZS_RMW_ZP(eaZp(), lsr);
            case 0x56: QZS_RMW_ZP(eaZpX(), lsr);
            case 0x4E: QZS_RMW(eaAbs(), lsr);
            case 0x5E: QZS_RMW(eaAbsIdx(x), lsr);
            case 0x2A: a = rol(a); break;
            case 0x26: QZS_RMW_ZP(eaZp(), rol);
            case 0x36: QZS_RMW_ZP(eaZpX(), rol);
            case 0x2E: QZS_RMW(eaAbs(), rol);
            case 0x3E: QZS_RMW(eaAbsIdx(x), rol);
            case 0x6A: a = ror(a); break;
            case 0x66: QZS_RMW_ZP(eaZp(), ror);
            case 0x76: QZS_RMW_ZP(eaZpX(), ror);
            case 0x6E: QZS_RMW(eaAbs(), ror);
            case 0x7E: QZS_RMW(eaAbsIdx(x), ror);
            case 0xE6: QZS_RMW_ZP(eaZp(), inc);
            case 0xF6: QZS_RMW_ZP(eaZpX(), inc);
            case 0xEE: QZS_RMW(eaAbs(), inc);
            case 0xFE: QZS_RMW(eaAbsIdx(x), inc);
            case 0xC6: QZS_RMW_ZP(eaZp(), dec);
            case 0xD6: QZS_RMW_ZP(eaZpX(), dec);
            case 0xCE: QZS_RMW(eaAbs(), dec);
            case 0xDE: QZS_RMW(eaAbsIdx(x), dec);
            // Register operations
            case 0xE8: setNZ(++x); break;
            case 0xC8: setNZ(++y); break;
            case 0xCA: setNZ(--x); break;
            case 0x88: setNZ(--y); break;
            case 0xAA: setNZ(x = a); break;
            case 0xA8: setNZ(y = a); break;
            case 0x8A: setNZ(a = x); break;
            case 0x98: setNZ(a = y); break;
            case 0xBA: setNZ(x = s); break;
            case 0x9A: s = x; break;
            // Flags
            case 0x18: fc = 0; break;
            case 0x38: fc = 1; break;
            case 0x58: fi = 0; break;
            case 0x78: fi = 1; break;
            case 0xD8: fd = 0; break;
            case 0xF8: fd = 1; break;
            case 0xB8: fv = 0; break;
            case 0xEA: break;
            // Stack
            case 0x48: QZS_NEED_PUSH(1) push(a); break;
            case 0x08: QZS_NEED_PUSH(1) push(packStatus(true)); break;
            case 0x68: QZS_NEED_PULL(1) setNZ(a = pull()); break;
            case 0x28: QZS_NEED_PULL(1) unpackStatus(pull()); break;
            // Branches
            case 0x10: branch(!negative()); break;
            case 0x30: branch(negative()); break;
            case 0x50: branch(!fv); break;
            case 0x70: branch(fv); break;
            case 0x90: branch(!fc); break;
            case 0xB0: branch(fc); break;
            case 0xD0: branch(!zero()); break;
            case 0xF0: branch(zero()); break;
            // Jumps and subroutines
            case 0x4C: pc = eaAbs(); break;
            case 0x6C: {
                // The pointer's high byte comes from the same page: JMP ($xxFF) reads $xx00.
                uint16_t pointer = eaAbs();
                uint16_t hiAddress = static_cast<uint16_t>((pointer & 0xFF00) | ((pointer + 1) & 0x00FF));
                pc = static_cast<uint16_t>(m.read(pointer) | (m.read(hiAddress) << 8));
                break;
            }
            case 0x20: {
                QZS_NEED_PUSH(2)
                uint16_t target = eaAbs();
                uint16_t ret = static_cast<uint16_t>(pc - 1);
                push(static_cast<uint8_t>(ret >> 8));
                push(static_cast<uint8_t>(ret));
                while (!activeCalls.empty() && activeCalls.back().s <= s) activeCalls.pop_back();
                const uint16_t jsrPc = static_cast<uint16_t>(pc - 3);
                activeCalls.push_back({jsrPc, m.codeBankAt(jsrPc), s});
                pc = target;
                break;
            }
            case 0x60: {
                QZS_NEED_PULL(2)
                while (!activeCalls.empty() && activeCalls.back().s <= s) activeCalls.pop_back();
                uint16_t lo = pull();
                uint16_t hi = pull();
                pc = static_cast<uint16_t>((lo | (hi << 8)) + 1);
                if (pc == trapPc && s == trapS) [[unlikely]] {
                    stop = QZSStop::Returned;
                    goto done;
                }
                break;
            }
            case 0x40: {
                QZS_NEED_PULL(3)
                unpackStatus(pull());
                uint16_t lo = pull();
                uint16_t hi = pull();
                pc = static_cast<uint16_t>(lo | (hi << 8));
                break;
            }
            case 0x00: {
                uint16_t vector = static_cast<uint16_t>(m.read(0xFFFE) | (m.read(0xFFFF) << 8));
                if (vector == 0) {
                    stop = QZSStop::BrkWithoutHandler;
                    goto done;
                }
                QZS_NEED_PUSH(3)
                uint16_t ret = static_cast<uint16_t>(pc + 1);
                push(static_cast<uint8_t>(ret >> 8));
                push(static_cast<uint8_t>(ret));
                push(packStatus(true));
                fi = 1;
                pc = vector;
                break;
            }
            // qz extensions
            case 0xB2: setNZ(a = ram[eaSp()]); break;
            case 0x92: ram[eaSp()] = a; break;
            case 0x42: setNZ(x = ram[eaSp()]); break;
            case 0x02: ram[eaSp()] = x; break;
            case 0x52: setNZ(y = ram[eaSp()]); break;
            case 0x12: ram[eaSp()] = y; break;
            case 0x72: adc(ram[eaSp()]); break;
            case 0xF2: sbc(ram[eaSp()]); break;
            case 0xD2: compare(a, ram[eaSp()]); break;
            case 0x03: setNZ(a = m.read(eaSpIndY(true))); break;
            case 0x13: QZS_STORE(eaSpIndY(false), a) break;
            case 0x23: setNZ(a = ram[eaSpX()]); break;
            case 0x33: ram[eaSpX()] = a; break;
            case 0x22: {
                // The count is one signed byte; the code generator only ever drops bytes.
                int8_t count = static_cast<int8_t>(m.read(pc));
                if (count >= 0) {
                    QZS_NEED_PULL(count)
                } else {
                    QZS_NEED_PUSH(-count)
                }
                ++pc;
                s = static_cast<uint8_t>(s + count);
                break;
            }
            // A frame of n bytes also covers the 7 bytes below it that PSH reserves.
            case 0x32: {
                unsigned bytes = m.read(pc) + 7u;
                QZS_NEED_PUSH(bytes)
                ++pc;
                s = static_cast<uint8_t>(s - bytes);
                break;
            }
            case 0x62: {
                unsigned bytes = m.read(pc) + 7u;
                QZS_NEED_PULL(bytes)
                ++pc;
                s = static_cast<uint8_t>(s + bytes);
                break;
            }
            case 0x44: QZS_NEED_PUSH(1) push(x); break;
            case 0x54: QZS_NEED_PUSH(1) push(y); break;
            case 0x64: QZS_NEED_PULL(1) setNZ(x = pull()); break;
            case 0x74: QZS_NEED_PULL(1) setNZ(y = pull()); break;
            case 0x80: branch(true); break;
            // Every other byte. 0xFF has a case of its own so that the cases span every byte and
            // the switch needs no range check before its jump table.
            case 0xFF:
                // Kept apart from the default (faultPc is set again below) so that the compiler
                // does not fold the two and the cases still span every byte.
                faultPc = 0xFFFF;
                stop = QZSStop::InvalidOpcode;
                goto done;
            default:
                stop = QZSStop::InvalidOpcode;
                goto done;
        }
    }
done:
#undef QZS_RMW
#undef QZS_STORE
#undef QZS_RMW_ZP
#undef QZS_NEED_PUSH
#undef QZS_NEED_PULL
#undef QZS_INLINE
    if (stop == QZSStop::InvalidOpcode || stop == QZSStop::BrkWithoutHandler || stop == QZSStop::StackOverflow ||
        stop == QZSStop::StackUnderflow) {
        // The faulting instruction did not run: leave PC on it and do not count it.
        pc = static_cast<uint16_t>(pc - 1);
        faultPc = pc;
        ++left;
        cyc -= cycleTable[m.read(pc)];
    }
    instructions += maxInstructions - left;
    cycles = cyc;
    regs.pc = pc;
    regs.a = a;
    regs.x = x;
    regs.y = y;
    regs.s = s;
    regs.n = (nz & 0x180) ? 0x80 : 0;
    regs.z = static_cast<uint8_t>(nz);
    regs.c = fc;
    regs.v = fv;
    regs.d = fd;
    regs.i = fi;
    return stop;
}
