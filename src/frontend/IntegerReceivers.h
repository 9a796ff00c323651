// A complement, or a written number shifted by a variable, stored into or combined with a wider
// integer computes in that wider type. `flags & ~bit` with a u16 flags and a u8 bit clears one
// bit, as `flags & ~4` does: the complement of the widened bit, not the widened complement,
// which would clear the high byte too. `u16 m = 1 << k` is 1024 for a k of 10, as `1 << 10` is.
// What receives the value is an assignment, an initialiser, an argument, a return, a cast or the
// other operand of an operator; the rule passes through `&`, `|`, `^` and the arms of a
// conditional, which give the same bits computed wide or narrow and then widened. It passes
// through `+`, `-`, `*`, `/`, `%` and a negation to such a shift too, whose bits the narrow type
// would lose: `u16 m = (1 << n) - 1` is the n-bit mask, as `(1 << 9) - 1` is, `(1 << n) / 4` is
// 256 for n = 10, and `i16 d = -(1 << n)` -1024. A complement in a sum keeps its own type there
// (`~x + 0` is the complement in x's type). It passes through a complement to what it
// complements and through a right shift to such a shift, whose bits would be lost before them:
// `flags & ~(1 << n)` clears bit n of a u16 as `flags & ~(1 << 9)` does, and `(1 << n) >> 8` is
// 2 for n = 9. A shift so widened below 32 bits keeps the sign of the value it shifts: `1 << n`
// received as an i16 is the 32768 its writer means for n = 15, which a comparison then sees by
// its value.
//
// The rule is one for the analysis, which retypes a body's nodes by it, and for the constant
// folder's typing of a tree not yet typed (ConstantExpressionTypes.h), so that a comparison in an
// array size or an enum member sees `1 << Shift` as a body does.
#pragma once

#include <cstdint>
#include <optional>

#include "frontend/ASTNode.h"
#include "frontend/Type.h"

// The integer types a typing gives the nodes of an expression, and the values of those that are
// written numbers (or operators over written numbers alone).
class QZIntegerTypes {
public:
    virtual ~QZIntegerTypes() = default;
    virtual QZTypePtr typeOf(const QZASTNode& node) const = 0;
    virtual std::optional<int64_t> writtenValueOf(const QZASTNode& node) const = 0;
    virtual void retype(QZASTNode& node, const QZTypePtr& type) = 0;
};

// The types the analysis gave a tree (each node's resolved type), whose written numbers are the
// literals and the operators over them the analysis computed.
class QZResolvedIntegerTypes final : public QZIntegerTypes {
public:
    QZTypePtr typeOf(const QZASTNode& node) const override { return node.resolvedType(); }
    std::optional<int64_t> writtenValueOf(const QZASTNode& node) const override;
    void retype(QZASTNode& node, const QZTypePtr& type) override { node.setResolvedType(type); }
};

// `value` as received into `target`: it and the parts the rule passes to are retyped to the
// target where it is a wider integer type and the rule holds for them.
void QZReceiveInto(const QZNodePtr& value, const QZTypePtr& target, QZIntegerTypes& types);
