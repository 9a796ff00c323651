// Code-bank packing: with a banked memory model, every function is rendered once into scratch
// text, as it will be emitted, to estimate its machine-code size, the entry function and every function whose address
// is taken stay in main memory (bank 0, where function pointers always point), and the others
// are packed in module order into numbered code banks, next-fit: a function that does not fit
// the current bank opens the next one, and no bank is gone back to.
//
// A bank holds less than its window: above 2 KB of window, 2 KB are kept free for what the
// estimate misses.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>

#include "codegen6502/Backend.h"
#include "codegen6502/Emit.h"
#include "codegen6502/InlineAsm.h"
#include "codegen6502/ProgramLabels.h"
#include "target/MemoryModel.h"

using namespace qz6502;

namespace {

constexpr uint64_t kReservePerBank = 2048;
constexpr uint64_t kBytesPerCall = 16;  // what a call may grow by once it crosses banks

std::string_view trim(std::string_view text) {
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

uint64_t partCount(std::string_view operand) {
    return static_cast<uint64_t>(std::count(operand.begin(), operand.end(), ',')) + 1;
}

// The number at the start of a ".space" operand in C notation (0x hexadecimal, leading 0 octal);
// 0 when there is none, and never negative.
uint64_t spaceCount(std::string_view operand) {
    const std::string text(operand);
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 0);
    return value > 0 ? static_cast<uint64_t>(value) : 0;
}

uint64_t lineBytes(std::string_view text) {
    static const std::set<std::string, std::less<>> branches = {"BEQ", "BNE", "BCC", "BCS", "BPL",
                                                                "BMI", "BVC", "BVS", "BRA"};
    text = trim(text);
    if (text.empty() || text.front() == ';') return 0;
    if (auto comment = text.find(';'); comment != std::string_view::npos) text = trim(text.substr(0, comment));
    if (text.empty() || text.back() == ':') return 0;
    if (auto colon = text.find(':'); colon != std::string_view::npos) text = trim(text.substr(colon + 1));
    if (text.empty()) return 0;
    size_t mnemonicEnd = 0;
    while (mnemonicEnd < text.size() && !std::isspace(static_cast<unsigned char>(text[mnemonicEnd]))) ++mnemonicEnd;
    std::string mnemonic(text.substr(0, mnemonicEnd));
    for (char& c : mnemonic) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string_view operand = trim(text.substr(mnemonicEnd));

    if (mnemonic == ".BYTE") return partCount(operand);
    if (mnemonic == ".WORD") return 2 * partCount(operand);
    if (mnemonic == ".SPACE") return spaceCount(operand);
    if (mnemonic.front() == '.') return 0;
    if (branches.count(mnemonic)) return 5;  // a long branch in the worst case
    if (mnemonic == "PSH" || mnemonic == "PLL" || mnemonic == "ADD") return 2;
    if (operand.empty()) return 1;
    if (operand.front() == '#') return 2;
    if (operand.front() == '(') return mnemonic == "JMP" ? 3 : 2;
    if (operand.find(",SP") != std::string_view::npos) return 2;
    if (mnemonic == "JMP" || mnemonic == "JSR") return 3;
    if (operand.front() == '$') {
        const std::string_view address = operand.substr(1, operand.find(',') - 1);
        return address.size() <= 2 ? 2 : 3;
    }
    return 3;
}

uint64_t saturatingAdd(uint64_t a, uint64_t b) {
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

}  // namespace

uint64_t QZ6502Backend::asmByteSize(const std::string& text) {
    uint64_t total = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        total = saturatingAdd(total, lineBytes(std::string_view(text).substr(start, end - start)));
        start = end + 1;
    }
    return total;
}

std::set<std::string> QZ6502Backend::mustStayUnbankedFunctionsIn(const QZIRModule& module) {
    std::set<std::string> names;
    auto look = [&](const QZIRInsn& insn) {
        if (!insn.is(QZIROpcode::AddrOf) || insn.operands().empty()) return;
        const auto& operand = insn.operands()[0];
        if (operand.kind != QZIROperandKind::Sym) return;
        auto symbol = module.symbolForId(operand.symbolId);
        if (symbol && symbol->kind == QZIRSymbolKind::Function && !symbol->name.empty()) names.insert(symbol->name);
    };
    for (const auto& fn : module.functions()) {
        for (const auto& block : fn->blocks()) {
            for (const auto& insn : block->instructions()) look(*insn);
            if (block->terminator()) look(*block->terminator());
        }
    }
    // A function a global's initial value points at (a dispatch table) has its address taken too.
    std::set<std::string> functionNames;
    for (const auto& fn : module.functions()) functionNames.insert(fn->name());
    // So has one whose label inline assembly uses as a value rather than as a JSR's or JMP's
    // target (".word _f", "LDA #<_f"): a block of any bank may read or jump through it.
    // The label is reached in any case qza reaches it by (".word _AddOne" for addOne).
    const QZ6502DefinedNames labels(module);
    QZ6502ForEachAsmBlock(module, [&](const QZIRFunction&, const QZIRInsn&, uint64_t, const std::string& text) {
        for (const QZAsmStatement& statement : QZ6502AsmStatementsOfText(text)) {
            if (QZAsmWordIs(statement.mnemonic, "JSR") || QZAsmWordIs(statement.mnemonic, "JMP")) continue;
            for (const std::string& name : statement.names)
                if (const std::string* function = labels.functionOfLabel(labels.reachedLabel(name)))
                    names.insert(*function);
        }
    });
    for (const auto& symbol : module.symbols()) {
        if (symbol->kind != QZIRSymbolKind::DataGlobal) continue;
        for (const auto& name : symbol->initialAddressNames)
            if (functionNames.count(name)) names.insert(name);
    }
    return names;
}

std::optional<QZ6502BankPacking> QZ6502Backend::packCodeBanks(const QZIRModule& module,
                                                               const QZMemoryModel& memoryModel,
                                                               QZDiagnosticEngine* diagnostics,
                                                               const QZ6502CallGraph* callGraph) {
    QZ6502BankPacking packing;
    packing.windowSize =
        static_cast<uint64_t>(memoryModel.bankWindowEnd()) - static_cast<uint64_t>(memoryModel.bankWindowStart()) + 1;
    const uint64_t capacity =
        packing.windowSize <= kReservePerBank ? packing.windowSize : packing.windowSize - kReservePerBank;
    packing.codeBankReg = memoryModel.codeBankReg() == 0 ? kDefaultCodeBankReg : memoryModel.codeBankReg();

    const QZIRFunctionPtr entry = entryFunctionOf(module);
    std::map<const QZIRFunction*, uint64_t> estimates;
    for (const auto& fn : module.functions()) {
        if (fn->blocks().empty()) continue;
        std::string scratch;
        std::vector<QZ6502SpillDecl> scratchSpills;
        // Rendered as it will be emitted, with banking on (every access through a pointer
        // selects the pointer's bank); no bank is known yet, so calls are rendered as near calls
        // and each may grow by kBytesPerCall once it crosses banks.
        emitFunction(*fn, module, memoryModel, scratchSpills, true, 0, nullptr, packing.codeBankReg, scratch,
                     nullptr, nullptr, callGraph);
        uint64_t calls = 0;
        for (const auto& block : fn->blocks())
            for (const auto& insn : block->instructions())
                if (insn->is(QZIROpcode::Call)) ++calls;
        estimates[fn.get()] = saturatingAdd(asmByteSize(scratch), kBytesPerCall * calls);
    }

    const std::set<std::string> mustStay = mustStayUnbankedFunctionsIn(module);
    uint64_t fill = 0;
    for (const auto& fn : module.functions()) {
        if (fn->blocks().empty()) continue;
        if (fn == entry || mustStay.count(fn->name())) {
            packing.bankMap[fn->name()] = 0;
            continue;
        }
        const uint64_t size = estimates.at(fn.get());
        if (packing.bankCount == 0 || memoryModel.bankEachUserFunction() || fill + size > capacity) {
            ++packing.bankCount;
            fill = 0;
        }
        packing.bankMap[fn->name()] = packing.bankCount;
        fill += size;
        if (size > packing.windowSize) {
            // A function's code lives in one bank: the user has to split it, at its declaration.
            reportErrorIn(*fn, {}, diagnostics,
                          QZFormat("qz6502: function '%@' (~%lu bytes) exceeds the %lu-byte code bank: a function's "
                                   "code must fit in one bank; split the function into smaller functions",
                                   fn->name(), size, packing.windowSize));
            return std::nullopt;
        }
    }
    return packing;
}
