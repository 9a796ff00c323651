/*
 * Maps names to types and keeps registered structs alive apart from their names. Typedefs in
 * blocks go through the same map, with the displaced meaning saved on a stack that is unwound as
 * blocks end.
 */
#include "frontend/TypeTable.h"

#include "common/AssertionFailure.h"

QZTypeTable::QZTypeTable() {
    registerType(QZType::i8Type(), "i8");
    registerType(QZType::u8Type(), "u8");
    registerType(QZType::i16Type(), "i16");
    registerType(QZType::u16Type(), "u16");
    registerType(QZType::i32Type(), "i32");
    registerType(QZType::u32Type(), "u32");
    registerType(QZType::boolType(), "bool");
    registerType(QZType::floatType(), "float");
    registerType(QZType::doubleType(), "double");
    registerType(QZType::voidType(), "void");
    registerType(QZType::pointerType(), "pointer");
    registerType(QZType::autoType(), "auto");
    registerType(QZType::u8Type(), "string");
    registerType(std::make_shared<QZType>(QZTypeKind::Class, "Object"), "Object");
}

void QZTypeTable::registerType(QZTypePtr type, const std::string& name) {
    QZ_REQUIRE(type);
    // The mark makes later links to the struct weak, so a strong reference has to be kept here
    // with it. A struct already marked is not added again.
    if (type->kind() == QZTypeKind::Struct && !type->isOwnedByTypeTable()) {
        type->markOwnedByTypeTable();
        ownedStructs_.push_back(type);
    }
    table_[name] = std::move(type);
}

void QZTypeTable::registerTypeInBlock(QZTypePtr type, const std::string& name, uint64_t depth) {
    // The old meaning must be read before registerType() replaces it; null records that the name
    // was free.
    blockTypes_.push_back({name, typeForName(name), depth});
    registerType(std::move(type), name);
}

void QZTypeTable::endBlocksDeeperThan(uint64_t depth) {
    // Stops at the first entry that is not deeper, so entries must be added in order of depth. If
    // T is u8 outside, i16 at depth 1 and i32 at depth 2, ending blocks deeper than 1 restores
    // i16, and deeper than 0 restores u8.
    while (!blockTypes_.empty() && blockTypes_.back().depth > depth) {
        BlockType& ended = blockTypes_.back();
        if (ended.outer) {
            table_[ended.name] = std::move(ended.outer);
        } else {
            table_.erase(ended.name);
        }
        blockTypes_.pop_back();
    }
}

bool QZTypeTable::isTypeOfAnOpenBlock(const std::string& name) const {
    for (const BlockType& open : blockTypes_)
        if (open.name == name) return true;
    return false;
}

QZTypePtr QZTypeTable::typeForName(const std::string& name) const {
    const auto found = table_.find(name);
    return found == table_.end() ? nullptr : found->second;
}

bool QZTypeTable::isTypeName(const std::string& name) const { return table_.count(name) != 0; }
