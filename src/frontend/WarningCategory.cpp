/*
 * Translates between warning categories and their names through one ordered list, where a name's
 * index plus one is its category number. The list and the enum must therefore keep the same order.
 */
#include "frontend/WarningCategory.h"

const std::vector<std::string>& QZWarningCategoryAllNames() {
    static const std::vector<std::string> names = {
        "new-in-loop",        "escape",         "class-init",    "asm-clobbers",
        "unknown-annotation", "unknown-pragma", "printf-format", "cloaked-transitive",
    };
    return names;
}

std::string QZWarningCategoryName(QZWarningCategory category) {
    const auto number = static_cast<int64_t>(category);
    const auto& names = QZWarningCategoryAllNames();
    // Compared as signed numbers, so negative values are refused too. Category 7 reads index 6,
    // "printf-format".
    if (number < 1 || number > static_cast<int64_t>(names.size())) return "";
    return names[static_cast<size_t>(number - 1)];
}

QZWarningCategory QZWarningCategoryFromName(std::string_view name) {
    const auto& names = QZWarningCategoryAllNames();
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return static_cast<QZWarningCategory>(i + 1);
    }
    return QZWarningCategory::Uncategorised;
}
