// Calls written as a bare name. What the name denotes is decided in a fixed order: a built-in
// (intrinsic), a local or parameter holding a function pointer, inside a class a method of the
// class (or the ancestor that owns the name) that takes the arguments, a free function or
// overload set (or a global function pointer), a static method of a class brought in by `use`,
// any method of the class being analysed; a name that denotes nothing is reported, with a
// suggestion when it differs from a known name only in case.
#include <cctype>
#include <string_view>

#include "common/Format.h"
#include "frontend/ArrayType.h"
#include "frontend/FunctionType.h"
#include "frontend/PointerType.h"
#include "sema/ErrorStandIn.h"
#include "sema/MethodCandidates.h"
#include "sema/NearNames.h"
#include "sema/OverloadScoring.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeCasts.h"

namespace {

// Names in a scope are unique, so the smallest match is the one a walk in name order meets first.
std::optional<std::string> nameEqualIgnoringCase(const QZScope& scope, const std::string& name) {
    std::optional<std::string_view> match =
        scope.smallestNameWhere([&](std::string_view candidate) { return QZSameNameIgnoringCase(candidate, name); });
    if (!match) return std::nullopt;
    return std::string(*match);
}

// Why an array does not pass to an array parameter, which copies it byte for byte: its elements
// are of another type, or it holds fewer than the parameter reads.
std::optional<std::string> arrayArgumentMismatch(const QZTypePtr& given, const QZTypePtr& param) {
    auto from = QZTypeAs<QZArrayType>(given), to = QZTypeAs<QZArrayType>(param);
    if (!from || !to || !from->elementType() || !to->elementType()) return std::nullopt;
    const std::string wanted = to->elementType()->displayName();
    const bool shorter = from->elementCount() != 0 && from->elementCount() < to->elementCount();
    if (!shorter || from->elementType()->displayName() != wanted) {
        return QZFormat("an array parameter receives a copy of an array of its own element type: '%@' holds "
                        "'%@' elements where '%@' elements are wanted; copy them one by one into a '%@'",
                        given->displayName(), from->elementType()->displayName(), wanted, param->displayName());
    }
    return QZFormat("the parameter copies %lu elements and the '%@' holds %lu: it would read past the array",
                    to->elementCount(), given->displayName(), from->elementCount());
}

}  // namespace

void QZSemanticAnalyzer::recordCallEdgeToLabel(const std::string& label) {
    if (!currentFunctionLabel_ || label.empty()) return;
    if (!lastCallerCallees_ || lastCaller_ != *currentFunctionLabel_) {
        lastCallerCallees_ = &callEdges_[*currentFunctionLabel_];
        lastCaller_ = *currentFunctionLabel_;
    }
    lastCallerCallees_->insert(label);
}

bool QZSemanticAnalyzer::checkSingleCandidate(const std::vector<QZTypePtr>& paramTypes, bool isVarArgs,
                                              const QZNodeList& arguments, const std::string& callee,
                                              const QZSourceLocation& location) {
    const size_t n = paramTypes.size();
    if (isVarArgs ? arguments.size() < n : arguments.size() != n) {
        diagnostics_.emitError(QZFormat("'%@' takes %@%lu argument%@; %lu given", callee,
                                        isVarArgs ? "at least " : "", n, n == 1 ? "" : "s", arguments.size()),
                               location);
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        const QZTypePtr& given = arguments[i]->resolvedType();
        // A value whose type is unknown was reported where it came from ('auto' without an
        // initialiser, an error): a second message here would only repeat it.
        if (given && (given->isAuto() || QZIsErrorStandIn(given))) continue;
        if (!argumentFitsSingleCandidate(arguments[i], paramTypes[i])) {
            // One signature to match: name the argument that does not fit, at that argument.
            diagnostics_.emitError(QZFormat("argument %lu of '%@': cannot convert '%@' to '%@'", i + 1, callee,
                                            displayedTypeOf(arguments[i], given),
                                            paramTypes[i]->displayName()),
                                   arguments[i]->location());
            if (auto why = arrayArgumentMismatch(given, paramTypes[i]))
                diagnostics_.emitNote(*why, arguments[i]->location());
            return false;
        }
    }
    return true;
}

void QZSemanticAnalyzer::visitCallExpr(QZCallExprNode& node) {
    for (const QZNodePtr& arg : node.arguments()) analyzeNode(arg);
    checkArgumentValues(node.arguments());
    if (resolveVarargsIntrinsic(node) || resolveArcIntrinsic(node) || resolveBankBuiltin(node)) return;
    if (reportUncallableIndirectCall(node)) return;

    // One search serves both readings of the name: a variable holding a function pointer, and
    // the function or overload set the nearest scope holds under it.
    const QZScope::Entry* entry = currentScope()->lookupEntry(node.calleeName());
    // Inside a class, the class's own or inherited method that takes the arguments comes before
    // a free function or global of the name, as a member does in Java and C++; a local or a
    // parameter of the name still hides it.
    const bool entryIsGlobal = entry && globalScope_ && globalScope_->lookupEntry(node.calleeName()) == entry;
    if ((!entry || entryIsGlobal) && ownMethodTakesArguments(node) && resolveImplicitMethodCall(node)) return;
    if (entry) {
        const QZSymbolPtr& symbol = entry->first;
        if (!symbol->isFunction()) {
            auto pointer = QZTypeAs<QZPointerType>(symbol->symbolType());
            auto function = pointer ? QZTypeAs<QZFunctionType>(pointer->pointeeType()) : nullptr;
            if (function) {
                node.setIsIndirectCall(true);
                node.setCalleeBinding(symbol->binding());
                node.setCalleeFunctionType(pointer->pointeeType());
                // The pointer's type is the only signature there is: the arguments must fit it.
                if (!checkSingleCandidate(function->paramTypes(), function->isVarArgs(), node.arguments(),
                                          node.calleeName(), node.location())) {
                    node.setResolvedType(QZType::u8Type());
                    return;
                }
                receiveArguments(function->paramTypes(), node.arguments());
                checkPointerArguments(function->paramTypes(), node.arguments(), node.calleeName(), node.location());
                noteCallResults(node, function->returnTypes());
                return;
            }
            const std::string what = symbol->storageClass() == QZStorageClass::EnumConstant
                                         ? std::string("an enum constant")
                                         : QZFormat("a variable of type '%@'", symbol->symbolType()
                                                                                  ? symbol->symbolType()->displayName()
                                                                                  : std::string("?"));
            diagnostics_.emitError(QZFormat("'%@' is %@, not a function", node.calleeName(), what), node.location());
            node.setResolvedType(QZErrorStandInType());
            return;
        }
        const std::vector<QZSymbolPtr> candidates = entry->symbols();
        resolveFreeFunctionCall(node, candidates);
        return;
    }
    if (resolveUsedClassStaticCall(node)) return;
    if (resolveImplicitMethodCall(node)) return;
    reportUndeclaredFunction(node);
}

void QZSemanticAnalyzer::resolveFreeFunctionCall(QZCallExprNode& node, const std::vector<QZSymbolPtr>& candidates) {
    const std::string& name = node.calleeName();
    std::vector<int64_t> scores;
    std::vector<QZTypePtr> returns;
    for (const QZSymbolPtr& symbol : candidates) {
        auto function = QZTypeAs<QZFunctionType>(symbol->symbolType());
        scores.push_back(function ? scoreCandidateParamTypes(function->paramTypes(), function->isVarArgs(),
                                                             node.arguments())
                                  : QZRankImpossible);
        returns.push_back(function && !function->returnTypes().empty() ? function->returnTypes().front() : nullptr);
    }
    QZOverloadChoice choice = QZChooseOverload(scores, returns, QZOverloadChoiceRule::TieList, expectedType_);
    if (choice.ambiguous) {
        diagnostics_.emitError(QZFormat("Call to '%@(%@)' is ambiguous among %lu overloads", name,
                                        describeArgTypes(node.arguments()), candidates.size()),
                               node.location());
        node.setResolvedType(QZType::u8Type());
        return;
    }
    QZSymbolPtr chosen;
    if (choice.best >= 0) {
        chosen = candidates[static_cast<size_t>(choice.best)];
    } else if (candidates.size() == 1 && QZTypeAs<QZFunctionType>(candidates[0]->symbolType())) {
        auto function = std::static_pointer_cast<QZFunctionType>(candidates[0]->symbolType());
        if (!checkSingleCandidate(function->paramTypes(), function->isVarArgs(), node.arguments(), name,
                                  node.location())) {
            node.setResolvedType(QZType::u8Type());
            return;
        }
        chosen = candidates[0];
    } else {
        diagnostics_.emitError(QZFormat("No overload of '%@' matches argument types (%@)", name,
                                        describeArgTypes(node.arguments())),
                               node.location());
        node.setResolvedType(QZType::u8Type());
        return;
    }

    auto function = std::static_pointer_cast<QZFunctionType>(chosen->symbolType());
    node.setResolvedMangledName(chosen->mangledName());
    noteCallResults(node, function->returnTypes());
    applyAutoboxToArguments(node, function->paramTypes());
    applyUnboxToArguments(node, function->paramTypes());
    const std::string label = "_fn_" + chosen->mangledName().value_or(name);
    if (auto defined = functionByLabel_.find(label); defined != functionByLabel_.end()) noteCallee(node, *defined->second);
    reportCallOfUndefinedPrototype(name, label, node.location());
    recordCallEdgeToLabel(label);
    recordFnPointerArgs(node.arguments(), &function->paramTypes(), label);
    checkStackInstanceStrongParamArgs(function->paramTypes(), node.arguments(), "'" + name + "'", node.location());
    receiveArguments(function->paramTypes(), node.arguments());
    checkPointerArguments(function->paramTypes(), node.arguments(), name, node.location());
    warnFloatLiteralArguments(function->paramTypes(), node.arguments());
}

bool QZSemanticAnalyzer::resolveUsedClassStaticCall(QZCallExprNode& node) {
    if (usedClassNames_.empty() || currentClassNode_) return false;
    struct Candidate {
        std::string className;
        QZNodeRef<QZMethodDeclNode> method;
    };
    std::vector<Candidate> candidates;
    std::vector<int64_t> scores;
    std::optional<std::string> instanceMethodOwner;
    for (const std::string& className : usedClassNames_) {
        auto cls = classNamed(className);
        if (!cls) continue;
        for (const auto& method : cls->methods()) {
            if (method->methodName() != node.calleeName()) continue;
            // Outside a class there is no object to call an instance method on.
            if (!method->isStatic()) {
                if (!instanceMethodOwner) instanceMethodOwner = className;
                continue;
            }
            candidates.push_back({className, method});
            scores.push_back(scoreCandidateParamTypes(QZParamTypesOf(*method), method->isVarArgs(), node.arguments()));
        }
    }
    if (candidates.empty()) {
        if (!instanceMethodOwner) return false;
        diagnostics_.emitError(QZFormat("'%@.%@' is an instance method; `use` brings in only static methods",
                                        *instanceMethodOwner, node.calleeName()),
                               node.location());
        node.setResolvedType(QZType::u8Type());
        return true;
    }
    QZOverloadChoice choice = QZChooseOverload(scores, {}, QZOverloadChoiceRule::TieFlag, expectedType_);
    if (choice.ambiguous) {
        diagnostics_.emitError(QZFormat("Call to '%@' is ambiguous across `use`-promoted classes — multiple "
                                        "static methods match (%@)",
                                        node.calleeName(), describeArgTypes(node.arguments())),
                               node.location());
        node.setResolvedType(QZType::u8Type());
        return true;
    }
    if (choice.best < 0) {
        if (candidates.size() != 1) return false;
        // A lone static method reports why it does not take the arguments, as a lone function does.
        const QZMethodDeclNode& lone = *candidates[0].method;
        if (!checkSingleCandidate(QZParamTypesOf(lone), lone.isVarArgs(), node.arguments(),
                                  candidates[0].className + "." + lone.methodName(), node.location())) {
            node.setResolvedType(QZType::u8Type());
            return true;
        }
        choice.best = 0;
    }
    const Candidate& chosen = candidates[static_cast<size_t>(choice.best)];
    node.setResolvedMangledName(chosen.method->mangledName());
    node.setResolvedClassName(chosen.className);
    noteCallResults(node, chosen.method->returnTypes());
    noteCallee(node, *chosen.method);
    const std::string label = methodLabel(chosen.className, *chosen.method);
    recordCallEdgeToLabel(label);
    const std::vector<QZTypePtr> params = QZParamTypesOf(*chosen.method);
    recordFnPointerArgs(node.arguments(), &params, label);
    checkStackInstanceStrongParamArgs(
        params, node.arguments(),
        "'" + chosen.className + "." + chosen.method->methodName() + "' (via use)", node.location());
    receiveArguments(params, node.arguments());
    checkPointerArguments(params, node.arguments(), chosen.className + "." + chosen.method->methodName(),
                          node.location());
    return true;
}

bool QZSemanticAnalyzer::ownMethodTakesArguments(const QZCallExprNode& node) {
    if (!currentClassNode_) return false;
    // A static method has no object to call an instance method on.
    const bool staticOnly = currentMethod_ && currentMethod_->isStatic();
    auto [owner, candidates] =
        methodOwnerTaking(classNamed(currentClassNode_->className()), node.calleeName(), node.arguments(), staticOnly);
    return owner && methodsTakeArguments(candidates, node.arguments());
}

std::pair<QZNodeRef<QZClassDeclNode>, QZMethodDeclList> QZSemanticAnalyzer::methodOwnerTaking(
    QZNodeRef<QZClassDeclNode> cls, const std::string& name, const QZNodeList& arguments, bool staticOnly) {
    auto first = QZMethodOwner(cls, name);
    for (auto owner = first; owner.first; owner = QZMethodOwner(owner.first->parentClass(), name)) {
        if (staticOnly) owner.second = QZStaticMethodsOf(owner.second);
        if (methodsTakeArguments(owner.second, arguments)) return owner;
    }
    if (first.first && staticOnly) first.second = QZStaticMethodsOf(first.second);
    return first;
}

bool QZSemanticAnalyzer::methodsTakeArguments(const QZMethodDeclList& candidates, const QZNodeList& arguments) {
    for (const auto& method : candidates) {
        if (scoreCandidateParamTypes(QZParamTypesOf(*method), method->isVarArgs(), arguments) != QZRankImpossible)
            return true;
    }
    if (candidates.size() != 1) return false;
    // A lone method takes what a lone function would: the count, and each argument converting.
    const std::vector<QZTypePtr> params = QZParamTypesOf(*candidates[0]);
    if (candidates[0]->isVarArgs() ? arguments.size() < params.size() : arguments.size() != params.size())
        return false;
    for (size_t i = 0; i < params.size(); ++i)
        if (!argumentFitsSingleCandidate(arguments[i], params[i])) return false;
    return true;
}

bool QZSemanticAnalyzer::resolveImplicitMethodCall(QZCallExprNode& node) {
    if (!currentClassNode_) return false;
    auto [owner, candidates] = methodOwnerTaking(classNamed(currentClassNode_->className()), node.calleeName(),
                                                 node.arguments(), false);
    if (!owner) return false;
    if (refuseInitOfLiveObject(nullptr, node.calleeName(), node.location())) {
        node.setResolvedType(QZType::u8Type());
        return true;
    }
    const std::string callee = owner->className() + "." + node.calleeName();

    QZNodeRef<QZMethodDeclNode> chosen =
        chooseMethod(candidates, QZOverloadChoiceRule::TieFlag, node.arguments(), callee, node.location());
    if (!chosen) {
        node.setResolvedType(QZType::u8Type());
        return true;
    }
    node.setResolvedMangledName(chosen->mangledName());
    noteCallResults(node, chosen->returnTypes());
    noteCallee(node, *chosen);
    const std::string label = methodLabel(owner->className(), *chosen);
    recordCallEdgeToLabel(label);
    // In an instance method the call is on self and dispatched: any override below this class
    // may be the one to run.
    if (currentMethod_ && !currentMethod_->isStatic()) recordSlotFamilyEdges(currentClassNode_->className(), *chosen);
    const std::vector<QZTypePtr> params = QZParamTypesOf(*chosen);
    recordFnPointerArgs(node.arguments(), &params, label);
    checkStackInstanceStrongParamArgs(params, node.arguments(), "'" + callee + "'", node.location());
    receiveArguments(params, node.arguments());
    checkPointerArguments(params, node.arguments(), callee, node.location());
    chosen->setHasNonHeapReceiver(true);
    node.setOwnMethodClass(owner->className());
    return true;
}

void QZSemanticAnalyzer::reportUndeclaredFunction(QZCallExprNode& node) {
    const std::string& name = node.calleeName();
    // A macro the preprocessor left as written is what the writer meant to call: said once for
    // the line, however often the macro put the name in place.
    if (QZExpandedLines::Leftover* leftover = diagnostics_.leftoverMacro(node.location(), name)) {
        if (!leftover->told) diagnostics_.emitError(leftover->explanation, node.location());
        leftover->told = true;
        node.setResolvedType(QZErrorStandInType());
        return;
    }
    std::optional<std::string> suggestion = nameEqualIgnoringCase(*currentScope(), name);
    if (!suggestion && globalScope_) suggestion = nameEqualIgnoringCase(*globalScope_, name);
    if (suggestion) {
        diagnostics_.emitError(QZFormat("No function named '%@'; did you mean '%@'?", name, *suggestion),
                               node.location());
    } else {
        diagnostics_.emitError(QZFormat("Call to undeclared function '%@'", name), node.location());
        noteLibraryFunctionWithoutClass(name, node.location());
        noteAllocationFunctionOfC(name, node.location());
        noteNearFunctionName(name, node.location());
        if (classNamed(name) || classBehindTypedef(name)) {
            diagnostics_.emitNote(QZFormat("an object is made with 'new': write 'new %@(...)'", name),
                                  node.location());
        } else if (QZTypePtr type = typeTable_->typeForName(name);
                   type && (type->isNumeric() || type->kind() == QZTypeKind::Pointer ||
                            type->kind() == QZTypeKind::Bool)) {
            // `Byte(x)`, C++'s functional cast, of a type a cast converts to.
            diagnostics_.emitNote(QZFormat("'%@' is the name of a type: a value is converted to it with a cast, "
                                           "'(%@)x'",
                                           name, name),
                                  node.location());
        }
    }
    // No result type to check where the value goes: the call is the one mistake.
    node.setResolvedType(QZErrorStandInType());
}
