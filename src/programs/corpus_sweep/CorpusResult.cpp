// Outcome names and fixture-name prefixes.
#include "programs/corpus_sweep/CorpusResult.h"

#include <iterator>

std::string outcomeName(QZCorpusOutcome outcome) {
    // Indexed by the enumerator's value, so the order must follow QZCorpusOutcome: AssembleLink is
    // 7 and picks "assemble_link". A new outcome needs its name at the same position.
    static constexpr const char* kNames[] = {"pass",    "preproc",       "parse",   "sema",
                                             "lower",   "verify",        "codegen", "assemble_link",
                                             "runtime", "timeout",       "no_functions"};
    const auto code = static_cast<int64_t>(outcome);
    if (code < 0 || code >= static_cast<int64_t>(std::size(kNames))) return "?";
    return kNames[code];
}

std::string corpusPrefixForName(std::string_view name) {
    // Without a "_", find gives npos and substr takes the whole name.
    return std::string(name.substr(0, name.find('_')));
}
