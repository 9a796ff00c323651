// The qza command line: options, inputs and the messages for wrong command lines.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct QzaOptions {
    bool verbose = false;
    bool banked = false;
    bool splitBank = false;
    uint16_t dataWindowStart = 0;
    uint16_t dataWindowEnd = 0;
    std::optional<std::string> layoutPath;
    std::optional<std::string> format;  // as given to -f
    std::optional<std::string> symbolsFile;
    std::optional<std::string> outputPath;
    std::optional<std::string> listingPath;
    std::vector<std::string> includePaths;
    std::map<std::string, std::string> definitions;  // a later -D of a name replaces an earlier one
    std::vector<std::string> inputs;

    // -f prg, or without -f an output path whose extension is "prg" in any case.
    bool writesPrg(const std::string& output) const;
};

// How the command line ends the program before any input is read.
struct QzaEarlyExit {
    int status = 0;
    std::string standardOutput;
    std::string standardError;
};

class QzaCommandLine {
public:
    static constexpr const char* kVersion = "0.12";

    // The options, or the early exit for -h, -v, a wrong option or no input file.
    static std::optional<QzaEarlyExit> parse(const std::vector<std::string>& arguments, QzaOptions& options);

    static const std::string& usageText();

    // The output path when -o is not given: the first input with the extension "xex", or "prg"
    // when -f chose PRG.
    static std::string defaultOutputPath(const QzaOptions& options);
};
