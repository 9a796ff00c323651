#include "frontend/SourceLocation.h"

#include "common/Format.h"

std::string QZSourceLocation::description() const {
    return QZFormat("%@:%lu:%lu", filename_, line_, column_);
}
