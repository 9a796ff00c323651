// Class lowering: every method body of one class, then its synthesised dealloc.
//
// The functions were declared by the class pre-scan; a method that got none (a type without IR
// form in its signature) is passed over. A synthesised dealloc has an empty body: falling off its
// end releases the object's strong instance variables, as every return of a dealloc does.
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
        for (const auto& param : method->parameters()) paramNames.push_back(param->paramName());
        if (method->isStatic()) staticSelfClassName = decl.className();
        else staticSelfClassName.reset();
        // Only a method that always runs on heap objects may hold its receiver for its duration.
        pendingRetainSelf = method->hasHeapReceiver() && !method->hasNonHeapReceiver() && !method->isStatic();
        _lowerCallable(function, paramNames, method->body(),
                       method->isStatic() ? std::nullopt : std::optional<std::string>("self"));
        staticSelfClassName.reset();
    }

    if (synthDeallocClasses.count(decl.className())) {
        auto symbolId = symbolIdForName(QZFormat("%@$dealloc", decl.className()));
        auto function = symbolId ? module->symbolForId(*symbolId)->function : nullptr;
        if (function && function->entryBlock()->instructions().empty()) {
            staticSelfClassName.reset();
            pendingRetainSelf = false;
            auto body = QZMakeNode<QZBlockNode>(QZNodeList{}, decl.location());
            _lowerCallable(function, {"self"}, body, std::string("self"));
        }
    }
    currentClassInfo = nullptr;
}
