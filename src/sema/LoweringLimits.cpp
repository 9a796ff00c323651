// Constructs the parser accepts and the analysis can type, but for which no code is made: each is
// refused here, at the construct, with what to write instead. Without this the program would
// compile and the function holding the construct would fail only in the lowering, far from the
// user's intent. One walk over every body after the analysis, so the types are known.
#include <set>

#include "common/Format.h"
#include "frontend/PointerType.h"
#include "frontend/SpelledExpressions.h"
#include "sema/ErrorStandIn.h"
#include "sema/NodeChildren.h"
#include "frontend/OperatorWords.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeQueries.h"

namespace {

// A null type matches no kind, so the checks below can pass an unresolved type straight in and
// stay silent about it.
bool isKind(const QZTypePtr& type, QZTypeKind kind) { return type && type->kind() == kind; }
bool isPointer(const QZTypePtr& type) { return isKind(type, QZTypeKind::Pointer); }

// The text also serves to compare element types in refuseBinary, so a null type must still give a
// printable, stable name.
std::string typeName(const QZTypePtr& type) { return type ? type->displayName() : std::string("?"); }

// The name a message can show for an operand: the variable's own when it is one.
std::string operandText(const QZNodePtr& node, const char* otherwise) {
    // Only a bare identifier gives its own name. For an operand such as `a[1]` the caller's
    // fallback words are used, so they have to read well inside that caller's message.
    if (auto ident = QZNodeCast<QZIdentifierNode>(node)) return ident->identName();
    return otherwise;
}

// Where a place written as a field or an element of something begins: at its base's name.
QZSourceLocation startOfPlace(const QZNodePtr& node) {
    // Goes down one base at a time: for `s.x[2]` it passes from the element to the field to `s`
    // and returns the location of `s`. A field or element without a base ends the loop at itself.
    // The node must not be null, as its location is read at the end.
    QZNodePtr place = node;
    for (;;) {
        if (auto member = QZNodeCast<QZMemberAccessNode>(place); member && member->base()) place = member->base();
        else if (auto element = QZNodeCast<QZSubscriptExprNode>(place); element && element->base())
            place = element->base();
        else return place->location();
    }
}

// The operators that take integers alone: a float or double operand is refused.
bool isIntegerOnlyOperator(QZBinaryOp op) {
    switch (op) {
        case QZBinaryOp::Mod:
        case QZBinaryOp::BitAnd:
        case QZBinaryOp::BitOr:
        case QZBinaryOp::BitXor:
        case QZBinaryOp::Shl:
        case QZBinaryOp::Shr:
        case QZBinaryOp::RotateLeft:
        case QZBinaryOp::RotateRight: return true;
        default: return false;
    }
}

// The binary operator a compound assignment applies, for the operators integers alone have.
std::optional<QZBinaryOp> integerOnlyOperatorOf(QZAssignOp op) {
    // Must name the same operators as isIntegerOnlyOperator, or `x %= y` and `x % y` would be
    // judged differently on a float. Operators such as `+=` give nullopt and go on to the general
    // operand check in refuseCompoundAssign.
    switch (op) {
        case QZAssignOp::ModAssign: return QZBinaryOp::Mod;
        case QZAssignOp::AndAssign: return QZBinaryOp::BitAnd;
        case QZAssignOp::OrAssign: return QZBinaryOp::BitOr;
        case QZAssignOp::XorAssign: return QZBinaryOp::BitXor;
        case QZAssignOp::ShlAssign: return QZBinaryOp::Shl;
        case QZAssignOp::ShrAssign: return QZBinaryOp::Shr;
        case QZAssignOp::RotateLeftAssign: return QZBinaryOp::RotateLeft;
        case QZAssignOp::RotateRightAssign: return QZBinaryOp::RotateRight;
        default: return std::nullopt;
    }
}

std::string floatBitOperatorMessage(const char* op, const QZTypePtr& type) {
    // Compares the text and not the pointer, since `op` is a C string. Remainder has its own
    // advice because it can be computed without converting the operands: with x = 7.5 and y = 2, a
    // cast that cuts 3.75 to 3 leaves 7.5 - 3 * 2 = 1.5.
    if (std::string_view(op) == "%")
        return QZFormat("operator '%%' is not defined on '%@': write x - (i32)(x / y) * y, or convert to an "
                        "integer first ((u16)x %% n)",
                        typeName(type));
    return QZFormat("operator '%s' is not defined on '%@': convert the value to an integer first ((u16)x)", op,
                    typeName(type));
}

// Gives refuseUnloweredIn its starting set of names, so that a tuple assignment may store into a
// parameter as into a local. Null parameters are skipped.
std::set<std::string> parameterNames(const QZCallableDecl& decl) {
    std::set<std::string> names;
    for (const auto& param : decl.parameters())
        if (param) names.insert(param->paramName());
    return names;
}

}  // namespace

// Walks every function and method body once; each refusal reports at the construct.
void QZSemanticAnalyzer::refuseUnloweredConstructs(const QZProgramNode& program) {
    // Looks at the kind of the return type itself, so a pointer to a class passes. Each class in a
    // list of several return types gets its own error, all at the declaration's location. It needs
    // no body, so a function or method that is only declared is checked too.
    auto refuseClassResult = [&](const std::string& name, const std::vector<QZTypePtr>& returnTypes,
                                 const QZSourceLocation& location) {
        for (const QZTypePtr& type : returnTypes) {
            if (!isKind(type, QZTypeKind::Class)) continue;
            diagnostics_.emitError(QZFormat("'%@' returns a class instance by value, which is not supported: return "
                                            "a pointer, '%@@'",
                                            name, type->displayName()),
                                   location);
        }
    };
    // Only functions and classes are looked into. A struct at the top level is passed over here,
    // which is why the StructDecl case in refuseUnloweredIn can refuse every struct it meets.
    for (const QZNodePtr& decl : program.declarations()) {
        if (auto fn = QZNodeCast<QZFunctionDeclNode>(decl)) {
            refuseClassResult(fn->funcName(), fn->returnTypes(), fn->location());
            if (fn->body()) refuseUnloweredIn(fn->body(), parameterNames(*fn));
        } else if (auto cls = QZNodeCast<QZClassDeclNode>(decl)) {
            for (const auto& method : cls->methods()) {
                if (!method) continue;
                refuseClassResult(method->methodName(), method->returnTypes(), method->location());
                if (method->body()) refuseUnloweredIn(method->body(), parameterNames(*method));
            }
        }
    }
}

// `localNames` starts as the parameters and gains each local as the walk meets its declaration.
void QZSemanticAnalyzer::refuseUnloweredIn(const QZNodePtr& body, std::set<std::string> localNames) {
    // The slices and ranges that stand as a for-in's collection, where they are lowered.
    std::set<const QZASTNode*> loopCollections;
    std::set<const QZASTNode*> takenClones;
    auto error = [&](const std::string& message, const QZSourceLocation& location) {
        diagnostics_.emitError(message, location);
    };
    // The checks depend on the order of the walk: a for-in has to be visited before its
    // collection, so that the slice or range is already in `loopCollections` when its own turn
    // comes, and a declaration before the tuple assignments that store into its variable.
    QZWalkTree(
        body, [](QZNodeKind) { return true; },
        [&](const QZASTNode& node) {
            noteCloneUses(node, takenClones);
            switch (node.nodeKind()) {
                case QZNodeKind::Switch:
                    error("'switch' is not supported: write an if / else if chain", node.location());
                    break;
                case QZNodeKind::StructDecl: {
                    const auto& decl = static_cast<const QZStructDeclNode&>(node);
                    error(QZFormat("struct '%@' is declared inside a function, which is not supported: declare it "
                                   "at the top level",
                                   decl.structName().value_or("")),
                          node.location());
                    break;
                }
                case QZNodeKind::VariableDecl: {
                    const auto& decl = static_cast<const QZVariableDeclNode&>(node);
                    // Recorded before the type check, so a variable refused for its void type
                    // still counts as a local and does not cause a second error in a later tuple
                    // assignment.
                    localNames.insert(decl.varName());
                    if (isKind(decl.declaredType(), QZTypeKind::Void))
                        error(voidVariableMessage(QZFormat("variable '%@'", decl.varName())), node.location());
                    break;
                }
                case QZNodeKind::ForIn: refuseForInCollection(static_cast<const QZForInNode&>(node), loopCollections); break;
                case QZNodeKind::SliceExpr:
                case QZNodeKind::RangeExpr:
                    // Looks the node up by address, not by its text: the same `a[1..3]` written
                    // once as a collection and once elsewhere is two nodes, and only the second is
                    // refused. The tree has to keep its nodes alive and in place during the walk.
                    if (!loopCollections.count(&node))
                        error("a slice or range is only supported as the collection of a for-in loop "
                              "(for (u8 v in a[1..3])): index the elements, or take '&a[1]' for a pointer",
                              node.location());
                    break;
                case QZNodeKind::TupleAssign:
                    // Names declared by the assignment itself go in first, so the check that
                    // follows sees a complete set of locals, whatever the order of the targets.
                    for (const QZNodePtr& target : static_cast<const QZTupleAssignNode&>(node).targets())
                        if (auto decl = QZNodeCast<QZVariableDeclNode>(target)) localNames.insert(decl->varName());
                    refuseTupleAssign(static_cast<const QZTupleAssignNode&>(node), localNames);
                    break;
                case QZNodeKind::BinaryExpr: refuseBinary(static_cast<const QZBinaryExprNode&>(node)); break;
                case QZNodeKind::UnaryExpr: refuseUnary(static_cast<const QZUnaryExprNode&>(node)); break;
                case QZNodeKind::PostfixExpr: {
                    const auto& postfix = static_cast<const QZPostfixExprNode&>(node);
                    // Shares refuseIncDec with the prefix forms in refuseUnary, so `x++` and `++x`
                    // are refused for the same reasons and in the same words.
                    refuseIncDec(postfix.operand(), postfix.postfixOp() == QZPostfixOp::Increment ? "++" : "--",
                                 node.location());
                    break;
                }
                case QZNodeKind::AssignExpr: refuseCompoundAssign(static_cast<const QZAssignExprNode&>(node)); break;
                case QZNodeKind::MemberAccess: refuseMemberAccess(static_cast<const QZMemberAccessNode&>(node)); break;
                default: break;
            }
            return false;
        });
}

// Sorts the collection by form first and by type second. Slices and ranges are settled by their
// node, whatever their type; then come array variables and pointers to classes, and whatever is
// left reaches the error at the end.
void QZSemanticAnalyzer::refuseForInCollection(const QZForInNode& loop, std::set<const QZASTNode*>& loopCollections) {
    const QZNodePtr& collection = loop.collection();
    if (!collection) return;
    const QZTypePtr type = type_queries::resolvedTypeOf(collection);
    if (!type || QZIsErrorStandIn(type)) return;  // a stand-in was reported where it came from
    const QZSourceLocation& at = collection->location();
    if (auto slice = QZNodeCast<QZSliceExprNode>(collection)) {
        // Entered even when the slice is then refused for its missing end; otherwise the walk
        // would report the same slice again with the general message about slices.
        loopCollections.insert(slice.get());
        // A pointer's type does not tell how many elements follow it, so `p[1..]` gives the loop
        // no place to stop. A slice of an array may leave its end out.
        if (isPointer(type_queries::resolvedTypeOf(slice->base())) && !slice->endExpr())
            diagnostics_.emitError("a for-in over a pointer needs the end of its slice: write p[1..n]", at);
        return;
    }
    if (QZNodeIs<QZRangeExprNode>(collection)) {
        loopCollections.insert(collection.get());
        return;
    }
    if (isKind(type, QZTypeKind::Array)) {
        // Only a plain name passes. A row `m[1]` or a field `s.items` has an array type too, but
        // is refused with the advice to copy it.
        if (!QZNodeIs<QZIdentifierNode>(collection))
            diagnostics_.emitError("a for-in over an array is only supported over an array variable: copy the "
                                   "elements into a local array, or loop over an index (for (u8 i = 0; i < n; i++))",
                                   at);
        return;
    }
    // An object is looped over through a pointer to its class. A class instance held by value has
    // no pointee of class kind, so it falls through to the last error.
    const QZTypePtr pointee = type_queries::pointeeOf(type);
    if (isKind(pointee, QZTypeKind::Class)) {
        // The returned text is the whole message; an empty result means the class can be looped
        // over.
        if (auto problem = enumerableClassProblem(pointee->displayName(), type->displayName()))
            diagnostics_.emitError(*problem, at);
        return;
    }
    diagnostics_.emitError(QZFormat("a for-in cannot loop over a value of type '%@': loop over an array, a slice "
                                    "(a[1..3]), a range (0..n) or an Enumerable object",
                                    type->displayName()),
                           at);
}

void QZSemanticAnalyzer::refuseTupleAssign(const QZTupleAssignNode& node, const std::set<std::string>& localNames) {
    // Does not return, so the targets of a refused method call are still checked and the user sees
    // both kinds of error at once.
    if (QZNodeIs<QZMethodCallExprNode>(node.sourceExpr())) {
        diagnostics_.emitError("a method call that returns several values is not supported in a tuple assignment: "
                               "return them from a function instead",
                               node.sourceExpr()->location());
    }
    for (const QZNodePtr& target : node.targets()) {
        if (!target) continue;
        // A target that declares its variable is a local by its form and needs no lookup.
        if (QZNodeIs<QZVariableDeclNode>(target)) continue;
        auto ident = QZNodeCast<QZIdentifierNode>(target);
        if (ident && localNames.count(ident->identName())) continue;
        // Reached by a name that is not in `localNames` and by every place that is not a plain
        // name, such as `s.x` or `a[0]`. The message shows the target as spelled where a spelling
        // can be had, and otherwise its name or "the target".
        diagnostics_.emitError(QZFormat("a tuple assignment can only store into local variables: assign '%@' "
                                        "into a local first, then copy it",
                                        QZSpelled(target).value_or(operandText(target, "the target"))),
                               startOfPlace(target));
    }
}

void QZSemanticAnalyzer::refuseBinary(const QZBinaryExprNode& node) {
    const QZTypePtr left = type_queries::resolvedTypeOf(node.left());
    const QZTypePtr right = type_queries::resolvedTypeOf(node.right());
    if (isIntegerOnlyOperator(node.op())) {
        // One floating side is enough. The message names that side's type, the left one when both
        // are floating: for an i32 left and a float right it speaks of the float.
        if (type_queries::isFloating(left) || type_queries::isFloating(right))
            diagnostics_.emitError(floatBitOperatorMessage(QZBinaryOpWord(node.op()), type_queries::isFloating(left) ? left : right),
                                   node.location());
        return;
    }
    // The distance is counted in elements, so both pointers must step over the same element. An
    // array (a row of an array of arrays) stands for a pointer to its first element.
    auto steps = [](const QZTypePtr& type) { return isPointer(type) || isKind(type, QZTypeKind::Array); };
    // Brings both forms to the element stepped over: an array of u8 and a pointer to u8 both give
    // u8, so subtracting one from the other passes.
    auto steppedElement = [](const QZTypePtr& type) -> QZTypePtr {
        if (auto array = QZTypeAs<QZArrayType>(type)) return array->elementType();
        return type_queries::pointeeOf(type);
    };
    // Compares the displayed names, so two separate type objects for one type still agree. With
    // different elements the result would be ambiguous: addresses 4 bytes apart are 4 elements of
    // u8 but 2 of u16.
    if (node.op() == QZBinaryOp::Sub && steps(left) && steps(right) &&
        typeName(steppedElement(left)) != typeName(steppedElement(right))) {
        diagnostics_.emitError(QZFormat("pointer minus pointer needs two pointers to one element type (got '%@' and "
                                        "'%@'): cast one of them",
                                        typeName(left), typeName(right)),
                               node.location());
    }
}

void QZSemanticAnalyzer::refuseUnary(const QZUnaryExprNode& node) {
    const QZTypePtr operand = type_queries::resolvedTypeOf(node.operand());
    switch (node.op()) {
        case QZUnaryOp::PreIncrement:
        case QZUnaryOp::PreDecrement:
            refuseIncDec(node.operand(), node.op() == QZUnaryOp::PreIncrement ? "++" : "--", node.location());
            break;
        case QZUnaryOp::Complement:
            if (type_queries::isFloating(operand)) diagnostics_.emitError(floatBitOperatorMessage("~", operand), node.location());
            break;
        case QZUnaryOp::LogicalNot:
            // Only values are refused; a pointer to a struct or class has the kind Pointer and may
            // be tested with '!'.
            if (isKind(operand, QZTypeKind::Struct) || isKind(operand, QZTypeKind::Class))
                diagnostics_.emitError(QZFormat("'!' cannot test a '%@' value: test one of its fields", typeName(operand)),
                                       node.location());
            break;
        case QZUnaryOp::Less:
            // The advice keeps the lowest eight bits: for v = 4660 (0x1234), `v & 255` is 52
            // (0x34).
            diagnostics_.emitError("prefix '<' is not an operator of qz: for the low byte write 'v & 255'",
                                   node.location());
            break;
        case QZUnaryOp::TripleShift:
            diagnostics_.emitError("prefix '>>>' is not an operator of qz: for a shift write 'v >> n'", node.location());
            break;
        default: break;
    }
}

// The order of the checks matters. A property and a dereference are refused by their form, before
// the type is looked at, because an i32 behind either would pass the type check at the end. The
// first check that fits reports and returns, so an operand gets at most one error here.
void QZSemanticAnalyzer::refuseIncDec(const QZNodePtr& operand, const char* op, const QZSourceLocation& location) {
    if (!operand) return;
    const std::string name = operandText(operand, "the value");
    // `op` has to be "++" or "--": any other text would be taken as a decrement in the advice.
    const char* sign = std::string_view(op) == "++" ? "+" : "-";
    // A member that resolved to a getter is a property; a plain field has no getter and goes on to
    // the type check.
    if (auto member = QZNodeCast<QZMemberAccessNode>(operand); member && member->resolvedGetterMethod()) {
        // The advice repeats the program's own receiver (`p.score++`: 'p.score = p.score + 1').
        const std::string receiver = operandText(member->base(), "o");
        // For `p.score--` the advice reads 'p.score = p.score - 1'. A receiver that is not a plain
        // name, as in `a[0].score--`, is shown as "o".
        diagnostics_.emitError(QZFormat("'%s' on the property '%@' is not supported: write '%@.%@ = %@.%@ %s 1'", op,
                                        member->memberName(), receiver, member->memberName(), receiver,
                                        member->memberName(), sign),
                               location);
        return;
    }
    if (auto unary = QZNodeCast<QZUnaryExprNode>(operand); unary && unary->op() == QZUnaryOp::Deref) {
        diagnostics_.emitError(QZFormat("'%s' through '@' is not supported: write '@p = @p %s 1'", op, sign), location);
        return;
    }
    if (!QZNodeIs<QZIdentifierNode>(operand) && !QZNodeIs<QZMemberAccessNode>(operand) &&
        !QZNodeIs<QZSubscriptExprNode>(operand))
        return;  // not a place: the place check reports it
    const QZTypePtr type = type_queries::resolvedTypeOf(operand);
    if (!type) return;
    // Numbers step by one and pointers by one element; an object pointer has no neighbours.
    const bool objectPointer = isPointer(type) && isKind(type_queries::pointeeOf(type), QZTypeKind::Class);
    // A pointer to a number passes and steps by one element; a pointer to a class is stopped
    // through `objectPointer`.
    if (isKind(type, QZTypeKind::Bool) || isKind(type, QZTypeKind::Struct) || isKind(type, QZTypeKind::Class) ||
        objectPointer) {
        diagnostics_.emitError(QZFormat("'%s' on '%@' of type '%@' has no meaning: only integers count up and down",
                                        op, name, typeName(type)),
                               location);
    }
}

void QZSemanticAnalyzer::refuseCompoundAssign(const QZAssignExprNode& node) {
    // Plain '=' computes nothing, so none of the operand rules below apply to it.
    if (node.assignOp() == QZAssignOp::Assign) return;
    const QZTypePtr target = type_queries::resolvedTypeOf(node.lhs());
    const QZTypePtr value = type_queries::resolvedTypeOf(node.rhs());
    // Only a floating operand ends the check here. `flag |= 1` on a bool is an integer-only
    // operator without a floating side, so it goes on and is refused below for its target type.
    if (auto op = integerOnlyOperatorOf(node.assignOp())) {
        if (type_queries::isFloating(target) || type_queries::isFloating(value)) {
            diagnostics_.emitError(floatBitOperatorMessage(QZBinaryOpWord(*op), type_queries::isFloating(target) ? target : value),
                                   node.location());
            // Keeps it to one error per assignment: `flag %= 1.5` on a bool would otherwise be
            // reported again for its target.
            return;
        }
    }
    // Looks at the target alone, since that is where the result is stored. Pointers are not in the
    // list, so `p += 2` passes.
    if (isKind(target, QZTypeKind::Bool) || isKind(target, QZTypeKind::Struct) || isKind(target, QZTypeKind::Class) ||
        isKind(target, QZTypeKind::Array)) {
        diagnostics_.emitError(QZFormat("a compound assignment cannot compute on '%@' of type '%@': only numbers and "
                                        "pointers do arithmetic; assign the new value with '='",
                                        operandText(node.lhs(), "the target"), typeName(target)),
                               node.location());
    }
}

// Refuses the two ways to mix up '.' and '->' on structs, each with the corrected spelling.
// Pointers to classes match neither branch, so `p.score` on an object is left alone, and so is a
// base whose type is unresolved.
void QZSemanticAnalyzer::refuseMemberAccess(const QZMemberAccessNode& node) {
    const QZTypePtr base = type_queries::resolvedTypeOf(node.base());
    const std::string name = operandText(node.base(), "p");
    if (node.isArrow() && isKind(base, QZTypeKind::Struct)) {
        diagnostics_.emitError(QZFormat("'->' needs a pointer, and '%@' is a struct value: write '%@.%@'", name, name,
                                        node.memberName()),
                               node.location());
    } else if (!node.isArrow() && isPointer(base) && isKind(type_queries::pointeeOf(base), QZTypeKind::Struct)) {
        // For a pointer `q` and field `x` the advice is 'q->x'. A base that is not a plain name,
        // as in `a[0].x`, is shown as "p".
        diagnostics_.emitError(QZFormat("'.' on '%@', a pointer to a struct: write '%@->%@'", name, name,
                                        node.memberName()),
                               node.location());
    }
}
