// The labels the 6502 runtime linked with a generated program defines (the harness,
// support/6502/asm and the routines the sweep writes around the program), which a program's own
// names must step aside from, and the labels the program's names take beside them.
#include "common/RuntimeLabels.h"

#include <array>
#include <string>
#include <unordered_set>

namespace {

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Families the runtime names freely: its routines and the generator's bank equates and
// allocators (`__putc`, `__bank_code_reg`, `__qzc_new_K`), its internals, the simulator's
// ports and services, and the heap's bank registers. The heap's own names are listed one by one
// below, so that a program may name a label `heap_top2`.
constexpr std::array<std::string_view, 6> kRuntimePrefixes = {"__", "qzrt_", "QZRT_", "QZS_", "regC_", "_qcall"};

std::unordered_set<std::string> runtimeNames() {
    std::unordered_set<std::string> names = {"_tmp",     "_obj_bank", "_qc_bank", "retain_tmp",
                                             "_retain",  "_release",  "qzc_desc_off",
                                             // The harness calls the program's entry by this label.
                                             "_qz_main",
                                             // The heap's routines (support/6502/asm/heap) and the
                                             // configuration the generator and the harness assign.
                                             "_heap_init", "_heap_alloc", "_heap_alloc16", "_heap_alloc_array",
                                             "_heap_alloc_object", "_heap_free", "heap_tmp", "heap_hp",
                                             "heap_low", "heap_end", "heap_bank_first", "heap_bank_last",
                                             "heap_total_bytes", "heap_total_bytes_b2", "heap_total_bytes_b3"};
    // Integer helpers, `_u8Mul` .. `_i32Ror`.
    for (const char* sign : {"i", "u"})
        for (const char* width : {"8", "16", "32"})
            for (const char* operation : {"Mul", "Div", "Mod", "Shl", "LShr", "AShr", "Rol", "Ror"})
                names.insert(std::string("_") + sign + width + operation);
    // Float and double routines, each defined plainly and reached through an underscored thunk.
    for (const char* routine :
         {"asc2dp",  "asc2fp",  "dp2Asc",  "dpAdd",   "dpAtan",  "dpCmp",   "dpCos",   "dpDiv",   "dpExp",
          "dpLn",    "dpMod",   "dpMul",   "dpPow",   "dpSin",   "dpSqrt",  "dpSub",   "dpTan",   "dpToFp",
          "dpToI32", "dpToU32", "fp2Asc",  "fpAbs",   "fpAdd",   "fpAtan",  "fpCmp",   "fpCos",   "fpDiv",
          "fpExp",   "fpLn",    "fpMod",   "fpMul",   "fpPow",   "fpSin",   "fpSqrt",  "fpSub",   "fpTan",
          "fpToDp",  "fpToI32", "fpToU32", "i16ToDp", "i16ToFp", "i32ToDp", "i32ToFp", "i8ToDp",  "i8ToFp",
          "u16ToDp", "u16ToFp", "u32ToDp", "u32ToFp", "u8ToDp",  "u8ToFp"}) {
        names.insert(routine);
        names.insert(std::string("_") + routine);
    }
    return names;
}

const std::unordered_set<std::string>& fixedRuntimeNames() {
    static const std::unordered_set<std::string> names = runtimeNames();
    return names;
}

// The generator's own labels: spill slots (`_spill_f_3`) and blocks (`_f__bb_entry`).
bool isGeneratorLabel(std::string_view asmName) {
    return startsWith(asmName, "_spill_") || (startsWith(asmName, "_") && asmName.find("__", 1) != std::string_view::npos);
}

}  // namespace

bool QZ6502RuntimeDefines(std::string_view asmName) {
    const std::unordered_set<std::string>& names = fixedRuntimeNames();
    for (std::string_view prefix : kRuntimePrefixes)
        if (startsWith(asmName, prefix)) return true;
    return names.count(std::string(asmName)) != 0;
}

std::optional<std::string> QZ6502RuntimeLabelOfAnotherCase(std::string_view written) {
    const std::unordered_set<std::string>& names = fixedRuntimeNames();
    auto lowered = [](std::string_view text) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    };
    const std::string wanted = lowered(written);
    for (const std::string& name : names)
        if (name != written && name.size() == written.size() && lowered(name) == wanted) return name;
    return std::nullopt;
}

std::optional<std::string> QZ6502RuntimeLabelReachedBy(std::string_view written) {
    if (fixedRuntimeNames().count(std::string(written))) return std::string(written);
    return QZ6502RuntimeLabelOfAnotherCase(written);
}

std::string QZ6502ProgramLabel(std::string_view name, bool definedByProgram) {
    std::string label = "_" + std::string(name);
    if (definedByProgram && (QZ6502RuntimeDefines(label) || isGeneratorLabel(label))) label += "$0";
    return label;
}
