// Running generated code: the module is generated for a machine, joined with that machine's
// harness and runtime text, assembled by the qza of this build and run under its qzs. The
// program prints main's 16-bit result in decimal.
#pragma once

#include <unistd.h>

#include "CodegenTestSupport.h"
#include "common/ChildProcess.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "target/LinkerScriptParser.h"


inline std::string readTestFile(const std::string& name) {
    auto text = QZReadFile(QZPathJoin(CODEGEN6502_TEST_DIR, "e2e/" + name));
    return text ? text.value() : "";
}

struct ProgramRun {
    std::string output;
    std::string failure;  // what went wrong before the program printed
};

// Where a program runs: the memory model it is generated for, the harness text before it and
// the runtime text after it, and whether the banked qz machine runs it.
struct Machine {
    QZMemoryModel model;
    std::string harness;
    std::string runtime;
    bool banked = false;
};

inline Machine flatMachine() { return {plainModel(), readTestFile("harness.asm"), readTestFile("runtime.asm"), false}; }

inline const std::string kLayout = "support/atari/layouts/qz.lnk";

// The qz layout with every function that may leave main memory in a code bank of its own, so
// that calls between them cross banks.
inline Machine bankedMachine() {
    Machine machine{QZMemoryModel(), readTestFile("banked-harness.asm"), "", true};
    auto parsed = QZLinkerScriptParser::parseFile(QZPathJoin(QZ_TREE_ROOT, kLayout));
    if (parsed.ok()) machine.model = **parsed;
    machine.model.setBankEachUserFunction(true);
    return machine;
}

// Generates, assembles and runs the module; main's 16-bit result is printed in decimal.
inline ProgramRun runModule(const QZIRModule& module, const Machine& machine = flatMachine()) {
    ProgramRun run;
    auto generated = generate(module, machine.model);
    if (!generated.text) {
        run.failure = "generation failed: " + generated.messages();
        return run;
    }
    std::string dirPattern = QZPathJoin(QZTemporaryDirectory(), "codegen6502-e2e-XXXXXX");
    std::vector<char> buffer(dirPattern.begin(), dirPattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) {
        run.failure = "no scratch directory";
        return run;
    }
    const std::string dir = buffer.data();
    const std::string source = QZPathJoin(dir, "prog.asm"), image = QZPathJoin(dir, "prog.xex");
    const std::string out = QZPathJoin(dir, "out.txt"), err = QZPathJoin(dir, "err.txt");
    QZWriteFileAtomically(source, machine.harness + *generated.text + "\n" + machine.runtime);

    QZChildProcessRequest assemble;
    assemble.program = QZA_EXECUTABLE;
    assemble.arguments = {"-I", QZ_TREE_ROOT, "-o", image, source};
    if (machine.banked) assemble.arguments.insert(assemble.arguments.begin(), {"-L", QZPathJoin(QZ_TREE_ROOT, kLayout)});
    assemble.standardOutput = QZChildOutput::ToFile;
    assemble.standardOutputFile = out;
    assemble.standardError = QZChildErrorOutput::ToFile;
    assemble.standardErrorFile = err;
    assemble.deadlineSeconds = 30;
    auto assembled = QZChildProcess::run(assemble);
    auto assemblerMessages = QZReadFile(err);
    const bool warned = assemblerMessages && assemblerMessages.value().find("warning") != std::string::npos;
    if (assembled.exitStatus != 0 || warned) {
        // A symbol nobody defines assembles as $0000 with only a warning: that is a failure too.
        run.failure = "qza: " + (assemblerMessages ? assemblerMessages.value() : "") + "\n" + *generated.text;
    } else {
        QZChildProcessRequest simulate = assemble;
        simulate.program = QZS_EXECUTABLE;
        simulate.arguments = {"-d", image};
        if (machine.banked) simulate.arguments.insert(simulate.arguments.begin(), {"-m", "qz"});
        auto simulated = QZChildProcess::run(simulate);
        auto printed = QZReadFile(out);
        run.output = printed ? printed.value() : "";
        if (simulated.exitStatus != 0) {
            auto messages = QZReadFile(err);
            run.failure = "qzs failed: " + (messages ? messages.value() : "") + "\n" + *generated.text;
        }
    }
    for (const char* name : {"prog.asm", "prog.xex", "out.txt", "err.txt"}) QZRemoveFile(QZPathJoin(dir, name));
    ::rmdir(dir.c_str());
    return run;
}

