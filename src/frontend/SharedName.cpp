#include "frontend/SharedName.h"

using qz::token::TextRecord;

QZSharedName::QZSharedName(const QZToken& token) : record_(token.textRecord()) {
    if (record_->floatImage) {
        record_ = new TextRecord(record_->kind, record_->text, record_->intValue);
    } else {
        record_->retain();
    }
}

QZSharedName::QZSharedName(std::string text)
    : record_(text.empty() ? emptyRecord()
                           : new TextRecord(QZTokenKind::Identifier, std::move(text), 0)) {}
