// Test helpers: lower a qz source text (parsed, then annotated by the test stand-in for the
// analysis), print the module, verify it, and read the golden texts kept beside the tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "frontend/DiagnosticEngine.h"
#include "frontend/PointerType.h"
#include "frontend/TypeTable.h"
#include "ir/IRModule.h"
#include "lowering/IRLowering.h"

// A pointer type to the pointee, in main memory unless placed elsewhere.
inline QZTypePtr ptr(QZTypePtr pointee, QZPointerPlacement placement = QZPointerPlacement::Main, bool weak = false) {
    return QZPointerType::pointerToType(std::move(pointee), placement, weak);
}

struct LoweredProgram {
    std::shared_ptr<QZDiagnosticEngine> diagnostics;
    std::shared_ptr<QZTypeTable> typeTable;
    QZNodeRef<QZProgramNode> program;
    QZIRModulePtr module;
    std::string text;                         // the printed module, "" without one
    std::vector<std::string> verifierErrors;  // empty when the module verified clean

    // The texts of the notes, in order.
    std::vector<std::string> notes() const;
    std::vector<std::string> errors() const;
};

// Lowers the source as module "test", annotated by the test stand-in for the analysis. A parse
// error fails the calling test.
LoweredProgram lowerSource(const std::string& source);
// The same with the semantic analysis itself (allocator "heap"; explicit retain and release
// need reference counting off); an analysis error fails the calling test.
LoweredProgram lowerAnalysedSource(const std::string& source, bool arc = true);

// The text of tests/unit/lowering/golden/<name>.ir.
std::string goldenText(const std::string& name);

// A lowered program that made a module without notes, prints as golden/<name>.ir and verifies.
void expectMatchesGoldenAndVerifies(const LoweredProgram& lowered, const std::string& name);

// A lowering object with a module and one open function "f" (parameters as given, then Mem),
// ready for the emission kit, for tests of single operations.
struct KitFixture {
    QZDiagnosticEngine diagnostics;
    QZIRLowering lowering;

    explicit KitFixture(std::vector<QZIRType> params = {}, QZIRType returnType = QZIRType::voidType());
    QZIRValuePtr param(size_t index) const;
    // The current block's instructions, one printed line each.
    std::vector<std::string> lines() const;
    // Every block's instructions, in block order.
    std::vector<std::string> functionLines() const;
};
