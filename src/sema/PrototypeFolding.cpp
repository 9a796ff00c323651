// Prototypes: a free function declared without a body and defined (or declared again) with the
// same signature is one function, as a C programmer writes a prototype above its definition or
// repeats a runtime entry (`void _putc(u8 c);`) that a library joined in declares as well.
//
// A prototype folds into the definition of the same signature, or into the first identical
// prototype; it then leaves its group, so it is neither an overload nor a second definition,
// and calls are never told it has no body. A prototype whose parameters match a definition but
// whose result differs, or which matches no definition of its name, is an error naming both
// lines: the two were meant to be one function.
#include "common/Format.h"
#include "sema/SemanticAnalyzer.h"

namespace {

std::string typeText(const QZTypePtr& type) { return type ? type->displayName() : std::string("?"); }

// "u16 area(u8, u8)": what the two declarations say, for a message that sets them side by side.
std::string writtenSignature(const QZFunctionDeclNode& fn) {
    std::string text;
    for (size_t i = 0; i < fn.returnTypes().size(); ++i) text += (i ? ", " : "") + typeText(fn.returnTypes()[i]);
    text += (fn.returnTypes().empty() ? "void " : " ") + fn.funcName() + "(";
    for (size_t i = 0; i < fn.parameters().size(); ++i) {
        text += (i ? ", " : "") + typeText(fn.parameters()[i]->paramType());
    }
    if (fn.isVarArgs()) text += fn.parameters().empty() ? "..." : ", ...";
    return text + ")";
}

bool sameParameters(const QZFunctionDeclNode& a, const QZFunctionDeclNode& b) {
    if (a.parameters().size() != b.parameters().size() || a.isVarArgs() != b.isVarArgs()) return false;
    for (size_t i = 0; i < a.parameters().size(); ++i) {
        if (typeText(a.parameters()[i]->paramType()) != typeText(b.parameters()[i]->paramType())) return false;
    }
    return true;
}

bool sameResults(const QZFunctionDeclNode& a, const QZFunctionDeclNode& b) {
    if (a.returnTypes().size() != b.returnTypes().size()) return false;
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

}  // namespace

void QZSemanticAnalyzer::foldPrototypes(std::vector<FunctionGroup>& functionGroups) {
    for (FunctionGroup& group : functionGroups) {
        std::vector<QZFunctionDeclNode*> kept;
        const QZFunctionDeclNode* firstDefinition = nullptr;
        for (QZFunctionDeclNode* fn : group.functions) {
            if (fn->body() && !firstDefinition) firstDefinition = fn;
        }
        for (QZFunctionDeclNode* fn : group.functions) {
            if (fn->body()) {
                kept.push_back(fn);
                continue;
            }
            // The definition of these parameters wherever it stands, else an earlier prototype.
            const QZFunctionDeclNode* twin = nullptr;
            for (const QZFunctionDeclNode* other : group.functions) {
                if (other->body() && sameParameters(*fn, *other)) { twin = other; break; }
            }
            for (size_t i = 0; !twin && i < kept.size(); ++i) {
                if (!kept[i]->body() && sameParameters(*fn, *kept[i])) twin = kept[i];
            }
            // The same declaration read twice from one place (a file included twice) says nothing.
            if (twin && sameSourcePosition(twin->location(), fn->location())) {
                foldedPrototypes_[fn] = twin;
                continue;
            }
            if (twin && sameResults(*fn, *twin)) {
                foldedPrototypes_[fn] = twin;
                continue;
            }
            const QZFunctionDeclNode* meant = twin ? twin : firstDefinition;
            if (!meant) {
                kept.push_back(fn);  // an overload that another module or the runtime supplies
                continue;
            }
            diagnostics_.emitError(
                QZFormat("'%@' is declared as '%@' but %@ %@ it as '%@': write one signature for both",
                         fn->funcName(), writtenSignature(*fn), placeOf(meant->location(), fn->location()),
                         meant->body() ? "defines" : "declares", writtenSignature(*meant)),
                fn->location());
            diagnostics_.emitNote(QZFormat("'%@' is %@ here", fn->funcName(), meant->body() ? "defined" : "declared"),
                                  meant->location());
            foldedPrototypes_[fn] = meant;
        }
        group.functions = std::move(kept);
    }
}

void QZSemanticAnalyzer::nameFoldedPrototypesAsTheirTwins() {
    // Whatever reads a prototype's label (the lowering keys functions by it) finds its twin's.
    for (auto& [prototype, twin] : foldedPrototypes_) prototype->setMangledName(twin->mangledName());
}
