// The types the analysis will give the nodes of a constant expression it has not typed yet (an
// array's size, an enum member while parsing), given by the same typing of operations
// (IntegerOperationTypes.h) and the same rule for wider receivers (IntegerReceivers.h), so that
// the constant folder sees each operator's result as the run time will hold it: `(1 << Shift) ==
// 512` of a member Shift = 9 computes the shift in the u16 of the 512 it is compared with, as in
// a body.
//
// A written number is typed by its value; an enum member by its enum (a member named inside its
// own enum's list has no type yet: it counts as its number, and so does every operator over it);
// a cast by its type; sizeof is a u16; an operator as the analysis types it.
#pragma once

#include <unordered_map>
#include <vector>

#include "frontend/IntegerFolding.h"
#include "frontend/IntegerOperationTypes.h"
#include "frontend/IntegerReceivers.h"

// Whether the analysis has typed the tree: a cast is born with its type, so its operand says.
bool QZTypedByTheAnalysis(const QZASTNode& node);

class QZConstantExpressionTypes final : public QZIntegerTypes {
public:
    QZConstantExpressionTypes(const QZNodePtr& root, const QZFoldNameLookup& names);

    QZTypePtr typeOf(const QZASTNode& node) const override;
    std::optional<int64_t> writtenValueOf(const QZASTNode& node) const override;
    void retype(QZASTNode& node, const QZTypePtr& type) override;

    // The operators over written numbers whose value no integer type holds, which keep its low
    // 32 bits, in the order the analysis would warn of them in a body.
    struct PastWidestType {
        QZNodePtr node;
        QZWrittenResult result;
    };
    const std::vector<PastWidestType>& pastWidestType() const { return pastWidestType_; }

private:
    struct Entry {
        QZTypePtr type;
        std::optional<int64_t> written;
    };

    Entry entryOf(const QZNodePtr& node) const;
    void type(QZASTNode& node, const QZFoldNameLookup& names);
    void typeBinary(QZBinaryExprNode& node);

    void typeWritten(QZASTNode& node, const QZWrittenResult& result);

    std::unordered_map<const QZASTNode*, Entry> entries_;
    std::vector<PastWidestType> pastWidestType_;
};
