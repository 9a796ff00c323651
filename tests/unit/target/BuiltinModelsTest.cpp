/*
 * Builds memory models from spec strings and checks their fields and the exact error text. A good
 * spec gives a model and prints nothing; a bad one gives null and one error, with the empty spec
 * as the silent exception. The xe specs run as a table through one parameterised test, since what
 * differs between them is name, size, mask and bank count. Where errors are checked, each spec
 * gets a new CaptureHooks so that messages don't mix.
 */
#include <gtest/gtest.h>

#include "CaptureHooks.h"
#include "target/MemoryModel.h"

namespace {

// The bank count follows from the size, not from the mask: (sizeKB - 64) / 16, rounded down. So 65
// gives 0 and 4096 gives 252, and rambo256 and rambo320 share the mask $6C but have 12 and 16
// banks.
struct XeCase {
    const char* spec;
    uint64_t sizeKB;
    uint8_t mask;
    uint64_t banks;
};

class XeSpecs : public testing::TestWithParam<XeCase> {};

TEST_P(XeSpecs, GiveAnXeModelNamedBySpec) {
    const XeCase& c = GetParam();
    CaptureHooks capture;
    auto m = QZMemoryModel::modelFromSpec(c.spec, capture.hooks);
    ASSERT_NE(m, nullptr) << capture.errors;
    EXPECT_EQ(capture.errors, "");
    EXPECT_EQ(m->kind(), QZMemoryModelKind::XE);
    // The name is the spec exactly as given, so blanks and a plus sign stay in it.
    EXPECT_EQ(m->name(), c.spec);
    EXPECT_EQ(m->platform(), "atari");
    EXPECT_EQ(m->sizeKB(), c.sizeKB);
    EXPECT_EQ(m->portBMask(), c.mask);
    EXPECT_EQ(m->bankCount(), c.banks);
    EXPECT_EQ(*m->bankRegisters(), (QZRegisterList{{0xD301, c.mask}}));
    EXPECT_EQ(m->symbolsFile(), "atari.sym");
    EXPECT_EQ(m->banks(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    BuiltinModels, XeSpecs,
    testing::Values(XeCase{"xe", 128, 0x0C, 4}, XeCase{"rambo192", 192, 0x4C, 8},
                    XeCase{"rambo256", 256, 0x6C, 12}, XeCase{"rambo320", 320, 0x6C, 16},
                    XeCase{"rambo576", 576, 0x6E, 32}, XeCase{"rambo1088", 1088, 0xEE, 64},
                    XeCase{"compy320", 320, 0xC6, 16}, XeCase{"compy576", 576, 0xCE, 32},
                    XeCase{"xe:320:6C", 320, 0x6C, 16}, XeCase{"xe:320:0x6C", 320, 0x6C, 16},
                    XeCase{"xe: 320 : 6C", 320, 0x6C, 16}, XeCase{"xe:65:0C", 65, 0x0C, 0},
                    XeCase{"xe:4096:0C", 4096, 0x0C, 252}, XeCase{"xe:+128:0C", 128, 0x0C, 4}));

TEST(BuiltinModels, MalformedXeSpecsAreReported) {
    // Sizes 64 and 4097 lie just outside the accepted 65 to 4096. A mask must be nonzero and fit
    // in 8 bits, so 1CC is refused, and a number must be valid to its last character.
    const char* specs[] = {"xe:64:0C",  "xe:4097:0C", "xe:128:3C", "xe:128:10",  "xe:128:0",
                           "xe:128:G",  "xe:",        "xe:128",    "xe:128:0C:1", "xe:128:",
                           "xe:-128:0C", "xe:12a:0C", "xe:128:1CC", "xe:128:0x"};
    for (const char* spec : specs) {
        CaptureHooks capture;
        EXPECT_EQ(QZMemoryModel::modelFromSpec(spec, capture.hooks), nullptr) << spec;
        EXPECT_EQ(capture.errors, std::string("qzc: error: malformed memory-model spec '") + spec +
                                      "' (expected xe:<size>:<hex-mask>)\n");
    }
}

TEST(BuiltinModels, UnknownSpecsAreReportedAndEmptyIsSilent) {
    // Names are matched exactly: case counts and the blank after qz isn't trimmed, though blanks
    // around the numbers of an xe spec are accepted.
    for (const char* spec : {"XL", "Xe", "rambo", "qz "}) {
        CaptureHooks capture;
        EXPECT_EQ(QZMemoryModel::modelFromSpec(spec, capture.hooks), nullptr);
        EXPECT_EQ(capture.errors, std::string("qzc: error: unknown memory model '") + spec +
                                      "' (expected xl, qz, xe, xe:<size>:<mask>, or a named alias "
                                      "such as rambo192)\n");
    }
    CaptureHooks capture;
    EXPECT_EQ(QZMemoryModel::modelFromSpec("", capture.hooks), nullptr);
    EXPECT_EQ(capture.errors, "");
}

TEST(BuiltinModels, XlIsTheDefault) {
    auto m = QZMemoryModel::defaultModel();
    EXPECT_EQ(m->kind(), QZMemoryModelKind::XL);
    EXPECT_EQ(m->name(), "xl");
    EXPECT_FALSE(m->hasBanking());
    EXPECT_EQ(*m->mainRegionRanges(), (QZRangeList{{0x2000, 0x9FFF}}));
    EXPECT_EQ(*m->zpVarsRanges(), (QZRangeList{{0x88, 0xAF}, {0xC0, 0xFF}}));
    EXPECT_EQ(m->systemStart(), 0);
    EXPECT_EQ(m->heapTop(), 0x9FFF);
    EXPECT_EQ(m->heapLow(), 0);
    EXPECT_EQ(m->stackBase(), "after-code");
    EXPECT_EQ(m->symbolsFile(), "atari.sym");
}

// Without split windows codeBankReg and dataBankReg stay 0, so code that needs the two registers
// must read them from bankRegisters().
TEST(BuiltinModels, QzModelKeepsItsRegistersInTheList) {
    auto m = QZMemoryModel::modelFromSpec("qz");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->kind(), QZMemoryModelKind::QZ);
    EXPECT_EQ(m->codeBankReg(), 0);
    EXPECT_EQ(m->dataBankReg(), 0);
    EXPECT_FALSE(m->symbolsFile().has_value());
    EXPECT_EQ(m->banks(), nullptr);
    EXPECT_EQ(*m->bankRegisters(), (QZRegisterList{{0x82, 0xFF}, {0x83, 0xFF}}));
    EXPECT_EQ(m->zpBankRegStart(), 0x82);
    EXPECT_EQ(m->bankWindowStart(), 0x4000);
    EXPECT_EQ(m->bankWindowEnd(), 0x7FFF);
    EXPECT_EQ(m->stackBase(), "after-system");
    EXPECT_FALSE(m->hasSplitBanking() || m->hasRegionCBanking() || m->hasShadow());
}

TEST(BuiltinModels, AllShareOneBufferTable) {
    auto xl = QZMemoryModel::modelFromSpec("xl");
    auto qz = QZMemoryModel::modelFromSpec("qz");
    auto xe = QZMemoryModel::modelFromSpec("xe:128:0C");
    EXPECT_EQ(xl->buffers(), qz->buffers());
    EXPECT_EQ(xl->buffers(), xe->buffers());
    // Checked through xl alone, as the two checks above tie qz and xe to the same table.
    EXPECT_EQ(*xl->buffers(), (QZBufferTable{{"printf", {0x0480, 0x04BF}},
                                             {"stdio_fmt", {0x04C0, 0x04FF}},
                                             {"stack", {0x0500, 0x05FF}}}));
}

}  // namespace
