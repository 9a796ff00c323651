// QZSemanticAnalyzer: checks and annotates one parsed program.
//
// A compilation makes one analyser over its type table and diagnostics engine, may change the
// settings, and calls analyzeProgram once. Everything decided is written into the syntax tree
// (resolved types, mangled names, chosen overloads, class links and virtual tables) or into the
// result tables below; every problem goes to the engine, and the analysis always runs to the
// end.
//
// The class is large, so its operations are split by pass, one file each:
//   SemanticAnalyzer.cpp              creation, settings, scope stack, symbol definition
//   AnalysisDriver.cpp                analyzeProgram: collection, overload mangling, pass order
//   SemanticAnalyzerDeclarations.cpp  program, function, method and use visitors; labels;
//                                     function-pointer bookkeeping
//   ClassHierarchy.cpp                parent links, cycles, inherited ivars, member lookup
//   InitDeallocChains.cpp             super.init / super.dealloc chain completion
//   VirtualSlots.cpp                  overrides, program-wide slot numbering, per-class tables
// Expression typing, conversions, calls and statement checks, and the program-wide analyses
// over the call graph, declare their operations in the two sections at the end of the class.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "frontend/ASTVisitor.h"
#include "frontend/DeclNodes.h"
#include "frontend/DiagnosticEngine.h"
#include "frontend/ExprNodes.h"
#include "frontend/IntegerOperationTypes.h"
#include "frontend/StmtNodes.h"
#include "frontend/TargetWidths.h"
#include "frontend/TypeTable.h"
#include "sema/ClassTable.h"
#include "sema/OverloadScoring.h"
#include "sema/Scope.h"

// One cloaked or variadic declaration: its call-graph label, the name shown in messages
// (a function's name, or "Class.method") and where it was declared.
struct QZDeclRecord {
    std::string label;
    std::string name;
    QZSourceLocation location;
};

class QZEnumType;
struct QZChainPaths;
class QZLabelGraph;

class QZSemanticAnalyzer : public QZASTVisitor {
public:
    using LabelSet = std::set<std::string>;
    using ImportedFunctionAttrs = std::map<std::string, std::map<std::string, bool>>;

    QZSemanticAnalyzer(std::shared_ptr<QZTypeTable> typeTable, QZDiagnosticEngine& diagnostics);
    // Not copied: lastCallerCallees_ points into this analyser's own call graph.
    QZSemanticAnalyzer(const QZSemanticAnalyzer&) = delete;
    QZSemanticAnalyzer& operator=(const QZSemanticAnalyzer&) = delete;

    // ---- settings (set by the driver before analyzeProgram) ----
    const std::string& allocator() const { return allocator_; }
    void setAllocator(std::string allocator) { allocator_ = std::move(allocator); }
    bool arc() const { return arc_; }
    void setArc(bool arc) { arc_ = arc; }
    // The program is complete: a function it calls is defined in it, unless its name begins
    // with '_' (the runtime's entry points). A called prototype without a definition is then an
    // error at the call; otherwise it is left to whatever the module is linked with.
    // For a program built to run: without `main`, it starts at its first function, and is told so.
    void warnProgramWithoutMain(const QZProgramNode& program);
    void setWholeProgram(bool whole) { wholeProgram_ = whole; }
    uint16_t heapBank() const { return heapBank_; }
    void setHeapBank(uint16_t bank) { heapBank_ = bank; }
    // The widths the backend lays values out with: a constant that takes a sizeof is folded so.
    void setTargetWidths(const QZTargetWidths& widths) { targetWidths_ = widths; }
    // 0 stands for the default capacity of 64.
    uint16_t weakTableEntries() const { return weakTableEntries_; }
    void setWeakTableEntries(uint16_t entries) { weakTableEntries_ = entries; }
    const std::optional<ImportedFunctionAttrs>& importedFunctionAttrs() const { return importedFunctionAttrs_; }
    void setImportedFunctionAttrs(std::optional<ImportedFunctionAttrs> attrs) {
        importedFunctionAttrs_ = std::move(attrs);
    }

    // ---- the entry point ----
    void analyzeProgram(const QZNodeRef<QZProgramNode>& program);
    // Dispatches to the visit operation of the node's kind; nothing for a null node.
    void analyzeNode(const QZNodePtr& node);
    void analyzeNode(QZASTNode& node) { node.acceptVisitor(*this); }
    // The analyser provides every operation of the protocol.
    bool providesOperation(QZVisitOp) const override { return true; }

    // ---- inputs ----
    const std::shared_ptr<QZTypeTable>& typeTable() const { return typeTable_; }
    QZDiagnosticEngine& diagnostics() const { return diagnostics_; }

    // ---- scope stack ----
    const QZScopePtr& currentScope() const { return scopeStack_.back(); }
    const QZScopePtr& globalScope() const { return globalScope_; }
    const std::vector<QZScopePtr>& scopeStack() const { return scopeStack_; }
    void pushScope();
    // Never pops the global scope; ends the typedefs of the block it closes.
    void popScope();
    // The variable, function or constant a name reaches where it stands as a value: none while a
    // typedef of an open block hides the name, which is then the type (the parser refuses one
    // declared while the typedef is in reach, so any it finds is of a block around or the file).
    QZSymbolPtr symbolNotHiddenByAType(const std::string& name) const;
    // Defines in the current scope; a second definition of a name in one scope is the error
    // "Redefinition of '%@'" (at the location, else at "<sema>" 0:0) with a note at the first.
    void defineSymbol(const QZSymbolPtr& symbol, const std::optional<QZSourceLocation>& location);
    void defineSymbol(const QZSymbolPtr& symbol) { defineSymbol(symbol, std::nullopt); }
    // "Redefinition of '%@'" at the location, with a note at the earlier definition when known.
    void reportRedefinition(const std::string& name, const QZSourceLocation& location,
                            const std::optional<QZSourceLocation>& earlier);
    // The same file, line and column: one declaration read twice (a file included twice).
    static bool sameSourcePosition(const QZSourceLocation& a, const QZSourceLocation& b);
    // Where a diagnostic without a source position is reported.
    static QZSourceLocation semaLocation();

    // ---- declaration visitors ----
    void visitProgram(QZProgramNode& program) override;
    void visitFunctionDecl(QZFunctionDeclNode& fn) override;
    void visitMethodDecl(QZMethodDeclNode& method) override;
    void visitUseDecl(QZUseDeclNode& use) override;

    // ---- labels ----
    // "_fn_" and the mangled name, else the written name.
    static std::string labelForFunction(const QZFunctionDeclNode& fn);
    // "_cls_<current class>_<mangled or written name>"; "?" for a missing class.
    std::string labelForMethod(const QZMethodDeclNode& method) const;
    // "_cls_<class>_<mangled or written name>" for a method of a known class.
    static std::string methodLabel(const std::string& className, const QZMethodDeclNode& method);
    // "<class>$<mangled or written name>": the method's symbol in the lowering.
    static std::string methodEntryText(const std::string& className, const QZMethodDeclNode& method);

    // ---- function pointers ----
    std::optional<std::string> addressTakenFunctionLabelFromNode(const QZNodePtr& node) const;
    void recordIndirectCallTarget(const std::optional<std::string>& target,
                                  const std::optional<std::string>& fromLabel);
    void recordFnPointerArgs(const QZNodeList& arguments, const std::vector<QZTypePtr>* paramTypes,
                             const std::optional<std::string>& calleeLabel);

    // ---- class model ----
    void resolveClassHierarchy();
    static bool inheritsFromOrEquals(const QZClassDeclNode* cls, const QZClassDeclNode* ancestor);
    static bool conformsToProtocol(const QZClassDeclNode* cls, const std::string& protocolName);
    // The nearest parameterless, non-variadic instance method of the name, the class first; the
    // owner's name goes to ownerOut when one is found.
    static QZNodeRef<QZMethodDeclNode> zeroArgMethodNamed(const std::string& name,
                                                                const QZClassDeclNode* cls,
                                                                std::string* ownerOut);
    // "set" and the name with its first character upper-cased.
    static std::string propertySetterNameFor(const std::string& name);
    // Whether two types are the same type: the same kind, and the same struct, enum or class,
    // pointee, array element or function signature; pointer placement, weakness and array
    // lengths do not count.
    static bool sameTypeIdentity(const QZTypePtr& a, const QZTypePtr& b);
    static bool sameTypeLists(const std::vector<QZTypePtr>& a, const std::vector<QZTypePtr>& b);
    // Whether an override (or a protocol method's implementation) may return `derived` where
    // the method it stands for returns `base`: the same types, or a pointer to a subclass or to a
    // conforming class in place of a class or protocol pointer.
    bool returnTypesSubstitute(const std::vector<QZTypePtr>& derived, const std::vector<QZTypePtr>& base) const;
    // Same name, same arity and the same type per position (sameTypeIdentity). The static flag
    // is not compared: the override pass leaves static methods out.
    static bool methodSignaturesMatch(const QZMethodDeclNode& a, const QZMethodDeclNode& b);
    void computeOverriddenMethods();
    // A subclass's method that hides inherited ones of its name with other parameters is warned.
    void warnHiddenInheritedMethods();
    bool takesCallsMeantFor(const QZMethodDeclNode& own, const QZMethodDeclNode& inherited) const;
    void computeVirtualMethodTables();
    void wireSubclassInitChains();
    void refuseEndlessInitDelegation();
    void wireSubclassDeallocChains();
    // A chain call made twice on one path, or inside a loop (InitDeallocChains.cpp).
    void reportChainCallsRepeated(const QZChainPaths& paths, const std::string& chainCall,
                                  const std::string& methodLabel);
    // Adds the number of `super.<methodName>(...)` calls under the node to the counter.
    static void countSuperCallsTo(const std::string& methodName, const QZNodePtr& node,
                                  uint64_t* counter);

    // ---- result tables ----
    const QZClassTable& classesByName() const { return classesByName_; }
    QZNodeRef<QZClassDeclNode> classNamed(const std::string& name) const {
        return classesByName_.find(name);
    }
    const std::map<std::string, QZNodeRef<QZProtocolDeclNode>>& protocolsByName() const {
        return protocolsByName_;
    }
    const LabelSet& registeredEnumNames() const { return registeredEnumNames_; }
    const LabelSet& externalFunctions() const { return externalFunctions_; }
    const LabelSet& overriddenMethodLabels() const { return overriddenMethodLabels_; }
    const std::map<std::string, uint64_t>& virtualSlotByLabel() const { return virtualSlotByLabel_; }
    const std::map<std::string, std::map<std::string, uint64_t>>& protocolMethodSlots() const {
        return protocolMethodSlots_;
    }
    uint64_t totalVirtualSlots() const { return totalVirtualSlots_; }
    const std::map<std::string, std::map<uint64_t, std::string>>& virtualImplByClassAndSlot() const {
        return virtualImplByClassAndSlot_;
    }
    const std::map<std::string, uint64_t>& classIdsByName() const { return classIdsByName_; }
    const std::vector<std::string>& usedClassNames() const { return usedClassNames_; }
    const std::map<std::string, LabelSet>& callEdges() const { return callEdges_; }
    const LabelSet& recursiveFunctions() const { return recursiveFunctions_; }
    const std::map<std::string, int64_t>& maxCallDepth() const { return maxCallDepth_; }
    const LabelSet& stackUsingFunctions() const { return stackUsingFunctions_; }
    const LabelSet& locallyStackUsingFunctions() const { return locallyStackUsingFunctions_; }
    const std::map<std::string, std::string>& stackUseReasons() const { return stackUseReasons_; }
    // Each label's display name, the latest given; only ever looked up, so kept unordered.
    const std::unordered_map<std::string, std::string>& labelDisplayNames() const;
    const std::vector<QZDeclRecord>& cloakedDecls() const { return cloakedDecls_; }
    const std::vector<QZDeclRecord>& variadicDecls() const { return variadicDecls_; }
    const LabelSet& variadicLabels() const { return variadicLabels_; }
    const LabelSet& variadicFunctionsUsingVaList() const { return variadicFunctionsUsingVaList_; }
    const LabelSet& addressTakenFunctions() const { return addressTakenFunctions_; }
    const LabelSet& addressTakenCleanly() const { return addressTakenCleanly_; }
    const std::map<std::string, LabelSet>& indirectCallTargets() const { return indirectCallTargets_; }
    const LabelSet& regionCLocallyUsing() const { return regionCLocallyUsing_; }
    const LabelSet& regionCUsing() const { return regionCUsing_; }
    const std::map<std::string, bool>& staticFrameEligible() const { return staticFrameEligible_; }
    const std::map<std::string, bool>& cloakInferredSafe() const { return cloakInferredSafe_; }
    uint64_t weakDeclCount() const { return weakDeclCount_; }
    const std::optional<QZSourceLocation>& firstWeakDeclLoc() const { return firstWeakDeclLoc_; }

    // ---- walk state ----
    QZFunctionDeclNode* currentFunction() const { return currentFunction_; }
    QZMethodDeclNode* currentMethod() const { return currentMethod_; }
    QZClassDeclNode* currentClassNode() const { return currentClassNode_; }
    void setCurrentClassNode(QZClassDeclNode* cls) { currentClassNode_ = cls; }
    const std::optional<std::vector<QZTypePtr>>& currentReturnTypes() const { return currentReturnTypes_; }
    void setCurrentReturnTypes(std::optional<std::vector<QZTypePtr>> types) {
        currentReturnTypes_ = std::move(types);
    }
    const QZTypePtr& expectedType() const { return expectedType_; }
    void setExpectedType(QZTypePtr type) { expectedType_ = std::move(type); }
    const std::optional<std::string>& currentFunctionLabel() const { return currentFunctionLabel_; }
    void setCurrentFunctionLabel(std::optional<std::string> label) { currentFunctionLabel_ = std::move(label); }
    bool memberAccessAsLValue() const { return memberAccessAsLValue_; }
    void setMemberAccessAsLValue(bool v) { memberAccessAsLValue_ = v; }

private:
    // Pass-driver steps (AnalysisDriver.cpp).
    // The free functions of one name in source order; groups come in the order their names
    // first appear.
    struct FunctionGroup {
        const std::string* name;
        std::vector<QZFunctionDeclNode*> functions;
    };
    void collectDeclarations(const QZProgramNode& program, std::vector<FunctionGroup>& functionGroups);
    void defineGlobalVariable(const QZVariableDeclNode& var);
    void defineEnumConstants(const QZEnumDeclNode& decl);
    void reportGlobalRedefinition(const std::string& name, const QZSourceLocation& location,
                                  const QZSymbolPtr& earlier);
    // A prototype and the definition (or prototype) of its signature are one function
    // (PrototypeFolding.cpp).
    void foldPrototypes(std::vector<FunctionGroup>& functionGroups);
    void nameFoldedPrototypesAsTheirTwins();
    // The same for the methods of each class; a method declared and never defined is refused.
    void foldMethodPrototypes();
    std::map<QZFunctionDeclNode*, const QZFunctionDeclNode*> foldedPrototypes_;
    void defineFreeFunctions(const std::vector<FunctionGroup>& functionGroups);
    void mangleOverloadedMethods();
    void mangleOverloadGroups(const std::string& ownerName, const QZMethodDeclList& methods);
    void mangleMethodsOverloadedAcrossClasses();
    // Reports two free functions or methods that end up with one label.
    void checkLabelCollisions(const std::vector<FunctionGroup>& functionGroups);

    // Class-model helpers.
    void supplyRootClass();
    void assignClassIds();
    std::string methodLabelForCurrentClass(const QZMethodDeclNode& method) const;

    // Where each overridden label came from, so the slot pass never parses a label back into a
    // class name and a method (class names may themselves contain "_").
    struct MethodOwner {
        QZClassDeclNode* owner;
        const QZMethodDeclNode* method;
    };
    std::map<std::string, MethodOwner> overriddenMethodOwners_;

    // Inputs.
    std::shared_ptr<QZTypeTable> typeTable_;
    QZDiagnosticEngine& diagnostics_;

    // Settings.
    bool arc_ = true;
    bool wholeProgram_ = false;
    std::string allocator_ = "bump";
    uint16_t heapBank_ = 0;
    QZTargetWidths targetWidths_;
    uint16_t weakTableEntries_ = 0;
    std::optional<ImportedFunctionAttrs> importedFunctionAttrs_;

    // Scopes.
    QZScopePtr globalScope_;
    std::vector<QZScopePtr> scopeStack_;
    // Popped scopes, emptied, for pushScope to reuse.
    std::vector<QZScopePtr> spareScopes_;

    // Walk state.
    QZFunctionDeclNode* currentFunction_ = nullptr;
    QZMethodDeclNode* currentMethod_ = nullptr;
    QZClassDeclNode* currentClassNode_ = nullptr;
    std::optional<std::vector<QZTypePtr>> currentReturnTypes_;
    QZTypePtr expectedType_;
    std::optional<std::string> currentFunctionLabel_;
    bool memberAccessAsLValue_ = false;
    // How many local declarations (parameters included) the function being analysed has made of
    // each name so far: a later one is a variable of its own, with a key of its own.
    std::unordered_map<std::string, uint32_t> localDeclarationCounts_;
    // The names inline-assembly blocks give the whole program (labels without '.' and assigned
    // names; qza knows one of each name, an assigned one at its last value), each with its
    // first definition: what a second one must agree with.
    struct InlineAsmProgramName {
        bool isLabel = false;
        std::string value;  // an assignment's value, its local names as the variables they mean
        std::string written;  // the assignment as written
        QZSourceLocation at;
        const QZAsmBlockNode* block = nullptr;
    };
    std::map<std::string, InlineAsmProgramName> inlineAsmProgramNames_;
    // A use (a call, an address, a block's name) of a function declared without a body that
    // neither the program nor the runtime defines, with what its message says. Judged once every
    // block is read: a block may give the label a value (`__beep = $FFD2`), and so define it.
    struct UseOfUndefinedFunction {
        std::string label;  // what the use reaches on the 6502
        std::string message;
        std::string note;  // a runtime routine of a near name, or none
        QZSourceLocation at;
    };
    std::vector<UseOfUndefinedFunction> usesOfUndefinedFunctions_;

    // Binding names to declarations (NameBindings.cpp).
    // Starts the local keys of a function or method: its parameters, bound as locals.
    void defineParameters(const QZParamList& parameters, const QZASTNode& callable);
    // Gives a local declaration its key and its symbol the binding its uses take.
    void bindLocalDeclaration(QZVariableDeclNode& node, QZSymbol& symbol);
    // A tuple assignment's target written as a plain name: bound as any use of the name.

private:
    // Tables shared by every pass of the analyser (the sections below read and fill them).
    QZClassTable classesByName_;
    std::map<std::string, QZNodeRef<QZProtocolDeclNode>> protocolsByName_;
    LabelSet registeredEnumNames_;
    // The enum each member belongs to: a member is typed by its value, but a message names its enum.
    std::unordered_map<std::string, std::string> enumOfMember_;
    LabelSet externalFunctions_;
    // Classes defined more than once: the later definition stands, and a member only the
    // earlier one had is not reported again at every use.
    LabelSet redefinedClassNames_;
    // Where each top-level struct was first declared (StructRedefinitions.cpp): a second struct
    // of the name, or a class of it, is a redefinition.
    std::map<std::string, QZSourceLocation> structDeclaredAt_;
    // The typedef name each row type was first given, to show it by in messages.
    std::unordered_map<const QZType*, std::string> rowTypedefNames_;
    void noteTopLevelStruct(const QZStructDeclNode& node);
    void noteClassAgainstStructs(const QZClassDeclNode& cls);
    // A dealloc's shape and `static` instance variables (ClassMemberRules.cpp).
    void checkClassMemberRules(const QZClassDeclNode& cls);
    // A strong store of `self` inside its dealloc into a place that outlives the dealloc.
    void refuseSelfKeptByDealloc(const QZNodePtr& place, const QZTypePtr& placeType, const QZNodePtr& value,
                                 const QZSourceLocation& location);
    // Constants beyond an integer type's range (ConstantRanges.cpp): one stored into the type, and
    // a comparison of a variable with one, whose result the variable's type then fixes.
    std::optional<int64_t> foldedConstantOf(const QZNodePtr& node);
    void warnNarrowLoopCounter(const QZForCStyleNode& loop);
    static bool countsUp(const QZForCStyleNode& loop, const std::string& counter);
    void warnConstantOutOfRange(const QZTypePtr& target, const QZNodePtr& value);
    void warnConstantOperandOutOfRange(const QZTypePtr& target, const QZNodePtr& value);
    void checkDivisionByZero(const QZNodePtr& dividend, const char* operatorWord, const QZNodePtr& divisor,
                             const QZTypePtr& computedIn, const QZSourceLocation& location);
    void warnComparisonFixedByType(const QZBinaryExprNode& node);
    // The type a comparison of a signed with an unsigned integer is made in, or its fixed result
    // (MixedSignComparisons.cpp).
    void chooseComparisonType(QZBinaryExprNode& node);
    // An operator over a signed and an unsigned integer that no type holds both of computes in an
    // i32, which may read the unsigned one as negative (MixedSignComparisons.cpp).
    void warnComputedInI32(const QZTypePtr& left, const QZTypePtr& right, const QZSourceLocation& location);
    // The type of an arithmetic or bit operator over its operands, as the one typing of operations
    // gives it (IntegerOperationTypes.h), with its warning (OperatorTyping.cpp).
    QZTypePtr arithmeticOperationType(QZBinaryOp op, const QZNodePtr& left, const QZNodePtr& right,
                                      const QZSourceLocation& location);
    // What receives a value of a narrower integer type: a complement, or a written number shifted
    // by a variable, computes in the receiving type (through `&`, `|`, `^` and conditionals, and
    // to such a shift through `+`, `-` and `*`), as the complement of the widened value and a
    // shift that keeps its bits (ReceivingTypes.cpp).
    void receiveInto(const QZNodePtr& value, const QZTypePtr& target);
    void receiveArguments(const std::vector<QZTypePtr>& paramTypes, const QZNodeList& arguments);
    // A value computed in a narrower integer type than the place it is widened into, by an
    // operation that can wrap (NarrowComputations.cpp); an index of an array past 256 elements;
    // the operands of a wider operator, a pointer's offset and the arms of a wider conditional.
    void warnNarrowComputation(const QZNodePtr& value, const QZTypePtr& target);
    void warnNarrowIndex(const QZSubscriptExprNode& node);
    void warnNarrowOperands(const QZBinaryExprNode& node);
    void warnNarrowCompared(const QZNodePtr& value, const QZNodePtr& other, QZBinaryOp op);
    void warnNarrowBeside(const QZNodePtr& value, const QZNodePtr& beside, const QZTypePtr& type);
    void warnNarrowOffset(const QZNodePtr& base, const QZNodePtr& offset);
    // A new object, or one only a local of the body holds, returned through a weak result
    // (WeakResults.cpp).
    void checkWeakResult(const QZTypePtr& declared, const QZNodePtr& value);
    // The declaration a call was resolved to, so that what its body returns can be judged.
    void noteCallee(const QZASTNode& call, const QZCallableDecl& callee) { calleeOfCall_[&call] = &callee; }
    std::map<const QZASTNode*, const QZCallableDecl*> calleeOfCall_;
    // The free functions with a body, by call-graph label.
    std::map<std::string, const QZFunctionDeclNode*> functionByLabel_;
    // An instance variable reached through its class's name (TypeNameMembers.cpp); true after
    // reporting it.
    bool refuseMemberOfClassName(const QZMemberAccessNode& node);
    // A type's name written where a value stands (TypeNamesAsValues.cpp); true after reporting it.
    bool refuseTypeNameAsValue(const QZIdentifierNode& node, const QZTypePtr& type);
    bool refuseEnumMemberThroughEnumName(const QZIdentifierNode& node, const QZTypePtr& type);
    // The method call or member access whose receiver or base the spine walk is analysing: a
    // class's name may stand there.
    const QZASTNode* nameBeforeDot_ = nullptr;
    // A class named through a typedef of it (ClassesThroughTypedefs.cpp): the class's own name,
    // when `name` is such a typedef and no variable of that name is in scope.
    std::optional<std::string> classBehindTypedef(const std::string& name) const;
    void nameClassBehindTypedef(QZNewExprNode& node);
    void nameClassBehindTypedef(QZMethodCallExprNode& node);
    void nameClassBehindTypedef(QZClassDeclNode& subclass);
    // Function label and name of every undefined name reported.
    LabelSet reportedUndefinedNames_;
    // Function label and name of each local declared inside a block that has ended, with where
    // it was declared: a use after the block is told so, not offered a look-alike name.
    std::map<std::string, QZSourceLocation> namesOfEndedBlocks_;
    void rememberNamesOfEndingBlock();
    LabelSet overriddenMethodLabels_;
    std::map<std::string, uint64_t> virtualSlotByLabel_;
    // Protocol name -> method's symbol name (its mangled name where the protocol overloads it) -> slot.
    std::map<std::string, std::map<std::string, uint64_t>> protocolMethodSlots_;
    uint64_t totalVirtualSlots_ = 0;
    std::map<std::string, std::map<uint64_t, std::string>> virtualImplByClassAndSlot_;
    std::map<std::string, uint64_t> classIdsByName_;
    std::vector<std::string> usedClassNames_;
    std::map<std::string, LabelSet> callEdges_;
    // The callees of the caller whose calls were recorded last: calls come in runs from one
    // caller, so its entry is searched for once per run.
    std::string lastCaller_;
    LabelSet* lastCallerCallees_ = nullptr;
    LabelSet recursiveFunctions_;
    std::map<std::string, int64_t> maxCallDepth_;
    LabelSet stackUsingFunctions_;
    LabelSet locallyStackUsingFunctions_;
    std::map<std::string, std::string> stackUseReasons_;
    // Display names are given once per function during the walk but read only for notes: they
    // are logged, and the log is entered in the table when the table is read.
    void setDisplayName(std::string label, std::string name);
    mutable std::vector<std::pair<std::string, std::string>> displayNameLog_;
    mutable std::unordered_map<std::string, std::string> labelDisplayNames_;
    std::vector<QZDeclRecord> cloakedDecls_;
    std::vector<QZDeclRecord> variadicDecls_;
    LabelSet variadicLabels_;
    LabelSet variadicFunctionsUsingVaList_;
    LabelSet addressTakenFunctions_;
    LabelSet addressTakenCleanly_;
    std::map<std::string, LabelSet> indirectCallTargets_;
    LabelSet regionCLocallyUsing_;
    LabelSet regionCUsing_;
    std::map<std::string, bool> staticFrameEligible_;
    std::map<std::string, bool> cloakInferredSafe_;
    uint64_t weakDeclCount_ = 0;
    std::optional<QZSourceLocation> firstWeakDeclLoc_;
    // Escape analysis of one body; present only while it runs. Every local of the frame by the
    // depth of the block that declares it; an instance is a local of a class type.
    struct EscapeLocal {
        int64_t depth;
        bool isInstance;
    };
    std::optional<std::map<std::string, EscapeLocal>> escFrameLocals_;
    std::optional<std::map<std::string, std::string>> escAliasOf_;
    int64_t escBlockDepth_ = 0;
    int64_t escLoopDepth_ = 0;
    // Each loop being walked, innermost last: the locals declared in it, the objects made by
    // `new` that only such a local holds (judged when the loop's walk ends), and the names whose
    // value went somewhere that may outlive a pass (a call, a store, a return, another name).
    struct EscapeLoopFrame {
        std::set<std::string> declared;
        std::vector<std::pair<std::string, const QZASTNode*>> heldByLocal;
        std::set<std::string> kept;
    };
    std::vector<EscapeLoopFrame> escLoops_;
    // Objects made by `new` in a loop that go straight somewhere that may outlive the pass.
    std::set<const QZASTNode*> escKeptNews_;
    // The expression walk's work list: an expression to walk, or a plain assignment whose store
    // is judged once its value has been walked. Kept between walks for its room.
    struct EscapeWalkItem {
        const QZASTNode* node;
        bool judgeStore;
    };
    std::vector<EscapeWalkItem> escPending_;

public:
    // ---- expression typing, conversions, overloads, calls and statements ----
    // (each section may open its own access specifiers; the next section starts with public:)
    // Expression visitors (ExpressionTyping.cpp, NewAndCastTyping.cpp).
    void visitSubscriptExpr(QZSubscriptExprNode& node) override;
    void visitSliceExpr(QZSliceExprNode& node) override;
    void visitRangeExpr(QZRangeExprNode& node) override;
    void visitMemberAccess(QZMemberAccessNode& node) override;
    // Library classes used without `#use`, functions named as a global (NameHints.cpp).
    void noteLibraryClassWithoutUse(const std::string& name, const QZSourceLocation& location);
    // A word of C, Java or Python that qz spells another way (`null`, `this`, `True`): a note
    // saying what qz writes; false when the name is none of them (NameHints.cpp).
    bool noteWordOfAnotherLanguage(const std::string& name, const QZSourceLocation& location);
    void noteNearFunctionName(const std::string& name, const QZSourceLocation& location);
    void noteNearMemberName(const QZTypePtr& owner, const std::string& name, bool calling,
                            const QZSourceLocation& location);
    // `printf(...)` called as in C: it is Stdio's (NameHints.cpp).
    void noteLibraryFunctionWithoutClass(const std::string& name, const QZSourceLocation& location);
    void noteAllocationFunctionOfC(const std::string& name, const QZSourceLocation& location);
    bool reportFunctionNamedAsGlobal(const std::string& name, const QZSourceLocation& location);
    // `o.pos.x = 4` where the getter `pos` returns a struct by value (MemberAccessHints.cpp).
    void refuseWriteIntoGetterCopy(QZMemberAccessNode& node, const std::string& className);
    // An array's or a plain pointer's `length`, refused with what to write (MemberAccessHints.cpp).
    bool refuseLengthOfArrayOrPointer(const QZMemberAccessNode& node, const QZTypePtr& baseType);
    // Property syntax through a protocol pointer, refused with the method calls to write instead
    // (MemberAccessHints.cpp).
    bool refusePropertyThroughProtocol(const QZMemberAccessNode& node, const QZTypePtr& target);
    // The value being assigned while the assignment's target is analysed, for the messages.
    QZNodePtr assignedValue_;
    // Inside an assignment's target, the member access being analysed is the base of another
    // one (`o.inner` of `o.inner.level = 4`): it is read, not written.
    bool memberAccessIsTargetBase_ = false;
    void visitTernaryExpr(QZTernaryExprNode& node) override;
    QZTypePtr conditionalType(const QZTernaryExprNode& node);
    // The pointer a conditional of arrays or plain pointers gives, the error stand-in when its arms
    // point at different types (refused), nothing for other arms (ConditionalPointers.cpp).
    std::optional<QZTypePtr> conditionalPointerType(const QZTernaryExprNode& node);
    // The type `widened` (the wider of arms `a` and `b`) gives as a conditional's value where an
    // arm reaches an object: never weak, the object's beside the untyped `pointer`, the nearest
    // class in common of two objects (ConditionalObjects.cpp).
    QZTypePtr conditionalObjectType(const QZTypePtr& widened, const QZTypePtr& a, const QZTypePtr& b) const;
    QZTypePtr commonObjectType(const QZTypePtr& a, const QZTypePtr& b) const;
    // A number (not the null pointer 0) or a class instance beside an object: the conditional is
    // the object's pointer, and the arm is refused by the place the conditional is given to, as
    // the arm written there alone would be, or, where no place takes it, once its body is
    // analysed (ConditionalObjects.cpp).
    struct ArmBesideObject {
        const QZTernaryExprNode* conditional;
        QZNodePtr arm;
        QZTypePtr objectType;
    };
    std::vector<ArmBesideObject> armsBesideObject_;
    // The object's pointer a conditional of an object and such an arm gives; null for others.
    QZTypePtr objectBesideNonObject(const QZTernaryExprNode& node) const;
    void noteArmsBesideObject(const QZTernaryExprNode& node);
    void refuseArmsBesideObjectLeftUnplaced();
    // A conditional of objects given to an object place is checked arm by arm, each as if written
    // there alone, and then is a value of the place's type; true when `value` was such a one.
    bool checkConditionalArmsInto(const QZTypePtr& target, const QZNodePtr& value, const std::string& site);
    void visitIdentifier(QZIdentifierNode& node) override;
    void visitLiteralInt(QZLiteralIntNode& node) override;
    void visitLiteralFloat(QZLiteralFloatNode& node) override;
    void visitLiteralString(QZLiteralStringNode& node) override;
    void visitLiteralChar(QZLiteralCharNode& node) override;
    void visitLiteralBool(QZLiteralBoolNode& node) override;
    void visitNewExpr(QZNewExprNode& node) override;
    void visitSizeofExpr(QZSizeofExprNode& node) override;
    void visitCastExpr(QZCastExprNode& node) override;

    // Operators and assignments (OperatorTyping.cpp, AssignmentChecks.cpp).
    void visitBinaryExpr(QZBinaryExprNode& node) override;
    void typeOperation(QZBinaryExprNode& node, const char* writtenOperator);
    void visitUnaryExpr(QZUnaryExprNode& node) override;
    void visitPostfixExpr(QZPostfixExprNode& node) override;
    void visitAssignExpr(QZAssignExprNode& node) override;
    // With two integer-literal operands, types the expression by its constant value.
    void foldBinaryExpr(QZBinaryExprNode& node);
    void warnWrittenNumberPastWidestType(QZASTNode& node, const QZWrittenResult& result);
    // The type of pointer plus or minus an integer (the pointer's), or null for any other.
    static QZTypePtr pointerArithmeticType(QZBinaryOp op, const QZTypePtr& left, const QZTypePtr& right);
    // The type an integer literal of the value gets (u8, u16, u32, i8, i16, i32).
    static QZTypePtr integerLiteralType(int64_t value);
    // The type of a literal initialiser; u8 for any other node.
    static QZTypePtr inferTypeFromLiteral(const QZNodePtr& node);

    // Conversions and overload scoring (AnalyzerConversions.cpp).
    int64_t conversionRankFrom(const QZTypePtr& from, const QZTypePtr& to, bool isIntLit,
                               int64_t litValue) const;
    std::optional<std::string> autoboxClassNameForArgType(const QZTypePtr& argType,
                                                          const QZTypePtr& paramType) const;
    static std::optional<std::string> numberAccessorForLhsType(const QZTypePtr& type);
    bool canUnboxRhsType(const QZTypePtr& rhsType, const QZTypePtr& lhsType) const;
    // A new, analysed node yielding the unboxed value; null when no unbox applies.
    QZNodePtr unboxRhs(const QZNodePtr& rhsNode, const QZTypePtr& lhsType);
    // The value received as `target` where one of the two is the untyped `pointer` and the other
    // points to elements: the cast a program would write, typed as the receiver (and, for a weak
    // receiver, as its strong form), so that the value indexes, steps, subtracts, compares and
    // holds its object as the receiver does; a list with such casts on its entries. Null where
    // the value needs no cast. Given only an analysed value that fits the target: the cast is
    // not analysed again.
    QZNodePtr pointerReceivedAs(const QZNodePtr& value, const QZTypePtr& target) const;
    // Rewrite the arguments of a call or method call in place (any other node: nothing).
    void applyAutoboxToArguments(QZASTNode& callNode, const std::vector<QZTypePtr>& paramTypes);
    void applyUnboxToArguments(QZASTNode& callNode, const std::vector<QZTypePtr>& paramTypes);
    int64_t scoreCandidateParamTypes(const std::vector<QZTypePtr>& paramTypes, bool isVarArgs,
                                     const QZNodeList& arguments) const;
    static std::string describeArgTypes(const QZNodeList& arguments);
    // Under reference counting, refuses the address of a stack instance for a class pointer.
    void checkStackInstanceStrongParamArgs(const std::vector<QZTypePtr>& paramTypes,
                                           const QZNodeList& arguments, const std::string& calleeDesc,
                                           const QZSourceLocation& location);
    // Whether a chosen single candidate may take the argument: it converts, boxes, is numeric
    // for numeric, a pointer or array for a pointer, or a class pointer left to the class check.
    bool argumentFitsSingleCandidate(const QZNodePtr& argument, const QZTypePtr& paramType) const;
    // The same rule on a type; the value, when there is one, may be a literal or a truth value.
    bool valueFitsTarget(const QZTypePtr& from, const QZTypePtr& target, const QZNodePtr& value) const;
    bool namesMemberOfEnum(const QZNodePtr& value, const QZEnumType& enumType) const;
    // The type a message names for a value: an enum member's enum, else its type.
    std::string displayedTypeOf(const QZNodePtr& value, const QZTypePtr& type) const;
    // The only one of the inits with as many parameters as there are arguments, when every
    // argument fits its parameter as in a plain call; null otherwise.
    QZNodeRef<QZMethodDeclNode> loneInitFittingArguments(const QZMethodDeclList& inits,
                                                               const QZNodeList& arguments) const;
    // Pointer arguments whose pointee the parameter's does not admit (the class-pointer check,
    // and pointers of another pointee or signature), reported with "argument N of 'callee'".
    void checkPointerArguments(const std::vector<QZTypePtr>& paramTypes, const QZNodeList& arguments,
                               const std::string& callee, const QZSourceLocation& location);
    // The best one-parameter setter of the name for the value, searched from the class up to
    // the first class declaring the name; the owner's name goes to ownerOut.
    QZNodeRef<QZMethodDeclNode> setterMethodNamed(const std::string& name, const QZClassDeclNode* cls,
                                                        const QZNodePtr& value, std::string* ownerOut) const;
    // The declared class a value of the type is (by value, or through one pointer level).
    QZNodeRef<QZClassDeclNode> classOfValueType(const QZTypePtr& type) const;
    // Whether `self.name` inside the accessor being analysed names the field the accessor
    // stands for (the setter storing it, the getter reading it) rather than a call of itself.
    bool accessorReachesOwnField(const QZMemberAccessNode& member, const QZMethodDeclNode* accessor) const;

    // Calls (CallChecking.cpp, MethodCallChecking.cpp, Intrinsics.cpp, FormatChecks.cpp).
    void visitCallExpr(QZCallExprNode& node) override;
    void visitMethodCallExpr(QZMethodCallExprNode& node) override;
    bool resolveVarargsIntrinsic(QZCallExprNode& call);
    bool resolveArcIntrinsic(QZCallExprNode& call);
    bool resolveBankBuiltin(QZCallExprNode& call);
    // A function declared with the name of a built-in call (va_start, __arc_retain ...), which
    // no call could reach: reported at the declaration.
    bool reportFunctionNamedAsBuiltin(const std::string& name, const QZSourceLocation& location);
    void warnLocalHidingParameter(const QZVariableDeclNode& node);
    static std::vector<QZTypePtr> fmtArgTypesForFormatString(const std::string& format);
    static std::string expectedTypeForSpec(const std::string& spec);
    void checkPrintfFormat(const std::string& format, const QZNodeList& arguments, size_t firstVaIdx,
                           const QZSourceLocation& location, const std::string& callName);
    // Adds the label to the calls of the function being analysed (nothing outside one).
    void recordCallEdgeToLabel(const std::string& label);
    // A call dispatched through a virtual slot: an edge to every implementation the slot holds in
    // the receiver's class and the classes below it (DispatchEdges.cpp).
    void recordDispatchedCallEdges(const QZMethodCallExprNode& node, const std::string& className,
                                   const QZMethodDeclNode& method);
    // The same for a receiver of the named class, as `self` is for a bare call of an own method.
    void recordSlotFamilyEdges(const std::string& className, const QZMethodDeclNode& method);
    // A protocol call: an edge to the implementation of every class that fills the slot.
    void recordProtocolCallEdges(uint64_t slot);

    // Declarations and statements (DeclarationChecks.cpp, StatementChecks.cpp, SwitchChecks.cpp).
    void visitVariableDecl(QZVariableDeclNode& node) override;
    void visitStructDecl(QZStructDeclNode& node) override;
    void visitTypedefDecl(QZTypedefNode& node) override;
    void visitEnumDecl(QZEnumDeclNode& node) override;
    void visitClassDecl(QZClassDeclNode& node) override;
    void visitBlock(QZBlockNode& node) override;
    void visitIf(QZIfNode& node) override;
    void visitWhile(QZWhileNode& node) override;
    void visitForCStyle(QZForCStyleNode& node) override;
    void visitForIn(QZForInNode& node) override;
    void visitReturn(QZReturnNode& node) override;
    void visitBreak(QZBreakNode& node) override;
    void visitContinue(QZContinueNode& node) override;
    void visitSwitch(QZSwitchNode& node) override;
    void visitAsmBlock(QZAsmBlockNode& node) override;
    void visitExprStatement(QZExpressionStatementNode& node) override;
    void visitTupleAssign(QZTupleAssignNode& node) override;
    void visitDelete(QZDeleteNode& node) override;
    void validateWeakQualifierOnType(const QZTypePtr& type, const QZSourceLocation& location,
                                     bool allowBankedKey = false);
    // A new object stored straight into a weak place, which nothing then keeps alive.
    void warnNewObjectIntoWeakPlace(const QZTypePtr& placeType, const QZNodePtr& value,
                                    const QZSourceLocation& location);
    // Class pointers of a class that is no subclass of (or does not conform to) the target's,
    // and functions whose signature differs from the function pointer's, reported at the site.
    void checkClassPointerAssign(const QZTypePtr& lhsType, const QZTypePtr& rhsType,
                                 const QZNodePtr& rhsNode, const std::string& site,
                                 const QZSourceLocation& location);
    // Reports a function of another signature than the function pointer's; true when it did.
    // `&f` of an overloaded f (rhsNode) is reported as no overload of f having the type.
    bool reportFunctionSignatureMismatch(const QZTypePtr& lhsType, const QZTypePtr& rhsType,
                                         const QZNodePtr& rhsNode, const std::string& site,
                                         const QZSourceLocation& location);
    std::optional<int64_t> caseConstantValueOf(const QZNodePtr& node) const;

    // Places and sizes (PlaceAndSizeChecks.cpp). A place is a variable, a member, an element or
    // a dereferenced pointer (@p); `what` names the store in the message ("Assignment", "'++'").
    bool isPlace(const QZNodePtr& node) const;
    void checkPlace(const QZNodePtr& target, const char* what, const QZSourceLocation& location);
    void checkSubscriptBase(const QZNodePtr& base, const QZSourceLocation& location);
    void checkArrayFitsAddressSpace(const QZVariableDeclNode& var);

    // Values put to use (ValueChecks.cpp). A call's type is its first result; calls with more
    // than one result are kept with their count, so that a use as one value is refused.
    void noteCallResults(QZASTNode& call, const std::vector<QZTypePtr>& returnTypes);
    // 0 for no value (void), the number of results of a multi-value call, else 1.
    size_t resultCountOf(const QZNodePtr& value) const;
    // Reports a value that is none or several where one is needed; true when it is one.
    bool checkSingleValue(const QZNodePtr& value);
    // One value that an argument of the target type could be (`site` starts the message).
    void checkValueFits(const QZTypePtr& target, const QZNodePtr& value, const std::string& site,
                        const QZSourceLocation& location);
    // Everything a place checks of one value it receives (its type, an object's class, a new
    // object left to a weak place); a list's entries are each checked so, at their own location.
    void checkValueReceived(const QZTypePtr& target, const QZNodePtr& value, const std::string& site,
                            const QZSourceLocation& location);
    // The rule on a type; the value, when there is one, may be a literal or a truth value.
    void checkTypeFits(const QZTypePtr& target, const QZTypePtr& source, const QZNodePtr& value,
                       const std::string& site, const QZSourceLocation& location);
    void checkCondition(const QZNodePtr& condition);
    // Reports a call of several results where one value is taken whatever its type: an
    // argument, a cast's operand, a conditional's arm, the object a member is read from or a
    // method called on. True when reported; no value (void) is left to what takes it.
    bool refuseSeveralValues(const QZNodePtr& value);
    // Arguments that are calls with several results (an argument that is no value at all finds
    // no parameter to take it, and the call says so).
    void checkArgumentValues(const QZNodeList& arguments);
    void checkIndex(const QZSubscriptExprNode& node);
    // False when the declaration holds nothing (an array without a size or a list): its
    // initialiser is then not checked again.
    bool checkArrayDeclaration(const QZVariableDeclNode& var);
    // After "... is given N initialisers": why a list without commas holds an element more than
    // written (`{n %10}` reads ' %10' as a binary element), or nothing.
    static std::string reasonOfBinaryElement(const QZBlockNode& list);
    // An array sized by its list, or a byte array given a string (ArrayInitialisers.cpp).
    void shapeArrayByInitialiser(QZVariableDeclNode& var);
    QZNodePtr bytesForStrings(const QZNodePtr& init, const QZTypePtr& type, const std::string& holder, bool& fits);
    // `&f` of an overloaded f, where a function pointer takes it, as the overload of the pointer's
    // type (OverloadedFunctionAddresses.cpp).
    void chooseOverloadForPointer(const QZTypePtr& target, const QZNodePtr& value);
    // The overloaded function `&f` names (value), or none when value is no such address.
    const QZScope::Entry* overloadSetAddressed(const QZNodePtr& value);
    // An inexact float literal where a double takes it (FloatLiteralWidening.cpp).
    void warnFloatLiteralWidened(const QZTypePtr& target, const QZNodePtr& value);
    void warnFloatLiteralOperand(const QZBinaryExprNode& node);
    void warnFloatLiteralArguments(const std::vector<QZTypePtr>& paramTypes, const QZNodeList& arguments);
    // Operands that are values, and pointers only where adding an integer or comparing means something.
    // False when one was reported: the expression then takes the error stand-in type.
    bool checkOperands(const QZBinaryExprNode& node);
    bool checkPointerOperator(QZBinaryOp op, const QZTypePtr& left, const QZTypePtr& right,
                              const QZSourceLocation& location);
    void checkCompoundAssign(const QZTypePtr& target, const QZAssignExprNode& node);
    // `x op= e` of a number typed and checked as `x = x op e` (CompoundAssignments.cpp); false
    // for a place that keeps rules of its own (a pointer, an enum).
    bool typeCompoundAsLongForm(QZAssignExprNode& node, const QZTypePtr& target);

    // Where values go (ValueRules.cpp): list initialisers element by element, whole arrays,
    // tuple targets, loop variables, and operators on pointers that mean nothing.
    void checkListInitialiser(const QZTypePtr& target, const QZBlockNode& list, const std::string& site);
    // An inner list longer than its row, or than a struct's array field (named by `field`),
    // refused at the list (RowLengths.cpp); a row is shown by the typedef that named it, if any.
    void checkRowLength(const QZTypePtr& rowType, const QZNodePtr& value, const std::string& field);
    void rememberRowTypedef(const QZTypedefNode& node);
    std::string rowTypeName(const QZTypePtr& row) const;
    bool reportWholeArrayCopy(const QZTypePtr& target, const QZTypePtr& source, const std::string& site,
                              const QZSourceLocation& location);
    void checkTupleTargets(const QZTupleAssignNode& node);
    void checkForInVariable(const QZForInNode& node);
    // The type of the elements a for-in walks: an array's, a slice's or a range's; none for others.
    QZTypePtr forInElementType(const QZNodePtr& collection);
    void checkRangeLoopBounds(const QZForCStyleNode& node);
    void checkSliceBounds(const QZSliceExprNode& node);
    bool checkPointerMove(QZBinaryOp op, const QZTypePtr& left, const QZTypePtr& right,
                          const QZSourceLocation& location);
    bool checkPointerComparison(const QZBinaryExprNode& node);
    bool checkPlainPointerComparison(const QZBinaryExprNode& node, const QZTypePtr& left, const QZTypePtr& right);
    bool checkEnumComparison(const QZBinaryExprNode& node, const QZTypePtr& left, const QZTypePtr& right);
    void noteCharacterInDoubleQuotes(const QZNodePtr& value, const QZSourceLocation& location);
    // A constant index folded as the program computes it (named constants and operators); nothing
    // for any other.
    std::optional<int64_t> constantIndexOf(const QZNodePtr& index);
    void checkStructFieldsUnique(const QZStructDeclNode& node);
    void refuseClassInstancesHeldByClasses();
    // `owner` names the holder as the message shows it ("class 'K'", "struct 'S'", "a struct").
    void refuseClassInstanceField(const QZVariableDeclNode& field, const std::string& owner);
    // "what has type void, ...": one text for every kind of variable.
    static std::string voidVariableMessage(const std::string& what);
    void refuseEmptyField(const QZVariableDeclNode& field, const std::string& owner);
    void refuseEmptyParameter(const QZParamNode& param, const QZSourceLocation& location);
    bool checkManualDealloc(const QZMethodCallExprNode& node);
    // A call of init on a live object (any but an init's own delegation): reported (CreationRules.cpp).
    bool refuseInitOfLiveObject(const QZNodePtr& receiver, const std::string& methodName,
                                const QZSourceLocation& location);
    // A struct or a protocol named by `new`: reported, and the node typed as the pointer.
    bool refuseNewOfNonClass(QZNewExprNode& node, const QZTypePtr& type);
    void checkAddressOperand(const QZUnaryExprNode& node);
    void reportListAssigned(const QZAssignExprNode& node);
    void reportUnsettableProperty(const QZMemberAccessNode& member, const QZClassDeclNode& cls,
                                  const std::string& setterName, const QZAssignExprNode& node);
    // The results of calls that give more than one, in order.
    std::unordered_map<const QZASTNode*, std::vector<QZTypePtr>> multiValueCalls_;

private:
    // A call bound to a method of a class: annotations, edge, rewrites and receiver marks.
    void analyzeArgumentsGuidedByFormat(QZMethodCallExprNode& node);
    // How the receiver of a class call reaches its object: through a pointer, by value or as the
    // class name itself (a static call).
    struct MethodReceiver {
        bool viaPointer = false;
        bool nonHeap = false;
        bool isClassName = false;
    };
    void bindClassMethodCall(QZMethodCallExprNode& node, const std::string& className, MethodReceiver receiver);
    void visitSuperCall(QZMethodCallExprNode& node);
    bool visitProtocolCall(QZMethodCallExprNode& node, const QZTypePtr& receiverType);
    bool resolveUsedClassStaticCall(QZCallExprNode& node);
    bool resolveImplicitMethodCall(QZCallExprNode& node);
    // Whether a method of the class being analysed (or of an ancestor) takes the call's
    // arguments.
    bool ownMethodTakesArguments(const QZCallExprNode& node);
    // The nearest class from cls up whose methods of the name take the arguments, with those
    // methods; when none does, the first class declaring the name (whose methods then report
    // the mismatch). A bare call and a call through an object read the chain alike.
    std::pair<QZNodeRef<QZClassDeclNode>, QZMethodDeclList> methodOwnerTaking(QZNodeRef<QZClassDeclNode> cls,
                                                                             const std::string& name,
                                                                             const QZNodeList& arguments,
                                                                             bool staticOnly);
    bool methodsTakeArguments(const QZMethodDeclList& candidates, const QZNodeList& arguments);
    // The names, labels and returns of one inline-assembly block, each checked at its line; the
    // names that mean locals are recorded on the block.
    void checkInlineAsmStatements(QZAsmBlockNode& node);
    // 'ASL a' (LSR, ROL, ROR) beside a variable named 'a' or 'A' of any kind: refused at the
    // line, saying how to write the variable and the accumulator.
    void refuseAccumulatorShiftBeside(const struct QZAsmStatement& statement, const QZSymbol& symbol,
                                      bool inInstanceMethod, const QZSourceLocation& at);
    // "local", "parameter", "global", "class variable" or "instance variable": what a variable a
    // block names is, as its messages say.
    std::string inlineAsmVariableKind(const QZSymbol& symbol, bool inInstanceMethod) const;
    // The variable (a local, parameter, global, class or instance variable) a name means where
    // the block stands, or null.
    QZSymbolPtr variableNamed(const std::string& name);
    // A block's '_name' that is the runtime's label beside the program's function, global or
    // local 'name': refused at its line, naming what reaches the program's own.
    void refuseRuntimeLabelOfProgramName(const std::string& name, const QZSourceLocation& at);
    // The refusal of a block's name that reaches the runtime's label (described by runtimeLabel)
    // where its writer means the program's function or global 'plain'.
    void refuseRuntimeLabelOfProgramSymbol(const std::string& name, const std::string& plain, const QZSymbol& symbol,
                                           const std::string& runtimeLabel, const QZSourceLocation& at);
    // 'head' says what the block's name is and which function it is not.
    void refuseRuntimeLabelOfFunction(const std::string& head, const std::string& plain, const QZSourceLocation& at);
    // The functions of the written name that the program gives a body (one, or its overloads).
    std::vector<const QZFunctionDeclNode*> definedFunctionsNamed(const std::string& name) const;
    // The name a block reaches the program's global by: its plain name, else its label.
    std::string inlineAsmNameOfGlobal(const std::string& name) const;
    // A name of no variable that equals a local's or parameter's in another case.
    void warnOfLocalInAnotherCase(const std::string& name, const QZSourceLocation& at);
    // What a block's name that the program does not declare in its case reaches by qza's rule of
    // letter case, where that is known: the runtime's label or a global, with how a block writes
    // it. None where it is not known or qza finds two.
    struct InlineAsmNameReached {
        std::string what;     // "the global"
        std::string name;     // "Level"
        std::string written;  // "Level", or "_Level" where a local of that name hides the global
    };
    std::optional<InlineAsmNameReached> inlineAsmLabelReachedBy(const std::string& name) const;
    // 'INC A' and 'LDA (p)': the 65C02's forms, refused quoting the block's own text.
    void refuse65C02Form(const struct QZAsmStatement& statement, const QZSourceLocation& at);
    // Whether a local hides another local of its name that is in scope where it is declared.
    bool hidesLocal(const QZSymbol& symbol) const;
    // A label without '.' or an assignment of a block: refused where another definition of the
    // name, in this block or another, gives it another meaning.
    void checkInlineAsmProgramName(const std::string& name, InlineAsmProgramName definition);
    void resolveFreeFunctionCall(QZCallExprNode& node, const std::vector<QZSymbolPtr>& candidates);
    // Warnings for constructs accepted without effect.
    void warnFieldInitialisersNotApplied(const QZVariableDeclList& fields, bool inClass);
    void warnLocalStorageIgnored(const QZVariableDeclNode& local);
    void warnStackInstanceInitSkipped(const QZVariableDeclNode& local);
    void warnAnnotationsWithoutEffect(const QZFunctionDeclNode& fn);
    // A comparison of structs or objects by value; false after reporting it.
    bool checkRecordComparison(const QZBinaryExprNode& node);
    // `"score: " + n` or `a + "cd"`, read as joining strings, which qz has no operator for;
    // false after reporting it (PlainMistakes.cpp).
    bool checkStringConcatenation(const QZBinaryExprNode& node);
    // `cmd == "quit"`: compares where two strings are, not what they hold (PlainMistakes.cpp).
    void warnStringComparison(const QZBinaryExprNode& node);
    // C forms whose value is surely not the one meant (`x & 1 == 0`, `0 < x < 10`, ...).
    void warnSurelyUnmeantOperator(const QZBinaryExprNode& node);
    void refuseGlobalMadeByNew(QZVariableDeclNode& node);
    void warnUnsignedDifferenceSign(const QZBinaryExprNode& node);
    void warnStringOrdering(const QZBinaryExprNode& node);
    void warnWrapBeforeDivision(const QZNodePtr& value, const QZTypePtr& target);
    void warnStringWithoutTerminator(const QZVariableDeclNode& var);
    void warnNarrowForInVariable(const QZVariableDeclNode& variable, const QZTypePtr& element,
                                 const QZNodePtr& collection);
    // After "cannot convert": what qz writes for `Counter c = new Counter()` and `Color c = 1`
    // (PlainMistakes.cpp).
    void noteConversionHabit(const QZTypePtr& target, const QZTypePtr& source, const QZNodePtr& value,
                             const QZSourceLocation& location);
    // `items[0] = new Item(5)` where `items` is a block from `new Item[3]`: its elements are
    // instances, not pointers; an array of objects is declared otherwise.
    bool noteObjectIntoElementOfBlock(const std::string& className, const QZSourceLocation& location);
    // The place an assignment stores into, while its value is checked.
    QZNodePtr placeStoredInto_;
    // Arithmetic, bit and logical operators, and '-', '~' and '@', on a struct or class value;
    // false after reporting it (RecordOperators.cpp).
    bool checkRecordOperands(const QZBinaryExprNode& node);
    bool checkRecordOperand(const QZUnaryExprNode& node);
    void checkAutoHasInitialiser(const QZVariableDeclNode& node);
    void noteAutoFromWrittenNumber(const QZVariableDeclNode& node);
    // An `auto` local given a whole array: reported, and typed as a pointer to its elements
    // (AutoArrayCopy.cpp). Any other inferred type comes back unchanged.
    QZTypePtr refuseAutoArrayCopy(const QZVariableDeclNode& node, const QZTypePtr& inferred);
    void reportUndefinedIdentifier(QZIdentifierNode& node);
    // Calls through a function pointer that no call can be built for; true after reporting.
    bool reportUncallableIndirectCall(QZCallExprNode& node);
    bool reportFunctionPointerField(QZMethodCallExprNode& node, const QZTypePtr& receiverType);
    // The note at the first of a group's functions with the later one's parameter types.
    void noteEarlierDefinition(const std::vector<QZFunctionDeclNode*>& group, const QZFunctionDeclNode& later);
    // Whether a global symbol comes from a file named after the used name (a library module).
    bool declaresFromLibraryFile(const std::string& name) const;
    // A call of a prototype, or its address, that no definition in the program completes and
    // the runtime does not supply: noted, to be refused unless a block defines its label.
    void reportCallOfUndefinedPrototype(const std::string& name, const std::string& label,
                                        const QZSourceLocation& location);
    // Whether a function of that call-graph label is declared without a body and defined nowhere:
    // not in the program, another module or the runtime.
    bool definedNowhere(const std::string& name, const std::string& label) const;
    // A block's name that is the label of such a function ('__beep' for '_beep'), noted so too.
    void noteBlockNameOfUndefinedFunction(const std::string& name, const QZSourceLocation& at);
    // Notes one such use; `subject` says what names the function, `inBlock` that a block does.
    void recordUseOfUndefinedFunction(const std::string& name, const std::string& label, const std::string& subject,
                                      bool inBlock, const QZSourceLocation& at);
    // The uses noted so, refused where they stand, but for a label a block assigns or defines.
    void reportUsesOfUndefinedFunctions();
    void reportUndeclaredFunction(QZCallExprNode& node);
    // Reports a wrong argument count or an argument the single candidate cannot take; true when
    // the call may bind to it. `callee` is the quoted name the messages use.
    // The method a call on a class binds to among the owner's candidates; reports and gives null
    // when none takes the arguments or a tie stands. `callee` is "Class.method".
    QZNodeRef<QZMethodDeclNode> chooseMethod(const QZMethodDeclList& candidates, QZOverloadChoiceRule rule,
                                                   const QZNodeList& arguments, const std::string& callee,
                                                   const QZSourceLocation& location);
    bool checkSingleCandidate(const std::vector<QZTypePtr>& paramTypes, bool isVarArgs,
                              const QZNodeList& arguments, const std::string& callee,
                              const QZSourceLocation& location);
    bool refuseReturnedCallOfSeveral(const QZReturnNode& node, const std::vector<QZTypePtr>& declared);
    void checkReturnCount(const QZReturnNode& node);
    // The implementation labels of a slot in the class and every class below it (every class
    // for none), sorted; kept per class and slot, since calls repeat.
    const std::vector<std::string>& slotFamilyLabels(const QZClassDeclNode* below, uint64_t slot);
    std::map<std::pair<std::string, uint64_t>, std::vector<std::string>> slotFamilies_;
    // The classes that name each class as their parent, by name.
    const std::vector<std::string>& directSubclassesOf(const std::string& className);
    std::map<std::string, std::vector<std::string>> directSubclasses_;
    bool directSubclassesBuilt_ = false;
    void checkCaseLabel(const QZCaseLabel& label, std::set<int64_t>& seen);
    // Loops and switch arms the walk is inside: "continue" needs a loop, "break" either.
    void analyzeLoopBody(const QZNodePtr& body);
    int loopDepth_ = 0;
    // A range loop's end, analysed before its loop variable was declared: its condition passes it by.
    const QZASTNode* rangeEndAnalysed_ = nullptr;
    int switchDepth_ = 0;
    // Analyses the first operand of a binary expression, the base of a member access, subscript
    // or slice, the receiver of a method call or the operand of a postfix expression. Long
    // chains of these (a + b + c ..., a.b.c ..., x.m().m() ...) are walked with a loop, so that
    // their depth never turns into recursion depth.
    void analyzeSpineChild(QZASTNode& node, const QZNodePtr& child);
    // The node whose spine child the loop above has analysed already.
    const QZASTNode* spineChildDone_ = nullptr;
    // The operand of the '&' being analysed: an element there may be the one past the end.
    const QZASTNode* addressedOperand_ = nullptr;

public:
    // ---- program-wide analyses ----
    // Direct stack-use classification (StackUse.cpp).
    static bool asmBlockTouchesQzcStack(const QZAsmBlockNode& block);
    static bool asmBlockTouchesExtendedRamRegs(const QZAsmBlockNode& block);
    // The first use of the qzc stack met in statement order, as the reason text.
    static std::optional<std::string> bodyStackSignalReason(const QZNodePtr& node);
    static bool bodyTouchesExtendedRamRegs(const QZNodePtr& node);
    void classifyFunctionStackUse(const QZFunctionDeclNode& fn, const std::optional<std::string>& label);
    void classifyMethodStackUse(const QZMethodDeclNode& method, const std::optional<std::string>& label);

    // The direct stack-use and extended-RAM sets closed over the callers (TransitiveUse.cpp).
    void propagateUsesTransitively();

    // The direct check of a cloaked body (CloakedBodyCheck.cpp): `new` and the refcount
    // statements written in the body itself. `name` is the function's, or a method's bare name.
    // A located error when a function or method with a result can run off the end of its body.
    void checkFallOffEnd(const std::string& name, const std::vector<QZTypePtr>& returnTypes, const QZNodePtr& body,
                         const QZSourceLocation& location);
    void checkCloakedDecl(const std::string& name, bool isVariadic, const QZNodePtr& body,
                          const QZSourceLocation& location);
    void scanCloakedBody(const QZNodePtr& node, const std::string& functionName);

    // Parameters that hold other than their writer expects (ParameterStores.cpp): a store into
    // an element of an array parameter, which is a copy; `size = size;` where the parameter
    // hides a field; an object read through a pointer given to an instance parameter.
    void warnStoreIntoCopiedParameter(const QZNodePtr& place, const QZSourceLocation& location);
    void warnParameterStoredIntoItself(const QZAssignExprNode& node);
    // `feed(@kept)` for `void feed(Dog d)`: an object read through a pointer given to a class
    // instance parameter, which takes a stack instance by name.
    void refuseObjectReadIntoInstanceParameter(const std::vector<QZTypePtr>& paramTypes, const QZNodeList& arguments);
    std::set<const QZParamNode*> copiedParametersWarned_;

    // Addresses inside an object that no variable holds, kept past their statement
    // (PointersIntoTemporaries.cpp): noted as the escape walk sees a value kept in a pointer
    // place, judged once the whole program is analysed.
    void notePointerKept(const QZNodePtr& value, const QZTypePtr& place, const QZSourceLocation& location);
    void judgePointersKept();
    bool givesOwnStorage(const QZMethodCallExprNode& call) const;
    // How a report names the object, when the receiver is one that dies with its statement.
    std::optional<std::string> objectHeldByNoVariable(const QZNodePtr& receiver) const;
    struct KeptPointer {
        QZNodePtr value;
        QZSourceLocation location;
    };
    std::vector<KeptPointer> pointersKept_;

    // Plain casts between class and protocol pointers (PlainObjectCasts.cpp). A cast that
    // needs a proof waits for the end of its body, where the locals given no second value are
    // known; one that can never succeed is refused at once.
    bool judgePlainProtocolCast(QZCastExprNode& node);
    // A cast to or from a struct or class value that means no conversion is refused (ValueTypeCasts.cpp).
    bool refuseValueTypeCast(QZCastExprNode& node);
    void holdCastForProof(QZCastExprNode& node);
    void judgeCastsAwaitingProof(const QZNodePtr& body);
    bool castProvenByInitialiser(const QZCastExprNode& cast, const std::set<const QZASTNode*>& stored) const;
    // A failable cast an if's condition made of a variable, in force in its then-block.
    struct CastGuard {
        const QZASTNode* declaration;
        const QZClassDeclNode* cls;  // the class checked for, or null for a protocol
        std::string protocol;
    };
    // The plain casts of a variable inside an if that checked it with a failable cast of the
    // same class or a subclass (or the same protocol).
    void collectCastsCheckedByIf(const QZNodePtr& node, std::vector<CastGuard>& guards,
                                 std::set<const QZASTNode*>& checked) const;
    void warnUncheckedCast(const QZCastExprNode& node);
    // Whether a failable cast can tell the class's objects from others' (they carry a table of
    // their own: a method a subclass overrides, or a protocol).
    bool classCanBeToldApart(const QZClassDeclNode* cls) const;
    bool someClassIsBoth(const std::string& className, const std::string& protocolName) const;
    bool someClassTakesBoth(const std::string& first, const std::string& second) const;
    std::vector<QZNodeRef<QZCastExprNode>> castsAwaitingProof_;

    // Escape analysis of stack instances within one body (EscapeAnalysis.cpp).
    // The walk's helpers take plain pointers (null for an absent part): the tree outlives it.
    void runEscapeAnalysisOnBody(const QZNodePtr& body);
    void escWalkStmt(const QZASTNode* stmt);
    void escWalkExpr(const QZASTNode* expr);
    // A loop's walk: its parts, then a warning for each object it makes on every pass that
    // nothing keeps past the pass.
    void escWalkLoop(const std::function<void()>& walkParts);
    void escWarnNewInLoop(const QZASTNode* fresh, const std::string& variable);
    // Where a value lands: a `new` there is kept, a name there has its value kept.
    void escNoteKeptValue(const QZASTNode* value);
    // A local declared in the loop being given a value: a `new` it alone holds is judged later.
    bool escNoteHeldByLoopLocal(const std::string& name, const QZASTNode* value);
    // The frame local whose storage the expression's value points into.
    std::optional<std::string> escOriginOfExpr(const QZASTNode* expr) const;
    // The frame local an lvalue written with names, "." and array elements lies in.
    std::optional<std::string> escRootOfLvalue(const QZASTNode* lvalue) const;
    // How a report names the local: "stack-allocated instance 'c'" or "local 'n'".
    std::string escDescribeLocal(const std::string& name, bool instanceWord) const;
    void escClassifyAssignTarget(const QZASTNode* target, const std::string& origin,
                                 const QZSourceLocation& location);

    // Cloaked placement (CloakedPlacement.cpp): the transitive check with its shortest chain to
    // a direct stack use, and the auto-cloak inference with its direct conditions.
    void validateCloakedDecls();
    std::vector<std::string> shortestChainFrom(const std::string& label, uint64_t maxHops) const;
    // `eligible` is the static-frame verdict of each label of the graph, by number.
    void inferCloakSafety(const QZProgramNode& program, const QZLabelGraph& callGraph,
                          const std::vector<char>& eligible);
    // What the program-wide tables say of a label, for the direct conditions below.
    struct CloakFacts {
        bool external;
        bool staticFrameEligible;
        bool addressTaken;
    };
    CloakFacts cloakFactsOf(const std::string& label) const;
    bool isDirectlyCloakSafeFunction(const QZFunctionDeclNode& fn, const CloakFacts& facts) const;
    bool isDirectlyCloakSafeMethod(const QZMethodDeclNode& method, const CloakFacts& facts) const;
    // The verdicts as QZC_DEBUG_CLOAK_INFER prints them.
    std::string cloakInferenceDump() const;

    // Variadic non-reentrance (VariadicReentrance.cpp) and static frames (StaticFrames.cpp).
    void validateVariadicNonReentrance();
    // [start, ..., first variadic label reached], or [start, ..., start] back to itself; empty
    // when neither lies within maxHops calls.
    std::vector<std::string> shortestVariadicPathFrom(const std::string& label, uint64_t maxHops) const;
    // Applies the attributes of functions compiled elsewhere and joins the known indirect-call
    // targets to the call graph, so that the passes from here on see calls made through
    // function pointers.
    void joinImportedAndIndirectCalls();
    // The call graph with the external and address-taken labels, which the static-frame verdicts
    // also cover; the passes below share it.
    QZLabelGraph judgedCallGraph() const;
    // Also gives the verdicts by label number.
    std::vector<char> computeStaticFrameEligibility(const QZLabelGraph& callGraph);
    // The verdicts as QZC_DEBUG_STATIC_FRAME prints them.
    std::string staticFrameDump() const;

    // Recursion, call depths and varargs slots (CallGraph.cpp).
    void detectRecursiveFunctions(const QZLabelGraph& callGraph);
    void computeMaxCallDepths(const QZLabelGraph& callGraph);
    // The depth of the longest call chain below the label; -1 for a recursive label or one on
    // the current path (`visiting`). Enters the depth in maxCallDepth when no recursive label
    // lies below. Builds a call graph of its own at each call, so it is for single questions
    // (tests); a walk over many labels uses computeMaxCallDepths.
    int64_t depthOfLabel(const std::string& label, const std::set<std::string>& visiting);
    void assignVarargsSlots(const QZProgramNode& program);

private:
    // The name a label is shown under in notes: its display name, else the label itself.
    std::string displayNameOf(const std::string& label) const;
    bool addressTakenUncleanly(const std::string& label) const;
    void classifyStackUse(const QZCallableDecl& decl, const std::string& label, const std::string& displayName);

    // Constructs no code is made for, refused with what to write instead (LoweringLimits.cpp).
    void refuseUnloweredConstructs(const QZProgramNode& program);
    void refuseUnloweredIn(const QZNodePtr& body, std::set<std::string> localNames);
    void refuseForInCollection(const QZForInNode& loop, std::set<const QZASTNode*>& loopCollections);
    void refuseTupleAssign(const QZTupleAssignNode& node, const std::set<std::string>& localNames);
    void refuseBinary(const QZBinaryExprNode& node);
    void refuseUnary(const QZUnaryExprNode& node);
    void refuseIncDec(const QZNodePtr& operand, const char* op, const QZSourceLocation& location);
    void refuseCompoundAssign(const QZAssignExprNode& node);
    void refuseMemberAccess(const QZMemberAccessNode& node);
    // Built-in clones in the places that take their new object over join `taken`; one reached
    // in no such place, or one that would initialise a stack instance, is refused (CloneUses.cpp).
    void noteCloneUses(const QZASTNode& node, std::set<const QZASTNode*>& taken);
    // Why a for-in cannot walk objects of the class, or nothing (ForInEnumerables.cpp).
    std::optional<std::string> enumerableClassProblem(const std::string& className,
                                                      const std::string& collectionType) const;
    QZTypePtr enumMemberType(const QZEnumDeclNode& decl) const;
};
