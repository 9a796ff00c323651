// The visitors of the program, free functions, methods and use declarations; call-graph
// labels; and the bookkeeping of function addresses handed around as function pointers.
#include "common/Format.h"
#include "frontend/PointerType.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeCasts.h"

namespace {

// "Class.method", with "?" for a method seen outside any class.
std::string methodDisplayName(const QZClassDeclNode* cls, const QZMethodDeclNode& method) {
    return (cls ? cls->className() : std::string("?")) + "." + method.methodName();
}

}  // namespace

// Gives the key under which a function is filed in the variadic, cloaked and stack-use records.
// addressTakenFunctionLabelFromNode joins the same "_fn_" prefix by hand, so a change of form here
// must be made there too.
std::string QZSemanticAnalyzer::labelForFunction(const QZFunctionDeclNode& fn) {
    return "_fn_" + fn.symbolName();
}

// A class Box and a method whose symbol name is get give "_cls_Box_get".
std::string QZSemanticAnalyzer::methodLabel(const std::string& className, const QZMethodDeclNode& method) {
    // Built on every method visit and call: plain joining, not the message formatter.
    return "_cls_" + className + "_" + method.symbolName();
}

// Joins the same two names as methodLabel but with "$" and no prefix, as in "Box$get", so the two
// texts are not interchangeable as keys.
std::string QZSemanticAnalyzer::methodEntryText(const std::string& className,
                                                const QZMethodDeclNode& method) {
    return className + "$" + method.symbolName();
}

// The result depends on the class being visited at the time of the call. Outside a class, or in
// one with an empty name, the class part becomes "?", as in "_cls_?_get".
std::string QZSemanticAnalyzer::labelForMethod(const QZMethodDeclNode& method) const {
    const bool named = currentClassNode_ && !currentClassNode_->className().empty();
    return methodLabel(named ? currentClassNode_->className() : std::string("?"), method);
}

void QZSemanticAnalyzer::visitProgram(QZProgramNode& program) {
    for (const QZNodePtr& decl : program.declarations()) analyzeNode(decl);
}

void QZSemanticAnalyzer::visitFunctionDecl(QZFunctionDeclNode& fn) {
    // Leaving before any state is set means there is nothing to restore, and the function is not
    // recorded or classified a second time.
    if (foldedPrototypes_.count(&fn)) return;  // its twin is the function
    currentFunction_ = &fn;
    currentReturnTypes_ = fn.returnTypes();
    std::optional<std::string> outerLabel = currentFunctionLabel_;
    const std::string label = labelForFunction(fn);
    // Must be set before the body is analysed: rememberNamesOfEndingBlock files the names of each
    // ended block under this label, and files nothing when there is none.
    currentFunctionLabel_ = label;
    warnAnnotationsWithoutEffect(fn);

    pushScope();
    defineParameters(fn.parameters(), fn);
    if (fn.body()) {
        analyzeNode(fn.body());
        runEscapeAnalysisOnBody(fn.body());
        judgeCastsAwaitingProof(fn.body());
        refuseArmsBesideObjectLeftUnplaced();
        checkFallOffEnd(fn.funcName(), fn.returnTypes(), fn.body(), fn.location());
    }
    if (fn.placement() == QZFunctionPlacement::Cloaked) {
        checkCloakedDecl(fn.funcName(), fn.isVarArgs(), fn.body(), fn.location());
        cloakedDecls_.push_back({label, fn.funcName(), fn.location()});
    }
    if (fn.isVarArgs()) {
        variadicLabels_.insert(label);
        variadicDecls_.push_back({label, fn.funcName(), fn.location()});
    }
    // Runs for a declaration without a body as well, since the return type alone can decide: a
    // struct result of 8 bytes marks the label as stack-using, one of 4 bytes does not.
    classifyFunctionStackUse(fn, label);
    popScope();

    currentFunctionLabel_ = outerLabel;
    // The function and its return types are cleared, not restored like the label. checkReturnCount
    // takes their absence to mean that no function is open, and then checks nothing.
    currentFunction_ = nullptr;
    currentReturnTypes_ = std::nullopt;
}

void QZSemanticAnalyzer::visitMethodDecl(QZMethodDeclNode& method) {
    // Methods are visited inside a class visit: keep what was current and restore it.
    auto outerReturnTypes = currentReturnTypes_;
    QZMethodDeclNode* outerMethod = currentMethod_;
    std::optional<std::string> outerLabel = currentFunctionLabel_;

    currentMethod_ = &method;
    currentReturnTypes_ = method.returnTypes();
    // Needs currentClassNode_ to be the class that holds the method, which the enclosing class
    // visit provides.
    const std::string label = labelForMethod(method);
    currentFunctionLabel_ = label;
    const std::string displayName = methodDisplayName(currentClassNode_, method);

    pushScope();
    defineParameters(method.parameters(), method);
    // No symbol for "self": the identifier visitor types an unbound "self" as a pointer to the
    // current class.
    if (method.body()) {
        analyzeNode(method.body());
        runEscapeAnalysisOnBody(method.body());
        judgeCastsAwaitingProof(method.body());
        refuseArmsBesideObjectLeftUnplaced();
        checkFallOffEnd(displayName, method.returnTypes(), method.body(), method.location());
    }
    if (method.placement() == QZFunctionPlacement::Cloaked) {
        checkCloakedDecl(method.methodName(), method.isVarArgs(), method.body(), method.location());
        cloakedDecls_.push_back({label, displayName, method.location()});
    }
    if (method.isVarArgs()) {
        variadicLabels_.insert(label);
        variadicDecls_.push_back({label, displayName, method.location()});
    }
    classifyMethodStackUse(method, label);
    popScope();

    currentFunctionLabel_ = outerLabel;
    currentMethod_ = outerMethod;
    currentReturnTypes_ = outerReturnTypes;
}

// Searches the places where global symbols were defined, so a file is found only through a global
// symbol that carries a location. The match is by exact letter case.
bool QZSemanticAnalyzer::declaresFromLibraryFile(const std::string& name) const {
    // "#use Math" imports Math.qz, which may hold functions and no class of that name.
    const std::string file = name + ".qz";
    for (const QZSymbolPtr& symbol : globalScope_->allSymbols()) {
        if (!symbol->definedAt()) continue;
        const std::string& path = symbol->definedAt()->filename();
        // The path must be the file name itself or end in "/" plus it. For Math, "lib/Math.qz"
        // passes, while "lib/MyMath.qz" ends in the same 7 characters but has "y" before them and
        // fails. The size test comes first because the subtractions would wrap round on a shorter
        // path.
        if (path == file || (path.size() > file.size() && path.compare(path.size() - file.size(), file.size(), file) == 0 &&
                             path[path.size() - file.size() - 1] == '/')) {
            return true;
        }
    }
    return false;
}

void QZSemanticAnalyzer::visitUseDecl(QZUseDeclNode& use) {
    const std::string& name = use.className();
    if (name.empty()) return;
    if (!classNamed(name) && !declaresFromLibraryFile(name)) {
        // Otherwise the mistake shows only later, as calls of undeclared functions.
        diagnostics_.emitError(QZFormat("`use %@`: there is no class named '%@'", name, name), use.location());
        return;
    }
    // Repeated uses are accepted silently, and the list keeps each name once, in order of first
    // use.
    for (const std::string& used : usedClassNames_) {
        if (used == name) return;
    }
    usedClassNames_.push_back(name);
}

// Recognises only "&name" where the name is bound to a function; a cast, a call or a variable
// holding a pointer gives no label. The name is looked up from the current scope, so call this
// while the scope of the expression is still open.
std::optional<std::string> QZSemanticAnalyzer::addressTakenFunctionLabelFromNode(const QZNodePtr& node) const {
    auto unary = QZNodeCast<QZUnaryExprNode>(node);
    if (!unary || unary->op() != QZUnaryOp::AddressOf) return std::nullopt;
    auto ident = QZNodeCast<QZIdentifierNode>(unary->operand());
    if (!ident) return std::nullopt;
    const QZScope::Entry* entry = currentScope()->lookupEntry(ident->identName());
    if (!entry || !entry->first->isFunction()) return std::nullopt;
    // Of an overload set, the overload the analysis gave the name (the pointer's type chose it).
    QZSymbolPtr symbol = entry->first;
    // Relies on the identifier already having its resolved type. When no overload has that type,
    // the first symbol of the entry stays chosen.
    for (const QZSymbolPtr& overload : entry->symbols())
        if (overload->symbolType() == ident->resolvedType()) symbol = overload;
    return "_fn_" + (symbol->mangledName() ? *symbol->mangledName() : ident->identName());
}

// The second label is the function assumed to make the indirect call, not necessarily the one in
// which the address was taken. If either label is unknown, nothing is recorded.
void QZSemanticAnalyzer::recordIndirectCallTarget(const std::optional<std::string>& target,
                                                  const std::optional<std::string>& fromLabel) {
    if (!target || !fromLabel) return;
    indirectCallTargets_[*fromLabel].insert(*target);
    addressTakenCleanly_.insert(*target);
}

// A function that receives a function pointer is taken to be the one that calls it, so each
// recognised "&name" argument becomes a possible call target of the callee.
void QZSemanticAnalyzer::recordFnPointerArgs(const QZNodeList& arguments,
                                             const std::vector<QZTypePtr>* paramTypes,
                                             const std::optional<std::string>& calleeLabel) {
    if (!paramTypes || !calleeLabel) return;
    // Arguments and parameters are paired by position. With three arguments for two parameters, as
    // in a variadic call, the third is not looked at.
    const size_t count = std::min(arguments.size(), paramTypes->size());
    for (size_t i = 0; i < count; ++i) {
        // Has to come before the label is worked out below, because the label of an overloaded
        // name follows from the type chosen here.
        chooseOverloadForPointer((*paramTypes)[i], arguments[i]);
        auto pointer = QZTypeAs<QZPointerType>((*paramTypes)[i]);
        if (!pointer || !pointer->pointeeType() || pointer->pointeeType()->kind() != QZTypeKind::Function) {
            continue;
        }
        recordIndirectCallTarget(addressTakenFunctionLabelFromNode(arguments[i]), calleeLabel);
    }
}
