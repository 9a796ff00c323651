/*
 * Checks the progress and divergence reports that are rendered from a list of fixture results,
 * together with the message shortening and the stamp. The results are built by hand, so no fixture
 * is compiled or run here. Whole reports are compared with golden files, so a change of wording or
 * layout in the renderers needs those files updated too; the narrower cases look for single rows
 * in the rendered text. Fixed stamps keep the date and tag in the progress goldens the same from
 * run to run.
 */
#include <gtest/gtest.h>

#include "SweepTestSupport.h"
#include "programs/corpus_sweep/Reports.h"

namespace {

// The combined outcome is passed in and not worked out from the two backends, so a caller has to
// keep the three consistent, or make them differ on purpose as the stage test does. The prefix
// comes from the name, and the combined message stays unset.
QZCorpusResult result(const std::string& name, QZCorpusOutcome combined, QZCorpusOutcome arm,
                      std::optional<std::string> armMessage, QZCorpusOutcome qz, std::optional<std::string> qzMessage,
                      bool oracled) {
    QZCorpusResult r;
    r.name = name;
    r.prefix = corpusPrefixForName(name);
    r.outcome = combined;
    r.arm64Outcome = arm;
    r.arm64Message = std::move(armMessage);
    r.qz6502Outcome = qz;
    r.qz6502Message = std::move(qzMessage);
    r.oracled = oracled;
    return r;
}

// A fixture scoped to qz6502 that passed there: arm64 was not run.
QZCorpusResult scopedToQz6502(const std::string& name) {
    QZCorpusResult r = result(name, QZCorpusOutcome::Pass, QZCorpusOutcome::Pass, "not run", QZCorpusOutcome::Pass,
                              std::nullopt, true);
    // The stored arm64 outcome is still Pass, so this flag is what keeps the fixture out of
    // arm64's passes.
    r.arm64Ran = false;
    return r;
}

// Six fixtures: both passing, arm64 only, both failing, qz6502 only (twice, once through a
// fixture whose arm64 run timed out), and one scoped to qz6502, whose arm64 counts as not run:
// neither passing nor failing, nor a divergence.
std::vector<QZCorpusResult> smallCorpus() {
    using O = QZCorpusOutcome;
    // The arm64 message of 'plain' holds a pipe and a tab, which would upset a Markdown table
    // cell, so the divergence golden covers escaping. The two arith fixtures share one prefix row.
    return {
        scopedToQz6502("asm_scoped"),
        result("arith_add", O::Pass, O::Pass, std::nullopt, O::Pass, std::nullopt, true),
        result("arith_div", O::Runtime, O::Pass, std::nullopt, O::Runtime,
               "oracle mismatch at line 1: expected '3' got '4'", true),
        result("class_basic", O::Lower, O::Lower, "lowering rejected", O::Lower, "lowering rejected", false),
        result("plain", O::Codegen, O::Codegen, "arm64 codegen: operand | register\tlist", O::Pass, std::nullopt,
               false),
        result("zeta_x", O::Pass, O::Timeout, "timed out after 10s", O::Pass, std::nullopt, false),
    };
}

std::string golden(const std::string& name) { return readWholeFile("tests/unit/sweep/golden/" + name); }

}  // namespace

TEST(Reports, ProgressReportOfASmallCorpus) {
    EXPECT_EQ(renderReport(smallCorpus(), {"phase-042", "2026-12-14"}), golden("progress.md"));
}

TEST(Reports, DivergenceReportOfASmallCorpusEscapesCells) {
    EXPECT_EQ(renderDivergenceReport(smallCorpus()), golden("divergence.md"));
}

TEST(Reports, EmptyCorpusGivesZeroCountsAndBareTables) {
    EXPECT_EQ(renderReport({}, {"(untagged)", "1970-01-01"}), golden("empty-progress.md"));
    const std::string divergence = renderDivergenceReport({});
    // One search string spans both sections, so it also fixes their order, the zero counts and the
    // "None." that stands where rows would be.
    EXPECT_NE(divergence.find("## arm64 passes, qz6502 fails (0)\n\nNone.\n\n## qz6502 passes, arm64 fails (0)\n\n"
                              "None.\n\n"),
              std::string::npos);
}

TEST(Reports, StageExamplesNameTheFirstThreeFixtures) {
    std::vector<QZCorpusResult> results;
    for (const char* name : {"a_1", "a_2", "a_3", "a_4", "a_5"})
        results.push_back(result(name, QZCorpusOutcome::Verify, QZCorpusOutcome::Verify, "v",
                                 QZCorpusOutcome::Verify, "v", false));
    // Both backends pass here and only the combined outcome is unnamed, so the prefix row checked
    // below must be counted from the combined outcome.
    results.push_back(result("odd", static_cast<QZCorpusOutcome>(42), QZCorpusOutcome::Pass, std::nullopt,
                             QZCorpusOutcome::Pass, std::nullopt, false));
    const std::string text = renderReport(results, {"t", "d"});
    // All five fixtures have Verify as combined, arm64 and qz6502 outcome, hence three equal
    // counts; the examples stop after a_3.
    EXPECT_NE(text.find("| verify | 5 | 5 | 5 | a_1, a_2, a_3 |\n"), std::string::npos);
    // An outcome without a name has no stage row but counts as "other" for its prefix.
    EXPECT_EQ(text.find("| ? |"), std::string::npos);
    EXPECT_NE(text.find("| odd | 1 | · | · | · | · | · | 1 |\n"), std::string::npos);
    EXPECT_NE(text.find("| a | 5 | · | · | 5 | · | · | · |\n"), std::string::npos);
}

TEST(Reports, MessagesLongerThanEightyUnitsAreShortened) {
    const std::string eighty(80, 'x');
    EXPECT_EQ(shortenReportMessage(eighty), eighty);
    // At 81 units the text is over the limit: 77 are kept and the three dots bring it back to
    // exactly 80.
    EXPECT_EQ(shortenReportMessage(eighty + "y"), std::string(77, 'x') + "...");
    EXPECT_EQ(shortenReportMessage(std::nullopt), "");
    // Counted in UTF-16 code units: 80 "é" stay whole although they take 160 bytes.
    std::string accents;
    for (int i = 0; i < 80; ++i) accents += "é";
    EXPECT_EQ(shortenReportMessage(accents), accents);
}

TEST(Reports, StampTakesTheTagFromTheEnvironment) {
    setenv("CORPUS_TAG", "phase-007", 1);
    EXPECT_EQ(QZReportStamp::current().tag, "phase-007");
    // A variable that is set but empty is taken as it is; only an unset one gives "(untagged)".
    setenv("CORPUS_TAG", "", 1);
    EXPECT_EQ(QZReportStamp::current().tag, "");
    unsetenv("CORPUS_TAG");
    EXPECT_EQ(QZReportStamp::current().tag, "(untagged)");
    // The day itself changes, so only the length is checked: ten characters, as in 2026-12-14.
    EXPECT_EQ(QZReportStamp::current().date.size(), 10u);
}
