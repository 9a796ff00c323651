// A global class instance by value is refused at its declaration, also when written with
// constructor arguments (which must not read as a function's parameter list); a prototype of a
// function returning an instance is refused only for its result, and a global pointer stays accepted.
#include <gtest/gtest.h>

#include "AnalyzeSource.h"

TEST(GlobalInstances, ByValueGlobalsAreRefusedAtTheirLine) {
    const std::string counter = "class Counter { u8 count; void init(u8 c) { count = c; } }\n";
    const std::string message =
        "global 'shared' holds a class instance by value, which a global cannot: declare 'Counter@ shared' and "
        "create it with `new Counter(...)` in a function";
    for (const std::string& line : {std::string("Counter shared;"), std::string("Counter shared(5);"),
                                    std::string("Counter shared(2 + 3);")}) {
        QZAnalyzedSource a = analyzeSource(counter + line + "\n");
        ASSERT_TRUE(a.analyzer) << line << a.engine->renderAll();
        ASSERT_EQ(a.errors(), std::vector<std::string>{message}) << line;
        EXPECT_EQ(a.diagnostics()[0].location().line(), 2u) << line;
    }
    QZAnalyzedSource pointer = analyzeSource(counter + "Counter@ shared;\n");
    ASSERT_TRUE(pointer.analyzer) << pointer.engine->renderAll();
    EXPECT_TRUE(pointer.errors().empty()) << pointer.engine->renderAll();
    // A prototype is no global: it is refused only for the instance it would return.
    const std::string returned =
        "'make' returns a class instance by value, which is not supported: return a pointer, 'Counter@'";
    for (const std::string& line : {std::string("Counter make(u8 c);"), std::string("Counter make();")}) {
        QZAnalyzedSource a = analyzeSource(counter + line + "\n");
        ASSERT_TRUE(a.analyzer) << line << a.engine->renderAll();
        EXPECT_EQ(a.errors(), std::vector<std::string>{returned}) << line << a.engine->renderAll();
    }
}
