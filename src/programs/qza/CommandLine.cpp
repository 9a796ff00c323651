/*
 * Turns the argument list of qza into a QzaOptions and answers questions about the output that
 * follow from it. The parser goes through the arguments once, from left to right, and stores each
 * option as it is met, so an early exit can leave the options partly filled. An early exit carries
 * a status and two texts; no value means that parsing succeeded and at least one input is present,
 * which the default output path relies on. The format is checked without regard to case but stored
 * as typed, so its readers lowercase it again.
 */
#include "programs/qza/CommandLine.h"

#include <algorithm>
#include <cctype>

#include "common/Format.h"
#include "common/Paths.h"

namespace {

// The lambda takes an unsigned char because std::tolower is undefined for negative values, which a
// plain char above 0x7F may have.
std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// One data-window bound: an optional "$", "0x" or "0X", then hexadecimal digits only.
std::optional<uint16_t> parseHexBound(std::string& text) {
    // The prefix is removed from the caller's own string, so an error message that quotes it
    // afterwards shows "60G0" for "$60G0".
    if (text.rfind("$", 0) == 0)
        text.erase(0, 1);
    else if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0)
        text.erase(0, 2);
    // The test for empty is needed beside all_of, which is true for no characters: a lone "$" must
    // not read as 0.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c); }))
        return std::nullopt;
    uint64_t value = 0;
    // Each digit shifts the value by four bits: "1F" gives 1, then 16 + 15 = 31. The mask keeps
    // the low 16 bits, so of a longer number only the last four digits count.
    for (char c : text) value = (value << 4 | uint64_t(std::isdigit(uint8_t(c)) ? c - '0' : std::tolower(c) - 'a' + 10)) & 0xFFFF;
    return uint16_t(value);
}

QzaEarlyExit failure(std::string message) { return {1, "", std::move(message)}; }

}  // namespace

// An explicit format wins over the extension: with -f xex, even "game.prg" is written as XEX.
bool QzaOptions::writesPrg(const std::string& output) const {
    if (format) return lowercased(*format) == "prg";
    return lowercased(QZPathExtension(output)) == "prg";
}

const std::string& QzaCommandLine::usageText() {
    static const std::string text =
        "qza — 6502 assembler\n"
        "Usage: qza [options] <input.asm ...>\n"
        "Options:\n"
        "  -D name[=value]  Define a symbol\n"
        "  -f <which>       Output format: xex (default), prg\n"
        "  -I path          Add include search path\n"
        "  -o path          Output file (default: input stem + .xex)\n"
        "  -l path          Output listing file\n"
        "  -b               Enable banked output mode (for qzc bank-switched targets)\n"
        "  --split-bank     qz Option B: segments at $6000-$7FFF get $83-only preloads,\n"
        "                   segments at $4000-$5FFF get $82-only preloads. Requires -b.\n"
        "  --data-window START:END  Data-window bounds for --split-bank (hex, e.g. $6000:$7FFF).\n"
        "  -L <layout.lnk>  Read banking windows + bank registers from a layout file\n"
        "                   (the same .lnk the qzc driver uses). Enables banked output\n"
        "                   when the layout declares a [banking] section.\n"
        "  -s path          Load platform symbol file (.sym)\n"
        "  -v, --version    Print version\n"
        "  -V               Verbose (show all warnings)\n"
        "  -h               Show this help\n"
        "\n"
        "The output format is auto-detected from the -o extension (.prg = PRG,\n"
        "anything else = XEX), or set explicitly with -f.\n";
    return text;
}

// Needs at least one input, since front() on an empty list is undefined; only the first input
// gives the name. With no output name to look at, only -f can choose prg here.
std::string QzaCommandLine::defaultOutputPath(const QzaOptions& options) {
    const bool prg = options.format && lowercased(*options.format) == "prg";
    return QZPathAppendingExtension(QZPathDeletingExtension(options.inputs.front()), prg ? "prg" : "xex");
}

std::optional<QzaEarlyExit> QzaCommandLine::parse(const std::vector<std::string>& arguments, QzaOptions& options) {
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A following argument counts as a value whatever it looks like: "-o -b" names the output
        // "-b" and does not turn banking on.
        const bool hasValue = i + 1 < arguments.size();
        // Moves the loop's index past the value, so that the value is not parsed as an argument
        // itself. A repeated option overwrites the earlier value.
        auto takeValue = [&](std::optional<std::string>& into) {
            if (!hasValue) return false;
            into = arguments[++i];
            return true;
        };
        auto unknown = [&] { return failure(QZFormat("qza: unknown option '%s'\n", argument)); };
        // An option written last without its value is a known option, only incomplete.
        auto missingValue = [&] {
            return failure(QZFormat("qza: option '%s' needs a value (qza -h lists them)\n", argument));
        };

        // Takes effect where it is met: a bad option before it fails first, while one after it is
        // never looked at.
        if (argument == "-h") return QzaEarlyExit{0, "", usageText()};
        if (argument == "-v" || argument == "--version") return QzaEarlyExit{0, QZFormat("qza %s\n", kVersion), ""};
        if (argument == "-V") {
            options.verbose = true;
        } else if (argument == "-b") {
            options.banked = true;
        } else if (argument == "--split-bank") {
            options.splitBank = true;
        } else if (argument == "--data-window") {
            if (!hasValue) return missingValue();
            const std::string& value = arguments[++i];
            const size_t colon = value.find(':');
            // Exactly one colon is allowed, so "6000:7FFF:8000" fails here and not as a bad
            // number.
            if (colon == std::string::npos || value.find(':', colon + 1) != std::string::npos)
                return failure("qza: --data-window expects START:END\n");
            std::string start = value.substr(0, colon), end = value.substr(colon + 1);
            auto startValue = parseHexBound(start);
            if (!startValue) return failure(QZFormat("qza: --data-window bad hex '%s'\n", start));
            auto endValue = parseHexBound(end);
            if (!endValue) return failure(QZFormat("qza: --data-window bad hex '%s'\n", end));
            // Stored only once both bounds have parsed, so a bad end leaves the earlier window as
            // it was.
            options.dataWindowStart = *startValue;
            options.dataWindowEnd = *endValue;
        } else if (argument == "-L") {
            if (!takeValue(options.layoutPath)) return missingValue();
        } else if (argument == "-f") {
            if (!takeValue(options.format)) return missingValue();
            // Any other word would be written as an XEX under a name that says otherwise.
            if (const std::string which = lowercased(*options.format); which != "xex" && which != "prg")
                return failure(QZFormat("qza: unknown output format '%s' (-f takes xex or prg)\n", *options.format));
        } else if (argument == "-s") {
            if (!takeValue(options.symbolsFile)) return missingValue();
        } else if (argument == "-o") {
            if (!takeValue(options.outputPath)) return missingValue();
        } else if (argument == "-l") {
            if (!takeValue(options.listingPath)) return missingValue();
        } else if (argument == "-I") {
            if (!hasValue) return missingValue();
            options.includePaths.push_back(arguments[++i]);
        } else if (argument.rfind("-D", 0) == 0) {
            // Takes both "-DNAME=1" and "-D NAME=1"; the other options with values accept only the
            // separate form.
            std::string definition = argument.substr(2);
            if (argument == "-D" && hasValue) definition = arguments[++i];
            const size_t equals = definition.find('=');
            std::string name = definition.substr(0, equals);
            // Only the first equals sign splits: "A=B=C" defines A as "B=C", "A=" gives an empty
            // value and "A" alone gives "1".
            std::string value = equals == std::string::npos ? std::string("1") : definition.substr(equals + 1);
            // The last definition of a name wins.
            options.definitions.insert_or_assign(std::move(name), std::move(value));
        } else if (!argument.empty() && argument[0] == '-') {
            return unknown();
        } else {
            options.inputs.push_back(argument);
        }
    }
    // Checked after the loop, because inputs may stand anywhere among the options.
    if (options.inputs.empty()) {
        std::string message = "qza: no input files\n";
        message += usageText();
        return failure(std::move(message));
    }
    return std::nullopt;
}
