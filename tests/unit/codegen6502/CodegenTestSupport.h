// Running the code generator in tests, and cutting one function or one block out of its text.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "IRBuilder.h"
#include "codegen6502/Backend.h"
#include "common/Format.h"
#include "frontend/DiagnosticEngine.h"
#include "target/MemoryModel.h"

// A model without main regions or banking: the text starts with the header and an empty line.
inline QZMemoryModel plainModel() { return QZMemoryModel(); }

// The model with a software-stack region where the end-to-end harnesses start the stack pointer
// ($9000-$9FFF, 4096 bytes).
inline QZMemoryModel withSoftStack(QZMemoryModel model = plainModel()) {
    model.setStackRangeStart(0x9000);
    model.setStackRangeEnd(0x9FFF);
    model.setStackRangeSet(true);
    return model;
}

struct Generated {
    std::optional<std::string> text;
    QZDiagnosticEngine diagnostics;

    std::string messages() const {
        std::string all;
        for (const auto& d : diagnostics.diagnostics()) all += d.message() + "\n";
        return all;
    }
};

inline Generated generate(const QZIRModule& module, const QZMemoryModel& model = plainModel()) {
    Generated g;
    g.text = QZ6502Backend::assemblyFromModule(module, model, &g.diagnostics);
    return g;
}

// The text of one function: from its label line to the empty line that closes it.
inline std::string functionText(const std::string& text, const std::string& name) {
    const std::string label = "_" + name + ":\n";
    size_t start = text.find(label);
    if (start == std::string::npos) return "";
    size_t end = text.find("\n\n", start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
}

// The lines of one block, after its label and up to the next label in column 0 or the epilogue
// ("    PLL #") of a return.
inline std::string blockBody(const std::string& text, const std::string& label) {
    size_t start = text.find(label + ":\n");
    if (start == std::string::npos) return "";
    start += label.size() + 2;
    std::string body;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        if (line.empty() || line.rfind("    PLL #", 0) == 0 || line == "    RTS") break;
        if (line[0] == '_') break;
        body += line + "\n";
        start = end + 1;
    }
    return body;
}

// One instruction selected on a context whose homes the test places by hand: frame slots,
// zero page, spill labels and software-stack offsets, as function emission would leave them.
struct SelectionBench {
    QZ6502FnCtx ctx;
    std::string out;
    QZDiagnosticEngine diagnostics;

    explicit SelectionBench(const IRFn& f) {
        ctx.fn = f.fn.get();
        ctx.module = f.module.get();
        ctx.out = &out;
    }

    // The selected text, or "refused: " and the messages.
    std::string select(const QZIRInsnPtr& insn, const QZIRBlockPtr& block) {
        out.clear();
        const size_t earlier = diagnostics.diagnostics().size();
        if (!QZ6502Backend::emitInsn(*insn, *block, ctx, &diagnostics)) {
            std::string all = "refused:";
            for (size_t k = earlier; k < diagnostics.diagnostics().size(); ++k)
                all += " " + diagnostics.diagnostics()[k].message();
            return all;
        }
        return out;
    }
};

// A void function f of the given parameters with a bench to select its instructions on.
struct SelectionFixture {
    QZIRModulePtr module = QZIRModule::initWithName("m");
    IRFn f;
    SelectionBench bench;

    explicit SelectionFixture(std::vector<QZIRType> params)
        : f(module, "f", QZIRType::voidType(), std::move(params)), bench(f) {}

    std::string select(const QZIRInsnPtr& insn) { return bench.select(insn, f.entry); }
};

// Instruction lines, each behind four blanks; lines that start with "." are labels.
inline std::string asmLines(std::initializer_list<const char*> items) {
    std::string text;
    for (const char* item : items) text += std::string(item[0] == '.' ? "" : "    ") + item + "\n";
    return text;
}
