// Stand-in used while the target library has no layout reader: -L reports that the layout
// cannot be read.
#include "programs/qza/LayoutSettings.h"

std::optional<std::string> QzaLayoutSettings::apply(const std::string&, QAAssembler&, bool&) {
    return std::string("no layout reader in this build");
}
