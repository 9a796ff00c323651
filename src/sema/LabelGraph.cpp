#include "sema/LabelGraph.h"

#include <algorithm>
#include <cstring>

namespace {

// Eight bytes of a name from `offset` as one number that orders as the bytes do, zeros past
// the end.
uint64_t orderedBytes(std::string_view name, size_t offset) {
    unsigned char bytes[8] = {};
    if (offset < name.size()) std::memcpy(bytes, name.data() + offset, std::min<size_t>(8, name.size() - offset));
    uint64_t value = 0;
    for (unsigned char byte : bytes) value = value << 8 | byte;
    return value;
}

// Sorts positions by the names they stand for. The names lie scattered in memory; their first
// sixteen bytes, copied beside the positions, settle nearly every comparison without them.
void sortByName(std::vector<uint32_t>& positions, const std::vector<std::string_view>& names) {
    struct Keyed {
        uint64_t head, next;
        uint32_t position;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(positions.size());
    for (uint32_t position : positions) {
        keyed.push_back({orderedBytes(names[position], 0), orderedBytes(names[position], 8), position});
    }
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.head != b.head) return a.head < b.head;
        if (a.next != b.next) return a.next < b.next;
        return names[a.position] < names[b.position];
    });
    for (size_t i = 0; i < keyed.size(); ++i) positions[i] = keyed[i].position;
}

}  // namespace

QZLabelGraph::QZLabelGraph(const EdgeMap& edges, const std::vector<std::string_view>& extraLabels) {
    // Every label once, in the order met: the callers, which come sorted and once each, then the
    // labels met only as callees or extras. Only those need sorting before the two are merged.
    size_t edgeCount = 0;
    for (const auto& [caller, callees] : edges) edgeCount += callees.size();
    std::vector<std::string_view> met;
    met.reserve(edges.size() + edgeCount + extraLabels.size());
    auto metAt = [&](uint32_t position) { return met[position]; };
    for (const auto& [caller, callees] : edges) {
        ids_.insert(static_cast<uint32_t>(met.size()), QZNameIndex::hashOf(caller));
        met.push_back(caller);
    }
    const uint32_t callerCount = static_cast<uint32_t>(met.size());
    auto meet = [&](std::string_view label) {
        const uint32_t hash = QZNameIndex::hashOf(label);
        if (ids_.find(label, hash, metAt) != QZNameIndex::kNone) return;
        ids_.insert(static_cast<uint32_t>(met.size()), hash);
        met.push_back(label);
    };
    for (const auto& [caller, callees] : edges) {
        for (const std::string& callee : callees) meet(callee);
    }
    for (std::string_view extra : extraLabels) meet(extra);

    std::vector<uint32_t> others(met.size() - callerCount);
    for (uint32_t i = 0; i < others.size(); ++i) others[i] = callerCount + i;
    sortByName(others, met);
    std::vector<uint32_t> idOfMet(met.size());
    labels_.reserve(met.size());
    uint32_t caller = 0;
    auto other = others.begin();
    while (caller < callerCount || other != others.end()) {
        const bool takeCaller = other == others.end() || (caller < callerCount && met[caller] < met[*other]);
        const uint32_t position = takeCaller ? caller++ : *other++;
        idOfMet[position] = static_cast<uint32_t>(labels_.size());
        labels_.push_back(met[position]);
    }
    ids_.renumber(idOfMet);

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
