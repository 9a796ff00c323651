// QZSFlatMachine: 64 KB of RAM and no ROM; only the host ports are decoded. Reads are a plain
// array index and writes test one address range, which keeps the CPU loop tight.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "qzs/Bus.h"
#include "qzs/Ports.h"

class QZSFlatMachine final : public QZSBus {
public:
    QZSFlatMachine() { ram_.fill(0); }

    // Inlined into every load and store of the CPU loop (see Cpu.h). A write returns true when
    // it raised an event (a write to the exit or the service port).
    [[gnu::always_inline]] uint8_t read(uint16_t address) const { return ram_[address]; }
    [[gnu::always_inline]] bool write(uint16_t address, uint8_t value) {
        if (QZSPorts::isPort(address)) [[unlikely]]
            return ports_.write(address, value);
        ram_[address] = value;
        return false;
    }
    // Zero page and the stack page are never windowed: the CPU reaches them directly.
    [[gnu::always_inline]] uint8_t* mainRam() { return ram_.data(); }
    bool eventPending() const { return ports_.event() != QZSEvent::None; }

    uint8_t peek(uint16_t address) const override { return ram_[address]; }
    void poke(uint16_t address, uint8_t value) override { ram_[address] = value; }

    QZSPorts& ports() { return ports_; }
    // Every address is main RAM: nothing to add to it.
    std::string bankOf(uint16_t) const { return {}; }
    uint8_t codeBankAt(uint16_t) const { return 0; }

private:
    std::array<uint8_t, 65536> ram_;
    QZSPorts ports_;
};
