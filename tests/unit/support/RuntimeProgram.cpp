/*
 * Puts 6502 assembly text together from string constants and tree files, has it assembled and
 * simulated in child processes, and returns exit statuses, output and error text in a RuntimeRun.
 * The text builders work purely on strings; the run functions meet in assembleAndRunFile, which
 * assembles first and simulates when that succeeded. Intermediate files live in a ScratchDir that
 * is removed when the run function returns, so whatever a test needs is copied into the result
 * before then. Tool, layout and support paths are relative, so the working directory must be the
 * tree root.
 */
#include "RuntimeProgram.h"
#include "programs/corpus_sweep/WeakTable.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <vector>

#include "common/ChildProcess.h"
#include "common/Files.h"
#include "common/Format.h"
#include "common/Paths.h"
#include "target/LinkerScriptParser.h"
#include "target/MemoryModel.h"

const char* const kCorpusHeapConfig =
    "heap_bank_first = $01\nheap_bank_last  = $10\nregC_heap_bank_first = $00\nregC_heap_bank_last  = $00\n"
    "heap_low  = $A000\nheap_end  = $D000\nregC_heap_low = $0000\nregC_heap_end = $0000\n"
    "heap_total_bytes    = $0000\nheap_total_bytes_b2 = $03\nheap_total_bytes_b3 = $00\n";

// qzt_hex prints the high digit through a JSR, then falls through into qzt_digit for the low one,
// so the two must stay adjacent. In qzt_digit the carry left by CMP is part of the sum: for $0C it
// is set, so ADC #$06 gives $13 and clears it, and ADC #$30 gives $43, "C". For $03 the carry is
// clear and the result is $33, "3".
const char* const kPrintHelpers = R"(
qzt_hex:
    PHA
    LSR A
    LSR A
    LSR A
    LSR A
    JSR qzt_digit
    PLA
    AND #$0F
qzt_digit:
    CMP #$0A
    BCC .decimal
    ADC #$06
.decimal:
    ADC #$30
    STA $D5F0
    RTS
qzt_newline:
    LDA #$0A
    STA $D5F0
    RTS
qzt_space:
    LDA #$20
    STA $D5F0
    RTS
qzt_pointer:
    STA $C4
    STX $C5
    STY $C6
    TYA
    JSR qzt_hex
    LDA #$3A
    STA $D5F0
    LDA $C5
    JSR qzt_hex
    LDA $C4
    JSR qzt_hex
    JSR qzt_space
    LDA $C4
    LDX $C5
    LDY $C6
    RTS
)";

// The new block's pointer arrives in A/X/Y and is parked in $90-$92, because filling the
// descriptor needs A and Y. It is loaded back just before the RTS, so the caller gets it in the
// same registers.
std::string classAllocationRoutine(const std::string& className, bool withDealloc) {
    // Both variants must leave A at zero, since the shared tail stores A into __bank_data_reg to
    // put the data bank back. The three descriptor bytes go in the order bank, low, high.
    std::string descriptor =
        withDealloc ? QZFormat("    LDY #qzc_desc_off\n    LDA #__dbank_%s$dealloc\n    STA ($98),Y\n    INY\n"
                               "    LDA #<_%s$dealloc\n    STA ($98),Y\n    INY\n    LDA #>_%s$dealloc\n"
                               "    STA ($98),Y\n    LDA #$00\n",
                               className, className, className)
                    : "    LDA #$00\n    LDY #qzc_desc_off\n    STA ($98),Y\n    INY\n    STA ($98),Y\n    INY\n"
                      "    STA ($98),Y\n";
    // The object's bank has to be selected before the descriptor is written, as ($98),Y carries
    // just a 16-bit address.
    return QZFormat("__qzc_new_%s:\n    JSR _heap_alloc_object\n    STA $90\n    STX $91\n    STY $92\n"
                    "    STY __bank_data_reg\n    LDA $90\n    STA $98\n    LDA $91\n    STA $99\n",
                    className) +
           descriptor + "    STA __bank_data_reg\n    LDA $90\n    LDX $91\n    LDY $92\n    RTS\n";
}

namespace {

// The search resumes behind the inserted text, so a replacement that contains `from` is not
// expanded again. `from` must not be empty: an empty string matches at every position and the loop
// would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Owns one temporary directory for the length of a run. It is passed by reference, because a
// copy's destructor would remove the directory while the original still uses it.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = QZPathJoin(QZTemporaryDirectory(), "qz-support-XXXXXX");
        // mkdtemp writes the final name over the X's, so it needs a writable buffer with its own
        // terminator.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (::mkdtemp(name.data())) path_ = name.data();
    }
    ~ScratchDir() {
        // rmdir removes an empty directory and nothing else, so a file newly written to the
        // scratch directory must be added to this list or the directory stays behind.
        for (const char* file : {"program.asm", "program.xex", "qza.err", "qzs.out", "qzs.err"})
            QZRemoveFile(QZPathJoin(path_, file));
        ::rmdir(path_.c_str());
    }
    std::string file(const char* name) const { return QZPathJoin(path_, name); }

private:
    std::string path_;
};

// Assembles `source` (already written) into `image` and runs it; files of the run go to `dir`.
RuntimeRun assembleAndRunFile(const ScratchDir& dir, const std::string& source, const std::string& image,
                              bool banked, bool includeTreeRoot, bool countCycles = false) {
    RuntimeRun run;
    QZChildProcessRequest assemble;
    assemble.program = "./bin/osx/qza";
    if (banked) assemble.arguments = {"-L", "support/atari/layouts/qz.lnk"};
    if (includeTreeRoot) assemble.arguments.insert(assemble.arguments.end(), {"-I", "."});
    assemble.arguments.push_back("-o");
    assemble.arguments.push_back(image);
    assemble.arguments.push_back(source);
    assemble.standardOutput = QZChildOutput::ToCallerStandardError;
    assemble.standardError = QZChildErrorOutput::ToFile;
    assemble.standardErrorFile = dir.file("qza.err");
    assemble.deadlineSeconds = 60;
    run.assemblerStatus = QZChildProcess::run(assemble).exitStatus;
    if (auto err = QZReadFile(dir.file("qza.err")); err.ok()) run.assemblerErrors = *err;
    // A name the runtime lacks would assemble as $0000 with only a warning.
    EXPECT_EQ(run.assemblerErrors.find("qza: warning:"), std::string::npos) << run.assemblerErrors;
    // The status stays -1 and the output empty here, which tells a failed assembly from a program
    // that ran. A warning alone fails the test above but does not stop the run.
    if (run.assemblerStatus != 0) return run;

    QZChildProcessRequest simulate;
    simulate.program = "./bin/osx/qzs";
    if (banked) simulate.arguments = {"-m", "qz"};
    if (countCycles) simulate.arguments.push_back("-c");
    simulate.arguments.push_back("-d");
    simulate.arguments.push_back(image);
    simulate.standardOutput = QZChildOutput::ToFile;
    simulate.standardOutputFile = dir.file("qzs.out");
    simulate.standardError = QZChildErrorOutput::ToFile;
    simulate.standardErrorFile = dir.file("qzs.err");
    simulate.deadlineSeconds = 60;
    run.status = QZChildProcess::run(simulate).exitStatus;
    if (auto out = QZReadFile(dir.file("qzs.out")); out.ok()) run.out = *out;
    if (auto err = QZReadFile(dir.file("qzs.err")); err.ok()) {
        // The runtime's stop (or qzs's own) stays in err; the addresses of the calls are apart.
        // So does the cycle count a counted run ends with.
        constexpr std::string_view kCalls = "qzs: calls on the stack:";
        constexpr std::string_view kCycles = "qzs: cycles: ";
        for (size_t start = 0; start < err->size();) {
            // A last line without a newline is taken whole: find gives npos, which is cut down to
            // the last index. For "ab\ncd" the pieces end at 3 and then at 5. The loop condition
            // keeps empty text away from size() - 1.
            const size_t end = std::min(err->find('\n', start), err->size() - 1) + 1;
            const std::string line = err->substr(start, end - start);
            // rfind with position 0 is a prefix test. stoull stops at the line's newline, so "qzs:
            // cycles: 1234\n" yields 1234. In a run that doesn't count, such a line would stay in
            // err.
            if (countCycles && line.rfind(kCycles, 0) == 0)
                run.cycles = std::stoull(line.substr(kCycles.size()));
            else
                (line.rfind(kCalls, 0) == 0 ? run.calls : run.err) += line;
            start = end;
        }
    }
    return run;
}

RuntimeRun assembleAndRun(const std::string& text, bool banked, bool countCycles = false) {
    ScratchDir dir;
    const std::string source = dir.file("program.asm");
    EXPECT_FALSE(QZWriteFileAtomically(source, text).has_value());
    // QZT_KEEP names a file that receives a copy of the source, which otherwise goes away with the
    // scratch directory. Each run overwrites it, so it ends up holding the last program.
    if (const char* keep = std::getenv("QZT_KEEP")) QZWriteFileAtomically(keep, text);
    return assembleAndRunFile(dir, source, dir.file("program.xex"), banked, true, countCycles);
}

}  // namespace

std::string treeFile(const std::string& path) {
    auto text = QZReadFile(path);
    EXPECT_TRUE(text.ok()) << "cannot read " << path;
    // The expectation does not stop the test, so an unreadable file gives an empty string and the
    // caller carries on.
    return text.ok() ? *text : std::string();
}

std::string corpusProgram(const std::string& allocationText, const std::string& body, bool weakPlaces) {
    std::string heap = treeFile("support/6502/asm/heap/heap.asm");
    // The heap's scratch pointer is placed at $98, the same zero-page pair the class allocation
    // routines use for their descriptor writes. They load it after the allocator has returned, so
    // the two uses don't overlap.
    heap = replaceAll(replaceAll(heap, "{{zp.hp}}", "$96"), "{{zp.tmp}}", "$98");
    std::string retain = treeFile("support/6502/asm/heap/retain.asm");
    retain = replaceAll(retain, "{{zp.tmp}}", "$98");
    retain = fillWeakPlaceholders(retain, weakPlaces);
    retain = replaceAll(retain, "{{heap.objBankStash}}", "STY _obj_bank");
    retain = replaceAll(retain, "{{dealloc.keptMessages}}",
                        "qzrt_kept_message:\n    LDA #<qzrt_msg_kept\n    LDX #>qzrt_msg_kept\n    JMP qzrt_fail\n"
                        "qzrt_msg_kept: .string \"kept by its own dealloc\"\n");
    std::string text = treeFile("tests/corpus/qz6502-corpus-harness.asm") + "\n";
    text += allocationText;
    text += "\n; ── banked free-list heap config (corpus) ──\n";
    text += kCorpusHeapConfig;
    text += "_tmp: .byte $00, $00\n";
    text += treeFile("support/6502/asm/heap/bank-qz.asm") + "\n";
    text += "\n" + heap + "\n" + retain;
    // The float and double printer comes, as in the sweep, only with a program that names it.
    if (std::regex_search(body, std::regex("\\b(__qzc_pf|__qzc_pd6?|qzrt_print_double|qzrt_print_fixed)\\b")))
        text += "\n    .include \"support/6502/asm/lib/fixed.asm\"\n";
    text += std::string("\n") + kPrintHelpers + body;
    return text;
}

// Apart from the request, A = $40 and X = $00 for _heap_alloc16, the emitted instructions match
// those of classAllocationRoutine.
std::string sweepClassAllocationRoutine(const std::string& c, bool withDealloc) {
    if (withDealloc)
        return QZFormat(
            "__qzc_new_%s:\n    LDX #$00\n    LDA #$40\n    JSR _heap_alloc16\n    STA $90\n    STX $91\n    STY $92\n"
            "    STY __bank_data_reg\n    LDA $90\n    STA $98\n    LDA $91\n    STA $99\n    LDY #qzc_desc_off\n"
            "    LDA #__dbank_%s$dealloc\n    STA ($98),Y\n    INY\n    LDA #<_%s$dealloc\n    STA ($98),Y\n    INY\n"
            "    LDA #>_%s$dealloc\n    STA ($98),Y\n    LDA #$00\n    STA __bank_data_reg\n    LDA $90\n    LDX $91\n    LDY $92\n    RTS\n",
            c, c, c, c);
    return QZFormat(
        "__qzc_new_%s:\n    LDX #$00\n    LDA #$40\n    JSR _heap_alloc16\n    STA $90\n    STX $91\n    STY $92\n"
        "    STY __bank_data_reg\n    LDA $90\n    STA $98\n    LDA $91\n    STA $99\n    LDA #$00\n"
        "    LDY #qzc_desc_off\n    STA ($98),Y\n    INY\n    STA ($98),Y\n    INY\n    STA ($98),Y\n"
        "    STA __bank_data_reg\n    LDA $90\n    LDX $91\n    LDY $92\n    RTS\n",
        c);
}

std::shared_ptr<QZMemoryModel> corpusMemoryModel() {
    auto parsed = QZLinkerScriptParser::parseFile("support/atari/layouts/qz.lnk");
    if (!parsed.ok()) return nullptr;
    // The layout's own main region begins at $A000, where kCorpusHeapConfig puts the heap ($A000
    // up to $D000), so it is replaced below.
    auto model = *parsed;
    // The main region the corpus harness declares in its .code_regions line.
    model->setMainRegionRanges(QZMakeRangeList({{0x2400, 0x5FFF}, {0xD800, 0xFFF9}}));
    // The range starts at $A0 rather than the layout's $8F, which keeps variables off $90-$92 and
    // $96-$99, used by the allocation routines and the heap.
    model->setZpVarsRanges(QZMakeRangeList({{0xA0, 0xAF}, {0xC0, 0xFF}}));
    return model;
}

std::string withCorpusEntry(const std::string& generated) {
    // An underscore counts as a word character, so _qz_main and _main_loop are left alone, while
    // references such as JSR _main change along with the label.
    return std::regex_replace(generated, std::regex("\\b_main\\b"), "_qz_main");
}

RuntimeRun runBanked(const std::string& text) { return assembleAndRun(text, true); }
RuntimeRun runFlat(const std::string& text) { return assembleAndRun(text, false); }
RuntimeRun runBankedCountingCycles(const std::string& text) { return assembleAndRun(text, true, true); }

RuntimeRun runBankedMain(const std::string& main, const std::string& allocationText, const std::string& afterMain) {
    // `main` must end with a newline, or the RTS would land on its last line.
    RuntimeRun run = runBanked(corpusProgram(allocationText, "_qz_main:\n" + main + "    RTS\n" + afterMain));
    EXPECT_EQ(run.assemblerStatus, 0) << run.assemblerErrors;
    return run;
}

RuntimeRun runFixtureFile(const std::string& path, const std::string& text, bool banked) {
    ScratchDir dir;
    // The file at `path` is overwritten and then deleted, so it must not name a file worth
    // keeping. Directories made here remain.
    QZCreateDirectories(QZPathDeletingLastComponent(path));
    EXPECT_FALSE(QZWriteFileAtomically(path, text).has_value());
    RuntimeRun run = assembleAndRunFile(dir, path, dir.file("program.xex"), banked, false);
    QZRemoveFile(path);
    return run;
}
