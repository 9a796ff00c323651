// Strong object parameters that the body gives new values.
//
// A parameter holds no reference of its own: the caller's reference keeps the argument alive for
// the call. Once the body stores a new value into it, though, nothing else may hold that value
// (a new object, an element it unlinks), and the old one must not be released, being the
// caller's. Such a parameter is therefore counted as a strong local for the whole body: it takes
// a reference of its own on entry (so every store can release the old value as any strong store
// does, the caller's reference untouched), retains or takes over what is stored, and lets go of
// what it holds last on every way out. A returned one hands its reference to the caller, so the
// returns-retained analysis counts it among the function's own locals.
#include "lowering/IRLowering.h"

std::set<std::string> QZIRLowering::strongParametersStoredIn(const QZNodePtr& body,
                                                             const std::vector<std::string>& names,
                                                             const std::vector<QZTypePtr>& types) {
    std::set<std::string> counted;
    if (!body) return counted;
    const std::set<std::string> stored = collectStoredNamesIn(body);
    for (size_t i = 0; i < names.size() && i < types.size(); ++i) {
        if (astTypeIsClassPointer(types[i]) && stored.count(names[i])) counted.insert(names[i]);
    }
    return counted;
}

std::set<std::string> QZIRLowering::strongParametersStoredIn(const QZNodePtr& body, const QZParamList& params) {
    std::vector<std::string> names;
    std::vector<QZTypePtr> types;
    for (const auto& param : params) {
        names.push_back(param->paramName());
        types.push_back(param->paramType());
    }
    return strongParametersStoredIn(body, names, types);
}

void QZIRLowering::adoptStoredStrongParameters(const QZNodePtr& body, const std::vector<std::string>& names,
                                               const std::vector<QZTypePtr>& types) {
    for (const auto& name : strongParametersStoredIn(body, names, types)) {
        auto value = locals.find(name);
        if (value == locals.end() || !value->second) continue;
        // A parameter whose address is taken is its own slot: the slot holds the same value now.
        emitRetain(value->second);
        strongLocals.insert(name);
        joinInnermostArcScope(name);
    }
}
