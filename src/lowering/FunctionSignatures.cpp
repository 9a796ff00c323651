// Pre-declaration of free functions: each gets its IR function (with an empty entry block) and
// its module symbol before any body is lowered.
//
// The first declaration of a name fixes its signature; a later definition reuses it. A
// signature with a type that has no IR form makes nothing, silently: calls to such a function
// then find no callee and abandon their own function.
#include "lowering/IRLowering.h"

std::optional<uint64_t> QZIRLowering::preScanFunction(const QZFunctionDeclNode& decl) {
    const std::string& name = decl.symbolName();
    if (auto existing = symbolIdForName(name)) return existing;

    std::optional<QZIRType> returnType;
    if (decl.returnTypes().size() > 1) {
        auto layout = layoutForTupleReturnTypes(decl.returnTypes());
        if (!layout) return std::nullopt;
        returnType = QZIRType::aggWithLayout(layout);
        tupleReturnTypesByName[name] = decl.returnTypes();
    } else {
        returnType = irTypeForASTTypeQuiet(decl.returnTypes().empty() ? QZType::voidType() : decl.returnTypes()[0]);
        if (!returnType) return std::nullopt;
    }

    std::vector<QZIRType> paramTypes;
    paramTypes.reserve(decl.parameters().size() + 1);
    for (const auto& param : decl.parameters()) {
        auto type = irTypeForASTTypeQuiet(param->paramType());
        if (!type) return std::nullopt;
        paramTypes.push_back(*type);
    }
    paramTypes.push_back(QZIRType::memoryType());

    auto function = QZIRFunction::initWithName(name, *returnType, std::move(paramTypes), QZIRBlock::named("bb_entry"));
    auto symbol = QZIRSymbol::functionWithName(name, function);
    // A free function is always reached with the standard convention, whatever its placement.
    // Copied from a map made once: a copy takes the nodes as they are, without comparing keys.
    static const QZIRAttributes kPlain{{"cloaked", false}, {"banked", false}, {"variadic", false}};
    static const QZIRAttributes kVariadic{{"cloaked", false}, {"banked", false}, {"variadic", true}};
    symbol->attributes = decl.isVarArgs() ? kVariadic : kPlain;
    return addSymbol(symbol);
}
