// The main region: what the 6502's unbanked memory holds of the program (the functions that stay
// unbanked, the data) and the check that each data global can be placed there at all.
//
// Each function and data global placed in the main region is preceded by a ".part" line naming
// it by its qz name and declaration, so that qza, when the region overflows, can say which of
// them take the room. A global larger than the room one datum has there can never be placed, however
// small the rest: that is refused here, at its declaration, before qza sees the text.
#include "codegen6502/Backend.h"
#include "codegen6502/Emit.h"
#include "target/MemoryModel.h"

using namespace qz6502;

namespace {

std::string placeOf(const QZIRSourcePoint& point) {
    if (!point.isKnown()) return "";
    return QZFormat(" (%@:%u:%u)", *point.file, point.line, point.column);
}

}  // namespace

std::string QZ6502Backend::partLineForFunction(const QZIRFunction& fn) {
    return QZFormat("    .part function '%@'%@\n", writtenQzName(fn.name()), placeOf(fn.declaration()));
}

std::string QZ6502Backend::partLineForLocal(const QZIRFunction& fn, const QZIRPinnedLocal& local) {
    return QZFormat("    .part local '%@' of function '%@'%@\n", writtenLocalName(local.name()), writtenQzName(fn.name()),
                    placeOf(local.declaration()));
}

std::string QZ6502Backend::partLineForGlobal(const QZIRSymbol& global) {
    return QZFormat("    .part global '%@'%@\n", writtenQzName(global.name), placeOf(global.declaration));
}

namespace {

// One heap request takes at most a heap bank of 12,288 bytes less its block's 4-byte header.
constexpr uint64_t kLargestHeapRequest = 12284;

uint64_t bytesOf(const QZAddressRange& range) { return static_cast<uint64_t>(range.end) - range.start + 1; }

std::string textOf(const QZAddressRange& range) {
    return QZFormat("$%04lX-$%04lX", static_cast<uint64_t>(range.start), static_cast<uint64_t>(range.end));
}

// The range where one datum has the most room: qza places the runtime and `main` first, at the
// start of the first range, so a datum there has less than the range; with one range, that range.
const QZAddressRange* rangeForOneDatum(const QZMemoryModel& memoryModel) {
    const auto& ranges = memoryModel.mainRegionRanges();
    if (!ranges || ranges->empty()) return nullptr;
    if (ranges->size() == 1) return &ranges->front();
    const QZAddressRange* largest = &(*ranges)[1];
    for (size_t k = 2; k < ranges->size(); ++k)
        if (bytesOf((*ranges)[k]) > bytesOf(*largest)) largest = &(*ranges)[k];
    return largest;
}

}  // namespace

uint64_t QZ6502Backend::roomForOneDatum(const QZMemoryModel& memoryModel) {
    const QZAddressRange* range = rangeForOneDatum(memoryModel);
    return range ? bytesOf(*range) : UINT64_MAX;
}

std::string QZ6502Backend::roomForOneDatumText(const QZMemoryModel& memoryModel) {
    const QZAddressRange* range = rangeForOneDatum(memoryModel);
    if (!range) return "";
    const auto& ranges = *memoryModel.mainRegionRanges();
    if (ranges.size() == 1) return "the range " + textOf(*range) + ", which the runtime and 'main' share";
    return "the range " + textOf(*range) + "; the runtime and 'main' fill the start of " + textOf(ranges.front());
}

std::string QZ6502Backend::heapRemedy(const std::string& name, uint64_t width, bool inMain) {
    const std::string where = inMain ? "create it with new in main" : QZFormat("make '%@' a pointer created with new", name);
    if (width <= kLargestHeapRequest)
        return QZFormat("%@, on the heap, which has banks of its own", where);
    return QZFormat("%@, on the heap, which has banks of its own, in parts of at most %lu bytes each (the most one "
                    "heap request takes)",
                    where, kLargestHeapRequest);
}

bool QZ6502Backend::globalsFitTheMainRegion(const QZIRModule& module, const QZMemoryModel& memoryModel,
                                            QZDiagnosticEngine* diagnostics) {
    if (!rangeForOneDatum(memoryModel)) return true;
    const uint64_t room = roomForOneDatum(memoryModel);
    for (const auto& symbol : module.symbols()) {
        if (symbol->kind != QZIRSymbolKind::DataGlobal || !symbol->globalType) continue;
        const uint64_t width = byteWidthForType(*symbol->globalType);
        if (width <= room) continue;
        if (diagnostics)
            diagnostics->emitError(
                QZFormat("qz6502: global '%@' takes %lu bytes, more than the %lu one global can take in the 6502's "
                         "main memory (%@), where the program's data lives: %@",
                         writtenQzName(symbol->name), width, room, roomForOneDatumText(memoryModel),
                         heapRemedy(writtenQzName(symbol->name), width, true)),
                locationOf(symbol->declaration));
        return false;
    }
    return true;
}
