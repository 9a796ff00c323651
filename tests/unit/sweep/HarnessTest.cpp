#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <set>

#include "SweepTestSupport.h"
#include "common/ChildProcess.h"
#include "common/Format.h"
#include "ir/IRBlock.h"
#include "ir/IRFunction.h"
#include "ir/IRModule.h"
#include "ir/IRSymbol.h"
#include "host/Arm64Host.h"
#include "programs/corpus_sweep/Arm64Pipeline.h"
#include "programs/corpus_sweep/Qz6502Pipeline.h"
#include "programs/corpus_sweep/WeakTable.h"
#include "codegen6502/ProgramLabels.h"

namespace {

QZIRModulePtr moduleWithRoutines(const std::vector<std::string>& runtimeNames,
                                 const std::vector<std::string>& functionNames) {
    auto module = QZIRModule::initWithName("m");
    for (const auto& name : runtimeNames)
        module->addSymbol(QZIRSymbol::runtimeHelperWithName(name, nullptr, true, false));
    for (const auto& name : functionNames)
        module->addFunction(QZIRFunction::initWithName(name, QZIRType::voidType(), {QZIRType::memoryType()},
                                                       std::make_shared<QZIRBlock>()));
    return module;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Compiles the harness (the program's stub and the runtime every stub links with) with a driver
// for this machine and runs it; the program's output.
struct NativeRun {
    int status = -1;
    std::string output;
    std::string errors;
};

NativeRun compileAndRun(const std::string& harness, const std::string& driver) {
    NativeRun run;
    QZScratchTree tree;
    tree.write("stub.c", harness);
    tree.write("driver.c", driver);
    tree.write("runtime.c", harnessRuntimeC());
    QZChildProcessRequest compile;
    compile.program = "clang";
    compile.arguments = {"-w", "stub.c", "runtime.c", "driver.c", "-o", "prog"};
    compile.standardError = QZChildErrorOutput::ToFile;
    compile.standardErrorFile = "cc.txt";
    const auto compiled = QZChildProcess::run(compile);
    if (!compiled.launched || compiled.exitStatus != 0) {
        run.errors = readWholeFile("cc.txt");
        return run;
    }
    QZChildProcessRequest program;
    program.program = "./prog";
    program.standardOutput = QZChildOutput::ToFile;
    program.standardOutputFile = "out.txt";
    program.standardError = QZChildErrorOutput::ToFile;
    program.standardErrorFile = "err.txt";
    program.deadlineSeconds = 10;
    run.status = QZChildProcess::run(program).exitStatus;
    run.output = readWholeFile("out.txt");
    run.errors = readWholeFile("err.txt");
    return run;
}

// The driver defines the entry under the linker name the host layer gives a program's symbols.
const std::string kDriverPrelude =
    "#include <stdio.h>\n"
    "#include <string.h>\n"
    "void entry(void) __asm__(\"" + QZArm64Host::programSymbol("entry") + "\");\n"
    "extern void *_qzc_new_Foo(unsigned long, unsigned long);\n"
    "extern void *_qzc_new_Bare(unsigned long, unsigned long);\n"
    "extern void *_qzc_new_i32(unsigned long);\n"
    "extern void _qzc_dealloc(void *);\n"
    "int deallocs = 0;\n"
    "void Foo$dealloc(void *object) { ++deallocs; }\n";

}  // namespace

TEST(RenameSymbol, ReplacesOnlyWholeWords) {
    const std::string text = "_main:\n    bl _main\n    b _mainx\n    b _main_\n    b __main\n    b _main1\n    .globl _main";
    EXPECT_EQ(renameSymbol(text, "main", "qz_main"),
              "_qz_main:\n    bl _qz_main\n    b _mainx\n    b _main_\n    b __main\n    b _main1\n    .globl _qz_main");
    EXPECT_EQ(renameSymbol("JSR _a.b JSR _aXb", "a.b", "qz_main"), "JSR _qz_main JSR _aXb");
}

TEST(Arm64Harness, DeclaresShimsOnlyForTheSymbolsTheModuleNames) {
    const auto plain = buildStubCForFunction(nullptr, "start", *moduleWithRoutines({}, {}));
    EXPECT_FALSE(contains(plain, "_qzc_pf"));
    EXPECT_FALSE(contains(plain, "math.h"));
    const std::string declaration = QZArm64Host::runsNatively()
                                        ? "extern void start(void);\n"
                                        : "extern void start(void) __asm__(\"qz.start\");\n";
    EXPECT_TRUE(contains(plain, declaration + "void *qzc$stack_top;\n"));
    EXPECT_TRUE(contains(plain, "int main(void) {\n"
                                "    _qzc_keep_output_on_stop();\n"
                                "    _qzc_run_on_low_stack(start);\n"
                                "    return 0;\n"
                                "}\n"));

    const auto both = buildStubCForFunction(nullptr, "qz_main", *moduleWithRoutines({"_qzc_pd", "_qm_sqrt"}, {}));
    EXPECT_TRUE(contains(both, "void _qzc_pf(float f){ printf(\"%.6f\", (double)f); }\n"
                               "void _qzc_pd(double d){ printf(\"%.10f\", d); }\n"
                               "void _qzc_pd6(double d){ printf(\"%.6f\", d); }\n"));
    EXPECT_TRUE(contains(both, "#include <math.h>\n"));
    EXPECT_TRUE(contains(both, "double _qm_pow(double x, double y) { return pow(x, y); }\n"));
}

// The lowering hands a class allocation the instance size and 1; however the two are read, the
// object dies once and its dealloc runs once. A new object's 32-bit count, in the four bytes
// below it, is 1.
TEST(Arm64Harness, EachObjectsDeallocRunsExactlyOnce) {
    const auto module = moduleWithRoutines({"_qzc_new_Foo", "_qzc_new_Bare", "_qzc_new_i32"}, {"Foo$dealloc"});
    const std::string driver = std::string(kDriverPrelude) +
                               "void entry(void) {\n"
                               "    unsigned char *o = _qzc_new_Foo(40, 1);\n"
                               "    unsigned int count;\n"
                               "    memcpy(&count, o - 4, sizeof count);\n"
                               "    printf(\"count %u\\n\", count);\n"
                               "    _qzc_dealloc(o);\n"
                               "    _qzc_dealloc(_qzc_new_Foo(1, 40));\n"
                               "    _qzc_dealloc(_qzc_new_Foo(0, 8));\n"
                               "    _qzc_dealloc(_qzc_new_Bare(12, 1));\n"
                               "    unsigned char *a = _qzc_new_i32(100);\n"
                               "    a[799] = 1;\n"
                               "    _qzc_dealloc(a);\n"
                               "    printf(\"deallocs %d\\n\", deallocs);\n"
                               "}\n";
    const auto run = compileAndRun(buildStubCForFunction(nullptr, "entry", *module), driver);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.output, "count 1\ndeallocs 3\n");
}

TEST(Arm64Harness, RefusesOverflowingAndHugeAllocations) {
    const auto module = moduleWithRoutines({"_qzc_new_Foo", "_qzc_new_Bare", "_qzc_new_i32"}, {"Foo$dealloc"});
    for (const char* call : {"_qzc_new_Foo(~0UL, 2)", "_qzc_new_i32(1UL << 61)", "_qzc_new_Bare(16777217, 1)"}) {
        const std::string driver =
            std::string(kDriverPrelude) + "void entry(void) { " + call + "; printf(\"survived\\n\"); }\n";
        const auto run = compileAndRun(buildStubCForFunction(nullptr, "entry", *module), driver);
        EXPECT_EQ(run.status, 70) << call << run.errors;
        EXPECT_EQ(run.output, "") << call;
        EXPECT_TRUE(contains(run.errors, "qzc harness: allocation of")) << call;
    }
}

// The weak places of a program, as the generated code keeps them: the register, then the store
// of what it gives back.
// An object's death sets every place registered with it to 0 and leaves the others alone; an
// unregistered place is left as it is; a place moves between objects, and 0 frees its entry;
// thousands of places at once, spread over many objects and moved back and forth, are each
// cleared exactly when their object dies.
TEST(Arm64Harness, WeakPlacesAreClearedWhenTheirObjectDiesHoweverManyAreInUse) {
    const auto module = moduleWithRoutines({"_qzc_new_Foo"}, {"Foo$dealloc"});
    const std::string driver = std::string(kDriverPrelude) +
                               "extern void *_qzc_weak_register(void **, void *);\n"
                               "extern void _qzc_weak_unregister(void **);\n"
                               "void *places[3000];\n"
                               "void put(int i, void *o) { places[i] = _qzc_weak_register(&places[i], o); }\n"
                               "void entry(void) {\n"
                               "    void *a = _qzc_new_Foo(40, 1), *b = _qzc_new_Foo(40, 1);\n"
                               "    put(0, a); put(1, b); put(2, a); put(3, b); put(4, a); put(4, b); put(5, a); put(5, 0);\n"
                               "    put(5, b); put(5, b);\n"
                               "    _qzc_weak_unregister(&places[3]);\n"
                               "    _qzc_dealloc(a);\n"
                               "    printf(\"%d %d %d %d\\n\", !places[0], !places[1], !places[2], !places[4]);\n"
                               "    _qzc_dealloc(b);\n"
                               "    printf(\"%d %d %d %d\\n\", !places[1], places[3] == b, !places[4], !places[5]);\n"
                               "    void *objects[100];\n"
                               "    for (int o = 0; o < 100; ++o) objects[o] = _qzc_new_Foo(40, 1);\n"
                               "    for (int i = 0; i < 3000; ++i) put(i, objects[i % 100]);\n"
                               "    for (int i = 0; i < 3000; i += 2) put(i, objects[(i + 1) % 100]);\n"
                               "    for (int i = 0; i < 3000; i += 3) _qzc_weak_unregister(&places[i]);\n"
                               "    int wrong = 0, dead[100] = {0};\n"
                               "    for (int o = 0; o < 100; o += 3) {\n"
                               "        _qzc_dealloc(objects[o]);\n"
                               "        dead[o] = 1;\n"
                               "        for (int i = 0; i < 3000; ++i) {\n"
                               "            int t = i % 2 ? i % 100 : (i + 1) % 100;\n"
                               "            void *expected = i % 3 == 0 || !dead[t] ? objects[t] : 0;\n"
                               "            wrong += places[i] != expected;\n"
                               "        }\n"
                               "    }\n"
                               "    printf(\"%d\\n\", wrong);\n"
                               "}\n";
    const auto run = compileAndRun(buildStubCForFunction(nullptr, "entry", *module), driver);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.output, "1 0 1 0\n1 1 1 1\n0\n");
}

// What is no heap block (a sentinel made of a number, all ones or near it, a global, a local, the
// inside of a block, a small number) is never read below: a weak place takes it as it is and keeps
// no entry for it, so no object's death clears it, while a place that leaves a real object for it
// is no longer cleared by that object's death. Its delete stops the run, naming it no block.
TEST(Arm64Harness, AddressesThatAreNoBlockAreLeftAloneByWeakPlacesAndRefusedByDelete) {
    const auto module = moduleWithRoutines({"_qzc_new_Foo"}, {"Foo$dealloc"});
    const std::string prelude = std::string(kDriverPrelude) +
                                "extern void *_qzc_weak_register(void **, void *);\n"
                                "extern void _qzc_weak_unregister(void **);\n"
                                "extern void _qzc_delete(void *);\n"
                                "unsigned char global[64];\n"
                                "void *places[9];\n"
                                "void put(int i, void *o) { places[i] = _qzc_weak_register(&places[i], o); }\n";
    const std::string weak = prelude +
                             "void entry(void) {\n"
                             "    unsigned char local[64];\n"
                             "    unsigned char *a = _qzc_new_Foo(40, 1), *b = _qzc_new_Foo(40, 1);\n"
                             "    void *none[] = {(void *)~0UL, (void *)~1UL, (void *)(~0UL - 44), global + 48,\n"
                             "                    local + 48, a + 8, (void *)0x1234};\n"
                             "    int wrong = 0;\n"
                             "    for (int i = 0; i < 7; ++i) put(i, b);\n"
                             "    for (int i = 0; i < 7; ++i) put(i, none[i]);\n"
                             "    for (int i = 0; i < 7; i += 2) _qzc_weak_unregister(&places[i]);\n"
                             "    put(7, a);\n"
                             "    put(8, none[0]);\n"
                             "    put(8, a);\n"
                             "    _qzc_dealloc(b);\n"
                             "    for (int i = 0; i < 7; ++i) wrong += places[i] != none[i];\n"
                             "    _qzc_dealloc(a);\n"
                             "    for (int i = 0; i < 7; ++i) wrong += places[i] != none[i];\n"
                             "    printf(\"%d %d %d deallocs %d\\n\", wrong, !places[7], !places[8], deallocs);\n"
                             "}\n";
    const auto stub = buildStubCForFunction(nullptr, "entry", *module);
    const auto run = compileAndRun(stub, weak);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.output, "0 1 1 deallocs 2\n");
    for (const char* address : {"(void *)~0UL", "(void *)~3UL", "global + 44", "_qzc_new_Foo(40, 1) + 4"}) {
        const std::string driver = prelude + "void entry(void) { _qzc_delete(" + address + "); printf(\"survived\\n\"); }\n";
        const auto stopped = compileAndRun(stub, driver);
        EXPECT_EQ(stopped.status, 3) << address << stopped.errors;
        EXPECT_EQ(stopped.output, "") << address;
        EXPECT_TRUE(contains(stopped.errors, "qz: delete of an address that is not a live heap block")) << address;
    }
}

// The generated counting reads below an address only inside the range of the heap's blocks, so
// every address there must be readable: a block too large for the C library's heap by its own
// rule is still taken from that heap, beside the small ones, and the range holds every block.
TEST(Arm64Harness, TheBlockRangeHoldsEveryBlockInOneHeap) {
    const auto module = moduleWithRoutines({"_qzc_new_Bare", "_qzc_new_i32"}, {});
    const std::string driver = std::string(kDriverPrelude) +
                               "extern unsigned long qzc$block_range[2];\n"
                               "void entry(void) {\n"
                               "    printf(\"%lu\\n\", qzc$block_range[1]);\n"
                               "    unsigned long blocks[4] = {(unsigned long)_qzc_new_Bare(12, 1),\n"
                               "                               (unsigned long)_qzc_new_i32(2UL << 20),\n"
                               "                               (unsigned long)_qzc_new_i32(100000),\n"
                               "                               (unsigned long)_qzc_new_Bare(12, 1)};\n"
                               "    int outside = 0;\n"
                               "    for (int i = 0; i < 4; ++i)\n"
                               "        outside += blocks[i] - qzc$block_range[0] >= qzc$block_range[1];\n"
                               "    printf(\"%d %d\\n\", outside, qzc$block_range[1] < (64UL << 20));\n"
                               "}\n";
    const auto run = compileAndRun(buildStubCForFunction(nullptr, "entry", *module), driver);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.output, "0\n0 1\n");
}

TEST(Qz6502Harness, ScalarAllocatorsScaleTheCountByTheElementSize) {
    const auto module = moduleWithRoutines({"_qzc_new_u8", "_qzc_new_i32", "_qzc_new_pointer", "_qzc_retain"}, {});
    const auto text = buildQz6502Stub(*module, "; generated\n");
    // The count comes as 32 bits: past 16 bits it stops the run; wider elements go through the
    // runtime, which stops a byte count past 16 bits.
    const auto counted = [](const std::string& name) {
        return QZFormat("__%@:\n    LDA +5,SP\n    BNE __%@_tooLarge\n    LDA +6,SP\n    BEQ __%@_counted\n"
                        "__%@_tooLarge:\n    LDA #<qzrt_msg_too_large\n    LDX #>qzrt_msg_too_large\n"
                        "    JMP qzrt_fail\n__%@_counted:\n    LDA +3,SP\n    LDX +4,SP\n",
                        name, name, name, name, name);
    };
    EXPECT_TRUE(contains(text, counted("qzc_new_u8") + "    JMP _heap_alloc16\n"));
    EXPECT_TRUE(contains(text, counted("qzc_new_i32") + "    LDY #4\n    JMP _heap_alloc_array\n"));
    EXPECT_TRUE(contains(text, counted("qzc_new_pointer") + "    LDY #3\n    JMP _heap_alloc_array\n"));
    // Only "_qzc_new_" routines get an allocator (the runtime's own text comes after the heap
    // configuration).
    EXPECT_FALSE(contains(text.substr(0, text.find("banked free-list heap config")), "__qzc_retain:"));
    EXPECT_TRUE(contains(text, "\n; ── banked free-list heap config (corpus) ──\nheap_bank_first = $01\n"));
    EXPECT_TRUE(contains(text, "heap_total_bytes_b3 = $00\n_tmp: .byte $00, $00\n"));
    EXPECT_FALSE(contains(text, "Banked-runtime thunks"));
    EXPECT_TRUE(text.size() >= 13 && text.substr(text.size() - 13) == "\n; generated\n");
}

TEST(Qz6502Harness, ClassAllocatorsFillTheDeallocDescriptorWhenThereIsOne) {
    const auto module = moduleWithRoutines({"_qzc_new_Foo", "_qzc_new_Bare"}, {"Foo$dealloc"});
    const auto text = buildQz6502Stub(*module, "");
    EXPECT_TRUE(contains(text, "__qzc_new_Foo:\n    LDX #$00\n    LDA #$40\n    JSR _heap_alloc16\n"));
    EXPECT_TRUE(contains(text, "    LDA #__dbank_Foo$dealloc\n    STA ($98),Y\n    INY\n    LDA #<_Foo$dealloc\n"));
    EXPECT_TRUE(contains(text, "__qzc_new_Bare:\n    LDX #$00\n    LDA #$40\n    JSR _heap_alloc16\n    STA $90\n"
                               "    STX $91\n    STY $92\n    STY __bank_data_reg\n    LDA $90\n    STA $98\n"
                               "    LDA $91\n    STA $99\n    LDA #$00\n    LDY #qzc_desc_off\n"));
    EXPECT_FALSE(contains(text, "__dbank_Bare"));
}

TEST(Qz6502Harness, FloatAndDoubleRuntimeFollowTheCalls) {
    const auto module = moduleWithRoutines({}, {});
    const auto floatOnly = buildQz6502Stub(*module, "    JSR _fpAdd\n");
    EXPECT_TRUE(contains(floatOnly, "_fpAdd:\n    LDA #<fpAdd\n    STA _qcall_vec\n    LDA #>fpAdd\n"
                                    "    STA _qcall_vec+1\n    LDA #__bank_fpRuntime\n    STA _qc_bank\n    JMP _qcall\n"));
    EXPECT_TRUE(contains(floatOnly, ".bank fpRuntime\n.include \"support/6502/asm/float/u32ToFp.asm\"\n"));
    EXPECT_TRUE(contains(floatOnly, ".include \"support/6502/asm/float/asc2fp.asm\"\n"));
    EXPECT_FALSE(contains(floatOnly, "fpTrig"));
    EXPECT_FALSE(contains(floatOnly, "dpRuntime"));

    const auto trig = buildQz6502Stub(*module, "    JSR fpSin\n");
    for (const char* thunk : {"_fpSin:", "_fpCos:", "_fpTan:", "_fpAtan:"}) EXPECT_TRUE(contains(trig, thunk));
    EXPECT_TRUE(contains(trig, ".include \"support/6502/asm/float/fpTrig.asm\"\n"
                               ".include \"support/6502/asm/float/fpTrigReduce.asm\"\n"));

    const auto doubles = buildQz6502Stub(*module, "    JSR _dpMul\n");
    EXPECT_TRUE(contains(doubles, ".bank fpRuntime\n"));
    EXPECT_TRUE(contains(doubles, ".bank dpRuntime\n"));
    EXPECT_TRUE(contains(doubles, "_asc2dp:\n    LDA #<asc2dp\n"));

    // The store of a float as a double sits in the main region, beside the program: only a
    // program that calls it carries it, and it needs no banked runtime.
    const char* const store = ".include \"support/6502/asm/lib/store-float-as-double.asm\"";
    const auto stored = buildQz6502Stub(*module, "    LDX #$87\n    JSR __qzc_store_fp_as_dp\n");
    EXPECT_TRUE(contains(stored, store));
    EXPECT_LT(stored.find(store), stored.find("    JSR __qzc_store_fp_as_dp"));
    EXPECT_FALSE(contains(stored, "Banked-runtime thunks"));
    for (const auto* text : {&floatOnly, &trig, &doubles}) EXPECT_FALSE(contains(*text, store));
    EXPECT_FALSE(contains(buildQz6502Stub(*module, "    JSR __qzc_pd6\n"), store));

    // The printer of floats and doubles comes with a program that names one of its entry points,
    // by a call, a jump or an address taken; a program that prints no floating value goes without.
    const char* const printer = ".include \"support/6502/asm/lib/fixed.asm\"";
    for (const char* named : {"    JSR __qzc_pf\n", "    JSR __qzc_pd\n", "    JMP __qzc_pd6\n",
                              "    LDA #<__qzc_pd6\n", "    .word __qzc_pf\n", "    JSR qzrt_print_fixed\n",
                              "    JSR __QZC_PD\n"}) {
        const auto withPrinter = buildQz6502Stub(*module, named);
        EXPECT_TRUE(contains(withPrinter, printer)) << named;
        EXPECT_LT(withPrinter.find(printer), withPrinter.find(named)) << named;
    }
    for (const char* unnamed : {"    JSR _qz_put_u16\n", "    JSR __qzc_pdx\n", "    JSR __qzc_store_fp_as_dp\n",
                                "    JSR _fpAdd\n", "    JSR _dpMul\n"})
        EXPECT_FALSE(contains(buildQz6502Stub(*module, unnamed), printer)) << unnamed;
    EXPECT_FALSE(contains(readHarnessTemplate("tests/corpus/qz6502-corpus-harness.asm"), "lib/fixed.asm\""));
}

TEST(Qz6502Harness, TemplateIsReadFromOneDirectoryUpWhenMissingHere) {
    QZScratchTree tree;
    tree.write("tests/corpus/t.asm", "; template one level up\n");
    tree.write("here/.keep", "");
    ASSERT_EQ(chdir("here"), 0);
    EXPECT_EQ(readHarnessTemplate("tests/corpus/t.asm"), "; template one level up\n");
    EXPECT_EQ(readHarnessTemplate("tests/corpus/absent.asm"), "");
    ASSERT_EQ(chdir(".."), 0);
}

namespace {

// The text with each `.include "path"` line replaced by the file's text, read as the harness's
// templates are; every file once.
std::string withIncludes(const std::string& text, std::set<std::string>& seen) {
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        const size_t directive = line.find(".include \"");
        if (directive != std::string::npos) {
            const size_t open = directive + 10;
            const std::string path = line.substr(open, line.find('"', open) - open);
            const std::string included = readHarnessTemplate(path);
            EXPECT_FALSE(included.empty()) << path;
            if (seen.insert(path).second) out += withIncludes(included, seen);
        } else {
            out += line + "\n";
        }
        start = end + 1;
    }
    return out;
}

bool isNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '$'; }

// The names the text defines: `name:` labels and `name = value` equates, at a line's start.
std::set<std::string> definedNames(const std::string& text) {
    std::set<std::string> names;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t at = start;
        while (at < end && (text[at] == ' ' || text[at] == '\t')) ++at;
        size_t nameEnd = at;
        if (nameEnd < end && isNameStart(text[nameEnd]))
            while (nameEnd < end && isNameChar(text[nameEnd])) ++nameEnd;
        size_t after = nameEnd;
        while (after < end && (text[after] == ' ' || text[after] == '\t')) ++after;
        const bool defines = after < end && (text[after] == ':' || (text[after] == '=' && (after + 1 == end ||
                                                                                          text[after + 1] != '=')));
        if (nameEnd > at && defines) names.insert(text.substr(at, nameEnd - at));
        start = end + 1;
    }
    return names;
}

}  // namespace

// A program symbol takes another label wherever the runtime defines its own (a second label of
// the name is refused by qza, a second value silently moves the runtime's), so the generator's
// list of runtime names must hold every name the whole runtime defines: the harness, each
// support file it includes and every routine the sweep writes around a program.
TEST(Qz6502Harness, GeneratorKnowsEveryNameTheRuntimeDefines) {
    const auto module = moduleWithRoutines({"_qzc_new_Foo", "_qzc_new_u16", "_qzc_newarr_Foo", "_qzc_newelems_Row"},
                                           {"Foo$dealloc"});
    const std::string everything = "    JSR _fpAdd\n    JSR fpSin\n    JSR _fpSqrt\n    JSR _fpAbs\n    JSR _fpMod\n"
                                   "    JSR _dpMul\n    JSR __qzc_store_fp_as_dp\n";
    std::set<std::string> seen;
    const std::string runtime = withIncludes(buildQz6502Stub(*module, everything), seen);
    const std::set<std::string> names = definedNames(runtime);
    EXPECT_GT(names.size(), 250u);
    for (const char* expected : {"_tmp", "heap_end", "qzrt_fail", "_u8Mul", "retain_tmp", "fpAdd", "_fpAdd"})
        EXPECT_TRUE(names.count(expected)) << expected;
    for (const auto& name : names) EXPECT_TRUE(QZ6502RuntimeDefines(name)) << name;
}

TEST(Qz6502Harness, ProgramNamesOutsideTheRuntimeKeepTheirPlainLabels) {
    for (const char* name : {"count", "main", "total", "Box$init", "heap", "tmp2", "u8", "fp"})
        EXPECT_EQ(QZ6502ProgramLabel(name, true), std::string("_") + name);
    EXPECT_EQ(QZ6502ProgramLabel("tmp", true), "_tmp$0");
    EXPECT_EQ(QZ6502ProgramLabel("u8Mul", true), "_u8Mul$0");
    // Nor may a program label be one of the generator's block or spill labels.
    EXPECT_EQ(QZ6502ProgramLabel("main__bb_entry", true), "_main__bb_entry$0");
    EXPECT_EQ(QZ6502ProgramLabel("spill_main_3", true), "_spill_main_3$0");
    // A routine the program only declares is the runtime's own.
    EXPECT_EQ(QZ6502ProgramLabel("_putc", false), "__putc");
}
