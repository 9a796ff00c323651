// Mistakes that would otherwise be reported later and elsewhere, under a message about what
// they caused: each is named here, at the construct that holds it.
#include "common/Format.h"
#include "frontend/ArrayType.h"
#include "frontend/PointerType.h"
#include "sema/ErrorStandIn.h"
#include "frontend/OperatorWords.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeQueries.h"
#include "sema/TruthValues.h"

namespace {

}  // namespace

bool QZSemanticAnalyzer::checkRecordComparison(const QZBinaryExprNode& node) {
    if (!QZIsComparison(node.op())) return true;
    const char* word = QZBinaryOpWord(node.op());
    const QZTypePtr left = node.left() ? node.left()->resolvedType() : nullptr;
    const QZTypePtr right = node.right() ? node.right()->resolvedType() : nullptr;
    if (!type_queries::isRecord(left) && !type_queries::isRecord(right)) return true;
    // A struct or an object by value is several bytes: no comparison of the whole is made.
    const std::string what = left && right && left->displayName() == right->displayName()
                                 ? QZFormat("two %@", left->displayName())
                                 : QZFormat("%@ and %@", left ? left->displayName() : std::string("?"),
                                            right ? right->displayName() : std::string("?"));
    diagnostics_.emitError(QZFormat("'%@' cannot compare %@: compare their fields one by one", word, what),
                           node.location());
    return false;
}

void QZSemanticAnalyzer::checkAutoHasInitialiser(const QZVariableDeclNode& node) {
    if (!node.declaredType() || !node.declaredType()->isAuto() || node.initialiser()) return;
    diagnostics_.emitError(
        QZFormat("'auto %@' needs an initialiser: its type is that of the initialiser's value", node.varName()),
        node.location());
}

namespace {

// A string literal, or a value that holds text the way qz keeps it: a pointer to bytes or a
// byte array.
bool isText(const QZNodePtr& node) {
    if (QZNodeIs<QZLiteralStringNode>(node)) return true;
    const QZTypePtr type = node ? node->resolvedType() : nullptr;
    if (auto pointer = QZTypeAs<QZPointerType>(type)) return pointer->pointeeType() && pointer->pointeeType()->kind() == QZTypeKind::U8;
    if (auto array = QZTypeAs<QZArrayType>(type)) return array->elementType() && array->elementType()->kind() == QZTypeKind::U8;
    return false;
}

}  // namespace

bool QZSemanticAnalyzer::checkStringConcatenation(const QZBinaryExprNode& node) {
    if (node.op() != QZBinaryOp::Add) return true;
    const bool leftLiteral = QZNodeIs<QZLiteralStringNode>(node.left());
    const bool rightLiteral = QZNodeIs<QZLiteralStringNode>(node.right());
    const QZTypePtr left = node.left() ? node.left()->resolvedType() : nullptr;
    const QZTypePtr right = node.right() ? node.right()->resolvedType() : nullptr;
    auto isNumber = [](const QZTypePtr& type) { return type && type->isNumeric(); };
    // A string moved by a number is a pointer into it (`s + 1` skips a byte), and two pointers
    // to bytes may be any bytes: only a written string on one side surely means joining text.
    if (!leftLiteral && !rightLiteral) return true;
    const bool literalAndNumber = (leftLiteral && isNumber(right)) || (rightLiteral && isNumber(left));
    const bool twoStrings = isText(node.left()) && isText(node.right());
    if (!literalAndNumber && !twoStrings) return true;
    diagnostics_.emitError(
        QZFormat("'+' cannot join %@: qz has no string concatenation%@; print the parts one after the other "
                 "(putStr(\"score: \"); putU16(n);), or with Stdio.printf(\"score: %%u\\n\", n) after '#use Stdio'",
                 twoStrings ? "two strings" : "a string and a number",
                 twoStrings ? "" : ", and a string plus a number moves the string's address"),
        node.location());
    return false;
}

void QZSemanticAnalyzer::warnStringComparison(const QZBinaryExprNode& node) {
    if (node.op() != QZBinaryOp::Eq && node.op() != QZBinaryOp::Ne) return;
    // Two pointers compared is a question about where they point (`p == end`); a written string
    // on one side says the text was meant.
    const bool literal = QZNodeIs<QZLiteralStringNode>(node.left()) || QZNodeIs<QZLiteralStringNode>(node.right());
    if (!literal || !isText(node.left()) || !isText(node.right())) return;
    diagnostics_.emitWarning(QZFormat("'%@' compares the addresses of two strings, never their text: use a loop over "
                                      "the bytes that stops at the first difference or at the 0 that ends them",
                                      QZBinaryOpWord(node.op())),
                             node.location());
}

void QZSemanticAnalyzer::noteConversionHabit(const QZTypePtr& target, const QZTypePtr& source,
                                             const QZNodePtr& value, const QZSourceLocation& location) {
    auto pointer = QZTypeAs<QZPointerType>(source);
    if (target->kind() == QZTypeKind::Class && pointer && pointer->pointeeType() &&
        pointer->pointeeType()->displayName() == target->displayName()) {
        if (noteObjectIntoElementOfBlock(target->displayName(), location)) return;
        diagnostics_.emitNote(QZFormat("'new' gives a pointer to the object it makes: declare the variable as "
                                       "'%@@'",
                                       target->displayName()),
                              location);
        return;
    }
    auto targetPointer = QZTypeAs<QZPointerType>(target);
    if (source->kind() == QZTypeKind::Function && targetPointer && targetPointer->pointeeType() &&
        targetPointer->pointeeType()->kind() == QZTypeKind::Function) {
        auto function = QZNodeCast<QZIdentifierNode>(value);
        diagnostics_.emitNote(function ? QZFormat("a function's address is taken with '&': write '&%@'", function->identName())
                                       : std::string("a function's address is taken with '&' before its name"),
                              location);
        return;
    }
    if (target->kind() == QZTypeKind::Enum && source->isInteger()) {
        diagnostics_.emitNote(QZFormat("an integer becomes a '%@' by a cast: '(%@)1'", target->displayName(),
                                       target->displayName()),
                              location);
    }
}
