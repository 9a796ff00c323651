// Closing the direct stack-use and extended-RAM sets over the call graph: a caller uses what its
// callees use while the call runs. Only the edges recorded during the walk count; indirect-call
// targets join the graph later and widen nothing here.
#include "sema/LabelGraph.h"
#include "sema/SemanticAnalyzer.h"

namespace {

// Adds to the set every label from which one of its members is reachable over call edges.
void widenToCallers(const QZLabelGraph& graph, QZSemanticAnalyzer::LabelSet& set) {
    QZLabelGraph::Marks marked = graph.membersOf(set);
    const QZLabelGraph::Marks before = marked;
    graph.markCallersOf(marked);
    for (uint32_t id = 0; id < graph.size(); ++id) {
        if (marked[id] && !before[id]) set.emplace(graph.label(id));
    }
}

}  // namespace

void QZSemanticAnalyzer::propagateUsesTransitively() {
    regionCUsing_ = regionCLocallyUsing_;
    // With nothing to widen there is no graph to number.
    if (stackUsingFunctions_.empty() && regionCUsing_.empty()) return;
    const QZLabelGraph writtenCalls(callEdges_);
    widenToCallers(writtenCalls, stackUsingFunctions_);
    widenToCallers(writtenCalls, regionCUsing_);
}
