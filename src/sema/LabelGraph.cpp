#include "sema/LabelGraph.h"

#include <algorithm>

QZLabelGraph::QZLabelGraph(const EdgeMap& edges, const std::vector<std::string_view>& extraLabels) {
    // The callers come sorted and once each; only the labels met as callees or extras alone
    // need sorting, and are merged in after.
    size_t edgeCount = 0;
    for (const auto& [caller, callees] : edges) edgeCount += callees.size();
    idOfLabel_.reserve(edges.size() + std::min(edgeCount + extraLabels.size(), 2 * edges.size() + 16));
    std::vector<std::string_view> callers;
    callers.reserve(edges.size());
    for (const auto& [caller, callees] : edges) {
        callers.push_back(caller);
        idOfLabel_.emplace(caller, kNoLabel);
    }
    std::vector<std::string_view> others;
    auto meet = [&](std::string_view label) {
        if (idOfLabel_.emplace(label, kNoLabel).second) others.push_back(label);
    };
    for (const auto& [caller, callees] : edges) {
        for (const std::string& callee : callees) meet(callee);
    }
    for (std::string_view extra : extraLabels) meet(extra);
    std::sort(others.begin(), others.end());
    labels_.resize(callers.size() + others.size());
    std::merge(callers.begin(), callers.end(), others.begin(), others.end(), labels_.begin());
    for (uint32_t id = 0; id < labels_.size(); ++id) idOfLabel_.find(labels_[id])->second = id;

    // Callers come in sorted order, so the start of each label's callees is filled in forward.
    calleeStart_.assign(labels_.size() + 1, 0);
    calleeIds_.reserve(edgeCount);
    inSomeCall_.assign(labels_.size(), 0);
    uint32_t next = 0;
    for (const auto& [caller, callees] : edges) {
        const uint32_t id = idOf(caller);
        for (; next <= id; ++next) calleeStart_[next] = static_cast<uint32_t>(calleeIds_.size());
        for (const std::string& callee : callees) {
            const uint32_t calleeId = idOf(callee);
            calleeIds_.push_back(calleeId);
            inSomeCall_[calleeId] = 1;
        }
        inSomeCall_[id] = 1;
    }
    for (; next <= labels_.size(); ++next) calleeStart_[next] = static_cast<uint32_t>(calleeIds_.size());
}

QZLabelGraph::Marks QZLabelGraph::membersOf(const LabelSet& set) const {
    Marks marks(labels_.size(), 0);
    forEachHeld(set, [&](uint32_t id, const std::string&) { marks[id] = 1; });
    return marks;
}

void QZLabelGraph::markCallersOf(Marks& marked, const Marks* mayJoin) const {
    // Callers of each label, as one flat list.
    std::vector<uint32_t> callerStart(labels_.size() + 1, 0);
    for (uint32_t callee : calleeIds_) ++callerStart[callee + 1];
    for (size_t i = 1; i < callerStart.size(); ++i) callerStart[i] += callerStart[i - 1];
    std::vector<uint32_t> callerIds(calleeIds_.size());
    std::vector<uint32_t> fill(callerStart.begin(), callerStart.end() - 1);
    for (uint32_t caller = 0; caller < labels_.size(); ++caller) {
        for (uint32_t callee : callees(caller)) callerIds[fill[callee]++] = caller;
    }

    std::vector<uint32_t> worklist;
    for (uint32_t id = 0; id < labels_.size(); ++id) {
        if (marked[id]) worklist.push_back(id);
    }
    while (!worklist.empty()) {
        const uint32_t id = worklist.back();
        worklist.pop_back();
        for (uint32_t i = callerStart[id]; i < callerStart[id + 1]; ++i) {
            const uint32_t caller = callerIds[i];
            if (marked[caller] || (mayJoin && !(*mayJoin)[caller])) continue;
            marked[caller] = 1;
            worklist.push_back(caller);
        }
    }
}

QZLabelGraph::Marks QZLabelGraph::labelsOnCycles() const {
    // Tarjan's strongly connected components with an explicit stack of frames, so a call chain
    // of any length costs no native stack. A label is on a cycle when its component holds more
    // than one label or it calls itself.
    constexpr uint32_t kUnvisited = UINT32_MAX;
    const uint32_t count = static_cast<uint32_t>(labels_.size());
    std::vector<uint32_t> index(count, kUnvisited), lowLink(count, 0);
    Marks onStack(count, 0), onCycle(count, 0);
    std::vector<uint32_t> componentStack;
    struct Frame {
        uint32_t id;
        uint32_t next;
    };
    std::vector<Frame> frames;
    uint32_t nextIndex = 0;
    auto open = [&](uint32_t id) {
        index[id] = lowLink[id] = nextIndex++;
        componentStack.push_back(id);
        onStack[id] = 1;
        frames.push_back({id, calleeStart_[id]});
    };
    for (uint32_t root = 0; root < count; ++root) {
        if (index[root] != kUnvisited) continue;
        open(root);
        while (!frames.empty()) {
            Frame& frame = frames.back();
            const uint32_t id = frame.id;
            if (frame.next != calleeStart_[id + 1]) {
                const uint32_t callee = calleeIds_[frame.next++];
                if (index[callee] == kUnvisited) {
                    open(callee);
                } else if (onStack[callee]) {
                    lowLink[id] = std::min(lowLink[id], index[callee]);
                }
                continue;
            }
            if (lowLink[id] == index[id]) {
                const size_t first = std::find(componentStack.rbegin(), componentStack.rend(), id).base() - 1 -
                                     componentStack.begin();
                const auto own = callees(id);
                const bool cycle = componentStack.size() - first > 1 || std::binary_search(own.begin(), own.end(), id);
                for (size_t i = first; i < componentStack.size(); ++i) {
                    onStack[componentStack[i]] = 0;
                    if (cycle) onCycle[componentStack[i]] = 1;
                }
                componentStack.resize(first);
            }
            const uint32_t low = lowLink[id];
            frames.pop_back();
            if (!frames.empty()) lowLink[frames.back().id] = std::min(lowLink[frames.back().id], low);
        }
    }
    return onCycle;
}
