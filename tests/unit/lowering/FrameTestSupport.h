// Helpers shared by the frame, byte-list, inline-assembly and scope tests: a function of the
// lowered module by name, and its instructions as printed lines.
#pragma once

#include <string>
#include <vector>

#include "LoweringTestSupport.h"
#include "ir/IRPrinter.h"

inline QZIRFunctionPtr functionNamed(const LoweredProgram& lowered, const std::string& name) {
    if (!lowered.module) return nullptr;
    for (const auto& function : lowered.module->functions()) {
        if (function->name() == name) return function;
    }
    return nullptr;
}

// Every instruction of the function (phis excluded), block after block, printed.
inline std::vector<std::string> insnLines(const LoweredProgram& lowered, const std::string& name) {
    std::vector<std::string> out;
    auto function = functionNamed(lowered, name);
    if (!function) return out;
    auto context = QZIRPrinter::buildContextForFunction(*function);
    for (const auto& block : function->blocks()) {
        for (const auto& insn : block->instructions()) {
            out.push_back(QZIRPrinter::stringFromInsn(*insn, *lowered.module, context));
        }
    }
    return out;
}

// The lines that contain `needle`, in order.
inline std::vector<std::string> linesWith(const std::vector<std::string>& lines, const std::string& needle) {
    std::vector<std::string> out;
    for (const auto& line : lines) {
        if (line.find(needle) != std::string::npos) out.push_back(line);
    }
    return out;
}

// Lowers the analysed source and expects it to come out whole: no abandoned function and a
// module that verifies clean.
inline LoweredProgram lowerClean(const std::string& source) {
    LoweredProgram lowered = lowerAnalysedSource(source);
    EXPECT_TRUE(lowered.module) << "no module";
    EXPECT_TRUE(lowered.notes().empty()) << lowered.notes().front();
    EXPECT_TRUE(lowered.verifierErrors.empty()) << lowered.verifierErrors.front();
    return lowered;
}

// The one frame slot of the function; null (and a failure) when it has none or several.
inline QZIRPinnedLocalPtr onlySlotOf(const LoweredProgram& lowered, const std::string& name) {
    auto function = functionNamed(lowered, name);
    EXPECT_TRUE(function) << "no function " << name;
    if (!function) return nullptr;
    const auto& slots = function->frameInfo().pinnedLocals;
    EXPECT_EQ(1u, slots.size());
    return slots.size() == 1 ? slots[0] : nullptr;
}
