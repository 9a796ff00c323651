// QZReachabilityAnalyzer: which functions and methods of an analysed program can ever run.
//
// It starts from "main" and the interrupt handlers, follows every call it can see, and repeats
// until nothing new turns up. Virtual dispatch is approximated by pairing every slot called
// anywhere with every class instantiated anywhere; a call through a protocol reaches every
// slotted method of its name; object creation, deletion and the implicit super calls pull in
// init and dealloc; inline asm is read for JSR and JMP to function and method labels. The result
// is a set of call-graph labels ("_fn_..." and "_cls_<class>_<method>").
//
// The analysed tree and the analyser's slot table are only read. Methods are found from labels
// through an index built from the declarations, never by taking a label apart, so classes whose
// names contain "_" are found like any other.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "frontend/DeclNodes.h"

// One entry of the worklist: a declaration that became reachable and whose body is still to walk.
struct QZReachableDecl {
    std::string label;
    QZNodePtr body;
    std::optional<std::string> className;  // absent for a free function
};

class QZReachabilityAnalyzer {
public:
    using LabelSet = std::set<std::string>;

    explicit QZReachabilityAnalyzer(QZNodeRef<QZProgramNode> program);

    // The analyser's virtual-slot table; while absent, nothing about slots or protocol calls is done.
    const std::optional<std::map<std::string, uint64_t>>& virtualSlotByLabel() const { return virtualSlotByLabel_; }
    void setVirtualSlotByLabel(std::optional<std::map<std::string, uint64_t>> slots) {
        virtualSlotByLabel_ = std::move(slots);
    }

    // Computed on the first call, then returned unchanged.
    const LabelSet& reachableLabels();
    std::set<std::string> instantiatedClassNames() const { return instantiatedClasses_; }

    static std::string labelForFunction(const QZFunctionDeclNode& fn);
    static std::string labelForMethod(const QZMethodDeclNode& method, const std::string& className);

private:
    struct Run {
        LabelSet reachable;
        std::vector<QZReachableDecl> worklist;
    };
    struct ClassMethod {
        std::string className;
        QZNodeRef<QZMethodDeclNode> method;
    };

    void indexDeclarations();
    void drain(Run& run);
    void enqueueFunction(const QZNodeRef<QZFunctionDeclNode>& fn, Run& run);
    void enqueueMethod(const QZNodeRef<QZMethodDeclNode>& method, const std::string& className, Run& run);
    void enqueueSlot(uint64_t slot, const std::string& className, Run& run);
    void markClassInstantiated(const std::string& className, Run& run);
    void markSlotCalled(uint64_t slot, Run& run);
    void markSlotsForProtocolCallNamed(const std::string& name, const std::optional<std::string>& mangled, Run& run);
    QZNodeRef<QZMethodDeclNode> lookupSelfMethodInChain(const std::string& className, const std::string& key,
                                                             const std::string& bareName, std::string* ownerOut) const;
    std::string ownerClassFor(const QZMethodDeclNode& method, const std::string& className) const;
    std::optional<std::string> classNameForReceiver(const QZNodePtr& receiver,
                                                    const std::optional<std::string>& enclosingClass) const;
    QZNodeRef<QZFunctionDeclNode> functionNamed(const std::string& key, const std::string& name) const;
    void walkBody(const QZNodePtr& body, const std::optional<std::string>& enclosingClass, Run& run);
    void applyRule(const QZNodePtr& node, const std::optional<std::string>& enclosingClass, Run& run);
    void reachCall(const QZCallExprNode& call, const std::optional<std::string>& enclosingClass, Run& run);
    void reachMethodCall(const QZMethodCallExprNode& call, const std::optional<std::string>& enclosingClass,
                         Run& run);
    void reachNew(const QZNewExprNode& fresh, Run& run);
    void scanAsmLineForCallees(const std::string& line, Run& run);
    void markSlotOfMethodCalled(const QZMethodDeclNode& method, const std::string& owner, Run& run);
    QZNodeRef<QZClassDeclNode> classNamed(const std::string& name) const;

    std::optional<std::map<std::string, uint64_t>> virtualSlotByLabel_;
    QZNodeRef<QZProgramNode> program_;
    std::map<std::string, QZNodeRef<QZFunctionDeclNode>> funcByMangled_;
    std::map<std::string, std::vector<QZNodeRef<QZFunctionDeclNode>>> funcByName_;
    std::map<std::string, QZNodeRef<QZMethodDeclNode>> methodByKey_;
    std::map<std::string, std::vector<QZNodeRef<QZMethodDeclNode>>> methodByClassAndName_;
    std::map<std::string, QZNodeRef<QZClassDeclNode>> classesByName_;
    // Every method under its label, for asm targets and protocol calls.
    std::map<std::string, ClassMethod> methodByLabel_;
    std::set<std::string> instantiatedClasses_;
    std::set<uint64_t> calledSlots_;
    std::optional<LabelSet> cachedResult_;
};
