// Variables named as a type. Inside brackets a type's name is read as the type, so a variable
// that takes one would be cast with in silence (`(T) - 1` a cast of -1, `(T)%10` a binary
// number) or break the statement it begins (`T = T + 1;` reads as a declaration). Such a name is
// refused where the variable is declared, naming the type it hides.
#include "common/Format.h"
#include "frontend/EnumType.h"
#include "frontend/Parser.h"
#include "frontend/StructType.h"

std::string QZParser::typeNameDescription(const std::string& name) const {
    QZTypePtr type = typeTable_->typeForName(name);
    if (!type) return "a type";
    // A type declared under its own name is a struct, an enum, a class or a protocol; any other
    // name is a typedef of the type it names.
    if (type->displayName() != name) return QZFormat("a typedef of '%@'", type->displayName());
    if (std::dynamic_pointer_cast<QZStructType>(type)) return "a struct";
    if (std::dynamic_pointer_cast<QZEnumType>(type)) return "an enum";
    if (type->kind() == QZTypeKind::Class) return protocolNames_.count(name) ? "a protocol" : "a class";
    return "a type";
}

void QZParser::refuseNameOfAType(const QZToken& name, const char* what) {
    if (name.type() != QZTokenKind::Identifier || !isTypeName(name)) return;
    // Only where a declaration of a variable goes on after its name: `void Counter::inc()` and
    // `void Counter.bump()` are a method written outside its class, which is reported as such.
    switch (currentToken().type()) {
        case QZTokenKind::Assign:
        case QZTokenKind::Semicolon:
        case QZTokenKind::Comma:
        case QZTokenKind::LBracket:
        case QZTokenKind::LParen:
        case QZTokenKind::DoubleLParen:
        case QZTokenKind::RParen:
        case QZTokenKind::DoubleRParen:
        case QZTokenKind::In: break;
        default: return;
    }
    error(QZFormat("'%@' is the name of a type (%@): a %@ may not take it, since in brackets '(%@)' reads as the "
                   "type; give the %@ another name",
                   name.value(), typeNameDescription(name.value()), what, name.value(), what),
          name.location());
}

void QZParser::refuseTypedefOfAGlobal(const QZToken& alias) {
    // A global declared before the typedef is reached after it too, where its name in brackets
    // would now read as the type.
    if (!globalTypes_.count(alias.value())) return;
    error(QZFormat("'%@' is the name of a global variable: a typedef may not take it, since in brackets '(%@)' would "
                   "read as the type; give the type another name",
                   alias.value(), alias.value()),
          alias.location());
}
