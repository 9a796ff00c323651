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

struct ForeignWord {
    std::string_view word;
    const char* note;
};

constexpr std::array<ForeignWord, 10> kForeignWords = {{
    {"null", "qz has no 'null': 0 is the null pointer ('p = 0;', 'if (p == 0)')"},
    {"NULL", "qz has no 'NULL': 0 is the null pointer ('p = 0;', 'if (p == 0)')"},
    {"nullptr", "qz has no 'nullptr': 0 is the null pointer ('p = 0;', 'if (p == 0)')"},
    {"nil", "qz has no 'nil': 0 is the null pointer ('p = 0;', 'if (p == 0)')"},
    {"None", "qz has no 'None': 0 is the null pointer ('p = 0;', 'if (p == 0)')"},
    {"this", "a method's object is 'self' in qz: write 'self.x', or the field's bare name 'x'"},
    {"True", "qz writes the truth values in lower case: 'true' and 'false'"},
    {"False", "qz writes the truth values in lower case: 'true' and 'false'"},
    {"TRUE", "qz writes the truth values in lower case: 'true' and 'false'"},
    {"FALSE", "qz writes the truth values in lower case: 'true' and 'false'"},
}};

}  // namespace

bool QZSemanticAnalyzer::noteWordOfAnotherLanguage(const std::string& name, const QZSourceLocation& location) {
    for (const ForeignWord& foreign : kForeignWords) {
        if (foreign.word != name) continue;
        diagnostics_.emitNote(foreign.note, location);
        return true;
    }
    return false;
}

void QZSemanticAnalyzer::noteLibraryFunctionWithoutClass(const std::string& name, const QZSourceLocation& location) {
    // The print helpers are a companion source that a program links by a line of its own.
    if (name == "putStr" || name == "putU16" || name == "putI16" || name == "putLine" || name == "newline") {
        diagnostics_.emitNote(QZFormat("'%@' is one of the print helpers: put the line '//qzc-link: print_helpers' "
                                       "in the program, or print with Stdio after '#use Stdio'",
                                       name),
                              location);
        return;
    }
    if (name != "printf" && name != "puts" && name != "putchar") return;
    diagnostics_.emitNote(QZFormat("'%@' is called through the library class Stdio: write 'Stdio.printf(...)' after "
                                   "'#use Stdio' at the top of the file, or print with putStr and putU16 of "
                                   "'//qzc-link: print_helpers'",
                                   name),
                          location);
}

// C's allocation functions: qz makes blocks with `new` and frees them with `delete`.
void QZSemanticAnalyzer::noteAllocationFunctionOfC(const std::string& name, const QZSourceLocation& location) {
    const char* note = nullptr;
    if (name == "malloc" || name == "calloc") {
        note = "qz makes a block with 'new': write 'u8@ p = new u8[n];' (its bytes start at 0), an object with "
               "'new C()', and free a block with 'delete p;'";
    } else if (name == "free") {
        note = "qz frees a block from 'new u8[n]' with 'delete p;'; an object is freed when its last pointer "
               "lets go of it";
    } else if (name == "realloc") {
        note = "qz has no realloc: make a larger block with 'new', copy the elements, then 'delete' the old one";
    }
    if (note) diagnostics_.emitNote(note, location);
}

void QZSemanticAnalyzer::noteLibraryClassWithoutUse(const std::string& name, const QZSourceLocation& location) {
    // '#use System' joins in _qz_exit alone, so Java's System.out.println finds no class with it
    // either.
    if (name == "System") {
        diagnostics_.emitNote("'System' is no class here ('#use System' brings in _qz_exit): print a line with "
                              "'Stdio.println(s)' after '#use Stdio', or with putLine(s) of "
                              "'//qzc-link: print_helpers'",
                              location);
        return;
    }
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
