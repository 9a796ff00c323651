// Local variable declarations held in SSA form: the name is bound in `locals` to its initial
// value. A strong class-pointer local joins the innermost reference-counting scope, which
// releases it when the scope ends.
//
// Frame-resident locals and byte-list initialisers live in the frame and are lowered with the
// frame layout; until then such a declaration abandons its function.
#include "lowering/IRLowering.h"

void QZIRLowering::lowerVarDecl(QZVariableDeclNode& decl) {
    const std::string& name = decl.varName();
    const QZTypePtr& type = decl.declaredType();
    const QZNodePtr& init = decl.initialiser();
    bool strong = astTypeIsClassPointer(type);
    auto joinScope = [&] {
        strongLocals.insert(name);
        if (arcScopeStack.empty()) pushArcScope();
        arcScopeStack.back().push_back(name);
    };

    if (pinnedLocals.count(name) || (init && init->nodeKind() == QZNodeKind::Block)) {
        softFailLoweringAt(decl.location(), "lowering: frame-resident local '" + name + "' is not supported");
        return;
    }

    if (!init) {
        auto irType = irTypeForASTType(type, decl.location());
        if (!irType) return;
        locals[name] = emitZeroOfType(*irType);
        if (strong) joinScope();
        return;
    }

    auto startBlock = currentBlock;
    auto value = lowerExpression(init);
    if (!value) return;
    if (type) value = coerceValue(value, init->resolvedType(), type, decl.location());
    if (strong) {
        takeReferenceForStrongStore(value, init);
        joinScope();
    }
    consumeOwnedTemp(value);
    locals[name] = value;
    flushOwnedTempsFrom(startBlock);
}
