// Variadic non-reentrance: every variadic function shares one pack buffer for its variable
// arguments, so one that holds a live va_list must not reach, through calls, itself or another
// variadic function. Each such case is an error with the chain of calls as notes.
#include "common/Format.h"
#include "sema/SemanticAnalyzer.h"

namespace {

// Stands in the parent map for the edge that leads back to the start.
const char* const kBackToStart = "__self_return";

}  // namespace

std::vector<std::string> QZSemanticAnalyzer::shortestVariadicPathFrom(const std::string& start, uint64_t maxHops) const {
    if (!callEdges_.count(start)) return {};
    // Parent of each label reached; the start has none.
    std::map<std::string, std::optional<std::string>> parent{{start, std::nullopt}};
    std::vector<std::string> frontier{start};
    std::optional<std::string> found;
    for (uint64_t level = 0; level < maxHops && !found; ++level) {
        std::vector<std::string> next;
        for (const std::string& label : frontier) {
            auto edges = callEdges_.find(label);
            if (edges == callEdges_.end()) continue;
            for (const std::string& callee : edges->second) {
                if (callee == start) {
                    parent[kBackToStart] = label;
                    found = kBackToStart;
                    break;
                }
                if (!parent.try_emplace(callee, label).second) continue;
                if (variadicLabels_.count(callee)) {
                    found = callee;
                    break;
                }
                next.push_back(callee);
            }
            if (found) break;
        }
        frontier = std::move(next);
    }
    if (!found) return {};
    std::vector<std::string> reversed;
    std::optional<std::string> entry = found;
    while (entry && reversed.size() < maxHops + 2) {
        reversed.push_back(*entry == kBackToStart ? start : *entry);
        entry = parent.at(*entry);
    }
    return {reversed.rbegin(), reversed.rend()};
}

void QZSemanticAnalyzer::validateVariadicNonReentrance() {
    for (const QZDeclRecord& record : variadicDecls_) {
        if (!variadicFunctionsUsingVaList_.count(record.label)) continue;
        const std::vector<std::string> path = shortestVariadicPathFrom(record.label, 5);
        if (path.size() < 2) continue;
        const bool cycle = path.back() == record.label;
        std::string message =
            cycle ? QZFormat("variadic '%@' is transitively recursive — the shared varargs pack buffer at $04B0 "
                             "cannot hold two live va_lists at once",
                             record.name)
                  : QZFormat("variadic '%@' transitively calls variadic '%@' — both share the pack buffer at $04B0 "
                             "and would clobber each other",
                             record.name, displayNameOf(path.back()));
        // What to write instead: the function that holds the va_list may print, but not variadically.
        message += cycle ? "; pass the values on in an array to a function that is not variadic"
                         : "; a variadic function that reads its values with va_start cannot reach another: print "
                           "them with Stdio.print, Stdio.printUnsigned, Stdio.printSigned or Stdio.putc, which are "
                           "not variadic, or return them and call the variadic function from the caller";
        for (size_t i = 1; i < path.size(); ++i) {
            const bool last = i + 1 == path.size();
            const std::string shown = last && cycle ? record.name : displayNameOf(path[i]);
            message += QZFormat(last ? "\n  note: calls '%@' (variadic)" : "\n  note: calls '%@' which", shown);
        }
        diagnostics_.emitError(message, record.location);
    }
}

std::string QZSemanticAnalyzer::displayNameOf(const std::string& label) const {
    const auto& names = labelDisplayNames();
    auto it = names.find(label);
    return it == names.end() ? label : it->second;
}
