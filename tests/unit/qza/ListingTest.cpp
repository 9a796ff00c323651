// The listing text: address columns and the running address.
#include <gtest/gtest.h>

#include <map>

#include "assembler/Assembler.h"
#include "assembler/Listing.h"

namespace {

TEST(Listing, AddressesOnlyOnOrgInstructionAndDataLines) {
    std::vector<QAListingLine> lines = {
        {3, "    .org $2000", "$2000", 0},
        {2, "    LDA #1", "#1", 2},
        {1, "label:", "", 0},
        {4, "    .byte 1,2,3", "", 3},
        {18, "    .bank A", "A", 0},
        {17, "    .space 4", "4", 4},
        {19, "X = 5", "", 0},
        {7, "    .string \"HI\"", "HI", 3},
        {3, "    .org $10005", "$10005", 0},
    };
    std::map<std::string, int64_t> values = {{"$2000", 0x2000}, {"$10005", 0x10005}};
    std::string listing = QAListing::generate(lines, [&](const std::string& operand) { return values.at(operand); });
    EXPECT_EQ(listing,
              "       2000              .org $2000\n"
              "  2000                   LDA #1\n"
              "                     label:\n"
              "  2002                   .byte 1,2,3\n"
              "                         .bank A\n"
              "  2005                   .space 4\n"
              "                     X = 5\n"
              "  2009                   .string \"HI\"\n"
              "       0005              .org $10005\n");
}

// An ".org" to a name defined further down (one that settles where the ".org" put it) is
// listed with the address pass 1 gave it.
TEST(Listing, OrgToALaterNameIsListedWhereItsBytesAre) {
    QAAssembler assembler;
    ASSERT_TRUE(assembler.assembleSource(".org start\nstart: LDA #1\n", "l.s"));
    EXPECT_EQ(assembler.generateListing(),
              "       0000          .org start\n"
              "  0000               start: LDA #1\n");
}

// A table moved into the next region whole is listed there with its label, after the origin
// the auto-spill put in front of it, as the symbols have it.
TEST(Listing, ATableMovedIntoTheNextRegionIsListedThereWithItsLabel) {
    QAAssembler assembler;
    ASSERT_TRUE(assembler.assembleSource(".code_regions $2000-$203F, $3000-$30FF\n.org $2030\nRTS\n"
                                         "table:\n.byte 1,2,3,4,5,6,7,8\n.byte 9,10,11,12,13,14,15,16\n",
                                         "l.s"));
    EXPECT_EQ(assembler.generateListing(),
              "                     .code_regions $2000-$203F, $3000-$30FF\n"
              "       2030          .org $2030\n"
              "  2030               RTS\n"
              "       3000              .org $3000 ; auto-spill\n"
              "                     table:\n"
              "  3000               .byte 1,2,3,4,5,6,7,8\n"
              "  3008               .byte 9,10,11,12,13,14,15,16\n");
}

}  // namespace
