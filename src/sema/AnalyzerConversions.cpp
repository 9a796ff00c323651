// The analyser's conversions: ranks, autobox and unbox rewrites of arguments and right-hand
// sides, the cast a pointer received as a pointer of another element gets, candidate scores, the
// stack-instance check of strong class-pointer parameters, and the setter search that ranks its
// candidates.
#include "common/Format.h"
#include "frontend/ArrayType.h"
#include "frontend/PointerType.h"
#include "sema/AnalyzerClassRelations.h"
#include "sema/OverloadScoring.h"
#include "sema/BuiltinClone.h"
#include "sema/ListEntries.h"
#include "sema/TruthValues.h"
#include "sema/TypeCasts.h"
#include "sema/TypeQueries.h"

namespace {

// The argument list of a call or method call; null for any other node.
const QZNodeList* argumentsOf(const QZASTNode& node) {
    switch (node.nodeKind()) {
        case QZNodeKind::CallExpr: return &static_cast<const QZCallExprNode&>(node).arguments();
        case QZNodeKind::MethodCallExpr: return &static_cast<const QZMethodCallExprNode&>(node).arguments();
        default: return nullptr;
    }
}

void setArgumentsOf(QZASTNode& node, QZNodeList arguments) {
    if (node.nodeKind() == QZNodeKind::CallExpr) {
        static_cast<QZCallExprNode&>(node).setArguments(std::move(arguments));
    } else if (node.nodeKind() == QZNodeKind::MethodCallExpr) {
        static_cast<QZMethodCallExprNode&>(node).setArguments(std::move(arguments));
    }
}

// Replaces each paired argument for which `convert` gives a node; the list is copied on the
// first replacement and handed back only when something changed.
template <class Convert>
void rewriteArguments(QZASTNode& callNode, const std::vector<QZTypePtr>& paramTypes, Convert convert) {
    const QZNodeList* arguments = argumentsOf(callNode);
    if (!arguments) return;
    std::optional<QZNodeList> rewritten;
    const size_t count = std::min(arguments->size(), paramTypes.size());
    for (size_t i = 0; i < count; ++i) {
        QZNodePtr replacement = convert((*arguments)[i], paramTypes[i]);
        if (!replacement) continue;
        if (!rewritten) rewritten = *arguments;
        (*rewritten)[i] = std::move(replacement);
    }
    if (rewritten) setArgumentsOf(callNode, std::move(*rewritten));
}

// A pointer whose element is data or an object: what it reaches decides how it indexes, steps
// and counts references. The untyped `pointer` is the only pointer that is no QZPointerType.
bool pointsToElements(const QZTypePtr& type) {
    auto pointer = QZTypeAs<QZPointerType>(type);
    const QZTypePtr pointee = pointer ? pointer->pointeeType() : nullptr;
    return pointee && pointee->kind() != QZTypeKind::Function && pointee->kind() != QZTypeKind::Void;
}

bool isClassPointer(const QZTypePtr& type) {
    auto pointer = QZTypeAs<QZPointerType>(type);
    return pointer && pointer->pointeeType() && pointer->pointeeType()->kind() == QZTypeKind::Class;
}

}  // namespace

int64_t QZSemanticAnalyzer::conversionRankFrom(const QZTypePtr& from, const QZTypePtr& to, bool isIntLit,
                                               int64_t litValue) const {
    return QZConversionRank(from, to, isIntLit, litValue, QZAnalyzerClassRelations(*this));
}

std::optional<std::string> QZSemanticAnalyzer::autoboxClassNameForArgType(const QZTypePtr& argType,
                                                                          const QZTypePtr& paramType) const {
    return QZAutoboxClassName(argType, paramType, QZAnalyzerClassRelations(*this));
}

std::optional<std::string> QZSemanticAnalyzer::numberAccessorForLhsType(const QZTypePtr& type) {
    return QZNumberAccessorForType(type);
}

bool QZSemanticAnalyzer::canUnboxRhsType(const QZTypePtr& rhsType, const QZTypePtr& lhsType) const {
    return QZCanUnboxType(rhsType, lhsType, QZAnalyzerClassRelations(*this));
}

QZNodePtr QZSemanticAnalyzer::unboxRhs(const QZNodePtr& rhsNode, const QZTypePtr& lhsType) {
    std::optional<std::string> accessor = numberAccessorForLhsType(lhsType);
    if (!accessor || !rhsNode || !canUnboxRhsType(rhsNode->resolvedType(), lhsType)) return nullptr;
    QZNodePtr receiver = rhsNode;
    auto pointer = std::static_pointer_cast<QZPointerType>(rhsNode->resolvedType());
    if (pointer->pointeeType()->displayName() != "Number") {
        QZTypePtr number = typeTable_->typeForName("Number");
        if (!number) return nullptr;
        receiver = QZMakeNode<QZCastExprNode>(QZPointerType::pointerToType(number), rhsNode,
                                                    rhsNode->location());
    }
    auto call = QZMakeNode<QZMethodCallExprNode>(receiver, *accessor, QZNodeList{}, rhsNode->location());
    analyzeNode(call);
    return call;
}

QZNodePtr QZSemanticAnalyzer::pointerReceivedAs(const QZNodePtr& value, const QZTypePtr& target) const {
    // A list's entries are received by their elements and fields as a declaration's value is by
    // its variable, so an object in a list of strong places holds its reference too. The depth
    // is the type's nesting.
    if (QZNodeCast<QZBlockNode>(value)) {
        QZNodePtr shaped = QZRewriteListEntries(
            value, target, [this](const QZNodePtr& entry, const QZTypePtr& place, const std::string&) -> QZNodePtr {
                QZNodePtr received = pointerReceivedAs(entry, place);
                return received ? received : entry;
            });
        return shaped != value ? shaped : nullptr;
    }
    const QZTypePtr source = value ? value->resolvedType() : nullptr;
    if (!source || !target) return nullptr;
    const bool fromUntyped = type_queries::isUntypedPointer(source) && pointsToElements(target);
    const bool toUntyped = pointsToElements(source) && type_queries::isUntypedPointer(target);
    if (!fromUntyped && !toUntyped) return nullptr;
    // The cast gives a value, which is never weak: a weak receiver keeps its own rule for what it
    // stores (no reference taken), as it does from a written `(Item@)p`.
    QZTypePtr castType = target;
    if (auto pointer = QZTypeAs<QZPointerType>(target); pointer && pointer->isWeak())
        castType = QZPointerType::pointerToType(pointer->pointeeType(), pointer->placement());
    return QZMakeNode<QZCastExprNode>(castType, value, value->location());
}

void QZSemanticAnalyzer::applyAutoboxToArguments(QZASTNode& callNode, const std::vector<QZTypePtr>& paramTypes) {
    rewriteArguments(callNode, paramTypes, [this](const QZNodePtr& arg, const QZTypePtr& param) -> QZNodePtr {
        if (!arg) return nullptr;
        std::optional<std::string> box = autoboxClassNameForArgType(arg->resolvedType(), param);
        if (!box) return nullptr;
        auto receiver = QZMakeNode<QZIdentifierNode>(*box, arg->location());
        auto call = QZMakeNode<QZMethodCallExprNode>(receiver, *box == "String" ? "withCString" : "with",
                                                           QZNodeList{arg}, arg->location());
        analyzeNode(call);
        return call;
    });
}

void QZSemanticAnalyzer::applyUnboxToArguments(QZASTNode& callNode, const std::vector<QZTypePtr>& paramTypes) {
    rewriteArguments(callNode, paramTypes, [this](const QZNodePtr& arg, const QZTypePtr& param) -> QZNodePtr {
        if (!arg || !canUnboxRhsType(arg->resolvedType(), param)) return nullptr;
        return unboxRhs(arg, param);
    });
}

int64_t QZSemanticAnalyzer::scoreCandidateParamTypes(const std::vector<QZTypePtr>& paramTypes, bool isVarArgs,
                                                     const QZNodeList& arguments) const {
    return QZScoreCandidate(paramTypes, isVarArgs, arguments, QZAnalyzerClassRelations(*this));
}

std::string QZSemanticAnalyzer::describeArgTypes(const QZNodeList& arguments) {
    return QZDescribeArgTypes(arguments);
}

void QZSemanticAnalyzer::checkStackInstanceStrongParamArgs(const std::vector<QZTypePtr>& paramTypes,
                                                           const QZNodeList& arguments,
                                                           const std::string& calleeDesc,
                                                           const QZSourceLocation& location) {
    refuseObjectReadIntoInstanceParameter(paramTypes, arguments);
    if (!arc_) return;
    const size_t count = std::min(paramTypes.size(), arguments.size());
    for (size_t i = 0; i < count; ++i) {
        if (!isClassPointer(paramTypes[i])) continue;
        auto unary = QZNodeCast<QZUnaryExprNode>(arguments[i]);
        if (!unary || unary->op() != QZUnaryOp::AddressOf || !unary->operand()) continue;
        const QZTypePtr& instanceType = unary->operand()->resolvedType();
        if (!instanceType || instanceType->kind() != QZTypeKind::Class) continue;
        auto ident = QZNodeCast<QZIdentifierNode>(unary->operand());
        const std::string name = ident ? ident->identName() : "<stack instance>";
        const std::string& paramClass =
            std::static_pointer_cast<QZPointerType>(paramTypes[i])->pointeeType()->displayName();
        diagnostics_.emitError(
            QZFormat("cannot pass stack-allocated instance '%@' as strong pointer parameter of %@ — the "
                     "callee would retain a non-heap address; use `new %@(...)` or `%@.clone()` instead",
                     name, calleeDesc, paramClass, name),
            location);
    }
}

bool QZSemanticAnalyzer::argumentFitsSingleCandidate(const QZNodePtr& argument, const QZTypePtr& paramType) const {
    return valueFitsTarget(argument ? argument->resolvedType() : nullptr, paramType, argument);
}

bool QZSemanticAnalyzer::valueFitsTarget(const QZTypePtr& from, const QZTypePtr& target,
                                         const QZNodePtr& value) const {
    // What the analysis could not type has been reported already.
    if (!from || !target) return true;
    auto literal = QZNodeCast<QZLiteralIntNode>(value);
    if (conversionRankFrom(from, target, literal != nullptr, literal ? literal->intValue() : 0) != QZRankImpossible) {
        return true;
    }
    if (autoboxClassNameForArgType(from, target)) return true;
    // The built-in clone gives a new object, which a pointer to its class or an ancestor takes.
    if (QZIsBuiltinClone(value) && target->kind() == QZTypeKind::Pointer) {
        return valueFitsTarget(QZPointerType::pointerToType(from), target, nullptr);
    }
    // An enum takes only its own members (typed by their value); every integer converts from
    // an enum (the rank above).
    if (auto enumType = QZTypeAs<QZEnumType>(target)) return namesMemberOfEnum(value, *enumType);
    // A comparison or a logical operator gives 0 or 1, whatever type its operands lend it.
    if (QZIsTruthValue(value) && target->isInteger()) return true;
    if (from->isNumeric() && target->isNumeric()) return true;
    if (target->kind() == QZTypeKind::Pointer) {
        // An array passes as a pointer to its elements, which then takes the pointer rule.
        if (auto array = QZTypeAs<QZArrayType>(from)) {
            if (!QZTypeAs<QZPointerType>(target) || !array->elementType()) return true;  // the untyped pointer
            return valueFitsTarget(QZPointerType::pointerToType(array->elementType()), target, nullptr);
        }
        // A pointer of another pointee does not: class pointers of the wrong class and
        // functions of the wrong signature are left to the pointer check, which names the
        // argument.
        if (from->kind() == QZTypeKind::Pointer) return QZPointeeCheckedOnAssign(from, target);
    }
    return false;
}

bool QZSemanticAnalyzer::namesMemberOfEnum(const QZNodePtr& value, const QZEnumType& enumType) const {
    auto ident = QZNodeCast<QZIdentifierNode>(value);
    if (!ident || !enumType.valueForMember(ident->identName())) return false;
    QZSymbolPtr symbol = currentScope()->lookupSymbol(ident->identName());
    return symbol && symbol->storageClass() == QZStorageClass::EnumConstant;
}

std::string QZSemanticAnalyzer::displayedTypeOf(const QZNodePtr& value, const QZTypePtr& type) const {
    if (auto ident = QZNodeCast<QZIdentifierNode>(value)) {
        QZSymbolPtr symbol = currentScope()->lookupSymbol(ident->identName());
        auto owner = enumOfMember_.find(ident->identName());
        if (symbol && symbol->storageClass() == QZStorageClass::EnumConstant && owner != enumOfMember_.end())
            return owner->second;
    }
    return type ? type->displayName() : std::string("?");
}

QZNodeRef<QZMethodDeclNode> QZSemanticAnalyzer::setterMethodNamed(const std::string& name,
                                                                        const QZClassDeclNode* cls,
                                                                        const QZNodePtr& value,
                                                                        std::string* ownerOut) const {
    auto literal = QZNodeCast<QZLiteralIntNode>(value);
    const QZTypePtr valueType = value ? value->resolvedType() : nullptr;
    QZNodeRef<QZMethodDeclNode> best;
    std::string owner;
    int64_t bestRank = QZRankImpossible;
    for (QZNodeRef<QZClassDeclNode> c = cls ? classNamed(cls->className()) : nullptr; c;
         c = c->parentClass()) {
        bool declaresName = false;
        QZMethodDeclList setters;
        for (const auto& method : c->methods()) {
            if (method->methodName() != name) continue;
            declaresName = true;
            if (method->isStatic() || method->isVarArgs() || method->parameters().size() != 1) continue;
            setters.push_back(method);
            const int64_t rank = conversionRankFrom(valueType, method->parameters()[0]->paramType(),
                                                    literal != nullptr, literal ? literal->intValue() : 0);
            if (rank != QZRankImpossible && rank < bestRank) {
                best = method;
                owner = c->className();
                bestRank = rank;
            }
        }
        // One setter takes what a call of it takes: `o.level = w` of an i32 w narrows into a u16
        // level as `o.setLevel(w)` does, and as `o.level = o.level / -2` must where
        // `o.level /= -2` does.
        if (!best && setters.size() == 1 && value &&
            argumentFitsSingleCandidate(value, setters.front()->parameters()[0]->paramType())) {
            best = setters.front();
            owner = c->className();
        }
        if (declaresName) break;
    }
    if (ownerOut && best) *ownerOut = owner;
    return best;
}

QZNodeRef<QZClassDeclNode> QZSemanticAnalyzer::classOfValueType(const QZTypePtr& type) const {
    QZTypePtr t = type;
    if (auto pointer = QZTypeAs<QZPointerType>(t)) t = pointer->pointeeType();
    if (!t || t->kind() != QZTypeKind::Class) return nullptr;
    return classNamed(t->displayName());
}
