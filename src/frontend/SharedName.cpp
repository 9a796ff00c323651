#include "frontend/SharedName.h"

using qz::token::TextRecord;

QZSharedName::QZSharedName(const QZToken& token) : record_(qz::token::share(token.textRecord())) {}

QZSharedName::QZSharedName(std::string text)
    : record_(text.empty() ? emptyRecord()
                           : new TextRecord(QZTokenKind::Identifier, std::move(text), 0)) {}
