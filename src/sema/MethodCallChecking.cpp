// Calls written receiver.method(...). "super" binds statically to an ancestor's method; a
// receiver typed by a protocol binds to the protocol method's virtual slot; "clone" without a
// class-declared clone is the built-in copy; a class name or a class instance (by value or
// through a pointer) binds to an overload of the class's method, which is marked with the kind
// of receiver it is called on. Stdio's printing calls also get their format checked.
#include "common/Format.h"
#include "frontend/PointerType.h"
#include "sema/ConversionRanks.h"
#include "sema/ErrorStandIn.h"
#include "sema/FormatStrings.h"
#include "sema/MethodCandidates.h"
#include "sema/OverloadScoring.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeCasts.h"

namespace {

// The index of the format argument of Stdio's printing calls, if the call is one.
std::optional<size_t> stdioFormatIndex(const QZMethodCallExprNode& node) {
    // Works from the syntax alone, so it can be asked before the receiver or the arguments are
    // analyzed. The receiver has to be the bare identifier Stdio.
    auto receiver = QZNodeCast<QZIdentifierNode>(node.receiver());
    if (!receiver || receiver->identName() != "Stdio") return std::nullopt;
    if (node.methodName() == "printf") return 0;
    // Two arguments stand before the format here, so the printed values start at index 3; for
    // printf they start at index 1.
    if (node.methodName() == "printfAt") return 2;
    return std::nullopt;
}

// Null unless the format argument is present and is a string literal. A format computed at run
// time therefore neither guides the arguments' types nor gets checked. A non-null result also
// means stdioFormatIndex has a value, which the callers rely on when they dereference it without a
// test.
QZNodeRef<QZLiteralStringNode> formatLiteral(const QZMethodCallExprNode& node) {
    std::optional<size_t> index = stdioFormatIndex(node);
    if (!index || node.arguments().size() <= *index) return nullptr;
    return QZNodeCast<QZLiteralStringNode>(node.arguments()[*index]);
}

}  // namespace

std::vector<QZTypePtr> QZSemanticAnalyzer::fmtArgTypesForFormatString(const std::string& format) {
    return QZFormatArgTypes(format);
}

std::string QZSemanticAnalyzer::expectedTypeForSpec(const std::string& spec) {
    return QZFormatSpecDescription(spec);
}

// firstVaIdx is the index of the first printed value, one past the format. The types read from the
// format run in parallel with the arguments from there on: with firstVaIdx 3, expected[0] belongs
// to arguments[3].
void QZSemanticAnalyzer::checkPrintfFormat(const std::string& format, const QZNodeList& arguments,
                                           size_t firstVaIdx, const QZSourceLocation& location,
                                           const std::string& callName) {
    QZCheckPrintfFormat(format, arguments, firstVaIdx, location, callName, diagnostics_);
    // A conversion wider than its value (`%u` of a u8 product) widens what wrapped already.
    const std::vector<QZTypePtr> expected = QZFormatArgTypes(format);
    // Stops at the shorter of the two lists, since a call may pass fewer or more values than its
    // format has conversions. An entry of the expected list may be null, hence the test before
    // isInteger.
    for (size_t i = 0; i < expected.size() && firstVaIdx + i < arguments.size(); ++i) {
        if (expected[i] && expected[i]->isInteger()) warnNarrowComputation(arguments[firstVaIdx + i], expected[i]);
    }
}

void QZSemanticAnalyzer::visitMethodCallExpr(QZMethodCallExprNode& node) {
    if (auto receiver = QZNodeCast<QZIdentifierNode>(node.receiver()); receiver && receiver->identName() == "super") {
        visitSuperCall(node);
        return;
    }
    analyzeSpineChild(node, node.receiver());
    nameClassBehindTypedef(node);
    analyzeArgumentsGuidedByFormat(node);
    checkArgumentValues(node.arguments());
    if (refuseSeveralValues(node.receiver())) {
        node.setResolvedType(QZErrorStandInType());
        return;
    }
    // The refusal says all there is to say: a class without its own dealloc would add "No method".
    // An init called by hand is refused the same way.
    if (checkManualDealloc(node) || (!node.startsDeclaredInstance() &&
                                       refuseInitOfLiveObject(node.receiver(), node.methodName(), node.location()))) {
        node.setResolvedType(QZErrorStandInType());
        return;
    }

    // Valid from here on because analyzeSpineChild has visited the receiver; null if there is no
    // receiver or it was given no type.
    const QZTypePtr receiverType = node.receiver() ? node.receiver()->resolvedType() : nullptr;
    std::optional<std::string> className;
    bool viaPointer = false, nonHeap = false, onClassName = false;
    // Looks through exactly one pointer: a pointer to a pointer to a class gives null, and so does
    // a pointer whose pointee is missing.
    auto classPointee = [](const QZTypePtr& type) -> QZTypePtr {
        auto pointer = QZTypeAs<QZPointerType>(type);
        if (!pointer || !pointer->pointeeType() || pointer->pointeeType()->kind() != QZTypeKind::Class) return nullptr;
        return pointer->pointeeType();
    };
    if (auto ident = QZNodeCast<QZIdentifierNode>(node.receiver())) {
        // The class name is tried before the receiver's type, so an identifier that spells a known
        // class is taken as that class. It counts as a non-heap receiver too, besides setting
        // onClassName.
        if (classNamed(ident->identName())) {
            className = ident->identName();
            nonHeap = true;
            onClassName = true;
        } else if (receiverType) {
            std::string candidate;
            if (QZTypePtr pointee = classPointee(receiverType)) {
                candidate = pointee->displayName();
                viaPointer = true;
            } else {
                candidate = receiverType->displayName();
                // A display name may end in the pointer mark: 'Foo@' becomes 'Foo' and can then be
                // looked up. One mark is removed, so 'Foo@@' becomes 'Foo@'.
                if (!candidate.empty() && candidate.back() == '@') candidate.pop_back();
                nonHeap = receiverType->kind() == QZTypeKind::Class;
            }
            // A name that is no known class leaves className empty, and unless a protocol takes
            // the call it ends in the "No method" branch below.
            if (classNamed(candidate)) className = candidate;
        }
    } else if (receiverType) {
        // Receivers that are not plain identifiers, such as the result of another call. The class
        // name is taken from the type without a lookup here; bindClassMethodCall does the lookup.
        if (QZTypePtr pointee = classPointee(receiverType)) {
            className = pointee->displayName();
            viaPointer = true;
        } else if (receiverType->kind() == QZTypeKind::Class) {
            className = receiverType->displayName();
            nonHeap = true;
        }
    }

    // True means the protocol path has dealt with the call, refused or not, so nothing more may be
    // reported. It comes before the clone test: 'clone()' on a protocol receiver is looked up
    // among the protocol's methods and does not become the built-in copy.
    if (visitProtocolCall(node, receiverType)) return;

    if (className && node.methodName() == "clone" && node.arguments().empty()) {
        // Searches the methods of the named class itself and not those of its ancestors. A clone
        // called with arguments never gets here and is bound like other methods.
        bool declaresClone = false;
        if (auto cls = classNamed(*className)) {
            for (const auto& method : cls->methods()) {
                if (method->methodName() == "clone" && method->parameters().empty()) declaresClone = true;
            }
        }
        if (!declaresClone) {
            // The built-in copy has the receiver's class as its type. No method stands behind it,
            // so this path returns without a mangled name, a call edge or a receiver mark.
            node.setResolvedType(typeTable_->typeForName(*className));
            // The built-in root has no layout: the copy's size and fields are those of the class
            // the receiver's type names, and an 'Object@' names none.
            auto named = classNamed(*className);
            // The file name is part of the test so that a class of the root's name declared in a
            // source file, which may have fields, is not refused.
            if (named && *className == QZRootClassName && named->location().filename() == "<builtin>") {
                diagnostics_.emitError("'clone()' of an 'Object@' cannot copy: the built-in clone copies the "
                                       "class the receiver's type names, and 'Object' has no fields of its own; "
                                       "clone through a pointer typed with the object's own class",
                                       node.location());
                node.setResolvedType(QZErrorStandInType());
                return;
            }
            if (onClassName) {
                diagnostics_.emitError(QZFormat("'%@.clone()' names the class, which is no object to copy: clone an "
                                                "object of it ('p.clone()' for a 'p' of type '%@@')",
                                                *className, *className),
                                       node.location());
            }
            return;
        }
    }
    if (!className) {
        // A stand-in type was reported where it came from; anything else has no methods.
        if (!QZIsErrorStandIn(receiverType) && !reportFunctionPointerField(node, receiverType)) {
            diagnostics_.emitError(QZFormat("No method '%@' on type '%@'", node.methodName(),
                                            receiverType ? receiverType->displayName() : std::string("void")),
                                   node.location());
        }
        node.setResolvedType(QZErrorStandInType());
        return;
    }
    // The three flags are passed by position, so their order has to match MethodReceiver.
    bindClassMethodCall(node, *className, {viaPointer, nonHeap, onClassName});

    // Runs after binding, when the arguments have their types, and also when binding refused the
    // call. Protocol calls and the built-in clone have returned before this point.
    if (auto format = formatLiteral(node)) {
        const size_t formatIndex = *stdioFormatIndex(node);
        checkPrintfFormat(format->stringValue(), node.arguments(), formatIndex + 1, node.location(),
                          "Stdio." + node.methodName());
    }
}

// Analyzes the arguments before an overload is chosen, so the format is the one source of expected
// types here. In printf("%d %x", a, b) the first value has index 1, and b, at index 2, is analyzed
// expecting the type of the second conversion, expected[1].
void QZSemanticAnalyzer::analyzeArgumentsGuidedByFormat(QZMethodCallExprNode& node) {
    std::vector<QZTypePtr> expected;
    size_t firstValue = 0;
    if (auto format = formatLiteral(node)) {
        expected = fmtArgTypesForFormatString(format->stringValue());
        firstValue = *stdioFormatIndex(node) + 1;
    }
    for (size_t i = 0; i < node.arguments().size(); ++i) {
        // An argument without a conversion of its own is analyzed with the call's expected type
        // still in place.
        QZTypePtr outerExpected = expectedType_;
        QZTypePtr printedAs;
        // The test i >= firstValue comes before the subtraction because both are unsigned: below
        // firstValue the difference would wrap around to a huge index.
        if (!expected.empty() && i >= firstValue && i - firstValue < expected.size() && expected[i - firstValue]) {
            printedAs = expected[i - firstValue];
            expectedType_ = printedAs;
        }
        analyzeNode(node.arguments()[i]);
        // What the conversion prints is what receives the value: `%x` of `~bit` is 16 bits wide.
        if (printedAs) receiveInto(node.arguments()[i], printedAs);
        // Put back after each argument. Otherwise the type of a conversion would leak into the
        // next argument and into chooseMethod, which reads expectedType_ to weigh the overloads'
        // return types.
        expectedType_ = outerExpected;
    }
}

// Binds to a fixed method, so no virtual slot is set. The search starts at the parent of the class
// being analyzed, which is how an override reaches the method it replaces instead of itself.
void QZSemanticAnalyzer::visitSuperCall(QZMethodCallExprNode& node) {
    // Until a method is chosen the call has no type: a refused call says nothing more where its
    // value goes.
    node.setResolvedType(QZErrorStandInType());
    if (!currentClassNode_) {
        diagnostics_.emitError("'super' is only valid inside a class method body", node.location());
        return;
    }
    auto parent = currentClassNode_->parentClass();
    if (!parent) {
        diagnostics_.emitError(QZFormat("Class '%@' has no parent to super-call", currentClassNode_->className()),
                               node.location());
        return;
    }
    // visitMethodCallExpr branches here before its own pass over the arguments, so they are
    // analyzed now; the scoring below needs their types.
    for (const QZNodePtr& arg : node.arguments()) analyzeNode(arg);
    checkArgumentValues(node.arguments());
    // The nearest ancestor with a method of this name supplies all the candidates; overloads
    // further up are not considered.
    auto [owner, candidates] = QZMethodOwner(parent, node.methodName());
    if (!owner) {
        diagnostics_.emitError(QZFormat("No method '%@' on super-chain of '%@'", node.methodName(),
                                        currentClassNode_->className()),
                               node.location());
        return;
    }
    // One score for each candidate in the same order, so that choice.best can index candidates.
    std::vector<int64_t> scores;
    for (const auto& method : candidates) {
        scores.push_back(scoreCandidateParamTypes(QZParamTypesOf(*method), method->isVarArgs(), node.arguments()));
    }
    // No return types are passed and choice.ambiguous is not read: unlike in chooseMethod, a tie
    // is not reported. A negative best means that no candidate takes the arguments.
    QZOverloadChoice choice = QZChooseOverload(scores, {}, QZOverloadChoiceRule::FirstLowest, nullptr);
    if (choice.best < 0) {
        diagnostics_.emitError(QZFormat("No overload of 'super.%@' matches (%@)", node.methodName(),
                                        describeArgTypes(node.arguments())),
                               node.location());
        return;
    }
    const auto& chosen = candidates[static_cast<size_t>(choice.best)];
    node.setResolvedMangledName(chosen->mangledName());
    // The owner may be further up than the direct parent. If C extends B, B extends A and just A
    // has run, then super.run() in C records A.
    node.setResolvedClassName(owner->className());
    recordCallEdgeToLabel(methodLabel(owner->className(), *chosen));
    receiveArguments(QZParamTypesOf(*chosen), node.arguments());
    checkPointerArguments(QZParamTypesOf(*chosen), node.arguments(), "super." + node.methodName(), node.location());
    noteCallResults(node, chosen->returnTypes());
    noteCallee(node, *chosen);
}

// Returns false, leaving the node untouched, when the receiver's type has no protocol constraint,
// and the caller goes on with class binding. From then on each path returns true, the refused ones
// after an error has been reported.
bool QZSemanticAnalyzer::visitProtocolCall(QZMethodCallExprNode& node, const QZTypePtr& receiverType) {
    QZTypePtr classType;
    if (auto pointer = QZTypeAs<QZPointerType>(receiverType)) {
        classType = pointer->pointeeType();
    } else if (receiverType && receiverType->kind() == QZTypeKind::Class) {
        classType = receiverType;
    }
    std::optional<std::string> protocolName = QZProtocolConstraintOf(classType);
    if (!protocolName) return false;

    // Until a method is chosen the call has no type (see visitSuperCall).
    node.setResolvedType(QZErrorStandInType());
    auto protocol = protocolsByName_.find(*protocolName);
    if (protocol == protocolsByName_.end()) {
        diagnostics_.emitError(QZFormat("Unknown protocol '%@' in receiver type", *protocolName), node.location());
        return true;
    }
    QZMethodDeclList candidates;
    for (const auto& method : protocol->second->methods()) {
        if (method->methodName() == node.methodName()) candidates.push_back(method);
    }
    if (candidates.empty()) {
        diagnostics_.emitError(QZFormat("Protocol '%@' has no method '%@'", *protocolName, node.methodName()),
                               node.location());
        return true;
    }
    // The arguments choose among the protocol's overloads of the name as among a class's.
    const std::string callee = *protocolName + "." + node.methodName();
    QZNodeRef<QZMethodDeclNode> target = candidates.front();
    // With several overloads the choice is also recorded by mangled name. A single candidate needs
    // no choice, just the check that it takes the arguments, and its mangled name is not set here.
    if (candidates.size() > 1) {
        target = chooseMethod(candidates, QZOverloadChoiceRule::TieList, node.arguments(), callee, node.location());
        if (!target) return true;
        node.setResolvedMangledName(target->mangledName());
    } else if (!checkSingleCandidate(QZParamTypesOf(*target), target->isVarArgs(), node.arguments(), callee,
                                     node.location())) {
        return true;
    }
    const std::vector<QZTypePtr> params = QZParamTypesOf(*target);
    receiveArguments(params, node.arguments());
    checkPointerArguments(params, node.arguments(), callee, node.location());
    applyAutoboxToArguments(node, params);
    applyUnboxToArguments(node, params);
    // Slots are kept for each protocol under the method's symbol name, not the bare method name,
    // which overloads share. If no slot is found, neither the slot nor the call edges are
    // recorded.
    auto slots = protocolMethodSlots_.find(*protocolName);
    if (slots != protocolMethodSlots_.end()) {
        auto slot = slots->second.find(target->symbolName());
        if (slot != slots->second.end()) {
            node.setResolvedVirtualSlot(static_cast<int64_t>(slot->second));
            recordProtocolCallEdges(slot->second);
        }
    }
    noteCallResults(node, target->returnTypes());
    return true;
}

// className is the class the receiver is typed with, while owner is the class that declares the
// method and may be an ancestor. Nothing is recorded on the node or the method until chooseMethod
// has succeeded, so a refused call leaves no call edge and no receiver mark.
void QZSemanticAnalyzer::bindClassMethodCall(QZMethodCallExprNode& node, const std::string& className,
                                             MethodReceiver receiver) {
    // Until a method is chosen the call has no type (see visitSuperCall).
    node.setResolvedType(QZErrorStandInType());
    auto [owner, candidates] =
        methodOwnerTaking(classNamed(className), node.methodName(), node.arguments(), receiver.isClassName);
    if (!owner) {
        if (redefinedClassNames_.count(className) ||
            reportFunctionPointerField(node, typeTable_->typeForName(className))) {
            return;  // the redefinition is the mistake reported
        }
        diagnostics_.emitError(QZFormat("No method '%@' on class '%@'", node.methodName(), className),
                               node.location());
        // Follows the error it adds to, so the order of the two matters.
        noteNearMemberName(typeTable_->typeForName(className), node.methodName(), true, node.location());
        return;
    }
    const std::string callee = className + "." + node.methodName();
    // Filtering comes before the choice, so an instance overload can neither win nor make the call
    // ambiguous. A call on an object is not filtered and may choose a static method.
    if (receiver.isClassName) {
        // A class name is no object: only static methods can be called on it.
        candidates = QZStaticMethodsOf(candidates);
        if (candidates.empty()) {
            diagnostics_.emitError(QZFormat("'%@' is an instance method; it needs an object, not the class name '%@'",
                                            callee, className),
                                   node.location());
            return;
        }
    }
    QZNodeRef<QZMethodDeclNode> chosen =
        chooseMethod(candidates, QZOverloadChoiceRule::TieList, node.arguments(), callee, node.location());
    if (!chosen) return;

    node.setResolvedMangledName(chosen->mangledName());
    // Set when the method is inherited: with run declared in A and called on a B, the node gets A.
    // For a method of the receiver's own class the field is left alone.
    if (owner->className() != className) node.setResolvedClassName(owner->className());
    const std::string label = methodLabel(owner->className(), *chosen);
    recordCallEdgeToLabel(label);
    // Takes the receiver's class and not the owner, whereas the edge above leads to the declared
    // method itself.
    recordDispatchedCallEdges(node, className, *chosen);
    const std::vector<QZTypePtr> params = QZParamTypesOf(*chosen);
    applyAutoboxToArguments(node, params);
    applyUnboxToArguments(node, params);
    recordFnPointerArgs(node.arguments(), &params, label);
    checkStackInstanceStrongParamArgs(params, node.arguments(), "'" + callee + "'", node.location());
    receiveArguments(params, node.arguments());
    checkPointerArguments(params, node.arguments(), callee, node.location());
    // These marks sit on the method's declaration, which all its calls share. They are set and
    // never cleared here, so a method called both ways ends up with both.
    if (receiver.viaPointer) chosen->setHasHeapReceiver(true);
    if (receiver.nonHeap) chosen->setHasNonHeapReceiver(true);
    noteCallResults(node, chosen->returnTypes());
    noteCallee(node, *chosen);
}
