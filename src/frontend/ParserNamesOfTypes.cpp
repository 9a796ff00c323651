// Variables named as a type. Inside brackets a type's name is read as the type, so a variable
// that takes one would be cast with in silence (`(T) - 1` a cast of -1, `(T)%10` a binary
// number) or break the statement it begins (`T = T + 1;` reads as a declaration). Such a name is
// refused where the variable is declared, naming the type it hides.
#include "common/Format.h"
#include "frontend/EnumType.h"
#include "frontend/Parser.h"
#include "frontend/StructType.h"

#include <string_view>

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

void QZParser::refuseNameOfAType(const QZToken& name, const char* what, bool ownsNextBlock) {
    if (name.type() != QZTokenKind::Identifier) return;
    if (std::string_view(what) == "field") {
        classFieldNames_.insert(name.value());
    } else if (nameDepth() > 0 || ownsNextBlock) {
        // (A variable outside every block is a global, kept with its type.)
        namesInReach_.push_back({name.value(), what, nameDepth() + (ownsNextBlock ? 1 : 0)});
    }
    if (!isTypeName(name)) return;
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

void QZParser::forgetNamesOutOfReach() {
    while (!namesInReach_.empty() && namesInReach_.back().depth > nameDepth()) namesInReach_.pop_back();
    typeTable_->endBlocksDeeperThan(nameDepth());
}

void QZParser::refuseTypedefOfAVariable(const QZToken& alias) {
    // A variable declared before the typedef in its own block (a parameter or a loop's counter
    // belongs to the block after it) would read as the type in brackets from there on, and so,
    // for a typedef of the file, would a global or a class's field. A typedef in a block only
    // hides the variables of the blocks around it and of the file until its block ends, as in C.
    const std::string& name = alias.value();
    const uint64_t ownBlock = nameDepth();
    const char* what = nullptr;
    for (auto it = namesInReach_.rbegin(); !what && it != namesInReach_.rend() && it->depth >= ownBlock; ++it)
        if (it->name == name) what = std::string_view(it->what) == "parameter" ? "a parameter" : "a local variable";
    if (!what && ownBlock == 0 && classFieldNames_.count(name)) what = "a class field";
    if (!what && ownBlock == 0 && globalTypes_.count(name)) what = "a global variable";
    if (!what) return;
    error(QZFormat("'%@' is the name of %@: a typedef may not take it, since in brackets '(%@)' would read as the "
                   "type; give the type another name",
                   name, what, name),
          alias.location());
}
