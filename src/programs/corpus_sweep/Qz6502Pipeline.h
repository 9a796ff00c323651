// The 6502 half of the sweep: the 6502 code generator's assembly for the corpus memory model,
// wrapped into one combined file (the corpus harness template, allocation routines for every
// "_qzc_new_" routine the module names, the banked heap configuration and runtime, and the
// banked float and double runtime when the code calls it), assembled by qza, run under qzs and
// checked against the fixture's oracle.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ir/IRModule.h"
#include "programs/corpus_sweep/Arm64Pipeline.h"
#include "programs/corpus_sweep/RunLimits.h"

QZPipelineResult runQz6502Pipeline(const QZIRModulePtr& module, const QZIRFunction& entry, const std::string& workDir,
                                   const QZRunLimits& limits = {});

// The combined assembly text around the generated text (already renamed to qz_main).
std::string buildQz6502Stub(const QZIRModule& module, const std::string& assemblyText);

// The file's text from the path, else from "../" + path, else "".
std::string readHarnessTemplate(const std::string& path);

// One thunk per routine that reaches the routine in its bank through the trampoline _qcall.
void appendBankedRuntimeThunks(std::string& text, const std::vector<std::string>& routineNames,
                               std::string_view bankSymbol);
