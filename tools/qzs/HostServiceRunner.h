// QZSHostServiceRunner: performs the float and double routines of the runtime for a program
// that asked for them through the service port. The images on the staging area are decoded to
// host doubles, computed on, and encoded back in the target's formats.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "qzs/Bus.h"
#include "qzs/Registers.h"

class QZSHostServiceRunner {
public:
    // Performs service `number`; an error text when there is no such service.
    static std::optional<std::string> perform(uint8_t number, QZSBus& bus, QZSRegisters& regs);
    // The routine name of a service number, or nullptr.
    static const char* name(uint8_t number);
};
