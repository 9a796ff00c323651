// Global variables: one data symbol each, its initial bytes folded at compile time.
//
// An initialiser that does not fold is an error: leaving the global zero would build a program
// that quietly starts with the wrong value.
#include "common/Format.h"
#include "lowering/IRLowering.h"

void QZIRLowering::preScanGlobalVariable(const QZVariableDeclNode& decl) {
    const std::string& name = decl.varName();
    if (name.empty() || globalsByName.count(name) || symbolIdForName(name)) return;
    if (!decl.declaredType()) return;
    auto type = irTypeForASTTypeQuiet(typeSizedByInitialiser(decl.declaredType(), decl.initialiser()));
    if (!type) return;

    auto symbol = QZIRSymbol::dataGlobalWithName(name, *type, false, true, false);
    symbol->attributes = {{"banked", false}, {"cloaked", false}};
    if (decl.initialiser()) {
        FoldFailure failure = FoldFailure::NotConstant;
        if (auto bytes = tryFoldInitialiser(decl.initialiser(), decl.declaredType(), &failure)) {
            symbol->initialBytes = std::move(*bytes);
        } else if (diag) {
            const char* why = failure == FoldFailure::DivisionByZero ? "divides by zero" : "not constant-foldable";
            diag->emitError(QZFormat("lowering: global '%@' initialiser %@", name, why), decl.location());
        }
    }
    globalsByName[name] = addSymbol(symbol);
}
