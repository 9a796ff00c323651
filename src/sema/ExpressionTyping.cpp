// Types of the expressions whose type follows from their parts: subscripts, slices, ranges,
// member accesses (with property getters), ternaries, identifiers and literals.
#include "common/Format.h"
#include "frontend/ArrayType.h"
#include "frontend/EnumType.h"
#include "frontend/IntegerComparisons.h"
#include "frontend/IntegerOperationTypes.h"
#include "frontend/PointerType.h"
#include "frontend/StructType.h"
#include "sema/ErrorStandIn.h"
#include "sema/IntegerRanges.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeCasts.h"

namespace {

// Element of an array, pointee of a pointer, else u8: what indexing or slicing yields.
QZTypePtr elementTypeOf(const QZTypePtr& base) {
    if (auto array = QZTypeAs<QZArrayType>(base)) return array->elementType();
    if (auto pointer = QZTypeAs<QZPointerType>(base)) {
        if (pointer->pointeeType()) return pointer->pointeeType();
    }
    return QZType::u8Type();
}

bool chainDeclaresMethod(QZNodeRef<QZClassDeclNode> cls, const std::string& name) {
    for (; cls; cls = cls->parentClass()) {
        for (const auto& method : cls->methods()) {
            if (method->methodName() == name) return true;
        }
    }
    return false;
}

}  // namespace

QZTypePtr QZSemanticAnalyzer::integerLiteralType(int64_t value) { return QZWrittenNumberType(value); }

void QZSemanticAnalyzer::visitSubscriptExpr(QZSubscriptExprNode& node) {
    analyzeSpineChild(node, node.base());
    analyzeNode(node.index());
    const QZTypePtr baseType = node.base() ? node.base()->resolvedType() : nullptr;
    checkSubscriptBase(node.base(), node.location());
    checkIndex(node);
    const bool hasElements = baseType && (baseType->kind() == QZTypeKind::Array || baseType->kind() == QZTypeKind::Pointer);
    node.setResolvedType(baseType && !hasElements ? QZErrorStandInType() : elementTypeOf(baseType));
}

void QZSemanticAnalyzer::visitSliceExpr(QZSliceExprNode& node) {
    analyzeSpineChild(node, node.base());
    analyzeNode(node.startExpr());
    analyzeNode(node.endExpr());
    checkSliceBounds(node);
    node.setResolvedType(elementTypeOf(node.base() ? node.base()->resolvedType() : nullptr));
}

void QZSemanticAnalyzer::visitRangeExpr(QZRangeExprNode& node) {
    analyzeNode(node.startExpr());
    analyzeNode(node.endExpr());
    auto widthOf = [](const QZNodePtr& bound) -> uint64_t {
        return bound && bound->resolvedType() ? bound->resolvedType()->byteWidth() : 1;
    };
    const uint64_t width = std::max(widthOf(node.startExpr()), widthOf(node.endExpr()));
    node.setResolvedType(width >= 4 ? QZType::u32Type() : width < 2 ? QZType::u8Type() : QZType::u16Type());
}

void QZSemanticAnalyzer::visitMemberAccess(QZMemberAccessNode& node) {
    const bool isTargetBase = memberAccessIsTargetBase_;
    memberAccessIsTargetBase_ = memberAccessAsLValue_;
    analyzeSpineChild(node, node.base());
    memberAccessIsTargetBase_ = isTargetBase;
    if (refuseSeveralValues(node.base())) {
        node.setResolvedType(QZErrorStandInType());
        return;
    }
    const QZTypePtr baseType = node.base() ? node.base()->resolvedType() : nullptr;
    const std::string& member = node.memberName();
    if (member == "length" && refuseLengthOfArrayOrPointer(node, baseType)) {
        node.setResolvedType(QZErrorStandInType());
        return;
    }
    if (QZIsErrorStandIn(baseType)) {
        node.setResolvedType(baseType);  // the base's error is reported already
        return;
    }
    if (refuseMemberOfClassName(node)) {
        node.setResolvedType(QZErrorStandInType());
        return;
    }
    QZTypePtr target = baseType;
    if (auto pointer = QZTypeAs<QZPointerType>(target)) target = pointer->pointeeType();

    node.setResolvedType(QZType::u8Type());
    if (!target) return;  // nothing to look into; whatever left the base untyped has reported
    if (auto structType = QZTypeAs<QZStructType>(target)) {
        if (QZStructFieldPtr field = structType->fieldNamed(member)) {
            node.setResolvedType(field->fieldType());
            return;
        }
    } else if (target->kind() == QZTypeKind::Class) {
        if (QZNodeRef<QZClassDeclNode> cls = classNamed(target->displayName())) {
            std::string owner;
            auto resolveGetter = [&] {
                auto getter = zeroArgMethodNamed(member, cls.get(), &owner);
                if (!getter || accessorReachesOwnField(node, getter.get())) return false;
                node.setResolvedGetterMethod(getter);
                node.setResolvedGetterClass(owner);
                node.setResolvedType(getter->returnTypes().empty() ? QZType::voidType() : getter->returnTypes().front());
                return true;
            };
            if (!memberAccessAsLValue_ && resolveGetter()) return;
            for (auto c = cls; c; c = c->parentClass()) {
                for (const auto& ivar : c->ivars()) {
                    if (ivar->varName() != member) continue;
                    node.setResolvedType(ivar->declaredType() ? ivar->declaredType() : QZType::u8Type());
                    return;
                }
            }
            // `o.inner.level = 4` writes into what the getter returns, as `o.inner().level = 4` does.
            if (memberAccessAsLValue_ && isTargetBase && resolveGetter()) {
                refuseWriteIntoGetterCopy(node, cls->className());
                return;
            }
            // An assignment target may name a property that only its setter (or getter) makes.
            if (memberAccessAsLValue_ && (chainDeclaresMethod(cls, propertySetterNameFor(member)) ||
                                          zeroArgMethodNamed(member, cls.get(), nullptr))) {
                return;
            }
        }
    }
    if (refusePropertyThroughProtocol(node, target)) {
        node.setResolvedType(QZErrorStandInType());
        return;
    }
    if (!redefinedClassNames_.count(target->displayName())) {
        diagnostics_.emitError(QZFormat("No member '%@' on type '%@'", member, target->displayName()),
                               node.location());
        noteNearMemberName(target, member, false, node.location());
    }
    node.setResolvedType(QZErrorStandInType());
}

void QZSemanticAnalyzer::visitTernaryExpr(QZTernaryExprNode& node) {
    analyzeNode(node.condition());
    checkCondition(node.condition());
    analyzeNode(node.thenExpr());
    analyzeNode(node.elseExpr());
    const bool thenSeveral = refuseSeveralValues(node.thenExpr());
    if (refuseSeveralValues(node.elseExpr()) || thenSeveral) {
        node.setResolvedType(QZErrorStandInType());
        return;
    }
    const QZTypePtr a = node.thenExpr() ? node.thenExpr()->resolvedType() : nullptr;
    const QZTypePtr b = node.elseExpr() ? node.elseExpr()->resolvedType() : nullptr;
    if (QZIsErrorStandIn(a) || QZIsErrorStandIn(b)) {
        node.setResolvedType(QZErrorStandInType());
    } else if (a && b) {
        node.setResolvedType(conditionalType(node));
        if (QZIsErrorStandIn(node.resolvedType())) return;
        noteArmsBesideObject(node);
        receiveInto(node.thenExpr(), node.resolvedType());
        receiveInto(node.elseExpr(), node.resolvedType());
        // An arm narrower than the conditional is widened into it as an operand is.
        warnNarrowBeside(node.thenExpr(), node.elseExpr(), node.resolvedType());
        warnNarrowBeside(node.elseExpr(), node.thenExpr(), node.resolvedType());
    } else {
        node.setResolvedType(a ? a : b ? b : QZType::u8Type());
    }
}

// A conditional gives one of its arms, so its type holds both as an operator's does: `neg ? -1 :
// small` is -1 or 200, not an i8 that reads 200 as -56. Two members of one enum give that enum,
// two truths a truth; a member beside a number is a value of its integer, as a variable holding
// it is. Arrays and plain pointers give a pointer (ConditionalPointers.cpp); an object beside
// another or beside the untyped `pointer` gives an object pointer, never a weak one
// (ConditionalObjects.cpp).
QZTypePtr QZSemanticAnalyzer::conditionalType(const QZTernaryExprNode& node) {
    if (std::optional<QZTypePtr> pointer = conditionalPointerType(node)) return *pointer;
    const QZTypePtr& a = node.thenExpr()->resolvedType();
    const QZTypePtr& b = node.elseExpr()->resolvedType();
    if (QZTypePtr object = objectBesideNonObject(node)) return object;
    // A member of an enum without a name of its own is typed as its integer; it is still one
    // enum's member, which a conditional of two of them gives.
    auto enumOf = [&](const QZNodePtr& arm) -> QZTypePtr {
        if (arm->resolvedType()->kind() == QZTypeKind::Enum) return arm->resolvedType();
        auto ident = QZNodeCast<QZIdentifierNode>(arm);
        if (!ident) return arm->resolvedType();
        QZSymbolPtr symbol = currentScope()->lookupSymbol(ident->identName());
        auto owner = enumOfMember_.find(ident->identName());
        if (!symbol || symbol->storageClass() != QZStorageClass::EnumConstant || owner == enumOfMember_.end()) {
            return arm->resolvedType();
        }
        QZTypePtr enumType = typeTable_->typeForName(owner->second);
        return enumType ? enumType : arm->resolvedType();
    };
    if (QZTypePtr type = QZConditionalResultType(enumOf(node.thenExpr()), qzranges::writtenConstantValue(node.thenExpr()),
                                                 enumOf(node.elseExpr()), qzranges::writtenConstantValue(node.elseExpr()))) {
        return type;
    }
    // Arms that are no integers: the wider of the two.
    auto held = [](const QZTypePtr& t) -> QZTypePtr {
        auto enumType = QZTypeAs<QZEnumType>(t);
        return enumType && enumType->underlyingType() ? enumType->underlyingType() : t;
    };
    return conditionalObjectType(QZType::widenType(held(a), held(b)), a, b);
}

void QZSemanticAnalyzer::visitIdentifier(QZIdentifierNode& node) {
    const std::string& name = node.identName();
    if (QZSymbolPtr symbol = symbolNotHiddenByAType(name)) {
        node.setResolvedType(symbol->symbolType());
        node.setBinding(symbol->binding());
        return;
    }
    if (name == "self" && currentClassNode_ && currentMethod_ && !currentMethod_->isStatic()) {
        QZTypePtr cls = typeTable_->typeForName(currentClassNode_->className());
        node.setResolvedType(cls ? QZPointerType::pointerToType(cls) : QZType::pointerType());
        return;
    }
    if (typeTable_->isTypeName(name)) {
        QZTypePtr type = typeTable_->typeForName(name);
        node.setResolvedType(refuseTypeNameAsValue(node, type) ? QZErrorStandInType() : type ? type : QZType::u8Type());
        return;
    }
    reportUndefinedIdentifier(node);
}

void QZSemanticAnalyzer::visitLiteralInt(QZLiteralIntNode& node) {
    node.setResolvedType(integerLiteralType(node.intValue()));
}

void QZSemanticAnalyzer::visitLiteralFloat(QZLiteralFloatNode& node) {
    node.setResolvedType(node.floatData().size() == 8 ? QZType::doubleType() : QZType::floatType());
}

void QZSemanticAnalyzer::visitLiteralString(QZLiteralStringNode& node) {
    node.setResolvedType(QZPointerType::pointerToType(QZType::u8Type()));
}

void QZSemanticAnalyzer::visitLiteralChar(QZLiteralCharNode& node) { node.setResolvedType(QZType::u8Type()); }

void QZSemanticAnalyzer::visitLiteralBool(QZLiteralBoolNode& node) { node.setResolvedType(QZType::boolType()); }

QZTypePtr QZSemanticAnalyzer::inferTypeFromLiteral(const QZNodePtr& node) {
    if (auto literal = QZNodeCast<QZLiteralIntNode>(node)) return integerLiteralType(literal->intValue());
    if (auto literal = QZNodeCast<QZLiteralFloatNode>(node)) {
        return literal->floatData().size() == 8 ? QZType::doubleType() : QZType::floatType();
    }
    if (QZNodeIs<QZLiteralStringNode>(node)) return QZPointerType::pointerToType(QZType::u8Type());
    if (QZNodeIs<QZLiteralBoolNode>(node)) return QZType::boolType();
    return QZType::u8Type();
}
