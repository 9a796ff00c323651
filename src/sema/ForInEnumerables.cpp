// The object a for-in walks: its class (or an ancestor) defines enumLength and enumAt, and the
// loop calls them with the types they declare. The loop's counter is two bytes wide, so the count
// is one or two bytes and the index is at least as wide as the count: a one-byte index under a
// two-byte count would wrap before the loop ends.
#include <set>

#include "common/Format.h"
#include "sema/SemanticAnalyzer.h"

namespace {

bool isCountType(const QZTypePtr& type) {
    return type && (type->kind() == QZTypeKind::U8 || type->kind() == QZTypeKind::U16);
}

}  // namespace

std::optional<std::string> QZSemanticAnalyzer::enumerableClassProblem(const std::string& className,
                                                                       const std::string& collectionType) const {
    // The first of each name from the class upwards: the one the loop calls. Through a protocol
    // pointer the protocol's own two methods are called, as a call through it would be.
    QZNodeRef<QZMethodDeclNode> length, at;
    auto take = [&](const QZMethodDeclList& methods) {
        for (const auto& method : methods) {
            if (!method) continue;
            if (!length && method->methodName() == "enumLength") length = method;
            if (!at && method->methodName() == "enumAt") at = method;
        }
    };
    std::set<std::string> seen;
    for (auto cls = classNamed(className); cls && seen.insert(cls->className()).second;
         cls = cls->parentName() ? classNamed(*cls->parentName()) : nullptr) {
        take(cls->methods());
    }
    if (auto protocol = protocolsByName_.find(className); protocol != protocolsByName_.end() && protocol->second)
        take(protocol->second->methods());
    if (!length || !at) {
        if (protocolsByName_.count(className))
            return QZFormat("a for-in over a '%@' needs the protocol to declare enumLength and enumAt (the "
                            "Enumerable protocol)",
                            collectionType);
        return QZFormat("a for-in over a '%@' needs the class to define enumLength and enumAt (the Enumerable protocol)",
                        collectionType);
    }
    const QZTypePtr count = length->returnTypes().size() == 1 ? length->returnTypes()[0] : nullptr;
    const QZTypePtr index = at->parameters().size() == 1 ? at->parameters()[0]->paramType() : nullptr;
    const bool fits = length->parameters().empty() && isCountType(count) && isCountType(index) &&
                      at->returnTypes().size() == 1 && index->byteWidth() >= count->byteWidth();
    if (fits) return std::nullopt;
    return QZFormat("a for-in over a '%@' calls 'u8 enumLength()' or 'u16 enumLength()' and 'enumAt(u8 i)' or "
                    "'enumAt(u16 i)' returning one element, with an index no narrower than the count",
                    collectionType);
}
