/*
 * Checks the text that generateMemoryMapDiagram() draws for a memory model. Models come from
 * built-in specs, from layout files, or from setters when a test needs a state that is rare in
 * real layouts. Whole diagrams are compared with golden files, while the other tests look for
 * single lines, so a change in spacing or wording usually means updating both. The paths are
 * relative, so the tests have to run from the directory that holds tests and support.
 */
#include <gtest/gtest.h>

#include "common/Files.h"
#include "target/LinkerScriptParser.h"
#include "target/MemoryModel.h"

namespace {

// A golden file that cannot be read fails the test here and returns empty text, so the comparison
// that follows fails as well instead of crashing.
std::string golden(const std::string& name) {
    auto text = QZReadFile("tests/unit/target/golden/" + name);
    EXPECT_TRUE(text.ok());
    return text.ok() ? text.value() : "";
}

TEST(MemoryMapDiagram, BuiltinModelsMatchTheirGoldenText) {
    for (const char* spec : {"xl", "qz", "rambo320"}) {
        auto model = QZMemoryModel::modelFromSpec(spec);
        // Ends the test before the pointer is used in the next line.
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->generateMemoryMapDiagram(), golden(std::string(spec) + ".txt")) << spec;
    }
}

TEST(MemoryMapDiagram, SplitRegionCLayoutMatchesItsGoldenText) {
    auto read = QZLinkerScriptParser::parseFile("tests/fixtures/layouts/split-regc.lnk");
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value()->generateMemoryMapDiagram(), golden("split-regc.txt"));
}

TEST(MemoryMapDiagram, EveryAliasDrawsAPortbBox) {
    for (const char* spec : {"xe", "rambo192", "rambo256", "rambo576", "rambo1088", "compy320", "compy576"}) {
        auto text = QZMemoryModel::modelFromSpec(spec)->generateMemoryMapDiagram();
        // With start position 0, rfind can match only at the very beginning, so this checks a
        // prefix without searching the rest of the text.
        EXPECT_EQ(text.rfind(std::string("# (hardcoded) \u2014 ") + spec + "\n#\n", 0), 0u) << spec;
        EXPECT_NE(text.find("# Banking: PORTB.\n# Entry: $2000\n"), std::string::npos) << spec;
    }
    auto xe = QZMemoryModel::modelFromSpec("xe")->generateMemoryMapDiagram();
    EXPECT_NE(xe.find(" $4000-$7FFF  Bank window (via $D301:$0C)"), std::string::npos);
}

TEST(MemoryMapDiagram, ShippedQzLayout) {
    auto read = QZLinkerScriptParser::parseFile("support/atari/layouts/qz.lnk");
    ASSERT_TRUE(read.ok());
    auto text = read.value()->generateMemoryMapDiagram();
    // A model read from a file is titled with its file name, where built-in ones say
    // "(hardcoded)".
    EXPECT_EQ(text.rfind("# qz.lnk \u2014 qz\n#\n", 0), 0u);
    EXPECT_NE(text.find(" $6000-$9FFF  Bank window (via $D5C0:$FF)"), std::string::npos);
    EXPECT_NE(text.find("\u2502 $2400-$3FFF  System region"), std::string::npos);
    EXPECT_NE(text.find("# Entry: $2400\n"), std::string::npos);
}

TEST(MemoryMapDiagram, EdgeRows) {
    QZMemoryModel empty;
    // A model with nothing set still gets its title and a closed box, 50 dashes wide with no rows
    // inside, and none of the note lines.
    EXPECT_EQ(empty.generateMemoryMapDiagram(),
              "# (hardcoded) \u2014 unknown\n#\n"
              "# \u250C" + [] { std::string s; for (int i = 0; i < 50; ++i) s += "\u2500"; return s; }() +
                  "\u2510\n# \u2514" + [] { std::string s; for (int i = 0; i < 50; ++i) s += "\u2500"; return s; }() +
                  "\u2518\n#\n");

    // One row: no separator; notes with an unknown stack base; a long label pushes the side out.
    QZMemoryModel one;
    one.setMainRegionRanges(QZMakeRangeList({{0x2000, 0x9FFF}}));
    one.setStackBase("$0600");
    auto text = one.generateMemoryMapDiagram();
    // This character starts the line between two rows, so a box with a single row must not contain
    // it.
    EXPECT_EQ(text.find("\u251C"), std::string::npos);
    EXPECT_NE(text.find("   Stack \u2191 (from $0600)"), std::string::npos);

    QZMemoryModel shadow;
    shadow.setHasShadow(true);
    shadow.setShadowRegAddr(0xD301);
    shadow.setShadowRegMask(0xFE);
    shadow.setTrampolineStart(0x0600);
    shadow.setTrampolineEnd(0x06FF);
    shadow.setHasBanking(true);
    shadow.setBankWindowStart(0x4000);
    shadow.setBankWindowEnd(0x7FFF);
    // Banking is on but no bank register is set. The window row is then drawn without a "via" part
    // to name a register, and the note falls back to "ZP pair".
    auto shadowText = shadow.generateMemoryMapDiagram();
    EXPECT_NE(shadowText.find(" $0600-$06FF  NMI/IRQ trampoline stub"), std::string::npos);
    EXPECT_NE(shadowText.find(" $4000-$7FFF  Bank window "), std::string::npos);
    EXPECT_NE(shadowText.find("# Banking: ZP pair.\n# Shadow mode: $D301:$FE.\n"), std::string::npos);
}

TEST(MemoryMapDiagram, SplitNotesWithoutRegionCOrWithAn8BitSelector) {
    QZMemoryModel m;
    m.setHasBanking(true);
    m.setHasSplitBanking(true);
    m.setCodeWindowStart(0x4000);
    m.setCodeWindowEnd(0x5FFF);
    m.setCodeBankReg(0x82);
    m.setDataWindowStart(0x6000);
    m.setDataWindowEnd(0x7FFF);
    m.setDataBankReg(0x83);
    // $180000 bytes are 1536 KB, which is not a whole number of megabytes and is therefore printed
    // in KB. The code span is left unset on purpose: its line shows 2 MB as the default.
    m.setDataRegionSpan(0x180000);
    auto text = m.generateMemoryMapDiagram();
    EXPECT_NE(text.find("#   $82      selects $4000-$5FFF (8 KB code),    2 MB addressable\n"), std::string::npos);
    EXPECT_NE(text.find("#   $83      selects $6000-$7FFF (8 KB data),    1536 KB addressable\n"), std::string::npos);
    EXPECT_NE(text.find("# $83 is callee-saved; _qcall swaps $82 only.\n"), std::string::npos);

    m.setHasRegionCBanking(true);
    m.setRegCWindowStart(0x7000);
    m.setRegCWindowEnd(0x7FFF);
    // Only the low register is set, so region C has an 8-bit selector and the notes name $84
    // alone. Unlike the code span, a missing region C span is printed as "span unset".
    m.setRegCBankRegLo(0x84);
    text = m.generateMemoryMapDiagram();
    EXPECT_NE(text.find("#   $84      selects $7000-$7FFF (4 KB regionC), span unset\n"
                        "#             (conditionally reserved)\n"
                        "# $83 and $84 are callee-saved; _qcall swaps $82 only.\n"),
              std::string::npos);
    EXPECT_NE(text.find("Region C bank window (via $84)"), std::string::npos);
}

}  // namespace
