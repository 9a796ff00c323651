/*
 * Makes one pass over the lines with a 16-bit address that starts at 0, formatting each line by
 * its type.
 */
#include "assembler/Listing.h"

#include "common/Format.h"

namespace {

// QAParsedLineType values the listing distinguishes.
constexpr int64_t kInstruction = 2, kOrg = 3, kByte = 4, kWord = 5, kLong = 6, kString = 7, kSpace = 17;

}  // namespace

std::string QAListing::generate(const std::vector<QAListingLine>& lines,
                                const std::function<int64_t(const std::string&)>& evaluate) {
    std::string listing;
    uint16_t address = 0;
    for (const QAListingLine& line : lines) {
        switch (line.type) {
            case kOrg:
                // QAAssembler::generateListing passes the address pass 1 chose as the operand
                // where there is one, so this agrees with the placed bytes.
                address = uint16_t(evaluate(line.operand));
                listing += QZFormat("       %04X          %@\n", address, line.rawText);
                break;
            case kInstruction:
            case kByte:
            case kWord:
            case kLong:
            case kString:
            case kSpace:
                listing += QZFormat("  %04X               %@\n", address, line.rawText);
                // Advancing after printing shows the line's first byte; the sum wraps, so two
                // bytes at $FFFF lead to $0001.
                address = uint16_t(address + line.byteSize);
                break;
            default:
                // Labels, assignments and the like get 21 blanks, as wide as the address columns
                // above.
                listing += QZFormat("                     %@\n", line.rawText);
                break;
        }
    }
    return listing;
}
