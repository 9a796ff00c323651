// analyzeProgram: the order of the analysis, and the driver's own work before the walk -
// collecting the top-level declarations, defining global names and mangling overloads.
//
// Everything that names functions and methods by label reads mangled names, so the mangling of
// free functions and methods comes before the override and slot passes, and all of it before
// any call is visited. No step is skipped because an earlier one reported an error.
#include <algorithm>
#include <string_view>

#include "common/Format.h"
#include "common/NameIndex.h"
#include "frontend/EnumType.h"
#include "frontend/FunctionType.h"
#include "sema/LabelGenerator.h"
#include "sema/LabelGraph.h"
#include "sema/PrefetchingLoop.h"
#include "sema/NearNames.h"
#include "sema/SemanticAnalyzer.h"

namespace {

std::vector<QZTypePtr> parameterTypes(const QZCallableDecl& decl) {
    std::vector<QZTypePtr> types;
    types.reserve(decl.parameters().size());
    for (const auto& param : decl.parameters()) types.push_back(param->paramType());
    return types;
}

std::string mangledNameFor(const std::string& name, const QZCallableDecl& decl) {
    QZTypePtr firstReturn = decl.returnTypes().empty() ? nullptr : decl.returnTypes().front();
    return QZLabelGenerator::mangleName(name, parameterTypes(decl), firstReturn);
}

// The types of a list as a program writes them, "void" for none.
std::string typeListText(const std::vector<QZTypePtr>& types) {
    if (types.empty()) return "void";
    std::string text;
    for (const QZTypePtr& type : types) text += (text.empty() ? "" : ", ") + (type ? type->displayName() : "?");
    return text;
}

// What sets a second 'main' apart from the first: its parameters, its return type or both.
std::string differenceBetweenMains(const QZFunctionDeclNode& first, const QZFunctionDeclNode& second) {
    const bool otherParameters = typeListText(parameterTypes(first)) != typeListText(parameterTypes(second));
    const std::string firstReturns = typeListText(first.returnTypes());
    const std::string secondReturns = typeListText(second.returnTypes());
    const std::string otherReturn =
        firstReturns == secondReturns
            ? std::string()
            : QZFormat("another return type ('%@' where the first returns '%@')", secondReturns, firstReturns);
    // Types that print alike (a main and a heap pointer) still differ in their parameters.
    if (!otherParameters && !otherReturn.empty()) return otherReturn;
    return otherReturn.empty() ? "other parameters" : "other parameters and " + otherReturn;
}

}  // namespace

void QZSemanticAnalyzer::analyzeProgram(const QZNodeRef<QZProgramNode>& program) {
    if (!program) return;
    std::vector<FunctionGroup> functionGroups;
    collectDeclarations(*program, functionGroups);
    foldPrototypes(functionGroups);
    defineFreeFunctions(functionGroups);
    nameFoldedPrototypesAsTheirTwins();
    resolveClassHierarchy();
    refuseClassInstancesHeldByClasses();
    foldMethodPrototypes();
    mangleOverloadedMethods();
    checkLabelCollisions(functionGroups);
    computeOverriddenMethods();
    warnHiddenInheritedMethods();
    computeVirtualMethodTables();
    wireSubclassInitChains();
    wireSubclassDeallocChains();
    assignVarargsSlots(*program);

    analyzeNode(program);
    reportUsesOfUndefinedFunctions();
    refuseEndlessInitDelegation();
    judgePointersKept();
    judgeCastsAwaitingProof(nullptr);  // any cast no body judged
    refuseArmsBesideObjectLeftUnplaced();
    refuseUnloweredConstructs(*program);

    // The labels found to use the software stack by their own code, before propagation widens
    // the set.
    locallyStackUsingFunctions_ = stackUsingFunctions_;
    propagateUsesTransitively();
    validateCloakedDecls();
    validateVariadicNonReentrance();
    joinImportedAndIndirectCalls();
    const QZLabelGraph callGraph = judgedCallGraph();
    const std::vector<char> eligible = computeStaticFrameEligibility(callGraph);
    computeMaxCallDepths(callGraph);
    inferCloakSafety(*program, callGraph, eligible);
}

void QZSemanticAnalyzer::collectDeclarations(const QZProgramNode& program,
                                             std::vector<FunctionGroup>& functionGroups) {
    // Only finds a name's group; the groups' order is the source's.
    QZNameIndex groupOfName;
    auto groupName = [&](uint32_t group) { return std::string_view(*functionGroups[group].name); };
    QZForEachPrefetched(program.declarations(), [&](const QZNodePtr& decl) {
        if (decl && decl->nodeKind() == QZNodeKind::FunctionDecl) {
            auto* fn = static_cast<QZFunctionDeclNode*>(decl.get());
            const uint32_t hash = QZNameIndex::hashOf(fn->funcName());
            uint32_t group = groupOfName.find(fn->funcName(), hash, groupName);
            if (group == QZNameIndex::kNone) {
                group = static_cast<uint32_t>(functionGroups.size());
                groupOfName.insert(group, hash);
                functionGroups.push_back({&fn->funcName(), {}});
            }
            functionGroups[group].functions.push_back(fn);
        } else if (auto cls = QZNodeCast<QZClassDeclNode>(decl)) {
            // The later class replaces the earlier one; a second one read from the same place
            // (a file included twice) is the same class and says nothing.
            if (auto earlier = classesByName_.find(cls->className());
                earlier && !sameSourcePosition(earlier->location(), cls->location())) {
                reportRedefinition(cls->className(), cls->location(), earlier->location());
                redefinedClassNames_.insert(cls->className());
            }
            noteClassAgainstStructs(*cls);
            classesByName_.store(cls->className(), cls);
        } else if (auto structDecl = QZNodeCast<QZStructDeclNode>(decl)) {
            noteTopLevelStruct(*structDecl);
        } else if (decl && decl->nodeKind() == QZNodeKind::ProtocolDecl) {
            auto protocol = QZStaticNodeCast<QZProtocolDeclNode>(decl);
            protocolsByName_[protocol->protocolName()] = protocol;
            // Named by their parameters later, when the protocol declares the name twice.
            for (const auto& method : protocol->methods()) method->setMangledName(std::nullopt);
        } else if (auto var = QZNodeCast<QZVariableDeclNode>(decl)) {
            shapeArrayByInitialiser(*var);
            defineGlobalVariable(*var);
        } else if (auto enumDecl = QZNodeCast<QZEnumDeclNode>(decl)) {
            defineEnumConstants(*enumDecl);
        } else if (auto alias = QZNodeCast<QZTypedefNode>(decl)) {
            rememberRowTypedef(*alias);
        }
    });
}

void QZSemanticAnalyzer::defineGlobalVariable(const QZVariableDeclNode& var) {
    const QZTypePtr& type = var.declaredType();
    if (!var.isGlobal() || !type || type->isAuto()) return;
    // A name already taken keeps its first meaning; the variable visitor meets the declaration
    // again during the walk and leaves it alone.
    if (QZSymbolPtr earlier = globalScope_->lookupLocalSymbol(var.varName())) {
        reportGlobalRedefinition(var.varName(), var.location(), earlier);
        return;
    }
    auto symbol = QZSymbol::symbolWithName(var.varName(), type);
    symbol->setStorageClass(QZStorageClass::Global);
    symbol->setBinding({QZNameKind::Global, &var});
    symbol->setDefinedAt(var.location());
    globalScope_->defineSymbol(symbol);
}

// A member is a value of its enum, as a variable of the enum is: an overload taking the enum and
// `auto` see the enum, and arithmetic computes in the integer that holds every member (u16 when
// one passes 255). The members of an enum without a name are plain constants of that integer.
QZTypePtr QZSemanticAnalyzer::enumMemberType(const QZEnumDeclNode& decl) const {
    auto enumType = std::dynamic_pointer_cast<QZEnumType>(typeTable_->typeForName(decl.enumName()));
    if (!enumType || !enumType->underlyingType()) return QZType::u8Type();
    const bool named = !decl.enumName().empty() && decl.enumName().front() != '<';
    return named ? QZTypePtr(enumType) : enumType->underlyingType();
}

void QZSemanticAnalyzer::defineEnumConstants(const QZEnumDeclNode& decl) {
    if (!registeredEnumNames_.insert(decl.enumName()).second) {
        diagnostics_.emitError(QZFormat("Duplicate enum name '%@'", decl.enumName()), decl.location());
        return;
    }
    for (const auto& member : decl.members()) {
        const QZSourceLocation& where = member->location().line() != 0 ? member->location() : decl.location();
        if (QZSymbolPtr earlier = globalScope_->lookupLocalSymbol(member->memberName())) {
            reportGlobalRedefinition(member->memberName(), where, earlier);  // the first meaning stays
            continue;
        }
        auto symbol = QZSymbol::symbolWithName(member->memberName(), enumMemberType(decl));
        symbol->setStorageClass(QZStorageClass::EnumConstant);
        symbol->setBinding({QZNameKind::NoVariable, nullptr});
        symbol->setConstantValue(member->resolvedValue());
        symbol->setDefinedAt(where);
        globalScope_->defineSymbol(symbol);
        enumOfMember_[member->memberName()] = decl.enumName();
    }
}

void QZSemanticAnalyzer::reportGlobalRedefinition(const std::string& name, const QZSourceLocation& location,
                                                  const QZSymbolPtr& earlier) {
    // A declaration read twice from the same place (a file included twice) is the same one.
    if (earlier->definedAt() && sameSourcePosition(*earlier->definedAt(), location)) return;
    reportRedefinition(name, location, earlier->definedAt());
}

void QZSemanticAnalyzer::defineFreeFunctions(const std::vector<FunctionGroup>& functionGroups) {
    auto firstFunction = [](const FunctionGroup& group) { return group.functions.front(); };
    QZForEachPrefetched(functionGroups, [&](const FunctionGroup& group) {
        const auto& [namePointer, list] = group;
        const std::string& name = *namePointer;
        const bool overloaded = list.size() > 1;
        for (QZFunctionDeclNode* fn : list) {
            // Only overloaded names keep a mangled name; readers fall back to the written name.
            fn->setMangledName(overloaded ? std::optional(mangledNameFor(name, *fn)) : std::nullopt);
            auto type = QZFunctionType::functionWithReturnTypes(fn->returnTypes(), parameterTypes(*fn),
                                                                fn->isVarArgs());
            auto symbol = QZSymbol::symbolWithName(name, type);
            symbol->setMangledName(fn->mangledName());
            symbol->setStorageClass(QZStorageClass::Function);
            symbol->setBinding({QZNameKind::NoVariable, nullptr});
            symbol->setDefinedAt(fn->location());
            // A program has one entry: with two 'main's of different parameters the backends
            // would each pick one of their own.
            if (name == "main" && overloaded && fn != list.front() &&
                mangledNameFor(name, *fn) != mangledNameFor(name, *list.front())) {
                diagnostics_.emitError(QZFormat("'main' is declared a second time with %@: a program starts at one "
                                                "'main', which cannot be overloaded; rename this function",
                                                differenceBetweenMains(*list.front(), *fn)),
                                       fn->location());
                diagnostics_.emitNote("the first 'main' is here", list.front()->location());
            }
            if (fn == list.front()) reportFunctionNamedAsBuiltin(name, fn->location());
            if (!fn->body()) externalFunctions_.insert(labelForFunction(*fn));
            if (fn->body()) functionByLabel_.emplace(labelForFunction(*fn), fn);
            if (!currentScope()->defineSymbol(symbol) && !reportFunctionNamedAsGlobal(name, fn->location())) {
                diagnostics_.emitError(QZFormat("Redefinition of '%@' with same parameter types", name),
                                       fn->location());
                noteEarlierDefinition(list, *fn);
            }
        }
    }, firstFunction);
}

void QZSemanticAnalyzer::noteEarlierDefinition(const std::vector<QZFunctionDeclNode*>& group,
                                               const QZFunctionDeclNode& later) {
    // The two may stand in different files (a helper file joined in): name the first as well.
    auto signature = [&](const QZFunctionDeclNode& fn) {
        std::string text;
        for (const QZTypePtr& type : parameterTypes(fn)) text += (type ? type->displayName() : "?") + ",";
        return text;
    };
    const std::string wanted = signature(later);
    for (const QZFunctionDeclNode* fn : group) {
        if (fn == &later) return;
        if (signature(*fn) != wanted) continue;
        diagnostics_.emitNote(QZFormat("Previous definition of '%@' was here", fn->funcName()), fn->location());
        // `void newline()` of a program that links print_helpers: the joined file defines it too.
        const std::string& joined = later.location().filename();
        if (joined != fn->location().filename() && joined.ends_with(".qz")) {
            const size_t slash = joined.find_last_of('/');
            const std::string file = joined.substr(slash == std::string::npos ? 0 : slash + 1);
            diagnostics_.emitNote(QZFormat("'%@' is defined by %@, which the program joins in: rename the program's "
                                           "own '%@', or leave it out and call the one %@ defines",
                                           later.funcName(), file.substr(0, file.size() - 3), later.funcName(), file),
                                  fn->location());
        }
        return;
    }
}

void QZSemanticAnalyzer::mangleOverloadedMethods() {
    for (const auto& cls : classesByName_.inOrder()) mangleOverloadGroups(cls->className(), cls->methods());
    // A protocol's overloads are named by their parameters as a class's are: each takes a slot of
    // its own, and a call through the protocol reaches the one its arguments choose.
    for (const auto& [protocolName, protocol] : protocolsByName_) mangleOverloadGroups(protocolName, protocol->methods());
    mangleMethodsOverloadedAcrossClasses();
}

// Every method of a name declared more than once among `methods` is named by its parameters; two
// of the same parameters are refused.
void QZSemanticAnalyzer::mangleOverloadGroups(const std::string& ownerName, const QZMethodDeclList& methods) {
    std::map<std::string, std::vector<QZMethodDeclNode*>> byName;
    for (const auto& method : methods) byName[method->methodName()].push_back(method.get());
    for (const auto& method : methods) {
        auto& group = byName[method->methodName()];
        if (group.size() < 2) method->setMangledName(std::nullopt);
    }
    // Groups in source order of their first method, methods in source order, so that the
    // redefinition messages come out in the order of the source.
    for (const auto& first : methods) {
        auto& group = byName[first->methodName()];
        if (group.size() < 2 || group.front() != first.get()) continue;
        std::set<std::string> seen;
        for (QZMethodDeclNode* method : group) {
            std::string mangled = mangledNameFor(method->methodName(), *method);
            if (!seen.insert(mangled).second) {
                diagnostics_.emitError(QZFormat("Redefinition of '%@.%@' with same parameter types", ownerName,
                                                method->methodName()),
                                       method->location());
            }
            method->setMangledName(mangled);
        }
    }
}

// A method's symbol names it among the methods of every class its object may be: one of a name
// that an ancestor or a subclass declares with other parameters is mangled too, even when its own
// class has one method of the name, so that `Derived.show(u16)` and the `show(u8)` a subclass
// overrides never share a slot or a symbol. Inits and deallocs are never dispatched.
void QZSemanticAnalyzer::mangleMethodsOverloadedAcrossClasses() {
    for (const auto& cls : classesByName_.inOrder()) {
        for (auto ancestor = cls->parentClass(); ancestor; ancestor = ancestor->parentClass()) {
            for (const auto& method : cls->methods()) {
                if (method->methodName() == "init" || method->methodName() == "dealloc") continue;
                for (const auto& inherited : ancestor->methods()) {
                    if (inherited->methodName() != method->methodName() || methodSignaturesMatch(*method, *inherited))
                        continue;
                    if (!method->mangledName()) method->setMangledName(mangledNameFor(method->methodName(), *method));
                    if (!inherited->mangledName())
                        inherited->setMangledName(mangledNameFor(inherited->methodName(), *inherited));
                }
            }
        }
    }
}

// A program without `main` starts at its first function with a body: a misspelled `mian` would
// run whatever comes first without a word.
void QZSemanticAnalyzer::warnProgramWithoutMain(const QZProgramNode& program) {
    const QZFunctionDeclNode* first = nullptr;
    for (const QZNodePtr& decl : program.declarations()) {
        auto fn = QZNodeCast<QZFunctionDeclNode>(decl);
        if (!fn || !fn->body()) continue;
        if (fn->funcName() == "main") return;
        if (!first) first = fn.get();
    }
    if (first) {
        diagnostics_.emitWarning(QZFormat("the program has no function 'main': it starts at '%@', its first function",
                                          first->funcName()),
                                 first->location());
        // `void mian()`: the near name is most likely the entry its writer meant.
        for (const QZNodePtr& decl : program.declarations()) {
            auto fn = QZNodeCast<QZFunctionDeclNode>(decl);
            if (!fn || !fn->body() || !QZOneEditApart(fn->funcName(), "main")) continue;
            diagnostics_.emitNote(QZFormat("'%@' is near the name 'main': did you mean 'main'?", fn->funcName()),
                                  fn->location());
            break;
        }
        return;
    }
    // Only methods: started as a program, one would run on no object. Said at the program's own
    // class, not at a library class `#use` brought in (which lives in a file named after it).
    const QZClassDeclNode* withCode = nullptr;
    for (const QZNodePtr& decl : program.declarations()) {
        auto cls = QZNodeCast<QZClassDeclNode>(decl);
        if (!cls || std::none_of(cls->methods().begin(), cls->methods().end(), [](const auto& m) { return m->body(); }))
            continue;
        const std::string& file = cls->location().filename();
        const std::string library = "/" + cls->className() + ".qz";
        const bool fromLibrary = file.size() >= library.size() &&
                                 file.compare(file.size() - library.size(), library.size(), library) == 0;
        if (!withCode || !fromLibrary) withCode = cls.get();
        if (!fromLibrary) break;
    }
    if (!withCode) return;
    diagnostics_.emitError(QZFormat("the program has no function 'main', only methods, which run on an object of their "
                                    "class: write 'void main() { %@@ c = new %@(); ... }'",
                                    withCode->className(), withCode->className()),
                           withCode->location());
}
