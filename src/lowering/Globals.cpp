// Global variables: one data symbol each, its initial bytes folded at compile time.
//
// An initialiser that does not fold is an error: leaving the global zero would build a program
// that quietly starts with the wrong value. A string literal is a constant address: a pointer
// global (or a table of them) set to literals starts pointing at the literals' bytes.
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
        if (auto addresses = foldAddressTable(decl.initialiser(), decl.declaredType())) {
            symbol->initialAddressNames = std::move(*addresses);
        } else if (auto bytes = tryFoldInitialiser(decl.initialiser(), decl.declaredType(), &failure)) {
            symbol->initialBytes = std::move(*bytes);
        } else if (diag) {
            const char* why = failure == FoldFailure::DivisionByZero ? "divides by zero" : "not constant-foldable";
            diag->emitError(QZFormat("lowering: global '%@' initialiser %@", name, why), decl.location());
        }
    }
    globalsByName[name] = addSymbol(symbol);
}

std::optional<std::vector<std::string>> QZIRLowering::foldAddressTable(const QZNodePtr& init, const QZTypePtr& type) {
    auto array = std::dynamic_pointer_cast<QZArrayType>(type);
    const QZTypePtr& pointer = array ? array->elementType() : type;
    if (!pointer || pointer->kind() != QZTypeKind::Pointer) return std::nullopt;
    QZNodeList single{init};
    auto list = QZNodeCast<QZBlockNode>(init);
    if (array != nullptr && !list) return std::nullopt;
    const QZNodeList& entries = list ? list->statements() : single;
    std::vector<std::string> names;
    bool someLiteral = false;
    for (const auto& entry : entries) {
        int64_t value = 0;
        if (auto literal = QZNodeCast<QZLiteralStringNode>(entry)) {
            names.push_back(symbolAt(internStringLiteral(literal->stringValue()))->name);
            someLiteral = true;
        } else if (tryFoldInitialiserInt(entry, &value, &enumMemberValues, nullptr) && value == 0) {
            names.emplace_back();
        } else {
            return std::nullopt;
        }
    }
    // A table of nulls alone stays with the integer folder.
    if (!someLiteral) return std::nullopt;
    return names;
}
