/*
 * Builds module symbols, with one factory per symbol kind. Each factory has makeSymbol create the
 * object with its kind and name, then sets the fields that belong to that kind and leaves the
 * others at the struct's defaults. None of them adds the symbol to a module or checks its
 * arguments. Parts such as a function body, clobber set or layout are held by shared pointer, not
 * copied.
 */
#include "ir/IRSymbol.h"

#include "ir/IRFunction.h"

namespace {
// Attributes start empty, so a new symbol reads as neither cloaked nor banked until someone sets
// them.
std::shared_ptr<QZIRSymbol> makeSymbol(QZIRSymbolKind kind, const std::string& name) {
    auto s = QZIRMakeShared<QZIRSymbol>();
    s->kind = kind;
    s->name = name;
    return s;
}
}  // namespace

// A null function gives a symbol that is only declared.
std::shared_ptr<QZIRSymbol> QZIRSymbol::functionWithName(const std::string& name,
                                                         std::shared_ptr<QZIRFunction> function,
                                                         std::optional<QZIRType> type) {
    auto s = makeSymbol(QZIRSymbolKind::Function, name);
    s->function = std::move(function);
    s->functionType = std::move(type);
    return s;
}

std::shared_ptr<QZIRSymbol> QZIRSymbol::dataGlobalWithName(const std::string& name, std::optional<QZIRType> type,
                                                           bool isVolatile, bool escapes, bool taskLocal) {
    // No initial contents are set here, so the global counts as zero-filled unless they are added
    // afterwards.
    auto s = makeSymbol(QZIRSymbolKind::DataGlobal, name);
    s->globalType = std::move(type);
    s->volatileAccess = isVolatile;
    s->escapes = escapes;
    s->taskLocal = taskLocal;
    return s;
}

std::shared_ptr<QZIRSymbol> QZIRSymbol::runtimeHelperWithName(const std::string& name,
                                                              std::shared_ptr<QZIRClobberSet> clobberSet,
                                                              bool mayAlloc, bool mayThrow) {
    auto s = makeSymbol(QZIRSymbolKind::Runtime, name);
    s->clobberSet = std::move(clobberSet);
    s->mayAlloc = mayAlloc;
    s->mayThrow = mayThrow;
    return s;
}

std::shared_ptr<QZIRSymbol> QZIRSymbol::zpEquateWithName(const std::string& name, uint16_t address) {
    auto s = makeSymbol(QZIRSymbolKind::ZPEquate, name);
    s->address = address;
    return s;
}

std::shared_ptr<QZIRSymbol> QZIRSymbol::stringLitWithName(const std::string& name,
                                                          std::shared_ptr<std::vector<uint8_t>> bytes) {
    auto s = makeSymbol(QZIRSymbolKind::StringLit, name);
    s->stringBytes = std::move(bytes);
    return s;
}

std::shared_ptr<QZIRSymbol> QZIRSymbol::vTableWithName(const std::string& name,
                                                       std::shared_ptr<const QZIRLayout> layout) {
    // vtableEntryNames stays empty here; the layout alone does not name the functions in the
    // slots.
    auto s = makeSymbol(QZIRSymbolKind::VTable, name);
    s->vtableLayout = std::move(layout);
    return s;
}
