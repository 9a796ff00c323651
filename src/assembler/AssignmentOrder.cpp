#include "assembler/AssignmentOrder.h"

#include <string_view>
#include <unordered_map>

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
    // Each name assigned exactly once, to its position among the assignments.
    constexpr size_t kMany = SIZE_MAX;
    std::unordered_map<std::string_view, size_t> definer;
    definer.reserve(count);
    for (size_t k = 0; k < count; ++k) {
        auto [it, inserted] = definer.try_emplace(lines[assignments[k]].assignName(), k);
        if (!inserted) it->second = kMany;
    }

    // The assignments each one uses, as one flat list.
    std::vector<size_t> firstEdge(count + 1, 0);
    std::vector<size_t> edges;
    for (size_t k = 0; k < count; ++k) {
        firstEdge[k] = edges.size();
        forEachLeaf(lines[assignments[k]].assignValue(), [&](std::string_view leaf) {
            if (auto it = definer.find(leaf); it != definer.end() && it->second != kMany) edges.push_back(it->second);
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
            const size_t used = edges[next++];
            if (marks[used] == Mark::Done) continue;
            if (marks[used] == Mark::Open) {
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
