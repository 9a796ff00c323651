/*
 * Builds SSA values and formats them for debugging: id 7 of type I32 gives %7:kind5.
 */
#include "ir/IRValue.h"

#include "common/AssertionFailure.h"
#include "common/Format.h"

QZIRValue::QZIRValue(uint32_t valueId, QZIRType type, QZIRDefSitePtr defSite)
    : valueId_(valueId), type_(std::move(type)), defSite_(std::move(defSite)) {
    // Tests the member, since the parameter has already been moved from.
    QZ_REQUIRE_MSG(defSite_ != nullptr, "Invalid parameter not satisfying: defSite != nil");
}

std::string QZIRValue::description() const {
    return QZFormat("%%%u:kind%u", valueId_, static_cast<unsigned>(type_.kindNumber()));
}
