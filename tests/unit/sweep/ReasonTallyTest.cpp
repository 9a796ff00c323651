/*
 * Checks how rejection messages are grouped and reported. Normalising removes the parts that vary
 * to give a key, a tally counts messages under that key with one example, and the report text
 * prints a row for each key. A change to the normalising rules therefore moves the expected counts
 * and rows too. Each test builds its own tally, so no counts carry over.
 */
#include <gtest/gtest.h>

#include "SweepTestSupport.h"
#include "programs/corpus_sweep/ReasonTally.h"

TEST(ReasonTally, NormalisesQuotedNamesAndNumbers) {
    const std::pair<const char*, const char*> cases[] = {
        {"ABANDON|lowering: unsupported type 'Foo' (kind 12)", "lowering: unsupported type '' (kind #)"},
        {"call of \"printf\" with 3 args", "call of \"\" with # args"},
        // Inside single quotes everything goes, numbers and double quotes included.
        {"name 'a\"b\"12' at 7", "name '' at #"},
        {"'' and 'x\ny'", "'' and ''"},
        {"unclosed 'quote 12", "unclosed 'quote #"},
        {"  \t padded 1\n", "padded #"},
        {"ABANDON|", ""},
        {"   ", ""},
        {"", ""},
    };
    // A pair failing here is named by its raw message, since the loop doesn't stop at the first
    // mismatch.
    for (const auto& [message, key] : cases) EXPECT_EQ(normalizeReason(message), key) << message;
}

TEST(ReasonTally, CountsKeysAndKeepsTheFirstExample) {
    QZReasonTally tally;
    tally.tallyReason("ABANDON|lowering: unsupported type 'Foo' (kind 12)", "foo_types");
    tally.tallyReason("ABANDON|lowering: unsupported type 'Bar' (kind 3)", "bar_types");
    // This message and the blank one below normalise to an empty key, which is not counted, so a
    // single key remains.
    tally.tallyReason("ABANDON|", "empty");
    tally.tallyReason(" \n", "blank");
    const std::string key = "lowering: unsupported type '' (kind #)";
    EXPECT_EQ(tally.orderedKeys(), std::vector<std::string>{key});
    EXPECT_EQ(tally.countForKey(key), 2u);
    // The example keeps the first message's name and number but loses its ABANDON| prefix.
    EXPECT_EQ(tally.exampleForKey(key), "foo_types: lowering: unsupported type 'Foo' (kind 12)");
}

TEST(ReasonTally, OrdersByCountThenByKeyInCharacterOrder) {
    QZReasonTally tally;
    for (const char* message : {"b", "a", "Z", "c", "c"}) tally.tallyReason(message, "f");
    // "c" leads with two; the ties follow character codes, so "Z" (90) precedes "a" (97).
    EXPECT_EQ(tally.orderedKeys(), (std::vector<std::string>{"c", "Z", "a", "b"}));
}

TEST(ReasonTally, FileListsCountsKeysAndExamples) {
    QZReasonTally tally;
    // Six digits overflow the five-column count field, which must widen rather than cut the
    // number; the count of 1 gets four spaces.
    for (int i = 0; i < 123456; ++i) tally.tallyReason("often 1", "many");
    tally.tallyReason("rare 'x'", "once");
    EXPECT_EQ(reasonFileText("qz6502 codegen rejections", tally),
              "# qz6502 codegen rejections\n"
              "# Rewritten each full `make corpus`. count\\tcategory\\texample\n\n"
              "123456\toften #\tmany: often 1\n"
              "    1\trare ''\tonce: rare 'x'\n");
}

TEST(ReasonTally, EmptyTallyWritesOnlyTheHeader) {
    EXPECT_EQ(reasonFileText("arm64 codegen rejections", QZReasonTally()),
              "# arm64 codegen rejections\n# Rewritten each full `make corpus`. count\\tcategory\\texample\n\n");
}

// A tab or line break inside a message would split the line into false fields or lines; a
// backslash splits nothing and keeps its one byte.
TEST(ReasonTally, FileEscapesTabsAndLineBreaksButNotBackslashes) {
    QZReasonTally tally;
    tally.tallyReason("bad\tfield\nnext \\ line", "f");
    EXPECT_EQ(reasonFileText("t", tally),
              "# t\n# Rewritten each full `make corpus`. count\\tcategory\\texample\n\n"
              "    1\tbad\\tfield\\nnext \\ line\tf: bad\\tfield\\nnext \\ line\n");
}

TEST(ReasonTally, WriteFailureIsIgnored) {
    QZScratchTree tree;
    // With a plain file at "doc", the path below it cannot be opened; the test passes if the call
    // simply returns.
    tree.write("doc", "a plain file where a directory should be");
    writeReasonFile("doc/abandon-reasons.lower.txt", "t", QZReasonTally());
    SUCCEED();
}
