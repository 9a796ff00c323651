// QZSBus: byte access to a machine's address space for the slow paths (the image loader and the
// host services). The CPU never goes through it: it is templated on the concrete machine and
// calls its inline read/write directly, so the hot loop has no virtual dispatch.
#pragma once

#include <cstdint>

class QZSBus {
public:
    virtual ~QZSBus() = default;
    // What the CPU would read at the address (through the bank windows).
    virtual uint8_t peek(uint16_t address) const = 0;
    // Stores a byte through the bank windows without triggering any port: the loader uses it
    // to place segments, the host services to write results.
    virtual void poke(uint16_t address, uint8_t value) = 0;
};
