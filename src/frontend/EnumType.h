// QZEnumType: a named enumeration whose underlying integer type is the smallest that holds all
// member values (u8 when there are none). An enum counts as an integer, signed exactly when its
// underlying type is (a member is negative): a variable of it then widens and compares as that
// signed integer, as its members' constants do. A forward-declared enum is filled later through
// replaceMembers.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "frontend/Type.h"

class QZEnumType : public QZType {
public:
    // Every object of this class carries this kind.
    static constexpr QZTypeKind kKind = QZTypeKind::Enum;
    using Members = std::map<std::string, int64_t>;

    QZEnumType(std::string name, Members members);

    static std::shared_ptr<QZEnumType> enumNamed(std::string name, Members members);

    const std::string& enumName() const { return enumName_; }
    const Members& members() const { return members_; }
    const QZTypePtr& underlyingType() const { return underlyingType_; }
    void replaceMembers(Members members);
    std::optional<int64_t> valueForMember(const std::string& name) const;

    uint64_t byteWidth() const override { return underlyingType_->byteWidth(); }
    bool isInteger() const override { return true; }
    bool isSigned() const override { return underlyingType_->isSigned(); }

private:
    std::string enumName_;
    Members members_;
    QZTypePtr underlyingType_;
};
