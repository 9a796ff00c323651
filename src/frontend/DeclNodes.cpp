/*
 * Builds the declaration nodes and sends them to visitors. Constructors pass their kind and
 * location to QZASTNode and move the remaining arguments into place; what later stages work out
 * starts at a default until a setter fills it. acceptVisitor calls the one visitor method that
 * matches the node and does not descend into children, so walking them is left to the visitor. A
 * class also links to its superclass through a raw pointer paired with a life token.
 */
#include "frontend/DeclNodes.h"

#include "frontend/StmtNodes.h"

// The visitor is asked first, so one that does not provide the operation is passed over silently.
// The do/while makes the macro a single statement that takes a semicolon.
#define QZ_DISPATCH(op, method)                            \
    do {                                                   \
        if (visitor.providesOperation(QZVisitOp::op)) visitor.method(*this); \
    } while (0)

QZProgramNode::QZProgramNode(QZNodeList declarations, QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)), declarations_(std::move(declarations)) {}

void QZProgramNode::acceptVisitor(QZASTVisitor& visitor) { QZ_DISPATCH(Program, visitProgram); }

QZParamNode::QZParamNode(QZTypePtr type, QZSharedName name, QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)), paramType_(std::move(type)), paramName_(std::move(name)) {}

// The name is used twice: QZCallableDecl copies it as the first mangled name, and only then is it
// moved into funcName_. Bases are initialised before members, which guarantees that order.
QZFunctionDeclNode::QZFunctionDeclNode(std::string name, std::vector<QZTypePtr> returnTypes,
                                       QZParamList params, bool isVarArgs,
                                       QZNodeRef<QZBlockNode> body, QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)),
      QZCallableDecl(name, std::move(returnTypes), std::move(params), isVarArgs, std::move(body)),
      funcName_(std::move(name)) {}

void QZFunctionDeclNode::acceptVisitor(QZASTVisitor& visitor) {
    QZ_DISPATCH(FunctionDecl, visitFunctionDecl);
}

// As with functions, the mangled name starts as the written one, so symbolName() returns the
// written name until setMangledName() changes it.
QZMethodDeclNode::QZMethodDeclNode(std::string name, std::vector<QZTypePtr> returnTypes,
                                   QZParamList params, bool isStatic, bool isVarArgs,
                                   QZNodeRef<QZBlockNode> body, QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)),
      QZCallableDecl(name, std::move(returnTypes), std::move(params), isVarArgs, std::move(body)),
      methodName_(std::move(name)),
      isStatic_(isStatic) {}

void QZMethodDeclNode::acceptVisitor(QZASTVisitor& visitor) { QZ_DISPATCH(MethodDecl, visitMethodDecl); }

// Storage flags start false and constructor arguments absent. Until setLocalKey() is called,
// localKey() falls back to the name given here.
QZVariableDeclNode::QZVariableDeclNode(QZSharedName name, QZTypePtr type, QZNodePtr initialiser,
                                       QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)),
      varName_(std::move(name)),
      declaredType_(std::move(type)),
      initialiser_(std::move(initialiser)) {}

void QZVariableDeclNode::acceptVisitor(QZASTVisitor& visitor) {
    QZ_DISPATCH(VariableDecl, visitVariableDecl);
}

QZStructDeclNode::QZStructDeclNode(std::optional<std::string> name, QZVariableDeclList fields,
                                   QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)), structName_(std::move(name)), fields_(std::move(fields)) {}

void QZStructDeclNode::acceptVisitor(QZASTVisitor& visitor) { QZ_DISPATCH(StructDecl, visitStructDecl); }

QZTypedefNode::QZTypedefNode(std::string aliasName, QZTypePtr targetType,
                             QZNodeRef<QZStructDeclNode> structDecl, QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)),
      aliasName_(std::move(aliasName)),
      targetType_(std::move(targetType)),
      structDecl_(std::move(structDecl)) {}

void QZTypedefNode::acceptVisitor(QZASTVisitor& visitor) { QZ_DISPATCH(TypedefDecl, visitTypedefDecl); }

QZUseDeclNode::QZUseDeclNode(std::string className, QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)), className_(std::move(className)) {}

void QZUseDeclNode::acceptVisitor(QZASTVisitor& visitor) { QZ_DISPATCH(UseDecl, visitUseDecl); }

// The resolved value starts at 0 even when an explicit value is given, so a 0 read before
// setResolvedValue() says nothing about the member.
QZEnumMemberNode::QZEnumMemberNode(std::string name, std::optional<int64_t> explicitValue,
                                   QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)), memberName_(std::move(name)), explicitValue_(explicitValue) {}

QZEnumDeclNode::QZEnumDeclNode(std::string name, QZEnumMemberList members, QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)), enumName_(std::move(name)), members_(std::move(members)) {}

void QZEnumDeclNode::acceptVisitor(QZASTVisitor& visitor) { QZ_DISPATCH(EnumDecl, visitEnumDecl); }

// Only the parent's name is known here; parentClass() gives null until setParentClass() links the
// declaration.
QZClassDeclNode::QZClassDeclNode(std::string className, std::optional<std::string> parentName,
                                 std::vector<std::string> protocolNames, QZVariableDeclList ivars,
                                 QZMethodDeclList methods, QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)),
      className_(std::move(className)),
      parentName_(std::move(parentName)),
      protocolNames_(std::move(protocolNames)),
      ivars_(std::move(ivars)),
      methods_(std::move(methods)) {}

// Matches by identity, not by name, so overloads sharing the name stay. The erase invalidates
// iterators into methods(), and it may release the last reference to the method, so the caller's
// pointer may dangle afterwards.
void QZClassDeclNode::dropMethod(const QZMethodDeclNode* method) {
    std::erase_if(methods_, [&](const QZNodeRef<QZMethodDeclNode>& held) { return held.get() == method; });
}

// Stores the address together with a weak watch on the parent's token; parentClass() uses the
// address only while that token lives.
void QZClassDeclNode::setParentClass(const QZNodeRef<QZClassDeclNode>& parent) {
    parentClass_ = parent.get();
    if (!parent) {
        // An empty watch counts as expired, so parentClass() returns null.
        parentAlive_.reset();
        return;
    }
    // The token is made once and shared by all subclasses. Replacing it would expire the watches
    // of those linked earlier, though their parent still lives. Its char carries no meaning; only
    // its lifetime counts.
    if (!parent->aliveToken_) parent->aliveToken_ = std::make_shared<char>();
    parentAlive_ = parent->aliveToken_;
}

void QZClassDeclNode::acceptVisitor(QZASTVisitor& visitor) { QZ_DISPATCH(ClassDecl, visitClassDecl); }

QZProtocolDeclNode::QZProtocolDeclNode(std::string name, QZMethodDeclList methods,
                                       QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)), protocolName_(std::move(name)), methods_(std::move(methods)) {}
