#include "CheckGroups.h"

#include <exception>

#include "CheckReport.h"
#include "common/AssertionFailure.h"

namespace {

// Made on first use, so that registrations from other files' static initialisers always find it.
std::array<QZCheckGroupOperation, kQZCheckGroupCount>& registry() {
    static std::array<QZCheckGroupOperation, kQZCheckGroupCount> operations{};
    return operations;
}

// A group that trips over an internal error of the library (an assertion failure other than the
// ones it expects and catches itself) counts as one failure, and the groups after it still run.
int32_t runGuarded(QZCheckGroupOperation operation) {
    try {
        return operation();
    } catch (const std::exception& failure) {
        QZCheckPrintf("  FAIL: group stopped by an internal error: %s\n", failure.what());
        return 1;
    }
}

}  // namespace

const std::array<QZCheckGroupOperation, kQZCheckGroupCount>& QZCheckGroupOperations() { return registry(); }

QZCheckGroupRegistration::QZCheckGroupRegistration(QZCheckGroupSlot slot, QZCheckGroupOperation operation) {
    const auto index = static_cast<size_t>(slot);
    QZ_REQUIRE_MSG(index < kQZCheckGroupCount && operation != nullptr, "invalid check group registration");
    QZ_REQUIRE_MSG(registry()[index] == nullptr, "two check groups registered for one slot");
    registry()[index] = operation;
}

int32_t QZRunCheckGroups() {
    QZCheckPrint("=== qzc Test Suite ===\n\n");
    int32_t total = 0;
    for (size_t slot = 0; slot < kQZCheckGroupCount; ++slot) {
        const QZCheckGroupOperation operation = QZCheckGroupOperations()[slot];
        if (!operation) continue;
        QZCheckPrint(kQZCheckGroupBanners[slot]);
        total += runGuarded(operation);
    }
    QZCheckPrintf("\n=== Results: %d failure%s ===\n", total, total == 1 ? "" : "s");
    return total;
}
