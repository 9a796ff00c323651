// Emulated 6502 cycles per second of the qzs interpreter on long-running loops.
//   bench_qzs                      the qz loop on the flat and the banked machine
//   bench_qzs --nmos [N]           the NMOS loop on the flat machine, the one sim65 runs too, for
//                                  N instructions (300 million; fewer for callgrind)
//   bench_qzs --sim65-image LOOP FILE   writes an NMOS loop as an image for sim65 (sim65.sh)
//   bench_qzs --xex LOOP FILE           the same loop as an image for the qzs program
// The NMOS loops (LOOP) are "call", the NMOS loop below; "branch", nested DEY/BNE, DEX/BNE and
// DEC zp/BNE loops, where the interpreter's cost per instruction is nearly all there is; and
// "rmw", loads and stores through (zp),Y pointers, ADC and zero-page INC, ROL, LSR and DEC.
// The qz loop mixes what generated code does most: indexed loads and stores, arithmetic,
// (zp),Y, a pushed argument, JSR into a PSH frame with stack-relative accesses, PLL/RTS, and a
// taken branch. The NMOS loop is the same loop in plain 6502 instructions (the argument read
// through TSX and an indexed load, dropped with PLA), so that another 6502 simulator can run
// it. Neither loop ends; the instruction budget stops them.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qzs/BankedMachine.h"
#include "qzs/Cpu.h"
#include "qzs/FlatMachine.h"

namespace {

struct LoopProgram {
    uint16_t origin;
    std::vector<uint8_t> loop;
    uint16_t calleeAt;
    std::vector<uint8_t> callee;
};

const LoopProgram kQzLoop = {
    0x2000,
    {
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
    },
    0x2020,
    {
        0x32, 0x02,  // $2020 PSH #2
        0xB2, 0x0C,  //       LDA +12,SP
        0x92, 0x07,  //       STA +7,SP
        0x72, 0x08,  //       ADC +8,SP
        0x62, 0x02,  //       PLL #2
        0x60,        //       RTS
    },
};

const LoopProgram kNmosLoop = {
    0x0200,
    {
        0xA2, 0x00,        // $0200 LDX #0
        0xBD, 0x00, 0x30,  // $0202 LDA $3000,X
        0x18,              //       CLC
        0x69, 0x01,        //       ADC #1
        0x9D, 0x00, 0x31,  //       STA $3100,X
        0xB1, 0x80,        //       LDA ($80),Y
        0x48,              //       PHA
        0x20, 0x20, 0x02,  //       JSR $0220
        0x68,              //       PLA
        0xE8,              //       INX
        0xD0, 0xED,        //       BNE $0202
        0x4C, 0x00, 0x02,  //       JMP $0200
    },
    0x0220,
    {
        0xBA,              // $0220 TSX
        0xBD, 0x03, 0x01,  //       LDA $0103,X
        0x9D, 0x00, 0x32,  //       STA $3200,X
        0x7D, 0x00, 0x30,  //       ADC $3000,X
        0x60,              //       RTS
    },
};

const LoopProgram kBranchLoop = {
    0x0200,
    {
        0xA2, 0x00,        // $0200 LDX #0
        0xA0, 0x00,        // $0202 LDY #0
        0x88,              // $0204 DEY
        0xD0, 0xFD,        //       BNE $0204
        0xCA,              //       DEX
        0xD0, 0xF8,        //       BNE $0202
        0xC6, 0x90,        //       DEC $90
        0xD0, 0xF4,        //       BNE $0202
        0x4C, 0x00, 0x02,  //       JMP $0200
    },
    0x0211,
    {},
};

// Sets its own pointers first, so that both simulators meet the same page crossings.
const LoopProgram kRmwLoop = {
    0x0200,
    {
        0xA9, 0x00, 0x85, 0x90,  // $0200 ($90) = $7000
        0xA9, 0x70, 0x85, 0x91,  //
        0xA9, 0x00, 0x85, 0x92,  //       ($92) = $7400
        0xA9, 0x74, 0x85, 0x93,  //
        0xA0, 0x00,              // $0210 LDY #0
        0xB1, 0x90,              // $0212 LDA ($90),Y
        0x65, 0x94,              //       ADC $94
        0x91, 0x92,              //       STA ($92),Y
        0xE6, 0x94,              //       INC $94
        0x26, 0x95,              //       ROL $95
        0x46, 0x96,              //       LSR $96
        0xC6, 0x97,              //       DEC $97
        0xC8,                    //       INY
        0xD0, 0xEF,              //       BNE $0212
        0x4C, 0x10, 0x02,        //       JMP $0210
    },
    0x0226,
    {},
};

const LoopProgram* nmosLoopNamed(const std::string& name) {
    if (name == "call") return &kNmosLoop;
    if (name == "branch") return &kBranchLoop;
    if (name == "rmw") return &kRmwLoop;
    return nullptr;
}

// The program as one block of bytes from its origin to the callee's end.
std::vector<uint8_t> flatten(const LoopProgram& program) {
    std::vector<uint8_t> bytes(program.calleeAt - program.origin + program.callee.size(), 0);
    std::memcpy(bytes.data(), program.loop.data(), program.loop.size());
    std::memcpy(bytes.data() + (program.calleeAt - program.origin), program.callee.data(), program.callee.size());
    return bytes;
}

template <class Machine>
void measure(const char* name, const LoopProgram& program, uint64_t instructions) {
    auto machine = std::make_unique<Machine>();
    const std::vector<uint8_t> bytes = flatten(program);
    for (size_t k = 0; k < bytes.size(); ++k) machine->poke(static_cast<uint16_t>(program.origin + k), bytes[k]);
    machine->poke(0x80, 0x00);
    machine->poke(0x81, 0x70);  // inside the code window on the banked machine
    QZSCpu<Machine> cpu(*machine);
    cpu.regs.pc = program.origin;
    auto start = std::chrono::steady_clock::now();
    cpu.run(instructions);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("qzs %-6s %12llu cycles in %.3f s: %.0f million emulated cycles per second\n", name,
           static_cast<unsigned long long>(cpu.cycles), seconds, cpu.cycles / seconds / 1e6);
}

// sim65's image: "sim65", version 2, the processor (0: the NMOS 6502), the zero-page address
// of its C stack pointer (unused here), then the load and reset addresses, low byte first.
std::vector<uint8_t> sim65Image(const LoopProgram& program) {
    const std::vector<uint8_t> bytes = flatten(program);
    const uint8_t lo = program.origin & 0xFF, hi = program.origin >> 8;
    std::vector<uint8_t> image = {'s', 'i', 'm', '6', '5', 2, 0, 0x82, lo, hi, lo, hi};
    image.insert(image.end(), bytes.begin(), bytes.end());
    return image;
}

// A XEX image: the $FFFF mark, the program's one segment, then RUNAD ($02E0) pointing at it.
std::vector<uint8_t> xexImage(const LoopProgram& program) {
    const std::vector<uint8_t> bytes = flatten(program);
    const uint16_t end = static_cast<uint16_t>(program.origin + bytes.size() - 1);
    auto word = [](std::vector<uint8_t>& out, uint16_t value) {
        out.push_back(static_cast<uint8_t>(value));
        out.push_back(static_cast<uint8_t>(value >> 8));
    };
    std::vector<uint8_t> image;
    word(image, 0xFFFF);
    word(image, program.origin);
    word(image, end);
    image.insert(image.end(), bytes.begin(), bytes.end());
    word(image, 0x02E0);
    word(image, 0x02E1);
    word(image, program.origin);
    return image;
}

bool writeImage(const char* path, const std::vector<uint8_t>& image) {
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    const bool written = std::fwrite(image.data(), 1, image.size(), file) == image.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    constexpr uint64_t kInstructions = 300'000'000;
    const std::string mode = argc > 1 ? argv[1] : "";
    if ((mode == "--sim65-image" || mode == "--xex") && argc == 4) {
        const LoopProgram* program = nmosLoopNamed(argv[2]);
        if (!program) {
            std::fprintf(stderr, "bench_qzs: no loop '%s' (call, branch or rmw)\n", argv[2]);
            return 2;
        }
        if (writeImage(argv[3], mode == "--xex" ? xexImage(*program) : sim65Image(*program))) return 0;
        std::fprintf(stderr, "bench_qzs: cannot write %s\n", argv[3]);
        return 1;
    }
    if (mode == "--nmos" && argc <= 3) {
        measure<QZSFlatMachine>("nmos", kNmosLoop, argc == 3 ? std::strtoull(argv[2], nullptr, 10) : kInstructions);
        return 0;
    }
    if (argc != 1) {
        std::fprintf(stderr, "usage: bench_qzs [--nmos [N] | --sim65-image LOOP FILE | --xex LOOP FILE]\n");
        return 2;
    }
    measure<QZSFlatMachine>("flat", kQzLoop, kInstructions);
    measure<QZSBankedMachine>("qz", kQzLoop, kInstructions);
    return 0;
}
