// QZTypeTable: the name-to-type table of one compilation, and the owner of the program's struct
// types: every struct ever registered stays alive as long as the table, even once its name is
// registered again, because pointer and function types refer to it without owning it. It starts with the primitive types,
// "string" (the u8 type itself) and a class type "Object" of its own; the parser adds the
// program's struct, enum, class, protocol and typedef names as it meets them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "frontend/Type.h"

class QZTypeTable {
public:
    QZTypeTable();

    // Stores the type under the name, replacing any earlier entry.
    void registerType(QZTypePtr type, const std::string& name);
    // A typedef declared in a block, `depth` blocks deep: the name holds the type until that
    // block ends, then what it held before (or nothing), as in C. The parser and then the
    // analysis each walk the blocks and end them in turn.
    void registerTypeInBlock(QZTypePtr type, const std::string& name, uint64_t depth);
    // Ends the typedefs of the blocks deeper than `depth`: their names hold their outer meaning again.
    void endBlocksDeeperThan(uint64_t depth);
    // Whether the name is a typedef of a block still open, which hides any variable of an outer
    // block or the file while it is in reach.
    bool isTypeOfAnOpenBlock(const std::string& name) const;
    // The type registered under the name, or nullptr.
    QZTypePtr typeForName(const std::string& name) const;
    bool isTypeName(const std::string& name) const;
    // The same lookup as typeForName, used for the type keywords.
    QZTypePtr scalarTypeForKeyword(const std::string& keyword) const { return typeForName(keyword); }

private:
    std::map<std::string, QZTypePtr> table_;
    // The typedefs of the open blocks, innermost last, each with what its name held before.
    struct BlockType {
        std::string name;
        QZTypePtr outer;
        uint64_t depth;
    };
    std::vector<BlockType> blockTypes_;
    std::vector<QZTypePtr> ownedStructs_;
};
