// Builds a hand-made IR module with the arm64 backend, links it with the test stub through the
// host layer and runs it (under qemu-aarch64 off arm64 macOS). The module's entry is
// "qz_test_entry", a function without parameters; it prints through the runtime symbols
// "qz_print_i32" and "qz_print_f64" that the stub defines.
#pragma once

#include <bit>
#include <string>
#include <vector>

#include "IRTestBuilder.h"
#include "arm64/Arm64Backend.h"
#include "common/Files.h"
#include "common/Format.h"
#include "host/Arm64Host.h"

// The type most of these modules compute in.
inline const QZIRType i32 = QZIRType::i32Type();

inline QZIRType ptrTo(const QZIRType& t) { return QZIRType::ptrToType(t, QZIRPointerWindow::Unbanked); }

// An aggregate type of the fields (the 6502 offsets recorded in the layout do not matter here).
inline QZIRType aggOf(std::vector<QZIRType> fields) {
    std::vector<QZIRLayoutFieldPtr> list;
    for (auto& f : fields) list.push_back(QZIRLayoutField::initWithOffset(0, f));
    return QZIRType::aggWithLayout(QZIRLayout::initWithSize(0, 1, list));
}

inline QZIROperand immF(const QZIRType& t, double value) {
    return QZIROperand::immFWithType(t, std::bit_cast<uint64_t>(value));
}

struct Arm64Run {
    bool built = false;
    std::string buildMessage;  // the link's reason or errors when it failed
    int status = -1;
    std::string output;
};

// What a failed run's message shows: the build's message and what the program printed.
inline std::string describe(const Arm64Run& run) { return run.buildMessage + "\noutput:\n" + run.output; }

inline Arm64Run buildAndRunModule(const QZIRModulePtr& module, const std::string& name) {
    Arm64Run run;
    const std::string dir = "build/unit-arm64/" + name;
    QZCreateDirectories(dir);
    const std::string assembly = dir + "/gen.s", program = dir + "/bin", errors = dir + "/stderr.txt",
                      output = dir + "/stdout.txt";
    if (QZWriteFileAtomically(assembly, QZArm64Backend::assemblyFromModule(module))) return run;
    QZHostStreams linkStreams;
    linkStreams.standardError = QZChildErrorOutput::ToFile;
    linkStreams.standardErrorFile = errors;
    linkStreams.deadlineSeconds = 60;
    auto link = QZArm64Host::linkExecutable({"tests/unit/arm64/stubs/run_entry.c", assembly}, program, linkStreams);
    if (!link.launched || link.exitStatus != 0) {
        auto text = QZReadFile(errors);
        run.buildMessage = link.launchError + (text ? *text : std::string());
        return run;
    }
    run.built = true;
    QZHostStreams runStreams;
    runStreams.standardOutput = QZChildOutput::ToFile;
    runStreams.standardOutputFile = output;
    runStreams.deadlineSeconds = 20;
    auto result = QZArm64Host::runExecutable(program, {}, runStreams);
    run.status = result.exitStatus;
    if (auto text = QZReadFile(output)) run.output = *text;
    return run;
}

// A module with the stub's routines as runtime symbols.
struct Arm64TestModule {
    QZIRModulePtr module = QZIRModule::initWithName("t");
    uint64_t printI32 = module->addSymbol(QZIRSymbol::runtimeHelperWithName("qz_print_i32", nullptr, false, false));
    uint64_t printF64 = module->addSymbol(QZIRSymbol::runtimeHelperWithName("qz_print_f64", nullptr, false, false));
    uint64_t newObject = module->addSymbol(QZIRSymbol::runtimeHelperWithName("qz_test_object", nullptr, false, false));

    uint64_t symbolOf(const IRTestFunction& f) {
        return module->addSymbol(QZIRSymbol::functionWithName(f.fn->name(), f.fn));
    }
    void print(IRTestFunction& f, const QZIRBlockPtr& b, QZIROperand value) {
        f.emit(b, QZIROpcode::Call, std::nullopt, {sym(printI32), value});
    }
    void printDouble(IRTestFunction& f, const QZIRBlockPtr& b, QZIROperand value) {
        f.emit(b, QZIROpcode::Call, std::nullopt, {sym(printF64), value});
    }
};
