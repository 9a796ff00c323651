// Static-frame eligibility: a function may keep its locals in a static frame unless it is
// external, recursive, or has its address taken somewhere its indirect callers are unknown.
//
// On the way the pass applies the attributes of functions compiled elsewhere and merges the
// known indirect-call targets into the call graph, so the recursion detection and every later
// pass see calls made through function pointers.
#include <cstdio>
#include <cstdlib>

#include "common/Format.h"
#include "sema/SemanticAnalyzer.h"

namespace {

bool attributeSet(const std::map<std::string, bool>& attrs, const char* key) {
    auto it = attrs.find(key);
    return it != attrs.end() && it->second;
}

}  // namespace

void QZSemanticAnalyzer::computeStaticFrameEligibility() {
    if (importedFunctionAttrs_) {
        for (const auto& [label, attrs] : *importedFunctionAttrs_) {
            externalFunctions_.erase(label);
            if (attributeSet(attrs, "is_recursive")) recursiveFunctions_.insert(label);
            if (attributeSet(attrs, "address_taken")) addressTakenFunctions_.insert(label);
        }
    }
    for (const auto& [label, targets] : indirectCallTargets_) callEdges_[label].insert(targets.begin(), targets.end());
    detectRecursiveFunctions();

    LabelSet judged(externalFunctions_.begin(), externalFunctions_.end());
    judged.insert(addressTakenFunctions_.begin(), addressTakenFunctions_.end());
    for (const auto& [caller, callees] : callEdges_) {
        judged.insert(caller);
        judged.insert(callees.begin(), callees.end());
    }
    for (const std::string& label : judged) {
        staticFrameEligible_[label] = !externalFunctions_.count(label) && !addressTakenUncleanly(label) &&
                                      !recursiveFunctions_.count(label);
    }
    if (std::getenv("QZC_DEBUG_STATIC_FRAME")) std::fputs(staticFrameDump().c_str(), stderr);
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
