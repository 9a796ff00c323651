// A function or method with a result that can run off the end of its body is an error at its
// declaration; one whose every path returns, ends the run, or ends in a loop nothing leaves, is not.
#include <gtest/gtest.h>

#include "AnalyzeSource.h"

namespace {

struct FallOffCase {
    const char* name;
    const char* source;
    bool error;
};

const FallOffCase kFallOffCases[] = {
    {"if_without_else", "u8 f(u8 x) { if (x > 5) { return 1; } }", true},
    {"empty_body", "u8 f() { }", true},
    {"loop_with_break", "u8 f() { while (true) { break; } }", true},
    {"loop_that_may_not_run", "u8 f(u8 x) { while (x > 0) { return x; } }", true},
    {"method", "class C { u8 get(u8 x) { if (x) { return 1; } else { x = 2; } } }", true},
    {"plain_return", "u8 f() { return 1; }", false},
    {"both_arms_return", "u8 f(u8 x) { if (x > 5) { return 1; } else { return 2; } }", false},
    {"nested_blocks", "u8 f(u8 x) { { if (x) { return 1; } return 0; } }", false},
    {"endless_while", "u8 f(u8 x) { while (true) { if (x) { return x; } } }", false},
    {"endless_for", "u8 f(u8 x) { for (;;) { x = x + 1; if (x > 9) { return x; } } }", false},
    {"inner_loop_break_leaves_inner", "u8 f(u8 x) { while (1) { while (x) { break; } return 3; } }", false},
    {"void_function", "void f(u8 x) { if (x) { return; } }", false},
    // _qz_exit ends the run: a path ending in it needs no value; one where it is only on a side
    // path, or is a function pointer's call, still runs off the end.
    {"exit_in_else", "void _qz_exit(u8 s); u8 f(u8 x) { if (x) { return 1; } else { _qz_exit(2); } }", false},
    {"exit_at_end", "void _qz_exit(u8 s); u8 f(u8 x) { if (x) { return 1; } _qz_exit(2); }", false},
    {"exit_in_one_arm", "void _qz_exit(u8 s); u8 f(u8 x) { if (x) { _qz_exit(2); } }", true},
    {"exit_in_loop_body", "void _qz_exit(u8 s); u8 f(u8 x) { while (x) { _qz_exit(2); } }", true},
    {"exit_method", "void _qz_exit(u8 s); class C { u8 get(u8 x) { if (x) { return 1; } _qz_exit(2); } }", false},
};

TEST(FallOffEnd, ErrorOnlyWhereTheEndIsReachable) {
    for (const FallOffCase& c : kFallOffCases) {
        QZAnalyzedSource a = analyzeSource(c.source);
        ASSERT_TRUE(a.analyzer) << c.name << ": " << a.engine->renderAll();
        std::vector<QZDiagnostic> found;
        for (const QZDiagnostic& d : a.diagnostics()) {
            if (d.level() == QZDiagnosticLevel::Error) found.push_back(d);
        }
        ASSERT_EQ(c.error ? 1u : 0u, found.size()) << c.name << ": " << a.engine->renderAll();
        if (!c.error) continue;
        EXPECT_NE(std::string::npos, found[0].message().find("can reach the end of its body without returning a value"))
            << c.name;
        EXPECT_EQ(1, found[0].location().line()) << c.name;
    }
}

}  // namespace
