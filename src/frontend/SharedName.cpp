#include "frontend/SharedName.h"

#include <array>

using qz::token::TextRecord;

QZSharedName::QZSharedName(const QZToken& token) : record_(qz::token::share(token.textRecord())) {}

QZSharedName QZSharedName::number(int64_t value) {
    // The compiler makes many small numbers (a loop's step, each byte of a string): their records
    // are made once, never counted nor freed, and shared by all.
    static const std::array<const TextRecord*, 256> sBytes = [] {
        std::array<const TextRecord*, 256> records{};
        for (int64_t n = 0; n < 256; ++n)
            records[n] = new TextRecord(QZTokenKind::IntegerLiteral, std::to_string(n), n, std::nullopt, true);
        return records;
    }();
    if (value >= 0 && value < 256) return QZSharedName(sBytes[value]);
    return QZSharedName(new TextRecord(QZTokenKind::IntegerLiteral, std::to_string(value), value));
}

QZSharedName::QZSharedName(std::string text)
    : record_(text.empty() ? emptyRecord()
                           : new TextRecord(QZTokenKind::Identifier, std::move(text), 0)) {}
