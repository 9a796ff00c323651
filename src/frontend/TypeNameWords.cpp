/*
 * Builds the message for a type name used as a value from two independent parts: what the name
 * stands for, and how to get a value from it. Both parts read the type's kind and the protocol
 * flag, and without a type only a short form is given.
 */
#include "frontend/TypeNameWords.h"

#include "common/Format.h"
#include "frontend/EnumType.h"

namespace {

// The member a reader meets first: the lowest value, the first name on a tie.
std::string exampleMember(const QZEnumType& type) {
    std::string best;
    int64_t lowest = 0;
    for (const auto& [member, value] : type.members()) {
        // An empty `best` marks the first member, whose value is taken whatever it is. Members A =
        // 3, B = 1, C = 1 give B, since C is not lower.
        if (best.empty() || value < lowest) {
            best = member;
            lowest = value;
        }
    }
    return best;
}

std::string whatItNames(const std::string& name, const QZTypePtr& type, bool isProtocol) {
    // A name registered under another type's name is a typedef of it.
    if (type->displayName() != name) return QZFormat("a type (a typedef of '%@')", type->displayName());
    if (isProtocol) return "a protocol";
    switch (type->kind()) {
        case QZTypeKind::Enum: return "an enum";
        case QZTypeKind::Struct: return "a struct";
        case QZTypeKind::Class: return "a class";
        default: return "a type";
    }
}

std::string howToHaveAValue(const std::string& name, const QZTypePtr& type, bool isProtocol) {
    // Comes before the class test, so that a protocol whose type has kind Class is not given the
    // advice to use 'new'.
    if (isProtocol) return "its values are objects of the classes that conform to it";
    if (type->kind() == QZTypeKind::Class) return QZFormat("make an object of it with 'new %@(...)'", name);
    auto enumType = type->kind() == QZTypeKind::Enum ? std::dynamic_pointer_cast<QZEnumType>(type) : nullptr;
    if (enumType && !enumType->members().empty()) {
        return QZFormat("write one of its members alone ('%@'), or sizeof(%@) for its size", exampleMember(*enumType),
                        name);
    }
    return QZFormat("declare a variable of it, or write sizeof(%@) for its size", name);
}

}  // namespace

std::string QZTypeNameAsValueMessage(const std::string& name, const QZTypePtr& type, bool isProtocol) {
    if (!type) return QZFormat("'%@' is the name of a type, not a value", name);
    return QZFormat("'%@' is the name of %@, not a value: %@", name, whatItNames(name, type, isProtocol),
                    howToHaveAValue(name, type, isProtocol));
}
