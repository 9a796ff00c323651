// Static-frame eligibility: a function may keep its locals in a static frame unless it is
// external, recursive, or has its address taken somewhere its indirect callers are unknown.
//
// Before it, the attributes of functions compiled elsewhere are applied and the known
// indirect-call targets join the call graph, so the recursion detection and every later pass
// see calls made through function pointers.
#include <cstdio>
#include <cstdlib>

#include "common/Format.h"
#include "sema/LabelGraph.h"
#include "sema/SemanticAnalyzer.h"

namespace {

bool attributeSet(const std::map<std::string, bool>& attrs, const char* key) {
    auto it = attrs.find(key);
    return it != attrs.end() && it->second;
}

}  // namespace

void QZSemanticAnalyzer::joinImportedAndIndirectCalls() {
    if (importedFunctionAttrs_) {
        for (const auto& [label, attrs] : *importedFunctionAttrs_) {
            externalFunctions_.erase(label);
            if (attributeSet(attrs, "is_recursive")) recursiveFunctions_.insert(label);
            if (attributeSet(attrs, "address_taken")) addressTakenFunctions_.insert(label);
        }
    }
    for (const auto& [label, targets] : indirectCallTargets_) callEdges_[label].insert(targets.begin(), targets.end());
}

QZLabelGraph QZSemanticAnalyzer::judgedCallGraph() const {
    std::vector<std::string_view> alsoJudged(externalFunctions_.begin(), externalFunctions_.end());
    alsoJudged.insert(alsoJudged.end(), addressTakenFunctions_.begin(), addressTakenFunctions_.end());
    return QZLabelGraph(callEdges_, alsoJudged);
}

std::vector<char> QZSemanticAnalyzer::computeStaticFrameEligibility(const QZLabelGraph& callGraph) {
    detectRecursiveFunctions(callGraph);
    const QZLabelGraph::Marks external = callGraph.membersOf(externalFunctions_);
    const QZLabelGraph::Marks addressTaken = callGraph.membersOf(addressTakenFunctions_);
    const QZLabelGraph::Marks takenCleanly = callGraph.membersOf(addressTakenCleanly_);
    const QZLabelGraph::Marks recursive = callGraph.membersOf(recursiveFunctions_);
    // Every label of the graph is judged: those of the calls and the external and address-taken
    // ones. The graph numbers them in sorted order, so each verdict is entered at the end.
    QZLabelGraph::Marks eligible(callGraph.size());
    for (uint32_t id = 0; id < callGraph.size(); ++id) {
        const bool takenUncleanly = addressTaken[id] && !takenCleanly[id];
        eligible[id] = !external[id] && !takenUncleanly && !recursive[id];
        staticFrameEligible_.insert_or_assign(staticFrameEligible_.end(), std::string(callGraph.label(id)),
                                              eligible[id] != 0);
    }
    if (std::getenv("QZC_DEBUG_STATIC_FRAME")) std::fputs(staticFrameDump().c_str(), stderr);
    return eligible;
}

bool QZSemanticAnalyzer::addressTakenUncleanly(const std::string& label) const {
    return addressTakenFunctions_.count(label) && !addressTakenCleanly_.count(label);
}

std::string QZSemanticAnalyzer::staticFrameDump() const {
    std::string dump = QZFormat("static-frame eligibility (%lu labels):\n", staticFrameEligible_.size());
    for (const auto& [label, eligible] : staticFrameEligible_) {
        std::vector<std::string> flags;
        if (externalFunctions_.count(label)) flags.push_back("external");
        if (addressTakenUncleanly(label)) flags.push_back("addr-taken");
        if (recursiveFunctions_.count(label)) flags.push_back("recursive");
        std::string joined;
        for (const std::string& flag : flags) joined += (joined.empty() ? "" : ",") + flag;
        dump += QZFormat("  %s  %s%s%s\n", eligible ? "ELIGIBLE" : "fallback", label, joined.empty() ? "" : "  — ",
                         joined);
    }
    return dump;
}
