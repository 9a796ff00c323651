// The call graph's program-wide results: which labels are recursive, how deep the chain of
// calls below each label goes, and the varargs buffer slot of every variadic function.
//
// A label is recursive exactly when it can reach itself over one or more edges, which is when
// it sits in a strongly connected component of more than one label or calls itself; the
// components are found in one linear pass. Both graph walks keep their own stacks, so a call
// chain of any length costs no native stack.
#include <algorithm>

#include "sema/SemanticAnalyzer.h"

namespace {

const QZSemanticAnalyzer::LabelSet kNoCallees;

const QZSemanticAnalyzer::LabelSet& calleesOf(const std::map<std::string, QZSemanticAnalyzer::LabelSet>& edges,
                                               const std::string& label) {
    auto it = edges.find(label);
    return it == edges.end() ? kNoCallees : it->second;
}

}  // namespace

void QZSemanticAnalyzer::detectRecursiveFunctions() {
    // Tarjan's strongly connected components, with an explicit stack of frames.
    struct Frame {
        const std::string* label;
        LabelSet::const_iterator next, end;
    };
    std::map<std::string, size_t> index, lowLink;
    std::set<std::string> onStack;
    std::vector<const std::string*> componentStack;
    size_t nextIndex = 0;

    auto open = [&](const std::string& label, std::vector<Frame>& frames) {
        index[label] = lowLink[label] = nextIndex++;
        componentStack.push_back(&label);
        onStack.insert(label);
        const LabelSet& callees = calleesOf(callEdges_, label);
        frames.push_back({&label, callees.begin(), callees.end()});
    };

    for (const auto& [root, unused] : callEdges_) {
        if (index.count(root)) continue;
        std::vector<Frame> frames;
        open(root, frames);
        while (!frames.empty()) {
            Frame& frame = frames.back();
            const std::string& label = *frame.label;
            if (frame.next != frame.end) {
                const std::string& callee = *frame.next++;
                if (!index.count(callee)) {
                    open(callee, frames);
                } else if (onStack.count(callee)) {
                    lowLink[label] = std::min(lowLink[label], index[callee]);
                }
                continue;
            }
            if (lowLink[label] == index[label]) {
                std::vector<const std::string*> component;
                const std::string* member;
                do {
                    member = componentStack.back();
                    componentStack.pop_back();
                    onStack.erase(*member);
                    component.push_back(member);
                } while (member != &label && *member != label);
                const bool cycle = component.size() > 1 || calleesOf(callEdges_, label).count(label);
                if (cycle) {
                    for (const std::string* m : component) recursiveFunctions_.insert(*m);
                }
            }
            const size_t low = lowLink[label];
            frames.pop_back();
            if (!frames.empty()) {
                const std::string& parent = *frames.back().label;
                lowLink[parent] = std::min(lowLink[parent], low);
            }
        }
    }
}

void QZSemanticAnalyzer::computeMaxCallDepths() {
    LabelSet labels;
    for (const auto& [caller, callees] : callEdges_) {
        labels.insert(caller);
        labels.insert(callees.begin(), callees.end());
    }
    // Depths of labels that get no entry (a recursive callee lies below them) are kept aside, so
    // each label's callees are looked at once.
    std::map<std::string, int64_t> partialDepths;
    for (const std::string& label : labels) {
        if (maxCallDepth_.count(label) || recursiveFunctions_.count(label)) continue;
        std::set<std::string> visiting;
        callDepth(label, visiting, &partialDepths);
    }
}

int64_t QZSemanticAnalyzer::depthOfLabel(const std::string& label, std::set<std::string>& visiting) {
    return callDepth(label, visiting, nullptr);
}

int64_t QZSemanticAnalyzer::callDepth(const std::string& label, std::set<std::string>& visiting,
                                      std::map<std::string, int64_t>* partialDepths) {
    // A result that needs no walk; `onPath` is set when it came from a label on the current
    // path, which makes every depth above it depend on the path.
    auto known = [&](const std::string& l, int64_t& depth, bool& onPath) {
        if (recursiveFunctions_.count(l)) {
            depth = -1;
            return true;
        }
        if (auto it = maxCallDepth_.find(l); it != maxCallDepth_.end()) {
            depth = it->second;
            return true;
        }
        if (partialDepths) {
            if (auto it = partialDepths->find(l); it != partialDepths->end()) {
                depth = it->second;
                return true;
            }
        }
        if (visiting.count(l)) {
            onPath = true;
            depth = -1;
            return true;
        }
        return false;
    };
    struct Frame {
        std::string label;
        LabelSet::const_iterator next, end;
        int64_t depth = 0;
        bool fullyKnown = true;
        bool dependsOnPath = false;
    };
    auto absorb = [](Frame& frame, int64_t depth, bool onPath) {
        frame.dependsOnPath = frame.dependsOnPath || onPath;
        if (depth < 0) {
            frame.fullyKnown = false;
        } else {
            frame.depth = std::max(frame.depth, depth + 1);
        }
    };
    std::vector<Frame> frames;
    auto open = [&](const std::string& l) {
        visiting.insert(l);
        const LabelSet& callees = calleesOf(callEdges_, l);
        frames.push_back({l, callees.begin(), callees.end()});
    };

    int64_t depth = 0;
    bool onPath = false;
    if (known(label, depth, onPath)) return depth;
    open(label);
    while (true) {
        Frame& frame = frames.back();
        if (frame.next != frame.end) {
            const std::string& callee = *frame.next++;
            int64_t calleeDepth = 0;
            bool calleeOnPath = false;
            if (known(callee, calleeDepth, calleeOnPath)) {
                absorb(frame, calleeDepth, calleeOnPath);
            } else {
                open(callee);
            }
            continue;
        }
        visiting.erase(frame.label);
        if (frame.fullyKnown) {
            maxCallDepth_[frame.label] = frame.depth;
        } else if (partialDepths && !frame.dependsOnPath) {
            (*partialDepths)[frame.label] = frame.depth;
        }
        const int64_t result = frame.depth;
        const bool resultOnPath = frame.dependsOnPath;
        frames.pop_back();
        if (frames.empty()) return result;
        absorb(frames.back(), result, resultOnPath);
    }
}

void QZSemanticAnalyzer::assignVarargsSlots(const QZProgramNode& program) {
    // Every variadic function and method shares the one argument buffer.
    for (const QZNodePtr& decl : program.declarations()) {
        if (auto fn = QZNodeCast<QZFunctionDeclNode>(decl)) {
            if (fn->isVarArgs()) fn->setVarargsSlot(0);
        } else if (auto cls = QZNodeCast<QZClassDeclNode>(decl)) {
            for (const auto& method : cls->methods()) {
                if (method->isVarArgs()) method->setVarargsSlot(0);
            }
        }
    }
}
