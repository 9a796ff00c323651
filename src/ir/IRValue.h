// QZIRDefSite and QZIRValue: an SSA value and the place that defines it.
//
// A def site sees its block weakly; when the block is gone (or there never was one, as for
// parameters and pinned locals) the value counts as a parameter.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ir/IRAllocation.h"
#include "ir/IRType.h"

class QZIRBlock;

class QZIRDefSite {
public:
    QZIRDefSite(const std::shared_ptr<QZIRBlock>& block, uint64_t insnIndex)
        : block_(block), insnIndex_(insnIndex) {}
    static std::shared_ptr<QZIRDefSite> initWithBlock(const std::shared_ptr<QZIRBlock>& block,
                                                      uint64_t insnIndex) {
        return QZIRMakeShared<QZIRDefSite>(block, insnIndex);
    }
    // A new site without block, for parameters and the values of pinned locals.
    static std::shared_ptr<QZIRDefSite> parameterDef() { return QZIRMakeShared<QZIRDefSite>(nullptr, 0); }

    std::shared_ptr<QZIRBlock> block() const { return block_.lock(); }
    uint64_t insnIndex() const { return insnIndex_; }
    bool isParameter() const { return block_.expired(); }

private:
    std::weak_ptr<QZIRBlock> block_;
    uint64_t insnIndex_;
};

using QZIRDefSitePtr = std::shared_ptr<QZIRDefSite>;

class QZIRValue {
public:
    QZIRValue(uint32_t valueId, QZIRType type, QZIRDefSitePtr defSite);
    static std::shared_ptr<QZIRValue> initWithValueId(uint32_t valueId, QZIRType type, QZIRDefSitePtr defSite) {
        return QZIRMakeShared<QZIRValue>(valueId, std::move(type), std::move(defSite));
    }

    uint32_t valueId() const { return valueId_; }
    const QZIRType& type() const { return type_; }
    const QZIRDefSitePtr& defSite() const { return defSite_; }

    // Debug text "%<id>:<kind>", not part of the IR text format.
    std::string description() const;

private:
    uint32_t valueId_;
    QZIRType type_;
    QZIRDefSitePtr defSite_;
};

using QZIRValuePtr = std::shared_ptr<QZIRValue>;
