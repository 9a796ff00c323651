// Prototypes: a function or method declared without a body and defined (or declared again) with
// the same signature is one function, as a C programmer writes a prototype above its definition,
// or a C++ programmer a method's prototype inside its class before its body, or repeats a runtime
// entry (`void _putc(u8 c);`) that a library joined in declares as well.
//
// A prototype folds into the definition of the same signature, or into the first identical
// prototype; it then leaves its group, so it is neither an overload nor a second definition,
// and calls are never told it has no body. A prototype whose parameters match a definition but
// whose result differs, or which matches no definition of its name, is an error naming both
// lines: the two were meant to be one function. A method nobody defines has nothing behind it
// (no runtime or other module supplies a class's methods), so it is refused where it is declared.
#include "common/Format.h"
#include "sema/SemanticAnalyzer.h"

namespace {

std::string typeText(const QZTypePtr& type) { return type ? type->displayName() : std::string("?"); }

const std::string& writtenName(const QZFunctionDeclNode& fn) { return fn.funcName(); }
const std::string& writtenName(const QZMethodDeclNode& method) { return method.methodName(); }
bool isStatic(const QZFunctionDeclNode&) { return false; }
bool isStatic(const QZMethodDeclNode& method) { return method.isStatic(); }

// "u16 area(u8, u8)": what the two declarations say, for a message that sets them side by side.
template <class Decl>
std::string writtenSignature(const Decl& fn) {
    std::string text = isStatic(fn) ? "static " : "";
    for (size_t i = 0; i < fn.returnTypes().size(); ++i) text += (i ? ", " : "") + typeText(fn.returnTypes()[i]);
    text += (fn.returnTypes().empty() ? "void " : " ") + writtenName(fn) + "(";
    for (size_t i = 0; i < fn.parameters().size(); ++i) {
        text += (i ? ", " : "") + typeText(fn.parameters()[i]->paramType());
    }
    if (fn.isVarArgs()) text += fn.parameters().empty() ? "..." : ", ...";
    return text + ")";
}

bool sameParameters(const QZCallableDecl& a, const QZCallableDecl& b) {
    if (a.parameters().size() != b.parameters().size() || a.isVarArgs() != b.isVarArgs()) return false;
    for (size_t i = 0; i < a.parameters().size(); ++i) {
        if (typeText(a.parameters()[i]->paramType()) != typeText(b.parameters()[i]->paramType())) return false;
    }
    return true;
}

template <class Decl>
bool sameResults(const Decl& a, const Decl& b) {
    if (a.returnTypes().size() != b.returnTypes().size() || isStatic(a) != isStatic(b)) return false;
    for (size_t i = 0; i < a.returnTypes().size(); ++i) {
        if (typeText(a.returnTypes()[i]) != typeText(b.returnTypes()[i])) return false;
    }
    return true;
}

// "line 11", or "file.qz:11" when the two stand in different files.
std::string placeOf(const QZSourceLocation& where, const QZSourceLocation& from) {
    if (where.filename() != from.filename()) return QZFormat("%@:%lu", where.filename(), where.line());
    return QZFormat("line %lu", where.line());
}

// Folds the prototypes of one name (in source order) into their twins: `fold(prototype, twin)`
// for each prototype that leaves the group, `undefined(prototype)` for one that names no
// definition at all (and stays). `shownName` is the name the messages give.
template <class Decl, class Fold, class Undefined>
void foldGroup(QZDiagnosticEngine& diagnostics, std::vector<Decl*>& group, const std::string& shownName, Fold fold,
               Undefined undefined) {
    std::vector<Decl*> kept;
    const Decl* firstDefinition = nullptr;
    for (Decl* fn : group) {
        if (fn->body() && !firstDefinition) firstDefinition = fn;
    }
    for (Decl* fn : group) {
        if (fn->body()) {
            kept.push_back(fn);
            continue;
        }
        // The definition of these parameters wherever it stands, else an earlier prototype.
        const Decl* twin = nullptr;
        for (const Decl* other : group) {
            if (other->body() && sameParameters(*fn, *other)) { twin = other; break; }
        }
        for (size_t i = 0; !twin && i < kept.size(); ++i) {
            if (!kept[i]->body() && sameParameters(*fn, *kept[i])) twin = kept[i];
        }
        // The same declaration read twice from one place (a file included twice) says nothing.
        if (twin && (QZSemanticAnalyzer::sameSourcePosition(twin->location(), fn->location()) || sameResults(*fn, *twin))) {
            fold(fn, twin);
            continue;
        }
        const Decl* meant = twin ? twin : firstDefinition;
        if (!meant) {
            kept.push_back(fn);
            undefined(fn);
            continue;
        }
        diagnostics.emitError(
            QZFormat("'%@' is declared as '%@' but %@ %@ it as '%@': write one signature for both", shownName,
                     writtenSignature(*fn), placeOf(meant->location(), fn->location()),
                     meant->body() ? "defines" : "declares", writtenSignature(*meant)),
            fn->location());
        diagnostics.emitNote(QZFormat("'%@' is %@ here", shownName, meant->body() ? "defined" : "declared"),
                             meant->location());
        fold(fn, meant);
    }
    group = std::move(kept);
}

}  // namespace

void QZSemanticAnalyzer::foldPrototypes(std::vector<FunctionGroup>& functionGroups) {
    for (FunctionGroup& group : functionGroups) {
        // A prototype of no definition is an overload that another module or the runtime
        // supplies; a call of it is judged where it is made.
        foldGroup(
            diagnostics_, group.functions, *group.name,
            [&](QZFunctionDeclNode* prototype, const QZFunctionDeclNode* twin) { foldedPrototypes_[prototype] = twin; },
            [](QZFunctionDeclNode*) {});
    }
}

void QZSemanticAnalyzer::foldMethodPrototypes() {
    for (const auto& cls : classesByName_.inOrder()) {
        std::vector<std::string> names;  // in source order, for messages in the order of the source
        std::map<std::string, std::vector<QZMethodDeclNode*>> byName;
        for (const auto& method : cls->methods()) {
            auto& group = byName[method->methodName()];
            if (group.empty()) names.push_back(method->methodName());
            group.push_back(method.get());
        }
        std::vector<const QZMethodDeclNode*> folded;
        for (const std::string& name : names) {
            const std::string shown = cls->className() + "." + name;
            foldGroup(
                diagnostics_, byName[name], shown,
                [&](QZMethodDeclNode* prototype, const QZMethodDeclNode*) { folded.push_back(prototype); },
                [&](QZMethodDeclNode* prototype) {
                    if (!wholeProgram_) return;
                    diagnostics_.emitError(QZFormat("'%@' is declared but never defined", shown), prototype->location());
                });
        }
        for (const QZMethodDeclNode* prototype : folded) cls->dropMethod(prototype);
    }
}

void QZSemanticAnalyzer::nameFoldedPrototypesAsTheirTwins() {
    // Whatever reads a prototype's label (the lowering keys functions by it) finds its twin's.
    for (auto& [prototype, twin] : foldedPrototypes_) prototype->setMangledName(twin->mangledName());
}
