/*
 * Gives value ids consecutive numbers in the order they are first requested; the const lookups add
 * nothing, so an unnumbered id stays visible as a placeholder.
 */
#include "ir/IRPrintContext.h"

#include <charconv>

namespace {
void appendNumber(std::string& out, uint64_t n) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, r.ptr);
}
}  // namespace

std::string QZIRPrintContext::allocateNameForValueId(uint32_t valueId) {
    // A repeated id keeps its number: requests for 7, 3, 7 yield %0, %1, %0.
    if (!idMap_.count(valueId)) idMap_.emplace(valueId, nextId_++);
    return nameForValueId(valueId);
}

std::string QZIRPrintContext::nameForValueId(uint32_t valueId) const {
    std::string out;
    appendNameForValueId(out, valueId);
    return out;
}

void QZIRPrintContext::appendNameForValueId(std::string& out, uint32_t valueId) const {
    auto it = idMap_.find(valueId);
    if (it == idMap_.end()) {
        out += "%?";
        appendNumber(out, valueId);
    } else {
        out += '%';
        appendNumber(out, it->second);
    }
}
