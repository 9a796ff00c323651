// A subclass's method hides the inherited methods of its name: a call on the subclass that one of
// the subclass's methods can take runs that one, even where an inherited method of other
// parameters fits the arguments exactly (`Derived.show(u16)` runs for a u8 beside
// `Base.show(u8)`), and a call through a pointer to the parent never reaches the subclass's. A
// Java programmer expects the overloads merged, so each inherited method whose calls a subclass's
// method takes is warned at that method, naming both. An override of one of the parent's
// overloads hides the others as any method does (a u16 call on the subclass narrows to its
// override of the u8 one), so it is warned too, saying what it overrides; an overload the class
// declares again is reached, and one of another number of parameters is still reached by its
// calls. Inits and deallocs are not inherited by name: a class's own replace its parent's.
#include <set>
#include <utility>

#include "common/Format.h"
#include "sema/SemanticAnalyzer.h"

namespace {

std::string signatureText(const QZMethodDeclNode& method) {
    std::string text = method.methodName() + "(";
    for (size_t i = 0; i < method.parameters().size(); ++i) {
        const QZTypePtr& type = method.parameters()[i]->paramType();
        text += (i ? ", " : "") + (type ? type->displayName() : std::string("?"));
    }
    return text + ")";
}

bool takesPartInHiding(const QZMethodDeclNode& method) {
    return method.methodName() != "init" && method.methodName() != "dealloc";
}

// The inherited method a subclass's method overrides (the nearest of its parameters), if any.
const QZMethodDeclNode* overriddenMethod(const QZClassDeclNode& cls, const QZMethodDeclNode& method) {
    for (auto ancestor = cls.parentClass(); ancestor; ancestor = ancestor->parentClass()) {
        for (const auto& inherited : ancestor->methods()) {
            if (inherited->isStatic() == method.isStatic() &&
                QZSemanticAnalyzer::methodSignaturesMatch(*inherited, method))
                return inherited.get();
        }
    }
    return nullptr;
}

// The class that declares an inherited method.
std::string declaringClassName(const QZClassDeclNode& cls, const QZMethodDeclNode& method) {
    for (auto ancestor = cls.parentClass(); ancestor; ancestor = ancestor->parentClass()) {
        for (const auto& inherited : ancestor->methods())
            if (inherited.get() == &method) return ancestor->className();
    }
    return "";
}

}  // namespace

// Whether every argument list the inherited method takes would go to `own` instead: the same
// number of parameters, each of the inherited method's parameter types fitting own's.
bool QZSemanticAnalyzer::takesCallsMeantFor(const QZMethodDeclNode& own, const QZMethodDeclNode& inherited) const {
    if (own.isVarArgs() || inherited.isVarArgs() || own.parameters().size() != inherited.parameters().size())
        return false;
    for (size_t i = 0; i < own.parameters().size(); ++i) {
        if (!valueFitsTarget(inherited.parameters()[i]->paramType(), own.parameters()[i]->paramType(), nullptr))
            return false;
    }
    return true;
}

void QZSemanticAnalyzer::warnHiddenInheritedMethods() {
    for (const auto& cls : classesByName_.inOrder()) {
        if (!cls->parentClass()) continue;
        std::set<std::pair<std::string, bool>> families;
        for (const auto& method : cls->methods()) {
            if (!takesPartInHiding(*method) || !families.insert({method->methodName(), method->isStatic()}).second)
                continue;
            auto sameFamily = [&](const QZMethodDeclNode& other) {
                return other.methodName() == method->methodName() && other.isStatic() == method->isStatic();
            };
            QZMethodDeclList own;
            for (const auto& candidate : cls->methods())
                if (sameFamily(*candidate)) own.push_back(candidate);
            // Each parameter list the class declares, or a nearer ancestor already declared, is seen.
            std::vector<const QZMethodDeclNode*> seen;
            for (const auto& candidate : own) seen.push_back(candidate.get());
            for (auto ancestor = cls->parentClass(); ancestor; ancestor = ancestor->parentClass()) {
                for (const auto& inherited : ancestor->methods()) {
                    if (!sameFamily(*inherited)) continue;
                    bool declaredNearer = false;
                    for (const QZMethodDeclNode* other : seen)
                        declaredNearer = declaredNearer || methodSignaturesMatch(*other, *inherited);
                    seen.push_back(inherited.get());
                    if (declaredNearer) continue;
                    for (const auto& hiding : own) {
                        if (!takesCallsMeantFor(*hiding, *inherited)) continue;
                        std::string overrides;
                        if (const QZMethodDeclNode* overridden = overriddenMethod(*cls, *hiding)) {
                            overrides = QZFormat(" overrides '%@.%@' but", declaringClassName(*cls, *overridden),
                                                 signatureText(*overridden));
                        }
                        diagnostics_.emitWarning(
                            QZFormat("'%@.%@'%@ hides the inherited '%@.%@': a call on a '%@' that '%@' can take "
                                     "runs it, even where '%@' fits the arguments better; declare '%@' in '%@' too, "
                                     "or give one of them another name",
                                     cls->className(), signatureText(*hiding), overrides, ancestor->className(),
                                     signatureText(*inherited), cls->className(), signatureText(*hiding),
                                     signatureText(*inherited), signatureText(*inherited), cls->className()),
                            hiding->location());
                        break;
                    }
                }
            }
        }
    }
}
