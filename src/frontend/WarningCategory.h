// Warning categories: the numbers and names that "-Wno-<name>" and the emitting stages share.
// Category 0 is "uncategorised" and can never be suppressed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class QZWarningCategory : int64_t {
    Uncategorised = 0,
    NewInLoop = 1,
    Escape = 2,
    ClassInit = 3,
    AsmClobbers = 4,
    UnknownAnnotation = 5,
    UnknownPragma = 6,
    PrintfFormat = 7,
    CloakedTransitive = 8,
};

// The category's name; "" for 0 and for any number outside 1-8.
std::string QZWarningCategoryName(QZWarningCategory category);
// 1-8 for an exact, case-sensitive match of a name; 0 (Uncategorised) for anything else.
QZWarningCategory QZWarningCategoryFromName(std::string_view name);
// The eight names in category order 1 to 8.
const std::vector<std::string>& QZWarningCategoryAllNames();
