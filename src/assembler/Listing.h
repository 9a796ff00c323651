// The listing: one line per parsed line (after macro expansion, includes and the rewrites),
// with the running address in front of ".org", instruction and data lines; the source text
// starts in column 22 on every line. Only ".org" moves the address; no bytes are listed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What the listing reads of a parsed line.
struct QAListingLine {
    int64_t type = 0;  // QAParsedLineType
    std::string rawText;
    std::string operand;
    uint64_t byteSize = 0;
};

class QAListing {
public:
    // `evaluate` gives the value of an ".org" operand.
    static std::string generate(const std::vector<QAListingLine>& lines,
                                const std::function<int64_t(const std::string&)>& evaluate);
};
