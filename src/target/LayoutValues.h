// Value readers of the layout format. Each reads one trimmed value in one syntax and says whether
// it could be read. Unreadable values are ignored by the reader (the field keeps its value); a
// value that is readable but does not fit its field — an address above 16 bits, a mask above
// 8 bits, a negative decimal — is reported as TooWide so that the reader can refuse the layout
// instead of silently keeping the low bits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "target/MemoryModel.h"

namespace qzlayout {

enum class ReadStatus { Ok, Unreadable, TooWide };

template <class T>
struct Read {
    ReadStatus status = ReadStatus::Unreadable;
    T value{};
    std::string problem;  // for TooWide: "wider than 16 bits", "negative", ...

    bool ok() const { return status == ReadStatus::Ok; }
    bool tooWide() const { return status == ReadStatus::TooWide; }
};

// "$" and hexadecimal digits, or a decimal integer with an optional sign, consumed whole; the
// value must fit in `bits` bits.
Read<uint16_t> parseHexOrDecimal(std::string_view text, unsigned bits = 16);
// The first "$hex - $hex" anywhere in the text (white space allowed around the "-"); decimal
// numbers never form a range.
Read<QZAddressRange> parseRange(std::string_view text);
// Comma-separated ranges; pieces that are not ranges are dropped. TooWide when any piece is.
Read<QZRangeList> parseRangeList(std::string_view text);
// "address" (mask $FF) or "address:mask".
Read<QZBankRegister> parseRegisterSpec(std::string_view text);
// Comma-separated register specs; unreadable pieces are dropped.
Read<QZRegisterList> parseRegisterSpecList(std::string_view text);
// "$" and hexadecimal digits, or decimal digits; unsigned 64 bits without overflow.
Read<uint64_t> parseLongLongAddr(std::string_view text);

// A bank or a bank range: "N", or "N-M" split at the first "-". For a range, `isRange` is set
// when both numbers could be read.
struct BankSpec {
    bool isRange = false;
    uint16_t first = 0;
    uint16_t last = 0;
};
Read<BankSpec> parseBankSpec(std::string_view text);

}  // namespace qzlayout
