// QZIRPinnedLocal, QZIRFrameInfo and QZIRFunction.
//
// A function owns its blocks (the entry block first), its table of SSA values and the counter
// that hands out value ids. Parameters take the ids 0 to n-1 (the memory token last) and the
// values that stand for pinned locals the ids after them. Pinned locals are the address-taken
// locals that live in the frame rather than in SSA values.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ir/IRAllocation.h"
#include "ir/IRBlock.h"
#include "ir/IRSourcePoint.h"
#include "ir/IRType.h"
#include "ir/IRValue.h"

// The stretch of a function's lowering in which a local is in scope, as value ids: every
// instruction lowered from its declaration to the end of its block has a result or memory result
// id in [begin, end). Outside it the local holds nothing a later read may see (each entry to the
// declaration sets it afresh), so locals whose stretches do not overlap may share bytes, and one
// whose stretch holds no call needs no copy per level of a recursion.
struct QZIRLocalScope {
    uint32_t begin = 0;
    uint32_t end = UINT32_MAX;
    bool contains(uint32_t id) const { return begin <= id && id < end; }
    bool overlaps(const QZIRLocalScope& other) const { return begin < other.end && other.begin < end; }
};

class QZIRPinnedLocal {
public:
    QZIRPinnedLocal(const std::string& name, QZIRType type, uint32_t byteOffset, uint32_t valueId);
    static std::shared_ptr<QZIRPinnedLocal> initWithName(const std::string& name, QZIRType type,
                                                         uint32_t byteOffset, uint32_t valueId) {
        return QZIRMakeShared<QZIRPinnedLocal>(name, std::move(type), byteOffset, valueId);
    }

    const std::string& name() const { return name_; }
    const QZIRType& type() const { return type_; }
    uint32_t byteOffset() const { return byteOffset_; }
    uint32_t valueId() const { return valueId_; }
    bool escapesViaPointer() const { return escapesViaPointer_; }
    void setEscapesViaPointer(bool flag) { escapesViaPointer_ = flag; }
    // The declaration of the local, for a backend that cannot give it room (unknown for a
    // parameter, a temporary and IR read from text).
    const QZIRSourcePoint& declaration() const { return declaration_; }
    void setDeclaration(QZIRSourcePoint point) { declaration_ = std::move(point); }
    // Where the local is in scope: none (the whole function) for a parameter, a temporary and IR
    // read from text; to the function's end for a local whose block end the lowering did not see.
    const std::optional<QZIRLocalScope>& scope() const { return scope_; }
    // The declaration is lowered from the value id `id` on (a second lowering widens the scope).
    void noteScopeBegin(uint32_t id) {
        if (!scope_) scope_ = QZIRLocalScope{id, UINT32_MAX};
        else scope_->begin = std::min(scope_->begin, id);
        scopeClosed_ = false;
    }
    // Its block ends before the value id `id`.
    void noteScopeEnd(uint32_t id) {
        if (!scope_) return;
        scope_->end = scopeClosed_ ? std::max(scope_->end, id) : id;
        scopeClosed_ = true;
    }

private:
    std::string name_;
    QZIRType type_;
    uint32_t byteOffset_;
    uint32_t valueId_;
    bool escapesViaPointer_ = false;
    QZIRSourcePoint declaration_;
    std::optional<QZIRLocalScope> scope_;
    bool scopeClosed_ = false;
};

using QZIRPinnedLocalPtr = std::shared_ptr<QZIRPinnedLocal>;

struct QZIRFrameInfo {
    uint32_t pinnedLocalSize = 0;
    uint32_t slotCount = 0;
    std::vector<QZIRPinnedLocalPtr> pinnedLocals;
};

class QZIRFunction {
public:
    QZIRFunction(const std::string& name, QZIRType returnType, std::vector<QZIRType> paramTypes,
                 QZIRBlockPtr entryBlock);
    static std::shared_ptr<QZIRFunction> initWithName(const std::string& name, QZIRType returnType,
                                                      std::vector<QZIRType> paramTypes, QZIRBlockPtr entryBlock) {
        return QZIRMakeShared<QZIRFunction>(name, std::move(returnType), std::move(paramTypes),
                                            std::move(entryBlock));
    }

    const std::string& name() const { return name_; }
    const QZIRType& returnType() const { return returnType_; }
    const std::vector<QZIRType>& paramTypes() const { return paramTypes_; }
    const QZIRBlockPtr& entryBlock() const { return entryBlock_; }

    // Builders append further blocks here in creation order; the entry block stays first.
    std::vector<QZIRBlockPtr>& blocks() { return blocks_; }
    const std::vector<QZIRBlockPtr>& blocks() const { return blocks_; }

    QZIRFrameInfo& frameInfo() { return *frameInfo_; }
    const QZIRFrameInfo& frameInfo() const { return *frameInfo_; }

    // The declaration the function was lowered from (unknown for a function read from IR text).
    const QZIRSourcePoint& declaration() const { return declaration_; }
    void setDeclaration(QZIRSourcePoint point) { declaration_ = std::move(point); }

    uint32_t allocateValueId() { return nextValueId_++; }
    uint32_t nextValueId() const { return nextValueId_; }
    void setNextValueId(uint32_t id) { nextValueId_ = id; }

    void registerValue(const QZIRValuePtr& value);
    QZIRValuePtr valueForId(uint32_t valueId) const {
        if (valueId < valuesById_.size()) return valuesById_[valueId];
        return farValueForId(valueId);
    }
    // The same value without taking a share in it, for passes that only look.
    const QZIRValue* borrowedValueForId(uint32_t valueId) const {
        if (valueId < valuesById_.size()) return valuesById_[valueId].get();
        return farValueForId(valueId).get();
    }
    size_t valueCount() const { return valueCount_; }

private:
    const QZIRValuePtr& farValueForId(uint32_t valueId) const;
    void growValueTable(size_t size);

    std::string name_;
    QZIRType returnType_;
    std::vector<QZIRType> paramTypes_;
    QZIRBlockPtr entryBlock_;
    std::vector<QZIRBlockPtr> blocks_;
    std::shared_ptr<QZIRFrameInfo> frameInfo_;
    QZIRSourcePoint declaration_;
    // The registered values by id: ids are handed out counting up, so a table indexed by id
    // holds nearly all of them. An id far beyond the others is kept in farValues_ until the
    // table grows to reach it.
    std::vector<QZIRValuePtr> valuesById_;
    std::unordered_map<uint32_t, QZIRValuePtr> farValues_;
    size_t valueCount_ = 0;
    uint32_t nextValueId_ = 0;
};

using QZIRFunctionPtr = std::shared_ptr<QZIRFunction>;
