// qa_assemble_file: the benchmark's command-line driver.
//   qa_assemble_file --generate <lines> <qz-source> <star-origin-source>
//   qa_assemble_file --every-mode <lines> <qz-source>   the every-addressing-mode program
//   qa_assemble_file <source> <output>    assembles and writes the segments back to back
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "GeneratedSource.h"
#include "assembler/Assembler.h"
#include "common/Files.h"
#include "common/HugePageHeap.h"

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--generate") {
        const size_t lines = std::strtoul(argv[2], nullptr, 10);
        if (QZWriteFileAtomically(argv[3], generateBenchSource(lines, BenchDialect::Qz)) ||
            QZWriteFileAtomically(argv[4], generateBenchSource(lines, BenchDialect::StarOrigin))) {
            std::fprintf(stderr, "qa_assemble_file: cannot write the sources\n");
            return 1;
        }
        return 0;
    }
    if (argc == 4 && std::string(argv[1]) == "--every-mode") {
        const size_t lines = std::strtoul(argv[2], nullptr, 10);
        if (QZWriteFileAtomically(argv[3], generateEveryModeSource(lines))) {
            std::fprintf(stderr, "qa_assemble_file: cannot write the source\n");
            return 1;
        }
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: qa_assemble_file --generate N ours.s theirs.s | qa_assemble_file in.s out.bin\n");
        return 2;
    }
    std::error_code unknownSize;
    const auto inputBytes = std::filesystem::file_size(argv[1], unknownSize);
    QZReserveHugePageHeap(QZExpectedHeapBytes(unknownSize ? 0 : static_cast<size_t>(inputBytes), 48));  // as qza reserves
    auto text = QZReadFile(argv[1]);
    if (!text.ok()) {
        std::fprintf(stderr, "qa_assemble_file: %s\n", text.error().message.c_str());
        return 1;
    }
    // The process ends right after writing the image, so the assembler is never destroyed:
    // freeing a record per source line would time the allocator, not the assembly.
    QAAssembler& assembler = *new QAAssembler;
    auto segments = assembler.assembleSource(*text, argv[1]);
    if (!segments) {
        for (const auto& e : assembler.errors()) std::fprintf(stderr, "qa_assemble_file: error: %s\n", e.c_str());
        return 1;
    }
    std::string image;
    for (const auto& s : *segments) image.append(s.data.begin(), s.data.end());
    if (QZWriteFileAtomically(argv[2], image)) return 1;
    return 0;
}
