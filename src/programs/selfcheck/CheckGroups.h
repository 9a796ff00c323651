// The thirteen check groups of qzc_tests, in the order the driver runs them, and the way a group
// joins the run: each group lives in one file under groups/ and registers its operation for its
// slot with QZ_CHECK_GROUP. The driver runs the registered groups in slot order, each after its
// banner; a slot whose group is not built into the program is left out, banner and all.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

enum class QZCheckGroupSlot : size_t {
    Preprocessor,
    Lexer,
    Parser,
    Semantic,
    BankDescriptor,
    QzLayout,
    RegionCBank,
    QzOpcode,
    IRBuild,
    IRVerifier,
    IRLowering,
    Arm64Codegen,
    QZ6502Codegen,
    Count,
};

inline constexpr size_t kQZCheckGroupCount = static_cast<size_t>(QZCheckGroupSlot::Count);

// A group takes nothing and returns its failure count (never negative).
using QZCheckGroupOperation = int32_t (*)();

// The banner the driver prints right before the group of each slot. Only the first lacks the
// leading line feed: the title before it ends in two.
inline constexpr std::array<std::string_view, kQZCheckGroupCount> kQZCheckGroupBanners = {
    "--- Preprocessor Tests ---\n",
    "\n--- Lexer Tests ---\n",
    "\n--- Parser Tests ---\n",
    "\n--- Semantic Analyser Tests ---\n",
    "\n--- Bank Descriptor Tests ---\n",
    "\n--- qz Layout Tests ---\n",
    "\n--- qza Region-C Bank Tests ---\n",
    "\n--- qza qz CPU Opcode Tests ---\n",
    "\n--- IR Build Tests ---\n",
    "\n--- IR Verifier Tests ---\n",
    "\n--- IR Lowering Tests ---\n",
    "\n--- Arm64 Codegen Tests ---\n",
    "\n--- QZ6502 Codegen Tests ---\n",
};

// The operation registered for each slot; nullptr where no group is built in.
const std::array<QZCheckGroupOperation, kQZCheckGroupCount>& QZCheckGroupOperations();

// Registers a group at static initialisation; one object per group file.
class QZCheckGroupRegistration {
public:
    QZCheckGroupRegistration(QZCheckGroupSlot slot, QZCheckGroupOperation operation);
};

#define QZ_CHECK_GROUP(slot, operation) \
    static const QZCheckGroupRegistration qzCheckGroupRegistration_##operation(QZCheckGroupSlot::slot, operation)

// The driver: the title, each registered group after its banner, the result line. Returns the
// summed failure count. A group that raises an internal assertion failure it did not expect
// counts one failure, and the groups after it still run.
int32_t QZRunCheckGroups();
