// Statements: scopes of blocks and loops, conditions, break (which needs a loop or a switch) and
// continue (which needs a loop),
// returns (expected types, unboxing, the class-pointer check and the number of values),
// delete/retain/release under the allocator and reference-counting settings, calls of
// stack-using runtime helpers from inline assembly, and tuple assignment (no more targets than
// the source gives values).
#include <cctype>

#include "common/Format.h"
#include "frontend/ArrayType.h"
#include "frontend/PointerType.h"
#include "frontend/StructType.h"
#include "sema/ErrorStandIn.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeCasts.h"

namespace {

// The runtime helpers that push to the qzc stack, by the name inline assembly calls them.
bool isStackUsingRuntimeHelper(const std::string& name) {
    static const char* const kHelpers[] = {"_qcall",     "_qcall_main",    "_heap_init", "_heap_alloc",
                                           "_heap_alloc16", "_heap_free", "_retain",    "_release"};
    for (const char* helper : kHelpers) {
        if (name == helper) return true;
    }
    return false;
}

// The routine named right after the line's first "jsr" (any letter case), before any comment.
std::string jsrTarget(const std::string& line) {
    const std::string code = line.substr(0, line.find(';'));
    size_t at = std::string::npos;
    for (size_t i = 0; i + 3 <= code.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(code[i])) == 'j' &&
            std::tolower(static_cast<unsigned char>(code[i + 1])) == 's' &&
            std::tolower(static_cast<unsigned char>(code[i + 2])) == 'r') {
            at = i + 3;
            break;
        }
    }
    if (at == std::string::npos) return "";
    while (at < code.size() && (code[at] == ' ' || code[at] == '\t')) ++at;
    size_t end = at;
    while (end < code.size() && (std::isalnum(static_cast<unsigned char>(code[end])) || code[end] == '_')) ++end;
    return code.substr(at, end - at);
}

const char* refOpWord(QZRefOp op) {
    switch (op) {
        case QZRefOp::Retain: return "retain";
        case QZRefOp::Release: return "release";
        default: return "delete";
    }
}

}  // namespace

void QZSemanticAnalyzer::visitBlock(QZBlockNode& node) {
    const bool opensScope = !node.isDeclList();
    if (opensScope) pushScope();
    for (const QZNodePtr& statement : node.statements()) analyzeNode(statement);
    if (opensScope) {
        rememberNamesOfEndingBlock();
        popScope();
    }
}

void QZSemanticAnalyzer::rememberNamesOfEndingBlock() {
    if (!currentFunctionLabel_) return;
    for (const QZSymbolPtr& symbol : currentScope()->allSymbols()) {
        if (!symbol->definedAt()) continue;
        namesOfEndedBlocks_.emplace(*currentFunctionLabel_ + '\n' + symbol->symbolName(), *symbol->definedAt());
    }
}

void QZSemanticAnalyzer::visitIf(QZIfNode& node) {
    analyzeNode(node.condition());
    checkCondition(node.condition());
    analyzeNode(node.thenBlock());
    analyzeNode(node.elseBlock());
}

void QZSemanticAnalyzer::visitWhile(QZWhileNode& node) {
    analyzeNode(node.condition());
    checkCondition(node.condition());
    analyzeLoopBody(node.body());
}

void QZSemanticAnalyzer::visitForCStyle(QZForCStyleNode& node) {
    // A range loop (`for (u8 n in 0..n)`, rewritten as `n < end`) reads its end before its
    // variable exists, as it reads its start, the variable's initialiser: a name the end shares
    // with the variable means the outer declaration.
    auto rangeTest = node.rangeStep() != 0 ? QZNodeCast<QZBinaryExprNode>(node.condition()) : nullptr;
    if (rangeTest) analyzeNode(rangeTest->right());
    pushScope();
    analyzeNode(node.loopInit());
    if (rangeTest) checkRangeLoopBounds(node);
    if (rangeTest) rangeEndAnalysed_ = rangeTest->right().get();
    analyzeNode(node.condition());
    rangeEndAnalysed_ = nullptr;
    checkCondition(node.condition());
    analyzeNode(node.increment());
    warnNarrowLoopCounter(node);
    analyzeLoopBody(node.body());
    popScope();
}

void QZSemanticAnalyzer::visitForIn(QZForInNode& node) {
    // The collection is read before the loop variable exists, so a name it shares with the
    // variable means the outer declaration, as an initialiser reads the name it shadows.
    analyzeNode(node.collection());
    pushScope();
    // A variable written without a type takes the type of what it walks: a struct's element is
    // that struct, whose fields the body then reads.
    if (auto variable = QZNodeCast<QZVariableDeclNode>(node.loopVar()); variable && !variable->declaredType()) {
        if (QZTypePtr element = forInElementType(node.collection())) variable->setDeclaredType(element);
    }
    analyzeNode(node.loopVar());
    checkForInVariable(node);
    analyzeLoopBody(node.body());
    popScope();
}

void QZSemanticAnalyzer::analyzeLoopBody(const QZNodePtr& body) {
    ++loopDepth_;
    analyzeNode(body);
    --loopDepth_;
}

void QZSemanticAnalyzer::visitReturn(QZReturnNode& node) {
    const std::vector<QZTypePtr> declared = currentReturnTypes_.value_or(std::vector<QZTypePtr>{});
    QZTypePtr outerExpected = expectedType_;
    for (size_t i = 0; i < node.values().size(); ++i) {
        expectedType_ = i < declared.size() ? declared[i] : nullptr;
        analyzeNode(node.values()[i]);
        chooseOverloadForPointer(expectedType_, node.values()[i]);
    }
    expectedType_ = outerExpected;
    if (refuseReturnedCallOfSeveral(node, declared)) return;

    const size_t paired = std::min(node.values().size(), declared.size());
    std::optional<QZNodeList> rewritten;
    for (size_t i = 0; i < paired; ++i) {
        const QZNodePtr& value = node.values()[i];
        if (!value || !canUnboxRhsType(value->resolvedType(), declared[i])) continue;
        if (QZNodePtr unboxed = unboxRhs(value, declared[i])) {
            if (!rewritten) rewritten = node.values();
            (*rewritten)[i] = unboxed;
        }
    }
    if (rewritten) node.setValues(std::move(*rewritten));
    std::optional<QZNodeList> cast;
    for (size_t i = 0; i < paired; ++i) {
        const QZNodePtr& value = node.values()[i];
        if (declared[i] && !declared[i]->isVoid()) checkValueFits(declared[i], value, "return", node.location());
        checkClassPointerAssign(declared[i], value ? value->resolvedType() : nullptr, value, "return",
                                node.location());
        checkWeakResult(declared[i], value);
        if (QZNodePtr received = pointerReceivedAs(value, declared[i])) {
            if (!cast) cast = node.values();
            (*cast)[i] = received;
        }
    }
    if (cast) node.setValues(std::move(*cast));
    checkReturnCount(node);
}

// `return two();` in a function of several results: no code passes a call's values on as they
// are, so they are taken by name and returned so. Where one value is declared, the call's several
// are refused as anywhere one is needed.
bool QZSemanticAnalyzer::refuseReturnedCallOfSeveral(const QZReturnNode& node, const std::vector<QZTypePtr>& declared) {
    size_t declaredValues = 0;
    for (const QZTypePtr& type : declared) {
        if (type && !type->isVoid()) ++declaredValues;
    }
    if (node.values().size() != 1 || declaredValues < 2) return false;
    const QZNodePtr& value = node.values().front();
    const size_t given = resultCountOf(value);
    if (given < 2) return false;
    auto call = QZNodeCast<QZCallExprNode>(value);
    auto method = QZNodeCast<QZMethodCallExprNode>(value);
    const std::string callee = call ? call->calleeName() : method ? method->methodName() : std::string();
    diagnostics_.emitError(QZFormat("'%@' returns %lu values, which a return does not pass on as they are: take "
                                    "them with '(a, b) = %@(...)' and return them with 'return a, b;'",
                                    callee, given, callee),
                           value->location());
    return true;
}

void QZSemanticAnalyzer::checkReturnCount(const QZReturnNode& node) {
    if (!currentReturnTypes_ || (!currentFunction_ && !currentMethod_)) return;
    // "void f()" declares the one result type void, which stands for no result.
    size_t declared = 0;
    for (const QZTypePtr& type : *currentReturnTypes_) {
        if (type && !type->isVoid()) ++declared;
    }
    size_t given = 0;
    for (const QZNodePtr& value : node.values()) {
        // "return f();" in a void function passes f's no-result on.
        const bool noResult = declared == 0 && value && value->resolvedType() && value->resolvedType()->isVoid();
        if (!noResult) ++given;
    }
    if (given == declared) return;
    given = node.values().size();
    std::string name;
    if (currentMethod_) {
        name = QZFormat("%@.%@", currentClassNode_ ? currentClassNode_->className() : std::string("?"),
                        currentMethod_->methodName());
    } else {
        name = currentFunction_->funcName();
    }
    diagnostics_.emitError(QZFormat("'%@' returns %lu value%@ but the return statement gives %lu", name,
                                    declared, declared == 1 ? "" : "s", given),
                           node.location());
}

// "break" and "continue" need a loop: qz has no switch for a break to leave.
void QZSemanticAnalyzer::visitBreak(QZBreakNode& node) {
    if (loopDepth_ == 0 && switchDepth_ == 0) {
        diagnostics_.emitError("'break' outside of a loop", node.location());
    }
}

void QZSemanticAnalyzer::visitContinue(QZContinueNode& node) {
    if (loopDepth_ == 0) diagnostics_.emitError("'continue' outside of a loop", node.location());
}

void QZSemanticAnalyzer::visitExprStatement(QZExpressionStatementNode& node) { analyzeNode(node.expression()); }

void QZSemanticAnalyzer::visitTupleAssign(QZTupleAssignNode& node) {
    analyzeNode(node.sourceExpr());
    for (const QZNodePtr& target : node.targets()) {
        if (QZNodeIs<QZVariableDeclNode>(target)) analyzeNode(target);
    }
    const QZNodePtr& source = node.sourceExpr();
    checkTupleTargets(node);
    if (!source || QZIsErrorStandIn(source->resolvedType())) return;
    const size_t values = resultCountOf(source);
    // One target between the parentheses would keep the first value and drop the others unseen,
    // as `(x) = f();` of a declared x is refused for.
    const bool valuesDropped = node.targets().size() == 1 && values > 1;
    if (node.targets().size() == 1 && values == 1) {
        // No code takes a single value apart: it is a declaration's or an assignment's to store.
        diagnostics_.emitError("one target takes one value as a plain declaration or assignment does: write it "
                               "without the parentheses",
                               node.location());
        return;
    }
    if (node.targets().size() <= values && !valuesDropped) return;
    auto call = QZNodeCast<QZCallExprNode>(source);
    auto method = QZNodeCast<QZMethodCallExprNode>(source);
    if (!call && !method) {
        diagnostics_.emitError(QZFormat("%lu targets are given but the value is one: only a call can give several",
                                        node.targets().size()),
                               node.location());
        return;
    }
    const std::string name = call ? call->calleeName() : method->methodName();
    const size_t targets = node.targets().size();
    diagnostics_.emitError(QZFormat("'%@' returns %lu value%@ but %lu target%@ given", name, values,
                                    values == 1 ? "" : "s", targets, targets == 1 ? " is" : "s are"),
                           node.location());
}

namespace {

// Bytes that hold no object reference: freeing them lets go of nothing. A struct holding an
// object pointer (strong or weak) is no such bytes, since a free would not let go of its objects.
// The depth bounds a struct that holds itself by value, which the analysis refuses elsewhere.
bool holdsNoObjectReference(const QZTypePtr& type, int depth = 0) {
    if (!type || depth > 32) return false;
    switch (type->kind()) {
    case QZTypeKind::Class: return false;
    case QZTypeKind::Pointer: {
        auto pointer = QZTypeAs<QZPointerType>(type);
        return pointer && pointer->pointeeType() && pointer->pointeeType()->kind() != QZTypeKind::Class;
    }
    case QZTypeKind::Array: {
        auto array = QZTypeAs<QZArrayType>(type);
        return array && holdsNoObjectReference(array->elementType(), depth + 1);
    }
    case QZTypeKind::Struct: {
        auto record = QZTypeAs<QZStructType>(type);
        if (!record) return false;
        for (const QZStructFieldPtr& field : record->fields()) {
            if (!holdsNoObjectReference(field->fieldType(), depth + 1)) return false;
        }
        return true;
    }
    case QZTypeKind::Bool:
    case QZTypeKind::Enum:
    case QZTypeKind::Function: return true;
    default: return type->isNumeric();
    }
}

QZTypePtr pointeeOfOperand(const QZNodePtr& operand) {
    auto pointer = operand ? QZTypeAs<QZPointerType>(operand->resolvedType()) : nullptr;
    return pointer ? pointer->pointeeType() : nullptr;
}

QZTypePtr structPointee(const QZNodePtr& operand) {
    auto pointer = operand ? QZTypeAs<QZPointerType>(operand->resolvedType()) : nullptr;
    const QZTypePtr pointee = pointer ? pointer->pointeeType() : nullptr;
    return pointee && pointee->kind() == QZTypeKind::Struct ? pointee : nullptr;
}

// An array of scalars made with `new` (`u8@`, `u16@`, ... `float@`), or an array of plain structs
// or plain pointers carved from one by a cast (`(Point@)new u8[...]`, C's malloc, a `string@`
// table), is counted by nothing, so `delete` is the one way to free it, with reference counting
// on too. Whatever pointer type names the block, it qualifies when its elements hold no object.
bool pointsToUncounted(const QZNodePtr& operand) {
    auto pointer = operand ? QZTypeAs<QZPointerType>(operand->resolvedType()) : nullptr;
    const QZTypePtr pointee = pointer ? pointer->pointeeType() : nullptr;
    return pointee && pointee->kind() != QZTypeKind::Void && holdsNoObjectReference(pointee);
}

// The pointer that holds the block, as the program names it, for advice that shows a line.
std::string blockPointerName(const QZNodePtr& operand, const char* otherwise) {
    if (auto ident = QZNodeCast<QZIdentifierNode>(operand)) return ident->identName();
    return otherwise;
}

}  // namespace

void QZSemanticAnalyzer::visitDelete(QZDeleteNode& node) {
    analyzeNode(node.operand());
    const char* word = refOpWord(node.op());
    if (allocator_ != "heap") {
        diagnostics_.emitError(QZFormat("`%@` requires -falloc=heap (not supported on bump-only targets)", word),
                               node.location());
    } else if (const QZTypePtr& type = node.operand() ? node.operand()->resolvedType() : nullptr;
               type && type->kind() != QZTypeKind::Pointer && !QZIsErrorStandIn(type)) {
        // Told before the counting: an array variable or a number is no heap block, counted or not.
        const char* hint = type->kind() == QZTypeKind::Array
                               ? ": an array variable is no block from `new`, and lives as long as its scope"
                               : "";
        diagnostics_.emitError(
            QZFormat("`%@` operand must be a heap pointer, got %@%@", word, type->displayName(), hint),
            node.location());
    } else if (arc_ && !(node.op() == QZRefOp::Delete && pointsToUncounted(node.operand()))) {
        // The switch is a line of the program: a user has no command line to pass it on.
        const std::string name = blockPointerName(node.operand(), "p");
        std::string hint = node.op() == QZRefOp::Delete
                               ? QZFormat("reference counting frees an object when the last pointer to it lets go: "
                                          "write '%@ = 0;' (or let its scope end), or put the line "
                                          "`//qzc-flags: farc=off` in the program for manual lifecycle",
                                          name)
                               : "the compiler manages refcounts automatically; put the line "
                                 "`//qzc-flags: farc=off` in the program if you need to count by hand";
        // No scope exit frees bytes a struct pointer reaches: say why they cannot be deleted.
        if (const QZTypePtr record = structPointee(node.operand()); record && node.op() == QZRefOp::Delete) {
            hint = QZFormat("'%@' holds an object pointer, which freeing its bytes would not let go; put the line "
                            "`//qzc-flags: farc=off` in the program to manage its objects by hand",
                            record->displayName());
        }
        // A block of object pointers carved by a cast is counted by nothing, though its elements are.
        if (const QZTypePtr element = pointeeOfOperand(node.operand()); element && node.op() == QZRefOp::Delete &&
                                                                 element->kind() == QZTypeKind::Pointer) {
            hint = QZFormat("the block holds object pointers, which freeing its bytes would not let go: store 0 in "
                            "each element, then free the bytes with 'delete (u8@)%@;'",
                            name);
        }
        // An untyped pointer may hold an object as well as bytes: the cast says which it is.
        if (node.operand() && node.operand()->resolvedType() == QZType::pointerType() &&
            node.op() == QZRefOp::Delete) {
            hint = "an untyped 'pointer' may hold an object, which counting frees: to free a block from 'new "
                   "u8[n]', delete it through its own type ('delete (u8@)p;')";
        }
        diagnostics_.emitError(QZFormat("`%@` is not allowed with reference counting on — %@", word, hint),
                               node.location());
    }
}

void QZSemanticAnalyzer::visitAsmBlock(QZAsmBlockNode& node) {
    checkInlineAsmStatements(node);
    for (const std::string& line : node.lines()) {
        const std::string helper = jsrTarget(line);
        if (helper.empty() || !isStackUsingRuntimeHelper(helper)) continue;
        const std::string label = "_rt_" + helper;
        recordCallEdgeToLabel(label);
        stackUsingFunctions_.insert(label);
        setDisplayName(label, helper);
        stackUseReasons_[label] = "is a runtime helper that pushes to the qzc stack";
    }
}
