#include "frontend/SourceLocation.h"

#include "common/Format.h"

std::string QZSourceLocation::description() const {
    return QZFormat("%@:%lu:%lu", filename(), line_, column_);
}

const std::string& QZSourceLocation::emptyFilename() {
    static const std::string sEmpty;
    return sEmpty;
}
