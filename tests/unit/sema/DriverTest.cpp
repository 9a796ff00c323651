#include <gtest/gtest.h>

#include "AnalyzeSource.h"

TEST(AnalysisDriver, EmptyProgramLeavesOnlyTheRootClassWithIdOne) {
    QZAnalyzedSource analysed = analyzeSource("");
    ASSERT_TRUE(analysed.analyzer);
    EXPECT_TRUE(analysed.diagnostics().empty());
    const QZSemanticAnalyzer& sema = *analysed.analyzer;
    ASSERT_EQ(sema.classesByName().size(), 1u);
    auto root = sema.classNamed("Object");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->location().filename(), "<builtin>");
    EXPECT_EQ(root->location().line(), 0u);
    EXPECT_EQ(sema.classIdsByName(), (std::map<std::string, uint64_t>{{"Object", 1}}));
    EXPECT_EQ(sema.totalVirtualSlots(), 0u);
    EXPECT_FALSE(root->vtableSlotSymbols());
}
