// Calls that go through a virtual slot reach whichever implementation the object's class has, so
// the call graph takes an edge to every implementation the slot can hold: each override below
// the receiver's class, or each conforming class's method for a protocol call. Without them a
// cloaked function reaching `new` through an override, or a variadic cycle through a protocol
// method, would never be seen.
#include "sema/SemanticAnalyzer.h"

const std::vector<std::string>& QZSemanticAnalyzer::directSubclassesOf(const std::string& className) {
    // Built once, when the first dispatched call is met: the class table is complete by then.
    if (!directSubclassesBuilt_) {
        for (const auto& [name, cls] : classesByName_.byName()) {
            if (QZNodeRef<QZClassDeclNode> parent = cls->parentClass()) {
                directSubclasses_[parent->className()].push_back(name);
            }
        }
        directSubclassesBuilt_ = true;
    }
    static const std::vector<std::string> none;
    auto found = directSubclasses_.find(className);
    return found == directSubclasses_.end() ? none : found->second;
}

const std::vector<std::string>& QZSemanticAnalyzer::slotFamilyLabels(const QZClassDeclNode* below, uint64_t slot) {
    auto [cached, fresh] = slotFamilies_.try_emplace({below ? below->className() : std::string(), slot});
    if (!fresh) return cached->second;
    std::set<std::string> labels;
    auto addImplementation = [&](const std::string& className) {
        auto implBySlot = virtualImplByClassAndSlot_.find(className);
        if (implBySlot == virtualImplByClassAndSlot_.end()) return;
        auto impl = implBySlot->second.find(slot);
        if (impl != implBySlot->second.end()) labels.insert(impl->second);
    };
    if (!below) {
        for (const auto& [className, implBySlot] : virtualImplByClassAndSlot_) addImplementation(className);
    } else {
        // Walked downward from the receiver's class, so the work is the size of the subtree
        // rather than every class times its depth. An explicit stack keeps a deep chain of
        // subclasses from turning into recursion depth.
        std::vector<std::string> pending{below->className()};
        std::set<std::string> visited;
        while (!pending.empty()) {
            std::string className = std::move(pending.back());
            pending.pop_back();
            if (!visited.insert(className).second) continue;
            addImplementation(className);
            for (const std::string& sub : directSubclassesOf(className)) pending.push_back(sub);
        }
    }
    cached->second.assign(labels.begin(), labels.end());
    return cached->second;
}

void QZSemanticAnalyzer::recordDispatchedCallEdges(const QZMethodCallExprNode& node, const std::string& className,
                                                   const QZMethodDeclNode& method) {
    if (!currentFunctionLabel_ || method.isStatic()) return;
    // Called through the class name: bound statically.
    auto receiver = QZNodeCast<QZIdentifierNode>(node.receiver());
    if (receiver && receiver->identName() == className && classNamed(className)) return;
    recordSlotFamilyEdges(className, method);
}

void QZSemanticAnalyzer::recordSlotFamilyEdges(const std::string& className, const QZMethodDeclNode& method) {
    if (!currentFunctionLabel_ || method.isStatic()) return;
    QZNodeRef<QZClassDeclNode> cls = classNamed(className);
    if (!cls || !cls->vtableMethodSlots()) return;
    auto slot = cls->vtableMethodSlots()->find(method.symbolName());
    if (slot == cls->vtableMethodSlots()->end() || slot->second < 0) return;
    for (const std::string& label : slotFamilyLabels(cls.get(), static_cast<uint64_t>(slot->second))) {
        recordCallEdgeToLabel(label);
    }
}

void QZSemanticAnalyzer::recordProtocolCallEdges(uint64_t slot) {
    if (!currentFunctionLabel_) return;
    for (const std::string& label : slotFamilyLabels(nullptr, slot)) recordCallEdgeToLabel(label);
}
