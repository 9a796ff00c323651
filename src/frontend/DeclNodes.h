// Declaration nodes: the program, functions and their parameters, variables, structs,
// typedefs, enums with their members, classes, methods, protocols and use declarations.
//
// Fields the parser sets right after construction (annotations, flags, enum values) and the
// fields the semantic analysis fills later have setters; the rest is fixed at construction.
// Lists and strings given to a constructor are copied, nodes and types are shared.
#pragma once

#include <map>

#include "frontend/ASTNode.h"
#include "frontend/SharedName.h"

class QZBlockNode;

// Where a function's or method's code lives (not the numbering of pointer placements).
enum class QZFunctionPlacement : int64_t { None = 0, Banked = 1, Shadow = 2, Main = 3, Cloaked = 4 };

// The stack-convention annotation of a function.
enum class QZStackConvention : int64_t { Default = 0, HwStack = 1, QzcStack = 2 };

class QZProgramNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::Program;
    ~QZProgramNode() { releaseChildren(declarations_); }
    QZProgramNode(QZNodeList declarations, QZSourceLocation location);

    const QZNodeList& declarations() const { return declarations_; }
    void acceptVisitor(QZASTVisitor& visitor);

private:
    QZNodeList declarations_;
};

class QZParamNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::Param;
    QZParamNode(QZTypePtr type, QZSharedName name, QZSourceLocation location);

    const QZTypePtr& paramType() const { return paramType_; }
    const std::string& paramName() const { return paramName_.str(); }

private:
    QZTypePtr paramType_;
    QZSharedName paramName_;
};

using QZParamList = std::vector<QZNodeRef<QZParamNode>>;

// What functions and methods share: the signature, the body, the symbol name and the
// annotations that both carry.
class QZCallableDecl {
public:
    // The symbol name: the analysis keeps a mangled name only for overloaded names, so readers
    // ask for "mangled name, else written name".
    const std::optional<std::string>& mangledName() const { return mangledName_; }
    void setMangledName(std::optional<std::string> name) { mangledName_ = std::move(name); }

    const std::vector<QZTypePtr>& returnTypes() const { return returnTypes_; }
    void setReturnTypes(std::vector<QZTypePtr> types) { returnTypes_ = std::move(types); }
    const QZParamList& parameters() const { return parameters_; }
    void setParameters(QZParamList params) { parameters_ = std::move(params); }
    bool isVarArgs() const { return isVarArgs_; }
    const QZNodeRef<QZBlockNode>& body() const { return body_; }

    int64_t varargsSlot() const { return varargsSlot_; }
    void setVarargsSlot(int64_t slot) { varargsSlot_ = slot; }
    bool needsOS() const { return needsOS_; }
    void setNeedsOS(bool v) { needsOS_ = v; }
    QZFunctionPlacement placement() const { return placement_; }
    void setPlacement(QZFunctionPlacement p) { placement_ = p; }
    const std::optional<std::string>& cloakedRegionId() const { return cloakedRegionId_; }
    void setCloakedRegionId(std::optional<std::string> id) { cloakedRegionId_ = std::move(id); }

protected:
    QZCallableDecl(const std::string& name, std::vector<QZTypePtr> returnTypes, QZParamList params,
                   bool isVarArgs, QZNodeRef<QZBlockNode> body)
        : mangledName_(name),
          returnTypes_(std::move(returnTypes)),
          parameters_(std::move(params)),
          isVarArgs_(isVarArgs),
          body_(std::move(body)) {}

    // The nodes it holds, which the node class built on it hands to releaseChildren.
    QZParamList& heldParameters() { return parameters_; }
    QZNodeRef<QZBlockNode>& heldBody() { return body_; }

private:
    std::optional<std::string> mangledName_;
    std::vector<QZTypePtr> returnTypes_;
    QZParamList parameters_;
    bool isVarArgs_;
    QZNodeRef<QZBlockNode> body_;
    int64_t varargsSlot_ = -1;
    bool needsOS_ = false;
    QZFunctionPlacement placement_ = QZFunctionPlacement::None;
    std::optional<std::string> cloakedRegionId_;
};

class QZFunctionDeclNode : public QZASTNode, public QZCallableDecl {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::FunctionDecl;
    ~QZFunctionDeclNode() { releaseChildren(heldParameters(), heldBody()); }
    QZFunctionDeclNode(std::string name, std::vector<QZTypePtr> returnTypes, QZParamList params,
                       bool isVarArgs, QZNodeRef<QZBlockNode> body, QZSourceLocation location);

    const std::string& funcName() const { return funcName_; }
    // The mangled name when the analysis kept one, else the written name.
    const std::string& symbolName() const { return mangledName() ? *mangledName() : funcName_; }

    QZStackConvention stackConvention() const { return stackConvention_; }
    void setStackConvention(QZStackConvention c) { stackConvention_ = c; }
    bool isNaked() const { return isNaked_; }
    void setIsNaked(bool v) { isNaked_ = v; }
    bool isIrq() const { return isIrq_; }
    void setIsIrq(bool v) { isIrq_ = v; }
    bool isVbi() const { return isVbi_; }
    void setIsVbi(bool v) { isVbi_ = v; }

    void acceptVisitor(QZASTVisitor& visitor);

private:
    std::string funcName_;
    QZStackConvention stackConvention_ = QZStackConvention::Default;
    bool isNaked_ = false;
    bool isIrq_ = false;
    bool isVbi_ = false;
};

class QZMethodDeclNode : public QZASTNode, public QZCallableDecl {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::MethodDecl;
    ~QZMethodDeclNode() { releaseChildren(heldParameters(), heldBody()); }
    QZMethodDeclNode(std::string name, std::vector<QZTypePtr> returnTypes, QZParamList params,
                     bool isStatic, bool isVarArgs, QZNodeRef<QZBlockNode> body,
                     QZSourceLocation location);

    const std::string& methodName() const { return methodName_; }
    const std::string& symbolName() const { return mangledName() ? *mangledName() : methodName_; }
    bool isStatic() const { return isStatic_; }

    bool hasHeapReceiver() const { return hasHeapReceiver_; }
    void setHasHeapReceiver(bool v) { hasHeapReceiver_ = v; }
    bool hasNonHeapReceiver() const { return hasNonHeapReceiver_; }
    void setHasNonHeapReceiver(bool v) { hasNonHeapReceiver_ = v; }
    bool autoSuperInit() const { return autoSuperInit_; }
    void setAutoSuperInit(bool v) { autoSuperInit_ = v; }
    bool autoSuperDealloc() const { return autoSuperDealloc_; }
    void setAutoSuperDealloc(bool v) { autoSuperDealloc_ = v; }
    // A token that dies with the method, for the links that do not own it (QZMethodLink).
    std::weak_ptr<const void> lifeWatch() {
        if (!aliveToken_) aliveToken_ = std::make_shared<char>();
        return aliveToken_;
    }

    void acceptVisitor(QZASTVisitor& visitor);

private:
    std::shared_ptr<const void> aliveToken_;
    std::string methodName_;
    bool isStatic_;
    bool hasHeapReceiver_ = false;
    bool hasNonHeapReceiver_ = false;
    bool autoSuperInit_ = false;
    bool autoSuperDealloc_ = false;
};

class QZVariableDeclNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::VariableDecl;
    ~QZVariableDeclNode() { releaseChildren(initialiser_, constructorArgs_); }
    QZVariableDeclNode(QZSharedName name, QZTypePtr type, QZNodePtr initialiser,
                       QZSourceLocation location);

    const std::string& varName() const { return varName_.str(); }
    // The key every later stage binds a local under: its name, or for a later declaration of a
    // name the function already declared, the name with a number the analysis gave it, so that
    // each declaration is a variable of its own.
    const std::string& localKey() const {
        const std::string& key = renamed_.get().localKey;
        return key.empty() ? varName_.str() : key;
    }
    void setLocalKey(std::string key) { renamed_.put(&Renamed::localKey, std::move(key)); }
    const QZTypePtr& declaredType() const { return declaredType_; }
    void setDeclaredType(QZTypePtr type) { declaredType_ = std::move(type); }
    const QZNodePtr& initialiser() const { return initialiser_; }
    void setInitialiser(QZNodePtr init) { initialiser_ = std::move(init); }
    // Arguments written in parentheses after the name; absent when none were written.
    const std::optional<QZNodeList>& constructorArgs() const { return constructorArgs_; }
    void setConstructorArgs(std::optional<QZNodeList> args) { constructorArgs_ = std::move(args); }
    bool isGlobal() const { return isGlobal_; }
    void setIsGlobal(bool v) { isGlobal_ = v; }
    bool isStatic() const { return isStatic_; }
    void setIsStatic(bool v) { isStatic_ = v; }
    bool isRegister() const { return isRegister_; }
    void setIsRegister(bool v) { isRegister_ = v; }
    bool isVolatile() const { return isVolatile_; }
    void setIsVolatile(bool v) { isVolatile_ = v; }

    void acceptVisitor(QZASTVisitor& visitor);

private:
    bool isGlobal_ = false;
    bool isStatic_ = false;
    bool isRegister_ = false;
    bool isVolatile_ = false;
    QZSharedName varName_;
    // Few declarations get a key of their own: it is kept apart (empty: none).
    struct Renamed {
        std::string localKey;
    };
    QZRareFields<Renamed> renamed_;
    QZTypePtr declaredType_;
    QZNodePtr initialiser_;
    std::optional<QZNodeList> constructorArgs_;
};

using QZVariableDeclList = std::vector<QZNodeRef<QZVariableDeclNode>>;

class QZStructDeclNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::StructDecl;
    ~QZStructDeclNode() { releaseChildren(fields_); }
    QZStructDeclNode(std::optional<std::string> name, QZVariableDeclList fields,
                     QZSourceLocation location);

    // Absent for an anonymous struct declared inside a typedef.
    const std::optional<std::string>& structName() const { return structName_; }
    const QZVariableDeclList& fields() const { return fields_; }

    void acceptVisitor(QZASTVisitor& visitor);

private:
    std::optional<std::string> structName_;
    QZVariableDeclList fields_;
};

class QZTypedefNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::Typedef;
    ~QZTypedefNode() { releaseChildren(structDecl_); }
    QZTypedefNode(std::string aliasName, QZTypePtr targetType,
                  QZNodeRef<QZStructDeclNode> structDecl, QZSourceLocation location);

    const std::string& aliasName() const { return aliasName_; }
    const QZTypePtr& targetType() const { return targetType_; }
    void setTargetType(QZTypePtr type) { targetType_ = std::move(type); }
    const QZNodeRef<QZStructDeclNode>& structDecl() const { return structDecl_; }

    void acceptVisitor(QZASTVisitor& visitor);

private:
    std::string aliasName_;
    QZTypePtr targetType_;
    QZNodeRef<QZStructDeclNode> structDecl_;
};

class QZUseDeclNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::UseDecl;
    QZUseDeclNode(std::string className, QZSourceLocation location);

    const std::string& className() const { return className_; }

    void acceptVisitor(QZASTVisitor& visitor);

private:
    std::string className_;
};

class QZEnumMemberNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::EnumMember;
    QZEnumMemberNode(std::string name, std::optional<int64_t> explicitValue,
                     QZSourceLocation location);

    const std::string& memberName() const { return memberName_; }
    const std::optional<int64_t>& explicitValue() const { return explicitValue_; }
    int64_t resolvedValue() const { return resolvedValue_; }
    void setResolvedValue(int64_t v) { resolvedValue_ = v; }

private:
    std::string memberName_;
    std::optional<int64_t> explicitValue_;
    int64_t resolvedValue_ = 0;
};

using QZEnumMemberList = std::vector<QZNodeRef<QZEnumMemberNode>>;

class QZEnumDeclNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::EnumDecl;
    ~QZEnumDeclNode() { releaseChildren(members_); }
    QZEnumDeclNode(std::string name, QZEnumMemberList members, QZSourceLocation location);

    const std::string& enumName() const { return enumName_; }
    const QZEnumMemberList& members() const { return members_; }

    void acceptVisitor(QZASTVisitor& visitor);

private:
    std::string enumName_;
    QZEnumMemberList members_;
};

using QZMethodDeclList = std::vector<QZNodeRef<QZMethodDeclNode>>;

class QZClassDeclNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::ClassDecl;
    ~QZClassDeclNode() { releaseChildren(ivars_, methods_); }
    QZClassDeclNode(std::string className, std::optional<std::string> parentName,
                    std::vector<std::string> protocolNames, QZVariableDeclList ivars,
                    QZMethodDeclList methods, QZSourceLocation location);

    const std::string& className() const { return className_; }
    const std::optional<std::string>& parentName() const { return parentName_; }
    // The analysis names a parent written through a typedef by the class's own name.
    void setParentName(std::string name) { parentName_ = std::move(name); }
    const std::vector<std::string>& protocolNames() const { return protocolNames_; }
    const QZVariableDeclList& ivars() const { return ivars_; }
    const QZMethodDeclList& methods() const { return methods_; }
    // Takes out a prototype the analysis folded into its definition, so that every later reader
    // sees one method.
    void dropMethod(const QZMethodDeclNode* method);

    // The resolved superclass; a non-owning link that never keeps a declaration alive (null
    // once the superclass is gone). Unlike references, the link is read, and a superclass let
    // go, on the one thread that analyses the tree.
    QZNodeRef<QZClassDeclNode> parentClass() const {
        return parentAlive_.expired() ? nullptr : QZNodeRef<QZClassDeclNode>(parentClass_);
    }
    void setParentClass(const QZNodeRef<QZClassDeclNode>& parent);

    bool usedByNew() const { return usedByNew_; }
    void setUsedByNew(bool v) { usedByNew_ = v; }
    // One symbol per virtual slot in slot order ("" for an empty slot), and where each virtual
    // method sits; absent until the virtual table has been computed, which tells a class that
    // was never laid out from one whose table is empty.
    const std::optional<std::vector<std::string>>& vtableSlotSymbols() const { return vtableSlotSymbols_; }
    void setVtableSlotSymbols(std::optional<std::vector<std::string>> s) { vtableSlotSymbols_ = std::move(s); }
    const std::optional<std::map<std::string, int64_t>>& vtableMethodSlots() const { return vtableMethodSlots_; }
    void setVtableMethodSlots(std::optional<std::map<std::string, int64_t>> s) {
        vtableMethodSlots_ = std::move(s);
    }

    void acceptVisitor(QZASTVisitor& visitor);

private:
    std::string className_;
    std::optional<std::string> parentName_;
    std::vector<std::string> protocolNames_;
    QZVariableDeclList ivars_;
    QZMethodDeclList methods_;
    // The link and a watch on the superclass's life: a class made someone's superclass gets a
    // token that dies with it.
    QZClassDeclNode* parentClass_ = nullptr;
    std::weak_ptr<const void> parentAlive_;
    std::shared_ptr<const void> aliveToken_;
    bool usedByNew_ = false;
    std::optional<std::vector<std::string>> vtableSlotSymbols_;
    std::optional<std::map<std::string, int64_t>> vtableMethodSlots_;
};

class QZProtocolDeclNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::ProtocolDecl;
    ~QZProtocolDeclNode() { releaseChildren(methods_); }
    QZProtocolDeclNode(std::string name, QZMethodDeclList methods, QZSourceLocation location);

    const std::string& protocolName() const { return protocolName_; }
    const QZMethodDeclList& methods() const { return methods_; }
    // Protocol declarations dispatch nothing, whatever the visitor provides.

private:
    std::string protocolName_;
    QZMethodDeclList methods_;
};
