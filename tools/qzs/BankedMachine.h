// QZSBankedMachine: the banked qz machine. Main RAM is 64 KB; two windows show either main RAM
// or a bank from one of two separate pools:
//
//   $6000-$9FFF  code window, selected by the register at $D5C0
//   $A000-$CFFF  data window, selected by the register at $D5C1
//
// Register value 0 selects main RAM, n >= 1 selects bank n of the window's pool; both registers
// read back their last value. Banks are allocated (zero-filled) the first time they are
// selected. The host ports are decoded as on the flat machine.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "qzs/Bus.h"
#include "qzs/Ports.h"

class QZSBankedMachine final : public QZSBus {
public:
    static constexpr uint16_t kCodeWindowStart = 0x6000;
    static constexpr uint16_t kCodeWindowSize = 0x4000;
    static constexpr uint16_t kDataWindowStart = 0xA000;
    static constexpr uint16_t kDataWindowSize = 0x3000;
    static constexpr uint16_t kCodeBankRegister = 0xD5C0;
    static constexpr uint16_t kDataBankRegister = 0xD5C1;

    QZSBankedMachine() {
        ram_.fill(0);
        code_ = ram_.data() + kCodeWindowStart;
        data_ = ram_.data() + kDataWindowStart;
    }

    // Inlined into every load and store of the CPU loop (see Cpu.h). A write returns true when
    // it raised an event (a write to the exit or the service port).
    [[gnu::always_inline]] uint8_t read(uint16_t address) const {
        if (address >= kCodeWindowStart && address < kDataWindowStart + kDataWindowSize) {
            if (address < kDataWindowStart) return code_[address - kCodeWindowStart];
            return data_[address - kDataWindowStart];
        }
        return ram_[address];
    }
    [[gnu::always_inline]] bool write(uint16_t address, uint8_t value) {
        if (address >= kCodeWindowStart && address < kDataWindowStart + kDataWindowSize) {
            if (address < kDataWindowStart)
                code_[address - kCodeWindowStart] = value;
            else
                data_[address - kDataWindowStart] = value;
            return false;
        }
        if ((address & 0xFF00) == 0xD500) [[unlikely]] {
            if (QZSPorts::isPort(address)) return ports_.write(address, value);
            selectIfRegister(address, value);
        }
        ram_[address] = value;
        return false;
    }
    [[gnu::always_inline]] uint8_t* mainRam() { return ram_.data(); }
    bool eventPending() const { return ports_.event() != QZSEvent::None; }

    uint8_t peek(uint16_t address) const override { return read(address); }
    void poke(uint16_t address, uint8_t value) override {
        if (QZSPorts::isPort(address)) {
            ram_[address] = value;
            return;
        }
        write(address, value);
    }

    QZSPorts& ports() { return ports_; }
    uint8_t codeBank() const { return ram_[kCodeBankRegister]; }
    uint8_t dataBank() const { return ram_[kDataBankRegister]; }
    // " in code bank N" (or data bank) for an address of a window that shows a bank, since the
    // address alone names one place in each bank; empty for main RAM.
    // The code bank an instruction at the address runs in; 0 outside the code window.
    uint8_t codeBankAt(uint16_t address) const {
        return address >= kCodeWindowStart && address < kDataWindowStart ? codeBank() : 0;
    }
    std::string bankOf(uint16_t address) const {
        if (address >= kCodeWindowStart && address < kDataWindowStart && codeBank() != 0)
            return " in code bank " + std::to_string(codeBank());
        if (address >= kDataWindowStart && address < kDataWindowStart + kDataWindowSize && dataBank() != 0)
            return " in data bank " + std::to_string(dataBank());
        return {};
    }

private:
    // Out of line, as a port write is: the machine's write stays small enough to inline.
    [[gnu::noinline]] void selectIfRegister(uint16_t address, uint8_t bank) {
        if (address == kCodeBankRegister)
            code_ = bank == 0 ? ram_.data() + kCodeWindowStart : bankMemory(codeBanks_, bank, kCodeWindowSize);
        else if (address == kDataBankRegister)
            data_ = bank == 0 ? ram_.data() + kDataWindowStart : bankMemory(dataBanks_, bank, kDataWindowSize);
    }
    static uint8_t* bankMemory(std::array<std::unique_ptr<uint8_t[]>, 256>& pool, uint8_t bank, size_t size) {
        if (!pool[bank]) pool[bank] = std::make_unique<uint8_t[]>(size);  // value-initialised: zeros
        return pool[bank].get();
    }

    std::array<uint8_t, 65536> ram_;
    uint8_t* code_;
    uint8_t* data_;
    std::array<std::unique_ptr<uint8_t[]>, 256> codeBanks_;
    std::array<std::unique_ptr<uint8_t[]>, 256> dataBanks_;
    QZSPorts ports_;
};
