// QZSCommandLine: the options of the qzs program.
//
//   qzs [-m qz] [-c] [-l N] -d image.xex
//
// -m selects the machine ("qz" for the banked qz machine; "flat", the default, for 64 KB of
// plain RAM), -c prints the cycle count at the end, -l sets the instruction budget, -d names the
// image (a lone argument that is not an option is taken as the image too).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/Error.h"
#include "qzs/Simulator.h"

struct QZSCommandLine {
    static constexpr const char* kUsage = "Usage: qzs [-m qz] [-c] [-l N] -d image.xex";

    QZSRunOptions options;
    std::string imagePath;
    bool printCycles = false;

    // The parsed options, or an error whose message is ready to print after "qzs: ".
    static QZResult<QZSCommandLine> parse(const std::vector<std::string>& arguments);
};
