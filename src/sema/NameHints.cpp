// Names a C or Java programmer reaches for that mean something else here: a library class used
// without the line that joins it in, and a function given the name of a global variable or an
// enum member. Each gets the message of its kind and then what to write.
#include <array>
#include <string_view>

#include "common/Format.h"
#include "sema/SemanticAnalyzer.h"

namespace {

// The classes of the library that `#use NAME` joins in (support/generic/lib).
constexpr std::array<std::string_view, 3> kLibraryClasses = {"Math", "Stdio", "System"};

}  // namespace

void QZSemanticAnalyzer::noteLibraryClassWithoutUse(const std::string& name, const QZSourceLocation& location) {
    for (std::string_view library : kLibraryClasses) {
        if (library != name) continue;
        diagnostics_.emitNote(QZFormat("'%@' is a library class: write '#use %@' at the top of the file", name, name),
                              location);
        return;
    }
}

bool QZSemanticAnalyzer::reportFunctionNamedAsGlobal(const std::string& name, const QZSourceLocation& location) {
    QZSymbolPtr earlier = globalScope_ ? globalScope_->lookupLocalSymbol(name) : nullptr;
    if (!earlier) return false;
    const char* kind = earlier->storageClass() == QZStorageClass::Global         ? "a global variable"
                       : earlier->storageClass() == QZStorageClass::EnumConstant ? "an enum member"
                                                                                 : nullptr;
    if (!kind) return false;
    diagnostics_.emitError(QZFormat("Redefinition of '%@': '%@' is already %@", name, name, kind), location);
    if (earlier->definedAt()) {
        diagnostics_.emitNote(QZFormat("Previous definition of '%@' was here", name), *earlier->definedAt());
    }
    return true;
}
