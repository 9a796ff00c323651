// Cloaked placement: the program-wide check that a cloaked declaration reaches no use of the
// qzc stack (which is hidden while cloaked code runs), and the inference of which functions and
// methods could run cloaked.
//
// The inference's asm scan is its own: it looks for the stack-relative forms and the stack
// bounds a cloaked routine must avoid, a different list from the direct classification's.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "common/Format.h"
#include "sema/LabelGraph.h"
#include "sema/NodeChildren.h"
#include "sema/PrefetchingLoop.h"
#include "sema/SemanticAnalyzer.h"

namespace {

constexpr uint64_t kMaxCloakedParamBytes = 16;
constexpr uint64_t kMaxChainHops = 5;

constexpr std::array<std::string_view, 5> kCloakUnsafeAsmNeedles = {"$89", "$8A", "(SP)", "STACK_LOW", "STACK_TOP"};

// Reasons the direct cloaked check reports itself; a chain of only the declaration with one of
// these is not reported again.
constexpr std::array<std::string_view, 4> kDirectlyReportedReasons = {"allocates with 'new'", "uses 'delete'",
                                                                       "uses 'retain'", "uses 'release'"};

// Blanks are dropped before the search: the parser writes a parenthesised operand with blanks
// inside the parentheses ("( SP ),Y"), which must still count as the stack-relative form.
bool asmBlockTouchesQzcStack(const QZAsmBlockNode& block) {
    for (const std::string& line : block.lines()) {
        std::string code;
        for (char c : line.substr(0, line.find(';'))) {
            if (c == ' ' || c == '\t') continue;
            code += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        }
        for (std::string_view needle : kCloakUnsafeAsmNeedles) {
            if (code.find(needle) != std::string::npos) return true;
        }
    }
    return false;
}

// The statements the scan looks into; a switch is not among them.
bool scannedForCloakUnsafeAsm(QZNodeKind kind) { return kind != QZNodeKind::Switch && QZNodeHoldsStatements(kind); }

bool nodeContainsStackTouchingAsm(const QZNodePtr& root) {
    return QZWalkTree(root, scannedForCloakUnsafeAsm, [](const QZASTNode& node) {
        return node.nodeKind() == QZNodeKind::AsmBlock &&
               asmBlockTouchesQzcStack(static_cast<const QZAsmBlockNode&>(node));
    });
}

uint64_t sumParamBytes(const QZParamList& parameters) {
    uint64_t total = 0;
    for (const auto& param : parameters) total += param->paramType() ? param->paramType()->byteWidth() : 1;
    return total;
}

bool reportedDirectly(const std::string& reason) {
    return std::any_of(kDirectlyReportedReasons.begin(), kDirectlyReportedReasons.end(),
                       [&](std::string_view prefix) { return reason.rfind(prefix, 0) == 0; });
}

}  // namespace

std::vector<std::string> QZSemanticAnalyzer::shortestChainFrom(const std::string& start, uint64_t maxHops) const {
    if (locallyStackUsingFunctions_.count(start)) return {start};
    std::map<std::string, std::string> parent{{start, start}};
    std::vector<std::string> frontier{start};
    std::optional<std::string> found;
    std::string lastSeen = start;
    for (uint64_t level = 0; !frontier.empty() && level < maxHops && !found; ++level) {
        std::vector<std::string> next;
        for (const std::string& label : frontier) {
            auto edges = callEdges_.find(label);
            if (edges == callEdges_.end()) continue;
            for (const std::string& callee : edges->second) {
                if (!stackUsingFunctions_.count(callee) || !parent.try_emplace(callee, label).second) continue;
                if (locallyStackUsingFunctions_.count(callee)) {
                    found = callee;
                    break;
                }
                next.push_back(callee);
            }
            if (found) break;
        }
        if (!next.empty()) lastSeen = next.back();
        frontier = std::move(next);
    }
    std::vector<std::string> chain;
    for (std::string label = found ? *found : lastSeen;; label = parent.at(label)) {
        chain.push_back(label);
        if (label == start) break;
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
}

void QZSemanticAnalyzer::validateCloakedDecls() {
    auto reasonOf = [&](const std::string& label) {
        auto it = stackUseReasons_.find(label);
        return it == stackUseReasons_.end() ? std::string("reaches the qzc stack") : it->second;
    };
    for (const QZDeclRecord& record : cloakedDecls_) {
        if (!stackUsingFunctions_.count(record.label)) continue;
        const std::vector<std::string> chain = shortestChainFrom(record.label, kMaxChainHops);
        if (chain.empty()) continue;
        if (chain.size() == 1) {
            auto reason = stackUseReasons_.find(chain.front());
            if (reason != stackUseReasons_.end() && reportedDirectly(reason->second)) continue;
        }
        std::string message = QZFormat(":cloaked '%@' transitively uses the qzc software stack", record.name);
        for (size_t i = 1; i < chain.size(); ++i) {
            const std::string shown = displayNameOf(chain[i]);
            message += i + 1 == chain.size() ? QZFormat("\n  note: calls '%@' which %@", shown, reasonOf(chain[i]))
                                             : QZFormat("\n  note: calls '%@' which", shown);
        }
        if (chain.size() == 1 && locallyStackUsingFunctions_.count(chain.front())) {
            message += QZFormat("\n  note: %@", reasonOf(chain.front()));
        }
        if (!locallyStackUsingFunctions_.count(chain.back())) message += "\n  note: (chain continues)";
        if (diagnostics_.isWarningCategorySuppressed(QZWarningCategory::CloakedTransitive)) {
            diagnostics_.emitWarning(message, record.location);
        } else {
            diagnostics_.emitError(message, record.location);
        }
    }
}

bool QZSemanticAnalyzer::isDirectlyCloakSafeMethod(const QZMethodDeclNode& method, const CloakFacts& facts) const {
    if (facts.external || !method.body()) return false;
    if (sumParamBytes(method.parameters()) > kMaxCloakedParamBytes) return false;
    if (!facts.staticFrameEligible) return false;
    return !nodeContainsStackTouchingAsm(method.body());
}

bool QZSemanticAnalyzer::isDirectlyCloakSafeFunction(const QZFunctionDeclNode& fn, const CloakFacts& facts) const {
    if (fn.isIrq() || fn.isVbi() || facts.external || !fn.body()) return false;
    if (sumParamBytes(fn.parameters()) > kMaxCloakedParamBytes) return false;
    if (!facts.staticFrameEligible) return false;
    return !nodeContainsStackTouchingAsm(fn.body()) && !facts.addressTaken;
}

QZSemanticAnalyzer::CloakFacts QZSemanticAnalyzer::cloakFactsOf(const std::string& label) const {
    auto eligible = staticFrameEligible_.find(label);
    return {externalFunctions_.count(label) > 0, eligible != staticFrameEligible_.end() && eligible->second,
            addressTakenFunctions_.count(label) > 0};
}

void QZSemanticAnalyzer::inferCloakSafety(const QZProgramNode& program, const QZLabelGraph& callGraph,
                                          const std::vector<char>& eligible) {
    // The facts of the graph's labels by number, each table walked once in order; a label the
    // graph lacks (one neither calling nor called) is looked up by name.
    const QZLabelGraph::Marks external = callGraph.membersOf(externalFunctions_);
    const QZLabelGraph::Marks addressTaken = callGraph.membersOf(addressTakenFunctions_);

    // Each declaration's own verdict; a label declared twice keeps its last.
    constexpr int8_t kNoVerdict = -1;
    std::vector<int8_t> verdict(callGraph.size(), kNoVerdict);
    std::map<std::string, bool> outsideGraph;
    auto judge = [&](const std::string& label, auto&& isSafe) {
        const uint32_t id = callGraph.idOf(label);
        if (id == QZLabelGraph::kNoLabel) {
            outsideGraph[label] = isSafe(cloakFactsOf(label));
        } else {
            verdict[id] = isSafe(CloakFacts{external[id] != 0, eligible[id] != 0, addressTaken[id] != 0});
        }
    };
    QZForEachPrefetched(program.declarations(), [&](const QZNodePtr& decl) {
        if (auto fn = QZNodeCast<QZFunctionDeclNode>(decl)) {
            if (foldedPrototypes_.count(fn.get())) return;  // its definition is judged
            judge(labelForFunction(*fn), [&](const CloakFacts& facts) { return isDirectlyCloakSafeFunction(*fn, facts); });
        } else if (auto cls = QZNodeCast<QZClassDeclNode>(decl)) {
            for (const auto& method : cls->methods()) {
                judge(methodLabel(cls->className(), *method),
                      [&](const CloakFacts& facts) { return isDirectlyCloakSafeMethod(*method, facts); });
            }
        }
    });

    // A label stays safe only while every callee is a safe label of the program: turn the
    // labels with an unsafe or unknown callee, then their callers, and so on.
    // A label of the graph without a verdict counts as unsafe; a verdict's label without a call
    // keeps its own.
    QZLabelGraph::Marks unsafe(callGraph.size(), 1);
    for (uint32_t id = 0; id < callGraph.size(); ++id) {
        if (verdict[id] != kNoVerdict) unsafe[id] = !verdict[id];
    }
    QZLabelGraph::Marks safe(callGraph.size());
    for (uint32_t id = 0; id < callGraph.size(); ++id) safe[id] = !unsafe[id];
    callGraph.markCallersOf(unsafe, &safe);

    // The graph's verdicts and the others merged in label order, each entered at the end.
    cloakInferredSafe_.clear();
    auto outside = outsideGraph.begin();
    for (uint32_t id = 0; id < callGraph.size(); ++id) {
        if (verdict[id] == kNoVerdict) continue;
        const std::string_view label = callGraph.label(id);
        for (; outside != outsideGraph.end() && outside->first < label; ++outside) {
            cloakInferredSafe_.emplace_hint(cloakInferredSafe_.end(), outside->first, outside->second);
        }
        cloakInferredSafe_.emplace_hint(cloakInferredSafe_.end(), std::string(label), !unsafe[id]);
    }
    for (; outside != outsideGraph.end(); ++outside) {
        cloakInferredSafe_.emplace_hint(cloakInferredSafe_.end(), outside->first, outside->second);
    }

    if (std::getenv("QZC_DEBUG_CLOAK_INFER")) std::fputs(cloakInferenceDump().c_str(), stderr);
}

std::string QZSemanticAnalyzer::cloakInferenceDump() const {
    const auto safeCount = std::count_if(cloakInferredSafe_.begin(), cloakInferredSafe_.end(),
                                         [](const auto& entry) { return entry.second; });
    std::string dump = QZFormat("auto-cloak: %lu / %lu decls are cloak-safe\n", static_cast<uint64_t>(safeCount),
                                cloakInferredSafe_.size());
    for (const auto& [label, safe] : cloakInferredSafe_) dump += QZFormat("  %s  %s\n", safe ? "SAFE  " : "unsafe", label);
    return dump;
}
