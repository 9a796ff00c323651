// Closing the direct stack-use and extended-RAM sets over the call graph: a caller uses what its
// callees use while the call runs. Only the edges recorded during the walk count; indirect-call
// targets join the graph later and widen nothing here.
#include "sema/SemanticAnalyzer.h"

namespace {

// Adds to the set every label from which one of its members is reachable over call edges.
void widenToCallers(const std::map<std::string, QZSemanticAnalyzer::LabelSet>& callEdges,
                    QZSemanticAnalyzer::LabelSet& set) {
    std::map<std::string, std::vector<const std::string*>> callersOf;
    for (const auto& [caller, callees] : callEdges) {
        for (const std::string& callee : callees) callersOf[callee].push_back(&caller);
    }
    std::vector<std::string> worklist(set.begin(), set.end());
    while (!worklist.empty()) {
        const std::string label = std::move(worklist.back());
        worklist.pop_back();
        auto callers = callersOf.find(label);
        if (callers == callersOf.end()) continue;
        for (const std::string* caller : callers->second) {
            if (set.insert(*caller).second) worklist.push_back(*caller);
        }
    }
}

}  // namespace

void QZSemanticAnalyzer::propagateStackUseTransitively() { widenToCallers(callEdges_, stackUsingFunctions_); }

void QZSemanticAnalyzer::propagateExtendedRamUseTransitively() {
    regionCUsing_ = regionCLocallyUsing_;
    widenToCallers(callEdges_, regionCUsing_);
}
