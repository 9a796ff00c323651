/*
 * Turns the arguments of qzs into a QZSCommandLine in one pass from left to right, and the first
 * mistake ends it with an error. A repeated option overwrites the earlier value, but a second
 * image is refused. Whether there is an image at all is checked only after the loop, so it may
 * stand anywhere among the options.
 */
#include "qzs/CommandLine.h"

#include <cerrno>
#include <cstdlib>

#include "common/Format.h"

namespace {

static_assert(QZSRunOptions::kDefaultInstructionBudget == 500'000'000, "the usage text states the default budget");

QZError usageError(std::string message) { return QZError{"QZSCommandLine", 1, std::move(message)}; }

std::optional<uint64_t> parseCount(const std::string& text) {
    // strtoull would accept leading blanks and a sign, and would turn "-1" into a huge count, so
    // only digits get through.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    // strtoull leaves errno alone on success, so an old ERANGE would reject a good number.
    errno = 0;
    unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value == 0) return std::nullopt;
    return static_cast<uint64_t>(value);
}

}  // namespace

QZResult<QZSCommandLine> QZSCommandLine::parse(const std::vector<std::string>& arguments) {
    QZSCommandLine line;
    for (size_t k = 0; k < arguments.size(); ++k) {
        const std::string& argument = arguments[k];
        // Moves k onto the operand, so the loop's own step goes past it: for "-m qz" at 0, k
        // becomes 1 and the loop goes on at 2. The operand may itself begin with a dash.
        auto value = [&]() -> std::optional<std::string> {
            if (k + 1 >= arguments.size()) return std::nullopt;
            return arguments[++k];
        };
        if (argument == "-h" || argument == "--help") {
            // Asking for the usage is no mistake: it goes to standard output and ends the run.
            line.showUsage = true;
            // Returning here skips the image check, so -h works alone; mistakes before it are
            // still reported.
            return line;
        } else if (argument == "-c") {
            line.printCycles = true;
        } else if (argument == "-m" || argument == "-s" || argument == "-l" || argument == "-d") {
            auto operand = value();
            if (!operand) return usageError(QZFormat("option '%s' needs a value", argument));
            if (argument == "-m") {
                if (*operand == "qz")
                    line.options.machine = QZSMachineKind::Qz;
                else if (*operand == "flat")
                    line.options.machine = QZSMachineKind::Flat;
                else
                    return usageError(QZFormat("unknown machine '%s' (use 'qz' or 'flat')", *operand));
            } else if (argument == "-s") {
                if (*operand != "on" && *operand != "off")
                    return usageError(QZFormat("bad stack check '%s' (use 'on' or 'off')", *operand));
                line.options.stackCheck = *operand == "on";
            } else if (argument == "-l") {
                auto count = parseCount(*operand);
                if (!count) return usageError(QZFormat("bad instruction budget '%s'", *operand));
                line.options.instructionBudget = *count;
            } else if (!line.imagePath.empty()) {
                return usageError(QZFormat("more than one image: '%s'", *operand));
            } else {
                line.imagePath = *operand;
            }
        } else if (!argument.empty() && argument[0] == '-') {
            // An image whose name begins with a dash must therefore be given with -d.
            return usageError(QZFormat("unknown option '%s'", argument));
        } else if (line.imagePath.empty()) {
            line.imagePath = argument;
        } else {
            return usageError(QZFormat("more than one image: '%s'", argument));
        }
    }
    // An empty image name also ends here.
    if (line.imagePath.empty()) return usageError("no image (-d image.xex)");
    return line;
}
