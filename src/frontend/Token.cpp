/*
 * Derives token names, permanent text records and kind tests from the token table. Records are
 * looked up by kind number, and the range tests compare those numbers, so renumbering a kind can
 * change their answers.
 */
#include "frontend/Token.h"

#include <array>

#include "common/Format.h"

std::string QZTokenTypeName(QZTokenKind kind) {
    switch (kind) {
#define QZ_TOKEN_NAME_CASE(name, number, text, keyword) \
    case QZTokenKind::name: return text;
        QZ_TOKEN_KINDS(QZ_TOKEN_NAME_CASE)
#undef QZ_TOKEN_NAME_CASE
    }
    // Reached only by a number cast to the enumeration without being in the table.
    return "<unknown>";
}

bool QZTokenEndsOperand(QZTokenKind kind) {
    switch (kind) {
        case QZTokenKind::Identifier:
        case QZTokenKind::IntegerLiteral:
        case QZTokenKind::FloatLiteral:
        case QZTokenKind::CharLiteral:
        case QZTokenKind::RParen:
        case QZTokenKind::DoubleRParen:
        case QZTokenKind::RBracket:
        // Only a postfix `++` or `--` stands where an operator may follow: no number is stepped.
        case QZTokenKind::PlusPlus:
        case QZTokenKind::MinusMinus:
            return true;
        default:
            return false;
    }
}

namespace qz::token {

const TextRecord* fixedSpelling(QZTokenKind kind) {
    // Made once, never freed: one record per keyword and punctuation kind.
    static const auto* const sRecords = [] {
        // The index is the kind number, 0 to 106, so a kind numbered 107 needs a larger array.
        // Slots start null and stay so for kinds whose text varies, such as identifiers.
        auto* records = new std::array<const TextRecord*, 107>{};
// Punctuation runs from 38 to 94; DotDot, at 104, lies outside that run and is tested by itself.
#define QZ_FIXED_SPELLING(name, number, text, keyword)                                      \
    if (keyword || (number >= static_cast<int64_t>(QZTokenKind::Plus) &&                    \
                    number <= static_cast<int64_t>(QZTokenKind::Ellipsis)) ||               \
        number == static_cast<int64_t>(QZTokenKind::DotDot))                                \
        (*records)[number] = new TextRecord(QZTokenKind::name, text, 0, std::nullopt, true);
        QZ_TOKEN_KINDS(QZ_FIXED_SPELLING)
#undef QZ_FIXED_SPELLING
        return records;
    }();
    const auto n = static_cast<int64_t>(kind);
    return n >= 0 && n < static_cast<int64_t>(sRecords->size()) ? (*sRecords)[n] : nullptr;
}

}  // namespace qz::token

const qz::token::TextRecord* QZToken::emptyText() {
    // Permanent, so any number of moved-from tokens can hold and drop it without counting or
    // freeing.
    static const auto* const sEmpty =
        new qz::token::TextRecord(QZTokenKind::EndOfFile, "", 0, std::nullopt, true);
    return sEmpty;
}

bool QZToken::isTypeKeyword() const {
    // Double (100) and Auto (22) fall outside the contiguous run, hence their separate tests.
    const auto n = static_cast<int64_t>(type());
    return (n >= static_cast<int64_t>(QZTokenKind::I8) &&
            n <= static_cast<int64_t>(QZTokenKind::String)) ||
           type() == QZTokenKind::Double || type() == QZTokenKind::Auto;
}

bool QZToken::isAssignmentOperator() const {
    // PlusPlus, at 77, is the first kind past the range, so stepping does not count as assignment.
    const auto n = static_cast<int64_t>(type());
    return n >= static_cast<int64_t>(QZTokenKind::Assign) &&
           n <= static_cast<int64_t>(QZTokenKind::RotateRightAssign);
}

std::string QZToken::description() const {
    return QZFormat("QZToken(%@, '%@', %@)", QZTokenTypeName(type()), value(),
                    location().description());
}
