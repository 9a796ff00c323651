// qza: the command-line front of the 6502 assembler. Reads the inputs as one text, finds the
// platform symbol files, optionally reads banking settings from a layout, assembles, and writes
// an Atari XEX, banked XEX or C64 PRG image and, on request, a listing.
//
// Everything it prints begins with "qza"; apart from the version line all output goes to
// standard error. Status 0 after a written image and after -h or -v, 1 after any error.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/Assembler.h"
#include "common/Files.h"
#include "common/Format.h"
#include "common/HugePageHeap.h"
#include "common/Utf.h"
#include "programs/qza/CommandLine.h"
#include "programs/qza/LayoutSettings.h"
#include "programs/qza/SymbolSearch.h"

namespace {

// The one assembler of the run, kept until the process ends (see run). Volatile: nothing reads
// the pointer again, so an optimiser would otherwise drop the store, and a leak checker would
// then find the assembler unreachable and fail the run.
QAAssembler* volatile keptAssembler = nullptr;

// The records qza makes from a line take a few tens of times the line's own text.
constexpr size_t kHeapBytesPerInputByte = 48;

// Written whole: a message may quote source text, NUL bytes included.
void printError(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stderr); }

// Whether every byte is below 0x80: such a text is valid UTF-8 as it stands, so the round trip
// through UTF-16 that checks other texts can be skipped. Eight bytes are tested at a time.
bool isAllAscii(std::string_view text) {
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        if (word & 0x8080808080808080ULL) return false;
    }
    for (; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
    return true;
}

// The inputs' sizes together (0 for one that cannot be examined: reading it will say why).
size_t totalInputBytes(const std::vector<std::string>& inputs) {
    size_t total = 0;
    for (const std::string& input : inputs)
        if (struct stat status {}; ::stat(input.c_str(), &status) == 0 && status.st_size > 0)
            total += static_cast<size_t>(status.st_size);
    return total;
}

// The input's text, or the reason it cannot be read.
QZResult<std::string> readSourceText(const std::string& path) {
    auto content = QZReadFile(path);
    if (!content) {
        // The helper's message names the path; keep only the system's reason.
        std::string reason = content.error().message;
        for (const char* verb : {"cannot open '", "cannot read '"}) {
            const std::string prefix = std::string(verb) + path + "': ";
            if (reason.rfind(prefix, 0) == 0) reason.erase(0, prefix.size());
        }
        return QZError{QZFileErrorDomain, content.error().code, reason};
    }
    if (!isAllAscii(*content) && QZUtf16ToUtf8(QZUtf8ToUtf16(*content)) != *content)
        return QZError{QZFileErrorDomain, 2, "the file is not valid UTF-8 text"};
    // No assembly text holds a NUL byte; one is a sign of a binary file given by mistake.
    if (const size_t nul = content->find('\0'); nul != std::string::npos) {
        const auto line = 1 + std::count(content->begin(), content->begin() + static_cast<long>(nul), '\n');
        return QZError{QZFileErrorDomain, 2, QZFormat("line %lu: NUL byte in the text", static_cast<uint64_t>(line))};
    }
    return content;
}

// The image runs from its first .org, or from the first main-memory byte when that .org placed
// none: ".org $0600 / buffer:" names addresses only, and running from there would run whatever
// memory holds.
uint16_t runAddressOf(const std::vector<QASegment>& segments) {
    if (segments.empty()) return 0x3400;
    if (!segments.front().data.empty()) return segments.front().origin;
    for (const QASegment& segment : segments)
        if (!segment.data.empty() && !segment.isCloaked && segment.bankNumber < 0) return segment.origin;
    return segments.front().origin;
}

int run(const std::vector<std::string>& arguments) {
    QzaOptions options;
    if (auto early = QzaCommandLine::parse(arguments, options)) {
        std::fputs(early->standardOutput.c_str(), stdout);
        printError(early->standardError);
        return early->status;
    }
    QZReserveHugePageHeap(QZExpectedHeapBytes(totalInputBytes(options.inputs), kHeapBytesPerInputByte));
    const std::string& firstInput = options.inputs.front();
    const std::string output = options.outputPath ? *options.outputPath : QzaCommandLine::defaultOutputPath(options);

    std::string source;
    // Each input's name and the lines it takes in the joined text, so that messages name it.
    std::vector<std::pair<std::string, uint32_t>> inputLines;
    for (const std::string& input : options.inputs) {
        auto text = readSourceText(input);
        if (!text) {
            printError(QZFormat("qza: cannot read '%s': %s\n", input, text.error().message));
            return 1;
        }
        // Each input ends with a line feed, which starts no line of its own (nor a line of the
        // listing); one that lacks it gets it.
        const bool ended = text->empty() || text->back() == '\n';
        // Only messages of several joined inputs need each input's lines.
        if (options.inputs.size() > 1)
            inputLines.emplace_back(input,
                                    static_cast<uint32_t>(std::count(text->begin(), text->end(), '\n') + (ended ? 0 : 1)));
        // The first input is taken over rather than copied.
        if (source.empty()) source = std::move(*text);
        else source += *text;
        if (!ended) source += '\n';
    }

    // The process ends soon after the image is written, so the assembler is never destroyed:
    // taking its one record per source line apart would only cost time. It stays reachable
    // from keptAssembler, so a leak checker knows it is kept on purpose.
    auto* made = new QAAssembler;
    keptAssembler = made;
    QAAssembler& assembler = *made;
    assembler.setVerbose(options.verbose);
    assembler.setBankedMode(options.banked);
    assembler.setIncludePaths(options.includePaths);
    if (inputLines.size() > 1) assembler.setInputFiles(std::move(inputLines));
    if (options.symbolsFile) {
        // A file or line qza cannot read would leave each name it should give undefined at
        // every use: said once, here.
        std::vector<std::string> problems;
        QAAssembler::loadSymbolsFromFile(*options.symbolsFile, &problems);
        if (!problems.empty()) {
            for (const std::string& problem : problems) printError(QZFormat("qza: error: %s\n", problem));
            return 1;
        }
        assembler.setSymbolsFile(*options.symbolsFile);
    } else {
        auto homes = QzaSymbolSearch::candidateHomes(QZEnvironmentValue("QZC_HOME"), QZHomeDirectory());
        if (auto home = QzaSymbolSearch::supportHome(homes))
            if (auto files = QzaSymbolSearch::symbolFiles(*home)) assembler.setSymbolsFiles(*files);
    }
    if (options.splitBank) {
        assembler.setHasSplitBanking(true);
        assembler.setDataWindowStart(options.dataWindowStart);
        assembler.setDataWindowEnd(options.dataWindowEnd);
    }
    bool banked = options.banked;
    if (options.layoutPath) {
        if (auto problem = QzaLayoutSettings::apply(*options.layoutPath, assembler, banked)) {
            printError(QZFormat("qza: cannot read layout '%s': %s\n", *options.layoutPath, *problem));
            return 1;
        }
    }
    for (const auto& [name, value] : options.definitions) assembler.defineSymbol(name, value);

    auto segments = assembler.assembleSource(source, firstInput);
    for (const std::string& warning : assembler.warnings()) printError(QZFormat("qza: warning: %s\n", warning));
    if (!segments) {
        for (const std::string& error : assembler.errors()) printError(QZFormat("qza: error: %s\n", error));
        return 1;
    }

    uint64_t totalBytes = 0;
    for (const QASegment& segment : *segments) totalBytes += segment.data.size();
    if (totalBytes == 0) {
        // An image without a byte would run straight into whatever memory holds.
        printError(QZFormat("qza: error: '%s' assembles to no byte: there is nothing to write\n", firstInput));
        return 1;
    }

    const uint16_t entryPoint = runAddressOf(*segments);
    bool written;
    if (options.writesPrg(output))
        written = assembler.writePRG(*segments, entryPoint, output);
    else if (banked)
        written = assembler.writeBankedXEX(*segments, entryPoint, output);
    else
        written = assembler.writeXEX(*segments, entryPoint, output);
    if (!written) {
        // A refused image has said why; only a file that could not be written is reported here.
        if (!assembler.imageRefused()) printError(QZFormat("qza: error: cannot write '%s'\n", output));
        return 1;
    }
    if (options.listingPath && QZWriteFileAtomically(*options.listingPath, assembler.generateListing())) {
        printError(QZFormat("qza: error: cannot write '%s'\n", *options.listingPath));
        return 1;
    }

    printError(QZFormat("qza: assembled '%s' -> '%s' (%lu bytes, %lu segment%s)\n", firstInput, output, totalBytes,
                        uint64_t(segments->size()), segments->size() == 1 ? "" : "s"));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& failure) {
        // An internal fault must still end with a message and status 1, never a crash.
        printError(QZFormat("qza: error: internal: %s\n", failure.what()));
        return 1;
    }
}
