// The arm64 half of the sweep: the reference backend's assembly, a C harness that supplies the
// runtime symbols the generated code expects and a `main` that calls the fixture's entry, a link
// with the system C compiler and the runtime archive (through the arm64 host layer, which builds
// and runs the program on this machine), a run under a deadline and the oracle check.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ir/IRModule.h"
#include "programs/corpus_sweep/RunLimits.h"
#include "programs/corpus_sweep/CorpusResult.h"

struct QZPipelineResult {
    QZCorpusVerdict verdict;
    bool oracleRead = false;
    // What the stage that stopped the pipeline said: the code generator's diagnostics, or the
    // assembler's, linker's or program's error stream; empty when the program ran through. The
    // 6502 pipeline also keeps here qza's warnings at lines of the program's inline assembly.
    std::string stageErrors;
};

// The text of a stream file a failed stage wrote, ending in a newline; the fallback when the
// stage wrote nothing.
std::string stageErrorText(const std::string& streamPath, const std::string& fallback);

// The one-line reason for a tool that failed with `status`: "<tool> rc=N: " and the first line of
// its error stream that reports an error (else its first line), so that the sweep's line for a
// fixture says what went wrong; "<tool> rc=N" alone when the stream is empty.
std::string failedToolReason(const std::string& tool, int status, const std::string& stageErrors);

QZPipelineResult runArm64Pipeline(const QZIRModulePtr& module, const QZIRFunction& entry, const std::string& workDir,
                                  const QZRunLimits& limits = {});

// The C harness of one program: allocators of every "_qzc_new_" routine of the module, the class
// names of its deallocs, print and math shims when the module names them, and main calling
// entryName. It links with the archive below, which holds the rest of the harness.
std::string buildStubCForFunction(const QZIRFunction* entry, const std::string& entryName, const QZIRModule& module);

// The part of the C harness that is the same for every program: the block allocator, the release
// and weak reference runtime, _putc and the handler that keeps the output of a run a signal ends.
std::string harnessRuntimeC();

// build/corpus/libqz.a, built from support/arm64/runtime/libqz.c and harnessRuntimeC() (written
// to build/corpus/harness-runtime.c) on the first call of a run (and again should the file have
// gone), which also empties the run's compiled stubs (Arm64StubObjects.h); none from the first
// failure on.
std::optional<std::string> ensureLibqzArchive();

// Every "_" + oldName standing as a whole word becomes "_" + newName; oldName is matched
// literally.
std::string renameSymbol(std::string_view text, std::string_view oldName, std::string_view newName);
