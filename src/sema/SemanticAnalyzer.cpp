// Creation, the scope stack and the definition of symbols with redefinition reporting.
#include "sema/SemanticAnalyzer.h"

#include "common/Format.h"

// globalScope_ is declared before scopeStack_ in the class, so it is already built when the stack
// copies it as its bottom entry; swapping the two members would break that.
QZSemanticAnalyzer::QZSemanticAnalyzer(std::shared_ptr<QZTypeTable> typeTable,
                                       QZDiagnosticEngine& diagnostics)
    : typeTable_(std::move(typeTable)),
      diagnostics_(diagnostics),
      globalScope_(QZScope::scopeWithParent(nullptr)),
      scopeStack_{globalScope_} {}

void QZSemanticAnalyzer::analyzeNode(const QZNodePtr& node) {
    if (!node || node.get() == rangeEndAnalysed_) return;
    const auto* unary = node->nodeKind() == QZNodeKind::UnaryExpr ? &static_cast<const QZUnaryExprNode&>(*node) : nullptr;
    if (!unary || unary->op() != QZUnaryOp::AddressOf) {
        node->acceptVisitor(*this);
        return;
    }
    // The outer operand is saved because '&' can nest, as in '&a[f(&b)]': while the inner one is
    // walked the member points at b, and afterwards it must point at the outer operand again for
    // the rest of that walk.
    const QZASTNode* outer = addressedOperand_;
    addressedOperand_ = unary->operand().get();
    node->acceptVisitor(*this);
    addressedOperand_ = outer;
}

void QZSemanticAnalyzer::pushScope() {
    if (spareScopes_.empty()) {
        scopeStack_.push_back(QZScope::scopeWithParent(currentScope()));
        return;
    }
    QZScopePtr scope = std::move(spareScopes_.back());
    spareScopes_.pop_back();
    scope->reopenWithParent(currentScope());
    scopeStack_.push_back(std::move(scope));
}

void QZSemanticAnalyzer::popScope() {
    if (scopeStack_.size() <= 1) return;
    // A scope nobody else holds is emptied and kept for the next push.
    if (scopeStack_.back().use_count() == 1) {
        // Dropping the parent link lets the enclosing scope be reused in its turn: a spare still
        // linked to it would hold a second reference, and the count test above would fail when
        // that scope is popped.
        scopeStack_.back()->reopenWithParent(nullptr);
        spareScopes_.push_back(std::move(scopeStack_.back()));
    }
    // After the move this removes an empty pointer; a scope held elsewhere only loses the stack's
    // reference and keeps its contents.
    scopeStack_.pop_back();
    // The size is read after the pop: closing the third scope passes 2, the depth that remains
    // open.
    if (typeTable_) typeTable_->endBlocksDeeperThan(scopeStack_.size());
}

QZSymbolPtr QZSemanticAnalyzer::symbolNotHiddenByAType(const std::string& name) const {
    if (typeTable_ && typeTable_->isTypeOfAnOpenBlock(name)) return nullptr;
    return currentScope()->lookupSymbol(name);
}

QZSourceLocation QZSemanticAnalyzer::semaLocation() {
    return QZSourceLocation::locationWithFilename("<sema>", 0, 0);
}

void QZSemanticAnalyzer::defineSymbol(const QZSymbolPtr& symbol,
                                      const std::optional<QZSourceLocation>& location) {
    // Set before the definition is tried, so that an accepted symbol can later be pointed at as
    // the previous definition.
    symbol->setDefinedAt(location);
    // Every second definition of a name in one scope is refused here, functions included:
    // overload sets only arise where the driver defines functions straight into the scope.
    if (QZSymbolPtr earlier = currentScope()->defineUnlessHeld(symbol)) {
        reportRedefinition(symbol->symbolName(), location ? *location : semaLocation(), earlier->definedAt());
    }
}

void QZSemanticAnalyzer::reportRedefinition(const std::string& name, const QZSourceLocation& location,
                                            const std::optional<QZSourceLocation>& earlier) {
    diagnostics_.emitError(QZFormat("Redefinition of '%@'", name), location);
    if (earlier) diagnostics_.emitNote(QZFormat("Previous definition of '%@' was here", name), *earlier);
}

bool QZSemanticAnalyzer::sameSourcePosition(const QZSourceLocation& a, const QZSourceLocation& b) {
    return a.line() == b.line() && a.column() == b.column() && a.filename() == b.filename();
}
