// The main region: what the 6502's unbanked memory holds of the program (the functions that stay
// unbanked, the data) and the check that each data global can be placed there at all.
//
// Each function and data global placed in the main region is preceded by a ".part" line naming
// it by its qz name and declaration, so that qza, when the region overflows, can say which of
// them take the room. A global larger than the largest main range can never be placed, however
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

std::string QZ6502Backend::partLineForGlobal(const QZIRSymbol& global) {
    return QZFormat("    .part global '%@'%@\n", writtenQzName(global.name), placeOf(global.declaration));
}

namespace {

const QZAddressRange* largestMainRange(const QZMemoryModel& memoryModel) {
    const auto& ranges = memoryModel.mainRegionRanges();
    if (!ranges || ranges->empty()) return nullptr;
    const QZAddressRange* largest = &ranges->front();
    for (const auto& range : *ranges)
        if (range.end - range.start > largest->end - largest->start) largest = &range;
    return largest;
}

}  // namespace

std::string QZ6502Backend::largestMainRangeText(const QZMemoryModel& memoryModel) {
    const QZAddressRange* largest = largestMainRange(memoryModel);
    return largest ? QZFormat("$%04lX-$%04lX", static_cast<uint64_t>(largest->start), static_cast<uint64_t>(largest->end))
                   : std::string();
}

uint64_t QZ6502Backend::largestMainRangeBytes(const QZMemoryModel& memoryModel) {
    const QZAddressRange* largest = largestMainRange(memoryModel);
    return largest ? static_cast<uint64_t>(largest->end) - largest->start + 1 : UINT64_MAX;
}

bool QZ6502Backend::globalsFitTheMainRegion(const QZIRModule& module, const QZMemoryModel& memoryModel,
                                            QZDiagnosticEngine* diagnostics) {
    const QZAddressRange* largest = largestMainRange(memoryModel);
    if (!largest) return true;
    const uint64_t room = largestMainRangeBytes(memoryModel);
    for (const auto& symbol : module.symbols()) {
        if (symbol->kind != QZIRSymbolKind::DataGlobal || !symbol->globalType) continue;
        const uint64_t width = byteWidthForType(*symbol->globalType);
        if (width <= room) continue;
        if (diagnostics)
            diagnostics->emitError(
                QZFormat("qz6502: global '%@' takes %lu bytes, more than the %lu of the largest range of the "
                         "6502's main memory ($%04lX-$%04lX), where the program's data lives: split it into "
                         "globals of at most %lu bytes each, or create its parts with new in main, on the heap, "
                         "which has banks of its own",
                         writtenQzName(symbol->name), width, room, static_cast<uint64_t>(largest->start),
                         static_cast<uint64_t>(largest->end), room),
                locationOf(symbol->declaration));
        return false;
    }
    return true;
}
