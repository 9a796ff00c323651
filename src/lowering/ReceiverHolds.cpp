// The object a method runs on stays alive until the method returns. A method may drop the
// reference its holder had to it (a list node unlinking itself, an observer leaving its subject,
// a task clearing the slot that held it) and then still read its fields. A local, a parameter or
// `self` keeps its object for the whole call; a global, a field, an element, a weak pointer, a
// lent call result or a local whose address was handed on (which the callee may clear through
// it) does not, so the caller holds such a receiver for the statement, as it holds an argument
// read from those places.
//
// A method whose every call runs on a heap object already holds `self` itself for its body (see
// the class lowering); a direct call of one is not held a second time. A call through a vtable
// or a protocol may reach an override that does not, so it is always held.
#include <set>

#include "lowering/IRLowering.h"

bool QZIRLowering::calleeHoldsItsReceiver(const std::string& className, const std::string& methodPart) const {
    std::set<std::string> seen;
    auto decl = classDeclsByName.find(className);
    for (auto cls = decl != classDeclsByName.end() ? decl->second : nullptr; cls && seen.insert(cls->className()).second;
         cls = cls->parentClass()) {
        for (const auto& method : cls->methods()) {
            if (method->isStatic() || (method->symbolName() != methodPart && method->methodName() != methodPart)) continue;
            return method->hasHeapReceiver() && !method->hasNonHeapReceiver() && method->methodName() != "dealloc";
        }
    }
    return false;
}

void QZIRLowering::holdReceiverForCall(const QZNodePtr& receiverNode, const QZIRValuePtr& receiver) {
    if (!receiverNode || !receiver) return;
    const QZTypePtr& type = receiverNode->resolvedType();
    const bool weak = astTypeIsWeakClassPointer(type);
    if (!weak && !astTypeIsClassPointer(type)) return;
    const bool unheld = weak || argumentReadFromSharedPlace(receiverNode) ||
                        (argumentIsLentResult(receiverNode) && !isOwnedTemp(receiver));
    if (!unheld) return;
    emitRetain(receiver);
    registerOwnedTemp(receiver);
}
