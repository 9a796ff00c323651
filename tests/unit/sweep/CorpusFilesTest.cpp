// The corpus under tests/fixtures as the sweep reads it: every oracle belongs to a fixture, and
// every fixture that runs has an oracle, so that none of them can pass on a clean exit alone.
// Run from the tree root, as ctest does.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "SweepTestSupport.h"
#include "common/Files.h"
#include "common/Format.h"
#include "common/Paths.h"
#include "programs/corpus_sweep/FixtureFlags.h"
#include "programs/corpus_sweep/FixtureRunner.h"

namespace {

const std::string kOracleSuffix = ".expected.out";

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

TEST(CorpusFiles, OraclesAndFixturesComeInPairs) {
    auto entries = QZListDirectory(kFixtures);
    ASSERT_TRUE(entries.has_value()) << "run from the tree root";
    std::set<std::string> fixtures, oracles;
    for (const auto& entry : *entries) {
        if (endsWith(entry, kOracleSuffix))
            oracles.insert(entry.substr(0, entry.size() - kOracleSuffix.size()));
        else if (endsWith(entry, ".qz"))
            fixtures.insert(QZPathDeletingExtension(entry));
    }
    ASSERT_FALSE(fixtures.empty());
    for (const auto& name : oracles) EXPECT_TRUE(fixtures.count(name)) << name << kOracleSuffix << " has no fixture";
    for (const auto& name : fixtures) {
        auto text = readFile(QZFormat("%@/%@.qz", kFixtures, name));
        ASSERT_TRUE(text.has_value()) << name;
        EXPECT_EQ(corpusFlagsProblem(*text), std::nullopt) << name;
        // Companions that only other fixtures join, and fixtures that must fail to compile,
        // have nothing to print.
        if (corpusSkipForSource(*text) || corpusExpectsSemaError(*text) || corpusExpectsLoweringError(*text)) continue;
        EXPECT_TRUE(oracles.count(name)) << name << ".qz runs but has no oracle";
        if (auto companion = corpusLinkCompanion(*text)) {
            EXPECT_TRUE(corpusCompanionNameIsSafe(*companion)) << name;
            EXPECT_TRUE(fixtures.count(*companion)) << name << " links a missing companion " << *companion;
        }
    }
}

}  // namespace
