// The section handlers of the layout reader: one per section, each applying one setting (a
// lower-case key and its trimmed value) to the model, or, for "cloaked", to the region being read.
#pragma once

#include <optional>
#include <string>

#include "target/CloakedRegion.h"
#include "target/MemoryModel.h"

namespace qzlayout {

// nullopt when the setting was applied or ignored; otherwise why a number in the value does not
// fit its field ("wider than 16 bits", "negative", ...).
using SettingProblem = std::optional<std::string>;

// Applies one setting of `section`. Sections without a handler ignore every setting.
SettingProblem applySetting(const std::string& section, QZMemoryModel& model,
                            QZCloakedRegion& pendingCloaked, const std::string& key,
                            const std::string& value);

}  // namespace qzlayout
