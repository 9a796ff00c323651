#include "frontend/Token.h"

#include "common/Format.h"

std::string QZTokenTypeName(QZTokenKind kind) {
    switch (kind) {
#define QZ_TOKEN_NAME_CASE(name, number, text, keyword) \
    case QZTokenKind::name: return text;
        QZ_TOKEN_KINDS(QZ_TOKEN_NAME_CASE)
#undef QZ_TOKEN_NAME_CASE
    }
    return "<unknown>";
}

const std::optional<QZFloatImage>& QZTokenFloatSlot::none() {
    static const std::optional<QZFloatImage> kNone;
    return kNone;
}

bool QZToken::isTypeKeyword() const {
    const auto n = static_cast<int64_t>(type_);
    return (n >= static_cast<int64_t>(QZTokenKind::I8) &&
            n <= static_cast<int64_t>(QZTokenKind::String)) ||
           type_ == QZTokenKind::Double || type_ == QZTokenKind::Auto;
}

bool QZToken::isAssignmentOperator() const {
    const auto n = static_cast<int64_t>(type_);
    return n >= static_cast<int64_t>(QZTokenKind::Assign) &&
           n <= static_cast<int64_t>(QZTokenKind::RotateRightAssign);
}

std::string QZToken::description() const {
    return QZFormat("QZToken(%@, '%@', %@)", QZTokenTypeName(type_), value_,
                    location_.description());
}
