// Reference-counting scopes: the strong locals of each open block, released when the block ends
// normally and, along a return, everything in scope except the returned values.
//
// A name's current SSA value is looked up at the moment of the release, so a release always
// concerns what the name holds at that point.
#include <algorithm>

#include "lowering/IRLowering.h"

void QZIRLowering::pushArcScope() { arcScopeStack.emplace_back(); }

void QZIRLowering::popArcScopeEmittingReleases(bool emit) {
    if (arcScopeStack.empty()) return;
    const auto& scope = arcScopeStack.back();
    if (emit) {
        for (auto name = scope.rbegin(); name != scope.rend(); ++name) {
            auto value = locals.find(*name);
            if (value != locals.end() && value->second) emitRelease(value->second);
        }
    }
    for (const auto& name : scope) strongLocals.erase(name);
    arcScopeStack.pop_back();
}

void QZIRLowering::releaseStrongLocalsAlongReturnExcept(const std::vector<QZIRValuePtr>& spared) {
    auto isSpared = [&](const QZIRValuePtr& value) {
        return std::any_of(spared.begin(), spared.end(),
                           [&](const QZIRValuePtr& s) { return s && s->valueId() == value->valueId(); });
    };
    for (auto scope = arcScopeStack.rbegin(); scope != arcScopeStack.rend(); ++scope) {
        for (auto name = scope->rbegin(); name != scope->rend(); ++name) {
            auto value = locals.find(*name);
            if (value != locals.end() && value->second && !isSpared(value->second)) emitRelease(value->second);
        }
    }
    if (currentRetainedSelf && !isSpared(currentRetainedSelf)) emitRelease(currentRetainedSelf);
    releaseStrongIvarsForDeallocTeardown();
}
