// The utilities the check groups share: trailing-space trimming, UTF-8 file reading, the child
// process runner with its deadline and truncated output file, the fixture listing rule, and
// scratch files with unpredictable names.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "../target/TempDir.h"
#include "common/Files.h"
#include "programs/selfcheck/CheckSupport.h"

namespace {

// The text is optional so that absent text is a case of its own; it must give the same empty
// string as empty text.
struct TrimCase {
    std::optional<std::string> text;
    std::string expected;
};

TEST(CheckTrimTrailing, DropsOnlyTheTrailingRunOfWhiteSpace) {
    // White space has to be matched as whole UTF-8 characters, not bytes: the é in the café case
    // is C3 A9, and its last byte also ends the paragraph separator E2 80 A9, so trimming byte by
    // byte could cut the letter in half.
    const TrimCase cases[] = {
        {std::nullopt, ""},
        {"\n\n\n", ""},
        {"", ""},
        {"a b  \n\t \r\n\v\f", "a b"},
        {"  lead and inner  space", "  lead and inner  space"},
        {"x\xC2\x85", "x"},                                  // next line U+0085
        {"x\xC2\xA0\xE2\x80\xA8\xE2\x80\xA9\xE3\x80\x80", "x"},  // no-break, line/paragraph sep, ideographic
        {"x\xE2\x80\x82\xE2\x80\xAF\xE2\x81\x9F\xE1\x9A\x80", "x"},  // en space, narrow nbsp, math space, ogham
        {"x\xE2\x80\x8B", "x\xE2\x80\x8B"},                  // zero-width space is not white space
        {"caf\xC3\xA9 \n", "caf\xC3\xA9"},
        {"\xE2\x80\x83", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(QZCheckTrimTrailing(c.text), c.expected) << c.text.value_or("(absent)");
}

TEST(CheckReadFile, GivesTextOnlyForReadableUtf8) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    // The write returns a value that tests false on success, hence ASSERT_FALSE around each setup
    // write.
    ASSERT_FALSE(QZWriteFileAtomically(dir.file("ok.txt"), "caf\xC3\xA9\n"));
    ASSERT_FALSE(QZWriteFileAtomically(dir.file("empty.txt"), ""));
    // C3 opens a two-byte sequence, but the next byte, 28 for the parenthesis, is no continuation
    // byte, so the file is not valid UTF-8.
    ASSERT_FALSE(QZWriteFileAtomically(dir.file("bad.txt"), "a\xC3(b"));
    // The explicit length 3 keeps the NUL and the b; built from the bare literal, the string would
    // end after the a.
    ASSERT_FALSE(QZWriteFileAtomically(dir.file("nul.txt"), std::string("a\0b", 3)));
    EXPECT_EQ(QZCheckReadFile(dir.file("ok.txt")), "caf\xC3\xA9\n");
    EXPECT_EQ(QZCheckReadFile(dir.file("empty.txt")), "");
    EXPECT_EQ(QZCheckReadFile(dir.file("nul.txt")), std::string("a\0b", 3));
    // Malformed, missing and directory paths all give nullopt, which keeps them apart from an
    // empty file, whose result is an empty string.
    EXPECT_EQ(QZCheckReadFile(dir.file("bad.txt")), std::nullopt);
    EXPECT_EQ(QZCheckReadFile(dir.file("missing.txt")), std::nullopt);
    EXPECT_EQ(QZCheckReadFile(dir.path()), std::nullopt);
}

TEST(CheckRunProcess, ReportsStatusAndCapturesStandardOutput) {
    TempDir dir;
    const std::string out = dir.file("out.txt");
    int32_t status = 99;
    // The return value tells whether the child ran, not whether it succeeded: exit status 3 still
    // comes with true.
    ASSERT_TRUE(QZCheckRunProcess("/bin/sh", {"-c", "echo hi; echo noise >&2; exit 3"}, out, &status));
    EXPECT_EQ(status, 3);
    EXPECT_EQ(QZCheckReadFile(out), "hi\n");  // standard error went to the null device
}

TEST(CheckRunProcess, TruncatesAnEarlierOutputFile) {
    TempDir dir;
    const std::string out = dir.file("out.txt");
    ASSERT_FALSE(QZWriteFileAtomically(out, "an old result that must not survive\n"));
    int32_t status = 99;
    // The program prints nothing, so any text found afterwards can only be left over from the
    // earlier file.
    ASSERT_TRUE(QZCheckRunProcess("/bin/true", {}, out, &status));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(QZCheckReadFile(out), "");
}

TEST(CheckRunProcess, AProgramThatCannotStartGivesMinusOne) {
    int32_t status = 99;
    EXPECT_FALSE(QZCheckRunProcess("/nonexistent/qzs", {"-d", "x.xex"}, std::nullopt, &status));
    EXPECT_EQ(status, -1);
    // A bare name is relative to the working directory, never looked up in PATH.
    status = 99;
    // Status was set back to 99 because the -1 from the first call would otherwise satisfy the
    // next check by itself.
    EXPECT_FALSE(QZCheckRunProcess("true", {}, std::nullopt, &status));
    EXPECT_EQ(status, -1);
}

TEST(CheckRunProcess, AHangingChildIsEndedAtItsDeadline) {
    // Starts at 0, the value of a clean exit, so the check below passes only if the runner stores
    // something else.
    int32_t status = 0;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(QZCheckRunProcess("/bin/sleep", {"30"}, std::nullopt, &status, 0.2));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_NE(status, 0);
    // Ten seconds leaves a slow machine ample room beyond the 0.2 second deadline, yet is well
    // short of the 30 seconds an unstopped child would sleep.
    EXPECT_LT(took, std::chrono::seconds(10));
}

TEST(CheckFixtureListing, SelectsBySuffixAndSortsCaseSensitively) {
    TempDir dir;
    for (const char* name : {"b.ir", "a.ir", "B.ir", "notes.txt", "x.ir.bak", "loop.harness.asm",
                             "banked-qcall.harness.asm", "twice.harness.asm.harness.asm"})
        ASSERT_FALSE(QZWriteFileAtomically(dir.file(name), ""));
    // A directory whose name matches is listed like a file, but not searched: deep.ir must not
    // appear.
    std::filesystem::create_directory(dir.file("sub.ir"));
    ASSERT_FALSE(QZWriteFileAtomically(dir.file("sub.ir") + "/deep.ir", ""));

    // Order is by byte value, so B (42 hex) comes before a (61 hex); x.ir.bak is left out because
    // the suffix must end the name.
    EXPECT_EQ(QZCheckFixturePathsIn(dir.path(), ".ir"),
              (std::vector<std::string>{dir.file("B.ir"), dir.file("a.ir"), dir.file("b.ir"), dir.file("sub.ir")}));
    // Names come back without the suffix, and a doubled suffix goes entirely: the result is twice,
    // not twice.harness.asm.
    EXPECT_EQ(QZCheckFixtureNamesIn(dir.path(), ".harness.asm"),
              (std::vector<std::string>{"banked-qcall", "loop", "twice"}));
    EXPECT_TRUE(QZCheckFixturePathsIn(dir.file("missing"), ".ir").empty());
    EXPECT_TRUE(QZCheckFixtureNamesIn(dir.file("missing"), ".stub.c").empty());
}

TEST(CheckScratchFile, NamesAreUniqueAndTheFileGoesAway) {
    TempDir dir;
    // Declared outside the block so that the paths can still be checked after both scratch files
    // are destroyed.
    std::string first, second;
    {
        QZCheckScratchFile a(dir.path(), "qzc-pr0-test-", ".lnk");
        // Directory, prefix and suffix equal those of the first, so only the generated middle part
        // can make the names differ.
        QZCheckScratchFile b(dir.path(), "qzc-pr0-test-", ".lnk");
        first = a.path();
        second = b.path();
        ASSERT_FALSE(first.empty());
        EXPECT_NE(first, second);
        EXPECT_TRUE(QZIsRegularFile(first));
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(first.rfind(dir.file("qzc-pr0-test-"), 0), 0u);
        EXPECT_TRUE(first.ends_with(".lnk"));
    }
    EXPECT_FALSE(QZFileExists(first));
    EXPECT_FALSE(QZFileExists(second));
    QZCheckScratchFile nowhere(dir.file("missing-dir"), "x-", ".lnk");
    // Failure to create the file shows as an empty path, so callers have to test for that before
    // using it.
    EXPECT_TRUE(nowhere.path().empty());
}

}  // namespace

namespace {

TEST(CheckEntryExists, AnyEntryCountsEvenADanglingLink) {
    TempDir dir;
    ASSERT_FALSE(QZWriteFileAtomically(dir.file("qz.lnk"), "[entry]\n"));
    std::filesystem::create_directory(dir.file("layouts"));
    // The link's target is never created, so a lookup that follows links would report this entry
    // as absent.
    std::filesystem::create_symlink(dir.file("nowhere"), dir.file("dangling.lnk"));
    EXPECT_TRUE(QZCheckEntryExists(dir.file("qz.lnk")));
    EXPECT_TRUE(QZCheckEntryExists(dir.file("layouts")));
    EXPECT_TRUE(QZCheckEntryExists(dir.file("dangling.lnk")));
    EXPECT_FALSE(QZCheckEntryExists(dir.file("missing.lnk")));
}

}  // namespace
