// Emulated 6502 cycles per second of the qzs interpreter on a long-running loop, for the flat
// and the banked machine. The loop mixes what generated code does most: indexed loads and
// stores, arithmetic, (zp),Y, a pushed argument, JSR into a PSH frame with stack-relative
// accesses, PLL/RTS, and a taken branch. It never ends; the instruction budget stops it.
#include <chrono>
#include <cstdio>
#include <vector>

#include "qzs/BankedMachine.h"
#include "qzs/Cpu.h"
#include "qzs/FlatMachine.h"

namespace {

const std::vector<uint8_t> kLoop = {
    0xA2, 0x00,        // $2000 LDX #0
    0xBD, 0x00, 0x30,  // $2002 LDA $3000,X
    0x18,              //       CLC
    0x69, 0x01,        //       ADC #1
    0x9D, 0x00, 0x31,  //       STA $3100,X
    0xB1, 0x80,        //       LDA ($80),Y
    0x48,              //       PHA
    0x20, 0x20, 0x20,  //       JSR $2020
    0x22, 0x01,        //       ADD SP, #1
    0xE8,              //       INX
    0xD0, 0xEC,        //       BNE $2002
    0x4C, 0x00, 0x20,  //       JMP $2000
};
const std::vector<uint8_t> kCallee = {
    0x32, 0x02,  // $2020 PSH #2
    0xB2, 0x0C,  //       LDA +12,SP
    0x92, 0x07,  //       STA +7,SP
    0x72, 0x08,  //       ADC +8,SP
    0x62, 0x02,  //       PLL #2
    0x60,        //       RTS
};

template <class Machine>
void measure(const char* name, uint64_t instructions) {
    auto machine = std::make_unique<Machine>();
    for (size_t k = 0; k < kLoop.size(); ++k) machine->poke(static_cast<uint16_t>(0x2000 + k), kLoop[k]);
    for (size_t k = 0; k < kCallee.size(); ++k) machine->poke(static_cast<uint16_t>(0x2020 + k), kCallee[k]);
    machine->poke(0x80, 0x00);
    machine->poke(0x81, 0x70);  // inside the code window on the banked machine
    QZSCpu<Machine> cpu(*machine);
    cpu.regs.pc = 0x2000;
    auto start = std::chrono::steady_clock::now();
    cpu.run(instructions);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("qzs %-6s %12llu cycles in %.3f s: %.0f million emulated cycles per second\n", name,
           static_cast<unsigned long long>(cpu.cycles), seconds, cpu.cycles / seconds / 1e6);
}

}  // namespace

int main() {
    constexpr uint64_t kInstructions = 300'000'000;
    measure<QZSFlatMachine>("flat", kInstructions);
    measure<QZSBankedMachine>("qz", kInstructions);
    return 0;
}
