// QZTypeTable: the name-to-type table of one compilation, and the owner of the program's struct
// types: every struct ever registered stays alive as long as the table, even once its name is
// registered again, because pointer and function types refer to it without owning it. It starts with the primitive types,
// "string" (the u8 type itself) and a class type "Object" of its own; the parser adds the
// program's struct, enum, class, protocol and typedef names as it meets them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "frontend/Type.h"

class QZTypeTable {
public:
    QZTypeTable();

    // Stores the type under the name, replacing any earlier entry.
    void registerType(QZTypePtr type, const std::string& name);
    // The type registered under the name, or nullptr.
    QZTypePtr typeForName(const std::string& name) const;
    bool isTypeName(const std::string& name) const;
    // The same lookup as typeForName, used for the type keywords.
    QZTypePtr scalarTypeForKeyword(const std::string& keyword) const { return typeForName(keyword); }

private:
    std::map<std::string, QZTypePtr> table_;
    std::vector<QZTypePtr> ownedStructs_;
};
