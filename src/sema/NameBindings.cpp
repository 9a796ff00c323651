// Binding each use of a name to its declaration, by the scopes the walk keeps: the symbol a
// declaration defines carries the binding, and every identifier the walk resolves to that symbol
// takes it. Later stages key variables by the binding, never by the spelling.
//
// A local declaration also gets the key the lowering binds it under: its name, or for a later
// declaration of a name the function has already declared (a block's, a for header's, a for-in
// variable, a tuple-declared name), the name followed by ".N" for the N-th declaration. No name
// holds a '.', so no key is another's.
#include "sema/SemanticAnalyzer.h"

namespace {

// A parameter's own location, or its function's when it carries none.
const QZSourceLocation& parameterLocation(const QZParamNode& param, const QZASTNode& callable) {
    return param.location().line() != 0 ? param.location() : callable.location();
}

}  // namespace

void QZSemanticAnalyzer::defineParameters(const QZParamList& parameters, const QZASTNode& callable) {
    localDeclarationCounts_.clear();
    for (const auto& param : parameters) {
        validateWeakQualifierOnType(param->paramType(), parameterLocation(*param, callable), true);
        refuseEmptyParameter(*param, parameterLocation(*param, callable));
        auto symbol = QZSymbol::symbolWithName(param->paramName(), param->paramType());
        symbol->setStorageClass(QZStorageClass::Local);
        symbol->setBinding({QZNameKind::Local, param.get()});
        ++localDeclarationCounts_[param->paramName()];
        defineSymbol(symbol, parameterLocation(*param, callable));
    }
}

void QZSemanticAnalyzer::bindLocalDeclaration(QZVariableDeclNode& node, QZSymbol& symbol) {
    symbol.setBinding({QZNameKind::Local, &node});
    if (!currentFunction_ && !currentMethod_) return;
    const uint32_t count = ++localDeclarationCounts_[node.varName()];
    if (count > 1) node.setLocalKey(node.varName() + "." + std::to_string(count));
}

