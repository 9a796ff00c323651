// Pass 1: labels and scopes, assignments and their fix-up, banks, code regions with the
// overflow guard, the auto-spill bridges and spill points.
#include <gtest/gtest.h>

#include "AssemblerTestSupport.h"
#include "common/Format.h"

namespace {

std::string dataList40() {
    std::string list = "$00";
    for (int i = 0; i < 39; ++i) list += ",$00";
    return list;
}

TEST(CodeRegionGuard, GuardSources) {
    const std::string header = ".code_regions $2000-$9BFF\n";
    {
        QAAssembler assembler;
        const auto outcome = assembleWith(assembler, header + "    .org $9BF0\n_overrun: .byte " + dataList40() + "\n", "overrun.s");
        EXPECT_FALSE(outcome.segments);
        EXPECT_TRUE(outcome.errorContains("exceeds the declared .code_regions"));
        EXPECT_EQ(outcome.errors[0],
                  "overrun.s:3: program exceeds the declared .code_regions (last region ends at $9BFF, tried to emit "
                  "past it at PC $9BF0). Reduce code size or add a larger region to the layout.");
    }
    EXPECT_TRUE(assemble(header + "    .org $9000\n_ok: .byte " + dataList40() + "\n", "ok.s").segments);
    {
        const auto outcome = assemble(header + "    .org $2000\n_spill_main_1: .space $8000\n", "spill.s");
        EXPECT_FALSE(outcome.segments);
        EXPECT_TRUE(outcome.errorContains("exceeds the declared .code_regions"));
    }
    EXPECT_TRUE(assemble(header + "    .org $2000\n_spill_main_1: .space 300\n", "spillok.s").segments);
}

TEST(CodeRegionGuard, SixteenBytesStillFitSeventeenDoNot) {
    std::string sixteen = "1", seventeen;
    for (int i = 1; i < 16; ++i) sixteen += ",1";
    seventeen = sixteen + ",1";
    const std::string head = ".code_regions $2000-$9BFF\n.org $9BF0\n.byte ";
    EXPECT_TRUE(assemble(head + sixteen + "\n").segments);
    EXPECT_FALSE(assemble(head + seventeen + "\n").segments);
}

// After the overflow error, what the ".part" lines name, largest first: a name given twice adds
// up, a line moved into the next region counts once, the bytes of a bank window do not count, and
// a name keeps its text (a file and line with ":" and "."). The end of a region that a table
// moving on whole left unused counts too, so that the figures add up to what the program took.
TEST(CodeRegionGuard, OverflowNamesThePartsThatFillTheRegions) {
    const std::string source =
        ".code_regions $2000-$20FF, $3000-$30FF\n"  // 1
        "    .org $2000\n"                           // 2
        "    .part the runtime\n"                    // 3
        "_rt: .space 100\n"                          // 4: a "." after a label stays text
        "    .part global 'small' (m.qz:2)\n"        // 5
        "    .space 50\n"                            // 6
        "    .part the runtime\n"                    // 7
        "    .byte 1,2,3,4,5,6,7,8,9,10\n"           // 8
        "    .part function 'main' (m.qz:4)\n"       // 9
        "    .space 200\n"                           // 10: moved to $3000
        "    .part global 'table' (m.qz:3)\n"        // 11
        "    .space 90\n"                            // 12: past $30FF
        "    .org $6000\n"                           // 13
        "    .part a code bank\n"                    // 14
        "    .space 999\n";                          // 15
    const auto outcome = assemble(source, "m.asm");
    EXPECT_FALSE(outcome.segments);
    ASSERT_EQ(outcome.errors.size(), 2u);
    EXPECT_EQ(outcome.errors[0],
              "m.asm:12: program exceeds the declared .code_regions (last region ends at $30FF, tried to emit past it "
              "at PC $30C8). Reduce code size or add a larger region to the layout.");
    EXPECT_EQ(outcome.errors[1],
              "m.asm:12: what the code regions ($2000-$20FF, $3000-$30FF: 512 bytes) are given, largest first "
              "(546 bytes in all):\n"
              "     200  function 'main' (m.qz:4)\n"
              "     110  the runtime\n"
              "      90  global 'table' (m.qz:3)\n"
              "      50  global 'small' (m.qz:2)\n"
              "      96  left unused at the end of a region, where a table moved on whole");
}

// Past eight parts the rest are counted in one line; bytes before the first ".part" are a part
// of their own. A text without ".part" lines gets the overflow error alone (the guard sources).
TEST(CodeRegionGuard, SummaryCountsThePartsPastEightTogether) {
    std::string source = ".code_regions $2000-$20FF\n    .org $2000\n    .space 5\n";
    for (int part = 1; part <= 10; ++part) source += QZFormat("    .part p%d\n    .space %d\n", part, part * 10);
    const auto outcome = assemble(source);
    ASSERT_EQ(outcome.errors.size(), 2u);
    EXPECT_EQ(outcome.errors[1],
              "test.asm:17: what the code regions ($2000-$20FF: 256 bytes) are given, largest first (555 bytes in "
              "all):\n"
              "     100  p10\n      90  p9\n      80  p8\n      70  p7\n      60  p6\n      50  p5\n      40  p4\n"
              "      30  p3\n"
              "      35  3 more parts");
    EXPECT_EQ(assemble(".code_regions $2000-$20FF\n    .org $2000\n    .space 300\n").errors.size(), 1u);
}

TEST(CodeRegions, MalformedAndInvalidLists) {
    EXPECT_EQ(assemble(".code_regions $3000-$2000\n").errors,
              (std::vector<std::string>{"test.asm:1: invalid .code_regions range '$3000-$2000'"}));
    EXPECT_EQ(assemble(".code_regions $2000\n").errors,
              (std::vector<std::string>{"test.asm:1: malformed .code_regions entry '$2000' (expected $START-$END)"}));
    EXPECT_EQ(assemble(".shadow_stage $10000\n").errors,
              (std::vector<std::string>{"test.asm:1: invalid .shadow_stage address '$10000'"}));
}

TEST(AutoSpill, BridgeJumpMovesTheInstructionIntoTheNextRegion) {
    // $2000..$20F5 filled with 246 NOPs; the next 3-byte instruction would leave 7 bytes.
    std::string src = ".code_regions $2000-$20FF, $3000-$3FFF\n.org $2000\n";
    for (int i = 0; i < 246; ++i) src += "NOP\n";
    src += "here: LDA $1234\n";
    QAAssembler assembler;
    const auto outcome = assembleWith(assembler, src);
    ASSERT_TRUE(outcome.segments) << outcome.firstError();
    ASSERT_EQ(outcome.segments->size(), 2u);
    const auto& first = (*outcome.segments)[0].data;
    EXPECT_EQ(first.size(), 249u);
    EXPECT_EQ(std::vector<uint8_t>(first.end() - 3, first.end()), bytes({0x4C, 0x00, 0x30}));
    EXPECT_EQ((*outcome.segments)[1].origin, 0x3000);
    EXPECT_EQ((*outcome.segments)[1].data, bytes({0xAD, 0x34, 0x12}));
    EXPECT_EQ(assembler.symbols().find("here"), std::optional<int64_t>(0x3000));
}

TEST(AutoSpill, AfterRtsOnlyTheOrgIsInserted) {
    std::string src = ".code_regions $2000-$20FF, $3000-$3FFF\n.org $2000\n";
    for (int i = 0; i < 245; ++i) src += "NOP\n";
    src += "RTS\nLDA $1234\n";
    const auto outcome = assemble(src);
    ASSERT_TRUE(outcome.segments);
    ASSERT_GE(outcome.segments->size(), 2u);
    EXPECT_EQ((*outcome.segments)[0].data.size(), 246u);
    EXPECT_EQ((*outcome.segments)[1].origin, 0x3000);
}

TEST(AutoSpill, RegionTooFullForTheBridge) {
    const auto outcome = assemble(".code_regions $2000-$20FF, $3000-$3FFF\n.org $20FE\nLDA $1234\n");
    EXPECT_EQ(outcome.errors,
              (std::vector<std::string>{"test.asm:3: region $2000-$20FF too full for auto-spill JMP bridge at PC $20FE"}));
}

TEST(AutoSpill, OverlappingRegionsDoNotLoopForever) {
    std::string src = ".code_regions $2000-$20FF, $2050-$2FFF\n.org $20F8\nLDA $1234\nLDA $1234\n";
    const auto outcome = assemble(src);
    EXPECT_TRUE(outcome.segments);
}

// The bytes the image holds from `address` on, from whichever segment holds them.
std::vector<uint8_t> imageAt(const AssemblyOutcome& outcome, uint16_t address, size_t count) {
    if (!outcome.segments) return {};
    for (const auto& segment : *outcome.segments)
        if (segment.origin <= address && address + count <= segment.origin + segment.data.size())
            return std::vector<uint8_t>(segment.data.begin() + (address - segment.origin),
                                        segment.data.begin() + (address - segment.origin + count));
    return {};
}

// Data is read from its label onward, so it moves into the next region whole: a table of
// several lines with the places named inside it and the lines without bytes between them, a
// label alone on its line before each kind of data line, a data line under no label, and its
// label with it. The rest of the first region is left unused; a jump goes in front only where
// code runs into the data or into what follows it. A first region ending at $203F keeps 10 bytes
// free after code for a bridge, none after data that nothing needs a bridge after, 3 where the
// code after it takes one.
TEST(AutoSpill, DataMovesIntoTheNextRegionWhole) {
    const std::string regions = ".code_regions $2000-$203F, $3000-$30FF\n";
    struct Case {
        const char* name;
        std::string source;
        // Each label and where it must stand.
        std::vector<std::pair<std::string, int64_t>> labels;
        // Where the bytes must be found in the image, and which.
        uint16_t at;
        std::vector<uint8_t> image;
        // The bytes of the first region, from the origin.
        std::vector<uint8_t> firstRegion;
        uint16_t origin = 0x2030;
    };
    const std::vector<uint8_t> elevenNops(11, 0xEA);
    // After code a region keeps at least 10 bytes free; short tables are put after 10 more bytes
    // of data, so that 5 are left for them.
    const std::string padded = "RTS\npad: .space 10\n";
    auto afterPad = [](std::vector<uint8_t> rest) {
        std::vector<uint8_t> region{0x60};
        region.resize(11, 0);
        region.insert(region.end(), rest.begin(), rest.end());
        return region;
    };
    const Case cases[] = {
        {"a table of several lines, a '.' label inside it",
         padded + "table:\n.byte 1,2\n.word $0403\n.mid: .byte 5,6\n.byte 7\n",
         {{"table", 0x3000}, {"table.mid", 0x3004}}, 0x3000, bytes({1, 2, 3, 4, 5, 6, 7}), afterPad({})},
        {"a '.' label alone inside a table",
         padded + "tbl:\n.byte 1,2,3\n.mid:\n.byte 4,5,6\n.byte 7,8\n", {{"tbl", 0x3000}, {"tbl.mid", 0x3003}}, 0x3000,
         bytes({1, 2, 3, 4, 5, 6, 7, 8}), afterPad({})},
        {"a '>' label alone inside a table",
         padded + "tbl:\n.byte 1,2,3\n>second:\n.byte 4,5,6\n.byte 7,8\n", {{"tbl", 0x3000}, {"second", 0x3003}},
         0x3000, bytes({1, 2, 3, 4, 5, 6, 7, 8}), afterPad({})},
        {"an assignment, a comment and a blank line inside a table",
         padded + "tbl:\n.byte 1,2,3\nCOUNT = 3\n; the rest\n\n.byte 4,5,6,7,8\n", {{"tbl", 0x3000}, {"COUNT", 3}},
         0x3000, bytes({1, 2, 3, 4, 5, 6, 7, 8}), afterPad({})},
        {"a .part after a table starts another piece, placed on its own",
         padded + "tbl:\n.byte 1,2\n.part other\n.byte 3,4,5,6,7,8\n", {{"tbl", 0x203B}}, 0x3000,
         bytes({3, 4, 5, 6, 7, 8}), afterPad({1, 2})},
        {"an assignment between a label and its data",
         padded + "tbl:\nCOUNT = 9\n.byte 1,2,3,4,5,6,7,8,9\n", {{"tbl", 0x3000}, {"COUNT", 9}}, 0x3000,
         bytes({1, 2, 3, 4, 5, 6, 7, 8, 9}), afterPad({})},
        {"a label alone before .byte", padded + "msg:\n.byte 1,2,3,4,5,6\n", {{"msg", 0x3000}}, 0x3000,
         bytes({1, 2, 3, 4, 5, 6}), afterPad({})},
        {"a label alone before .word", padded + "ptrs:\n.word $1111,$2222,$3333\n", {{"ptrs", 0x3000}}, 0x3000,
         bytes({0x11, 0x11, 0x22, 0x22, 0x33, 0x33}), afterPad({})},
        {"a label alone before .space", padded + "buffer:\n.space 6\nafter: .byte 9\n",
         {{"buffer", 0x3000}, {"after", 0x3006}}, 0x3006, bytes({9}), afterPad({})},
        {"a label alone before .string", padded + "text:\n.string \"hello!\"\n", {{"text", 0x3000}}, 0x3000,
         bytes({'h', 'e', 'l', 'l', 'o', '!', 0}), afterPad({})},
        {"a data line under no label", "RTS\n.byte 1,2,3,4,5,6,7,8,9,10,11\n", {}, 0x3000,
         bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), bytes({0x60}), 0x2035},
        {"a table that fits stays, the next one moves", padded + "first: .byte 1,2\nsecond:\n.byte 3,4,5,6,7,8\n",
         {{"first", 0x203B}, {"second", 0x3000}}, 0x3000, bytes({3, 4, 5, 6, 7, 8}), afterPad({1, 2})},
        {"a table that fills its region to the end stays when nothing after it needs a bridge",
         "RTS\ntbl: .byte 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15\nnext: LDA $1234\n", {{"tbl", 0x2031}, {"next", 0x3000}},
         0x3000, bytes({0xAD, 0x34, 0x12}), bytes({0x60, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})},
        {"a table moves when the jump in front of the code after it would have no room",
         "RTS\ntbl: .byte 1,2,3,4,5,6,7,8,9,10,11,12,13\nnext:\nLDA $1234\n", {{"tbl", 0x3000}, {"next", 0x300D}},
         0x3000, bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0xAD, 0x34, 0x12}), bytes({0x60})},
        {"code that runs into data jumps to where the data went", "LDA #1\n.byte $EA,$EA,$EA,$EA,$EA,$EA,$EA,$EA,$EA,$EA,$EA\n",
         {}, 0x3000, elevenNops, bytes({0xA9, 0x01, 0x4C, 0x00, 0x30}), 0x2034},
        {"code after data that fits moves on with no jump: no flow runs through the data into it",
         "RTS\nsmall: .byte 1,2,3\nnext: LDA $1234\n", {{"small", 0x2031}, {"next", 0x3000}}, 0x3000,
         bytes({0xAD, 0x34, 0x12}), bytes({0x60, 1, 2, 3})},
        {"code the flow reaches through data is bridged by a jump after the data",
         "LDA #1\n.byte $EA,$EA\nnext: LDA $1234\n", {{"next", 0x3000}}, 0x3000, bytes({0xAD, 0x34, 0x12}),
         bytes({0xA9, 0x01, 0xEA, 0xEA, 0x4C, 0x00, 0x30})},
        {"a '.' label alone between data and code stays with the code and keeps the jump it stands in front of",
         "RTS\nsmall: .byte 1,2,3\n.done:\nLDA $1234\n", {{"small", 0x2031}, {"small.done", 0x2034}}, 0x3000,
         bytes({0xAD, 0x34, 0x12}), bytes({0x60, 1, 2, 3, 0x4C, 0x00, 0x30})},
        {"after a BRK data moves on with only the .org", "LDA #1\nBRK\nbuf:\n.space 14\n", {{"buf", 0x3000}}, 0x3000,
         std::vector<uint8_t>(14, 0), bytes({0xA9, 0x01, 0x00})},
        {"after a BRK code moves on with only the .org", "NOP\nNOP\nNOP\nNOP\nNOP\nBRK\nnext: LDA $1234\n",
         {{"next", 0x3000}}, 0x3000, bytes({0xAD, 0x34, 0x12}), bytes({0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0x00})},
        {"a .space sized by a name assigned later keeps its table whole, placed by the size it takes",
         "LDX #0\nLDA tbl,X\nRTS\ntbl:\n.byte 1,2,3,4,5,6,7,8\n.space PAD\n.byte 9,10,11,12,13,14,15,16\nPAD = 0\n",
         {{"tbl", 0x3000}, {"PAD", 0}}, 0x3000, bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}),
         bytes({0xA2, 0x00, 0xBD, 0x00, 0x30, 0x60})},
        {"a JSR moves with the bytes after it, its arguments: the jump goes in front of the JSR",
         "LDA #1\nJSR print\n.string \"HELLO WORLD\"\nRTS\nprint: RTS\n", {{"print", 0x3010}}, 0x3000,
         bytes({0x20, 0x10, 0x30, 'H', 'E', 'L', 'L', 'O', ' ', 'W', 'O', 'R', 'L', 'D', 0, 0x60, 0x60}),
         bytes({0xA9, 0x01, 0x4C, 0x00, 0x30})},
        {"a JSR's arguments of several lines, with its label alone before it, move with it after an RTS",
         "RTS\ncall:\nJSR print\n.byte 1,2,3,4,5,6\n; more\n.word $0807,$0A09,$0C0B\nRTS\nprint: RTS\n",
         {{"call", 0x3000}, {"print", 0x3010}}, 0x3000,
         bytes({0x20, 0x10, 0x30, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x60, 0x60}), bytes({0x60})},
        {"a JSR on a labelled line moves with its arguments", "RTS\ncall: JSR print\n.byte 1,2,3,4,5,6,7,8,9,10,11,12\n"
         "RTS\nprint: RTS\n", {{"call", 0x3000}, {"print", 0x3010}}, 0x3000,
         bytes({0x20, 0x10, 0x30, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x60, 0x60}), bytes({0x60})},
        {"a table under its own label after a JSR is not the JSR's arguments: the JSR stays",
         "LDA #1\nJSR print\ntbl: .byte 1,2,3,4,5,6,7,8,9,10,11,12\nprint: RTS\n", {{"tbl", 0x3000}, {"print", 0x300C}},
         0x3000, bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x60}),
         bytes({0xA9, 0x01, 0x20, 0x0C, 0x30, 0x4C, 0x00, 0x30})},
        {"a branch across the border reaches its loop through the code's bridge",
         "loop: NOP\nNOP\nNOP\nNOP\nNOP\nNOP\nDEX\nBNE loop\nRTS\n", {{"loop", 0x2030}}, 0x3000,
         bytes({0xCA, 0xF0, 0x03, 0x4C, 0x30, 0x20, 0x60}), bytes({0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0x4C, 0x00, 0x30})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QAAssembler assembler;
        const AssemblyOutcome outcome = assembleWith(assembler, regions + QZFormat(".org $%04X\n", c.origin) + c.source);
        ASSERT_TRUE(outcome.segments) << outcome.firstError();
        EXPECT_TRUE(outcome.errors.empty()) << outcome.allErrors();
        for (const auto& [label, address] : c.labels)
            EXPECT_EQ(assembler.symbols().find(label), std::optional<int64_t>(address)) << label;
        EXPECT_EQ(imageAt(outcome, c.at, c.image.size()), c.image);
        ASSERT_FALSE(outcome.segments->empty());
        EXPECT_EQ((*outcome.segments)[0].origin, c.origin);
        EXPECT_EQ((*outcome.segments)[0].data, c.firstRegion);
    }
}

// Data fits nowhere in one piece when it is larger than what is left of a region and than the
// whole next one: said at its line, as a program too large for the last region is.
TEST(AutoSpill, DataLargerThanTheNextRegionIsRefused) {
    const auto outcome = assemble(".code_regions $2000-$203F, $3000-$300F\n.org $2030\nRTS\nbig:\n"
                                  ".byte 1,2,3,4,5,6,7,8,9,10\n.byte 1,2,3,4,5,6,7,8,9,10\n");
    ASSERT_FALSE(outcome.errors.empty());
    EXPECT_EQ(outcome.errors.front(),
              "test.asm:4: the data at 'big' takes 20 bytes, more than the 15 left in region $2000-$203F and more "
              "than the next region $3000-$300F holds: a table is placed in one piece, so it fits nowhere. Make it "
              "smaller or give the layout a larger region.");
    // A size only guessed judges nothing; once the names keep the guess, the table fits nowhere
    // indeed. A guess proved wrong is the only error.
    const std::string guessed = ".code_regions $2000-$203F, $3000-$300F\n.org $2030\nRTS\nbig:\n"
                                ".byte 1,2,3,4,5,6,7,8,9,10\n.space PAD\n.byte 1,2,3,4,5,6,7,8,9,10\n";
    EXPECT_EQ(assemble(guessed + "PAD = 0\n").errors,
              (std::vector<std::string>{
                  "test.asm:4: the data at 'big' takes 20 bytes, more than the 15 left in region $2000-$203F and more "
                  "than the next region $3000-$300F holds: a table is placed in one piece, so it fits nowhere. Make it "
                  "smaller or give the layout a larger region."}));
    EXPECT_EQ(assemble(guessed + "PAD = 2\n").errors,
              (std::vector<std::string>{"test.asm:6: the value of 'PAD' is not known yet where .space uses it: "
                                        "a .space size is taken before the text defines any name"}));
    // The last region is filled to its end line by line, data as code.
    const auto last = assemble(".code_regions $2000-$203F, $3000-$300F\n.org $3008\nRTS\nbig:\n"
                               ".byte 1,2,3,4\n.byte 5,6,7,8\n");
    EXPECT_EQ(last.errors.size(), 1u) << last.allErrors();
    EXPECT_TRUE(last.errorContains("test.asm:6: program exceeds the declared .code_regions")) << last.allErrors();
}

// A table too large for the next region starts the first later one that holds it; the regions
// passed over stay unused, and the code after the table follows it there.
TEST(AutoSpill, DataMovesOnToTheFirstLaterRegionThatHoldsIt) {
    std::string table = "1";
    std::vector<uint8_t> values{1};
    for (int i = 2; i <= 30; ++i) {
        table += QZFormat(",%d", i);
        values.push_back(static_cast<uint8_t>(i));
    }
    QAAssembler assembler;
    const auto outcome = assembleWith(assembler, ".code_regions $2000-$203F, $3000-$300F, $4000-$40FF\n.org $2030\n"
                                                 "RTS\ntbl: .byte " + table + "\nnext: LDA tbl\nRTS\n");
    ASSERT_TRUE(outcome.segments) << outcome.allErrors();
    EXPECT_TRUE(outcome.errors.empty()) << outcome.allErrors();
    EXPECT_EQ(assembler.symbols().find("tbl"), std::optional<int64_t>(0x4000));
    EXPECT_EQ(assembler.symbols().find("next"), std::optional<int64_t>(0x401E));
    EXPECT_EQ(imageAt(outcome, 0x4000, 30), values);
    EXPECT_EQ(imageAt(outcome, 0x401E, 4), bytes({0xAD, 0x00, 0x40, 0x60}));
    EXPECT_EQ(imageAt(outcome, 0x3000, 1), std::vector<uint8_t>{});
    // Larger than every later region: said once, with the room that was left for it.
    const auto nowhere = assemble(".code_regions $2000-$203F, $3000-$300F, $4000-$400F\n.org $2030\nRTS\ntbl: .byte " +
                                  table + "\nnext:\nLDA tbl\n");
    EXPECT_EQ(nowhere.errors,
              (std::vector<std::string>{
                  "test.asm:4: the data at 'tbl' takes 30 bytes, more than the 12 left for it in region $2000-$203F (3 "
                  "more are kept for the jump to the code after it) and more than any later region ($3000-$300F, "
                  "$4000-$400F) holds: a table is placed in one piece, so it fits nowhere. Make it smaller or give the "
                  "layout a larger region."}))
        << nowhere.allErrors();
}

// A .space whose size names a label not yet placed has only a guessed size when it is read:
// the guess places nothing and judges nothing, and the one error says why, whether the label
// stands alone or on the line itself.
TEST(AutoSpill, ASizeNotKnownYetIsTheOnlyError) {
    const std::string regions = ".code_regions $2000-$203F, $3000-$30FF\n.org $2030\nRTS\n";
    EXPECT_EQ(assemble(regions + "here:\n.space $2038 - here\nLDA #1\n").errors,
              (std::vector<std::string>{"test.asm:5: the value of '$2038 - here' is not known yet where .space uses it: "
                                        "a .space size is taken before the text defines any name"}));
    EXPECT_EQ(assemble(regions + "here: .space $2038 - here\nLDA #1\n").errors,
              (std::vector<std::string>{"test.asm:4: the value of '$2038 - here' is not known yet where .space uses it: "
                                        "a .space size is taken before the text defines any name"}));
    // A size the settled names make negative is as much a fault as one they change.
    EXPECT_EQ(assemble(".org $2000\n.space $1000 - there\nthere: RTS\n").errors,
              (std::vector<std::string>{"test.asm:2: the value of '$1000 - there' is not known yet where .space uses "
                                        "it: a .space size is taken before the text defines any name"}));
}

TEST(SpillPoint, MovesTheBlockOnlyWhenItDoesNotFit) {
    QAAssembler assembler;
    const auto outcome = assembleWith(assembler,
                                      ".code_regions $2000-$20FF, $3000-$3FFF\n.org $20E0\n"
                                      ".spill_point\nf: .space 8\n.spill_point\ng: .space 30\n");
    ASSERT_TRUE(outcome.segments) << outcome.firstError();
    EXPECT_EQ(assembler.symbols().find("f"), std::optional<int64_t>(0x20E0));  // its block fits: no-op
    EXPECT_EQ(assembler.symbols().find("g"), std::optional<int64_t>(0x3000));  // the next region starts at the spill point
    EXPECT_EQ(assembler.parsedLines()[4].type, QAParsedLineType::Org);
}

TEST(Labels, DuplicatesScopesAndPlatformNames) {
    auto outcome = assemble(".org $2000\na: NOP\na: NOP\n");
    EXPECT_EQ(outcome.errors, (std::vector<std::string>{"test.asm:3: duplicate label 'a' (first defined at test.asm:2)"}));
    // A label may take a platform symbol's name, once.
    EXPECT_TRUE(assemble(".org $2000\nCH: NOP\n").errors.empty());
    EXPECT_EQ(assemble(".org $2000\nCH: NOP\nCH: NOP\n").errors,
              (std::vector<std::string>{"test.asm:3: duplicate label 'CH' (first defined at test.asm:2)"}));
    // A "." label twice under one global label is a duplicate, named as written; under two
    // global labels it is not. A ">" label twice is a duplicate wherever it stands.
    EXPECT_EQ(assemble(".org $2000\nm:\n.x: NOP\n  JMP .x\n  NOP\n.x: RTS\n").errors,
              (std::vector<std::string>{"test.asm:6: duplicate label '.x' (first defined at test.asm:3)"}));
    EXPECT_TRUE(assemble(".org $2000\nm:\n.x: NOP\nn:\n.x: NOP\n").errors.empty());
    EXPECT_EQ(assemble(".org $2000\nm:\n>x: NOP\nn:\n>x: NOP\n").errors,
              (std::vector<std::string>{"test.asm:5: duplicate label '>x' (first defined at test.asm:3)"}));
    // A ">" label is named without its ">": a jump to ">x" would go to the high byte of x. Data may
    // take that byte ("#>x"), and a name no ">" label has keeps its high-byte meaning.
    EXPECT_EQ(assemble(".org $2000\n>x: DEX\n  BNE >x\n  JSR >x\n  JMP >x\n  LDA #>x\n  JMP >y\ny: RTS\n").errors,
              (std::vector<std::string>{
                  "test.asm:3: '>x' is the high byte of the address of 'x', not the label '>x' (defined at "
                  "test.asm:2): a label written with '>' is named without it: write 'BNE x'",
                  "test.asm:4: '>x' is the high byte of the address of 'x', not the label '>x' (defined at "
                  "test.asm:2): a label written with '>' is named without it: write 'JSR x'",
                  "test.asm:5: '>x' is the high byte of the address of 'x', not the label '>x' (defined at "
                  "test.asm:2): a label written with '>' is named without it: write 'JMP x'"}));
    const auto named = assemble(".org $2000\n>x: DEX\n  BNE x\n  LDA #>x\n");
    EXPECT_TRUE(named.errors.empty());
    EXPECT_EQ(named.firstBytes(), bytes({0xCA, 0xD0, 0xFD, 0xA9, 0x20}));

    QAAssembler assembler;
    outcome = assembleWith(assembler, ".org $2000\nmain: NOP\n_qlb_0: NOP\n.loop: JMP .loop\n");
    EXPECT_EQ(assembler.symbols().find("main.loop"), std::optional<int64_t>(0x2002));
    EXPECT_EQ(outcome.firstBytes(), bytes({0xEA, 0xEA, 0x4C, 0x02, 0x20}));
}

// Names reach what they name, or are refused at their line saying why: a label 'a' (only a
// shift's lone 'a' is the accumulator), a '.' label in data values, a -D name or platform symbol
// in another case with its zero-page form, and a name defined in two other cases.
TEST(Labels, NamesReachTheirDefinitionsInEveryForm) {
    struct Case {
        const char* name;
        const char* source;
        std::vector<std::pair<std::string, std::string>> defines;
        std::vector<uint8_t> bytes;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"a label named a", ".org $2000\n  JSR a\n  LDA a\n  BNE a\n  ASL a\na: RTS\n", {},
         bytes({0x20, 0x09, 0x20, 0xAD, 0x09, 0x20, 0xD0, 0x01, 0x0A, 0x60}), {}},
        {"an assigned A", "A = $10\n.org $2000\n  LDA A\n  ROL A\n", {}, bytes({0xAD, 0x10, 0x00, 0x2A}), {}},
        {"INC A without a name a", ".org $2000\n  INC A\n", {}, {},
         {"test.asm:2: invalid addressing mode for INC: INC has no accumulator (A) form"}},
        {"a jump table of '.' labels", ".org $2000\nmain:\n.one: RTS\n.two: RTS\n.t: .word .one-1, .two\n  .byte <.t, >.t\n  .long .t\n",
         {}, bytes({0x60, 0x60, 0xFF, 0x1F, 0x01, 0x20, 0x02, 0x20, 0x02, 0x20, 0x00, 0x00}), {}},
        {"a -D name in another case", ".org $2000\n  LDA buf,X\n  LDA BUF,X\n  STY Buf,X\n", {{"BUF", "$F0"}},
         bytes({0xB5, 0xF0, 0xB5, 0xF0, 0x94, 0xF0}), {}},
        {"a platform symbol in another case", ".org $2000\n  LDA rtclok\n  STY rtclok,X\n", {},
         bytes({0xA5, 0x12, 0x94, 0x12}), {}},
        // A name the text defines is the text's, in the case written and in another case the
        // name reaches, however a platform symbol or -D name of it sized the line while the
        // lines were read; a platform symbol written in its own case stays the platform's.
        {"labels named like platform symbols", ".org $2000\n  LDA rtclok\n  STA CIX\n  LDA cix\nrtclok: .byte 1\nCIX: .byte 2\n",
         {}, bytes({0xAD, 0x09, 0x20, 0x8D, 0x0A, 0x20, 0xAD, 0x0A, 0x20, 0x01, 0x02}), {}},
        {"a platform name the text assigns", ".org $2000\n  INC cix\n  RTS\n_cix: .byte 5\ncix = _cix\n", {},
         bytes({0xEE, 0x04, 0x20, 0x60, 0x05}), {}},
        {"the platform's own case", ".org $2000\n  LDA RTCLOK\nrtclok: .byte 1\n", {}, bytes({0xA5, 0x12, 0x01}), {}},
        {"a label named like a -D name", ".org $2000\n  LDA buf\n  LDA BUF,X\nbuf: .byte 1\n", {{"BUF", "$F0"}},
         bytes({0xAD, 0x05, 0x20, 0xB5, 0xF0, 0x01}), {}},
        {"a -D name the text assigns", "FOO = $3000\n.org $2000\n  LDA FOO\n", {{"FOO", "5"}},
         bytes({0xAD, 0x00, 0x30}), {}},
        {"a name defined in its own case", ".org $2000\nLoop: NOP\nLOOP: NOP\n  BNE Loop\n  BNE LOOP\n", {},
         bytes({0xEA, 0xEA, 0xD0, 0xFC, 0xD0, 0xFB}), {}},
        {"a name defined in two other cases", ".org $2000\nLoop: NOP\nLOOP: NOP\n  BNE loop\n", {}, {},
         {"test.asm:4: 'loop' is defined only in other cases, as 'Loop' and as 'LOOP': write the one meant as it is "
          "defined"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QAAssembler assembler;
        for (const auto& [name, value] : c.defines) assembler.defineSymbol(name, value);
        const auto outcome = assembleWith(assembler, c.source);
        EXPECT_EQ(outcome.errors, c.errors);
        if (c.errors.empty()) {
            EXPECT_EQ(outcome.firstBytes(), c.bytes);
        }
    }
}

TEST(Assignments, ForwardReferencesAreFixedUpSilently) {
    QAAssembler assembler;
    auto outcome = assembleWith(assembler, "X = Y + 1\nY = 5\n.org later\nlater: .byte X\n");
    EXPECT_TRUE(outcome.warnings.empty()) << outcome.warnings[0];
    EXPECT_EQ(assembler.symbols().find("X"), std::optional<int64_t>(6));
    ASSERT_TRUE(outcome.segments);
    ASSERT_GE(outcome.segments->size(), 1u);
    EXPECT_EQ((*outcome.segments)[0].origin, 0);
    EXPECT_EQ(outcome.firstBytes(), bytes({6}));
}

// An origin or a size is used where pass 1 places its line; one that a name settled later
// would change is refused at that line rather than placing code where the text does not say.
TEST(Assignments, PlacementsUseOnlySettledValues) {
    const struct {
        const char* source;
        const char* error;
    } refused[] = {
        {"X = Y+1\nY = 5\n.org X\nNOP\n",
         "test.asm:3: the value of 'X' is not known yet where .org uses it: it depends on lines further down"},
        {".org later\nstart: LDA #1\n JMP start\nlater = $2000\n",
         "test.asm:1: the value of 'later' is not known yet where .org uses it: it depends on lines further down"},
        {".org later\nBNE near\nRTS\n.org $0010\nnear: RTS\nlater = $0100\n",
         "test.asm:1: the value of 'later' is not known yet where .org uses it: it depends on lines further down"},
        {".org later\nNOP\nlater: NOP\n",
         "test.asm:1: the value of 'later' is not known yet where .org uses it: it depends on lines further down"},
        {".cloaked_segment there 1\nhere: NOP\n.cloaked_segment_end\nthere = $A000\n",
         "test.asm:1: the value of 'there' is not known yet where .cloaked_segment uses it: it depends on lines "
         "further down"},
        {"N = 4\n.org $2000\n.space N\nNOP\n",
         "test.asm:3: the value of 'N' is not known yet where .space uses it: a .space size is taken before the "
         "text defines any name"},
    };
    for (const auto& c : refused) {
        const auto outcome = assemble(c.source);
        EXPECT_FALSE(outcome.segments) << c.source;
        EXPECT_EQ(outcome.errors, std::vector<std::string>{c.error}) << c.source;
    }
    // Values that settling does not change stand: a label that lands where the ".org" put it,
    // and names defined above their use.
    EXPECT_EQ(assemble(".org later\nlater: .byte 7\n").firstBytes(), bytes({7}));
    auto outcome = assemble("Y = $20\nX = Y*256\n.org X\n.space 2\nNOP\n");
    ASSERT_TRUE(outcome.segments) << outcome.firstError();
    ASSERT_GE(outcome.segments->size(), 1u);
    EXPECT_EQ((*outcome.segments)[0].origin, 0x2000);
    EXPECT_EQ(outcome.firstBytes(), bytes({0, 0, 0xEA}));
}

// Assignments settle however long the chain and whatever its order; a value that another
// sweep would change is never used.
TEST(Assignments, ChainsOfAnyLengthSettle) {
    EXPECT_EQ(assemble("s0 = s1+1\ns1 = s2+1\ns2 = s3+1\ns3 = s4+1\ns4 = s5+1\ns5 = 1\n.org $2000\nlda #s0\nrts\n")
                  .firstBytes(),
              bytes({0xA9, 0x06, 0x60}));
    // A chain as long as a big program's, written backwards, settles at once.
    std::string chain;
    constexpr int kLength = 20000;
    for (int i = 0; i < kLength; ++i) chain += "n" + std::to_string(i) + " = n" + std::to_string(i + 1) + "+1\n";
    chain += "n" + std::to_string(kLength) + " = l - $2000\n.org $2000\nl: .word n0\n";
    const auto outcome = assemble(chain);
    ASSERT_TRUE(outcome.segments) << outcome.firstError();
    EXPECT_EQ(outcome.firstBytes(), bytes({kLength & 0xFF, kLength >> 8}));
    // A name assigned again takes its last value, however the sweeps go.
    EXPECT_EQ(assemble("x = 1\nx = x + 1\n.org $2000\n.byte x\n").firstBytes(), bytes({2}));
    // A link of a long chain assigned twice: each use sees the assignment above it, and the chain
    // settles at once rather than one link per sweep.
    const std::string middle = "n" + std::to_string(kLength / 2);
    const auto twice = assemble(middle + " = 7\n" + chain);
    ASSERT_TRUE(twice.segments) << twice.firstError();
    EXPECT_EQ(twice.firstBytes(), bytes({(kLength / 2 + 7) & 0xFF, (kLength / 2 + 7) >> 8}));
    // Assigned again below the chain, from further down it: the uses above see that value.
    std::string again = chain;
    again.insert(again.find(".org"), middle + " = n" + std::to_string(kLength * 3 / 4) + "\n");
    const auto below = assemble(again);
    ASSERT_TRUE(below.segments) << below.firstError();
    constexpr int kExpected = kLength / 2 + kLength / 4;
    EXPECT_EQ(below.firstBytes(), bytes({kExpected & 0xFF, kExpected >> 8}));
}

TEST(Assignments, CirclesAndValuesThatNeverSettleAreErrors) {
    auto outcome = assemble("a = b+1\nb = a+1\n.org $2000\nlda #a\n");
    EXPECT_FALSE(outcome.segments);
    EXPECT_EQ(outcome.errors, (std::vector<std::string>{"test.asm:1: circular assignment: a -> b -> a"}));
    EXPECT_EQ(assemble("p = 1\nq = r*2\nr = s\ns = q\n").errors,
              (std::vector<std::string>{"test.asm:2: circular assignment: q -> r -> s -> q"}));
    EXPECT_EQ(assemble("a = a\n").errors, (std::vector<std::string>{"test.asm:1: circular assignment: a -> a"}));
    // A name assigned twice from itself grows with every sweep: the bound stops it.
    outcome = assemble("c = c + 1\nc = c + 1\n.org $2000\n.byte c\n");
    EXPECT_FALSE(outcome.segments);
    EXPECT_EQ(outcome.errors,
              (std::vector<std::string>{"test.asm:1: the value of 'c' does not settle after 3 sweeps of the assignments"}));
}

TEST(Assignments, ALabelIsNeverAssigned) {
    // After the label the assignment would move it silently: every use would take the new value.
    EXPECT_EQ(assemble(".org $2000\nfoo: LDA #1\n    JMP foo\nfoo = $1234\n").errors,
              (std::vector<std::string>{"test.asm:4: 'foo' is a label (defined at test.asm:2) and cannot be assigned"}));
    // Before it, the label is the duplicate.
    EXPECT_EQ(assemble("foo = $1234\n.org $2000\nfoo: LDA #1\n").errors,
              (std::vector<std::string>{"test.asm:3: duplicate label 'foo' (assigned at test.asm:1)"}));
    // A name only assigned may be assigned again, and a "." label belongs to its global label.
    EXPECT_EQ(assemble("x = 1\nx = x + 1\n.org $2000\nmain:\n.x: .byte x\n").firstBytes(), bytes({2}));
}

TEST(Banks, IdsSymbolsAndLabelBanks) {
    QAAssembler assembler;
    assembleWith(assembler, ".bank A\nf: NOP\n.bank B\n.bank A\n");
    EXPECT_EQ(assembler.symbols().find("__bank_A"), std::optional<int64_t>(1));
    EXPECT_EQ(assembler.symbols().find("__bank_B"), std::optional<int64_t>(2));
    EXPECT_EQ(assembler.labelBank().at("f"), 1);

    QAAssembler windowed;
    windowed.setBankWindowStart(0x4000);
    windowed.setBankWindowEnd(0x7FFF);
    const auto outcome = assembleWith(windowed, ".org $4000\nNOP\n.bank A\ng: NOP\n.bank B\nalias = g\n");
    EXPECT_EQ(windowed.symbols().find("__bank_A"), std::optional<int64_t>(2));
    EXPECT_EQ(windowed.symbols().find("__bank_B"), std::optional<int64_t>(3));
    EXPECT_EQ(windowed.symbols().find("g"), std::optional<int64_t>(0x4000));
    EXPECT_EQ(windowed.labelBank().at("alias"), 2);
    ASSERT_TRUE(outcome.segments);
    ASSERT_GE(outcome.segments->size(), 2u);
    EXPECT_EQ((*outcome.segments)[1].bankNumber, 2);
}

TEST(Space, SizesOutsideTheAddressSpaceAreErrors) {
    EXPECT_TRUE(assemble(".org $2000\n.space 0-1\n").errorContains("invalid .space size"));
    EXPECT_TRUE(assemble(".org $2000\n.space $20000\n").errorContains("invalid .space size"));
}

}  // namespace
