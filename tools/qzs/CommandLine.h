// QZSCommandLine: the options of the qzs program.
//
//   qzs [-m qz] [-s on|off] [-c] [-l N] -d image.xex
//   qzs -h
//
// -m selects the machine ("qz" for the banked qz machine; "flat", the default, for 64 KB of
// plain RAM), -s turns the stack-page check on or off (on by default on the qz machine, off on
// the flat one), -c prints the cycle count at the end, -l sets the instruction budget, -d names
// the image (a lone argument that is not an option is taken as the image too); -h (or --help)
// prints the usage and runs nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/Error.h"
#include "qzs/Simulator.h"

struct QZSCommandLine {
    static constexpr const char* kUsage = "Usage: qzs [-m qz] [-s on|off] [-c] [-l N] -d image.xex\n"
        "  -m qz|flat  the banked qz machine, or 64 KB of plain RAM (the default)\n"
        "  -s on|off   stop a push or pull that would wrap S around the stack page\n"
        "              (default: on for -m qz, off for the flat machine)\n"
        "  -c          print the cycle count on standard error at the end\n"
        "  -l N        stop the run as an error after N instructions\n"
        "              (default: 500000000, a few seconds of the host's time)\n"
        "  -h          print this usage";

    QZSRunOptions options;
    std::string imagePath;
    bool printCycles = false;
    bool showUsage = false;

    // The parsed options, or an error whose message is ready to print after "qzs: ".
    static QZResult<QZSCommandLine> parse(const std::vector<std::string>& arguments);
};
