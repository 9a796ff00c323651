#include "RuntimeProgram.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "common/ChildProcess.h"
#include "common/Files.h"
#include "common/Paths.h"

const char* const kCorpusHeapConfig =
    "heap_bank_first = $01\nheap_bank_last  = $10\nregC_heap_bank_first = $00\nregC_heap_bank_last  = $00\n"
    "heap_low  = $A000\nheap_end  = $D000\nregC_heap_low = $0000\nregC_heap_end = $0000\n"
    "heap_total_bytes    = $0000\nheap_total_bytes_b2 = $03\nheap_total_bytes_b3 = $00\n";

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
)";

namespace {

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = QZPathJoin(QZTemporaryDirectory(), "qz-support-XXXXXX");
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (::mkdtemp(name.data())) path_ = name.data();
    }
    ~ScratchDir() {
        for (const char* file : {"program.asm", "program.xex", "qza.err", "qzs.out", "qzs.err"})
            QZRemoveFile(QZPathJoin(path_, file));
        ::rmdir(path_.c_str());
    }
    std::string file(const char* name) const { return QZPathJoin(path_, name); }

private:
    std::string path_;
};

RuntimeRun assembleAndRun(const std::string& text, bool banked) {
    RuntimeRun run;
    ScratchDir dir;
    const std::string source = dir.file("program.asm"), image = dir.file("program.xex");
    EXPECT_FALSE(QZWriteFileAtomically(source, text).has_value());
    if (const char* keep = std::getenv("QZT_KEEP")) QZWriteFileAtomically(keep, text);

    QZChildProcessRequest assemble;
    assemble.program = "./bin/osx/qza";
    if (banked) assemble.arguments = {"-L", "support/atari/layouts/qz.lnk"};
    for (const char* a : {"-I", ".", "-o"}) assemble.arguments.push_back(a);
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
    if (run.assemblerStatus != 0) return run;

    QZChildProcessRequest simulate;
    simulate.program = "./bin/osx/qzs";
    if (banked) simulate.arguments = {"-m", "qz"};
    simulate.arguments.push_back("-d");
    simulate.arguments.push_back(image);
    simulate.standardOutput = QZChildOutput::ToFile;
    simulate.standardOutputFile = dir.file("qzs.out");
    simulate.standardError = QZChildErrorOutput::ToFile;
    simulate.standardErrorFile = dir.file("qzs.err");
    simulate.deadlineSeconds = 60;
    run.status = QZChildProcess::run(simulate).exitStatus;
    if (auto out = QZReadFile(dir.file("qzs.out")); out.ok()) run.out = *out;
    if (auto err = QZReadFile(dir.file("qzs.err")); err.ok()) run.err = *err;
    return run;
}

}  // namespace

std::string treeFile(const std::string& path) {
    auto text = QZReadFile(path);
    EXPECT_TRUE(text.ok()) << "cannot read " << path;
    return text.ok() ? *text : std::string();
}

std::string corpusProgram(const std::string& allocationText, const std::string& body) {
    std::string heap = treeFile("support/6502/asm/heap/heap.asm");
    heap = replaceAll(replaceAll(heap, "{{zp.hp}}", "$96"), "{{zp.tmp}}", "$98");
    std::string retain = treeFile("support/6502/asm/heap/retain.asm");
    retain = replaceAll(retain, "{{zp.tmp}}", "$98");
    retain = replaceAll(retain, "{{weak.zeroAllHook}}", "; (corpus: no weak side-table)");
    retain = replaceAll(retain, "{{heap.objBankStash}}", "STY _obj_bank");
    std::string text = treeFile("tests/corpus/qz6502-corpus-harness.asm") + "\n";
    text += allocationText;
    text += "\n; ── banked free-list heap config (corpus) ──\n";
    text += kCorpusHeapConfig;
    text += "_tmp: .byte $00, $00\n";
    text += treeFile("support/6502/asm/heap/bank-qz.asm") + "\n";
    text += "\n" + heap + "\n" + retain;
    text += std::string("\n") + kPrintHelpers + body;
    return text;
}

RuntimeRun runBanked(const std::string& text) { return assembleAndRun(text, true); }
RuntimeRun runFlat(const std::string& text) { return assembleAndRun(text, false); }
