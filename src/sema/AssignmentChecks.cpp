// Assignments: the type, unboxing of a Number assigned to a scalar, property setters (a
// compound assignment to a property becomes a plain one whose value reads the getter), the
// class-pointer check and function addresses stored in function pointers.
#include <utility>

#include "common/Format.h"
#include "frontend/PointerType.h"
#include "frontend/StructType.h"
#include "sema/ErrorStandIn.h"
#include "sema/MethodCandidates.h"
#include "frontend/OperatorWords.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeQueries.h"
#include "sema/TypeCasts.h"

namespace {

bool classChainHasIvar(QZNodeRef<QZClassDeclNode> cls, const std::string& name) {
    for (; cls; cls = cls->parentClass()) {
        for (const auto& ivar : cls->ivars()) {
            if (ivar->varName() == name) return true;
        }
    }
    return false;
}

}  // namespace

// A Java-style setter `void setScore(u16 score) { self.score = score; }` means the field: read
// as a call of itself it would recur until the stack is gone. Likewise a getter `score()` that
// returns `self.score`. Only `self` in the accessor's own body, and only where the field exists.
bool QZSemanticAnalyzer::accessorReachesOwnField(const QZMemberAccessNode& member,
                                                 const QZMethodDeclNode* accessor) const {
    if (!accessor || accessor != currentMethod_ || !currentClassNode_ || accessor->isStatic()) return false;
    auto base = QZNodeCast<QZIdentifierNode>(member.base());
    if (!base || base->identName() != "self" || currentScope()->lookupSymbol("self")) return false;
    return classChainHasIvar(classNamed(currentClassNode_->className()), member.memberName());
}

void QZSemanticAnalyzer::visitAssignExpr(QZAssignExprNode& node) {
    const bool outerLValue = memberAccessAsLValue_;
    memberAccessAsLValue_ = true;
    QZNodePtr outerAssigned = std::exchange(assignedValue_, node.rhs());
    analyzeNode(node.lhs());
    assignedValue_ = std::move(outerAssigned);
    memberAccessAsLValue_ = outerLValue;
    checkPlace(node.lhs(), "Assignment", node.location());

    const QZTypePtr lhsType = type_queries::resolvedTypeOf(node.lhs());
    if (QZNodeIs<QZBlockNode>(node.rhs())) {
        reportListAssigned(node);
        node.setResolvedType(lhsType ? lhsType : QZType::u8Type());
        return;
    }
    QZTypePtr outerExpected = expectedType_;
    if (lhsType) expectedType_ = lhsType;
    analyzeNode(node.rhs());
    expectedType_ = outerExpected;
    chooseOverloadForPointer(lhsType, node.rhs());

    QZTypePtr rhsType = type_queries::resolvedTypeOf(node.rhs());
    node.setResolvedType(lhsType ? lhsType : rhsType ? rhsType : QZType::u8Type());
    warnParameterStoredIntoItself(node);

    if (node.assignOp() == QZAssignOp::Assign && canUnboxRhsType(rhsType, lhsType)) {
        if (QZNodePtr unboxed = unboxRhs(node.rhs(), lhsType)) {
            node.replaceRhs(unboxed);
            node.setResolvedType(lhsType);
        }
    }

    auto member = QZNodeCast<QZMemberAccessNode>(node.lhs());
    QZNodeRef<QZClassDeclNode> cls = member ? classOfValueType(type_queries::resolvedTypeOf(member->base())) : nullptr;
    const std::string setterName = member ? propertySetterNameFor(member->memberName()) : std::string();

    QZNodeRef<QZMethodDeclNode> setter = cls ? setterMethodNamed(setterName, cls.get(), node.rhs(), nullptr) : nullptr;
    if (setter && accessorReachesOwnField(*member, setter.get())) cls = nullptr;  // the field itself

    if (cls && node.assignOp() != QZAssignOp::Assign && setter) {
        // obj.count += 1 becomes obj.count = obj.count + 1: the read goes through the getter.
        auto read = QZMakeNode<QZMemberAccessNode>(member->base(), member->memberName(),
                                                         member->isArrow(), member->location());
        memberAccessAsLValue_ = false;
        analyzeNode(read);
        memberAccessAsLValue_ = outerLValue;
        const QZBinaryOp op = QZBinaryOpForCompoundAssign(node.assignOp());
        auto combined = QZMakeNode<QZBinaryExprNode>(op, read, node.rhs(), node.location());
        const QZTypePtr a = read->resolvedType(), b = type_queries::resolvedTypeOf(node.rhs());
        if (a && b) {
            // Typed as the operator written out is, as every compound assignment is.
            const std::string written = std::string(QZBinaryOpWord(op)) + "=";
            typeOperation(*combined, written.c_str());
        } else {
            combined->setResolvedType(a ? a : b ? b : QZType::u8Type());
        }
        node.collapseToPlainAssignWithRhs(combined);
        node.setResolvedType(combined->resolvedType());
    }

    if (node.assignOp() != QZAssignOp::Assign) {
        if (typeCompoundAsLongForm(node, lhsType)) return;
        receiveInto(node.rhs(), lhsType);
        checkCompoundAssign(lhsType, node);
        warnFloatLiteralWidened(lhsType, node.rhs());
        return;
    }
    bool storesIntoLhs = true;
    if (cls) {
        std::string owner;
        if (auto setter = setterMethodNamed(setterName, cls.get(), node.rhs(), &owner)) {
            node.setResolvedSetterMethod(setter);
            node.setResolvedSetterName(setter->symbolName());
            node.setResolvedSetterClass(owner);
            node.setResolvedType(setter->returnTypes().empty() ? QZType::voidType() : setter->returnTypes().front());
            storesIntoLhs = false;
        } else if (!QZIsErrorStandIn(lhsType) && !classChainHasIvar(cls, member->memberName())) {
            reportUnsettableProperty(*member, *cls, setterName, node);
            storesIntoLhs = false;
        }
    }
    if (storesIntoLhs && isPlace(node.lhs())) {
        QZNodePtr outerPlace = std::exchange(placeStoredInto_, node.lhs());
        checkValueFits(lhsType, node.rhs(), "assignment", node.location());
        placeStoredInto_ = std::move(outerPlace);
    }
    checkClassPointerAssign(lhsType, type_queries::resolvedTypeOf(node.rhs()), node.rhs(), "assignment", node.location());
    if (storesIntoLhs) {
        warnNewObjectIntoWeakPlace(lhsType, node.rhs(), node.location());
        refuseSelfKeptByDealloc(node.lhs(), lhsType, node.rhs(), node.location());
    }
    if (currentFunctionLabel_ && QZIsFunctionPointer(lhsType)) {
        recordIndirectCallTarget(addressTakenFunctionLabelFromNode(node.rhs()), currentFunctionLabel_);
    }
    if (storesIntoLhs && node.assignOp() == QZAssignOp::Assign) {
        if (QZNodePtr cast = pointerReceivedAs(node.rhs(), lhsType)) node.replaceRhs(cast);
    }
}

// A list in braces fills a variable where it is declared, not later: `a = {4, 5, 6};` has no
// meaning to translate.
void QZSemanticAnalyzer::reportListAssigned(const QZAssignExprNode& node) {
    auto name = QZNodeCast<QZIdentifierNode>(node.lhs());
    const std::string place = name ? name->identName() : std::string("a");
    const QZTypePtr lhsType = type_queries::resolvedTypeOf(node.lhs());
    std::string example = QZFormat("'%@[0] = ...;'", place);
    if (auto record = QZTypeAs<QZStructType>(lhsType); record && !record->fields().empty()) {
        example = QZFormat("'%@.%@ = ...;'", place, record->fields().front()->fieldName());
    }
    diagnostics_.emitError(QZFormat("assignment: a list in braces only initialises a variable in its declaration: "
                                    "assign the elements one by one (%@)",
                                    example),
                           node.rhs()->location());
}

// A property is set through its setter: one that cannot take the value, or none at all beside
// the getter, leaves nothing to store into.
void QZSemanticAnalyzer::reportUnsettableProperty(const QZMemberAccessNode& member, const QZClassDeclNode& cls,
                                                  const std::string& setterName, const QZAssignExprNode& node) {
    if (QZIsErrorStandIn(type_queries::resolvedTypeOf(member.base())) || QZIsErrorStandIn(type_queries::resolvedTypeOf(node.rhs()))) return;
    if (!checkSingleValue(node.rhs())) return;
    auto [owner, setters] = QZMethodOwner(classNamed(cls.className()), setterName);
    if (owner) {
        diagnostics_.emitError(QZFormat("No overload of '%@.%@' matches argument types (%@)", owner->className(),
                                        setterName, describeArgTypes(QZNodeList{node.rhs()})),
                               node.location());
        return;
    }
    diagnostics_.emitError(QZFormat("Property '%@' of '%@' has no setter '%@'", member.memberName(),
                                    cls.className(), setterName),
                           node.location());
}
