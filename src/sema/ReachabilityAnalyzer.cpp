/*
 * Finds the labels of functions and methods that may run, by a worklist walk over the syntax tree.
 * The constructor indexes the declarations; reachableLabels seeds the roots, and drain passes
 * queued bodies to walkBody, which hands each node to applyRule. The handlers there look callees
 * up in the indexes and enqueue them, and a label enters the result once, so recursion ends.
 * Instantiated classes and called slots are two growing sets, and a new member of either is paired
 * with the members of the other. The slot table must be set before the first reachableLabels call,
 * as its result is cached.
 */
#include "sema/ReachabilityAnalyzer.h"

#include "frontend/ExprNodes.h"
#include "frontend/PointerType.h"
#include "frontend/StmtNodes.h"
#include "sema/NodeChildren.h"

namespace {

// Builds the keys of both methodByKey_, where the second part is a symbol name, and
// methodByClassAndName_, where it is the plain name. Storing and looking up must both use this, or
// the keys stop matching.
std::string methodKey(const std::string& className, const std::string& name) { return className + "::" + name; }

// Everything below a node that can hold a call. Beyond the parts the other walks use, this takes
// a for-in's loop variable, a tuple assignment's targets, the parts of slices and ranges, the
// arguments and element count of `new` and a declaration's constructor arguments.
void reachableParts(const QZASTNode& node, QZNodeList& out) {
    // A case that returns has listed its parts in full; one that breaks also gets the generic
    // children added at the end. Null parts may be pushed, as walkBody drops them.
    switch (node.nodeKind()) {
        case QZNodeKind::ForIn: {
            const auto& loop = static_cast<const QZForInNode&>(node);
            out.push_back(loop.loopVar());
            break;
        }
        case QZNodeKind::TupleAssign: {
            const auto& targets = static_cast<const QZTupleAssignNode&>(node).targets();
            QZNodeChildren(node, out);
            out.insert(out.end(), targets.begin(), targets.end());
            return;
        }
        // Start and end may be absent, as in an open slice; they are pushed as null all the same.
        case QZNodeKind::SliceExpr: {
            const auto& slice = static_cast<const QZSliceExprNode&>(node);
            out.insert(out.end(), {slice.base(), slice.startExpr(), slice.endExpr()});
            return;
        }
        case QZNodeKind::RangeExpr: {
            const auto& range = static_cast<const QZRangeExprNode&>(node);
            out.insert(out.end(), {range.startExpr(), range.endExpr()});
            return;
        }
        case QZNodeKind::NewExpr: {
            const auto& fresh = static_cast<const QZNewExprNode&>(node);
            out.insert(out.end(), fresh.arguments().begin(), fresh.arguments().end());
            out.push_back(fresh.countExpr());
            return;
        }
        case QZNodeKind::VariableDecl: {
            const auto& var = static_cast<const QZVariableDeclNode&>(node);
            QZNodeChildren(node, out);
            if (var.constructorArgs()) out.insert(out.end(), var.constructorArgs()->begin(), var.constructorArgs()->end());
            return;
        }
        default:
            break;
    }
    QZNodeChildren(node, out);
}

// Strips blanks and tabs from both ends: "\t_fn_a " has its first other character at 1 and its
// last at 5, so 5 characters are kept. Text of blanks alone must leave early, since substr from
// npos would throw.
std::string trimBlanks(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

// The indexes are built once, here, so declarations added to the tree afterwards are not found.
QZReachabilityAnalyzer::QZReachabilityAnalyzer(QZNodeRef<QZProgramNode> program) : program_(std::move(program)) {
    indexDeclarations();
}

// What follows the prefix is the key of funcByMangled_; scanAsmLineForCallees relies on this when
// it cuts "_fn_" off a target.
std::string QZReachabilityAnalyzer::labelForFunction(const QZFunctionDeclNode& fn) { return "_fn_" + fn.symbolName(); }

// The class passed must be the one that declares the method, since methodByLabel_ is filled that
// way and the slot table is searched with the same labels. An inherited method labelled with the
// receiver's class would be missed in both.
std::string QZReachabilityAnalyzer::labelForMethod(const QZMethodDeclNode& method, const std::string& className) {
    return "_cls_" + className + "_" + method.symbolName();
}

// With no program the indexes stay empty, and reachableLabels then yields an empty set.
void QZReachabilityAnalyzer::indexDeclarations() {
    if (!program_) return;
    for (const QZNodePtr& decl : program_->declarations()) {
        if (auto fn = QZNodeCast<QZFunctionDeclNode>(decl)) {
            // A prototype and its definition share the name: the body is what calls onwards.
            auto& known = funcByMangled_[fn->symbolName()];
            // An entry is replaced only when it lacks a body and the newcomer has one, so
            // prototype and definition may come in either order.
            if (!known || (!known->body() && fn->body())) known = fn;
            funcByName_[fn->funcName()].push_back(fn);
        } else if (auto cls = QZNodeCast<QZClassDeclNode>(decl)) {
            classesByName_[cls->className()] = cls;
            // Each method is stored by exact symbol name, by plain name in a list, as several may
            // share it, and by label together with its class. The label entry carries the class
            // name because a label cannot be split back reliably: "_cls_A_B_c" could be A with B_c
            // or A_B with c.
            for (const auto& method : cls->methods()) {
                methodByKey_[methodKey(cls->className(), method->symbolName())] = method;
                methodByClassAndName_[methodKey(cls->className(), method->methodName())].push_back(method);
                methodByLabel_[labelForMethod(*method, cls->className())] = {cls->className(), method};
            }
        }
    }
}

// Null for an unknown name, which makes the loops that climb from the result to its parents end at
// once.
QZNodeRef<QZClassDeclNode> QZReachabilityAnalyzer::classNamed(const std::string& name) const {
    auto it = classesByName_.find(name);
    return it == classesByName_.end() ? nullptr : it->second;
}

// Tries the exact symbol name first, then the plain name, where the first declared function of
// that name is taken. Callers that have no symbol name pass the plain name for both.
QZNodeRef<QZFunctionDeclNode> QZReachabilityAnalyzer::functionNamed(const std::string& key,
                                                                          const std::string& name) const {
    if (auto it = funcByMangled_.find(key); it != funcByMangled_.end()) return it->second;
    if (auto it = funcByName_.find(name); it != funcByName_.end() && !it->second.empty()) return it->second.front();
    return nullptr;
}

// The returned reference points into the cache and lives as long as the analyser. The set behind
// instantiatedClassNames is filled during this run, so it is empty before the first call.
const QZReachabilityAnalyzer::LabelSet& QZReachabilityAnalyzer::reachableLabels() {
    if (cachedResult_) return *cachedResult_;
    Run run;
    if (auto main = functionNamed("main", "main")) enqueueFunction(main, run);
    // Interrupt handlers are roots of their own, because they run without a call in the program.
    for (const auto& [key, fn] : funcByMangled_) {
        if (fn->isIrq() || fn->isVbi()) enqueueFunction(fn, run);
    }
    drain(run);
    // Leaving a graphics mode runs the class's exit hook, which nothing calls by name.
    if (run.reachable.count("_cls_Gfx_setMode")) {
        // This has to wait for the first drain, which settles whether setMode is reachable; the
        // second drain then follows whatever the hook itself calls.
        if (auto it = methodByKey_.find(methodKey("Gfx", "atExit")); it != methodByKey_.end()) {
            enqueueMethod(it->second, "Gfx", run);
            drain(run);
        }
    }
    cachedResult_ = std::move(run.reachable);
    return *cachedResult_;
}

void QZReachabilityAnalyzer::drain(Run& run) {
    while (!run.worklist.empty()) {
        // The entry is moved out and popped before its body is walked, since the walk can push to
        // the same vector and so move its storage.
        QZReachableDecl entry = std::move(run.worklist.back());
        run.worklist.pop_back();
        walkBody(entry.body, entry.className, run);
    }
}

void QZReachabilityAnalyzer::enqueueFunction(const QZNodeRef<QZFunctionDeclNode>& fn, Run& run) {
    std::string label = labelForFunction(*fn);
    // The label goes in before the body is walked, so a function that calls itself, directly or
    // through others, is queued once.
    if (!run.reachable.insert(label).second) return;
    run.worklist.push_back({std::move(label), fn->body(), std::nullopt});
}

// Queues a method under its declaring class and pulls in what runs implicitly with it: the class's
// init, and the parents' init or dealloc where the method calls them automatically. It recurses,
// and the label check right below is what ends the recursion.
void QZReachabilityAnalyzer::enqueueMethod(const QZNodeRef<QZMethodDeclNode>& method, const std::string& className,
                                           Run& run) {
    std::string label = labelForMethod(*method, className);
    if (!run.reachable.insert(label).second) return;
    run.worklist.push_back({std::move(label), method->body(), className});
    auto cls = classNamed(className);
    // The method itself is already queued here; only the implicit init and dealloc steps need the
    // class node.
    if (!cls) return;
    // A class whose code runs has been initialised.
    for (const auto& candidate : cls->methods()) {
        if (candidate->methodName() == "init") {
            enqueueMethod(candidate, className, run);
            break;
        }
    }
    if (method->methodName() == "init" && method->autoSuperInit()) {
        // Climbs while each parent has an init without parameters that itself calls its parent's
        // automatically. With C under B under A, a B without such an init ends the climb, and A is
        // not reached from here.
        for (auto ancestor = cls->parentClass(); ancestor; ancestor = ancestor->parentClass()) {
            QZNodeRef<QZMethodDeclNode> parentInit;
            for (const auto& candidate : ancestor->methods()) {
                if (candidate->methodName() == "init" && candidate->parameters().empty()) {
                    parentInit = candidate;
                    break;
                }
            }
            if (!parentInit) break;
            enqueueMethod(parentInit, ancestor->className(), run);
            if (!parentInit->autoSuperInit()) break;
        }
    }
    if (method->methodName() == "dealloc" && method->autoSuperDealloc()) {
        for (auto ancestor = cls->parentClass(); ancestor; ancestor = ancestor->parentClass()) {
            QZNodeRef<QZMethodDeclNode> parentDealloc;
            for (const auto& candidate : ancestor->methods()) {
                if (candidate->methodName() == "dealloc") {
                    parentDealloc = candidate;
                    break;
                }
            }
            // Unlike the init climb, a parent without a dealloc is passed over: with C under B
            // under A and none in B, A's dealloc is still reached.
            if (!parentDealloc) continue;
            enqueueMethod(parentDealloc, ancestor->className(), run);
            if (!parentDealloc->autoSuperDealloc()) break;
        }
    }
}

// Finds the method that fills a slot for objects of one class. The search goes from the class up
// through its parents and stops at the first hit, so an override is queued and the method it
// replaces is not.
void QZReachabilityAnalyzer::enqueueSlot(uint64_t slot, const std::string& className, Run& run) {
    if (!virtualSlotByLabel_) return;
    for (auto cls = classNamed(className); cls; cls = cls->parentClass()) {
        for (const auto& method : cls->methods()) {
            auto entry = virtualSlotByLabel_->find(labelForMethod(*method, cls->className()));
            if (entry != virtualSlotByLabel_->end() && entry->second == slot) {
                enqueueMethod(method, cls->className(), run);
                return;
            }
        }
    }
}

// Pairs a newly instantiated class with the slots called so far; markSlotCalled does the reverse.
// Between them the order of discovery does not matter: if slot 3 is called first, the class finds
// it here, and if the class comes first, the slot finds it there. Neither set changes during these
// loops, because enqueueSlot only queues bodies and does not walk them.
void QZReachabilityAnalyzer::markClassInstantiated(const std::string& className, Run& run) {
    if (!instantiatedClasses_.insert(className).second) return;
    for (uint64_t slot : calledSlots_) enqueueSlot(slot, className, run);
}

void QZReachabilityAnalyzer::markSlotCalled(uint64_t slot, Run& run) {
    if (!calledSlots_.insert(slot).second) return;
    for (const std::string& className : instantiatedClasses_) enqueueSlot(slot, className, run);
}

// Handles a call whose target class is unknown by taking every slotted method with a matching
// name. Each match is queued itself and its slot marked as called, so overrides in instantiated
// classes follow too.
void QZReachabilityAnalyzer::markSlotsForProtocolCallNamed(const std::string& name,
                                                           const std::optional<std::string>& mangled, Run& run) {
    if (!virtualSlotByLabel_) return;
    for (const auto& [label, slot] : *virtualSlotByLabel_) {
        auto indexed = methodByLabel_.find(label);
        if (indexed == methodByLabel_.end()) continue;
        const QZMethodDeclNode& method = *indexed->second.method;
        // Either name is enough. Without a symbol name, as for the for-in methods, the plain name
        // alone decides.
        const bool matches = (mangled && !mangled->empty() && *mangled == method.symbolName()) ||
                             method.methodName() == name;
        if (!matches) continue;
        markSlotCalled(slot, run);
        enqueueMethod(indexed->second.method, indexed->second.className, run);
    }
}

// A method without a slot cannot be overridden through dispatch, so nothing beyond the direct call
// is marked.
void QZReachabilityAnalyzer::markSlotOfMethodCalled(const QZMethodDeclNode& method, const std::string& owner, Run& run) {
    if (!virtualSlotByLabel_) return;
    auto entry = virtualSlotByLabel_->find(labelForMethod(method, owner));
    if (entry != virtualSlotByLabel_->end()) markSlotCalled(entry->second, run);
}

// Searches a class and then its parents. Both the symbol name and the plain name are tried in one
// class before moving up, so a plain-name match in a nearer class wins over an exact match in a
// parent.
QZNodeRef<QZMethodDeclNode> QZReachabilityAnalyzer::lookupSelfMethodInChain(const std::string& className,
                                                                                 const std::string& key,
                                                                                 const std::string& bareName,
                                                                                 std::string* ownerOut) const {
    for (auto cls = classNamed(className); cls; cls = cls->parentClass()) {
        QZNodeRef<QZMethodDeclNode> found;
        if (auto it = methodByKey_.find(methodKey(cls->className(), key)); it != methodByKey_.end()) {
            found = it->second;
        } else if (auto list = methodByClassAndName_.find(methodKey(cls->className(), bareName));
                   list != methodByClassAndName_.end() && !list->second.empty()) {
            found = list->second.front();
        }
        if (found) {
            if (ownerOut) *ownerOut = cls->className();
            return found;
        }
    }
    return nullptr;
}

// Compares nodes by address, not by name, so an override in a subclass is not taken for the method
// in question. The starting class is the fallback when no class in the chain holds the node.
std::string QZReachabilityAnalyzer::ownerClassFor(const QZMethodDeclNode& method, const std::string& className) const {
    for (auto cls = classNamed(className); cls; cls = cls->parentClass()) {
        for (const auto& candidate : cls->methods()) {
            if (candidate.get() == &method) return cls->className();
        }
    }
    return className;
}

// Picks the class to search for a method call: a class named directly, as in a static call, then
// the receiver's class type, then the class a pointer points to. Any other receiver, or none,
// falls back to the enclosing class, so the result is absent only outside a class.
std::optional<std::string> QZReachabilityAnalyzer::classNameForReceiver(
    const QZNodePtr& receiver, const std::optional<std::string>& enclosingClass) const {
    if (auto ident = QZNodeCast<QZIdentifierNode>(receiver); ident && classesByName_.count(ident->identName())) {
        return ident->identName();
    }
    const QZTypePtr type = receiver ? receiver->resolvedType() : nullptr;
    if (type && type->kind() == QZTypeKind::Class) return type->displayName();
    if (auto pointer = std::dynamic_pointer_cast<QZPointerType>(type);
        pointer && pointer->pointeeType() && pointer->pointeeType()->kind() == QZTypeKind::Class) {
        return pointer->pointeeType()->displayName();
    }
    return enclosingClass;
}

void QZReachabilityAnalyzer::walkBody(const QZNodePtr& body, const std::optional<std::string>& enclosingClass,
                                      Run& run) {
    // Every node's rule is applied before its parts are walked; the result does not depend on
    // the order, so one work list serves the whole body.
    std::vector<QZNodePtr> pending{body};
    QZNodeList parts;
    while (!pending.empty()) {
        QZNodePtr node = std::move(pending.back());
        pending.pop_back();
        // Absent parts and the missing body of a prototype end up here.
        if (!node) continue;
        applyRule(node, enclosingClass, run);
        // reachableParts only appends, so the reused list must be emptied for each node.
        parts.clear();
        reachableParts(*node, parts);
        // Pushed in reverse because the stack pops from the back; the first part is thus walked
        // first.
        pending.insert(pending.end(), parts.rbegin(), parts.rend());
    }
}

void QZReachabilityAnalyzer::applyRule(const QZNodePtr& node, const std::optional<std::string>& enclosingClass,
                                       Run& run) {
    switch (node->nodeKind()) {
        case QZNodeKind::CallExpr:
            reachCall(static_cast<const QZCallExprNode&>(*node), enclosingClass, run);
            break;
        case QZNodeKind::MethodCallExpr:
            reachMethodCall(static_cast<const QZMethodCallExprNode&>(*node), enclosingClass, run);
            break;
        case QZNodeKind::ForIn:
            // A for-in enumerates its collection through these two methods.
            if (virtualSlotByLabel_) {
                // The call has no resolved symbol name, so every slotted method with these plain
                // names is reached, whatever the collection's type.
                markSlotsForProtocolCallNamed("enumLength", std::nullopt, run);
                markSlotsForProtocolCallNamed("enumAt", std::nullopt, run);
            }
            break;
        case QZNodeKind::UnaryExpr: {
            const auto& unary = static_cast<const QZUnaryExprNode&>(*node);
            auto ident = QZNodeCast<QZIdentifierNode>(unary.operand());
            // A function whose address is taken may be called through the pointer later, so it
            // counts as reached here.
            if (unary.op() == QZUnaryOp::AddressOf && ident) {
                if (auto fn = functionNamed(ident->identName(), ident->identName())) enqueueFunction(fn, run);
            }
            break;
        }
        // Naming a function is enough to reach it, even without a call. The match is by name
        // alone, so a variable that shares a function's name keeps that function as well.
        case QZNodeKind::Identifier: {
            auto list = funcByName_.find(static_cast<const QZIdentifierNode&>(*node).identName());
            if (list != funcByName_.end() && !list->second.empty()) enqueueFunction(list->second.front(), run);
            break;
        }
        case QZNodeKind::AsmBlock:
            for (const std::string& line : static_cast<const QZAsmBlockNode&>(*node).lines()) {
                scanAsmLineForCallees(line, run);
            }
            break;
        case QZNodeKind::NewExpr:
            reachNew(static_cast<const QZNewExprNode&>(*node), run);
            break;
        case QZNodeKind::Delete: {
            // Deleting or releasing the last reference runs the class's own dealloc.
            const auto& statement = static_cast<const QZDeleteNode&>(*node);
            // Retaining cannot drop the last reference, so it runs no dealloc.
            if (statement.op() == QZRefOp::Retain || !statement.operand()) break;
            auto pointer = std::dynamic_pointer_cast<QZPointerType>(statement.operand()->resolvedType());
            if (!pointer || !pointer->pointeeType() || pointer->pointeeType()->kind() != QZTypeKind::Class) break;
            const std::string& className = pointer->pointeeType()->displayName();
            if (auto cls = classNamed(className)) {
                // Looks only in the pointee's own class; an inherited dealloc is looked up in
                // reachNew, and the parents' automatic ones follow from enqueueMethod.
                for (const auto& method : cls->methods()) {
                    if (method->methodName() == "dealloc") {
                        enqueueMethod(method, className, run);
                        break;
                    }
                }
            }
            break;
        }
        case QZNodeKind::AssignExpr: {
            const auto& assign = static_cast<const QZAssignExprNode&>(*node);
            // An assignment to a property is a hidden call of its setter, and reading one, below,
            // of its getter.
            if (assign.resolvedSetterMethod() && assign.resolvedSetterClass()) {
                enqueueMethod(assign.resolvedSetterMethod(), *assign.resolvedSetterClass(), run);
            }
            break;
        }
        case QZNodeKind::MemberAccess: {
            const auto& member = static_cast<const QZMemberAccessNode&>(*node);
            if (member.resolvedGetterMethod() && member.resolvedGetterClass()) {
                enqueueMethod(member.resolvedGetterMethod(), *member.resolvedGetterClass(), run);
            }
            break;
        }
        case QZNodeKind::CastExpr: {
            const auto& cast = static_cast<const QZCastExprNode&>(*node);
            // An object may be reached through a cast with no `new` of its class in sight, so the
            // class must take part in slot pairing. No init is queued for it, unlike in reachNew.
            if (cast.targetClassName() && classesByName_.count(*cast.targetClassName())) {
                markClassInstantiated(*cast.targetClassName(), run);
            }
            break;
        }
        default:
            break;
    }
}

// Resolves a call without a receiver in a fixed order: the class the analyser resolved, then a
// free function, then a method of the enclosing class or its parents.
void QZReachabilityAnalyzer::reachCall(const QZCallExprNode& call, const std::optional<std::string>& enclosingClass,
                                       Run& run) {
    const std::string key = call.resolvedMangledName().value_or(call.calleeName());
    if (call.resolvedClassName() && !call.resolvedClassName()->empty()) {
        const std::string& className = *call.resolvedClassName();
        if (auto method = lookupSelfMethodInChain(className, key, call.calleeName(), nullptr)) {
            enqueueMethod(method, ownerClassFor(*method, className), run);
        }
        // A resolved class settles the matter even if no method was found; a free function of the
        // same name is not tried. No slot is marked on this path.
        return;
    }
    if (auto fn = functionNamed(key, call.calleeName())) {
        enqueueFunction(fn, run);
        return;
    }
    if (!enclosingClass) return;
    if (auto method = lookupSelfMethodInChain(*enclosingClass, key, call.calleeName(), nullptr)) {
        const std::string owner = ownerClassFor(*method, *enclosingClass);
        enqueueMethod(method, owner, run);
        // An implicit call on the object itself may land in a subclass's override, so the slot
        // counts as called. A call forced inline is bound to the method found.
        if (!call.forceInline()) markSlotOfMethodCalled(*method, owner, run);
    }
}

void QZReachabilityAnalyzer::reachMethodCall(const QZMethodCallExprNode& call,
                                             const std::optional<std::string>& enclosingClass, Run& run) {
    auto receiver = QZNodeCast<QZIdentifierNode>(call.receiver());
    const bool isSuper = receiver && receiver->identName() == "super";
    // For `super` the class comes from the call node, since the receiver's type would not say
    // which parent is meant.
    const std::optional<std::string> className =
        isSuper ? call.resolvedClassName() : classNameForReceiver(call.receiver(), enclosingClass);
    if (!className) return;
    const std::string key = call.resolvedMangledName().value_or(call.methodName());
    if (auto method = lookupSelfMethodInChain(*className, key, call.methodName(), nullptr)) {
        const std::string owner = ownerClassFor(*method, *className);
        enqueueMethod(method, owner, run);
        // A `super` call runs exactly the method found, so marking its slot would pull in
        // overrides it can never reach.
        if (!isSuper && !call.forceInline()) markSlotOfMethodCalled(*method, owner, run);
    } else if (!isSuper && !call.forceInline()) {
        // No class in the chain has the method, so the call is treated as one through a protocol.
        markSlotsForProtocolCallNamed(call.methodName(), call.resolvedMangledName(), run);
    }
}

void QZReachabilityAnalyzer::reachNew(const QZNewExprNode& fresh, Run& run) {
    if (!fresh.className()) return;
    auto cls = classNamed(*fresh.className());
    if (!cls) return;
    // The nearest class that declares an init gives the inits `new` may run, and the nearest
    // that declares a dealloc the dealloc.
    bool hasInit = false, hasDealloc = false;
    for (auto c = cls; c && !(hasInit && hasDealloc); c = c->parentClass()) {
        // Fixed before the inner loop so that all inits of the nearest class are taken, not just
        // the first. If B has two inits and its parent A an init and a dealloc, both of B's inits
        // and A's dealloc are queued here, but not A's init.
        const bool initsHere = !hasInit, deallocHere = !hasDealloc;
        for (const auto& method : c->methods()) {
            const bool isInit = method->methodName() == "init", isDealloc = method->methodName() == "dealloc";
            if ((isInit && initsHere) || (isDealloc && deallocHere)) enqueueMethod(method, c->className(), run);
            hasInit = hasInit || isInit;
            hasDealloc = hasDealloc || isDealloc;
        }
    }
    // Done even when no init was found, as slot calls can still reach the object's methods.
    markClassInstantiated(cls->className(), run);
}

// Reads one line of assembly: the comment after ';' is cut off and the rest split at ':'. In
// "loop: jsr _fn_draw ; x" the pieces are "loop" and "jsr _fn_draw"; the second is a jump, and
// "draw" is looked up as a symbol name.
void QZReachabilityAnalyzer::scanAsmLineForCallees(const std::string& line, Run& run) {
    const std::string code = line.substr(0, line.find(';'));
    size_t start = 0;
    while (start <= code.size()) {
        const size_t colon = code.find(':', start);
        const std::string piece = trimBlanks(code.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        // One past the size ends the loop after the last piece. A colon at the very end gives a
        // start equal to the size, which is still valid for substr and yields an empty piece.
        start = colon == std::string::npos ? code.size() + 1 : colon + 1;
        std::string head = piece.substr(0, 4);
        for (char& c : head) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        // The blank is part of the match, so a longer word that starts with JSR or JMP does not
        // pass. Shorter pieces fail too, which keeps substr(4) below within range.
        if (head != "JSR " && head != "JMP ") continue;
        const std::string target = trimBlanks(piece.substr(4));
        if (target.rfind("_fn_", 0) == 0) {
            if (auto it = funcByMangled_.find(target.substr(4)); it != funcByMangled_.end()) enqueueFunction(it->second, run);
        } else if (auto it = methodByLabel_.find(target); it != methodByLabel_.end()) {
            enqueueMethod(it->second.method, it->second.className, run);
        }
    }
}
