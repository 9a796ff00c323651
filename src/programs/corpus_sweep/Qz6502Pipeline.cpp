// 6502 pipeline and the combined assembly file.
#include "programs/corpus_sweep/Qz6502Pipeline.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>

#include "codegen6502/Backend.h"
#include "codegen6502/ProgramLabels.h"
#include "common/AssertionFailure.h"
#include "common/Files.h"
#include "common/Format.h"
#include "common/Paths.h"
#include "frontend/DiagnosticEngine.h"
#include "frontend/PreprocessorText.h"
#include "programs/corpus_sweep/CorpusFrontend.h"
#include "programs/corpus_sweep/ExpectedStop.h"
#include "programs/corpus_sweep/AllocatorSymbols.h"
#include "programs/corpus_sweep/FixtureIsolation.h"
#include "programs/corpus_sweep/InlineAsmLines.h"
#include "programs/corpus_sweep/RegionOverflowNote.h"
#include "programs/corpus_sweep/RunLimits.h"
#include "programs/corpus_sweep/StackFaultPlace.h"
#include "programs/corpus_sweep/SweepProcess.h"
#include "programs/corpus_sweep/WeakTable.h"

namespace {

constexpr double kAssemblerTimeout = QZRunLimits::kToolSeconds;

const std::map<std::string, int>& elementSizes() {
    static const std::map<std::string, int> sizes = {
        {"bool", 1}, {"i8", 1},      {"u8", 1},     {"i16", 2}, {"u16", 2},   {"pointer", 3},
        {"string", 3}, {"i32", 4},   {"u32", 4},    {"float", 5}, {"double", 8},
    };
    return sizes;
}

const std::vector<std::string> kFloatBase = {"u32ToFp", "i32ToFp", "i16ToFp", "i8ToFp", "u16ToFp",
                                             "u8ToFp",  "fpToI32", "fpToU32", "fpAdd",  "fpSub",
                                             "fpMul",   "fpDiv",   "fpCmp",   "fp2Asc", "asc2fp"};
const std::vector<std::string> kTrigRoutines = {"fpSin", "fpCos", "fpTan", "fpAtan"};
const std::vector<std::string> kDoubleRoutines = {"dpAdd",   "dpSub",   "dpMul",   "dpDiv",   "dpCmp",  "dp2Asc",
                                                  "dpToFp",  "fpToDp",  "i8ToDp",  "i16ToDp", "i32ToDp", "u8ToDp",
                                                  "u16ToDp", "u32ToDp", "dpSqrt",  "dpMod",   "asc2dp",  "dpToU32",
                                                  "dpToI32"};
const std::vector<std::string> kDoubleMarkers = {"u32ToDp", "i32ToDp", "u16ToDp", "i16ToDp", "u8ToDp",
                                                 "i8ToDp",  "dpToFp",  "fpToDp",  "asc2dp"};

const char* const kHeapConfig =
    "heap_bank_first = $01\nheap_bank_last  = $10\nregC_heap_bank_first = $00\nregC_heap_bank_last  = $00\n"
    "heap_low  = $A000\nheap_end  = $D000\nregC_heap_low = $0000\nregC_heap_end = $0000\n"
    "heap_total_bytes    = $0000\nheap_total_bytes_b2 = $03\nheap_total_bytes_b3 = $00\n";

std::string replacedEverywhere(std::string text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (true) {
        const size_t at = text.find(from, i);
        if (at == std::string::npos) break;
        out.append(text, i, at - i);
        out += to;
        i = at + from.size();
    }
    out.append(text, i, std::string::npos);
    return out;
}

bool routineUsed(const std::string& text, const std::string& routine) {
    return text.find("JSR _" + routine) != std::string::npos || text.find("JSR " + routine) != std::string::npos;
}

bool isLabelCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

std::string lowerCased(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Whether the text names the label as a whole word anywhere: a call, a jump, or an address taken,
// in any letter case, as qza matches labels (a block may write `JSR __QZC_PF`). The label is
// given in lower case.
bool labelNamed(const std::string& lowerText, std::string_view label) {
    for (auto at = lowerText.find(label); at != std::string::npos; at = lowerText.find(label, at + 1)) {
        const auto end = at + label.size();
        if ((at == 0 || !isLabelCharacter(lowerText[at - 1])) &&
            (end == lowerText.size() || !isLabelCharacter(lowerText[end])))
            return true;
    }
    return false;
}

// The entry points of the float and double printer (lib/fixed.asm): a program that names none
// of them, in its code or its data, prints no floating value and is built without the printer.
constexpr std::array<std::string_view, 5> kFixedPrinterEntries = {"__qzc_pf", "__qzc_pd", "__qzc_pd6",
                                                                  "qzrt_print_double", "qzrt_print_fixed"};

std::string classAllocator(const std::string& symbol, const std::string& className, bool hasDealloc) {
    if (hasDealloc)
        return QZFormat(
            "_%@:\n    LDX #$00\n    LDA #$40\n    JSR _heap_alloc16\n    STA $90\n    STX $91\n    STY $92\n"
            "    STY __bank_data_reg\n    LDA $90\n    STA $98\n    LDA $91\n    STA $99\n    LDY #qzc_desc_off\n"
            "    LDA #__dbank_%@$dealloc\n    STA ($98),Y\n    INY\n    LDA #<_%@$dealloc\n    STA ($98),Y\n    INY\n"
            "    LDA #>_%@$dealloc\n    STA ($98),Y\n    LDA #$00\n    STA __bank_data_reg\n    LDA $90\n    LDX $91\n    LDY $92\n    RTS\n",
            symbol, className, className, className);
    return QZFormat(
        "_%@:\n    LDX #$00\n    LDA #$40\n    JSR _heap_alloc16\n    STA $90\n    STX $91\n    STY $92\n"
        "    STY __bank_data_reg\n    LDA $90\n    STA $98\n    LDA $91\n    STA $99\n    LDA #$00\n"
        "    LDY #qzc_desc_off\n    STA ($98),Y\n    INY\n    STA ($98),Y\n    INY\n    STA ($98),Y\n"
        "    STA __bank_data_reg\n    LDA $90\n    LDX $91\n    LDY $92\n    RTS\n",
        symbol);
}

// qzrt_kept_message: the dealloc descriptor (bank in A, address in X/Y) of an object its own
// dealloc kept picks the message naming its class.
std::string keptMessages(const QZIRModule& module) {
    static const std::string kSuffix = "$dealloc";
    std::string code = "qzrt_kept_message:\n", messages;
    size_t number = 0;
    for (const auto& function : module.functions()) {
        const std::string& name = function->name();
        if (name.size() <= kSuffix.size() || name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
            continue;
        const std::string className = name.substr(0, name.size() - kSuffix.size());
        code += QZFormat("    CMP #__dbank_%@\n    BNE qzrt_kept_%lu\n    CPX #<_%@\n    BNE qzrt_kept_%lu\n"
                         "    CPY #>_%@\n    BNE qzrt_kept_%lu\n    LDA #<qzrt_msg_kept_%lu\n"
                         "    LDX #>qzrt_msg_kept_%lu\n    JMP qzrt_fail\nqzrt_kept_%lu:\n",
                         name, number, name, number, name, number, number, number, number);
        messages += QZFormat("qzrt_msg_kept_%lu: .string \"'%@' was kept by its own dealloc\"\n", number, className);
        ++number;
    }
    code += "    LDA #<qzrt_msg_kept\n    LDX #>qzrt_msg_kept\n    JMP qzrt_fail\n";
    return code + messages + "qzrt_msg_kept: .string \"an object was kept by its own dealloc\"\n";
}

std::string allocatorFor(const std::string& symbol, const QZIRModule& module) {
    const std::string element = symbol.substr(kNewPrefix.size());
    std::string text = QZFormat("_%@:\n", symbol);
    auto size = elementSizes().find(element);
    if (size == elementSizes().end())
        return classAllocator(symbol, element, moduleHasFunction(module, element + "$dealloc"));
    // The count comes as 32 bits: one past 16 bits stops the run, and the runtime multiplies the
    // rest by the element size, where a byte count past 16 bits stops it too, instead of handing
    // out a block of the low 16 bits.
    text += QZFormat("    LDA +5,SP\n    BNE _%@_tooLarge\n    LDA +6,SP\n    BEQ _%@_counted\n_%@_tooLarge:\n"
                     "    LDA #<qzrt_msg_too_large\n    LDX #>qzrt_msg_too_large\n    JMP qzrt_fail\n_%@_counted:\n"
                     "    LDA +3,SP\n    LDX +4,SP\n",
                     symbol, symbol, symbol, symbol);
    if (size->second == 1) return text + "    JMP _heap_alloc16\n";
    return text + QZFormat("    LDY #%d\n    JMP _heap_alloc_array\n", size->second);
}

// `new T[n]` of elements whose size the call passes (a 32-bit count, then a 16-bit size): the
// byte count is count * size-high shifted a byte up plus count * size-low, each product from the
// heap's 16 x 8 multiply, and any part past 16 bits stops the run as an array's byte count does.
std::string elementArrayAllocator(const std::string& symbol) {
    return QZFormat("_%@:\n    LDA +5,SP\n    BNE _%@_tooLarge\n    LDA +6,SP\n    BNE _%@_tooLarge\n"
                    "    LDA +3,SP\n    LDX +4,SP\n    LDY +8,SP\n    JSR qzrt_count_bytes\n"
                    "    BCS _%@_tooLarge\n    CPX #$00\n    BNE _%@_tooLarge\n    PHA\n"
                    "    LDA +4,SP\n    LDX +5,SP\n    LDY +8,SP\n    JSR qzrt_count_bytes\n"
                    "    BCS _%@_tooLarge\n    STA $9A\n    STX $9B\n    PLA\n    CLC\n    ADC $9B\n"
                    "    BCS _%@_tooLarge\n    TAX\n    LDA $9A\n    JMP _heap_alloc16\n_%@_tooLarge:\n"
                    "    LDA #<qzrt_msg_too_large\n    LDX #>qzrt_msg_too_large\n    JMP qzrt_fail\n",
                    symbol, symbol, symbol, symbol, symbol, symbol, symbol, symbol);
}

// `new C[n]` of a class: one block of n instance sizes (the size first, then the count),
// zero-filled by the heap, whose byte count is checked as any array's is. The block records the
// class's dealloc (none when it has none), which its release runs on every instance.
std::string instanceArrayAllocator(const std::string& symbol, const std::string& className, bool hasDealloc) {
    const std::string descriptor =
        hasDealloc ? QZFormat("    LDA #__dbank_%@$dealloc\n    STA qzrt_inst_desc\n    LDA #<_%@$dealloc\n"
                              "    STA qzrt_inst_desc+1\n    LDA #>_%@$dealloc\n    STA qzrt_inst_desc+2\n",
                              className, className, className)
                   : "    LDA #$00\n    STA qzrt_inst_desc\n    STA qzrt_inst_desc+1\n    STA qzrt_inst_desc+2\n";
    return QZFormat("_%@:\n    LDA +4,SP\n    BEQ _%@_sized\n    LDA #<qzrt_msg_array_too_large\n"
                    "    LDX #>qzrt_msg_array_too_large\n    JMP qzrt_fail\n_%@_sized:\n%@    LDA +3,SP\n    TAY\n"
                    "    LDA +5,SP\n    LDX +6,SP\n    JMP qzrt_alloc_instances\n",
                    symbol, symbol, symbol, descriptor);
}

// Which parts of the float and double runtime the generated text calls.
struct RuntimeUse {
    bool floatNeeded = false;
    bool doubleNeeded = false;
    bool trig = false, sqrt = false, abs = false, mod = false;
    // The routine that stores a float widened to a double (a float given to a variadic call):
    // it lives in the main region, so only a program that calls it carries it.
    bool floatStoredAsDouble = false;
    // The printer of floats and doubles: 730 bytes of the main region with its buffers.
    bool fixedPrinter = false;

    explicit RuntimeUse(const std::string& text) {
        const auto lowerText = lowerCased(text);
        floatStoredAsDouble = labelNamed(lowerText, "__qzc_store_fp_as_dp");
        for (const auto& entry : kFixedPrinterEntries) fixedPrinter |= labelNamed(lowerText, entry);
        for (const auto& routine : kTrigRoutines) trig |= routineUsed(text, routine);
        sqrt = routineUsed(text, "fpSqrt");
        abs = routineUsed(text, "fpAbs");
        mod = routineUsed(text, "fpMod");
        doubleNeeded = text.find("JSR _dp") != std::string::npos || text.find("JSR dp") != std::string::npos;
        for (const auto& routine : kDoubleMarkers) doubleNeeded |= routineUsed(text, routine);
        floatNeeded = doubleNeeded || trig || sqrt || abs || mod;
        for (const auto& routine : kFloatBase) floatNeeded |= routineUsed(text, routine);
    }

    std::vector<std::string> usedExtras() const {
        std::vector<std::string> extras;
        if (trig) extras.insert(extras.end(), kTrigRoutines.begin(), kTrigRoutines.end());
        if (sqrt) extras.push_back("fpSqrt");
        if (abs) extras.push_back("fpAbs");
        if (mod) extras.push_back("fpMod");
        return extras;
    }
};

// qza's command line for the combined file, with a listing when one is asked for.
std::vector<std::string> assemblerArguments(const std::string& imagePath, const std::string& combinedPath,
                                            const std::optional<std::string>& listingPath = std::nullopt) {
    std::vector<std::string> arguments = {"-L", "support/atari/layouts/qz.lnk", "-I", "."};
    if (listingPath) arguments.insert(arguments.end(), {"-l", *listingPath});
    arguments.insert(arguments.end(), {"-o", imagePath, combinedPath});
    return arguments;
}

// Where a run ran out of hardware stack, in the terms of the program: the function (or runtime
// routine) whose code holds the instruction, and the chain of qz functions whose calls were
// active then, innermost first, each at its declaration. qza assembles the program once more
// with its listing, which gives every label its address (the image it writes is the same one);
// qzs lists the call sites whose return addresses were on the stack.
struct QZStackFaultChain {
    std::string declaration;  // of the innermost qz function, where the error stands
    std::string text;         // "in 'g' called from 'f' (x.qz:3) <- 'main' (x.qz:9)"
    std::string sweepText;    // the same, the innermost also at its declaration
    std::string innermost;    // "'g' (x.qz:2)", or a runtime routine's "'_alloc' called from 'g' (x.qz:2)"
    std::string callers;      // " called from 'f' (x.qz:3) <- 'main' (x.qz:9)"
};

std::string qzNameOf(const QZIRFunction& fn) {
    std::string name = fn.name();  // a method is lowered as "Class$method"
    std::replace(name.begin(), name.end(), '$', '.');
    return name;
}

std::string declarationOf(const QZIRFunction& fn) {
    const QZIRSourcePoint& at = fn.declaration();
    return at.isKnown() ? QZFormat("%@:%u:%u", *at.file, at.line, at.column) : std::string("<unknown>");
}

// "'f' (x.qz:3)": the function's name and the file and line of its declaration.
std::string callerText(const QZIRFunction& fn) {
    const QZIRSourcePoint& at = fn.declaration();
    if (!at.isKnown()) return QZFormat("'%@'", qzNameOf(fn));
    return QZFormat("'%@' (%@:%u)", qzNameOf(fn), QZPathLastComponent(*at.file), at.line);
}

std::optional<QZStackFaultChain> stackFaultChain(const QZIRModule& module, const QZIRFunction& entry,
                                                 const QZStackFault& fault, const std::string& listingPath,
                                                 const std::vector<std::string>& listedRun) {
    const auto listed = runSubprocess("./bin/osx/qza", listedRun, {std::nullopt, std::nullopt, kAssemblerTimeout});
    const auto listing = QZReadFile(listingPath);
    QZRemoveFile(listingPath);
    if (!listed.launched || listed.status != 0 || !listing) return std::nullopt;
    std::map<std::string, const QZIRFunction*> byLabel;
    for (const auto& fn : module.functions()) {
        if (fn->blocks().empty()) continue;
        // The entry's label was renamed in the text, as the harness calls it.
        byLabel[renameSymbol(QZ6502ProgramLabel(fn->name(), true), entry.name(), "qz_main")] = fn.get();
    }
    const auto model = qz6502CorpusModel();
    const QZListedProgram program =
        readListing(*listing, model ? model->bankWindowStart() : 0x6000, model ? model->bankWindowEnd() : 0x9FFF);
    auto isFunction = [&](const std::string& name) { return byLabel.count(name) != 0; };
    auto functionAt = [&](const QZCodePlace& place) -> const QZIRFunction* {
        const auto label = functionLabelHolding(program, place, isFunction);
        return label ? byLabel.at(*label) : nullptr;
    };
    // The callers, innermost first, without the runtime's trampolines between them.
    std::vector<const QZIRFunction*> callers;
    for (const QZCodePlace& call : fault.calls)
        if (const QZIRFunction* fn = functionAt(call)) callers.push_back(fn);
    const QZIRFunction* innermost = functionAt(fault);
    std::string innermostName;
    if (innermost) {
        innermostName = qzNameOf(*innermost);
    } else {
        // The runtime's code: its routine is named by the label above the address, and the
        // error stands at the qz function that called it.
        const auto routine = functionLabelHolding(program, fault, [](const std::string&) { return true; });
        if (!routine || callers.empty()) return std::nullopt;
        innermostName = *routine;
    }
    const std::string declaration = declarationOf(innermost ? *innermost : *callers.front());
    // A recursion shows its function, or its round of functions, once with the number of rounds.
    std::vector<std::string> callerTexts;
    for (const QZIRFunction* caller : callers) callerTexts.push_back(callerText(*caller));
    const std::string chain = callerChainText(callerTexts);
    const std::string innermostText = innermost ? callerText(*innermost)
                                                : QZFormat("'%@' called from %@", innermostName, callerText(*callers.front()));
    return QZStackFaultChain{declaration, QZFormat("in '%@'%@", innermostName, chain),
                             QZFormat("in '%@' (%@)%@", innermostName, declaration, chain), innermostText, chain};
}

// qzs's standard error without its list of the calls on the stack (addresses, which move with
// every change of the code).
std::string withoutCallsLine(const std::string& simulatorErrors) {
    std::string text;
    size_t start = 0;
    while (start < simulatorErrors.size()) {
        size_t end = simulatorErrors.find('\n', start);
        end = end == std::string::npos ? simulatorErrors.size() : end + 1;
        const std::string_view line(simulatorErrors.data() + start, end - start);
        if (!line.starts_with("qzs: calls on the stack:")) text += line;
        start = end;
    }
    return text;
}

// qzs's standard error with its fault line and its list of calls made one line naming the
// function instead of addresses, which move with every change of the code: "qzs: hardware stack
// overflow in 'down' (x.qz:3)".
std::string stopTextNamingTheFunction(const std::string& simulatorErrors, const QZStackFault& fault,
                                      const std::string& innermost) {
    const std::string kind = fault.line.substr(0, fault.line.find(" at $"));
    std::string text;
    size_t start = 0;
    while (start < simulatorErrors.size()) {
        size_t end = simulatorErrors.find('\n', start);
        if (end == std::string::npos) end = simulatorErrors.size();
        const std::string_view line(simulatorErrors.data() + start, end - start);
        if (line == fault.line)
            text += QZFormat("%@ in %@\n", kind, innermost);
        else if (!line.starts_with("qzs: calls on the stack:"))
            text += QZFormat("%@\n", line);
        start = end + 1;
    }
    return text;
}

}  // namespace

std::string readHarnessTemplate(const std::string& path) {
    for (const std::string& candidate : {path, "../" + path}) {
        auto text = QZReadFile(candidate);
        if (text && QZPreprocessorText::isValidUtf8(*text)) return *text;
    }
    return "";
}

void appendBankedRuntimeThunks(std::string& text, const std::vector<std::string>& routineNames,
                               std::string_view bankSymbol) {
    for (const auto& name : routineNames)
        text += QZFormat("_%@:\n    LDA #<%@\n    STA _qcall_vec\n    LDA #>%@\n    STA _qcall_vec+1\n    LDA #%@\n"
                         "    STA _qc_bank\n    JMP _qcall\n",
                         name, name, name, bankSymbol);
}

std::string buildQz6502Stub(const QZIRModule& module, const std::string& assemblyText) {
    std::string text = readHarnessTemplate("tests/corpus/qz6502-corpus-harness.asm") + "\n";
    for (const auto& symbol : module.symbols())
        if (symbol->kind == QZIRSymbolKind::Runtime && symbol->name.rfind(kNewPrefix, 0) == 0)
            text += allocatorFor(symbol->name, module);
        else if (symbol->kind == QZIRSymbolKind::Runtime && symbol->name.rfind(kNewElementsPrefix, 0) == 0)
            text += elementArrayAllocator(symbol->name);
        else if (symbol->kind == QZIRSymbolKind::Runtime && symbol->name.rfind(kNewArrayPrefix, 0) == 0)
            text += instanceArrayAllocator(symbol->name, symbol->name.substr(kNewArrayPrefix.size()),
                                           moduleHasFunction(module, symbol->name.substr(kNewArrayPrefix.size()) +
                                                                         "$dealloc"));

    text += "\n; ── banked free-list heap config (corpus) ──\n";
    text += kHeapConfig;
    text += "_tmp: .byte $00, $00\n";
    text += readHarnessTemplate("support/6502/asm/heap/bank-qz.asm") + "\n";
    std::string heap = readHarnessTemplate("support/6502/asm/heap/heap.asm");
    heap = replacedEverywhere(replacedEverywhere(heap, "{{zp.hp}}", "$96"), "{{zp.tmp}}", "$98");
    std::string retain = readHarnessTemplate("support/6502/asm/heap/retain.asm");
    retain = replacedEverywhere(retain, "{{zp.tmp}}", "$98");
    retain = fillWeakPlaceholders(retain, moduleHasWeakPlaces(module));
    retain = replacedEverywhere(retain, "{{heap.objBankStash}}", "STY _obj_bank");
    retain = replacedEverywhere(retain, "{{dealloc.keptMessages}}", keptMessages(module));
    text += "\n" + heap + "\n" + retain;

    const RuntimeUse use(assemblyText);
    if (use.floatStoredAsDouble) text += "\n    .include \"support/6502/asm/lib/store-float-as-double.asm\"\n";
    if (use.fixedPrinter) text += "\n    .include \"support/6502/asm/lib/fixed.asm\"\n";
    const auto extras = use.usedExtras();
    if (use.floatNeeded || use.doubleNeeded) {
        text += "\n; ── Banked-runtime thunks (task #121) ──\n";
        if (use.floatNeeded) {
            appendBankedRuntimeThunks(text, kFloatBase, "__bank_fpRuntime");
            appendBankedRuntimeThunks(text, extras, "__bank_fpRuntime");
        }
        if (use.doubleNeeded) appendBankedRuntimeThunks(text, kDoubleRoutines, "__bank_dpRuntime");
    }
    text += "\n" + assemblyText;
    if (use.floatNeeded || use.doubleNeeded) {
        text += "\n; ── Banked float/double runtime (task #121) ──\n";
        if (use.floatNeeded) {
            text += ".bank fpRuntime\n";
            for (const auto& routine : kFloatBase)
                text += QZFormat(".include \"support/6502/asm/float/%@.asm\"\n", routine);
            if (use.trig)
                text += ".include \"support/6502/asm/float/fpTrig.asm\"\n"
                        ".include \"support/6502/asm/float/fpTrigReduce.asm\"\n";
            if (use.sqrt) text += ".include \"support/6502/asm/float/fpSqrt.asm\"\n";
            if (use.abs) text += ".include \"support/6502/asm/float/fpAbs.asm\"\n";
            if (use.mod) text += ".include \"support/6502/asm/float/fpMod.asm\"\n";
        }
        if (use.doubleNeeded) {
            text += ".bank dpRuntime\n";
            for (const auto& routine : kDoubleRoutines)
                text += QZFormat(".include \"support/6502/asm/double/%@.asm\"\n", routine);
        }
    }
    return text;
}

QZPipelineResult runQz6502Pipeline(const QZIRModulePtr& module, const QZIRFunction& entry, const std::string& workDir,
                                   const QZRunLimits& limits) {
    QZPipelineResult result;
    auto fail = [&](QZCorpusOutcome outcome, std::string message) {
        result.verdict = {outcome, std::move(message)};
        return result;
    };
    QZDiagnosticEngine engine;
    std::optional<std::string> text;
    enterSweepStage("6502 code generation");
    try {
        const auto model = qz6502CorpusModel();
        text = QZ6502Backend::assemblyFromModule(*module, model ? *model : QZMemoryModel(), &engine);
    } catch (const QZAssertionFailure& failure) {
        result.stageErrors = QZFormat("codegen exception: %@\n", failure.what());
        return fail(QZCorpusOutcome::Codegen, QZFormat("codegen exception: %@", failure.what()));
    }
    if (!text || engine.hasFatalError()) {
        const auto rendered = diagnosticsWithoutColour(engine.renderAll());
        result.stageErrors = rendered.empty() ? "backend rejected\n" : rendered;
        return fail(QZCorpusOutcome::Codegen, firstErrorText(engine).value_or("backend rejected"));
    }
    // The code generator's warnings and notes (what the calls take of the hardware stack, a
    // software stack in use) stand before what the later stages say.
    const std::string codegenNotes = diagnosticsWithoutColour(engine.renderAll());

    enterSweepStage("the 6502 build and run");
    const std::string generated = renameSymbol(*text, entry.name(), "qz_main");
    const std::string combinedPath = QZPathJoin(workDir, "combined.asm");
    const std::string imagePath = QZPathJoin(workDir, "fixture.xex");
    const std::string stdoutPath = QZPathJoin(workDir, "stdout-6502.txt");
    const std::string stderrPath = QZPathJoin(workDir, "stderr-6502.txt");
    const std::string listingPath = QZPathJoin(workDir, "combined.lst");
    const std::string combined = buildQz6502Stub(*module, generated);
    (void)QZWriteFileAtomically(combinedPath, combined);

    const auto assembled =
        runSubprocess("./bin/osx/qza", assemblerArguments(imagePath, combinedPath),
                      {std::nullopt, stderrPath, kAssemblerTimeout});
    const QZInlineAsmLineMap inlineAsmLines(combined);
    if (assembled.timedOut) {
        result.stageErrors = codegenNotes + stageErrorText(stderrPath, "");
        return fail(QZCorpusOutcome::Timeout, toolTimeoutMessage("qza", kAssemblerTimeout));
    }
    if (!assembled.launched || assembled.status != 0) {
        result.stageErrors = withInlineAsmSourceLines(stageErrorText(stderrPath, ""), combinedPath, inlineAsmLines);
        result.stageErrors += regionOverflowNote(result.stageErrors);
        const std::string reason = failedToolReason("qza", assembled.status, result.stageErrors);
        if (result.stageErrors.empty()) result.stageErrors = reason + "\n";
        result.stageErrors = codegenNotes + result.stageErrors;
        return fail(QZCorpusOutcome::AssembleLink, reason);
    }
    // qza's other warnings are the generated code's business; those at the user's inline
    // assembly are the user's.
    result.stageErrors =
        codegenNotes + withInlineAsmSourceLines(stageErrorText(stderrPath, ""), combinedPath, inlineAsmLines, true);

    QZSweepStreams simulatorStreams{stdoutPath, stderrPath, limits.wallSeconds()};
    simulatorStreams.processorSeconds = limits.processorSeconds;
    QZChildProcessRequest simulator;
    simulator.program = "./bin/osx/qzs";
    simulator.arguments = {"-m", "qz", "-l", std::to_string(limits.instructionBudget()), "-d", imagePath};
    const auto ran = sweepProcessResult(
        runWithCappedOutput([&] { return QZChildProcess::run(simulatorStreams.applyTo(simulator)); }));
    if (auto cut = cutOutputVerdict({stdoutPath, stderrPath})) return fail(cut->outcome, *cut->message);
    // Where a run that qzs stopped stood (a stack fault, the budget, its time): the function and
    // its callers, which is what a user changes; the error stands at the function.
    const std::string simulatorErrors = stageErrorText(stderrPath, "");
    std::string place;
    std::string stopText = withoutCallsLine(simulatorErrors);
    std::string placeLine;
    const auto fault = stackFaultIn(simulatorErrors);
    const auto runtimeStop = fault ? std::nullopt : runtimeStopIn(simulatorErrors);
    if (const auto& stopped = fault ? fault : runtimeStop) {
        if (const auto chain = stackFaultChain(*module, entry, *stopped, listingPath,
                                               assemblerArguments(imagePath, combinedPath, listingPath))) {
            result.stageErrors += QZFormat("%@: error: %@: %@\n", chain->declaration, chain->text, stopped->line);
            place = " " + chain->sweepText;
            if (fault) stopText = stopTextNamingTheFunction(simulatorErrors, *fault, chain->innermost);
            // The runtime's stop says where it was as the arm64 harness says it.
            else if (chain->innermost.find(" called from ") == std::string::npos)
                placeLine = QZFormat("qz: in %@%@\n", chain->innermost, chain->callers);
        }
    }
    if (ran.timedOut || ranOutOfProcessorTime(ran)) {
        result.stageErrors += simulatorErrors;
        return fail(QZCorpusOutcome::Timeout, runTimeoutMessage("qzs", limits, ran.timedOut, place));
    }
    const auto stop = expectedStopFor(workDir);
    if (stop.unreadable) return fail(stop.unreadable->outcome, *stop.unreadable->message);
    if (stop.stop && ran.launched) {
        if (auto mismatch = stopMismatchForText(*stop.stop, ran.status,
                                                namesStopPlace(stop.stop->standardError) ? stopText + placeLine : stopText)) {
            result.stageErrors += simulatorErrors;
            return fail(mismatch->outcome, *mismatch->message);
        }
    } else if (!ran.launched || ran.status != 0) {
        // qzs's own reason, or the runtime's ("qz: heap out of memory"), which it writes to the
        // error console port, apart from what the program printed.
        std::string reason = failedToolReason("qzs exited", ran.status, simulatorErrors);
        if (!place.empty()) {
            const std::string& line = fault ? fault->line : runtimeStop->line;
            reason = QZFormat("qzs exited rc=%d: %@%@", ran.status, line, place);
            if (line.find(" exhausted at $") != std::string::npos) reason += "; " + QZRunLimits::raiseAdvice();
        }
        result.stageErrors += simulatorErrors.empty() ? reason + "\n" : simulatorErrors;
        return fail(QZCorpusOutcome::Runtime, reason);
    }

    const auto oracle = checkOracle(workDir, stdoutPath);
    result.verdict = oracle.verdict;
    result.oracleRead = oracle.oracleRead;
    return result;
}
