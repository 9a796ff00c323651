// QZIRClassInfo: the lowering's record of one class. The class pre-scan fills it before any
// body is lowered; instance-variable access, dispatch, object set-up and the implicit method
// calls of a method body read it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/Type.h"
#include "ir/IRType.h"

struct QZIRClassInfo {
    std::string className;
    std::shared_ptr<QZIRClassInfo> parent;
    // Field 0 is the vtable pointer; instance variables (ancestors first) are fields 1 upwards.
    std::shared_ptr<const QZIRLayout> instanceLayout;
    std::shared_ptr<const QZIRLayout> vtableLayout;
    uint64_t vtableSymbolId = 0;
    // Ptr(Agg(instanceLayout), window 0): the IR type of every pointer to this class.
    std::optional<QZIRType> selfPtrType;
    std::map<std::string, uint64_t> ivarFieldIndex;
    std::map<std::string, QZTypePtr> ivarASTType;
    std::map<std::string, uint64_t> methodSlot;
    std::map<std::string, std::string> methodMangled;
    std::vector<std::string> vtableEntrySymbolNames;
    bool needsVtable = false;
    // The protocols the class's own declaration lists (an ancestor's are on the parent's record).
    std::vector<std::string> protocolNames;
    // Set once the vtable and method symbols are made; the layout is made before, for every class.
    bool membersDeclared = false;
};

using QZIRClassInfoPtr = std::shared_ptr<QZIRClassInfo>;

// Whether the class or one of its ancestors names the protocol in its list.
inline bool QZIRClassListsProtocol(const QZIRClassInfoPtr& info, const std::string& protocol) {
    for (auto cls = info; cls; cls = cls->parent)
        if (std::find(cls->protocolNames.begin(), cls->protocolNames.end(), protocol) != cls->protocolNames.end())
            return true;
    return false;
}
