// The corpus front end: one fixture's text compiled in-process for the settings of one backend,
// from source text to a verified IR module and the function the built program calls first.
// Every way a stage can fail, an assertion failure inside a stage included, becomes an outcome
// and a one-line message.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/DiagnosticEngine.h"
#include "frontend/PointerType.h"
#include "frontend/TargetWidths.h"
#include "ir/IRModule.h"
#include "programs/corpus_sweep/CorpusResult.h"
#include "programs/corpus_sweep/ReasonTally.h"
#include "target/MemoryModel.h"

struct QZFrontendRequest {
    std::string text;
    std::string path;  // the fixture's file in tests/fixtures
    std::string name;  // the fixture's name, also the module name
    std::vector<std::string> includePaths;
    QZPointerPlacement placement = QZPointerPlacement::Main;
    // The fixture as written, shown under a caret: `text` may hold lines the sweep rewrote (a
    // second link line made a #warning). Empty: `text` itself.
    std::string writtenText{};
    // The widths the backend lays a pointer, a float and a double out with; by default the front
    // end's own, which are the 6502's.
    QZTargetWidths widths{};
};

struct QZFrontendResult {
    bool succeeded = false;
    QZIRModulePtr module;
    QZIRFunctionPtr entry;
    QZCorpusVerdict failure;  // set when not succeeded
    // Every diagnostic the run recorded, as the engine prints them but without colour codes
    // (the fixture's lines excerpted under a caret); empty when there were none.
    std::string diagnostics;
};

// Abandon notes of the lowering go to the lowering tally.
QZFrontendResult corpusFrontend(const QZFrontendRequest& request, QZReasonTally& loweringTally);

// The engine's report without its terminal colour codes.
std::string diagnosticsWithoutColour(const std::string& rendered);

// support/atari/layouts/qz.lnk with main RAM [$D800, $FFF9] and zero-page variables [$A0, $AF]
// and [$C0, $FF]; none (after a message on standard error) when the layout cannot be read.
std::shared_ptr<QZMemoryModel> qz6502CorpusModel();

// The first "main" with a body, else the first function with a body, else none.
QZIRFunctionPtr pickEntryFunction(const QZIRModule& module);

// The message of the first diagnostic of level error or above.
std::optional<std::string> firstErrorText(const QZDiagnosticEngine& engine);

// The format-feature macros ("HAS_LFMT" ...) and whether each is present in the text.
std::vector<std::pair<std::string, bool>> corpusFormatFeatures(const std::string& probeText);
