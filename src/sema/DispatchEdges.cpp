// Calls that go through a virtual slot reach whichever implementation the object's class has, so
// the call graph takes an edge to every implementation the slot can hold: each override below
// the receiver's class, or each conforming class's method for a protocol call. Without them a
// cloaked function reaching `new` through an override, or a variadic cycle through a protocol
// method, would never be seen.
#include "sema/SemanticAnalyzer.h"

const std::vector<std::string>& QZSemanticAnalyzer::slotFamilyLabels(const QZClassDeclNode* below, uint64_t slot) {
    auto [cached, fresh] = slotFamilies_.try_emplace({below ? below->className() : std::string(), slot});
    if (!fresh) return cached->second;
    std::set<std::string> labels;
    for (const auto& [className, implBySlot] : virtualImplByClassAndSlot_) {
        auto impl = implBySlot.find(slot);
        if (impl == implBySlot.end()) continue;
        if (below && !inheritsFromOrEquals(classNamed(className).get(), below)) continue;
        labels.insert(impl->second);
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
