/*
 * Checks how the home directory of qzc is chosen and how a layout spec becomes a memory model. The
 * SupportHome tests cover the cleaning of an environment value and the order in which candidate
 * homes are tried. The LayoutLookup tests write a small support tree into a temporary home, load
 * or list layouts from it, and compare the text that the capture hooks collected.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "CaptureHooks.h"
#include "EnvironmentGuard.h"
#include "TempDir.h"
#include "target/CommandLineOptions.h"

namespace {

TEST(SupportHome, SanitiseEnvPath) {
    // Blanks and tabs go first, then one enclosing pair of quotes, and backslashes become slashes.
    // A lone quote is no pair and stays, and a value that ends up empty counts as unset. In the
    // last row the newline stays at the end, so the quotes do not enclose the value and are kept.
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {" \t\"C:\\qz\\home\" ", "C:/qz/home"},
        {"\"\"", std::nullopt},
        {"\"", "\""},
        {"  ", std::nullopt},
        {"/opt/qzc", "/opt/qzc"},
        {"\"a b\"\n", "\"a b\"\n"},  // only blanks and tabs are trimmed
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(QZCommandLineOptions::sanitiseEnvPath(input), expected) << input.value_or("(none)");
    }
}

TEST(SupportHome, ResolveTakesTheFirstCandidateWithASupportDirectory) {
    TempDir explicitHome, envHome, fileHome;
    std::filesystem::create_directories(explicitHome.file("support"));
    std::filesystem::create_directories(envHome.file("support"));
    // A plain file of the right name shows that existing is not enough: support must be a
    // directory.
    fileHome.write("support", "not a directory");

    // The blanks and quotes around the path check that resolveQzcHome cleans the variable before
    // using it.
    EnvironmentGuard env("QZC_HOME", " \"" + envHome.path() + "\" ");
    EXPECT_EQ(QZCommandLineOptions::resolveQzcHome(explicitHome.path()), explicitHome.path());
    EXPECT_EQ(QZCommandLineOptions::resolveQzcHome(fileHome.path()), envHome.path());
    EXPECT_EQ(QZCommandLineOptions::resolveQzcHome(std::nullopt), envHome.path());
}

TEST(SupportHome, WorkingDirectoryIsTheHomeWithoutEnvironment) {
    // A QZC_HOME from the tester's own shell would be taken before the working directory, so it is
    // cleared here.
    EnvironmentGuard env("QZC_HOME", std::nullopt);
    // The tests run from the tree root, which holds the support tree.
    EXPECT_EQ(QZCommandLineOptions::resolveQzcHome(std::nullopt), ".");
}

// Each test gets a fresh fixture, so it starts with an empty home and no captured errors.
class LayoutLookup : public testing::Test {
protected:
    TempDir home;
    CaptureHooks capture;
    std::shared_ptr<QZMemoryModel> load(const std::string& spec, std::optional<std::string> at) {
        return QZCommandLineOptions::tryLoadLinkerScript(spec, at, capture.hooks);
    }
};

TEST_F(LayoutLookup, PlatformAndLayoutUnderTheHome) {
    home.write("support/atari/internal/custom.lnk", "[entry]\naddress = $3000\n");
    auto fromInternal = load("atari/custom", home.path());
    ASSERT_NE(fromInternal, nullptr);
    EXPECT_EQ(fromInternal->entryAddress(), 0x3000);
    EXPECT_EQ(fromInternal->platform(), "atari");
    EXPECT_EQ(fromInternal->name(), "custom");

    // The internal file is still there, so the change from $3000 to $4000 shows that layouts is
    // searched before internal.
    home.write("support/atari/layouts/custom.lnk", "[entry]\naddress = $4000\n");
    EXPECT_EQ(load("atari/custom", home.path())->entryAddress(), 0x4000);
    EXPECT_EQ(load("custom", home.path())->entryAddress(), 0x4000);  // platform atari by default

    home.write("support/commodore/layouts/c64.lnk", "[entry]\naddress = $0801\n");
    auto c64 = load("commodore/c64", home.path());
    ASSERT_NE(c64, nullptr);
    EXPECT_EQ(c64->platform(), "commodore");
    // The layout text names no symbol file, so this name is a default.
    EXPECT_EQ(c64->symbolsFile(), "c64.sym");
    EXPECT_EQ(capture.errors, "");
}

TEST_F(LayoutLookup, ALayoutFileWinsOverTheBuiltInModel) {
    home.write("support/atari/layouts/xl.lnk", "[entry]\naddress = $5000\n");
    auto model = load("xl", home.path());
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->loadedFromLinkerScript());
    EXPECT_EQ(model->entryAddress(), 0x5000);
}

TEST_F(LayoutLookup, SpecsThatArePaths) {
    auto direct = home.write("mine.lnk", "[entry]\naddress = $6000\n");
    EXPECT_EQ(load(direct, std::nullopt)->entryAddress(), 0x6000);
    // The spec has no extension, yet mine.lnk is found.
    EXPECT_EQ(load(home.file("mine"), std::nullopt)->entryAddress(), 0x6000);
    EXPECT_EQ(load("atari/custom", std::nullopt), nullptr);  // no home: only paths are tried
    EXPECT_EQ(capture.errors, "");
}

TEST_F(LayoutLookup, ABrokenLayoutIsReportedAndStopsTheLookup) {
    home.write("support/atari/layouts/broken.lnk", "main = $2000-$9FFF\n");
    // This valid file would load with entry $3000 if the lookup went on after the broken one, so
    // the null result shows that it stopped.
    home.write("support/atari/internal/broken.lnk", "[entry]\naddress = $3000\n");
    EXPECT_EQ(load("broken", home.path()), nullptr);
    EXPECT_EQ(capture.errors, "qzc: " + home.file("support/atari/layouts/broken.lnk") +
                                  ":1: key 'main' outside any section\n");
}

TEST_F(LayoutLookup, ListingSkipsGenericSymlinksAndPlainFiles) {
    home.write("support/atari/layouts/qz.lnk", "");
    home.write("support/atari/layouts/notes.txt", "");
    home.write("support/atari/layouts/b.lnk", "");
    // The link target is relative to the link's own directory, so it reaches the real qz.lnk. The
    // entry is thus left out for being a link, not for being broken.
    std::filesystem::create_symlink("qz.lnk", home.file("support/atari/layouts/other.lnk"));
    home.write("support/generic/layouts/g.lnk", "");
    home.write("support/README", "");
    std::filesystem::create_directories(home.file("support/empty/layouts"));
    // The expected text has b before qz although qz was written first, so the order is by name. A
    // platform without layouts gets no heading.
    QZCommandLineOptions::listLayouts(home.path(), capture.hooks);
    EXPECT_EQ(capture.errors,
              "Available layouts (use with -m <platform>/<layout>):\n\n"
              "  atari:\n"
              "    -m atari/b\n"
              "    -m atari/qz\n"
              "\n");
}

TEST_F(LayoutLookup, ListingWithoutLayouts) {
    std::filesystem::create_directories(home.file("support/generic/layouts"));
    QZCommandLineOptions::listLayouts(home.path(), capture.hooks);
    EXPECT_EQ(capture.errors, "Available layouts (use with -m <platform>/<layout>):\n\n"
                              "  (no layouts found in " + home.file("support") + "/)\n");
    // A second capture keeps the message of the first listing from satisfying the search below.
    CaptureHooks missing;
    QZCommandLineOptions::listLayouts(home.file("nowhere"), missing.hooks);
    EXPECT_NE(missing.errors.find("(no layouts found in"), std::string::npos);
}

}  // namespace
