// Declarations met by the walk: variables (with "auto" inference, unboxing of the initialiser
// and the class-pointer check), struct fields declared "auto", typedefs, enums and classes
// (whose scope holds every inherited instance variable), and the `weak:` qualifier.
#include <functional>

#include "common/Format.h"
#include "frontend/ArrayType.h"
#include "frontend/PointerType.h"
#include "sema/AnalyzerClassRelations.h"
#include "sema/BuiltinClone.h"
#include "sema/ConversionRanks.h"
#include "sema/MethodCandidates.h"
#include "frontend/SpelledExpressions.h"
#include "sema/TypeCasts.h"

namespace {

bool isAutoOrAbsent(const QZTypePtr& type) { return !type || type->isAuto(); }

}  // namespace

void QZSemanticAnalyzer::visitVariableDecl(QZVariableDeclNode& node) {
    shapeArrayByInitialiser(node);
    validateWeakQualifierOnType(node.declaredType(), node.location(), true);
    if (node.isGlobal() && node.declaredType() && node.declaredType()->kind() == QZTypeKind::Class &&
        classNamed(node.declaredType()->displayName())) {
        const std::string& cls = node.declaredType()->displayName();
        diagnostics_.emitError(QZFormat("global '%@' holds a class instance by value, which a global cannot: declare "
                                        "'%@@ %@' and create it with `new %@(...)` in a function",
                                        node.varName(), cls, node.varName(), cls),
                               node.location());
    }
    refuseGlobalMadeByNew(node);
    if (node.isGlobal() && node.declaredType() && node.declaredType()->isVoid())
        diagnostics_.emitError(voidVariableMessage(QZFormat("variable '%@'", node.varName())), node.location());
    checkArrayFitsAddressSpace(node);
    const bool holdsSomething = checkArrayDeclaration(node);
    const bool typed = !isAutoOrAbsent(node.declaredType());
    if (currentFunction_ || currentMethod_) {
        warnLocalStorageIgnored(node);
        warnStackInstanceInitSkipped(node);
    }
    checkAutoHasInitialiser(node);
    if (node.initialiser()) {
        QZTypePtr outerExpected = expectedType_;
        if (typed) expectedType_ = node.declaredType();
        analyzeNode(node.initialiser());
        expectedType_ = outerExpected;
        if (typed) chooseOverloadForPointer(node.declaredType(), node.initialiser());

        if (currentFunctionLabel_ && QZIsFunctionPointer(node.declaredType())) {
            recordIndirectCallTarget(addressTakenFunctionLabelFromNode(node.initialiser()), currentFunctionLabel_);
        }
        if (typed && canUnboxRhsType(node.initialiser()->resolvedType(), node.declaredType())) {
            if (QZNodePtr unboxed = unboxRhs(node.initialiser(), node.declaredType())) node.setInitialiser(unboxed);
        }
        if (typed) {
            if (holdsSomething) {
                checkValueReceived(node.declaredType(), node.initialiser(), "initialiser", node.location());
            }
            if (QZNodePtr cast = pointerReceivedAs(node.initialiser(), node.declaredType())) node.setInitialiser(cast);
        } else {
            checkSingleValue(node.initialiser());
            QZTypePtr inferred = node.initialiser()->resolvedType();
            // A clone is a new heap object: the variable holds it through a pointer.
            if (inferred && QZIsBuiltinClone(node.initialiser())) inferred = QZPointerType::pointerToType(inferred);
            inferred = refuseAutoArrayCopy(node, inferred);
            node.setDeclaredType(inferred ? inferred : inferTypeFromLiteral(node.initialiser()));
            noteAutoFromWrittenNumber(node);
        }
    }
    const QZTypePtr type = node.declaredType() ? node.declaredType() : QZType::u8Type();
    if (node.isGlobal() && globalScope_->lookupLocalSymbol(node.varName()) && typed) {
        // The driver defined the typed globals before the walk.
        node.setResolvedType(type);
        return;
    }
    auto symbol = QZSymbol::symbolWithName(node.varName(), type);
    symbol->setStorageClass(node.isGlobal() ? QZStorageClass::Global : QZStorageClass::Local);
    if (node.isGlobal()) {
        symbol->setBinding({QZNameKind::Global, &node});
    } else {
        warnLocalHidingParameter(node);
        bindLocalDeclaration(node, *symbol);
    }
    defineSymbol(symbol, node.location());
    node.setResolvedType(type);
}

// `u8 f(u8 n) { u8 n = 5; ... }`: C refuses it; here the body's scope may hide the parameter, but
// the parameter's value can no longer be read, which is seldom what was meant.
void QZSemanticAnalyzer::warnLocalHidingParameter(const QZVariableDeclNode& node) {
    const QZScope::Entry* entry = currentScope()->lookupEntry(node.varName());
    if (!entry || !entry->first) return;
    const QZNameBinding& earlier = entry->first->binding();
    if (earlier.kind != QZNameKind::Local || !earlier.declaration ||
        earlier.declaration->nodeKind() != QZNodeKind::Param)
        return;
    diagnostics_.emitWarning(QZFormat("local '%@' hides the parameter '%@': the parameter's value cannot be read "
                                      "after this line; give the local another name",
                                      node.varName(), node.varName()),
                             node.location());
    diagnostics_.emitNote(QZFormat("the parameter '%@' is declared here", node.varName()),
                          earlier.declaration->location());
}

void QZSemanticAnalyzer::visitStructDecl(QZStructDeclNode& node) {
    checkStructFieldsUnique(node);
    // Field initialisers are not analysed: only a type fixed when the node was built counts.
    warnFieldInitialisersNotApplied(node.fields(), false);
    for (const auto& field : node.fields()) {
        checkArrayFitsAddressSpace(*field);
        const std::string owner = node.structName() ? QZFormat("struct '%@'", *node.structName()) : "a struct";
        refuseClassInstanceField(*field, owner);
        refuseEmptyField(*field, owner);
        if (!field->declaredType() || !field->declaredType()->isAuto() || !field->initialiser()) continue;
        const QZTypePtr& type = field->initialiser()->resolvedType();
        field->setDeclaredType(type ? type : QZType::u8Type());
    }
}

void QZSemanticAnalyzer::visitTypedefDecl(QZTypedefNode& node) {
    rememberRowTypedef(node);
    if (node.structDecl()) analyzeNode(node.structDecl());
    // A typedef in a body names its type again for the rest of its block, as it did while the
    // parser read it: `new`, a static call and a name standing as a value look the name up there
    // (popScope ends it).
    if (scopeStack_.size() > 1 && node.targetType())
        typeTable_->registerTypeInBlock(node.targetType(), node.aliasName(), scopeStack_.size());
}

void QZSemanticAnalyzer::visitEnumDecl(QZEnumDeclNode&) {
    // Enums and their members are defined by the driver before the walk.
}

void QZSemanticAnalyzer::visitClassDecl(QZClassDeclNode& node) {
    currentClassNode_ = &node;
    pushScope();
    std::vector<QZClassDeclNode*> ancestors;
    for (auto c = node.parentClass(); c; c = c->parentClass()) ancestors.push_back(c.get());
    auto ivarSymbol = [](const QZVariableDeclNode& ivar) {
        auto symbol = QZSymbol::symbolWithName(ivar.varName(),
                                               ivar.declaredType() ? ivar.declaredType() : QZType::u8Type());
        symbol->setStorageClass(QZStorageClass::Global);
        symbol->setBinding({QZNameKind::InstanceVariable, &ivar});
        return symbol;
    };
    // A name an ancestor repeats keeps its nearest meaning; the hierarchy pass has reported
    // every redeclared ivar, so none is reported again here.
    for (const QZClassDeclNode* ancestor : ancestors) {
        for (const auto& ivar : ancestor->ivars()) {
            if (!currentScope()->lookupLocalSymbol(ivar->varName())) currentScope()->defineSymbol(ivarSymbol(*ivar));
        }
    }
    for (const auto& ivar : node.ivars()) {
        const QZSourceLocation& where = ivar->location().line() != 0 ? ivar->location() : node.location();
        validateWeakQualifierOnType(ivar->declaredType() ? ivar->declaredType() : QZType::u8Type(), where, true);
        checkArrayFitsAddressSpace(*ivar);
        // Inherited symbols carry no location.
        QZSymbolPtr held = currentScope()->lookupLocalSymbol(ivar->varName());
        if (held && !held->definedAt()) continue;
        defineSymbol(ivarSymbol(*ivar), where);
    }
    warnFieldInitialisersNotApplied(node.ivars(), true);
    checkClassMemberRules(node);
    for (const auto& method : node.methods()) analyzeNode(method);
    popScope();
    currentClassNode_ = nullptr;
}

void QZSemanticAnalyzer::validateWeakQualifierOnType(const QZTypePtr& type, const QZSourceLocation& location,
                                                     bool allowBankedKey) {
    uint64_t slots = 1;
    QZTypePtr examined = type;
    if (auto array = QZTypeAs<QZArrayType>(type)) {
        slots = array->elementCount() == 0 ? 1 : array->elementCount();
        examined = array->elementType();
    }
    auto pointer = QZTypeAs<QZPointerType>(examined);
    if (!pointer || !pointer->isWeak()) return;
    if (!pointer->pointeeType() || pointer->pointeeType()->kind() != QZTypeKind::Class) {
        diagnostics_.emitError(QZFormat("`weak:` requires a class pointer, not `%@`", pointer->displayName()),
                               location);
        return;
    }
    if (!allowBankedKey && pointer->placement() == QZPointerPlacement::Banked) {
        diagnostics_.emitError(
            "`weak:` on banked:T@ is not yet supported in this position (class ivars on banked-heap targets); "
            "use a flat target or drop the `weak:` qualifier",
            location);
        return;
    }
    weakDeclCount_ += slots;
    if (!firstWeakDeclLoc_) firstWeakDeclLoc_ = location;
}

void QZSemanticAnalyzer::warnNewObjectIntoWeakPlace(const QZTypePtr& placeType, const QZNodePtr& value,
                                                    const QZSourceLocation& location) {
    auto pointer = QZTypeAs<QZPointerType>(placeType);
    if (!pointer || !pointer->isWeak()) return;
    // An arm of a conditional is stored as the value written alone would be.
    std::function<bool(const QZNodePtr&)> makesObject = [&](const QZNodePtr& node) {
        QZNodePtr source = node;
        while (auto cast = QZNodeCast<QZCastExprNode>(source)) source = cast->operand();
        if (auto choice = QZNodeCast<QZTernaryExprNode>(source)) {
            return makesObject(choice->thenExpr()) || makesObject(choice->elseExpr());
        }
        auto made = QZNodeCast<QZNewExprNode>(source);
        return (made && !made->countExpr()) || QZIsBuiltinClone(source);
    };
    if (!makesObject(value)) return;
    // A weak place takes no reference: the object dies at the end of the statement, and every
    // later read through the place reads freed memory.
    diagnostics_.emitWarning("nothing keeps the new object alive: a weak place holds no reference, so the object "
                             "is freed at the end of this statement; keep it in a strong place first",
                             location);
}

void QZSemanticAnalyzer::checkClassPointerAssign(const QZTypePtr& lhsType, const QZTypePtr& rhsType,
                                                 const QZNodePtr& rhsNode, const std::string& site,
                                                 const QZSourceLocation& location) {
    if (reportFunctionSignatureMismatch(lhsType, rhsType, rhsNode, site, location)) return;
    if (checkConditionalArmsInto(lhsType, rhsNode, site)) return;
    auto lhs = QZTypeAs<QZPointerType>(lhsType);
    // The built-in clone is typed as its receiver's class, and gives a new object of it: it goes
    // where a pointer to that class would go, and nowhere else.
    auto rhs = QZIsBuiltinClone(rhsNode) ? QZPointerType::pointerToType(rhsType) : QZTypeAs<QZPointerType>(rhsType);
    if (!lhs || !rhs || !lhs->pointeeType() || !rhs->pointeeType() ||
        lhs->pointeeType()->kind() != QZTypeKind::Class || rhs->pointeeType()->kind() != QZTypeKind::Class) {
        return;
    }
    const std::string& target = lhs->pointeeType()->displayName();
    const std::string& source = rhs->pointeeType()->displayName();
    if (auto protocol = QZProtocolConstraintOf(lhs->pointeeType())) {
        // A value already typed by the protocol conforms to it.
        if (QZProtocolConstraintOf(rhs->pointeeType()) == protocol) return;
        auto cls = classNamed(source);
        if (!cls || !conformsToProtocol(cls.get(), *protocol)) {
            diagnostics_.emitError(
                QZFormat("%@: '%@' does not conform to protocol '%@'", site, source, *protocol), location);
        }
        return;
    }
    if (source == target) return;
    if (QZProtocolConstraintOf(rhs->pointeeType()) && target == QZRootClassName) return;
    auto sourceClass = classNamed(source), targetClass = classNamed(target);
    if (sourceClass && targetClass && inheritsFromOrEquals(sourceClass.get(), targetClass.get())) return;
    auto literal = QZNodeCast<QZLiteralIntNode>(rhsNode);
    if (literal && literal->intValue() == 0) return;
    diagnostics_.emitError(QZFormat("%@: '%@' is not a subclass of '%@'", site, source, target), location);
}

// `auto total = 0;` is a u8, which a sum of u16 values then wraps: the type a written number
// gives is its value's, not the one its writer counts up to.
void QZSemanticAnalyzer::noteAutoFromWrittenNumber(const QZVariableDeclNode& node) {
    auto literal = QZNodeCast<QZLiteralIntNode>(node.initialiser());
    if (!literal || !node.declaredType()) return;
    diagnostics_.emitNote(QZFormat("'%@' is a %@, the type of the number %ld: write the type it is to hold "
                                   "instead of 'auto'",
                                   node.varName(), node.declaredType()->displayName(), literal->intValue()),
                          node.location());
}

namespace {

// The first `new` in a global's initialiser, and the place of the initialiser it stands in: the
// whole initialiser, or the entry of its list (and of a list inside that).
struct MadeByNew {
    const QZNewExprNode* made = nullptr;
    QZNodePtr value;          // what the place takes: the `new` itself, or the expression around it
    std::string placeSuffix;  // "[1]", "[0][2]", or "" for the global itself
};

bool holdsNew(const QZNodePtr& node) {
    if (!node) return false;
    if (QZNodeIs<QZNewExprNode>(node)) return true;
    if (auto cast = QZNodeCast<QZCastExprNode>(node)) return holdsNew(cast->operand());
    if (auto ternary = QZNodeCast<QZTernaryExprNode>(node))
        return holdsNew(ternary->condition()) || holdsNew(ternary->thenExpr()) || holdsNew(ternary->elseExpr());
    if (auto binary = QZNodeCast<QZBinaryExprNode>(node)) return holdsNew(binary->left()) || holdsNew(binary->right());
    if (auto unary = QZNodeCast<QZUnaryExprNode>(node)) return holdsNew(unary->operand());
    return false;
}

const QZNewExprNode* firstNewIn(const QZNodePtr& node) {
    if (!node) return nullptr;
    if (auto made = QZNodeCast<QZNewExprNode>(node)) return made.get();
    if (auto cast = QZNodeCast<QZCastExprNode>(node)) return firstNewIn(cast->operand());
    if (auto ternary = QZNodeCast<QZTernaryExprNode>(node)) {
        for (const QZNodePtr& part : {ternary->condition(), ternary->thenExpr(), ternary->elseExpr()})
            if (auto made = firstNewIn(part)) return made;
        return nullptr;
    }
    if (auto binary = QZNodeCast<QZBinaryExprNode>(node)) {
        if (auto made = firstNewIn(binary->left())) return made;
        return firstNewIn(binary->right());
    }
    if (auto unary = QZNodeCast<QZUnaryExprNode>(node)) return firstNewIn(unary->operand());
    return nullptr;
}

std::optional<MadeByNew> findMadeByNew(const QZNodePtr& init, const std::string& suffix = "") {
    if (auto list = QZNodeCast<QZBlockNode>(init)) {
        for (size_t k = 0; k < list->statements().size(); ++k)
            if (auto found = findMadeByNew(list->statements()[k], suffix + "[" + std::to_string(k) + "]"))
                return found;
        return std::nullopt;
    }
    if (!holdsNew(init)) return std::nullopt;
    return MadeByNew{firstNewIn(init), init, suffix};
}

// `T name;`, with an array's counts after the name as it is declared.
std::string declarationOf(const QZTypePtr& type, const std::string& name) {
    std::string counts;
    QZTypePtr element = type;
    while (auto array = std::dynamic_pointer_cast<QZArrayType>(element)) {
        counts += "[" + std::to_string(array->elementCount()) + "]";
        element = array->elementType();
    }
    return element->displayName() + " " + name + counts + ";";
}

}  // namespace

// `Counter@ hits = new Counter();` at the top level, as Java initialises a static field: a
// global's first value is in the program's image, and 'new' makes its object as the program runs.
// The message gives the declaration without its initialiser and the statement that sets the
// place holding the `new` in main.
void QZSemanticAnalyzer::refuseGlobalMadeByNew(QZVariableDeclNode& node) {
    if (!node.isGlobal() || !node.declaredType()) return;
    const std::optional<MadeByNew> found = findMadeByNew(node.initialiser());
    if (!found || !found->made) return;
    const std::string place = node.varName() + found->placeSuffix;
    const std::optional<std::string> value = QZSpelled(found->value);
    const std::string what = value ? *value
                             : found->made->className() ? QZFormat("new %@(...)", *found->made->className())
                                                        : std::string("new ...");
    diagnostics_.emitError(QZFormat("global '%@' takes its first value before the program runs, and 'new' makes its "
                                    "object as it runs: declare '%@' and create it in main, '%@ = %@;'",
                                    node.varName(), declarationOf(node.declaredType(), node.varName()), place, what),
                           found->made->location());
    // Said once: the declaration is met again by the walk after the global pass.
    node.setInitialiser(nullptr);
}
