#include <gtest/gtest.h>

#include <random>

#include "sema/LabelGraph.h"

namespace {

using Edges = QZLabelGraph::EdgeMap;

std::vector<std::string> labelsOf(const QZLabelGraph& graph) {
    std::vector<std::string> labels;
    for (uint32_t id = 0; id < graph.size(); ++id) labels.emplace_back(graph.label(id));
    return labels;
}

std::set<std::string> graphCalleesOf(const QZLabelGraph& graph, const std::string& label) {
    std::set<std::string> callees;
    for (uint32_t callee : graph.callees(graph.idOf(label))) callees.emplace(graph.label(callee));
    return callees;
}

std::set<std::string> marked(const QZLabelGraph& graph, const QZLabelGraph::Marks& marks) {
    std::set<std::string> labels;
    for (uint32_t id = 0; id < graph.size(); ++id) {
        if (marks[id]) labels.emplace(graph.label(id));
    }
    return labels;
}

// Labels reachable from `from` over one or more edges, by plain search over the maps.
std::set<std::string> reachableFrom(const Edges& edges, const std::string& from) {
    std::set<std::string> seen;
    std::vector<std::string> pending{from};
    while (!pending.empty()) {
        const std::string label = pending.back();
        pending.pop_back();
        auto it = edges.find(label);
        if (it == edges.end()) continue;
        for (const std::string& callee : it->second) {
            if (seen.insert(callee).second) pending.push_back(callee);
        }
    }
    return seen;
}

}  // namespace

TEST(LabelGraph, NumbersEveryLabelOnceInSortedOrder) {
    const Edges edges = {{"_fn_main", {"_fn_b", "_fn_a"}}, {"_fn_b", {"_fn_a", "_fn_main"}}, {"_fn_z", {}}};
    const QZLabelGraph graph(edges, {"_fn_ext", "_fn_a", "_fn_ext"});
    EXPECT_EQ(labelsOf(graph), (std::vector<std::string>{"_fn_a", "_fn_b", "_fn_ext", "_fn_main", "_fn_z"}));
    EXPECT_EQ(graphCalleesOf(graph, "_fn_main"), (std::set<std::string>{"_fn_a", "_fn_b"}));
    EXPECT_EQ(graphCalleesOf(graph, "_fn_b"), (std::set<std::string>{"_fn_a", "_fn_main"}));
    EXPECT_TRUE(graphCalleesOf(graph, "_fn_a").empty());
    EXPECT_TRUE(graphCalleesOf(graph, "_fn_ext").empty());
    for (uint32_t id = 0; id < graph.size(); ++id) {
        const auto callees = graph.callees(id);
        EXPECT_TRUE(std::is_sorted(callees.begin(), callees.end())) << graph.label(id);
        EXPECT_EQ(graph.idOf(graph.label(id)), id);
    }
    EXPECT_EQ(graph.idOf("_fn_missing"), QZLabelGraph::kNoLabel);
    // A caller without callees still occurs in the edges; an extra label alone does not.
    EXPECT_TRUE(graph.inSomeCall(graph.idOf("_fn_z")));
    EXPECT_TRUE(graph.inSomeCall(graph.idOf("_fn_a")));
    EXPECT_FALSE(graph.inSomeCall(graph.idOf("_fn_ext")));
}

TEST(LabelGraph, MembersAndHeldElementsSkipLabelsTheGraphLacks) {
    const Edges edges = {{"b", {"d"}}};
    const QZLabelGraph graph(edges, {"f"});
    EXPECT_EQ(marked(graph, graph.membersOf({"a", "b", "c", "f", "g"})), (std::set<std::string>{"b", "f"}));
    std::map<std::string, int> values = {{"a", 1}, {"d", 2}, {"e", 3}, {"f", 4}};
    std::vector<std::pair<std::string, int>> held;
    graph.forEachHeld(values, [&](uint32_t id, auto& entry) {
        held.emplace_back(std::string(graph.label(id)), entry.second);
        entry.second = 0;
    });
    EXPECT_EQ(held, (std::vector<std::pair<std::string, int>>{{"d", 2}, {"f", 4}}));
    EXPECT_EQ(values, (std::map<std::string, int>{{"a", 1}, {"d", 0}, {"e", 3}, {"f", 0}}));
}

TEST(LabelGraph, CallerClosureStopsAtLabelsThatMayNotJoin) {
    // top -> mid -> leaf, other -> leaf, gate -> mid, above -> gate
    const Edges edges = {{"top", {"mid"}}, {"mid", {"leaf"}}, {"other", {"leaf"}}, {"gate", {"mid"}},
                         {"above", {"gate"}}};
    const QZLabelGraph graph(edges);
    QZLabelGraph::Marks all = graph.membersOf({"leaf"});
    graph.markCallersOf(all);
    EXPECT_EQ(marked(graph, all), (std::set<std::string>{"above", "gate", "leaf", "mid", "other", "top"}));

    QZLabelGraph::Marks gated = graph.membersOf({"leaf"});
    const QZLabelGraph::Marks mayJoin = graph.membersOf({"above", "mid", "other", "top"});
    graph.markCallersOf(gated, &mayJoin);
    EXPECT_EQ(marked(graph, gated), (std::set<std::string>{"leaf", "mid", "other", "top"}));
}

TEST(LabelGraph, CyclesAndClosuresAgreeWithPlainSearchOnRandomGraphs) {
    std::mt19937 random(26);
    for (int round = 0; round < 200; ++round) {
        const int labelCount = 1 + static_cast<int>(random() % 12);
        const int edgeCount = static_cast<int>(random() % 24);
        Edges edges;
        auto name = [&](int n) { return "_fn_" + std::to_string(n); };
        for (int e = 0; e < edgeCount; ++e) {
            edges[name(static_cast<int>(random() % labelCount))].insert(name(static_cast<int>(random() % labelCount)));
        }
        const QZLabelGraph graph(edges);
        const QZLabelGraph::Marks onCycle = graph.labelsOnCycles();
        const std::set<std::string> seeds = {name(0), name(labelCount - 1)};
        QZLabelGraph::Marks closure = graph.membersOf(seeds);
        graph.markCallersOf(closure);
        for (uint32_t id = 0; id < graph.size(); ++id) {
            const std::string label(graph.label(id));
            const std::set<std::string> reached = reachableFrom(edges, label);
            EXPECT_EQ(static_cast<bool>(onCycle[id]), reached.count(label) > 0) << label << " round " << round;
            const bool reachesSeed = seeds.count(label) || std::any_of(seeds.begin(), seeds.end(), [&](const auto& s) {
                                         return reached.count(s) > 0;
                                     });
            EXPECT_EQ(static_cast<bool>(closure[id]), reachesSeed) << label << " round " << round;
        }
    }
}

// Labels met only as callees or extras are sorted apart from the callers: those sharing long
// beginnings, differing only past sixteen bytes, holding zero or high bytes, or ending where
// another goes on still come in plain text order.
TEST(LabelGraph, NumbersCalleesAndExtrasInTextOrderWhateverTheirBeginnings) {
    const std::vector<std::string> callees = {"_fn_keep12345678x", "_fn_keep12345678", "_fn_keep12345678a",
                                              "_fn_keep1234567",   std::string("_fn_\0a", 6), std::string("_fn_\0", 5),
                                              "_fn_\xff",          "_fn_",  "_fn",   "_fn_a", "",
                                              "_fn_keep12345678xyz0", "_fn_keep12345678xyz"};
    const std::vector<std::string> extras = {"b", "_fn_keep12345678xy", "_fn_a", std::string("_fn_\0", 5)};
    Edges edges;
    edges["_fn_main"].insert(callees.begin(), callees.end());
    std::vector<std::string_view> extraViews(extras.begin(), extras.end());
    const QZLabelGraph graph(edges, extraViews);

    std::set<std::string> expected(callees.begin(), callees.end());
    expected.insert(extras.begin(), extras.end());
    expected.insert("_fn_main");
    EXPECT_EQ(labelsOf(graph), std::vector<std::string>(expected.begin(), expected.end()));
    for (const std::string& label : expected) EXPECT_EQ(graph.label(graph.idOf(label)), label);
    EXPECT_EQ(graphCalleesOf(graph, "_fn_main"), std::set<std::string>(callees.begin(), callees.end()));
}
