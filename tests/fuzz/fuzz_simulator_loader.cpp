// The simulator's XEX loader over any bytes, and a short run of whatever it loads on both
// machines: the instruction budget bounds each run, and console output stays in memory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "qzs/Simulator.h"
#include "qzs/XexImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    auto segments = QZSXexImage::parse(bytes, "fuzz.xex");
    if (!segments) return 0;
    for (QZSMachineKind machine : {QZSMachineKind::Flat, QZSMachineKind::Qz}) {
        QZSRunOptions options;
        options.machine = machine;
        options.instructionBudget = 20000;
        QZSSimulator::run(*segments, options);
    }
    return 0;
}
