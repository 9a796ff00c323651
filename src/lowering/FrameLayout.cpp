// Frame-resident locals: which locals of a body live in memory, and their slots.
//
// A local is kept in the frame when its address is taken, when assembly text names it, when it
// is a variadic cursor, when it is a struct or array, a class instance held by value, or a
// scalar filled from a byte list with non-constant entries. Each such local gets a slot in the
// function's frame description and a value that stands for the slot; reads, writes and
// address-of go through an AddrOf of that value. Each declaration has a slot of its own, under
// its key; slots are packed end to end in key order, so the layout does not depend on the order
// of declarations. Temporary slots (a call site's struct
// result read in memory) are added after them as the body's lowering meets their sites.
#include <algorithm>

#include "common/Format.h"
#include "common/Utf.h"
#include "frontend/PointerType.h"
#include "lowering/IRLowering.h"

namespace {

// Names ordered by their UTF-16 code units, as the frame layout is defined.
std::vector<std::string> sortedByUtf16(const std::set<std::string>& names) {
    std::vector<std::pair<std::u16string, std::string>> keyed;
    keyed.reserve(names.size());
    for (const auto& name : names) keyed.emplace_back(QZUtf8ToUtf16(name), name);
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::string> out;
    out.reserve(keyed.size());
    for (auto& entry : keyed) out.push_back(std::move(entry.second));
    return out;
}

}  // namespace

QZIRClassInfoPtr QZIRLowering::valueClassFor(const QZTypePtr& type) const {
    if (!type || type->kind() != QZTypeKind::Class || std::dynamic_pointer_cast<QZPointerType>(type)) return nullptr;
    auto found = classesByName.find(type->displayName());
    return found != classesByName.end() ? found->second : nullptr;
}

QZIRValuePtr QZIRLowering::emitSlotAddress(const QZIRPinnedLocalPtr& slot, const QZIRType& pointee) {
    return emitInsnOpcode(QZIROpcode::AddrOf, QZIRType::ptrToType(pointee, 0),
                          {QZIROperand::useWithValueId(slot->valueId())});
}

QZIRPinnedLocalPtr QZIRLowering::addTemporarySlot(const QZIRType& type) {
    QZIRFrameInfo& frame = currentFunction->frameInfo();
    auto value = newValueIn(*currentFunction, type, nullptr, 0);
    auto slot = QZIRPinnedLocal::initWithName(QZFormat("result.%lu", frame.pinnedLocals.size()), type,
                                              frame.pinnedLocalSize, value->valueId());
    frame.pinnedLocals.push_back(slot);
    frame.pinnedLocalSize += static_cast<uint32_t>(type.byteWidth());
    return slot;
}

void QZIRLowering::preScanAddressTakenLocalsIn(const QZBlockNode& body, const QZIRFunctionPtr& function) {
    preScanAmpTakenNames.clear();
    preScanAsmNamedNames.clear();
    preScanVarargCursorNames.clear();
    FrameCandidates found;
    collectFrameCandidatesIn(body, found);
    std::set<std::string>& candidates = found.addressed;
    const DeclaredTypes& structLocals = found.structLocals;
    const DeclaredTypes& byteListLocals = found.byteListLocals;
    const DeclaredTypes& valueClassDecls = found.valueClassDecls;
    const DeclaredTypes& weakPlaceDecls = found.weakPlaceDecls;

    // An address taken only for the assembly text's own use does not escape; one handed to
    // other code does. A variadic cursor does not: va_arg reads and steps it in place, so only
    // `&cursor` handed on makes it escape, and otherwise it can live in zero page.
    std::set<std::string> escaping;
    for (const auto& name : preScanAmpTakenNames) {
        if (!preScanAsmNamedNames.count(name)) escaping.insert(name);
    }
    // The runtime's table holds a weak place's address, and any release may clear the place.
    for (const auto& entry : weakPlaceDecls) escaping.insert(entry.first);

    for (const auto* map : {&structLocals, &byteListLocals, &valueClassDecls, &weakPlaceDecls}) {
        for (const auto& entry : *map) candidates.insert(entry.first);
    }
    candidates.insert(preScanVarargCursorNames.begin(), preScanVarargCursorNames.end());
    if (candidates.empty()) return;

    DeclaredTypes declared;
    collectVarDeclTypesIn(body, candidates, declared);
    for (const auto* map : {&structLocals, &byteListLocals, &valueClassDecls, &weakPlaceDecls}) {
        for (const auto& entry : *map) declared[entry.first] = entry.second;
    }

    QZIRFrameInfo& frame = function->frameInfo();
    std::vector<QZIRPinnedLocalPtr> slots = frame.pinnedLocals;
    uint64_t offset = frame.pinnedLocalSize;
    auto addSlot = [&](const std::string& name, const QZIRType& type, bool escapes) {
        // The value that stands for a slot: defined by no instruction, like a parameter.
        auto value = newValueIn(*function, type, nullptr, 0);
        auto slot = QZIRPinnedLocal::initWithName(name, type, static_cast<uint32_t>(offset), value->valueId());
        slot->setEscapesViaPointer(escapes);
        slots.push_back(slot);
        offset += type.byteWidth();
        return slot;
    };

    for (const auto& name : sortedByUtf16(candidates)) {
        if (auto found = declared.find(name); found != declared.end()) {
            const QZTypePtr& type = found->second;
            if (auto valueClass = valueClassFor(type); valueClass && valueClass->instanceLayout) {
                // An object in the frame is reached through its address by any method it calls.
                pinnedLocals[name] = addSlot(name, QZIRType::aggWithLayout(valueClass->instanceLayout), true);
                valueClassLocals[name] = valueClass;
                continue;
            }
            auto irType = irTypeForASTTypeQuiet(type);
            if (!irType) continue;  // lowered as an SSA local, whose type mapping reports
            pinnedLocals[name] = addSlot(name, *irType, escaping.count(name) > 0);
            continue;
        }
        auto bound = locals.find(name);
        if (bound == locals.end() || !bound->second || pinnedLocals.count(name)) continue;
        // A parameter is addressed in place, without a frame slot: the code generator keeps a
        // value whose address reaches other code out of the zero page it restores after calls.
        pinnedLocals[name] = QZIRPinnedLocal::initWithName(name, bound->second->type(), 0, bound->second->valueId());
    }
    frame.pinnedLocals = std::move(slots);
    frame.pinnedLocalSize = static_cast<uint32_t>(offset);
}
