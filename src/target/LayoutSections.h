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

// What the handlers change besides the model: the region of the "cloaked" section being read, and
// the buffers this file declares. The reader adds the buffers to the model once, after the last
// line, into a new dictionary (so one shared with an include is never altered, and a file with
// many buffers is not copied once per buffer).
struct SectionState {
    QZCloakedRegion* pendingCloaked = nullptr;
    QZBufferTable buffers;
    bool declaresBuffers = false;
};

// Applies one setting of `section`. Sections without a handler ignore every setting.
SettingProblem applySetting(const std::string& section, QZMemoryModel& model, SectionState& state,
                            const std::string& key, const std::string& value);

}  // namespace qzlayout
