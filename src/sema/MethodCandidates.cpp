/*
 * Finds the methods a call could mean and picks one of them by its arguments. QZMethodOwner climbs
 * from a class to the nearest ancestor that has the name, QZStaticMethodsOf narrows a list to what
 * a class name may call, and chooseMethod scores the list and reports the error if nothing can be
 * chosen. Candidate lists keep declaration order throughout, because a choice is handed back as an
 * index into them.
 */
#include "sema/MethodCandidates.h"

#include "common/Format.h"
#include "frontend/PointerType.h"
#include "sema/OverloadScoring.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeCasts.h"

std::vector<QZTypePtr> QZParamTypesOf(const QZMethodDeclNode& method) {
    std::vector<QZTypePtr> types;
    for (const auto& param : method.parameters()) types.push_back(param->paramType());
    return types;
}

// The first class with the name ends the climb, so its overloads hide those of its ancestors even
// if none fits the arguments. A null class, or a name found nowhere, gives a null owner and an
// empty list.
std::pair<QZNodeRef<QZClassDeclNode>, QZMethodDeclList> QZMethodOwner(QZNodeRef<QZClassDeclNode> cls,
                                                                            const std::string& name) {
    for (; cls; cls = cls->parentClass()) {
        QZMethodDeclList found;
        for (const auto& method : cls->methods()) {
            if (method->methodName() == name) found.push_back(method);
        }
        if (!found.empty()) return {cls, found};
    }
    return {nullptr, {}};
}

QZMethodDeclList QZStaticMethodsOf(const QZMethodDeclList& candidates) {
    QZMethodDeclList statics;
    for (const auto& method : candidates) {
        if (method->isStatic()) statics.push_back(method);
    }
    return statics;
}

// Where there are several return types, the first stands for the call.
QZTypePtr QZFirstTypeOrVoid(const std::vector<QZTypePtr>& types) {
    return types.empty() ? QZType::voidType() : types.front();
}

bool QZIsFunctionPointer(const QZTypePtr& type) {
    auto pointer = QZTypeAs<QZPointerType>(type);
    return pointer && pointer->pointeeType() && pointer->pointeeType()->kind() == QZTypeKind::Function;
}

// A null result means the error has already been reported, so callers just return. The arguments
// must have been analyzed, and expectedType_ must be the type expected of the call itself.
QZNodeRef<QZMethodDeclNode> QZSemanticAnalyzer::chooseMethod(const QZMethodDeclList& candidates,
                                                                   QZOverloadChoiceRule rule,
                                                                   const QZNodeList& arguments,
                                                                   const std::string& callee,
                                                                   const QZSourceLocation& location) {
    std::vector<int64_t> scores;
    std::vector<QZTypePtr> returns;
    for (const auto& method : candidates) {
        scores.push_back(scoreCandidateParamTypes(QZParamTypesOf(*method), method->isVarArgs(), arguments));
        // A null entry keeps returns aligned with scores for a method that returns nothing.
        returns.push_back(method->returnTypes().empty() ? nullptr : method->returnTypes().front());
    }
    QZOverloadChoice choice = QZChooseOverload(scores, returns, rule, expectedType_);
    if (choice.best >= 0 && !choice.ambiguous) return candidates[static_cast<size_t>(choice.best)];
    // With a single candidate, checkSingleCandidate has the last word and replaces the general
    // overload message.
    if (candidates.size() == 1) {
        const bool fits = checkSingleCandidate(QZParamTypesOf(*candidates[0]), candidates[0]->isVarArgs(),
                                               arguments, callee, location);
        return fits ? candidates[0] : nullptr;
    }
    if (choice.ambiguous) {
        diagnostics_.emitError(QZFormat("Call to '%@(%@)' is ambiguous", callee, describeArgTypes(arguments)),
                               location);
    } else {
        diagnostics_.emitError(
            QZFormat("No overload of '%@' matches argument types (%@)", callee, describeArgTypes(arguments)),
            location);
    }
    return nullptr;
}
