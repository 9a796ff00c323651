// The names under which a lowered module asks for its allocators (`new C`, `new C[n]`, and
// `new T[n]` of a row, an enum or a typedef'd scalar, which passes its element size): both
// pipelines write one allocator per such symbol, in 6502 assembly or in C.
#pragma once

#include <string>
#include <string_view>

#include "ir/IRModule.h"

constexpr std::string_view kNewPrefix = "_qzc_new_";
constexpr std::string_view kNewArrayPrefix = "_qzc_newarr_";
constexpr std::string_view kNewElementsPrefix = "_qzc_newelems_";

inline bool moduleHasFunction(const QZIRModule& module, const std::string& name) {
    for (const auto& function : module.functions())
        if (function->name() == name) return true;
    return false;
}
