#include "frontend/SharedName.h"

#include <cstddef>

namespace {

using qz::token::TextRecord;

// A token hands out only its text, which is a member of its record: the record starts this far
// before the text. Measured once on a record of our own.
std::ptrdiff_t textOffsetInRecord() {
    static const std::ptrdiff_t sOffset = [] {
        const TextRecord probe(QZTokenKind::Identifier, "", 0, std::nullopt, true);
        return reinterpret_cast<const char*>(&probe.text) - reinterpret_cast<const char*>(&probe);
    }();
    return sOffset;
}

const TextRecord* recordOf(const QZToken& token) {
    return reinterpret_cast<const TextRecord*>(reinterpret_cast<const char*>(&token.value()) -
                                               textOffsetInRecord());
}

}  // namespace

QZSharedName::QZSharedName(const QZToken& token) : record_(recordOf(token)) {
    if (record_->floatImage) {
        record_ = new TextRecord(record_->kind, record_->text, record_->intValue);
    } else {
        record_->retain();
    }
}

QZSharedName::QZSharedName(std::string text)
    : record_(text.empty() ? emptyRecord()
                           : new TextRecord(QZTokenKind::Identifier, std::move(text), 0)) {}
