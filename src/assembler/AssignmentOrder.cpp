#include "assembler/AssignmentOrder.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "assembler/TextScan.h"

using namespace qa_text;

namespace {

bool splitsNames(char c) {
    return c == '(' || c == ')' || c == '+' || c == '-' || c == '*' || c == '/' || c == '<' || c == '>';
}

// Calls use(name) for each operand of the expression that could be a name.
template <typename Use>
void forEachLeaf(std::string_view expression, Use use) {
    size_t start = 0;
    for (size_t i = 0; i <= expression.size(); ++i) {
        if (i < expression.size() && !splitsNames(expression[i])) continue;
        const std::string_view leaf = trim(expression.substr(start, i - start));
        if (!leaf.empty()) use(leaf);
        start = i + 1;
    }
}

}  // namespace

QAAssignmentOrder qaOrderAssignments(const std::vector<QAParsedLine>& lines, const std::vector<size_t>& assignments) {
    const size_t count = assignments.size();
    // Each name to its assignments, in text order.
    std::unordered_map<std::string_view, std::vector<size_t>> definers;
    definers.reserve(count);
    for (size_t k = 0; k < count; ++k) definers[lines[assignments[k]].assignName()].push_back(k);

    // The assignments each one uses, as one flat list. The sweeps evaluate in text order, so a
    // use of a name assigned more than once sees the nearest assignment above it, or the last
    // one when none is above. Going after that one where it can settles a long chain through
    // such a name here rather than one link per sweep; it closes no circle, since the sweeps
    // give such a name each of its values in turn.
    struct Edge {
        size_t used;
        bool soft;
    };
    std::vector<size_t> firstEdge(count + 1, 0);
    std::vector<Edge> edges;
    for (size_t k = 0; k < count; ++k) {
        firstEdge[k] = edges.size();
        forEachLeaf(lines[assignments[k]].assignValue(), [&](std::string_view leaf) {
            const auto it = definers.find(leaf);
            if (it == definers.end()) return;
            const std::vector<size_t>& at = it->second;
            const auto above = std::lower_bound(at.begin(), at.end(), k);
            edges.push_back({above == at.begin() ? at.back() : *(above - 1), at.size() > 1});
        });
    }
    firstEdge[count] = edges.size();

    // Depth-first, without recursion: a chain may be as long as the text.
    enum class Mark : unsigned char { New, Open, Done };
    std::vector<Mark> marks(count, Mark::New);
    std::vector<std::pair<size_t, size_t>> stack;  // (assignment, next edge)
    QAAssignmentOrder result;
    result.order.reserve(count);
    for (size_t root = 0; root < count; ++root) {
        if (marks[root] != Mark::New) continue;
        marks[root] = Mark::Open;
        stack.emplace_back(root, firstEdge[root]);
        while (!stack.empty()) {
            auto& [node, next] = stack.back();
            if (next == firstEdge[node + 1]) {
                marks[node] = Mark::Done;
                result.order.push_back(assignments[node]);
                stack.pop_back();
                continue;
            }
            const auto [used, soft] = edges[next++];
            if (marks[used] == Mark::Done) continue;
            if (marks[used] == Mark::Open) {
                if (soft) continue;
                size_t from = stack.size();
                while (stack[from - 1].first != used) --from;
                for (size_t i = from - 1; i < stack.size(); ++i) result.circle.push_back(assignments[stack[i].first]);
                result.circle.push_back(assignments[used]);
                return result;
            }
            marks[used] = Mark::Open;
            stack.emplace_back(used, firstEdge[used]);
        }
    }
    return result;
}
