// Expression dispatch and the leaves of the expression tree: literals and identifiers.
//
// Every expression reaches the IR through lowerExpression, which also decides which call results
// are owned temporaries: a strong class pointer returned by a callee that returns retained, and
// every returned struct holding strong pointers.
// Kinds without a lowering yet abandon their function.
#include "common/Format.h"
#include "lowering/IRLowering.h"

// Null comes back when lowering has been aborted, the node is null, the nesting guard refuses
// entry, or a kind's own lowering yields nothing, so a caller has to test the result before using
// its value id.
QZIRValuePtr QZIRLowering::lowerExpression(const QZNodePtr& node) {
    if (aborted || !node) return nullptr;
    // Keyed by the node's address. A node with an entry gives back the value it already has and is
    // not lowered again, so its side effects are not emitted twice and no temporary is registered
    // a second time.
    if (auto reused = reusedValues.find(node.get()); reused != reusedValues.end()) return reused->second;
    // The guard has to be a named local: it must live until this call returns, through whatever
    // lowering of subexpressions happens below.
    QZIRNestingGuard nesting(*this, node->location());
    if (!nesting.entered) return nullptr;
    switch (node->nodeKind()) {
    case QZNodeKind::CallExpr: {
        const auto& call = static_cast<const QZCallExprNode&>(*node);
        auto value = lowerCallExpr(call);
        if (value && astTypeIsClassPointer(call.resolvedType()) && callReturnsRetained(call)) {
            registerOwnedTemp(value);
        }
        // Runs for every call, outside the test above, so it is also handed null values and types
        // that are not structs.
        registerOwnedAggregateResult(value, call.resolvedType());
        return value;
    }
    case QZNodeKind::BinaryExpr: {
        const auto& binary = static_cast<const QZBinaryExprNode&>(*node);
        // Taken out before the folds and lowerBinaryExpr, because the right operand may only be
        // evaluated when the left one has not settled the result.
        if (binary.op() == QZBinaryOp::LogicalAnd || binary.op() == QZBinaryOp::LogicalOr) {
            return lowerShortCircuit(binary);
        }
        // A null from either fold means it does not apply, and the next way is tried;
        // lowerBinaryExpr is the last resort. A fold that succeeds returns before any operand is
        // lowered by lowerBinaryExpr.
        if (auto folded = lowerFoldedLiteralOperation(*node)) return folded;
        if (auto folded = lowerConstantOperation(*node)) return folded;
        return lowerBinaryExpr(binary);
    }
    case QZNodeKind::MethodCallExpr: {
        const auto& call = static_cast<const QZMethodCallExprNode&>(*node);
        auto value = lowerMethodCallExpr(call);
        takeMethodCallResult(call, value);
        return value;
    }
    case QZNodeKind::UnaryExpr:
        if (auto folded = lowerConstantOperation(*node)) return folded;
        return lowerUnaryExpr(static_cast<const QZUnaryExprNode&>(*node));
    case QZNodeKind::PostfixExpr: return lowerPostfixExpr(static_cast<const QZPostfixExprNode&>(*node));
    case QZNodeKind::AssignExpr: return lowerAssignExpr(static_cast<const QZAssignExprNode&>(*node));
    case QZNodeKind::SubscriptExpr: return lowerSubscriptExpr(static_cast<const QZSubscriptExprNode&>(*node));
    case QZNodeKind::MemberAccess: return lowerMemberAccess(static_cast<const QZMemberAccessNode&>(*node));
    case QZNodeKind::CastExpr: return lowerCastExpr(static_cast<const QZCastExprNode&>(*node));
    case QZNodeKind::LiteralFloat: return lowerLiteralFloat(static_cast<const QZLiteralFloatNode&>(*node));
    case QZNodeKind::LiteralString: return lowerLiteralString(static_cast<const QZLiteralStringNode&>(*node));
    case QZNodeKind::NewExpr: return lowerNewExpr(static_cast<const QZNewExprNode&>(*node));
    case QZNodeKind::SizeofExpr: return lowerSizeofExpr(static_cast<const QZSizeofExprNode&>(*node));
    case QZNodeKind::TernaryExpr: return lowerTernaryExpr(static_cast<const QZTernaryExprNode&>(*node));
    case QZNodeKind::Identifier: return lowerIdentifier(static_cast<const QZIdentifierNode&>(*node));
    case QZNodeKind::LiteralInt: return lowerLiteralInt(static_cast<const QZLiteralIntNode&>(*node));
    case QZNodeKind::LiteralChar: return lowerLiteralChar(static_cast<const QZLiteralCharNode&>(*node));
    case QZNodeKind::LiteralBool: return lowerLiteralBool(static_cast<const QZLiteralBoolNode&>(*node));
    default: break;
    }
    softFailLoweringAt(node->location(),
                       QZFormat("lowering: unsupported expression kind %ld", static_cast<int64_t>(node->nodeKind())));
    return nullptr;
}

// Without an IR type the literal gives null; there is no default width, unlike a character
// literal, which falls back to u8.
QZIRValuePtr QZIRLowering::lowerLiteralInt(const QZLiteralIntNode& node) {
    auto type = irTypeForASTType(node.resolvedType(), node.location());
    if (!type) return nullptr;
    return emitInsnOpcode(QZIROpcode::Const, *type, {QZIROperand::immIWithType(*type, node.intValue())});
}

QZIRValuePtr QZIRLowering::lowerLiteralChar(const QZLiteralCharNode& node) {
    auto type = node.resolvedType() ? irTypeForASTType(node.resolvedType(), node.location()) : QZIRType::u8Type();
    if (!type) type = QZIRType::u8Type();
    // Only the low byte is kept, so a character value of -1 becomes the immediate 255, even when
    // the literal's type is wider than a byte.
    return emitInsnOpcode(QZIROpcode::Const, *type, {QZIROperand::immIWithType(*type, node.charValue() & 0xFF)});
}

QZIRValuePtr QZIRLowering::lowerLiteralBool(const QZLiteralBoolNode& node) {
    return emitInsnOpcode(QZIROpcode::Const, QZIRType::boolType(),
                          {QZIROperand::immIWithType(QZIRType::boolType(), node.boolValue() ? 1 : 0)});
}

// The first match wins, in this order: self, pinned locals, other locals, instance variables,
// globals, enum members. A local thus hides a field of the same name, and a field hides a global.
// The result is the value for scalars, but an address for arrays and for class instances held in
// the frame.
QZIRValuePtr QZIRLowering::lowerIdentifier(const QZIdentifierNode& node) {
    const std::string& name = node.identName();
    if (name == "self" && currentSelf) return currentSelf;
    // Both tables of locals are searched by this key; instance variables, globals and enum members
    // are searched by the plain name.
    const std::string& key = localKeyOf(node);

    // A pinned local lives in memory, so a plain read is an AddrOf and a Load on the token chain
    // and sees the latest store. This comes before the lookup in locals, which returns a bound
    // value without emitting anything.
    if (auto pinned = pinnedLocals.find(key); pinned != pinnedLocals.end()) {
        const auto& local = pinned->second;
        auto valueClass = valueClassLocals.find(key);
        if (valueClass != valueClassLocals.end() && valueClass->second->selfPtrType) {
            // A class instance held in the frame: the name denotes the object's address.
            return emitInsnOpcode(QZIROpcode::AddrOf, *valueClass->second->selfPtrType,
                                  {QZIROperand::useWithValueId(local->valueId())});
        }
        // An array used as a value decays to the address of its first element, as a global
        // array denotes its address.
        if (auto array = std::dynamic_pointer_cast<QZArrayType>(node.resolvedType())) {
            // The address is the local's own; only the pointer type differs, so a local array of
            // u16 gives a pointer to u16, not to the aggregate. If the element type has no IR
            // type, the whole local is loaded below.
            if (auto element = irTypeForASTTypeQuiet(array->elementType())) {
                return emitInsnOpcode(QZIROpcode::AddrOf, QZIRType::ptrToType(*element, 0),
                                      {QZIROperand::useWithValueId(local->valueId())});
            }
        }
        auto address = emitInsnOpcode(QZIROpcode::AddrOf, QZIRType::ptrToType(local->type(), 0),
                                      {QZIROperand::useWithValueId(local->valueId())});
        return emitLoad(address, local->type());
    }

    // A key bound to null counts as not found, and the search goes on.
    if (auto bound = locals.find(key); bound != locals.end() && bound->second) return bound->second;

    // The walk goes from the current class up through its parents, so the nearest declaration of a
    // name wins. An index found in a parent's record is applied to currentSelf as it stands, so a
    // field must keep its parent's index in every subclass layout.
    if (currentClassInfo && currentSelf && mayNameInstanceVariable(node)) {
        for (auto record = currentClassInfo; record; record = record->parent) {
            auto index = record->ivarFieldIndex.find(name);
            if (index == record->ivarFieldIndex.end()) continue;
            auto sourceType = record->ivarASTType.find(name);
            return loadFieldValue(currentSelf, index->second,
                                  sourceType != record->ivarASTType.end() ? sourceType->second : nullptr,
                                  node.location());
        }
    }

    if (auto global = mayNameGlobal(node) ? globalsByName.find(name) : globalsByName.end();
        global != globalsByName.end()) {
        auto symbol = module->symbolForId(global->second);
        if (!symbol || !symbol->globalType) {
            softFailLoweringAt(node.location(), QZFormat("lowering: global '%@' lost its symbol", name));
            return nullptr;
        }
        const QZIRType& type = *symbol->globalType;
        auto address = emitInsnOpcode(QZIROpcode::AddrOf, QZIRType::ptrToType(type, 0),
                                      {QZIROperand::symWithSymbolId(global->second)});
        // An aggregate global denotes its address, except a struct read as a whole, which is its
        // value, as a struct local's is.
        bool structValue = node.resolvedType() && node.resolvedType()->kind() == QZTypeKind::Struct;
        // An array global returns its address, while a struct global and a scalar are loaded. An
        // aggregate whose node has no resolved type is treated like the array.
        if (type.is(QZIRTypeKind::Agg) && !structValue) return address;
        return emitLoad(address, type);
    }

    // An enum member in a body is its value, of the enum's integer type.
    if (auto member = enumMemberValues.find(name); member != enumMemberValues.end()) {
        // A member of value 3 becomes a constant 3 of the enum's type, or of u16 when that type is
        // missing or not an integer.
        auto type = irTypeForASTTypeQuiet(node.resolvedType());
        if (!type || !QZIRTypeKindIsInteger(type->kindNumber())) type = QZIRType::u16Type();
        return emitInsnOpcode(QZIROpcode::Const, *type, {QZIROperand::immIWithType(*type, member->second)});
    }

    softFailLoweringAt(node.location(), QZFormat("lowering: undefined identifier '%@'", name));
    return nullptr;
}

// The method call counterpart of the CallExpr case. It should run once for each emitted call,
// since a second run would register the same value again.
void QZIRLowering::takeMethodCallResult(const QZMethodCallExprNode& call, const QZIRValuePtr& value) {
    if (value && astTypeIsClassPointer(call.resolvedType()) && methodCallReturnsRetained(call)) registerOwnedTemp(value);
    registerOwnedAggregateResult(value, call.resolvedType());
}
