// QZLabelGraph: the call graph of the analysis with its labels numbered, for the program-wide
// passes (recursion, call depths, the closures over callers).
//
// The analyser keeps its call graph as sorted maps and sets of label texts, which the later
// stages and the debug dumps read. Walking those maps compares label texts at every step, so a
// pass first numbers the labels here and works on numbers. Numbers follow the sorted order of
// the labels, and every callee list is ascending, so a walk over numbers meets labels and
// callees in exactly the order a walk over the maps would.
//
// The graph holds views into the containers it was built from: they must outlive it and keep
// their strings (node-based maps and sets may gain elements meanwhile).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/NameIndex.h"

class QZLabelGraph {
public:
    using LabelSet = std::set<std::string>;
    using EdgeMap = std::map<std::string, LabelSet>;
    // One flag per label number.
    using Marks = std::vector<char>;
    static constexpr uint32_t kNoLabel = UINT32_MAX;

    // Every caller and callee of the edges, and the extra labels (which need not occur in any
    // edge), each once.
    explicit QZLabelGraph(const EdgeMap& edges, const std::vector<std::string_view>& extraLabels = {});
    // The graph would outlive the texts it views.
    explicit QZLabelGraph(EdgeMap&& edges, const std::vector<std::string_view>& extraLabels = {}) = delete;

    size_t size() const { return labels_.size(); }
    std::string_view label(uint32_t id) const { return labels_[id]; }
    // The label's number, kNoLabel when the graph does not hold it.
    uint32_t idOf(std::string_view label) const {
        static_assert(kNoLabel == QZNameIndex::kNone);
        return ids_.find(label, QZNameIndex::hashOf(label), [&](uint32_t id) { return labels_[id]; });
    }
    // Whether the edges hold the label, as a caller or a callee (else it is an extra label only).
    bool inSomeCall(uint32_t id) const { return inSomeCall_[id]; }
    // Ascending.
    std::span<const uint32_t> callees(uint32_t id) const {
        return {calleeIds_.data() + calleeStart_[id], calleeIds_.data() + calleeStart_[id + 1]};
    }

    // Calls fn(id, element) for every element of a sorted set of labels, or of a map keyed by
    // label, whose label the graph holds; the other elements are passed over.
    template <class Sorted, class Fn>
    void forEachHeld(Sorted& sorted, Fn&& fn) const;
    // Marks the labels of the graph that the set holds.
    Marks membersOf(const LabelSet& set) const;
    // Marks every label from which some marked label is reachable over one or more calls.
    // Only labels that `mayJoin` marks (every label when it is null) join, and only labels that
    // have joined pass the mark on to their own callers; the marks given at the start always do.
    void markCallersOf(Marks& marked, const Marks* mayJoin = nullptr) const;
    // Marks the labels that can reach themselves over one or more calls.
    Marks labelsOnCycles() const;

private:
    std::vector<std::string_view> labels_;
    QZNameIndex ids_;
    std::vector<uint32_t> calleeStart_;
    std::vector<uint32_t> calleeIds_;
    Marks inSomeCall_;
};

template <class Sorted, class Fn>
void QZLabelGraph::forEachHeld(Sorted& sorted, Fn&& fn) const {
    // Both run in sorted order: one merge-like pass.
    size_t i = 0;
    for (auto& element : sorted) {
        std::string_view key;
        if constexpr (requires { element.first; }) {
            key = element.first;
        } else {
            key = element;
        }
        while (i < labels_.size() && labels_[i] < key) ++i;
        if (i == labels_.size()) return;
        if (labels_[i] == key) fn(static_cast<uint32_t>(i), element);
    }
}
