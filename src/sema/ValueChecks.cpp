// Values put to use: a call that gives no value or several where one is needed, a value of a
// type its place cannot take, conditions and indices of the wrong kind, constant indices past
// the end of an array, arrays without elements or with more initialisers than elements, and
// arithmetic on pointers that means nothing. Each is reported where it is written; a value whose
// type came from an earlier error draws nothing more.
#include <cctype>

#include "common/Format.h"
#include "frontend/ArrayType.h"
#include "sema/ErrorStandIn.h"
#include "sema/MethodCandidates.h"
#include "frontend/OperatorWords.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TruthValues.h"
#include "sema/TypeCasts.h"
#include "sema/TypeQueries.h"

namespace {

// One byte as a program writes it between the quotes given: a blank or a letter as it is, the
// quote itself, a backslash and a control character as their escapes.
std::string escapedBetween(unsigned char byte, char quote) {
    switch (byte) {
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    case '\0': return "\\0";
    case '\\': return "\\\\";
    default: break;
    }
    if (byte == static_cast<unsigned char>(quote)) return std::string("\\") + quote;
    if (std::isprint(byte)) return std::string(1, static_cast<char>(byte));
    return QZFormat("\\x%02X", static_cast<unsigned>(byte));
}

bool isPointerLike(const QZTypePtr& type) {
    return type && (type->kind() == QZTypeKind::Pointer || type->kind() == QZTypeKind::Array);
}

// The name a call is written with, for the messages; empty for anything else.
std::string calleeNameOf(const QZNodePtr& value) {
    if (auto call = QZNodeCast<QZCallExprNode>(value)) return call->calleeName();
    if (auto method = QZNodeCast<QZMethodCallExprNode>(value)) return method->methodName();
    return "";
}

}  // namespace

void QZSemanticAnalyzer::noteCallResults(QZASTNode& call, const std::vector<QZTypePtr>& returnTypes) {
    call.setResolvedType(QZFirstTypeOrVoid(returnTypes));
    std::vector<QZTypePtr> results;
    for (const QZTypePtr& type : returnTypes) {
        if (type && !type->isVoid()) results.push_back(type);
    }
    if (results.size() > 1) {
        multiValueCalls_[&call] = std::move(results);
    } else {
        multiValueCalls_.erase(&call);
    }
}

size_t QZSemanticAnalyzer::resultCountOf(const QZNodePtr& value) const {
    if (!value) return 0;
    auto it = multiValueCalls_.find(value.get());
    if (it != multiValueCalls_.end()) return it->second.size();
    const QZTypePtr& type = value->resolvedType();
    return type && type->isVoid() ? 0 : 1;
}

bool QZSemanticAnalyzer::checkSingleValue(const QZNodePtr& value) {
    if (!value || QZIsErrorStandIn(value->resolvedType())) return true;
    const size_t count = resultCountOf(value);
    if (count == 1) return true;
    const std::string callee = calleeNameOf(value);
    if (count == 0) {
        diagnostics_.emitError(callee.empty() ? std::string("Expression gives no value to use")
                                              : QZFormat("'%@' returns no value to use", callee),
                               value->location());
    } else {
        diagnostics_.emitError(
            QZFormat("'%@' returns %lu values where one is needed: take them with '(a, b) = %@(...)'", callee,
                     count, callee),
            value->location());
    }
    return false;
}

bool QZSemanticAnalyzer::refuseSeveralValues(const QZNodePtr& value) {
    if (resultCountOf(value) <= 1) return false;
    checkSingleValue(value);
    return true;
}

void QZSemanticAnalyzer::checkArgumentValues(const QZNodeList& arguments) {
    for (const QZNodePtr& argument : arguments) refuseSeveralValues(argument);
}

void QZSemanticAnalyzer::checkValueFits(const QZTypePtr& target, const QZNodePtr& value, const std::string& site,
                                        const QZSourceLocation& location) {
    if (auto list = QZNodeCast<QZBlockNode>(value)) {
        checkListInitialiser(target, *list, site);
        return;
    }
    if (!checkSingleValue(value) || !target || target->isAuto()) return;
    receiveInto(value, target);
    warnNarrowComputation(value, target);
    warnWrapBeforeDivision(value, target);
    checkTypeFits(target, value->resolvedType(), value, site, location);
    warnConstantOutOfRange(target, value);
    warnConstantOperandOutOfRange(target, value);
    warnFloatLiteralWidened(target, value);
}

void QZSemanticAnalyzer::checkValueReceived(const QZTypePtr& target, const QZNodePtr& value,
                                            const std::string& site, const QZSourceLocation& location) {
    checkValueFits(target, value, site, location);
    if (!value || QZNodeIs<QZBlockNode>(value)) return;
    checkClassPointerAssign(target, value->resolvedType(), value, site, location);
    warnNewObjectIntoWeakPlace(target, value, location);
}

void QZSemanticAnalyzer::checkTypeFits(const QZTypePtr& target, const QZTypePtr& source, const QZNodePtr& value,
                                       const std::string& site, const QZSourceLocation& location) {
    if (!target || !source || target->isAuto() || QZIsErrorStandIn(source) || QZIsErrorStandIn(target)) return;
    if (reportWholeArrayCopy(target, source, site, location)) return;
    // The same rule as for an argument: what cannot be passed cannot be stored either. A pointer
    // also stands for its truth.
    if (valueFitsTarget(source, target, value)) return;
    if (target->kind() == QZTypeKind::Bool && isPointerLike(source)) return;
    diagnostics_.emitError(
        QZFormat("%@: cannot convert '%@' to '%@'", site, displayedTypeOf(value, source), target->displayName()),
        location);
    noteConversionHabit(target, source, value, location);
    if (target->isInteger()) noteCharacterInDoubleQuotes(value, location);
}

// `u8 c = "a";`, `s[i] == "\n"`: a character of C and Java is written in single quotes.
void QZSemanticAnalyzer::noteCharacterInDoubleQuotes(const QZNodePtr& value, const QZSourceLocation& location) {
    auto text = QZNodeCast<QZLiteralStringNode>(value);
    if (!text || text->stringValue().size() != 1) return;
    const auto byte = static_cast<unsigned char>(text->stringValue()[0]);
    diagnostics_.emitNote(QZFormat("a character is written in single quotes, '%@'; \"%@\" is a string",
                                   escapedBetween(byte, '\''), escapedBetween(byte, '"')),
                          location);
}

void QZSemanticAnalyzer::checkCondition(const QZNodePtr& condition) {
    if (!condition || !checkSingleValue(condition)) return;
    const QZTypePtr& type = condition->resolvedType();
    if (!type || QZIsErrorStandIn(type)) return;
    // A comparison, `&&`, `||` or `!` is a truth value whatever type the analysis widened its
    // operands to (`p != buf + 5 && n == 0` is as good a condition as its parts).
    if (QZIsTruthValue(condition)) return;
    // An array is never null, so as a condition it would always hold.
    if (type->isNumeric() || (isPointerLike(type) && type->kind() != QZTypeKind::Array)) return;
    diagnostics_.emitError(
        QZFormat("Condition must be a number, bool, enum or pointer (got %@)", type->displayName()),
        condition->location());
}

void QZSemanticAnalyzer::checkIndex(const QZSubscriptExprNode& node) {
    const QZNodePtr& index = node.index();
    if (!index || !checkSingleValue(index)) return;
    const QZTypePtr& type = index->resolvedType();
    if (!type || QZIsErrorStandIn(type)) return;
    if (!type->isInteger()) {
        diagnostics_.emitError(QZFormat("Index must be an integer (got %@)", type->displayName()), index->location());
        return;
    }
    warnNarrowIndex(node);
    auto array = QZTypeAs<QZArrayType>(node.base() ? node.base()->resolvedType() : nullptr);
    if (!array || array->elementCount() == 0) return;
    std::optional<int64_t> value = constantIndexOf(index);
    if (!value || (*value >= 0 && static_cast<uint64_t>(*value) < array->elementCount())) return;
    // `&a[N]` is the end mark a loop runs up to, as `a + N` is; only reading or writing there is wrong.
    if (&node == addressedOperand_ && static_cast<uint64_t>(*value) == array->elementCount()) return;
    diagnostics_.emitError(QZFormat("Index %ld is outside the array of %lu elements (0 to %lu)", *value,
                                    array->elementCount(), array->elementCount() - 1),
                           index->location());
}

std::string QZSemanticAnalyzer::reasonOfBinaryElement(const QZBlockNode& list) {
    return list.binaryElementReason().empty() ? std::string() : ": " + list.binaryElementReason();
}

bool QZSemanticAnalyzer::checkArrayDeclaration(const QZVariableDeclNode& var) {
    auto array = QZTypeAs<QZArrayType>(var.declaredType());
    if (!array) return true;
    auto list = QZNodeCast<QZBlockNode>(var.initialiser());
    if (array->elementCount() == 0) {
        // "[]" takes its size from a list initialiser; without one there is nothing to hold.
        if (list) return true;
        if (QZNodeIs<QZNewExprNode>(var.initialiser())) {
            // Java's `u8[] a = new u8[5];`: the array is on the heap, and a pointer holds it.
            const std::string element = array->elementType() ? array->elementType()->displayName() : "u8";
            diagnostics_.emitError(QZFormat("Array '%@' has no size: an array made with 'new' is held by a pointer, "
                                            "'%@@ %@ = new %@[n];'",
                                            var.varName(), element, var.varName(), element),
                                   var.location());
        } else {
            diagnostics_.emitError(QZFormat("Array '%@' has no elements: give it a size of at least 1", var.varName()),
                                   var.location());
        }
        return false;
    }
    if (list && list->statements().size() > array->elementCount()) {
        diagnostics_.emitError(QZFormat("Array '%@' of %lu elements is given %lu initialisers", var.varName(),
                                        array->elementCount(), list->statements().size()) +
                                   reasonOfBinaryElement(*list),
                               list->location());
    }
    return true;
}

bool QZSemanticAnalyzer::checkOperands(const QZBinaryExprNode& node) {
    const bool leftOk = checkSingleValue(node.left());
    const bool rightOk = checkSingleValue(node.right());
    if (!leftOk || !rightOk) return false;
    warnFloatLiteralOperand(node);
    const QZTypePtr left = node.left() ? node.left()->resolvedType() : nullptr;
    const QZTypePtr right = node.right() ? node.right()->resolvedType() : nullptr;
    if (!checkStringConcatenation(node)) return false;
    warnStringComparison(node);
    return checkPointerOperator(node.op(), left, right, node.location()) && checkPointerComparison(node);
}

bool QZSemanticAnalyzer::checkPointerOperator(QZBinaryOp op, const QZTypePtr& left, const QZTypePtr& right,
                                              const QZSourceLocation& location) {
    const bool leftPointer = isPointerLike(left), rightPointer = isPointerLike(right);
    if (!leftPointer && !rightPointer) return true;
    if (!checkPointerMove(op, left, right, location)) return false;
    bool meaningless = false;
    switch (op) {
        case QZBinaryOp::Add: meaningless = leftPointer && rightPointer; break;
        case QZBinaryOp::Mul:
        case QZBinaryOp::Div:
        case QZBinaryOp::Mod:
        case QZBinaryOp::Shl:
        case QZBinaryOp::Shr:
        case QZBinaryOp::RotateLeft:
        case QZBinaryOp::RotateRight: meaningless = true; break;
        default: break;
    }
    if (!meaningless) return true;
    const char* word = QZBinaryOpWord(op);
    diagnostics_.emitError(QZFormat("Operator '%@' cannot take a pointer (%@ and %@): only an integer may be added "
                                    "to or subtracted from a pointer; cast to an integer type to compute with "
                                    "the address",
                                    word, left ? left->displayName() : std::string("?"),
                                    right ? right->displayName() : std::string("?")),
                           location);
    return false;
}

// "a op= b" stores "a op b" back into a, for the places that are not plain numbers (those are
// typed as the long form, CompoundAssignments.cpp): a number cannot take a pointer, a record or
// an object that way, and a pointer moves only as "a op b" could.
void QZSemanticAnalyzer::checkCompoundAssign(const QZTypePtr& target, const QZAssignExprNode& node) {
    if (!checkSingleValue(node.rhs())) return;
    const QZTypePtr source = node.rhs() ? node.rhs()->resolvedType() : nullptr;
    if (!target || !source || QZIsErrorStandIn(target) || QZIsErrorStandIn(source)) return;
    const QZBinaryOp binaryOp = QZBinaryOpForCompoundAssign(node.assignOp());
    // `p += 1.5` is `p = p + 1.5`, whose float sum neither a pointer nor an enum takes: refused as
    // the long form is, rather than stepping the pointer by the float's bits or truncating it.
    if ((isPointerLike(target) || target->kind() == QZTypeKind::Enum) && type_queries::isFloating(source)) {
        diagnostics_.emitError(
            QZFormat("assignment: cannot convert '%@' to '%@'", source->displayName(), target->displayName()),
            node.location());
        return;
    }
    if (isPointerLike(target)) {
        if (checkPointerOperator(binaryOp, target, source, node.location()) && target->kind() == QZTypeKind::Pointer) {
            warnNarrowComputation(node.rhs(), QZType::u16Type());
        }
        return;
    }
    if (target->isNumeric() && !source->isNumeric()) {
        diagnostics_.emitError(
            QZFormat("assignment: cannot convert '%@' to '%@'", source->displayName(), target->displayName()),
            node.location());
        return;
    }
    // `x += 1000` on a u8 adds what the constant keeps in x's width (232): said as for `x = 1000`.
    // Other operators keep their own meaning of a wide constant (`x /= 1000` is 0).
    const QZAssignOp op = node.assignOp();
    if (op == QZAssignOp::DivAssign || op == QZAssignOp::ModAssign) {
        checkDivisionByZero(node.lhs(), op == QZAssignOp::DivAssign ? "/=" : "%=", node.rhs(), target,
                            node.location());
    }
    if (op == QZAssignOp::AddAssign || op == QZAssignOp::SubAssign || op == QZAssignOp::MulAssign)
        warnConstantOutOfRange(target, node.rhs());
    // The right side is an operand of `a op b`, computed in a's type: a narrow one wraps first.
    if (binaryOp <= QZBinaryOp::BitXor) warnNarrowComputation(node.rhs(), target);
}

void QZSemanticAnalyzer::checkAddressOperand(const QZUnaryExprNode& node) {
    const QZNodePtr& operand = node.operand();
    // A bare name is a variable, a function or "self"; undefined names are reported already.
    if (!operand || QZNodeIs<QZIdentifierNode>(operand) || QZIsErrorStandIn(operand->resolvedType())) return;
    if (isPlace(operand)) return;
    diagnostics_.emitError("'&' needs a place to take the address of: a variable, a member, an element or "
                           "'@pointer'",
                           node.location());
}
