// Binary operators: every operator but && and || becomes one instruction over two operands;
// a pointer plus or minus an integer becomes an element address.
//
// The operation type decides the opcode: comparisons work in the type the analysis chose for
// their operands (the widened type of both sides, or a signed type holding both), shifts and
// rotates in the left operand's type (or the expression's, where the analysis widened a left
// shift or the operand is a bool), everything else in the expression's own type.
// Signedness is carried by the opcode or the predicate, never by a flag.
#include "lowering/IRLowering.h"

namespace {

constexpr uint16_t kNoOpcode = QZIROpcodeNumber(QZIROpcode::Unreachable);

bool isComparison(QZBinaryOp op) { return op >= QZBinaryOp::Eq && op <= QZBinaryOp::Ge; }

bool isShiftOrRotate(QZBinaryOp op) { return op >= QZBinaryOp::Shl && op <= QZBinaryOp::RotateRight; }

bool isPointer(const QZTypePtr& type) { return type && type->kind() == QZTypeKind::Pointer; }
bool isArray(const QZTypePtr& type) { return type && type->kind() == QZTypeKind::Array; }

// The opcode of (op, operation type); Unreachable's number stands for "none". The flag says
// whether the row is a comparison, which also writes the predicate.
uint16_t binaryOpcodeFor(QZBinaryOp op, const QZTypePtr& type, uint8_t* isComparisonOut, uint8_t* predicateOut) {
    if (isComparisonOut) *isComparisonOut = 0;
    bool floating = type && (type->kind() == QZTypeKind::Float || type->kind() == QZTypeKind::Double);
    bool isSigned = type && type->isSigned();
    auto number = [](QZIROpcode opcode) { return QZIROpcodeNumber(opcode); };
    if (isComparison(op)) {
        static constexpr QZIRICmpPredicate kSigned[] = {QZIRICmpPredicate::EQ,  QZIRICmpPredicate::NE,
                                                        QZIRICmpPredicate::SLT, QZIRICmpPredicate::SGT,
                                                        QZIRICmpPredicate::SLE, QZIRICmpPredicate::SGE};
        static constexpr QZIRICmpPredicate kUnsigned[] = {QZIRICmpPredicate::EQ,  QZIRICmpPredicate::NE,
                                                          QZIRICmpPredicate::ULT, QZIRICmpPredicate::UGT,
                                                          QZIRICmpPredicate::ULE, QZIRICmpPredicate::UGE};
        size_t row = static_cast<size_t>(op) - static_cast<size_t>(QZBinaryOp::Eq);
        if (isComparisonOut) *isComparisonOut = 1;
        if (predicateOut) {
            // The ordered float predicates are numbered in the operators' own order.
            *predicateOut = floating ? static_cast<uint8_t>(row)
                                     : static_cast<uint8_t>(isSigned ? kSigned[row] : kUnsigned[row]);
        }
        return number(floating ? QZIROpcode::FCmp : QZIROpcode::ICmp);
    }
    switch (op) {
    case QZBinaryOp::Add: return number(floating ? QZIROpcode::FAdd : QZIROpcode::Add);
    case QZBinaryOp::Sub: return number(floating ? QZIROpcode::FSub : QZIROpcode::Sub);
    case QZBinaryOp::Mul: return number(floating ? QZIROpcode::FMul : QZIROpcode::Mul);
    case QZBinaryOp::Div:
        return number(floating ? QZIROpcode::FDiv : isSigned ? QZIROpcode::SDiv : QZIROpcode::UDiv);
    default: break;
    }
    if (floating) return kNoOpcode;
    switch (op) {
    case QZBinaryOp::Mod: return number(isSigned ? QZIROpcode::SRem : QZIROpcode::URem);
    case QZBinaryOp::BitAnd: return number(QZIROpcode::And);
    case QZBinaryOp::BitOr: return number(QZIROpcode::Or);
    case QZBinaryOp::BitXor: return number(QZIROpcode::Xor);
    case QZBinaryOp::Shl: return number(QZIROpcode::Shl);
    case QZBinaryOp::Shr: return number(isSigned ? QZIROpcode::AShr : QZIROpcode::LShr);
    case QZBinaryOp::RotateLeft: return number(QZIROpcode::Rol);
    case QZBinaryOp::RotateRight: return number(QZIROpcode::Ror);
    default: return kNoOpcode;
    }
}

// The analysis's choice for a signed and an unsigned integer the widened type cannot both hold;
// the widened type for every other pair.
QZTypePtr comparisonTypeOf(const QZBinaryExprNode& node) {
    if (node.comparedAs()) return node.comparedAs();
    return QZType::widenType(node.left()->resolvedType(), node.right()->resolvedType());
}

}  // namespace

// The analysis gives an operator over written numbers (and a negation or complement of one)
// the type of the value it computes (`960 / 40` is a u8, for 24), which may be narrower than its
// operands: converting them to it would cut them (960 would become 192). Such a node is the
// value the analysis computed. A comparison of written numbers is its truth by their values,
// which a comparison in their widened type would not always give (`-1 < 4294967295`).
QZIRValuePtr QZIRLowering::lowerFoldedLiteralOperation(const QZASTNode& node) {
    std::optional<int64_t> written;
    bool comparison = false;
    if (node.nodeKind() == QZNodeKind::BinaryExpr) {
        const auto& binary = static_cast<const QZBinaryExprNode&>(node);
        written = binary.writtenConstant();
        comparison = isComparison(binary.op());
    } else if (node.nodeKind() == QZNodeKind::UnaryExpr) {
        written = static_cast<const QZUnaryExprNode&>(node).writtenConstant();
    }
    if (!written) return nullptr;
    if (comparison) {
        return emitInsnOpcode(QZIROpcode::Const, QZIRType::boolType(),
                              {QZIROperand::immIWithType(QZIRType::boolType(), *written)});
    }
    const QZTypePtr& type = node.resolvedType();
    if (!type || !type->isInteger()) return nullptr;
    auto irType = irTypeForASTType(type, node.location());
    if (!irType) return nullptr;
    return emitInsnOpcode(QZIROpcode::Const, *irType, {QZIROperand::immIWithType(*irType, *written)});
}

QZIRValuePtr QZIRLowering::lowerBinaryExpr(const QZBinaryExprNode& node) {
    QZBinaryOp op = node.op();
    if (op == QZBinaryOp::LogicalAnd || op == QZBinaryOp::LogicalOr) return lowerShortCircuit(node);
    const auto& leftType = node.left() ? node.left()->resolvedType() : nullptr;
    const auto& rightType = node.right() ? node.right()->resolvedType() : nullptr;
    if ((op == QZBinaryOp::Add || op == QZBinaryOp::Sub) && (isPointer(leftType) || isPointer(rightType))) {
        return lowerPtrArithmetic(node);
    }
    // An array plus or minus an integer is its first element's address moved by that many
    // elements, as for a pointer.
    if ((op == QZBinaryOp::Add || op == QZBinaryOp::Sub) && isArray(leftType) && !isArray(rightType)) {
        return lowerPtrArithmetic(node);
    }
    if (op == QZBinaryOp::Add && isArray(rightType) && !isArray(leftType)) return lowerPtrArithmetic(node);
    // Two arrays subtracted (two rows of an array of arrays) are two pointers to their first
    // elements: their distance counts elements, not bytes.
    if (op == QZBinaryOp::Sub && isArray(leftType) && isArray(rightType)) return lowerPointerDistance(node);

    auto left = lowerExpression(node.left());
    auto right = lowerExpression(node.right());
    if (!left || !right) return nullptr;

    // A written constant beyond a signed operand's type fixes the result; the operands still run.
    if (isComparison(op) && node.fixedComparison()) {
        return emitInsnOpcode(QZIROpcode::Const, QZIRType::boolType(),
                              {QZIROperand::immIWithType(QZIRType::boolType(), *node.fixedComparison() ? 1 : 0)});
    }
    QZTypePtr operationType = isComparison(op)      ? comparisonTypeOf(node)
                              : isShiftOrRotate(op) ? leftType
                                                    : node.resolvedType();
    // A pointer compared with an array is compared with the address of the array's first
    // element, as a pointer.
    if (isComparison(op) && isPointer(leftType) && isArray(rightType)) operationType = leftType;
    if (isComparison(op) && isArray(leftType) && isPointer(rightType)) operationType = rightType;
    // A left shift that the analysis widened (by a written count as wide as its operand, or a
    // written number shifted into a wider receiver) shifts the widened operand, so its bits are kept.
    // A bool shifted or rotated is the number 0 or 1 of the expression's type.
    const QZTypePtr& nodeType = node.resolvedType();
    const bool widenedShift = op == QZBinaryOp::Shl && leftType && nodeType && leftType->isInteger() &&
                              nodeType->isInteger() && nodeType->byteWidth() > leftType->byteWidth();
    const bool shiftedBool = isShiftOrRotate(op) && leftType && leftType->kind() == QZTypeKind::Bool && nodeType &&
                             nodeType->isInteger();
    if (widenedShift || shiftedBool) {
        operationType = nodeType;
        left = coerceValue(left, leftType, nodeType, node.location());
    }
    if (isShiftOrRotate(op)) {
        right = coerceValue(right, rightType, QZType::u8Type(), node.location());
    } else {
        left = coerceValue(left, leftType, operationType, node.location());
        right = coerceValue(right, rightType, operationType, node.location());
    }
    if (!left || !right) return nullptr;

    uint8_t comparison = 0, predicate = 0;
    uint16_t opcode = binaryOpcodeFor(op, operationType, &comparison, &predicate);
    if (opcode == kNoOpcode) {
        softFailLoweringAt(node.location(), "lowering: unhandled binary op");
        return nullptr;
    }
    // A shift or rotate works in its operation type: `u8 x <: n` turns x's own eight bits, whatever
    // the count's type; the result is then widened as its type says.
    const QZTypePtr& computedType = isShiftOrRotate(op) ? operationType : node.resolvedType();
    std::optional<QZIRType> resultType =
        comparison ? std::optional<QZIRType>(QZIRType::boolType()) : irTypeForASTType(computedType, node.location());
    if (!resultType) return nullptr;
    auto result = allocateValueOfType(*resultType, currentBlock);
    std::vector<QZIROperand> operands{QZIROperand::useWithValueId(left->valueId()),
                                      QZIROperand::useWithValueId(right->valueId())};
    currentBlock->appendInstruction(QZIRMakeShared<QZIRInsn>(opcode, result, std::move(operands), predicate));
    if (computedType != nodeType) return coerceValue(result, computedType, nodeType, node.location());
    return result;
}

QZIRValuePtr QZIRLowering::lowerPtrArithmetic(const QZBinaryExprNode& node) {
    bool leftPointer = isPointer(node.left()->resolvedType()) || isArray(node.left()->resolvedType());
    bool rightPointer = isPointer(node.right() ? node.right()->resolvedType() : nullptr) ||
                        isArray(node.right() ? node.right()->resolvedType() : nullptr);
    if (leftPointer && rightPointer) return lowerPointerDistance(node);
    const QZNodePtr& pointerNode = leftPointer ? node.left() : node.right();
    const QZNodePtr& indexNode = leftPointer ? node.right() : node.left();
    std::optional<QZIRType> pointerType;
    QZIRValuePtr pointer;
    if (auto array = std::dynamic_pointer_cast<QZArrayType>(pointerNode->resolvedType())) {
        auto element = irTypeForASTType(array->elementType(), node.location());
        if (!element) return nullptr;
        pointerType = QZIRType::ptrToType(*element, 0);
        // An array place decays to its first element; an array plus an integer (typed as the
        // array) is already an element's address.
        pointer = QZNodeIs<QZBinaryExprNode>(pointerNode) ? lowerExpression(pointerNode)
                                                          : decayArrayBaseToPtr(pointerNode, *pointerType, node.location());
    } else {
        pointerType = irTypeForASTType(pointerNode->resolvedType(), node.location());
        pointer = lowerExpression(pointerNode);
    }
    if (!pointer || !pointerType) return nullptr;
    auto index = lowerExpression(indexNode);
    if (!index) return nullptr;
    // A subtracted index is negated, so it is widened as a signed one.
    index = widenElementIndex(index, indexNode->resolvedType(), node.op() == QZBinaryOp::Sub, node.location());
    if (!index) return nullptr;
    if (node.op() == QZBinaryOp::Sub) {
        index = emitInsnOpcode(QZIROpcode::Neg, index->type(), {QZIROperand::useWithValueId(index->valueId())});
        if (!index) return nullptr;
    }
    // The analysis types pointer arithmetic like any arithmetic, with the widened type of both
    // operands, which is an integer when the index is signed or as wide as the pointer; the
    // element address keeps the pointer operand's type then.
    const QZTypePtr& nodeType = node.resolvedType();
    auto resultType = isPointer(nodeType) ? irTypeForASTType(nodeType, node.location()) : pointerType;
    if (!resultType) return nullptr;
    // ElementAddr scales the index by the pointee's size.
    return emitInsnOpcode(QZIROpcode::ElementAddr, *resultType,
                          {QZIROperand::useWithValueId(pointer->valueId()), QZIROperand::useWithValueId(index->valueId())});
}

// p - q counts the elements between two pointers to one element type: the byte distance over the
// element's size. Both are taken in 32 bits, as the analysis types the difference: an arm64 array
// may pass 32 KB, and two 6502 pointers (three bytes, a bank byte over a 16-bit address) differ as
// their 24-bit numbers do, across a bank too. The size is the step of one element from the null
// pointer, so each backend divides by its own layout of the element; a step from q itself would
// wrap within q's bank past $FFFF and give no size at all there.
QZIRValuePtr QZIRLowering::lowerPointerDistance(const QZBinaryExprNode& node) {
    // An array operand is the address of its first element.
    auto operand = [&](const QZNodePtr& side) -> QZIRValuePtr {
        auto array = std::dynamic_pointer_cast<QZArrayType>(side->resolvedType());
        if (!array || QZNodeIs<QZBinaryExprNode>(side)) return lowerExpression(side);
        auto element = irTypeForASTType(array->elementType(), node.location());
        return element ? decayArrayBaseToPtr(side, QZIRType::ptrToType(*element, 0), node.location()) : nullptr;
    };
    auto later = operand(node.left());
    auto earlier = operand(node.right());
    if (!later || !earlier) return nullptr;
    const QZIRType distance = QZIRType::i32Type();
    auto use = [](const QZIRValuePtr& v) { return QZIROperand::useWithValueId(v->valueId()); };
    auto address = [&](const QZIRValuePtr& pointer) {
        return emitInsnOpcode(QZIROpcode::PtrToInt, distance, {use(pointer)});
    };
    auto laterAddress = address(later), earlierAddress = address(earlier);
    auto size = emitStepOfPointer(earlier->type(), distance);
    if (!laterAddress || !earlierAddress || !size) return nullptr;
    auto bytes = emitInsnOpcode(QZIROpcode::Sub, distance, {use(laterAddress), use(earlierAddress)});
    if (!bytes) return nullptr;
    return emitInsnOpcode(QZIROpcode::SDiv, distance, {use(bytes), use(size)});
}
