// QZIRSymbol: a module-level symbol (function, data global, runtime helper, zero-page equate,
// string literal or vtable), identified by its index in the module's symbol list. Each carries a
// dictionary of boolean attributes ("cloaked", "banked", "variadic", "static"); a missing key
// reads as false. Only the fields of the symbol's kind are set.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ir/IRCallConv.h"
#include "ir/IRSourcePoint.h"
#include "ir/IRType.h"

class QZIRFunction;

enum class QZIRSymbolKind : uint8_t {
    Function = 0,
    DataGlobal = 1,
    Runtime = 2,
    ZPEquate = 3,
    StringLit = 4,
    VTable = 5,
};

// Ordered by key, so that printing the attributes needs no sorting of its own.
using QZIRAttributes = std::map<std::string, bool>;

struct QZIRSymbol {
    QZIRSymbolKind kind = QZIRSymbolKind::Function;
    std::string name;
    std::shared_ptr<QZIRFunction> function;         // function; absent when only declared
    std::optional<QZIRType> functionType;           // function; left absent by every builder
    std::optional<QZIRType> globalType;             // data global
    bool volatileAccess = false;                    // data global
    bool escapes = false;                           // data global
    bool taskLocal = false;                         // data global
    std::shared_ptr<QZIRClobberSet> clobberSet;     // runtime helper
    bool mayAlloc = false;                          // runtime helper
    bool mayThrow = false;                          // runtime helper
    uint16_t address = 0;                           // zero-page equate
    std::shared_ptr<std::vector<uint8_t>> stringBytes;  // string literal
    std::shared_ptr<const QZIRLayout> vtableLayout;     // vtable
    std::optional<std::vector<uint8_t>> initialBytes;   // data global; absent means zero-filled
    // A float data global set from a literal: its value on the reference backend where it differs
    // from initialBytes (the target's value), as binary64 bits; see QZIROperand::ieeeRawBytes.
    std::optional<uint64_t> ieeeInitialRawBytes;
    // Data global of pointers (one, or an array of them), in place of initialBytes: per pointer,
    // the symbol whose address it starts with ("" for none); pointers past the list are null.
    std::vector<std::string> initialAddressNames;
    // Per pointer that names no symbol, the address written for it (0 for null); empty where
    // every such pointer is null.
    std::vector<uint64_t> initialAddressNumbers;
    std::vector<std::string> vtableEntryNames;          // vtable; "" is an empty slot
    // Data global: the declaration it was lowered from, for a backend that cannot place it.
    QZIRSourcePoint declaration;
    QZIRAttributes attributes;

    // The address written for a pointer of initialAddressNames that names no symbol.
    uint64_t initialAddressNumber(size_t slot) const {
        return slot < initialAddressNumbers.size() ? initialAddressNumbers[slot] : 0;
    }

    // A missing key reads as false.
    bool attribute(const std::string& key) const {
        auto it = attributes.find(key);
        return it != attributes.end() && it->second;
    }

    static std::shared_ptr<QZIRSymbol> functionWithName(const std::string& name,
                                                        std::shared_ptr<QZIRFunction> function,
                                                        std::optional<QZIRType> type = std::nullopt);
    static std::shared_ptr<QZIRSymbol> dataGlobalWithName(const std::string& name, std::optional<QZIRType> type,
                                                          bool isVolatile, bool escapes, bool taskLocal);
    static std::shared_ptr<QZIRSymbol> runtimeHelperWithName(const std::string& name,
                                                             std::shared_ptr<QZIRClobberSet> clobberSet,
                                                             bool mayAlloc, bool mayThrow);
    static std::shared_ptr<QZIRSymbol> zpEquateWithName(const std::string& name, uint16_t address);
    static std::shared_ptr<QZIRSymbol> stringLitWithName(const std::string& name,
                                                         std::shared_ptr<std::vector<uint8_t>> bytes);
    static std::shared_ptr<QZIRSymbol> vTableWithName(const std::string& name,
                                                      std::shared_ptr<const QZIRLayout> layout);
};

using QZIRSymbolPtr = std::shared_ptr<QZIRSymbol>;
