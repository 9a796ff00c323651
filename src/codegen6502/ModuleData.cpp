// The module data section after the code: spill slots, data globals with their initial bytes,
// string literals, vtables (bank byte and address per slot), the bank equates of the dealloc
// routines and a plain-named alias for every data global. Directives and equates only.
#include <cstring>

#include "codegen6502/Backend.h"
#include "assembler/6502.h"
#include "codegen6502/AsmFormat.h"
#include "codegen6502/ProgramLabels.h"
#include "frontend/FloatEncoding.h"

namespace {

std::string byteList(const std::vector<uint8_t>& bytes) {
    std::string list;
    for (uint8_t byte : bytes) {
        if (!list.empty()) list += ",";
        list += qz6502::asmFormat("$%02X", byte);
    }
    return list;
}

// Float globals hold the binary64 pattern of their value; the target wants its own image.
std::vector<uint8_t> initialImage(const QZIRSymbol& global) {
    std::vector<uint8_t> bytes = *global.initialBytes;
    const QZIRType& type = *global.globalType;
    if (!QZIRTypeKindIsFloating(type.kindNumber())) return bytes;
    uint64_t raw = 0;
    for (size_t i = 0; i < bytes.size() && i < 8; ++i) raw |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    double value;
    std::memcpy(&value, &raw, sizeof(value));
    return type.is(QZIRTypeKind::F64) ? QZFloatEncoding::encodeDoubleDouble(value) : QZFloatEncoding::encodeDouble(value);
}

// Writes the target's image of 0.0 over every float inside a zeroed value of the type (all-zero
// bytes read as 1.0 in the 5-byte image); true when there was one.
bool placeFloatZeros(const QZIRType& type, uint64_t offset, std::vector<uint8_t>& bytes) {
    if (QZIRTypeKindIsFloating(type.kindNumber())) {
        const QZFloatImage zero = type.is(QZIRTypeKind::F64) ? QZFloatEncoding::encodeDoubleDouble(0.0)
                                                              : QZFloatEncoding::encodeDouble(0.0);
        for (size_t i = 0; i < zero.size() && offset + i < bytes.size(); ++i) bytes[offset + i] = zero[i];
        return true;
    }
    if (!type.is(QZIRTypeKind::Agg) || !type.layout()) return false;
    bool placed = false;
    for (const auto& field : type.layout()->fields()) placed |= placeFloatZeros(field->type(), offset + field->byteOffset(), bytes);
    return placed;
}

// The ".part" line of each local a function keeps in a static slot, by the slot's label (as
// placeInStaticSlot names it).
std::unordered_map<std::string, std::string> partLinesForStaticLocals(const QZIRModule& module) {
    std::unordered_map<std::string, std::string> lines;
    for (const auto& fn : module.functions())
        for (const auto& local : fn->frameInfo().pinnedLocals)
            if (local)
                lines.emplace(qz6502::asmFormat("_spill_%@_%lu", fn->name(), static_cast<uint64_t>(local->valueId())),
                              QZ6502Backend::partLineForLocal(*fn, *local));
    return lines;
}

}  // namespace

void QZ6502Backend::emitModuleDataInto(std::string& out, const QZIRModule& module,
                                       const std::vector<QZ6502SpillDecl>& spillDecls, const QZ6502BankMap* bankMap,
                                       const QZ6502DefinedNames& definedNames, bool marksParts) {
    auto part = [&](std::string_view line) {
        if (marksParts) out += line;
    };
    auto label = [&](const std::string& name) { return definedNames.labelOf(name); };
    if (!spillDecls.empty()) {
        out += "; Pinned-local spill slots\n";
        const std::unordered_map<std::string, std::string> localParts =
            marksParts ? partLinesForStaticLocals(module) : std::unordered_map<std::string, std::string>{};
        part("    .part spill slots of pinned locals\n");
        for (const auto& [label, size] : spillDecls) {
            // A local the program wrote is its own part, named as written, so that a region too
            // full is told which of them takes the room; the compiler's own slots count together.
            const auto local = localParts.find(label);
            if (local != localParts.end()) part(local->second);
            out += qz6502::asmFormat("%@: .space %lu\n", label, size);
            if (local != localParts.end()) part("    .part spill slots of pinned locals\n");
        }
    }
    bool headed = false;
    auto heading = [&] {
        if (!headed) out += "; Module data\n";
        headed = true;
    };
    for (const auto& symbol : module.symbols()) {
        if (symbol->kind != QZIRSymbolKind::DataGlobal || !symbol->globalType) continue;
        heading();
        if (marksParts) out += partLineForGlobal(*symbol);
        uint64_t width = byteWidthForType(*symbol->globalType);
        if (width == 0) width = 2;
        if (!symbol->initialAddressNames.empty()) {
            // Each pointer is its address and a bank byte (0: the literals stay unbanked), as
            // an element address steps over them; a written address is its low bytes, bank
            // byte included, as the same number made a pointer in code; the pointers past the
            // list are null.
            const uint64_t pointerWidth = byteWidthForType(QZIRType::ptrToType(QZIRType::u8Type(), 0));
            const auto& layout = symbol->globalType->layout();
            const uint64_t pointers = symbol->globalType->is(QZIRTypeKind::Agg) && layout ? layout->fields().size() : 1;
            out += qz6502::asmFormat("%@:\n", label(symbol->name));
            for (uint64_t slot = 0; slot < pointers; ++slot) {
                const bool named = slot < symbol->initialAddressNames.size() && !symbol->initialAddressNames[slot].empty();
                const uint64_t number = named ? 0 : symbol->initialAddressNumber(slot);
                out += named ? qz6502::asmFormat("    .word %@\n", label(symbol->initialAddressNames[slot]))
                             : qz6502::asmFormat("    .word $%04lX\n", number & 0xFFFF);
                for (uint64_t extra = 2; extra < pointerWidth; ++extra)
                    out += qz6502::asmFormat("    .byte $%02lX\n", (number >> (8 * extra)) & 0xFF);
            }
            continue;
        }
        if (!symbol->initialBytes || symbol->initialBytes->empty()) {
            std::vector<uint8_t> zeroed(width, 0);
            if (placeFloatZeros(*symbol->globalType, 0, zeroed))
                out += qz6502::asmFormat("%@: .byte %@\n", label(symbol->name), byteList(zeroed));
            else
                out += qz6502::asmFormat("%@: .space %u\n", label(symbol->name), static_cast<unsigned>(width));
            continue;
        }
        const std::vector<uint8_t> image = initialImage(*symbol);
        std::string list = byteList(image);
        for (uint64_t n = image.size(); n < width; ++n) list += ",$00";
        out += qz6502::asmFormat("%@: .byte %@\n", label(symbol->name), list);
    }
    bool stringsMarked = false;
    for (const auto& symbol : module.symbols()) {
        if (symbol->kind != QZIRSymbolKind::StringLit) continue;
        heading();
        if (!stringsMarked) part("    .part string literals\n");
        stringsMarked = true;
        if (symbol->stringBytes && !symbol->stringBytes->empty())
            out += qz6502::asmFormat("%@: .byte %@\n", label(symbol->name), byteList(*symbol->stringBytes));
        else
            out += qz6502::asmFormat("%@: .byte $00\n", label(symbol->name));
    }
    bool tablesMarked = false;
    for (const auto& symbol : module.symbols()) {
        if (symbol->kind != QZIRSymbolKind::VTable) continue;
        heading();
        if (!tablesMarked) part("    .part method tables of classes\n");
        tablesMarked = true;
        if (symbol->vtableEntryNames.empty()) {
            out += qz6502::asmFormat("%@: .byte $00\n    .word $0000\n", label(symbol->name));
            continue;
        }
        out += qz6502::asmFormat("%@:\n", label(symbol->name));
        for (const auto& entry : symbol->vtableEntryNames) {
            if (entry.empty())
                out += "    .byte $00\n    .word $0000\n";
            else
                out += qz6502::asmFormat("    .byte $%02lX\n    .word %@\n", QZ6502Backend::bankInMap(bankMap, entry),
                                         label(entry));
        }
    }
    static const std::string kDeallocSuffix = "$dealloc";
    for (const auto& fn : module.functions()) {
        const std::string& name = fn->name();
        if (fn->blocks().empty() || name.size() < kDeallocSuffix.size() ||
            name.compare(name.size() - kDeallocSuffix.size(), kDeallocSuffix.size(), kDeallocSuffix) != 0)
            continue;
        out += qz6502::asmFormat("__dbank_%@ = $%02lX\n", name, bankInMap(bankMap, name));
    }
    // Inline assembly reaches a global by its plain name. A global named like an instruction
    // ("cmp", "lda") cannot be one for the assembler; one named like a runtime symbol
    // ("heap_end") would silently move the runtime's; one named like another program symbol's
    // label ("_f" beside "f") would be a duplicate. Each of those keeps only its label.
    for (const auto& symbol : module.symbols())
        if (symbol->kind == QZIRSymbolKind::DataGlobal && !QA6502::sharedInstance().isValidMnemonic(symbol->name) &&
            !QZ6502RuntimeDefines(symbol->name) && !definedNames.labelsName(symbol->name))
            out += qz6502::asmFormat("%@ = %@\n", symbol->name, label(symbol->name));
}
