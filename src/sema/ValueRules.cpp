// Where a value goes it takes the conversion rule, wherever the syntax puts it: each element of
// a list initialiser against its element or field, each target of a tuple assignment, the
// variable of a for-in loop. An array is never copied as a whole. And the operators on pointers
// that mean nothing: an integer minus a pointer, an object pointer moved, a pointer compared
// with anything but a pointer or 0, pointers to unrelated types or classes compared, and members
// of two different enums compared.
#include "common/Format.h"
#include "frontend/ArrayType.h"
#include "frontend/IntegerFolding.h"
#include "frontend/PointerType.h"
#include "frontend/StructType.h"
#include "sema/ConversionRanks.h"
#include "sema/ErrorStandIn.h"
#include "frontend/OperatorWords.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeQueries.h"
#include "sema/TruthValues.h"
#include "sema/TypeCasts.h"

namespace {

// The class an object pointer points to, by name; empty for any other type.
std::string objectClassOf(const QZTypePtr& type) {
    auto pointer = QZTypeAs<QZPointerType>(type);
    if (!pointer || !pointer->pointeeType() || pointer->pointeeType()->kind() != QZTypeKind::Class) return "";
    return pointer->pointeeType()->displayName();
}

}  // namespace

void QZSemanticAnalyzer::checkListInitialiser(const QZTypePtr& target, const QZBlockNode& list,
                                              const std::string& site) {
    const QZNodeList& elements = list.statements();
    if (auto array = QZTypeAs<QZArrayType>(target)) {
        // Too many elements for a declared array are reported with the declaration.
        const size_t count = array->elementCount() == 0 ? elements.size()
                                                        : std::min<size_t>(elements.size(), array->elementCount());
        for (size_t i = 0; i < count; ++i) {
            if (!elements[i]) continue;
            checkRowLength(array->elementType(), elements[i], "");
            checkValueReceived(array->elementType(), elements[i], site, elements[i]->location());
        }
        return;
    }
    auto record = QZTypeAs<QZStructType>(target);
    if (!record) return;
    const auto& fields = record->fields();
    if (elements.size() > fields.size()) {
        diagnostics_.emitError(QZFormat("Struct '%@' of %lu field%@ is given %lu initialisers", record->structName(),
                                        fields.size(), fields.size() == 1 ? "" : "s", elements.size()) +
                                   reasonOfBinaryElement(list),
                               list.location());
    }
    for (size_t i = 0; i < std::min(elements.size(), fields.size()); ++i) {
        if (!elements[i]) continue;
        checkRowLength(fields[i]->fieldType(), elements[i], fields[i]->fieldName());
        checkValueReceived(fields[i]->fieldType(), elements[i], site, elements[i]->location());
    }
}

bool QZSemanticAnalyzer::reportWholeArrayCopy(const QZTypePtr& target, const QZTypePtr& source,
                                              const std::string& site, const QZSourceLocation& location) {
    if (target->kind() != QZTypeKind::Array || source->kind() != QZTypeKind::Array) return false;
    diagnostics_.emitError(QZFormat("%@: an array cannot be assigned as a whole (%@ to %@): copy it element by element",
                                    site, source->displayName(), target->displayName()),
                           location);
    return true;
}

void QZSemanticAnalyzer::checkTupleTargets(const QZTupleAssignNode& node) {
    auto results = multiValueCalls_.find(node.sourceExpr().get());
    for (size_t i = 0; i < node.targets().size(); ++i) {
        const QZNodePtr& target = node.targets()[i];
        if (!target) continue;
        auto declared = QZNodeCast<QZVariableDeclNode>(target);
        if (!declared) {
            const bool outerLValue = memberAccessAsLValue_;
            memberAccessAsLValue_ = true;
            analyzeNode(target);
            memberAccessAsLValue_ = outerLValue;
            checkPlace(target, "Assignment", target->location());
        }
        // More targets than values are reported by the caller.
        if (results == multiValueCalls_.end() || i >= results->second.size()) continue;
        const QZTypePtr& value = results->second[i];
        const QZTypePtr place = declared ? declared->declaredType() : type_queries::resolvedTypeOf(target);
        const char* site = declared ? "initialiser" : "assignment";
        checkTypeFits(place, value, nullptr, site, target->location());
        checkClassPointerAssign(place, value, nullptr, site, target->location());
    }
}

void QZSemanticAnalyzer::checkForInVariable(const QZForInNode& node) {
    auto variable = QZNodeCast<QZVariableDeclNode>(node.loopVar());
    const QZNodePtr& collection = node.collection();
    if (!variable || !collection) return;
    const QZTypePtr element = forInElementType(collection);
    checkTypeFits(variable->declaredType(), element, nullptr, "for-in", variable->location());
    warnNarrowForInVariable(*variable, element, collection);
}

QZTypePtr QZSemanticAnalyzer::forInElementType(const QZNodePtr& collection) {
    if (!collection) return nullptr;
    if (QZNodeIs<QZRangeExprNode>(collection) || QZNodeIs<QZSliceExprNode>(collection)) {
        return collection->resolvedType();
    }
    if (auto array = QZTypeAs<QZArrayType>(collection->resolvedType())) return array->elementType();
    return nullptr;
}

bool QZSemanticAnalyzer::checkPointerMove(QZBinaryOp op, const QZTypePtr& left, const QZTypePtr& right,
                                          const QZSourceLocation& location) {
    if (op != QZBinaryOp::Add && op != QZBinaryOp::Sub) return true;
    const bool leftPointer = left && left->isPointerLike(), rightPointer = right && right->isPointerLike();
    if (leftPointer == rightPointer) return true;  // two pointers, or none: the operator rule decides
    const std::string show = QZFormat("(%@ and %@)", left ? left->displayName() : std::string("?"),
                                      right ? right->displayName() : std::string("?"));
    if (op == QZBinaryOp::Sub && rightPointer) {
        diagnostics_.emitError(QZFormat("Operator '-' cannot subtract a pointer from an integer %@: only an integer "
                                        "may be subtracted from a pointer; two pointers subtract as they are "
                                        "('b - a' counts the elements between them), or cast both to an integer "
                                        "('(i32)b - (i32)a' counts the bytes)",
                                        show),
                               location);
        return false;
    }
    if (objectClassOf(leftPointer ? left : right).empty()) return true;
    diagnostics_.emitError(QZFormat("Operator '%@' cannot move an object pointer %@: an object is reached only "
                                    "through its own address",
                                    QZBinaryOpWord(op), show),
                           location);
    return false;
}

// Two pointers that are not objects compare when one could be stored into the other (an array
// as a pointer to its elements): the untyped `pointer` against any, one pointee against the same.
bool QZSemanticAnalyzer::checkPlainPointerComparison(const QZBinaryExprNode& node, const QZTypePtr& left,
                                                     const QZTypePtr& right) {
    auto decayed = [](const QZTypePtr& type) -> QZTypePtr {
        auto array = QZTypeAs<QZArrayType>(type);
        return array && array->elementType() ? QZPointerType::pointerToType(array->elementType()) : type;
    };
    const QZTypePtr l = decayed(left), r = decayed(right);
    if (valueFitsTarget(l, r, nullptr) || valueFitsTarget(r, l, nullptr)) return true;
    diagnostics_.emitError(QZFormat("Operator '%@' cannot compare %@ with %@: pointers to different types; cast one "
                                    "to the other's type to compare the addresses",
                                    QZBinaryOpWord(node.op()), left->displayName(), right->displayName()),
                           node.location());
    return false;
}

bool QZSemanticAnalyzer::checkPointerComparison(const QZBinaryExprNode& node) {
    if (!QZIsComparison(node.op())) return true;
    const QZTypePtr left = type_queries::resolvedTypeOf(node.left()), right = type_queries::resolvedTypeOf(node.right());
    if (!left || !right || QZIsErrorStandIn(left) || QZIsErrorStandIn(right)) return true;
    const bool leftPointer = left->isPointerLike(), rightPointer = right->isPointerLike();
    if (!leftPointer && !rightPointer) return checkEnumComparison(node, left, right);
    if (leftPointer && rightPointer) {
        const std::string a = objectClassOf(left), b = objectClassOf(right);
        // An object against a plain pointer is the same question as two plain pointers: the
        // untyped `pointer` compares with it, a string or a `u8@` never points at an object.
        if (a.empty() || b.empty()) return checkPlainPointerComparison(node, left, right);
        if (a == b) return true;
        if (QZProtocolConstraintOf(QZTypeAs<QZPointerType>(left)->pointeeType()) ||
            QZProtocolConstraintOf(QZTypeAs<QZPointerType>(right)->pointeeType())) {
            return true;
        }
        auto classA = classNamed(a), classB = classNamed(b);
        if (!classA || !classB || inheritsFromOrEquals(classA.get(), classB.get()) ||
            inheritsFromOrEquals(classB.get(), classA.get())) {
            return true;
        }
        diagnostics_.emitError(QZFormat("Operator '%@' cannot compare %@ with %@: objects of unrelated classes are "
                                        "never the same",
                                        QZBinaryOpWord(node.op()), left->displayName(), right->displayName()),
                               node.location());
        return false;
    }
    // A pointer against anything else: only the null pointer 0 means something. `s[i] == "a"`
    // asks whether a character is an address, which it never is.
    const QZNodePtr& number = leftPointer ? node.right() : node.left();
    const QZTypePtr& numberType = leftPointer ? right : left;
    const bool holdsNumber = numberType->isNumeric() || numberType->kind() == QZTypeKind::Bool ||
                             numberType->kind() == QZTypeKind::Enum;
    if (!holdsNumber) return true;  // a function's name or a record: the conversion rules speak for it
    if (auto constant = constantIndexOf(number); constant && *constant == 0) return true;
    diagnostics_.emitError(QZFormat("Operator '%@' cannot compare %@ with %@: a pointer compares with a pointer or "
                                    "with 0",
                                    QZBinaryOpWord(node.op()), left->displayName(), right->displayName()),
                           node.location());
    const QZNodePtr& pointer = leftPointer ? node.left() : node.right();
    noteCharacterInDoubleQuotes(pointer, node.location());
    return false;
}

// Members of two enums name different things, whatever numbers they stand for.
bool QZSemanticAnalyzer::checkEnumComparison(const QZBinaryExprNode& node, const QZTypePtr& left,
                                             const QZTypePtr& right) {
    if (left->kind() != QZTypeKind::Enum || right->kind() != QZTypeKind::Enum) return true;
    if (left->displayName() == right->displayName()) return true;
    diagnostics_.emitError(QZFormat("Operator '%@' cannot compare %@ with %@: members of different enums are never "
                                    "the same; cast both to an integer type to compare their numbers",
                                    QZBinaryOpWord(node.op()), left->displayName(), right->displayName()),
                           node.location());
    return false;
}

std::optional<int64_t> QZSemanticAnalyzer::constantIndexOf(const QZNodePtr& index) {
    // Folded as the program computes it, so that "-1 - 1" is caught as "-2" is.
    QZFoldNameLookup constants = [this](const std::string& name) -> std::optional<QZNamedConstant> {
        QZSymbolPtr symbol = currentScope()->lookupSymbol(name);
        return symbol ? symbol->constantValue() : std::nullopt;
    };
    int64_t value = 0;
    if (QZFoldIntegerConstant(index, &value, constants, {}, targetWidths_) != QZIntegerFold::Folded) return std::nullopt;
    return value;
}
