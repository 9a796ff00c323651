// The call graph's program-wide results: which labels are recursive, how deep the chain of
// calls below each label goes, and the varargs buffer slot of every variadic function.
//
// A label is recursive exactly when it can reach itself over one or more edges. Both graph walks
// work on numbered labels and keep their own stacks, so a call chain of any length costs no
// native stack.
#include <algorithm>
#include <climits>

#include "sema/LabelGraph.h"
#include "sema/PrefetchingLoop.h"
#include "sema/SemanticAnalyzer.h"

namespace {

// The longest call chains below labels, by label number. A depth is known without a walk for a
// recursive label (-1), a label with an entry in the depth table, a label whose partial depth
// was kept aside, and a label on the current path (-1, and every depth above it then depends on
// the path).
class DepthSearch {
public:
    static constexpr int64_t kUnknown = INT64_MIN;

    DepthSearch(const QZLabelGraph& graph, const QZSemanticAnalyzer::LabelSet& recursive,
                const std::map<std::string, int64_t>& depths, bool keepPartialDepths)
        : graph_(graph),
          recursive_(graph.membersOf(recursive)),
          visiting_(graph.size(), 0),
          full_(graph.size(), kUnknown) {
        graph.forEachHeld(depths, [&](uint32_t id, const auto& entry) { full_[id] = entry.second; });
        if (keepPartialDepths) partial_.assign(graph.size(), kUnknown);
    }

    bool isRecursive(uint32_t id) const { return recursive_[id]; }
    bool hasDepth(uint32_t id) const { return full_[id] != kUnknown; }
    void markVisiting(uint32_t id) { visiting_[id] = 1; }

    int64_t depthBelow(uint32_t start) {
        int64_t depth = 0;
        bool onPath = false;
        if (known(start, depth, onPath)) return depth;
        open(start);
        while (true) {
            Frame& frame = frames_.back();
            const auto callees = graph_.callees(frame.id);
            if (frame.next != callees.size()) {
                const uint32_t callee = callees[frame.next++];
                int64_t calleeDepth = 0;
                bool calleeOnPath = false;
                if (known(callee, calleeDepth, calleeOnPath)) {
                    absorb(frame, calleeDepth, calleeOnPath);
                } else {
                    open(callee);
                }
                continue;
            }
            visiting_[frame.id] = 0;
            if (frame.fullyKnown) {
                full_[frame.id] = frame.depth;
                entered_.push_back(frame.id);
            } else if (!partial_.empty() && !frame.dependsOnPath) {
                partial_[frame.id] = frame.depth;
            }
            const int64_t result = frame.depth;
            const bool resultOnPath = frame.dependsOnPath;
            frames_.pop_back();
            if (frames_.empty()) return result;
            absorb(frames_.back(), result, resultOnPath);
        }
    }

    // Adds the depths found by the searches to the table.
    void enterDepths(std::map<std::string, int64_t>& depths) {
        std::sort(entered_.begin(), entered_.end());
        for (uint32_t id : entered_) depths.emplace_hint(depths.end(), std::string(graph_.label(id)), full_[id]);
        entered_.clear();
    }

private:
    struct Frame {
        uint32_t id;
        size_t next = 0;
        int64_t depth = 0;
        bool fullyKnown = true;
        bool dependsOnPath = false;
    };

    bool known(uint32_t id, int64_t& depth, bool& onPath) const {
        if (recursive_[id]) {
            depth = -1;
            return true;
        }
        if (full_[id] != kUnknown) {
            depth = full_[id];
            return true;
        }
        if (!partial_.empty() && partial_[id] != kUnknown) {
            depth = partial_[id];
            return true;
        }
        if (visiting_[id]) {
            onPath = true;
            depth = -1;
            return true;
        }
        return false;
    }

    static void absorb(Frame& frame, int64_t depth, bool onPath) {
        frame.dependsOnPath = frame.dependsOnPath || onPath;
        if (depth < 0) {
            frame.fullyKnown = false;
        } else {
            frame.depth = std::max(frame.depth, depth + 1);
        }
    }

    void open(uint32_t id) {
        visiting_[id] = 1;
        frames_.push_back({id});
    }

    const QZLabelGraph& graph_;
    QZLabelGraph::Marks recursive_, visiting_;
    std::vector<int64_t> full_, partial_;
    std::vector<Frame> frames_;
    std::vector<uint32_t> entered_;
};

}  // namespace

void QZSemanticAnalyzer::detectRecursiveFunctions(const QZLabelGraph& callGraph) {
    const QZLabelGraph::Marks onCycle = callGraph.labelsOnCycles();
    for (uint32_t id = 0; id < callGraph.size(); ++id) {
        if (onCycle[id]) recursiveFunctions_.emplace(callGraph.label(id));
    }
}

void QZSemanticAnalyzer::computeMaxCallDepths(const QZLabelGraph& callGraph) {
    // Depths of labels that get no entry (a recursive callee lies below them) are kept aside, so
    // each label's callees are looked at once. Labels the graph holds without a call are not
    // judged.
    DepthSearch search(callGraph, recursiveFunctions_, maxCallDepth_, true);
    for (uint32_t id = 0; id < callGraph.size(); ++id) {
        if (callGraph.inSomeCall(id) && !search.hasDepth(id) && !search.isRecursive(id)) search.depthBelow(id);
    }
    search.enterDepths(maxCallDepth_);
}

int64_t QZSemanticAnalyzer::depthOfLabel(const std::string& label, const std::set<std::string>& visiting) {
    const QZLabelGraph graph(callEdges_, {label});
    DepthSearch search(graph, recursiveFunctions_, maxCallDepth_, false);
    graph.forEachHeld(visiting, [&](uint32_t id, const std::string&) { search.markVisiting(id); });
    const int64_t depth = search.depthBelow(graph.idOf(label));
    search.enterDepths(maxCallDepth_);
    return depth;
}

void QZSemanticAnalyzer::assignVarargsSlots(const QZProgramNode& program) {
    // Every variadic function and method shares the one argument buffer.
    QZForEachPrefetched(program.declarations(), [](const QZNodePtr& decl) {
        if (auto fn = QZNodeCast<QZFunctionDeclNode>(decl)) {
            if (fn->isVarArgs()) fn->setVarargsSlot(0);
        } else if (auto cls = QZNodeCast<QZClassDeclNode>(decl)) {
            for (const auto& method : cls->methods()) {
                if (method->isVarArgs()) method->setVarargsSlot(0);
            }
        }
    });
}
