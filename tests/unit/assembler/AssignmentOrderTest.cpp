// The order in which qza evaluates "name = value" lines: every assignment after the ones it
// uses, the names read behind the low-byte and high-byte operators included.
#include <gtest/gtest.h>

#include "AssemblerTestSupport.h"
#include "assembler/AssignmentOrder.h"

namespace {

QAAssignmentOrder orderOf(const std::vector<std::string>& texts) {
    static QAAssembler assembler;
    std::vector<QAParsedLine> lines;
    std::vector<size_t> assignments;
    for (const auto& text : texts) {
        assignments.push_back(lines.size());
        lines.push_back(assembler.parseLine(text, lines.size() + 1));
    }
    return qaOrderAssignments(lines, assignments);
}

// A chain written backwards (each line uses the next) is evaluated from its end, whichever
// operator the use stands behind: <, >, arithmetic or parentheses.
TEST(AssignmentOrder, NamesBehindEveryOperatorAreFollowed) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"low byte", {"v0 = <v1+1", "v1 = <v2+1", "v2 = $1234"}},
        {"high byte", {"v0 = >v1+1", "v1 = >v2+1", "v2 = $1234"}},
        {"mixed", {"v0 = (v1)*2", "v1 = <v2-1", "v2 = >v3/2", "v3 = $4000"}},
    };
    for (const Case& c : cases) {
        const auto ordered = orderOf(c.lines);
        EXPECT_TRUE(ordered.circle.empty()) << c.name;
        std::vector<size_t> backwards;
        for (size_t k = c.lines.size(); k-- > 0;) backwards.push_back(k);
        EXPECT_EQ(ordered.order, backwards) << c.name;
    }
}

// A circle through < and > is found as one, with its lines.
TEST(AssignmentOrder, CircleThroughByteOperatorsIsNamed) {
    const auto ordered = orderOf({"a = <b", "b = >a+1"});
    EXPECT_EQ(ordered.circle, (std::vector<size_t>{0, 1, 0}));
}

}  // namespace
