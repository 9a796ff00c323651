// The value syntaxes of layout files. The range syntax is the pattern
//     \$([0-9A-Fa-f]+)\s*-\s*\$([0-9A-Fa-f]+)
// searched anywhere in the value; the hand-written scan below finds exactly its first match (a
// shorter hexadecimal run can never be followed by white space or "-", so the maximal run is the
// only candidate at each "$").
#include "target/LayoutValues.h"

#include "common/Format.h"
#include "target/TextScan.h"

using namespace qztarget;

namespace qzlayout {

namespace {

std::string widthProblem(unsigned bits) { return QZFormat("wider than %u bits", bits); }

template <class T>
Read<T> unreadable() {
    // A default-constructed Read already has the status Unreadable and an empty problem.
    return Read<T>{};
}
template <class T>
Read<T> tooWide(std::string problem) {
    Read<T> read;
    read.status = ReadStatus::TooWide;
    read.problem = std::move(problem);
    return read;
}
template <class T>
Read<T> ok(T value) {
    Read<T> read;
    read.status = ReadStatus::Ok;
    read.value = std::move(value);
    return read;
}

// Value of a run of hexadecimal digits, capped just above the limit so long runs cannot overflow.
uint64_t hexValueCapped(std::string_view digits, uint64_t limit) {
    uint64_t value = 0;
    for (char c : digits) {
        value = value * 16 + hexDigitValue(c);
        // Checked after each digit, so value is at most the limit before the next multiplication.
        // For $12345 and limit $FFFF the value passes $1234, reaches $12345 and comes back as
        // $10000. Leading zeros do no harm, since the value is capped and not the number of
        // digits.
        if (value > limit) return limit + 1;
    }
    return value;
}

// `from` may equal the text's size, as it does after a trailing "$"; the result is then 0.
size_t hexRunLength(std::string_view text, size_t from) {
    size_t end = from;
    while (end < text.size() && isHexDigit(text[end])) ++end;
    return end - from;
}

}  // namespace

Read<uint16_t> parseHexOrDecimal(std::string_view text, unsigned bits) {
    text = trim(text);
    // For 8 bits this is 255, for 16 bits 65535. `bits` must not exceed 16, because the result is
    // returned as uint16_t.
    const uint64_t limit = (uint64_t{1} << bits) - 1;
    if (!text.empty() && text.front() == '$') {
        std::string_view digits = text.substr(1);
        // The run must reach the end of the text, so "$" alone and "$12G" are unreadable, not
        // shortened to the part that fits.
        if (digits.empty() || hexRunLength(digits, 0) != digits.size()) return unreadable<uint16_t>();
        uint64_t value = hexValueCapped(digits, limit);
        if (value > limit) return tooWide<uint16_t>(widthProblem(bits));
        return ok(uint16_t(value));
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        // After a sign only decimal digits are accepted, so "-$10" is unreadable.
        text.remove_prefix(1);
    }
    if (text.empty()) return unreadable<uint16_t>();
    uint64_t value = 0;
    for (char c : text) {
        if (!isDecimalDigit(c)) return unreadable<uint16_t>();
        // Past the limit the value stops growing, which rules out overflow, but the loop goes on
        // checking characters: "99999x" is unreadable, not too wide.
        if (value <= limit) value = value * 10 + unsigned(c - '0');
    }
    // "-0" is accepted as 0. The sign is judged before the width, so "-70000" is reported as
    // negative.
    if (negative && value != 0) return tooWide<uint16_t>("negative");
    if (value > limit) return tooWide<uint16_t>(widthProblem(bits));
    return ok(uint16_t(value));
}

Read<QZAddressRange> parseRange(std::string_view text) {
    // A "$" that does not begin a range is skipped and the search resumes at the next one: "$10
    // $20-$30" yields $20-$30.
    for (size_t at = text.find('$'); at != std::string_view::npos; at = text.find('$', at + 1)) {
        size_t firstLength = hexRunLength(text, at + 1);
        if (firstLength == 0) continue;
        size_t cursor = at + 1 + firstLength;
        while (cursor < text.size() && isSpace(text[cursor])) ++cursor;
        if (cursor >= text.size() || text[cursor] != '-') continue;
        ++cursor;
        while (cursor < text.size() && isSpace(text[cursor])) ++cursor;
        if (cursor >= text.size() || text[cursor] != '$') continue;
        size_t secondLength = hexRunLength(text, cursor + 1);
        if (secondLength == 0) continue;
        uint64_t start = hexValueCapped(text.substr(at + 1, firstLength), 0xFFFF);
        uint64_t end = hexValueCapped(text.substr(cursor + 1, secondLength), 0xFFFF);
        // A first match that is too wide ends the search, even if a fitting range follows it.
        if (start > 0xFFFF || end > 0xFFFF) return tooWide<QZAddressRange>(widthProblem(16));
        return ok(QZAddressRange{uint16_t(start), uint16_t(end)});
    }
    return unreadable<QZAddressRange>();
}

Read<QZRangeList> parseRangeList(std::string_view text) {
    QZRangeList ranges;
    for (std::string_view piece : split(text, ',')) {
        auto range = parseRange(piece);
        // One range that is too wide discards those already collected, so the caller never gets a
        // partial list.
        if (range.tooWide()) return tooWide<QZRangeList>(range.problem);
        if (range.ok()) ranges.push_back(range.value);
    }
    // Ok even when no piece was a range; callers then receive an empty list, unlike parseRange,
    // which reports Unreadable.
    return ok(std::move(ranges));
}

Read<QZBankRegister> parseRegisterSpec(std::string_view text) {
    auto parts = split(trim(text), ':');
    if (parts.size() > 2) return unreadable<QZBankRegister>();
    auto address = parseHexOrDecimal(parts[0], 16);
    if (address.tooWide()) return tooWide<QZBankRegister>(address.problem);
    uint8_t mask = 0xFF;
    if (parts.size() == 2) {
        auto maskRead = parseHexOrDecimal(parts[1], 8);
        // Judged before an unreadable address is, so "x:$1FF" is reported as a mask wider than 8
        // bits instead of being ignored.
        if (maskRead.tooWide()) return tooWide<QZBankRegister>("a mask " + maskRead.problem);
        if (!maskRead.ok()) return unreadable<QZBankRegister>();
        mask = uint8_t(maskRead.value);
    }
    if (!address.ok()) return unreadable<QZBankRegister>();
    return ok(QZBankRegister{address.value, mask});
}

Read<QZRegisterList> parseRegisterSpecList(std::string_view text) {
    QZRegisterList registers;
    for (std::string_view piece : split(text, ',')) {
        auto spec = parseRegisterSpec(piece);
        if (spec.tooWide()) return tooWide<QZRegisterList>(spec.problem);
        if (spec.ok()) registers.push_back(spec.value);
    }
    return ok(std::move(registers));
}

Read<uint64_t> parseLongLongAddr(std::string_view text) {
    text = trim(text);
    unsigned base = 10;
    if (!text.empty() && text.front() == '$') {
        base = 16;
        text.remove_prefix(1);
    }
    if (text.empty()) return unreadable<uint64_t>();
    uint64_t value = 0;
    for (char c : text) {
        bool digit = base == 16 ? isHexDigit(c) : isDecimalDigit(c);
        if (!digit) return unreadable<uint64_t>();
        // Serves both bases, since the characters 0 to 9 have the same value in each.
        uint64_t d = hexDigitValue(c);
        // Tested before multiplying, because unsigned arithmetic would wrap silently. After
        // 1844674407370955161 in base 10 a final 5 gives exactly UINT64_MAX and passes, while a
        // final 6 is refused.
        if (value > (UINT64_MAX - d) / base) return unreadable<uint64_t>();  // overflow
        value = value * base + d;
    }
    return ok(value);
}

Read<BankSpec> parseBankSpec(std::string_view text) {
    text = trim(text);
    // A leading "-" also counts as the separator, so "-3" has an empty first half and is
    // unreadable, not negative.
    size_t dash = text.find('-');
    if (dash == std::string_view::npos) {
        auto number = parseHexOrDecimal(text, 16);
        if (number.tooWide()) return tooWide<BankSpec>(number.problem);
        if (!number.ok()) return unreadable<BankSpec>();
        return ok(BankSpec{false, number.value, number.value});
    }
    // Each half is trimmed and may be decimal or hexadecimal, so "2 - $5" is a bank range although
    // parseRange would not accept it.
    auto first = parseHexOrDecimal(text.substr(0, dash), 16);
    auto last = parseHexOrDecimal(text.substr(dash + 1), 16);
    // Width problems are returned before unreadable halves are considered: "70000-x" is reported,
    // "7-x" is ignored.
    if (first.tooWide()) return tooWide<BankSpec>(first.problem);
    if (last.tooWide()) return tooWide<BankSpec>(last.problem);
    if (!first.ok() || !last.ok()) return unreadable<BankSpec>();
    return ok(BankSpec{true, first.value, last.value});
}

}  // namespace qzlayout
