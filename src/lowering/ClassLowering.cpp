// Class lowering: every method body of one class, then its synthesised dealloc.
//
// The functions were declared by the class pre-scan; a method that got none (a type without IR
// form in its signature) is passed over. A synthesised dealloc has an empty body: falling off its
// end runs the nearest ancestor's dealloc, written or synthesised, and then releases the
// object's own strong instance variables, as every return of a dealloc does.
#include "common/Format.h"
#include "lowering/IRLowering.h"

void QZIRLowering::lowerClass(const QZClassDeclNode& decl) {
    auto record = classesByName.find(decl.className());
    if (record == classesByName.end()) return;
    currentClassInfo = record->second;

    for (const auto& method : decl.methods()) {
        if (!method->body()) continue;
        auto symbolId = symbolIdForName(QZFormat("%@$%@", decl.className(), method->symbolName()));
        auto function = symbolId ? module->symbolForId(*symbolId)->function : nullptr;
        if (!function) continue;
        std::vector<std::string> paramNames;
        if (!method->isStatic()) paramNames.push_back("self");
        std::vector<QZTypePtr> paramTypes;
        for (const auto& param : method->parameters()) {
            paramNames.push_back(param->paramName());
            paramTypes.push_back(param->paramType());
        }
        if (method->isStatic()) staticSelfClassName = decl.className();
        else staticSelfClassName.reset();
        // Only a method that always runs on heap objects may hold its receiver for its duration.
        // A dealloc runs when nothing holds its object any more (on the heap or in a frame).
        pendingRetainSelf = method->hasHeapReceiver() && !method->hasNonHeapReceiver() && !method->isStatic() &&
                            method->methodName() != "dealloc";
        // The chain calls the analysis marked as missing are supplied here.
        if (method->autoSuperInit() && !method->isStatic()) chainInitAtEntry = parameterlessInitFrom(currentClassInfo->parent);
        if (method->autoSuperDealloc() && !method->isStatic()) {
            chainDeallocAtEnd = nearestAncestorDealloc(*currentClassInfo);
        } else if (method->methodName() == "dealloc" && !method->isStatic()) {
            // Not supplied because the body calls `super.dealloc()` itself, on some paths at least.
            chainDeallocWhereMissing = superDeallocTarget(decl);
        }
        _lowerCallable(function, method->location(), paramNames, method->body(),
                       method->isStatic() ? std::nullopt : std::optional<std::string>("self"), paramTypes);
        staticSelfClassName.reset();
        chainInitAtEntry.reset();
        chainDeallocAtEnd.reset();
        chainDeallocWhereMissing.reset();
    }

    if (synthDeallocClasses.count(decl.className())) {
        auto symbolId = symbolIdForName(QZFormat("%@$dealloc", decl.className()));
        auto function = symbolId ? module->symbolForId(*symbolId)->function : nullptr;
        if (function && function->entryBlock()->instructions().empty()) {
            staticSelfClassName.reset();
            pendingRetainSelf = false;
            auto body = QZMakeNode<QZBlockNode>(QZNodeList{}, decl.location());
            chainDeallocAtEnd = nearestAncestorDealloc(*currentClassInfo);
            _lowerCallable(function, decl.location(), {"self"}, body, std::string("self"));
            chainDeallocAtEnd.reset();
        }
    }
    currentClassInfo = nullptr;
}

std::optional<QZIRLowering::AncestorFunction> QZIRLowering::superDeallocTarget(const QZClassDeclNode& decl) const {
    // The dealloc `super.dealloc()` calls: that of the nearest ancestor that writes one.
    for (auto cls = decl.parentClass(); cls; cls = cls->parentClass()) {
        for (const auto& method : cls->methods()) {
            if (method->methodName() != "dealloc") continue;
            auto record = classesByName.find(cls->className());
            auto id = symbolIdForName(cls->className() + "$dealloc");
            if (record == classesByName.end() || !id) return std::nullopt;
            return AncestorFunction{record->second, *id};
        }
    }
    return std::nullopt;
}

std::optional<QZIRLowering::AncestorFunction> QZIRLowering::parameterlessInitFrom(const QZIRClassInfoPtr& start) const {
    // The nearest class that declares any init decides: its init without parameters, or none.
    for (auto record = start; record; record = record->parent) {
        auto decl = classDeclsByName.find(record->className);
        if (decl == classDeclsByName.end() || !decl->second) continue;
        bool declaresInit = false;
        for (const auto& method : decl->second->methods()) {
            if (method->methodName() != "init" || method->isStatic()) continue;
            declaresInit = true;
            if (!method->parameters().empty()) continue;
            auto id = symbolIdForName(QZFormat("%@$%@", record->className, method->symbolName()));
            if (id && symbolAt(*id)->function) return AncestorFunction{record, *id};
        }
        if (declaresInit) return std::nullopt;
    }
    return std::nullopt;
}
